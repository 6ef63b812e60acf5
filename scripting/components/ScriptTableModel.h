#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace mivo
{
class MainController;
class ScriptEngineOwner;

/** The script's face of a viewport in table mode: the columns, rows, callbacks, sort order and
    events a script declares. The table is shown by a list-box model of the interface
    (ScriptTableListModel), which registers how one is made. */
class ScriptTableModel : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptTableModel>;

    enum class EventType
    {
        Slider = 0,
        Button,
        ComboBox,
        Selection,
        Click,
        DoubleClick,
        ReturnKey,
        SpaceKey,
        SetValue,
        Undo,
        DeleteRow,
        numEventTypes
    };

    ~ScriptTableModel() override = default;

    virtual void setTableColumns(const juce::var& columns) = 0;
    virtual void setRowData(const juce::var& rows) = 0;
    virtual void setTableCallback(const juce::var& function) = 0;
    virtual void setTableSortFunction(const juce::var& function) = 0;

    /** Empty on success, else the error; elements before an error stay. */
    virtual juce::String setEventTypesForValueCallback(const juce::var& list) = 0;

    /** The position in the script's array of the row shown at that index; -1 when none. */
    virtual int getOriginalRowIndex(int rowIndex) const = 0;

    virtual bool isMultiColumn() const = 0;

    /** Called with (column index from 0, row) for the chosen event types. */
    virtual void setValueCallback(std::function<void(int, int)> f) = 0;

    virtual void sendTableEvent(int rowIndex, int columnId, const juce::var& value, EventType type,
                                juce::NotificationType n) = 0;

    /** Makes the model of a table with the metadata. Unset (the engine alone) there is none,
        and a viewport ignores the table calls of its script. */
    using Creator = std::function<Ptr(ScriptEngineOwner* owner, const juce::var& tableMetadata, MainController* mc)>;
    static Creator& getCreator()
    {
        static Creator creator;
        return creator;
    }
};
} // namespace mivo
