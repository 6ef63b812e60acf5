#pragma once

#include "scripting/components/ScriptPanel.h"

namespace mivo
{
/** An undoable change of a panel value that is an object or an array: perform and undo set
    the value and fire the panel's control callback; nothing once the panel is gone. */
class PanelComplexDataUndoEvent : public juce::UndoableAction
{
public:
    PanelComplexDataUndoEvent(ScriptingApi::Content::ScriptPanel* panel, const juce::var& oldValue,
                              const juce::var& newValue, int componentIndex);

    bool perform() override { return apply(newValue); }
    bool undo() override { return apply(oldValue); }

    int getComponentIndex() const noexcept { return componentIndex; }

private:
    bool apply(const juce::var& value);

    const juce::var oldValue, newValue;
    juce::WeakReference<ScriptingApi::Content::ScriptPanel> panel;
    const int componentIndex;
};
} // namespace mivo
