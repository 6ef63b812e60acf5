#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo::ScriptingObjects
{
class ScriptUserPresetHandler;

/** One undoable change of custom automation slots: a list of {"id", "value"} objects. Undoing
    brings the slots the list names back to the values they had when the action was made.
    It holds the handler weakly: once the handler is gone it answers false and changes nothing. */
class AutomationValueUndoAction : public juce::UndoableAction
{
public:
    AutomationValueUndoAction(ScriptUserPresetHandler* handler, const juce::var& newValue, bool sendMessage);

    bool perform() override;
    bool undo() override;

private:
    bool apply(const juce::var& value);

    juce::WeakReference<ScriptUserPresetHandler> handler;
    const juce::var newValue;
    juce::var oldValue;
    const bool sendMessage;
    bool recorded = false;
};
} // namespace mivo::ScriptingObjects
