#pragma once

#include "scripting/objects/ScriptModulationMatrix.h"

namespace mivo::ScriptingObjects
{
/** One undoable change of the matrix's connections; actions never merge. perform and undo run
    the matrix's plain changes and do nothing (answering false) once the matrix is gone. */
class ScriptModulationMatrix::MatrixUndoAction : public juce::UndoableAction
{
public:
    enum Type
    {
        ClearAll = 0,
        Connect,
        Disconnect,
        SetIntensity,
        SetValueMode,
        ApplyList
    };

    MatrixUndoAction(ScriptModulationMatrix& m, Type type, const juce::var& oldValue, const juce::var& newValue,
                     const juce::String& sourceId, const juce::String& targetId);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }
    juce::UndoableAction* createCoalescedAction(juce::UndoableAction*) override { return nullptr; }

    Type getType() const noexcept { return type; }

private:
    juce::WeakReference<ScriptModulationMatrix> matrix;
    const Type type;
    const juce::var oldValue, newValue;
    const juce::String sourceId, targetId;
};
} // namespace mivo::ScriptingObjects
