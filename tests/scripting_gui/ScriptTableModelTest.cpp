// The script viewport's table mode: what the script declares, how the model sorts and answers,
// and which events reach the table callback.

#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/components/ScriptViewport.h"
#include "ui/widgets/ScriptTableListModel.h"

#include <atomic>
#include <thread>

using mivo::ScriptTableListModel;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
// The rows of V are given as 3, 1, 2, so sorted order, reversed order and original order all
// differ. W makes table calls without ever turning on table mode.
const char* tableModelScript = R"(
const var V = Content.addViewport("V", 0, 0);
V.setTableMode({"HeaderHeight": 30, "RowHeight": 25});
V.setTableColumns([{"ID": "a", "Sortable": true}, {"ID": "b", "Label": "Bee", "Type": "Button"}]);
V.setTableRowData([{"a": 3}, {"a": 1}, {"a": 2}]);
var events = [];
V.setTableCallback(function(e) { events.push(e); });
const var W = Content.addViewport("W", 0, 0);
W.setTableCallback(function(e) { events.push(e); });
W.setTableRowData([{"a": 1}]);
)";

struct TableRig
{
    // A failed compilation is reported here, but the constructor still completes.
    explicit TableRig(const char* script = tableModelScript)
    {
        const auto r = ui.compile(script);
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    }

    // Dereferences the result, so the name must be that of a viewport in the current script.
    Content::ScriptedViewport& viewport(const char* name = "V") { return *ui.component<Content::ScriptedViewport>(name); }
    // Only for V, and only while V is in table mode; for a viewport without a model this would
    // dereference null. It is looked up at each call, so it follows a new compilation.
    ScriptTableListModel& model() { return *dynamic_cast<ScriptTableListModel*>(viewport().getTableModel().get()); }

    // Reads the cells in the order shown, after sorting. Column indices start at 0 here, whereas
    // the column ids taken by sortOrderChanged start at 1.
    juce::Array<juce::var> shownColumn(int columnIndex)
    {
        juce::Array<juce::var> values;

        for (int i = 0; i < model().getNumRows(); ++i)
            values.add(model().getCellValue(i, columnIndex));

        return values;
    }

    /** Runs the queued callbacks and returns the events the script received so far. */
    juce::Array<juce::var> events()
    {
        // Events wait in a queue until the jobs run. The array is returned by copy, so a result
        // kept by a test does not grow with later events.
        ui.runJobs();

        if (auto* a = ui.global("events").getArray())
            return *a;

        return {};
    }

    // Declared before ui, which takes its address: it must be built first and destroyed last.
    InterfaceController mc;
    TestInterface ui { &mc };
};
} // namespace

TEST(ScriptTableModel, TableSetupOnlyDuringOnInitAndOnlyWithAModel)
{
    TableRig rig;
    ASSERT_NE(rig.viewport().getTableModel(), nullptr);
    EXPECT_EQ(rig.model().getNumColumns(), 2);
    EXPECT_EQ(rig.model().getNumRows(), 3);

    // W never called setTableMode: its table calls did nothing, getOriginalRowIndex answers 0.
    EXPECT_EQ(rig.viewport("W").getTableModel(), nullptr);
    EXPECT_EQ((int) rig.ui.run("W.getOriginalRowIndex(0)"), 0);

    // After onInit: columns, callback and the mode itself are fixed; rows may still change.
    rig.ui.run("V.setTableColumns([{\"ID\": \"z\"}])");
    rig.ui.run("W.setTableMode({})");
    rig.ui.run("V.setTableRowData([{\"a\": 7}, {\"a\": 8}])");
    EXPECT_EQ(rig.model().getNumColumns(), 2);
    EXPECT_EQ(rig.viewport("W").getTableModel(), nullptr);
    EXPECT_EQ(rig.shownColumn(0), juce::Array<juce::var>({ 7, 8 }));
}

TEST(ScriptTableModel, ColumnsSetTheListBox)
{
    TableRig rig;
    // Compiles a second script in the same rig, and the model read afterwards belongs to the new
    // V.
    ASSERT_TRUE(rig.ui.compile(R"(
const var V = Content.addViewport("V", 0, 0);
V.setTableMode({"HeaderHeight": 30, "RowHeight": 0, "MultiSelection": true});
V.setTableColumns([{"ID": "a", "Width": 50, "MinWidth": 80, "MaxWidth": 60},
                   {"ID": "b", "MinWidth": 0},
                   {"ID": "c", "Width": 500, "MaxWidth": -1, "Label": "See", "Sortable": true},
                   {"ID": "d", "Width": 120, "MinWidth": 10, "MaxWidth": 100},
                   {"ID": "e", "Width": 5, "MinWidth": 10, "MaxWidth": 100}]);
)").wasOk());

    juce::TableListBox box;
    rig.model().setupTableListBox(box);
    auto& header = box.getHeader();

    // Column ids are given out from 1 in the order of declaration. The label falls back to the
    // column's ID when none is set.
    struct Case
    {
        int id;
        int width;
        const char* label;
        int autoSize;
    };

    // The width is held between the limits: 120 drops to the maximum of 100, and 5 rises to the
    // minimum of 10. The auto-size width follows MaxWidth, so an explicit -1 is passed through,
    // unlike an absent one.
    const Case cases[] = {
        { 1, 80, "a", 60 },  // the minimum wins over a smaller maximum
        { 2, 1, "b", 10000 }, // a minimum of 0 counts as 1; no maximum auto-sizes to 10000
        { 3, 500, "See", -1 },
        { 4, 100, "d", 100 },
        { 5, 10, "e", 100 },
    };

    ASSERT_EQ(header.getNumColumns(true), 5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(header.getColumnWidth(c.id), c.width);
        EXPECT_EQ(header.getColumnName(c.id), c.label);
        EXPECT_EQ(rig.model().getColumnAutoSizeWidth(c.id), c.autoSize);
    }

    EXPECT_EQ(box.getHeaderHeight(), 30);
    // A row height of 0 is raised to 1.
    EXPECT_EQ(box.getRowHeight(), 1);
    EXPECT_EQ(box.getModel(), &rig.model());
    // The box does not own the model, and JUCE expects a look-and-feel to be detached before it is
    // deleted, so both links are cut before anything is destroyed.
    box.setModel(nullptr);
    box.setLookAndFeel(nullptr);
}

TEST(ScriptTableModel, SortingByAColumnKeepsTheOriginalPositions)
{
    TableRig rig;
    // Column 1 is "a", and true means forwards.
    rig.model().sortOrderChanged(1, true);

    EXPECT_EQ(rig.shownColumn(0), juce::Array<juce::var>({ 1, 2, 3 }));
    // Shown row 0 holds the value 1, which was given as row 1; shown row 2 holds 3, which was
    // given as row 0.
    EXPECT_EQ((int) rig.ui.run("V.getOriginalRowIndex(0)"), 1);
    EXPECT_EQ((int) rig.ui.run("V.getOriginalRowIndex(2)"), 0);

    // Outside the shown rows there is no original row.
    for (auto i : { -1, 3, 1000 })
        EXPECT_EQ((int) rig.ui.run("V.getOriginalRowIndex(" + juce::String(i) + ")"), -1) << i;

    rig.model().sortOrderChanged(1, false);
    EXPECT_EQ(rig.shownColumn(0), juce::Array<juce::var>({ 3, 2, 1 }));

    // New rows are sorted by the same column and direction.
    rig.ui.run("V.setTableRowData([{\"a\": 5}, {\"a\": 9}, {\"a\": 7}])");
    EXPECT_EQ(rig.shownColumn(0), juce::Array<juce::var>({ 9, 7, 5 }));
    // The 9 now on top was the second of the new rows.
    EXPECT_EQ((int) rig.ui.run("V.getOriginalRowIndex(0)"), 1);
}

TEST(ScriptTableModel, SortOrders)
{
    // rows and sortFunction are script source pasted into the calls below. shown is the sorted
    // column as JSON, or empty where the order cannot be predicted.
    struct Case
    {
        const char* rows;
        const char* sortFunction;
        bool forwards;
        const char* shown;
    };

    // With y - x, going forwards yields falling values, and going backwards turns them round
    // again. Upper case sorts before lower case, which puts "C" ahead of "a".
    const Case cases[] = {
        { "[{a:3},{a:1},{a:2}]", "undefined", true, "[1, 2, 3]" },
        { "[{a:\"b\"},{a:\"a\"},{a:\"C\"}]", "undefined", true, "[\"C\", \"a\", \"b\"]" }, // case-sensitive
        { "[{a:2},{},{a:-1}]", "undefined", true, "[-1, null, 2]" }, // a missing value sorts like 0
        { "[{a:-1.5},{a:1000000},{a:-1000000},{a:0},{a:-0.25}]", "undefined", true, "[-1000000, -1.5, -0.25, 0, 1000000]" },
        { "[{a:-1.5},{a:1000000},{a:-1000000},{a:0},{a:-0.25}]", "undefined", false, "[1000000, 0, -0.25, -1.5, -1000000]" },
        { "[{a:1, b:1},{a:\"x\"},{a:0.5}]", "undefined", true, "[\"x\", 0.5, 1]" }, // mixed: a text counts as 0
        { "[{a:0},{a:true},{a:2.5}]", "undefined", false, "[2.5, 1, 0]" },
        { "[{a:1},{a:3},{a:2}]", "function(x, y) { return y - x; }", true, "[3, 2, 1]" },
        { "[{a:1},{a:3},{a:2}]", "function(x, y) { return y - x; }", false, "[1, 2, 3]" },
        { "[{a:1},{a:3},{a:2}]", "5", true, "[1, 2, 3]" }, // anything but a function: the default order
        // A function that answers at random still leaves every row in place exactly once.
        { "[{a:1},{a:2},{a:3},{a:4},{a:5},{a:6},{a:7},{a:8},{a:9}]", "function(x, y) { return Math.random() > 0.5 ? 1 : -1; }", true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.rows) + " " + c.sortFunction);
        // A new rig for each case, so no sort function or direction is carried over.
        TableRig rig;
        rig.ui.run(juce::String("V.setTableSortFunction(") + c.sortFunction + ")");
        rig.ui.run(juce::String("V.setTableRowData(") + c.rows + ")");
        rig.model().sortOrderChanged(1, c.forwards);

        const auto shown = juce::var(rig.shownColumn(0));

        if (juce::String(c.shown).isNotEmpty())
            EXPECT_EQ(juce::JSON::toString(shown, true), c.shown);
        else
        {
            // Nine different values out of nine rows mean that none was lost or overwritten by
            // another.
            juce::Array<int> seen;

            for (auto& v : *shown.getArray())
                seen.addIfNotAlreadyThere((int) v);

            EXPECT_EQ(seen.size(), 9);
        }
    }
}

TEST(ScriptTableModel, DefaultOrderComparesNumbersAndTexts)
{
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the object through its reference count, so nothing has to delete
    // it.
    const juce::var obj(object);

    struct Case
    {
        juce::var a, b;
        int result;
    };

    // A void value counts as 0 and so comes before 0.5, and true counts as 1. An object, an
    // undefined value or an array compares as equal to a number, giving 0. Capital "B" comes
    // before "a" by character code.
    const Case cases[] = {
        { 1, 2, -1 },
        { 2.5, 2, 1 },
        { "b", "a", 1 },
        { "B", "a", -1 },
        { juce::var(), 0.5, -1 },
        { true, 0, 1 },
        { (juce::int64) 5, 5, 0 },
        { obj, 1, 0 },
        { juce::var::undefined(), 1, 0 },
        { juce::var(juce::Array<juce::var> { 1 }), 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ(ScriptTableListModel::defaultSortFunction(c.a, c.b), c.result) << c.a.toString() << " " << c.b.toString();
}

TEST(ScriptTableModel, EventTypesForTheValueCallback)
{
    ScriptTableListModel model;

    // An empty error means that the list was accepted.
    struct Case
    {
        juce::var list;
        const char* error;
    };

    // There are two kinds of refusal: names that are no event type at all, and real types that may
    // not set the value. One bad entry is enough for an error, even after a valid one.
    const Case cases[] = {
        { "SingleClick", "event type list is not an array" },
        { juce::var(juce::Array<juce::var> { "SingleClick", "Focus" }), "unknown event type: Focus" },
        { juce::var(juce::Array<juce::var> { "SingleClick", "Undo" }), "illegal event type for value callback: Undo" },
        { juce::var(juce::Array<juce::var> { "SliderCallback" }), "illegal event type for value callback: SliderCallback" },
        { juce::var(juce::Array<juce::var> { "DeleteRow" }), "illegal event type for value callback: DeleteRow" },
        { juce::var(juce::Array<juce::var> { "SpaceKey" }), "unknown event type: SpaceKey" },
        { juce::var(juce::Array<juce::var> { "Selection", "SingleClick", "DoubleClick", "ReturnKey" }), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(model.setEventTypesForValueCallback(c.list), c.error) << juce::JSON::toString(c.list, true);
}

TEST(ScriptTableModel, KeyEventsReachTheTableCallback)
{
    TableRig rig;
    // Holds the column id, counted from 1, and then the row. The return key takes its column from
    // here, "a", but its row from its own argument, so the event reports row 1 and not 0.
    rig.model().lastClickedCell = { 1, 0 };
    rig.model().returnKeyPressed(1);
    rig.model().deleteKeyPressed(2);

    const auto events = rig.events();
    ASSERT_EQ(events.size(), 2);

    EXPECT_EQ(events[0]["Type"].toString(), "ReturnKey");
    EXPECT_EQ((int) events[0]["rowIndex"], 1);
    EXPECT_EQ(events[0]["columnID"].toString(), "a");
    // The value is the whole row object, from which the cell is read by its column ID.
    EXPECT_EQ((int) events[0]["value"]["a"], 1);

    // The delete key carries no column.
    EXPECT_EQ(events[1]["Type"].toString(), "DeleteRow");
    EXPECT_EQ((int) events[1]["rowIndex"], 2);
    EXPECT_FALSE(events[1].hasProperty("columnID"));
    EXPECT_EQ((int) events[1]["value"]["a"], 2);

    // The keys of the event object, in order.
    auto* o = events[0].getDynamicObject();
    ASSERT_NE(o, nullptr);
    juce::StringArray keys;

    for (auto& p : o->getProperties())
        keys.add(p.name.toString());

    EXPECT_EQ(keys, juce::StringArray({ "Type", "rowIndex", "columnID", "value" }));
}

TEST(ScriptTableModel, CellValuesSendSetValueAndUndoableSelections)
{
    // value is script source for [column, row], both counted from 0. sends tells whether a table
    // event is expected, and valueIsRow whether that event carries the row object or just true.
    struct Case
    {
        const char* value;
        bool sends;
        int row;
        const char* column; // empty: no "columnID"
        bool valueIsRow;
    };

    const Case cases[] = {
        { "[0, 2]", true, 2, "a", true },
        { "[2, 5]", true, 5, "", false }, // column number 3, row 5: outside, the value stays true
        { "[1, 0]", true, 0, "b", true },
        { "[0, 1, 2]", false, 0, "", false },
        { "4", false, 0, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        TableRig rig;
        rig.ui.run(juce::String("V.setValue(") + c.value + ")");
        const auto events = rig.events();

        EXPECT_EQ(events.size(), c.sends ? 1 : 0);
        // The value is stored whatever its shape, even when no event is sent. The expected side is
        // evaluated by the script engine too, so both sides print their numbers alike.
        EXPECT_EQ(juce::JSON::toString(rig.viewport().getValue(), true), juce::JSON::toString(rig.ui.run(c.value), true));

        if (! c.sends || events.isEmpty())
            continue;

        EXPECT_EQ(events[0]["Type"].toString(), "SetValue");
        EXPECT_EQ((int) events[0]["rowIndex"], c.row);
        EXPECT_EQ(events[0].hasProperty("columnID"), juce::String(c.column).isNotEmpty());
        EXPECT_EQ(events[0]["columnID"].toString(), c.column);

        if (c.valueIsRow)
            EXPECT_TRUE(events[0]["value"].isObject());
        else
            EXPECT_TRUE((bool) events[0]["value"]);
    }

    // Not in table mode: stored without an event.
    TableRig rig;
    rig.ui.run("W.setValue([0, 0])");
    EXPECT_TRUE(rig.events().isEmpty());
}

TEST(ScriptTableModel, TableSelectionsAreUndoable)
{
    TableRig rig;
    // From here on, setting the value goes through the undo manager.
    rig.ui.run("V.set(\"useUndoManager\", true)");
    auto* um = rig.mc.getControlUndoManager();

    // A previous value that is no cell: nothing to undo to.
    um->beginNewTransaction();
    rig.ui.run("V.setValue([0, 1])");
    ASSERT_EQ(rig.events().size(), 1);
    um->undo();
    EXPECT_EQ(rig.events().size(), 1);

    // Each value gets its own transaction, so one undo takes back just the step from [0, 1] to [1,
    // 2].
    um->beginNewTransaction();
    rig.ui.run("V.setValue([0, 1])");
    um->beginNewTransaction();
    rig.ui.run("V.setValue([1, 2])");
    ASSERT_TRUE(um->undo());

    const auto events = rig.events();
    // Only the last event matters here, so the count is just a lower limit.
    ASSERT_GE(events.size(), 3);
    const auto undo = events.getLast();
    EXPECT_EQ(undo["Type"].toString(), "Undo");
    // The event describes the cell returned to: [0, 1] is column "a", row 1, whose value is 1.
    EXPECT_EQ((int) undo["rowIndex"], 1);
    EXPECT_EQ(undo["columnID"].toString(), "a");
    EXPECT_EQ((int) undo["value"]["a"], 1);

    // The same cell again is the last clicked one: no second event.
    const auto before = rig.events().size();
    rig.model().sendTableEvent(1, 1, true, ScriptTableListModel::EventType::SetValue, juce::sendNotificationAsync);
    EXPECT_EQ(rig.events().size(), before);
}

TEST(ScriptTableModel, MultiColumnValueCallbackSetsTheCell)
{
    TableRig rig(R"(
const var V = Content.addViewport("V", 0, 0);
V.setTableMode({"MultiColumnMode": true});
V.setTableColumns([{"ID": "a"}, {"ID": "b"}]);
V.setTableRowData([{"a": 3, "b": 4}, {"a": 1, "b": 5}]);
V.setEventTypesForValueCallback(["SingleClick", "Undo"]);
var events = [];
V.setTableCallback(function(e) { events.push(e); });
)");

    // "Undo" was refused, "SingleClick" stayed: a return key no longer sets the value.
    rig.model().lastClickedCell = { 2, 0 };
    rig.model().returnKeyPressed(1);
    // Only the key's own event arrived, and the viewport's value is still 0.
    EXPECT_EQ(rig.events().size(), 1);
    EXPECT_EQ((int) rig.viewport().getValue(), 0);

    rig.ui.run("V.setEventTypesForValueCallback([\"ReturnKey\"])");
    rig.model().returnKeyPressed(1);

    const auto events = rig.events();
    // One event from the first key press, then two from the second: the key itself and the value
    // it set.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[1]["Type"].toString(), "ReturnKey");
    EXPECT_EQ(events[2]["Type"].toString(), "SetValue");
    EXPECT_EQ(events[2]["columnID"].toString(), "b");
    // Column id 2 is stored as index 1, next to row 1.
    EXPECT_EQ(juce::JSON::toString(rig.viewport().getValue(), true), "[1, 1]");

    // Selections are coalesced: of a selection and a click only the later one arrives.
    rig.model().selectedRowsChanged(0);
    rig.model().sendTableEvent(0, 1, 3, ScriptTableListModel::EventType::Click, juce::sendNotificationAsync);
    // Both notifications share one pending update, so the check waits until it has been delivered.
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return ! rig.model().isUpdatePending(); }));
    const auto later = rig.events();
    // Three events came before, so index 3 is the first one sent after the selection.
    ASSERT_GE(later.size(), 4);
    EXPECT_EQ(later[3]["Type"].toString(), "Click");
}

TEST(ScriptTableModel, SortingWhileReadersReadKeepsWholeRows)
{
    TableRig rig;
    // With a sort order chosen, each later setRowData has to sort as well, which gives the reader
    // a chance to meet a half-sorted table.
    rig.model().sortOrderChanged(1, true);

    juce::Array<juce::var> big, small;

    for (int i = 0; i < 200; ++i)
    {
        auto* o = new juce::DynamicObject();
        // Values fall from 200 to 1, so sorting forwards has to move every row.
        o->setProperty("a", 200 - i);
        big.add(juce::var(o));
    }

    small.add(big[0]);

    std::atomic<bool> done { false };
    std::atomic<int> badReads { 0 };

    // Failures are only counted on this thread and checked after it has been joined.
    std::thread reader([&] {
        while (! done.load())
        {
            // The rows may be replaced by a shorter list before the loop is through, so a cell
            // past the new end reads as void and is not counted as bad.
            const auto n = rig.model().getNumRows();

            for (int r = 0; r < n; ++r)
            {
                const auto v = rig.model().getCellValue(r, 0);

                // Whole numbers only: the rig's first rows come from JSON (64-bit), the test's are ints.
                if (! v.isVoid() && ! v.isInt() && ! v.isInt64())
                    ++badReads;
            }
        }
    });

    // Switches between 200 rows and 1. The last round, 299, is odd, so the table ends with the
    // small list, whose single row holds 200.
    for (int i = 0; i < 300; ++i)
        rig.model().setRowData(i % 2 == 0 ? juce::var(big) : juce::var(small));

    // Has to be set before the join, or the reader would never leave its loop.
    done = true;
    reader.join();

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(rig.model().getNumRows(), 1);
    EXPECT_EQ((int) rig.model().getCellValue(0, 0), 200);
}
