#include "scripting/components/UndoableControlEvent.h"

#include "modules/core/Processor.h"

namespace mivo
{
UndoableControlEvent::UndoableControlEvent(Processor* p, int index, float oldValue, float newValue)
    : target(p), attributeIndex(index), valueToSet(newValue), valueToRestore(oldValue)
{
}

bool UndoableControlEvent::perform()
{
    if (alreadyApplied)
    {
        alreadyApplied = false;

        if (auto* p = target.get())
        {
            p->postUpdate();
            return true;
        }

        return false;
    }

    return apply(valueToSet);
}

bool UndoableControlEvent::undo()
{
    return apply(valueToRestore);
}

bool UndoableControlEvent::apply(float value)
{
    auto* p = target.get();

    if (p == nullptr)
        return false;

    p->setAttribute(attributeIndex, value, juce::sendNotification);
    return true;
}
} // namespace mivo
