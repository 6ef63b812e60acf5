/*
 * Clones the old and the new value when built, so edits a script makes later to the objects it
 * passed in do not reach the states stored here.
 */
#include "scripting/components/PanelComplexDataUndoEvent.h"

namespace mivo
{
PanelComplexDataUndoEvent::PanelComplexDataUndoEvent(ScriptingApi::Content::ScriptPanel* p, const juce::var& oldV,
                                                     const juce::var& newV, int index)
    : oldValue(oldV.clone()), newValue(newV.clone()), panel(p), componentIndex(index)
{
}

bool PanelComplexDataUndoEvent::apply(const juce::var& value)
{
    auto* p = panel.get();

    if (p == nullptr)
        return false;

    p->setValue(value);
    p->changed();
    return true;
}
} // namespace mivo
