#pragma once

#include "scripting/components/ScriptTableModel.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace mivo
{
class MainController;

/** The model of a script viewport shown as a table: the columns, rows, callbacks and sort order the
    script declared, serving the table list box of the viewport's wrapper. Clicks, keys, selections
    and cell edits become event objects {"Type", "rowIndex", "columnID", "value"} for the script's
    table callback.

    The displayed rows are a copy of the script's array (sorted by the header), holding the same
    row objects. Both lists are replaced only under the write side of the lock: sorting works on a
    copy, cell write-backs write under the write side too. Column ids start at 1.
*/
class ScriptTableListModel : public juce::TableListBoxModel,
                             public ScriptTableModel,
                             public PooledUIUpdater::SimpleTimer,
                             public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptTableListModel>;
    using EventType = ScriptTableModel::EventType;

    enum class CellType
    {
        Text = 0,
        Button,
        Image,
        Slider,
        ComboBox,
        Hidden,
        numCellTypes
    };

    /** The drawing record the viewport fills from its colour properties. */
    struct LookAndFeelData
    {
        int sortColumnId = 0;
        bool sortForwards = true;
        juce::Font font { 14.0f };
        int justification = juce::Justification::centredLeft;
        juce::Colour textColour { 0x00000000 };
        juce::Colour bgColour { 0x00000000 };
        juce::Colour itemColour { 0x00000000 };
        juce::Colour itemColour2 { 0x00000000 };
    };

    /** How rows and cells are drawn. The cell gets the table's column id (from 1), as JUCE's
        paintCell does; the scripted look-and-feel hands scripts the index from 0. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() { masterReference.clear(); }

        virtual void drawTableRowBackground(juce::Graphics& g, const LookAndFeelData& d, int rowNumber, int width,
                                            int height, bool rowIsSelected, bool rowIsHovered);
        virtual void drawTableCell(juce::Graphics& g, const LookAndFeelData& d, const juce::String& text,
                                   int rowNumber, int columnId, int width, int height, bool rowIsSelected,
                                   bool cellIsClicked, bool cellIsHovered);

        /** The default header drawing of script tables. */
        static void drawDefaultTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header);
        static void drawDefaultTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                                 const juce::String& columnName, int columnId, int width, int height,
                                                 bool isMouseOver, bool isMouseDown, int columnFlags);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(LookAndFeelMethods)
    };

    /** The look each model sets on its list box: the default row, cell and header drawing. */
    class DefaultLookAndFeel : public GlobalMivoLookAndFeel,
                               public LookAndFeelMethods
    {
    public:
        void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override
        {
            drawDefaultTableHeaderBackground(g, header);
        }

        void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                   int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                   int columnFlags) override
        {
            drawDefaultTableHeaderColumn(g, header, columnName, columnId, width, height, isMouseOver, isMouseDown,
                                         columnFlags);
        }
    };

    /** Tracks the hovered and clicked cell of its list box and turns left, right and space into
        column focus moves and events. */
    class TableRepainter : public juce::MouseListener,
                           public juce::KeyListener
    {
    public:
        TableRepainter(juce::TableListBox& box, ScriptTableListModel& model);
        ~TableRepainter() override;

        void mouseMove(const juce::MouseEvent& e) override;
        void mouseEnter(const juce::MouseEvent& e) override { mouseMove(e); }
        void mouseExit(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    private:
        void repaintRow(int row);

        juce::Component::SafePointer<juce::TableListBox> table;
        ScriptTableListModel& parent;
    };

    struct Cell
    {
        int columnId;
        int row;
        bool operator==(const Cell& o) const noexcept { return columnId == o.columnId && row == o.row; }
    };

    /** The metadata keys: "MultiColumnMode", "ProcessSpaceKey", "SliderRangeIdSet",
        "CallbackOnSliderDrag", "HeaderHeight", "RowHeight", "MultiSelection", "ScrollOnDrag". */
    explicit ScriptTableListModel(ScriptEngineOwner* owner = nullptr, const juce::var& tableMetadata = {},
                                  MainController* mc = nullptr);
    ~ScriptTableListModel() override;

    // The script's face -----------------------------------------------------------------------

    void setTableColumns(const juce::var& columns) override;
    void setRowData(const juce::var& rows) override;
    void setTableCallback(const juce::var& function) override;
    void setTableSortFunction(const juce::var& function) override;
    juce::String setEventTypesForValueCallback(const juce::var& list) override;
    int getOriginalRowIndex(int rowIndex) const override;
    bool isMultiColumn() const override;
    bool isCallbackOnSliderDrag() const;
    int getRangeIdSet() const noexcept { return rangeIdSet; }

    void setValueCallback(std::function<void(int, int)> f) override { valueCallback = std::move(f); }

    void setExternalLookAndFeel(LookAndFeelMethods* l) { externalLookAndFeel = l; }

    /** Sets up columns, header, rows and options of a list box that shows this model. */
    void setupTableListBox(juce::TableListBox& box);

    void sendTableEvent(int rowIndex, int columnId, const juce::var& value, EventType type,
                        juce::NotificationType n) override;

    /** The cell's value: void outside the columns or rows. */
    juce::var getCellValue(int rowIndex, int columnIndex) const;

    /** The displayed row (void outside the rows). */
    juce::var getRowValue(int rowIndex) const;

    CellType getCellType(int columnIndex) const;

    /** The column's "ID" as the row property it shows (invalid without one). */
    juce::Identifier getColumnKey(int columnIndex) const;
    juce::var getColumnDefinition(int columnIndex) const;
    int getNumColumns() const;

    /** The default order: -1, 0 or 1; 0 when either value is not comparable. */
    static int defaultSortFunction(const juce::var& first, const juce::var& second);

    static const juce::StringArray& getEventTypeNames();

    /** The record of the script table model above the component's list box, or the defaults. */
    static LookAndFeelData getLookAndFeelDataFor(juce::Component* c);

    // juce::TableListBoxModel -----------------------------------------------------------------

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell(int rowNumber, int columnId, bool isRowSelected,
                                             juce::Component* existingComponentToUpdate) override;
    void cellClicked(int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked(int rowNumber, int columnId, const juce::MouseEvent&) override;
    void backgroundClicked(const juce::MouseEvent&) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth(int columnId) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;

    void timerCallback() override;
    void handleAsyncUpdate() override;

    LambdaBroadcaster<int> tableRefreshBroadcaster;
    LambdaBroadcaster<int> cellRepaintBroadcaster;

    LookAndFeelData laf;
    Cell hoverCell { 0, -1 };
    Cell lastClickedCell { 0, 0 };

private:
    friend class TableRepainter;

    struct PendingEvent
    {
        int rowIndex = -1;
        int columnId = -1;
        juce::var value;
        EventType type = EventType::numEventTypes;
    };

    LookAndFeelMethods& methods();
    juce::Component* updateCellComponent(CellType type, int rowNumber, int columnIndex, const juce::var& value,
                                         juce::Component* existing);
    juce::Component* createCellComponent(CellType type, int rowNumber, int columnIndex, const juce::var& value);
    void writeBack(int columnId, int rowIndex, const juce::var& newValue, EventType type);
    juce::var sliderRangeSource(int rowNumber, const juce::var& value) const;

    /** The displayed rows in a new order; dropped when new rows arrived meanwhile. */
    void sortRows(const juce::Identifier& key, bool forwards);
    juce::Array<juce::var> sortedCopy(const juce::Array<juce::var>& rows, const juce::Identifier& key, bool forwards) const;

    PendingEvent pendingEvent;
    int rangeIdSet = 0;
    juce::Array<int> periodicRepaintColumns;
    std::function<int(const juce::var&, const juce::var&)> sortComparator;
    juce::Array<int> eventTypesForValueCallback;
    std::function<void(int, int)> valueCallback;
    std::vector<std::unique_ptr<TableRepainter>> repainters;
    juce::Array<int> cellTypes;
    juce::Array<juce::Identifier> columnKeys;
    DefaultLookAndFeel defaultLookAndFeel;
    juce::WeakReference<LookAndFeelMethods> externalLookAndFeel;
    bool processSpaceKey = false;
    juce::var tableMetadata;
    juce::var columnMetadata;
    mutable ReadWriteSpinLock rowLock;
    juce::var rowData;
    juce::var originalRowData;
    juce::uint32 rowGeneration = 0;
    std::unique_ptr<WeakCallbackHolder> tableCallback;
    std::unique_ptr<WeakCallbackHolder> sortCallback;
    juce::WeakReference<ScriptEngineOwner> processor;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptTableListModel)
    JUCE_DECLARE_NON_COPYABLE(ScriptTableListModel)
};
} // namespace mivo
