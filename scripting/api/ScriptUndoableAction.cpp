#include "scripting/api/ScriptUndoableAction.h"

namespace mivo
{
ScriptUndoableAction::ScriptUndoableAction(ScriptEngineOwner* o, ApiClass* receivingObject, const juce::var& thisObject, const juce::var& function)
    : owner(o), callback(o, receivingObject, function, 1)
{
    callback.setThisObjectRefCounted(thisObject);
    callback.keepCallableAlive();
}

bool ScriptUndoableAction::call(bool isUndo)
{
    if (owner.get() == nullptr || ! callback.canBeCalled())
        return false;

    const juce::var arg(isUndo);
    callback.callSync(&arg, 1);
    return true;
}

bool ScriptUndoableAction::perform()
{
    // Only the first perform decides whether the step is recorded. A failed redo later would
    // make JUCE's manager drop the whole history; a dead step only skips itself.
    const auto ok = call(false);
    const auto answer = ok || recorded;
    recorded = true;
    return answer;
}

bool ScriptUndoableAction::undo()
{
    call(true);
    return true;
}
} // namespace mivo
