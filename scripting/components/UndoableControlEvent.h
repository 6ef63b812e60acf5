#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
class Processor;

/** One user change of a processor attribute, kept by the controller's undo manager. perform
    and undo set the attribute and post the processor's change notification; both do nothing
    and answer false once the processor is gone. The bound widgets know it as
    MacroControlledObject::UndoableControlEvent. */
class UndoableControlEvent : public juce::UndoableAction
{
public:
    UndoableControlEvent(Processor* p, int attributeIndex, float oldValue, float newValue);

    bool perform() override;
    bool undo() override;

    int getAttributeIndex() const noexcept { return attributeIndex; }
    float getValueToSet() const noexcept { return valueToSet; }
    float getValueToRestore() const noexcept { return valueToRestore; }

    /** The attribute holds the new value already (a drag wrote it as it went): the first
        perform only posts the notification, so the module does not hear the value twice. */
    void setAlreadyApplied() noexcept { alreadyApplied = true; }

private:
    bool apply(float value);

    juce::WeakReference<Processor> target;
    const int attributeIndex;
    const float valueToSet;
    const float valueToRestore;
    bool alreadyApplied = false;
};
} // namespace mivo
