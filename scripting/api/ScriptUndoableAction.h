#pragma once

#include "scripting/interpreter/holders/WeakCallbackHolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** An undo step made by a script: one function does both directions, called with false to do
    (and redo) and with true to undo, with the given this-object.

    The holder keeps the function alive, so the step still works after the script dropped its
    own reference. Once the script is gone the step can no longer run: undoing or redoing it
    then answers true without calling anything, so the rest of the history stays usable.
*/
class ScriptUndoableAction : public juce::UndoableAction
{
public:
    ScriptUndoableAction(ScriptEngineOwner* owner, ApiClass* receivingObject, const juce::var& thisObject, const juce::var& function);

    bool perform() override;
    bool undo() override;

private:
    bool call(bool isUndo);

    juce::WeakReference<ScriptEngineOwner> owner;
    WeakCallbackHolder callback;
    bool recorded = false;
};
} // namespace mivo
