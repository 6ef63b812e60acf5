#pragma once

#include "ui/widgets/MacroControlledObject.h"

namespace mivo
{
/** One attribute change as an undo step: perform sets the new value, undo the old one, each
    with the module's pooled change notification. Does nothing (and says so) once the module
    is gone. */
class MacroControlledObject::UndoableControlEvent : public juce::UndoableAction
{
public:
    UndoableControlEvent(Processor* p, int attributeIndex, float oldValue, float newValue);

    bool perform() override;
    bool undo() override;

    /** The attribute holds the new value already (a drag wrote it as it went): the first
        perform only posts the notification, so the module does not hear the value twice. */
    void setAlreadyApplied() noexcept { alreadyApplied = true; }

private:
    bool setValue(float v);

    juce::WeakReference<Processor> target;
    int attributeIndex;
    float valueToSet;
    float valueToRestore;
    bool alreadyApplied = false;
};
} // namespace mivo
