#pragma once

#include "dsp_network/core/NodeCallbacks.h"

#include <array>
#include <cstdint>
#include <new>

namespace snex
{
struct ExternalData;
}

namespace scriptnode
{
/** Holds one object of a compiled node type without knowing the type: the object lives in a storage
    block of its own (inline below 128 bytes, else one heap block; always 16-byte aligned), and a
    table of static callbacks operates on it. Networks, compiled effects and effect slots drive node
    types only through this class.

    create<T>() turns it into a node of type T: every callback slot then holds a function, so the
    audio path calls without null checks. Creation and destruction run on the message thread while
    nothing processes; the callbacks on the audio thread. Not copyable.
*/
class OpaqueNode
{
public:
    static constexpr int SmallObjectSize = 128;
    static constexpr int Alignment = 16;
    static constexpr int NumDataTypes = 5;

    OpaqueNode() = default;
    virtual ~OpaqueNode();

    /** Turns the node into a node of type T; whatever it held is destroyed first, and the flags and
        pointers of the old type are cleared so nothing of it outlives it. */
    template <typename T>
    void create()
    {
        static_assert(alignof(T) <= Alignment, "node objects may need at most 16-byte alignment");

        destroyObject();
        resetTypeInfo();
        allocateObjectStorage((int) sizeof(T));

        using F = static_functions<T>;
        destructFunc = F::destruct;
        prepareFunc = F::prepare;
        resetFunc = F::reset;
        processFunc = F::process;
        monoFrameFunc = F::processMonoFrame;
        stereoFrameFunc = F::processStereoFrame;
        stereoFrameValueFunc = F::processStereoFrameValue;
        initFunc = F::initialise;
        eventFunc = F::handleMivoEvent;

        auto* obj = new (objectPtr) T();

        if constexpr (node_traits::has_frame_operation<T>::value)
            frameOperation = obj->getFrameOperation();

        isPolyphonic = node_traits::isPolyphonic<T>();

        if constexpr (node_traits::has_description<T>::value)
            description = T::getDescription();

        if constexpr (node_traits::exposesObject<T>())
            exposedObject = obj;

        externalDataFunc = F::setExternalData;

        if constexpr (node_traits::has_num_channels<T>::value)
            numChannels = T::NumChannels;

        modFunc = F::handleModulation;

        if constexpr (node_traits::has_event_trait<T>::value)
            isProcessingMivoEvent = T::isProcessingMivoEvent();

        if constexpr (node_traits::has_normalised_trait<T>::value)
            isNormalisedModulation = T::isNormalisedModulation();

        if constexpr (node_traits::has_tail_trait<T>::value)
            hasTail = T::hasTail();

        ParameterDataList list;
        F::createParameters(obj, list);
        setParameterList(list);
    }

    /** Storage for an object of this size: kept when the size is unchanged, else inline below 128
        bytes or a zero-filled heap block of size + 16; the object pointer is rounded up to 16. */
    void allocateObjectStorage(int size);

    /** Destroys the held object, its storage and its parameter list (nothing when empty). */
    void destroyObject();

    /** Sorts the list by index (equal indexes by id) and stores a copy. */
    void setParameterList(ParameterDataList& list);

    /** Appends a copy of every stored description to the list. */
    void fillParameterList(ParameterDataList& list) const;
    const ParameterDataList& getParameterList() const noexcept { return parameters; }

    /** Calls the callback of the parameter at this position; indexes outside the list are ignored. */
    void setParameter(int index, double value) const;

    /** -1 / 0 / 1 by index, then by id text. */
    static int compareParameters(const parameter::description& a, const parameter::description& b);

    // Forwarders: the object pointer is passed to the stored callback.

    /** Prepare, then reset; nothing while no type is held. */
    void prepare(PrepareSpecs ps);
    void reset() { resetFunc(objectPtr); }
    void process(ProcessDataDyn& d) { processFunc(objectPtr, d); }

    /** One frame of one or two channels; other widths are not passed on. */
    void processFrame(float* frame, int numFrameChannels)
    {
        if (numFrameChannels == 1)
            monoFrameFunc(objectPtr, frame);
        else if (numFrameChannels == 2)
            stereoFrameFunc(objectPtr, frame);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        processFrame(frame.begin(), C);
    }

    /** The stereo frame callback by value and the object it takes, for callers that keep a frame
        in registers between nodes. */
    prototypes::processStereoFrameValue getStereoFrameValueFunction() const noexcept { return stereoFrameValueFunc; }
    void* getObjectPointer() const noexcept { return objectPtr; }

    void handleMivoEvent(mivo::MivoEvent& e) { eventFunc(objectPtr, e); }
    void initialise(NodeBase* n) { initFunc(objectPtr, n); }

    void bindExternalData(const snex::ExternalData& d, int index)
    {
        if (externalDataFunc != nullptr)
            externalDataFunc(objectPtr, d, index);
    }

    /** True when the node wrote a new modulation value. */
    bool handleModulation(double& value) { return modFunc(objectPtr, value) > 0; }

    bool hasObject() const noexcept { return destructFunc != nullptr && objectPtr != nullptr; }
    void* getObjectPtr() const noexcept { return objectPtr; }
    /** The object editors and hosts work on: the exposed part, else the object. */
    void* getExposedObject() const noexcept { return exposedObject != nullptr ? exposedObject : objectPtr; }
    int64_t getObjectSize() const noexcept { return objectSize; }
    bool isHeapAllocated() const noexcept { return heapBlock != nullptr; }
    size_t getHeapBlockSize() const noexcept { return heapBlockSize; }

    int getNumDataObjects(int dataType) const noexcept
    {
        return juce::isPositiveAndBelow(dataType, NumDataTypes) ? numDataObjects[(size_t) dataType] : 0;
    }

    void setNumDataObjects(int dataType, int num) noexcept
    {
        if (juce::isPositiveAndBelow(dataType, NumDataTypes))
            numDataObjects[(size_t) dataType] = num;
    }

    juce::String description;
    /** The part of the object that the hosting node hands out; null means the object itself. */
    void* exposedObject = nullptr;

    /** The object's inline frame step, if it is one (pointing into the object). */
    frame_operation frameOperation;

    bool isPolyphonic = false;
    bool canBePolyphonic = false;
    bool hasTail = true;

    prototypes::handleMivoEvent eventFunc = nullptr;
    prototypes::destruct destructFunc = nullptr;
    prototypes::prepare prepareFunc = nullptr;
    prototypes::reset resetFunc = nullptr;
    prototypes::process processFunc = nullptr;
    prototypes::processFrame monoFrameFunc = nullptr;
    prototypes::processFrame stereoFrameFunc = nullptr;
    prototypes::processStereoFrameValue stereoFrameValueFunc = nullptr;
    prototypes::initialise initFunc = nullptr;
    prototypes::setExternalData externalDataFunc = nullptr;
    prototypes::handleModulation modFunc = nullptr;

    bool isProcessingMivoEvent = false;
    bool isNormalisedModulation = false;
    int numChannels = -1;
    int numParameters = 0;
    std::array<int, NumDataTypes> numDataObjects {};

private:
    void releaseStorage();
    void resetTypeInfo();

    void* objectPtr = nullptr;
    int64_t objectSize = 0;
    alignas(Alignment) uint8_t smallObjectBuffer[SmallObjectSize + Alignment] = {};
    uint8_t* heapBlock = nullptr;
    size_t heapBlockSize = 0;
    ParameterDataList parameters;

    JUCE_DECLARE_NON_COPYABLE(OpaqueNode)
};
} // namespace scriptnode
