/*
 * Applies one attribute change forwards or backwards through a shared setter, holding the
 * processor weakly so that a step that outlives its module returns false instead of touching it.
 */
#include "ui/widgets/UndoableControlEvent.h"

#include "modules/core/Processor.h"

namespace mivo
{
MacroControlledObject::UndoableControlEvent::UndoableControlEvent(Processor* p, int index, float oldValue, float newValue)
    : target(p), attributeIndex(index), valueToSet(newValue), valueToRestore(oldValue)
{
}

bool MacroControlledObject::UndoableControlEvent::perform()
{
    if (alreadyApplied)
    {
        // Cleared on first use, so a redo after an undo writes the value again rather than only
        // notifying.
        alreadyApplied = false;

        if (auto* p = target.get())
        {
            p->postUpdate();
            return true;
        }

        return false;
    }

    return setValue(valueToSet);
}

bool MacroControlledObject::UndoableControlEvent::undo()
{
    return setValue(valueToRestore);
}

bool MacroControlledObject::UndoableControlEvent::setValue(float v)
{
    auto* p = target.get();

    if (p == nullptr)
        return false;

    // sendNotification posts the module's pooled update.
    p->setAttribute(attributeIndex, v, juce::sendNotification);
    return true;
}
} // namespace mivo
