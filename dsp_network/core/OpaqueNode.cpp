/*
 * Manages the life of a type-erased node object: its aligned storage, its destruction and its
 * sorted parameter list. Creating a type first destroys the old object and resets the type info,
 * then sizes the storage, constructs the object and passes its parameters to setParameterList.
 * Later calls go through the stored callbacks with the object pointer.
 */
#include "dsp_network/core/OpaqueNode.h"

#include <cstdlib>
#include <cstring>

namespace scriptnode
{
namespace
{
void* alignUp(void* p) noexcept
{
    const auto address = reinterpret_cast<uintptr_t>(p);
    // Adding 15 and clearing the low four bits rounds up to 16: 1000 becomes 1015, then 1008,
    // while 1008 stays 1008.
    const auto aligned = (address + (uintptr_t) (OpaqueNode::Alignment - 1)) & ~(uintptr_t) (OpaqueNode::Alignment - 1);
    return reinterpret_cast<void*>(aligned);
}
} // namespace

OpaqueNode::~OpaqueNode()
{
    destroyObject();
    parameters.clear();
    // destroyObject returns early when no object was created; storage allocated on its own is
    // freed here.
    releaseStorage();
}

void OpaqueNode::allocateObjectStorage(int size)
{
    if ((int64_t) size == objectSize)
        return;

    objectSize = size;

    std::free(heapBlock);
    heapBlock = nullptr;
    heapBlockSize = 0;

    if (size < SmallObjectSize)
    {
        objectPtr = alignUp(smallObjectBuffer);
    }
    else
    {
        // Rounding up skips at most 15 bytes, so the extra 16 always leave room for the whole
        // object.
        heapBlockSize = (size_t) size + (size_t) Alignment;
        heapBlock = static_cast<uint8_t*>(std::calloc(heapBlockSize, 1));

        if (heapBlock == nullptr)
            throw std::bad_alloc();

        objectPtr = alignUp(heapBlock);
    }
}

void OpaqueNode::releaseStorage()
{
    std::free(heapBlock);
    heapBlock = nullptr;
    heapBlockSize = 0;
    std::memset(smallObjectBuffer, 0, sizeof(smallObjectBuffer));
    objectPtr = nullptr;
    objectSize = 0;
}

void OpaqueNode::destroyObject()
{
    if (destructFunc == nullptr || objectPtr == nullptr)
        return;

    // The destructor must run before the storage goes, since the object lives in it.
    destructFunc(objectPtr);
    releaseStorage();
    parameters.clear();
    parameters.minimiseStorageOverheads();
    destructFunc = nullptr;

    // Nothing may keep pointing into the freed object.
    exposedObject = nullptr;
}

void OpaqueNode::resetTypeInfo()
{
    description = {};
    exposedObject = nullptr;
    frameOperation = {};
    isPolyphonic = false;
    canBePolyphonic = false;
    hasTail = true;
    isProcessingMivoEvent = false;
    isNormalisedModulation = false;
    numChannels = -1;
    numDataObjects = {};
}

int OpaqueNode::compareParameters(const parameter::description& a, const parameter::description& b)
{
    if (a.index < b.index)
        return -1;

    if (a.index > b.index)
        return 1;

    const auto c = std::strcmp(a.id, b.id);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void OpaqueNode::setParameterList(ParameterDataList& list)
{
    if (list.size() >= 2)
    {
        struct Comparator
        {
            int compareElements(const parameter::description& a, const parameter::description& b) const
            {
                return compareParameters(a, b);
            }
        } comparator;

        // The flag keeps descriptions with equal index and id in the order they were added.
        list.sort(comparator, true);
    }

    numParameters = list.size();
    parameters.clear();
    parameters.minimiseStorageOverheads();
    parameters.addArray(list);
}

void OpaqueNode::fillParameterList(ParameterDataList& list) const
{
    list.addArray(parameters);
}

void OpaqueNode::setParameter(int index, double value) const
{
    // The index is a position in the sorted list: with parameter indexes 0 and 2, position 1
    // reaches the one with index 2.
    if (juce::isPositiveAndBelow(index, parameters.size()))
        parameters.getReference(index).callback.call(value);
}

void OpaqueNode::prepare(PrepareSpecs ps)
{
    if (prepareFunc == nullptr)
        return;

    // A node that throws here skips the reset, and the error reaches the caller.
    prepareFunc(objectPtr, &ps);
    resetFunc(objectPtr);
}
} // namespace scriptnode
