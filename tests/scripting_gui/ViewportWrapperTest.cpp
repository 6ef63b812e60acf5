// The viewport wrapper in its three forms: a scrolling placeholder that follows the scroll
// position both ways, a list whose clicks set the value, and a script table with sorting,
// editable cells and key events, driven through the view's window.

#include "scripting_gui/ContentViewRig.h"
#include "scripting_gui/ScriptCalls.h"

#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/ViewportWrapper.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/widgets/ComponentUpdateHelpers.h"
#include "ui/widgets/MomentaryToggleButton.h"

using namespace mivo;
using namespace mivo::test;
using ScriptCreatedComponentWrappers::ViewportWrapper;
using Content = ScriptingApi::Content;

namespace
{
struct ViewportRig : public ContentViewRig
{
    using ContentViewRig::ContentViewRig;

    void setProperty(const juce::String& name, const juce::String& property, const juce::var& value)
    {
        component(name)->set(property, value);
        waitFor([&] { return content().getUpdateDispatcher().getNumQueuedRequests() == 0; });
        pumpMessages(20);
    }

    juce::Array<juce::var> list(const juce::String& name) const
    {
        if (auto* a = scripts.get(name).getArray())
            return *a;

        return {};
    }

    PeerEvents input { *tile };
};

const juce::String tableScript = R"(
const var T = Content.addViewport("T", 0, 0);
T.set("width", 400);
T.set("height", 200);
T.setTableMode({"ProcessSpaceKey": true});
T.setTableColumns([{"ID": "a", "Sortable": true, "Width": 60},
                   {"ID": "b", "Type": "Button", "Text": "Go", "Toggle": true, "Width": 60},
                   {"ID": "s", "Type": "Slider", "MinValue": 0, "MaxValue": 10, "Width": 60},
                   {"ID": "c", "Type": "ComboBox", "items": ["X", "Y", "Z"], "ValueMode": "Text", "Width": 60},
                   {"ID": "m", "Type": "Button", "Width": 60}]);
var rows = [{"a": 3, "b": false, "s": 1, "c": "X", "m": false},
            {"a": 1, "b": false, "s": 2, "c": "Y", "m": false},
            {"a": 2, "b": true, "s": 3, "c": "Z", "m": false}];
T.setTableRowData(rows);
var events = [];
T.setTableCallback(function(e) { events.push(e); });
)";

constexpr int headerHeight = 24, rowHeight = 20, columnWidth = 60;

juce::Point<float> cellCentre(int columnId, int row)
{
    return { (float) ((columnId - 1) * columnWidth + columnWidth / 2), (float) (headerHeight + row * rowHeight + rowHeight / 2) };
}
} // namespace

TEST(ViewportWrapper, PlainModeScrollsThePlaceholderBothWays)
{
    ViewportRig rig("const var V = Content.addViewport(\"V\", 10, 10);\nV.set(\"height\", 150);\n");

    auto* w = dynamic_cast<ViewportWrapper*>(rig.wrapper("V"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getMode(), ViewportWrapper::Viewport);

    auto* viewport = dynamic_cast<juce::Viewport*>(rig.widget("V"));
    ASSERT_NE(viewport, nullptr);
    ASSERT_NE(viewport->getViewedComponent(), nullptr);
    EXPECT_EQ(viewport->getViewedComponent()->getBounds(), juce::Rectangle<int>(0, 0, 4000, 4000));
    EXPECT_EQ(viewport->getBounds(), juce::Rectangle<int>(10, 10, 200, 150));

    // The script moves the view proportionately.
    rig.setProperty("V", "viewPositionY", 0.5);
    ASSERT_TRUE(rig.waitFor([&] { return viewport->getViewPositionY() > 0; }));
    // Proportions of the content beyond the viewport's size, as JUCE's proportional positions.
    EXPECT_NEAR(viewport->getViewPositionY(), (4000 - 150) / 2, 1);
    EXPECT_EQ(viewport->getViewPositionX(), 0);

    rig.setProperty("V", "viewPositionX", 1.0);
    ASSERT_TRUE(rig.waitFor([&] { return viewport->getViewPositionX() == 4000 - 200; }));
    // The scroll bar stored its own proportion of y meanwhile: y stays within a bar's width.
    EXPECT_NEAR(viewport->getViewPositionY(), (4000 - 150) / 2, 16);

    // The user scrolls to the top: the property follows without sending it back.
    viewport->setViewPosition(viewport->getViewPositionX(), 0);
    pumpMessages(20);
    EXPECT_DOUBLE_EQ((double) rig.component("V")->getScriptObjectProperty(Content::ScriptedViewport::viewPositionY), 0.0);
    const auto maxY = 4000 - viewport->getViewHeight();
    viewport->setViewPosition(viewport->getViewPositionX(), maxY);
    pumpMessages(20);
    EXPECT_DOUBLE_EQ((double) rig.component("V")->getScriptObjectProperty(Content::ScriptedViewport::viewPositionY), 1.0);
    EXPECT_EQ(viewport->getViewPositionY(), maxY);

    // Thickness 0 is the look-and-feel's default.
    rig.setProperty("V", "scrollBarThickness", 5);
    EXPECT_EQ(viewport->getScrollBarThickness(), 5);
    rig.setProperty("V", "scrollBarThickness", 0);
    EXPECT_EQ(viewport->getScrollBarThickness(), viewport->getLookAndFeel().getDefaultScrollbarWidth());

    rig.setProperty("V", "itemColour", (juce::int64) 0xff102030);
    EXPECT_EQ(viewport->getVerticalScrollBar().findColour(juce::ScrollBar::thumbColourId), juce::Colour(0xff102030));
}

TEST(ViewportWrapper, ListModeShowsRowsAndSetsItsValueOnClick)
{
    ViewportRig rig("const var V = Content.addViewport(\"V\", 0, 0);\n"
                    "V.set(\"useList\", true);\n"
                    "V.set(\"height\", 300);\n"
                    "V.set(\"items\", \"A\\nB\\nC\\nD\\nE\");\n"
                    "V.set(\"bgColour\", 0xff000000);\n"
                    "V.set(\"itemColour\", 0xffff0000);\n"
                    "V.set(\"textColour\", 0xffffffff);\n"
                    "var calls = [];\n",
                    "calls.push(value);");

    auto* w = dynamic_cast<ViewportWrapper*>(rig.wrapper("V"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getMode(), ViewportWrapper::List);

    auto* list = dynamic_cast<juce::ListBox*>(rig.widget("V"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getModel()->getNumRows(), 5);
    EXPECT_EQ(list->getRowHeight(), 13 + 15); // the font's height plus 15

    // The restored values reach onControl first.
    ASSERT_TRUE(rig.waitFor([&] { return rig.list("calls").size() == 1; }));
    rig.input.click({ 50.0f, 2.0f * (float) list->getRowHeight() + 5.0f });
    ASSERT_TRUE(rig.waitFor([&] { return rig.list("calls").size() == 2; }));
    EXPECT_EQ((int) rig.list("calls")[1], 2);
    EXPECT_EQ((int) rig.component("V")->getValue(), 2);
    EXPECT_EQ(list->getSelectedRow(), 2);

    // The selected row is drawn in the item colour, the others in the background.
    const auto image = rig.snapshot();
    EXPECT_TRUE(closeTo(image.getPixelAt(4, 2 * list->getRowHeight() + list->getRowHeight() / 2 + 4), juce::Colour(0xffff0000)));
    EXPECT_TRUE(closeTo(image.getPixelAt(4, 4 * list->getRowHeight() + 4), juce::Colour(0xff000000)));

    // Return on the selected row sends it again.
    list->grabKeyboardFocus();
    rig.input.key(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(rig.waitFor([&] { return rig.list("calls").size() == 3; }));
    EXPECT_EQ((int) rig.list("calls")[2], 2);

    // A number value from the script selects its row; a font of 20 gives rows of 35.
    rig.component("V")->setValue(4);
    ASSERT_TRUE(rig.waitFor([&] { return list->getSelectedRow() == 4; }));
    rig.setProperty("V", "fontSize", 20);
    EXPECT_EQ(list->getRowHeight(), 35);

    // New items deselect; the scroll position properties leave a list alone.
    rig.setProperty("V", "items", "Q\nR");
    EXPECT_EQ(list->getModel()->getNumRows(), 2);
    EXPECT_EQ(list->getNumSelectedRows(), 0);
}

TEST(ViewportWrapper, ListsScrollWhenDragged)
{
    ViewportRig rig("const var V = Content.addViewport(\"V\", 0, 0);\n"
                    "V.set(\"useList\", true);\n"
                    "const var P = Content.addViewport(\"P\", 220, 0);\n");

    // A list scrolls while it is dragged with the mouse too (lists of presets and banks); a plain
    // viewport keeps JUCE's default, where only touch drags scroll.
    auto* list = dynamic_cast<juce::ListBox*>(rig.widget("V"));
    auto* plain = dynamic_cast<juce::Viewport*>(rig.widget("P"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(list->getViewport()->getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);
    EXPECT_EQ(plain->getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::nonHover);

    rig.setProperty("V", "height", 300);
    juce::StringArray items;
    for (int i = 0; i < 40; ++i)
        items.add("Item " + juce::String(i));
    rig.setProperty("V", "items", items.joinIntoString("\n"));
    ASSERT_EQ(list->getModel()->getNumRows(), 40);

    // A mouse drag upwards over the rows moves the list by about the dragged distance.
    rig.input.press({ 60.0f, 250.0f });
    for (float y = 240.0f; y >= 100.0f; y -= 10.0f)
        rig.input.drag({ 60.0f, y });
    rig.input.release({ 60.0f, 100.0f });
    pumpMessages(20);
    EXPECT_GT(list->getViewport()->getViewPositionY(), 100);
}

TEST(ViewportWrapper, APlainViewportWearsTheScriptsGlobalLook)
{
    ViewportRig rig("const var V = Content.addViewport(\"V\", 0, 0);\n"
                    "const var L = Content.addViewport(\"L\", 220, 0);\n"
                    "L.set(\"useList\", true);\n");

    using Laf = ScriptingObjects::ScriptedLookAndFeel::Laf;
    EXPECT_EQ(dynamic_cast<Laf*>(&rig.widget("V")->getLookAndFeel()), nullptr);

    // With a global look made by the script, a view built now gives it to its plain viewports only.
    auto global = ScriptingObjects::ScriptedLookAndFeel::getOrCreateGlobal(rig.scripts.processor, rig.scripts.mc);
    {
        ScriptContentComponent second(rig.scripts.processor);
        second.setBounds(0, 0, 600, 400);
        auto* plain = second.getWidgetForScriptComponent(rig.component("V"));
        auto* list = second.getWidgetForScriptComponent(rig.component("L"));
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_NE(dynamic_cast<Laf*>(&plain->getLookAndFeel()), nullptr);
        EXPECT_NE(dynamic_cast<Laf*>(&dynamic_cast<juce::Viewport*>(plain)->getVerticalScrollBar().getLookAndFeel()), nullptr);
        EXPECT_EQ(dynamic_cast<Laf*>(&list->getLookAndFeel()), nullptr);
    }

    rig.scripts.mc.setCurrentScriptLookAndFeel(nullptr);
}

TEST(ViewportWrapper, TableModeSortsByTheHeaderAndReportsClicks)
{
    ViewportRig rig(tableScript);

    auto* table = dynamic_cast<juce::TableListBox*>(rig.widget("T"));
    ASSERT_NE(table, nullptr);
    ScriptTableListModel::Ptr model = dynamic_cast<ScriptTableListModel*>(
        dynamic_cast<Content::ScriptedViewport*>(rig.component("T"))->getTableModel().get());
    ASSERT_EQ(table->getModel(), model.get());
    EXPECT_EQ(table->getHeader().getNumColumns(true), 5);
    EXPECT_EQ(table->getNumRows(), 3);

    // A click on the sortable header sorts the shown rows.
    rig.input.click({ 30.0f, 10.0f });
    ASSERT_TRUE(rig.waitFor([&] { return (int) model->getCellValue(0, 0) == 1; }));
    EXPECT_EQ((int) model->getCellValue(1, 0), 2);
    EXPECT_EQ((int) model->getCellValue(2, 0), 3);
    EXPECT_EQ(model->laf.sortColumnId, 1);
    runScript(rig, "var original = T.getOriginalRowIndex(0);");
    EXPECT_EQ((int) rig.scripts.get("original"), 1);

    // A click on a text cell reaches the table callback with the shown row.
    rig.input.waitOutDoubleClick();
    rig.input.click(cellCentre(1, 2));
    ASSERT_TRUE(rig.waitFor([&] {
        for (auto& e : rig.list("events"))
            if (e["Type"].toString() == "Click")
                return true;
        return false;
    }));

    juce::var click;

    for (auto& e : rig.list("events"))
        if (e["Type"].toString() == "Click")
            click = e;

    EXPECT_EQ((int) click["rowIndex"], 2);
    EXPECT_EQ(click["columnID"].toString(), "a");
    EXPECT_EQ((int) click["value"]["a"], 3);

    // The delete key reports the row without a column.
    table->grabKeyboardFocus();
    rig.input.key(juce::KeyPress(juce::KeyPress::deleteKey));
    ASSERT_TRUE(rig.waitFor([&] { return rig.list("events").getLast()["Type"].toString() == "DeleteRow"; }));
    EXPECT_FALSE(rig.list("events").getLast().hasProperty("columnID"));
    EXPECT_EQ((int) rig.list("events").getLast()["rowIndex"], 2);
}

TEST(ViewportWrapper, TableCellsWriteIntoTheirRows)
{
    ViewportRig rig(tableScript);
    auto* table = dynamic_cast<juce::TableListBox*>(rig.widget("T"));
    ASSERT_NE(table, nullptr);

    auto lastEvent = [&] { return rig.list("events").getLast(); };
    auto row = [&](int i) { return rig.list("rows")[i]; };

    // A toggle button cell shows the value and writes the clicked state.
    auto* toggle = dynamic_cast<MomentaryToggleButton*>(table->getCellComponent(2, 2));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->getToggleState());
    EXPECT_EQ(toggle->getButtonText(), "Go");
    rig.input.click(rig.input.centreOf(*table->getCellComponent(2, 0)));
    ASSERT_TRUE(rig.waitFor([&] { return lastEvent()["Type"].toString() == "Button"; }));
    EXPECT_TRUE((bool) row(0)["b"]);
    EXPECT_TRUE((bool) lastEvent()["value"]);
    EXPECT_EQ(lastEvent()["columnID"].toString(), "b");
    EXPECT_EQ((int) lastEvent()["rowIndex"], 0);

    // A momentary button is on while pressed.
    auto* momentary = dynamic_cast<MomentaryToggleButton*>(table->getCellComponent(5, 1));
    ASSERT_NE(momentary, nullptr);
    EXPECT_EQ(momentary->getButtonText(), "Button");
    EXPECT_TRUE(momentary->getMomentary());
    rig.input.waitOutDoubleClick();
    rig.input.press(rig.input.centreOf(*momentary));
    ASSERT_TRUE(rig.waitFor([&] { return (bool) row(1)["m"]; }));
    rig.input.release(rig.input.centreOf(*momentary));
    ASSERT_TRUE(rig.waitFor([&] { return ! (bool) row(1)["m"] && ! (bool) lastEvent()["value"]; }));

    // A slider cell takes its range from the column and writes its value.
    auto* slider = dynamic_cast<ComponentUpdateHelpers::ShiftSlider*>(table->getCellComponent(3, 1));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getName(), "s1");
    EXPECT_EQ(slider->getMaximum(), 10.0);
    EXPECT_EQ(slider->getValue(), 2.0);
    slider->setValue(7.0, juce::sendNotificationSync);
    ASSERT_TRUE(rig.waitFor([&] { return lastEvent()["Type"].toString() == "Slider"; }));
    EXPECT_EQ((double) row(1)["s"], 7.0);
    EXPECT_EQ((double) lastEvent()["value"], 7.0);

    // A combo box cell in "Text" mode writes the chosen text.
    auto* combo = dynamic_cast<juce::ComboBox*>(table->getCellComponent(4, 2));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->getText(), "Z");
    combo->setSelectedId(1, juce::sendNotificationSync);
    ASSERT_TRUE(rig.waitFor([&] { return lastEvent()["Type"].toString() == "ComboBox"; }));
    EXPECT_EQ(row(2)["c"].toString(), "X");
    EXPECT_EQ(lastEvent()["value"].toString(), "X");

    // New row data refreshes the cells in place.
    runScript(rig, "rows[1].s = 4; T.setTableRowData(rows);");
    ASSERT_TRUE(rig.waitFor([&] { return slider->getValue() == 4.0; }));
}

TEST(ViewportWrapper, SpaceWithoutASelectedRowSendsNothing)
{
    ViewportRig rig(tableScript);
    auto* table = dynamic_cast<juce::TableListBox*>(rig.widget("T"));
    ASSERT_NE(table, nullptr);

    rig.input.click(cellCentre(1, 1));
    ASSERT_TRUE(rig.waitFor([&] { return ! rig.list("events").isEmpty(); }));

    // Space on the clicked row reports it.
    table->grabKeyboardFocus();
    EXPECT_TRUE(rig.input.key(juce::KeyPress(juce::KeyPress::spaceKey)));
    ASSERT_TRUE(rig.waitFor([&] { return rig.list("events").getLast()["Type"].toString() == "SpaceKey"; }));
    EXPECT_EQ((int) rig.list("events").getLast()["rowIndex"], 1);

    // The right key moves the column focus and keeps the row: a Selection for the next column.
    rig.input.key(juce::KeyPress(juce::KeyPress::rightKey));
    ASSERT_TRUE(rig.waitFor([&] { return rig.list("events").getLast()["Type"].toString() == "Selection"; }));
    EXPECT_EQ(rig.list("events").getLast()["columnID"].toString(), "a");
    ScriptTableListModel::Ptr model = dynamic_cast<ScriptTableListModel*>(
        dynamic_cast<Content::ScriptedViewport*>(rig.component("T"))->getTableModel().get());
    EXPECT_EQ(model->lastClickedCell.row, 1);

    // Without a selected row, or without rows at all, space has nothing to report.
    table->deselectAllRows();
    pumpMessages(20);
    EXPECT_EQ(model->lastClickedCell.row, -1);
    auto before = rig.list("events").size();
    EXPECT_TRUE(rig.input.key(juce::KeyPress(juce::KeyPress::spaceKey)));
    pumpMessages(100);
    EXPECT_EQ(rig.list("events").size(), before);

    runScript(rig, "T.setTableRowData([]);");
    model->lastClickedCell = { 1, 0 };
    ASSERT_TRUE(rig.waitFor([&] { return table->getNumRows() == 0; }));
    before = rig.list("events").size();
    EXPECT_TRUE(rig.input.key(juce::KeyPress(juce::KeyPress::spaceKey)));
    pumpMessages(100);
    EXPECT_EQ(rig.list("events").size(), before);
}
