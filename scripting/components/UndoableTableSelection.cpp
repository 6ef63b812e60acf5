/*
 * Reports a table cell selection as asynchronous events, so it can be repeated or undone; without
 * a scripted viewport or a table model, send() does nothing.
 */
#include "scripting/components/UndoableTableSelection.h"

#include "scripting/components/ScriptViewport.h"

namespace mivo
{
using EventType = ScriptTableModel::EventType;

UndoableTableSelection::UndoableTableSelection(ScriptingApi::Content::ScriptComponent* v, int oc, int orow, int nc, int nrow)
    : oldColumn(oc), oldRow(orow), newColumn(nc), newRow(nrow), viewport(v)
{
}

void UndoableTableSelection::send(int column, int row, int type)
{
    // Columns go out counted from 1: column 0 is sent as 1.
    if (auto* v = dynamic_cast<ScriptingApi::Content::ScriptedViewport*>(viewport.get()))
        if (auto model = v->getTableModel())
            model->sendTableEvent(row, column + 1, true, (EventType) type, juce::sendNotificationAsync);
}

bool UndoableTableSelection::perform()
{
    send(newColumn, newRow, (int) EventType::SetValue);
    return true;
}

bool UndoableTableSelection::undo()
{
    // Both at -1 stands for no previous cell, so nothing is sent.
    if (oldColumn == -1 && oldRow == -1)
        return false;

    send(oldColumn, oldRow, (int) EventType::Undo);
    return true;
}
} // namespace mivo
