/*
 * Records one edit of the modulation matrix so that it can be run, reversed and run again. The
 * type selects the matrix call and also decides what the old and new values hold, such as a
 * number, a mode name or a list. Both directions return false once the matrix is gone.
 */
#include "scripting/objects/MatrixUndoAction.h"

namespace mivo::ScriptingObjects
{
using Action = ScriptModulationMatrix::MatrixUndoAction;

Action::MatrixUndoAction(ScriptModulationMatrix& m, Type t, const juce::var& o, const juce::var& n, const juce::String& s,
                         const juce::String& tid)
    : matrix(&m), type(t), oldValue(o), newValue(n), sourceId(s), targetId(tid)
{
}

bool Action::perform()
{
    auto* m = matrix.get();

    if (m == nullptr)
        return false;

    switch (type)
    {
        case ClearAll: m->removeAllConnections(); return true;
        case Connect: return m->applyConnection(sourceId, targetId, true);
        case Disconnect: return m->applyConnection(sourceId, targetId, false);
        case SetIntensity: return m->applyIntensity(sourceId, targetId, (float) (double) newValue);
        case SetValueMode: return m->applyValueMode(sourceId, targetId, newValue.toString());
        // Passes a deep copy, so the recorded list stays unchanged for a later redo.
        case ApplyList: m->applyConnectionList(newValue.clone()); return true;
        default: return false;
    }
}

bool Action::undo()
{
    auto* m = matrix.get();

    if (m == nullptr)
        return false;

    switch (type)
    {
        // Both types replace connections wholesale, so oldValue is an encoded snapshot here, even
        // though ApplyList keeps a list in newValue.
        case ClearAll:
        case ApplyList: m->fromBase64(oldValue.toString()); return true;
        case Connect: return m->applyConnection(sourceId, targetId, false);
        case Disconnect:
        {
            // Connects first, then puts the recorded data back on top. Only the result of
            // connecting is returned.
            const bool ok = m->applyConnection(sourceId, targetId, true);
            m->restoreConnectionData(oldValue);
            return ok;
        }
        case SetIntensity: return m->applyIntensity(sourceId, targetId, (float) (double) oldValue);
        case SetValueMode: return m->applyValueMode(sourceId, targetId, oldValue.toString());
        default: return false;
    }
}
} // namespace mivo::ScriptingObjects
