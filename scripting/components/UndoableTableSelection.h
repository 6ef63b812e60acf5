#pragma once

#include "scripting/components/ScriptComponent.h"

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** A cell selection of a script table (columns counted from 0): performing it reports the new
    cell to the table callback as "SetValue", undoing it the previous one as "Undo". It holds the
    viewport weakly, so it does nothing once the viewport is gone. */
class UndoableTableSelection : public juce::UndoableAction
{
public:
    UndoableTableSelection(ScriptingApi::Content::ScriptComponent* viewport, int oldColumn, int oldRow, int newColumn,
                           int newRow);

    bool perform() override;
    bool undo() override;

private:
    void send(int column, int row, int type);

    const int oldColumn, oldRow, newColumn, newRow;
    juce::WeakReference<ScriptingApi::Content::ScriptComponent> viewport;
};
} // namespace mivo
