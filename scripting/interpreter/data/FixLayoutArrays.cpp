/*
 * Keeps a fixed count of same-layout objects in one block of memory and offers them to scripts by
 * index and through native functions. The constructor registers the functions; init() must then
 * run with the factory to take the layout, get the block and bind one ObjectReference to each
 * slot. Writes copy another object's content into a slot, while reads hand out the slot's own
 * reference. Stack adds a fill count, which its size() returns, so the inherited indexOf()
 * searches just the filled part.
 */
#include "scripting/interpreter/data/FixLayoutArrays.h"

#include "toolkit/buffers/VariantBuffer.h"

namespace mivo::fixobj
{
namespace
{
ObjectReference* asObject(const juce::var& value)
{
    return dynamic_cast<ObjectReference*>(value.getObject());
}
} // namespace

Array::Array(ScriptEngineOwner* o, int count) : ConstScriptingObject(o, 1)
{
    // Must stay the first constant: init() reads the element count back from index 0.
    addConstant("length", count);

    addFunction1("indexOf", [](ApiClass* c, juce::var v) -> juce::var { return static_cast<Array*>(c)->indexOf(v); });
    addFunction1("fill", [](ApiClass* c, juce::var v) -> juce::var {
        static_cast<Array*>(c)->fill(v);
        return juce::var::undefined();
    });
    addFunction0("clear", [](ApiClass* c) -> juce::var {
        static_cast<Array*>(c)->clear();
        return juce::var::undefined();
    });
    addFunction2("copy", [](ApiClass* c, juce::var name, juce::var target) -> juce::var {
        return static_cast<Array*>(c)->copy(juce::Identifier::isValidIdentifier(name.toString())
                                                ? juce::Identifier(name.toString())
                                                : juce::Identifier(),
                                            target);
    });
}

Array::~Array()
{
    masterReference.clear();
}

void Array::init(Factory& factory)
{
    layout = factory.layout;
    allocator = factory.allocator;
    numElements = juce::jmax(0, (int) getConstantByIndex(0));
    elementSize = getObjectSize();
    // Widened before the multiplication, so a large count does not overflow int.
    totalBytes = (juce::int64) elementSize * numElements;

    if (totalBytes == 0)
        return;

    data = allocator->allocate(totalBytes);

    // The factory checks the size first; a refused block leaves the array empty.
    if (data == nullptr)
    {
        numElements = 0;
        totalBytes = 0;
        return;
    }

    for (int i = 0; i < numElements; ++i)
    {
        auto* element = items.add(new ObjectReference());
        // Element i views the block from i * elementSize on: with 12 bytes per element, element 2
        // starts at byte 24.
        element->init(this, data + (size_t) i * (size_t) elementSize);
    }
}

void Array::clear()
{
    // An empty var holds no object, so fill() takes its clearing branch.
    fill(juce::var());
}

int Array::indexOf(const juce::var& value) const
{
    auto* other = asObject(value);

    if (other == nullptr)
        return -1;

    // size() is virtual: on a Stack of 8 with 3 filled, the loop ends after element 2.
    const int n = juce::jmin(size(), items.size());

    for (int i = 0; i < n; ++i)
    {
        auto* element = getElement(i);
        const int r = compareFunction != nullptr ? compareFunction(element, other) : (*element == *other ? 0 : 1);

        // Equality counts as a match even when the compare function answers nonzero.
        if (r == 0 || *element == *other)
            return i;
    }

    return -1;
}

void Array::fill(const juce::var& value)
{
    if (auto* other = asObject(value))
    {
        for (auto* element : items)
            *element = *other;

        return;
    }

    for (auto* element : items)
        element->clear();
}

bool Array::copy(const juce::Identifier& memberName, const juce::var& target)
{
    DataType type = DataType::Invalid;
    int offset = 0;

    for (auto* item : layout)
    {
        if (item->id == memberName)
        {
            type = item->type;
            offset = item->offset;
        }
    }

    if (type == DataType::Invalid)
        reportScriptError("Can't find property " + memberName.toString());

    auto read = [&](int i) {
        // With 12-byte elements and a member at offset 4, the value of element 2 is read at byte
        // 28.
        return type == DataType::Invalid ? juce::var()
                                         : LayoutBase::MemoryLayoutItem::readValue(type, data + (size_t) i * (size_t) elementSize + offset);
    };

    if (auto* buffer = VariantBufferHelpers::getBuffer(target))
    {
        if (buffer->getSize() != numElements)
            reportScriptError("buffer size mismatch");

        for (int i = 0; i < numElements; ++i)
            buffer->setSampleChecked(i, (float) (double) read(i));

        return true;
    }

    if (auto* a = target.getArray())
    {
        a->ensureStorageAllocated(numElements);

        for (int i = 0; i < numElements; ++i)
        {
            // Existing entries are overwritten and missing ones appended; a target longer than
            // numElements keeps its tail.
            if (i < a->size())
                a->set(i, read(i));
            else
                a->add(read(i));
        }

        return true;
    }

    return false;
}

void Array::assign(int index, juce::var newValue)
{
    // A value that is no ObjectReference, or an index out of range, is ignored without a report.
    if (auto* other = asObject(newValue))
        if (juce::isPositiveAndBelow(index, items.size()))
            *items[index] = *other;
}

juce::var Array::getAssignedValue(int index) const
{
    return juce::isPositiveAndBelow(index, items.size()) ? juce::var(items[index].get()) : juce::var();
}

//==============================================================================
Stack::Stack(ScriptEngineOwner* o, int count) : Array(o, count)
{
    addFunction1("insert", [](ApiClass* c, juce::var v) -> juce::var { return static_cast<Stack*>(c)->insert(v); });
    addFunction1("remove", [](ApiClass* c, juce::var v) -> juce::var { return static_cast<Stack*>(c)->remove(v); });
    addFunction1("removeElement", [](ApiClass* c, juce::var i) -> juce::var { return static_cast<Stack*>(c)->removeElement((int) i); });
    addFunction0("size", [](ApiClass* c) -> juce::var { return static_cast<Stack*>(c)->size(); });
    addFunction1("indexOf", [](ApiClass* c, juce::var v) -> juce::var { return static_cast<Stack*>(c)->indexOf(v); });
    addFunction1("contains", [](ApiClass* c, juce::var v) -> juce::var { return static_cast<Stack*>(c)->indexOf(v) != -1; });
    addFunction0("isEmpty", [](ApiClass* c) -> juce::var { return static_cast<Stack*>(c)->size() == 0; });
}

void Stack::clear()
{
    for (auto* element : items)
        element->clear();

    // The inherited clear() would blank the elements but leave the fill count as it was.
    position = 0;
}

bool Stack::insert(const juce::var& value)
{
    auto* other = asObject(value);

    // A stack without elements has nowhere to write.
    if (other == nullptr || items.isEmpty() || indexOf(value) != -1)
        return false;

    *items[juce::jmin(position, items.size() - 1)] = *other;
    // The count stops at the capacity: with 4 elements and position 4, the copy above replaced
    // element 3 and position stays 4.
    position = juce::jmin(items.size(), position + 1);
    return true;
}

bool Stack::remove(const juce::var& value)
{
    const int index = indexOf(value);
    return index != -1 && removeElement(index);
}

bool Stack::removeElement(int index)
{
    if (!juce::isPositiveAndBelow(index, position))
        return false;

    // Lowered first, so position now names the last filled element. With 4 filled, removing index
    // 1 makes it 3, copies element 3 into 1 and clears 3; removing index 3 needs no copy.
    position = juce::jmax(0, position - 1);

    if (index != position)
        *items[index] = *items[position];

    // Content moves, not the reference: a script still holding this element sees it cleared.
    items[position]->clear();
    return true;
}
} // namespace mivo::fixobj
