/*
 * Gives scripts a collection that works either on floats or on events, with eventStack choosing
 * between two separate stores. Numbers are matched by exact equality; events are looked up by
 * findEvent through a built-in comparator or a script function, whichever setIsEventStack
 * selected. Both buffer views point straight into the number store, so a change of its size has to
 * be followed by updateUsedView.
 */
#include "scripting/objects/ScriptUnorderedStack.h"

namespace mivo::ScriptingObjects
{
using Stack = ScriptUnorderedStack;

namespace
{
// Exact float equality: NaN equals nothing, so a NaN is never found again.
int indexOfNumber(const UnorderedStack<float, Stack::numSlots>& numbers, float value) noexcept
{
    return numbers.indexOf([value](float stored) { return stored == value; });
}
} // namespace

struct Stack::Wrapper
{
    static Stack& self(ApiClass* o) { return *static_cast<Stack*>(o); }

    static juce::var isEmpty(ApiClass* o) { return self(o).isEmpty(); }
    static juce::var size(ApiClass* o) { return self(o).size(); }
    static juce::var asBuffer(ApiClass* o, juce::var all) { return self(o).asBuffer((bool) all); }
    static juce::var insert(ApiClass* o, juce::var v) { return self(o).insert(v); }
    static juce::var remove(ApiClass* o, juce::var v) { return self(o).remove(v); }
    static juce::var removeElement(ApiClass* o, juce::var i) { return self(o).removeElement((int) i); }
    static juce::var contains(ApiClass* o, juce::var v) { return self(o).contains(v); }
    static juce::var clear(ApiClass* o) { return self(o).clear(); }

    static juce::var setIsEventStack(ApiClass* o, juce::var flag, juce::var compare)
    {
        self(o).setIsEventStack((bool) flag, compare);
        return juce::var::undefined();
    }

    static juce::var storeEvent(ApiClass* o, juce::var i, juce::var h) { return self(o).storeEvent((int) i, h); }
    static juce::var removeIfEqual(ApiClass* o, juce::var h) { return self(o).removeIfEqual(h); }
    static juce::var copyTo(ApiClass* o, juce::var target) { return self(o).copyTo(target); }
};

// Reserves one constant per compare mode; the value of each is the mode number that
// setIsEventStack passes to forMode. Both views share the memory of numbers, and usedView starts
// with length 0.
Stack::ScriptUnorderedStack(ScriptEngineOwner* owner)
    : ConstScriptingObject(owner, EventCompare::numModes),
      wholeView(new juce::VariantBuffer(numbers.getRawData(), numSlots)),
      usedView(new juce::VariantBuffer(numbers.getRawData(), 0)),
      compareFunction(owner, this, juce::var(), 2)
{
    addFunction0("isEmpty", Wrapper::isEmpty);
    addFunction0("size", Wrapper::size);
    addFunction1("asBuffer", Wrapper::asBuffer);
    addFunction1("insert", Wrapper::insert);
    addFunction1("remove", Wrapper::remove);
    addFunction1("removeElement", Wrapper::removeElement);
    addFunction1("contains", Wrapper::contains);
    addFunction0("clear", Wrapper::clear);
    addFunction2("setIsEventStack", Wrapper::setIsEventStack);
    addFunction2("storeEvent", Wrapper::storeEvent);
    addFunction1("removeIfEqual", Wrapper::removeIfEqual);
    addFunction1("copyTo", Wrapper::copyTo);

    for (int mode = 0; mode < EventCompare::numModes; ++mode)
        addConstant(EventCompare::getModeName(mode), mode);
}

Stack::~ScriptUnorderedStack()
{
    // Scripts may still hold the views: they must not look into the freed slots afterwards.
    wholeView->referToData(nullptr, 0);
    usedView->referToData(nullptr, 0);
    numbers.clear();
    events.clear();
    compareFunction.clear();
    internalHolder = nullptr;
}

ScriptingMessageHolder* Stack::asHolder(const juce::var& value)
{
    return dynamic_cast<ScriptingMessageHolder*>(value.getObject());
}

void Stack::updateUsedView()
{
    // Only a view that a script holds can be seen: re-pointing it costs more than the change itself.
    if (usedView->getReferenceCount() > 1)
        usedView->referToData(numbers.getRawData(), numbers.size());
}

bool Stack::insert(const juce::var& value)
{
    if (eventStack)
    {
        auto* holder = asHolder(value);

        if (holder == nullptr)
            return false;

        const auto e = holder->getMessageCopy();

        // Duplicates are judged by bitwiseEqual, whatever compare mode is set; two events that the
        // chosen comparison treats as equal can still both be stored.
        if (events.indexOf([&e](const MivoEvent& stored) { return EventCompare::bitwiseEqual(stored, e); }) >= 0)
            return false;

        events.pushKeepingSpareSlot(e);
        return true;
    }

    // Narrowed to float here as in remove and contains: 0.1 becomes the same float each time, so
    // the exact comparison finds it.
    return insertNumber((float) (double) value);
}

bool Stack::insertNumber(float number) noexcept
{
    if (indexOfNumber(numbers, number) >= 0)
        return false;

    numbers.pushKeepingSpareSlot(number);
    updateUsedView();
    return true;
}

bool Stack::remove(const juce::var& value)
{
    if (eventStack)
    {
        const int index = findEvent(value);
        // findEvent goes by the chosen comparison, so the event removed is the first one it
        // accepts, which need not be identical to value.
        return index >= 0 && events.removeElement(index);
    }

    return removeNumber((float) (double) value);
}

bool Stack::removeNumber(float number) noexcept
{
    // The store never holds two equal numbers, so removing the first match removes them all.
    const int index = indexOfNumber(numbers, number);

    if (index < 0)
        return false;

    numbers.removeElement(index);
    updateUsedView();
    return true;
}

bool Stack::removeElement(int index)
{
    if (eventStack)
        return events.removeElement(index);

    const bool removed = numbers.removeElement(index);
    updateUsedView();
    return removed;
}

bool Stack::contains(const juce::var& value)
{
    if (eventStack)
        return findEvent(value) >= 0;

    return containsNumber((float) (double) value);
}

bool Stack::containsNumber(float number) const noexcept
{
    return indexOfNumber(numbers, number) >= 0;
}

bool Stack::clear()
{
    // Read before clearing, since the answer is about the state before the call. Only the store of
    // the current mode is emptied; the other keeps its elements.
    const bool hadElements = ! isEmpty();

    if (eventStack)
        events.clear();
    else
    {
        numbers.clear();
        updateUsedView();
    }

    return hadElements;
}

void Stack::setIsEventStack(bool shouldBeEventStack, const juce::var& eventCompareFunction)
{
    // Neither store is emptied here, so elements stored in one mode are there again after
    // switching back.
    eventStack = shouldBeEventStack;

    if (eventCompareFunction.isObject())
    {
        compareFunction = WeakCallbackHolder(getScriptProcessor(), this, eventCompareFunction, 2);
        compareMode = customCompareMode;
        comparator = nullptr;
        internalHolder = nullptr;

        if (compareFunction.isArmed())
        {
            compareFunction.keepCallableAlive();
            // One holder is reused for every stored event in a search, which saves an allocation
            // per comparison.
            internalHolder = new ScriptingMessageHolder(getScriptProcessor());
        }

        return;
    }

    compareMode = (int) eventCompareFunction;

    if (auto f = EventCompare::forMode(compareMode))
        comparator = f;
    else
    {
        // Lookups then find nothing rather than using a comparator that was never chosen.
        comparator = nullptr;
        reportScriptError("eventCompareFunction is not a valid compare constant");
    }
}

// Answers the index of the first match, or -1 for a value that is no message holder, for no usable
// comparison and for no match.
int Stack::findEvent(const juce::var& value)
{
    auto* holder = asHolder(value);

    if (holder == nullptr)
        return -1;

    const auto wanted = holder->getMessageCopy();

    if (compareMode == customCompareMode)
    {
        if (internalHolder == nullptr || ! compareFunction.isArmed())
            return -1;

        return events.indexOf([&](const MivoEvent& stored) {
            // The script gets the stored event first and the searched holder second. The first is
            // the same object on each call, so a script that keeps it sees it change.
            internalHolder->setMessage(stored);
            const juce::var args[2] = { juce::var(internalHolder.get()), value };
            juce::var result;
            // A call that fails counts as no match and the search goes on.
            return compareFunction.callSync(args, 2, &result).wasOk() && (bool) result;
        });
    }

    if (comparator == nullptr)
        return -1;

    return events.indexOf([&](const MivoEvent& stored) { return comparator(stored, wanted); });
}

bool Stack::storeEvent(int index, const juce::var& holderValue)
{
    if (! eventStack)
    {
        reportScriptError("storeEvent does not work with float number stack");
        return false;
    }

    auto* holder = asHolder(holderValue);

    if (holder == nullptr)
    {
        reportScriptError("holder must be a MessageHolder");
        return false;
    }

    // An index outside the used range is answered with false, without a script error.
    if (! juce::isPositiveAndBelow(index, events.size()))
        return false;

    holder->setMessage(events[index]);
    return true;
}

bool Stack::removeIfEqual(const juce::var& holderValue)
{
    if (! eventStack)
    {
        reportScriptError("removeIfEqual does not work with float number stack");
        return false;
    }

    const int index = findEvent(holderValue);

    if (index < 0)
        return false;

    // Copied out before the removal, while index still names this event. The holder is not null,
    // because findEvent would have answered -1. It receives the stored event, which can differ
    // from the searched one where the comparison ignores a field.
    asHolder(holderValue)->setMessage(events[index]);
    return events.removeElement(index);
}

// Tries an array, then a buffer, then another stack. An array or stack loses its former contents;
// a stack of the other mode is refused with the error at the end.
bool Stack::copyTo(const juce::var& target)
{
    if (auto* array = target.getArray())
    {
        array->clearQuick();

        if (eventStack)
        {
            for (const auto& e : events)
            {
                // A new holder per event, because variants share the object they hold: with a
                // single holder, all entries would show the last event.
                auto* copy = new ScriptingMessageHolder(getScriptProcessor());
                copy->setMessage(e);
                array->add(juce::var(copy));
            }
        }
        else
        {
            for (float n : numbers)
                array->add((double) n);
        }

        return true;
    }

    if (auto* buffer = VariantBufferHelpers::getBuffer(target))
    {
        if (eventStack)
        {
            reportScriptError("Can't copy event stack to buffer");
            return false;
        }

        // The buffer has to be longer than the number of elements: four numbers fit in five slots,
        // but with four slots the answer is false and the buffer stays untouched.
        if (numbers.size() >= buffer->getSize())
            return false;

        buffer->fillWith(0.0f);
        std::copy(numbers.begin(), numbers.end(), buffer->getWritePointer());
        return true;
    }

    if (auto* other = dynamic_cast<Stack*>(target.getObject()); other != nullptr && other->eventStack == eventStack)
    {
        // Has to come before resetSize, which would empty this stack before the loop reads it.
        if (other == this)
            return true;

        if (eventStack)
        {
            other->events.resetSize();

            for (const auto& e : events)
                other->events.pushKeepingSpareSlot(e);
        }
        else
        {
            other->numbers.resetSize();

            for (float n : numbers)
                other->numbers.pushKeepingSpareSlot(n);

            other->updateUsedView();
        }

        return true;
    }

    reportScriptError("No valid container");
    return false;
}

juce::var Stack::asBuffer(bool getAllElements)
{
    if (eventStack)
        reportScriptError("Can't use asBuffer on a stack for events");

    // This view covers all numSlots slots, including those behind the used ones.
    if (getAllElements)
        return juce::var(wholeView.get());

    // Re-pointed here in any case, because updateUsedView skips the work while no script holds the
    // view. Scripts share this one buffer object, so earlier holders see the new length too.
    usedView->referToData(numbers.getRawData(), numbers.size());
    return juce::var(usedView.get());
}

void Stack::assign(int, juce::var)
{
    reportScriptError("Can't assign via index");
}

juce::var Stack::getAssignedValue(int index) const
{
    // Clamped to the slots, not to the used size: -1 reads slot 0, and an index past the end reads
    // the last slot.
    return (double) numbers[juce::jlimit(0, numSlots - 1, index)];
}

int Stack::getCachedIndex(const juce::var& indexExpression) const
{
    return (int) indexExpression;
}
} // namespace mivo::ScriptingObjects
