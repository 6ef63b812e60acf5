// The table editor in a real window: adding, snapping, moving, bending and deleting points with
// undo, the "No table" text, the value label and copy and paste through the system clipboard.

#include "ui/widgets/TableEditor.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Each point is x, y and curve, with x and y from 0 to 1 and y pointing up: on the 200 x 100
// editor { 0.25, 0.5 } sits at pixel (50, 50).
juce::Array<Table::GraphPoint> pts(std::initializer_list<Table::GraphPoint> list)
{
    return juce::Array<Table::GraphPoint>(list);
}

/** An editor of 200 x 100 on its own table, with an undo manager. */
struct TableRig
{
    TableRig()
    {
        window.add(editor, { 0, 0, 200, 100 });
        pumpMessages(60);
    }

    juce::Array<Table::GraphPoint> points() const { return editor.getTable()->copyCurvePoints(); }

    // Members are built in this order and destroyed in reverse, so the undo manager outlives the
    // editor that was given its address, and the window goes before the editor it shows.
    juce::UndoManager um;
    TableEditor editor { &um };
    WidgetWindow window { 200, 100 };
};
} // namespace

TEST(TableEditorWidget, ANewEditorEditsItsOwnTableWithOneHandlePerPoint)
{
    // No table is given to the constructor, so the editor makes a SampleLookupTable of its own and
    // passes its undo manager on to it.
    TableRig rig;
    ASSERT_NE(dynamic_cast<SampleLookupTable*>(rig.editor.getTable()), nullptr);
    ASSERT_EQ(rig.editor.getNumDragPoints(), 2);
    EXPECT_TRUE(rig.editor.getDragPoint(0)->isStart);
    EXPECT_TRUE(rig.editor.getDragPoint(1)->isEnd);
    EXPECT_EQ(rig.editor.getDragPoint(0)->getWidth(), 20);
    EXPECT_EQ(rig.editor.getTable()->getUndoManager(), &rig.um);
}

TEST(TableEditorWidget, PressesAddPointsThatSnapToTheGridAndUndoRemovesThem)
{
    TableRig rig;
    rig.editor.setSnapValues(juce::Array<juce::var>({ 0.5 }));
    // 0.5 lies at x 100 of 200. 95 is 5 pixels away and is pulled there; 111 is 11 pixels away and
    // stays, so the tolerance lies between the two.
    EXPECT_EQ(rig.editor.snapValueToGrid(95), 100);
    EXPECT_EQ(rig.editor.snapValueToGrid(111), 111);

    rig.window.input.click({ 95.0f, 50.0f });
    auto p = rig.points();
    ASSERT_EQ(p.size(), 3);
    EXPECT_FLOAT_EQ(p[1].x, 0.5f);
    EXPECT_FLOAT_EQ(p[1].y, 0.5f);

    // Without the pause the second press could count as a double click, which deletes points.
    rig.window.input.waitOutDoubleClick();
    rig.window.input.click({ 151.0f, 30.0f });
    EXPECT_EQ(rig.points().size(), 4);
    EXPECT_NEAR(rig.points()[2].x, 151.0f / 200.0f, 1e-6f) << "outside the snap tolerance";

    rig.um.undo();
    EXPECT_EQ(rig.points().size(), 2) << "both presses belong to one transaction";
}

TEST(TableEditorWidget, DraggingMovesInnerPointsInsideTheAreaAndEdgesOnlyVertically)
{
    TableRig rig;
    rig.editor.getTable()->setGraphPoints(pts({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    // Lets pending messages run, so that the handles match the new points before the mouse looks
    // for them.
    pumpMessages(40);
    ASSERT_EQ(rig.editor.getNumDragPoints(), 3);

    auto& in = rig.window.input;
    in.press({ 100.0f, 50.0f });
    in.drag({ 140.0f, 20.0f });
    // Pixel (140, 20) is 140 / 200 = 0.7 across and 1 - 20 / 100 = 0.8 up.
    EXPECT_EQ(rig.editor.getValueLabelText(), "70% | 80%") << "the table's percent texts";
    in.drag({ 400.0f, 300.0f }); // far outside: kept inside the area
    in.release({ 400.0f, 300.0f });
    auto p = rig.points();
    ASSERT_EQ(p.size(), 3);
    // x stops one pixel short of the right edge, at 199 of 200, so this drag can't put the inner
    // point on the end point's x of 1.
    EXPECT_FLOAT_EQ(p[1].x, 199.0f / 200.0f);
    EXPECT_FLOAT_EQ(p[1].y, 0.0f);

    // The first point keeps x 0 and follows only vertically.
    in.waitOutDoubleClick();
    in.press({ 2.0f, 98.0f });
    in.drag({ 62.0f, 38.0f });
    in.release({ 62.0f, 38.0f });
    // points() returns a copy, so p has to be fetched again after the drag.
    p = rig.points();
    EXPECT_FLOAT_EQ(p[0].x, 0.0f);
    EXPECT_FLOAT_EQ(p[0].y, 0.62f);

    // With Shift an inner point moves only vertically.
    rig.editor.getTable()->setGraphPoints(pts({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    pumpMessages(40);
    in.waitOutDoubleClick();
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
    in.press({ 100.0f, 50.0f }, shift);
    in.drag({ 160.0f, 30.0f }, shift);
    in.release({ 160.0f, 30.0f }, shift);
    EXPECT_FLOAT_EQ(rig.points()[1].x, 0.5f);
    EXPECT_FLOAT_EQ(rig.points()[1].y, 0.7f);
}

TEST(TableEditorWidget, BendingIsUndoneByTheNegatedChange)
{
    TableRig rig;
    rig.editor.getTable()->setGraphPoints(pts({ { 0.0f, 0.0f, 0.5f }, { 0.3f, 0.2f, 0.5f }, { 0.7f, 0.6f, 0.95f }, { 1.0f, 1.0f, 0.5f } }));
    pumpMessages(40);

    rig.um.beginNewTransaction();
    // x 100 falls between the points at 0.3 and 0.7, and a segment's curve is stored in the point
    // at its right end, index 2.
    rig.editor.updateCurve(100, 50, 1.0f, true);
    EXPECT_FLOAT_EQ(rig.points()[2].curve, 1.0f);
    rig.um.undo();
    // The step here is 0.1. Added to 0.95 it is cut off at 1.0, and undo then subtracts the full
    // 0.1, so the result is 0.9 and not the starting 0.95.
    EXPECT_FLOAT_EQ(rig.points()[2].curve, 0.9f);

    // A right-button drag upward over half the height bends by 0.2.
    rig.editor.getTable()->setGraphPoints(pts({ { 0.0f, 0.0f, 0.5f }, { 0.3f, 0.2f, 0.5f }, { 0.7f, 0.6f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    pumpMessages(40);
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    auto& in = rig.window.input;
    // A move without buttons, the press, two drag steps and the release. Each step goes up 25 of
    // 100 pixels and adds 0.1, so 0.5 becomes 0.7. Row 99 keeps the press clear of the handles,
    // since a right press on an inner one deletes its point.
    in.mouse({ 100.0f, 99.0f }, {});
    in.mouse({ 100.0f, 99.0f }, right);
    in.mouse({ 100.0f, 74.0f }, right);
    in.mouse({ 100.0f, 49.0f }, right);
    in.mouse({ 100.0f, 49.0f }, {});
    EXPECT_NEAR(rig.points()[2].curve, 0.7f, 1e-5f);
}

TEST(TableEditorWidget, BendingTellsTheEditListenersTheNewCurve)
{
    struct Listener : public TableEditor::EditListener
    {
        void curveChanged(juce::Point<int> position, float curve) override
        {
            positions.add(position);
            curves.add(curve);
        }

        juce::Array<juce::Point<int>> positions;
        juce::Array<float> curves;
    };

    TableRig rig;
    rig.editor.getTable()->setGraphPoints(pts({ { 0.0f, 0.0f, 0.5f }, { 0.7f, 0.6f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    pumpMessages(40);
    Listener listener;
    rig.editor.addEditListener(&listener);

    // A right-button drag upward bends the segment that ends at the middle point.
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    auto& in = rig.window.input;
    in.mouse({ 100.0f, 90.0f }, {});
    in.mouse({ 100.0f, 90.0f }, right);
    in.mouse({ 100.0f, 65.0f }, right);
    in.mouse({ 100.0f, 65.0f }, {});

    // One drag step gives one call: 25 pixels upward add 0.1 to 0.5.
    ASSERT_EQ(listener.curves.size(), 1);
    EXPECT_NEAR(listener.curves[0], rig.points()[1].curve, 1e-6f);
    EXPECT_NEAR(listener.curves[0], 0.6f, 1e-5f);
    // The reported position is that of the handle whose point was bent, not of the mouse.
    EXPECT_EQ(listener.positions[0], rig.editor.getDragPoint(1)->getPosition());

    // Undoing the bend is a change of the curve too.
    rig.um.undo();
    ASSERT_EQ(listener.curves.size(), 2);
    EXPECT_NEAR(listener.curves[1], 0.5f, 1e-5f);
    // The listener is declared after rig and so destroyed before it; it is removed while both
    // exist.
    rig.editor.removeEditListener(&listener);
}

TEST(TableEditorWidget, TheRightButtonDeletesInnerPointsOnlyAndDoubleClicksDeleteToo)
{
    TableRig rig;
    rig.editor.getTable()->setGraphPoints(pts({ { 0.0f, 0.0f, 0.5f }, { 0.25f, 0.5f, 0.5f }, { 0.75f, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    pumpMessages(40);

    auto& in = rig.window.input;
    in.rightPress({ 2.0f, 98.0f });
    EXPECT_EQ(rig.points().size(), 4) << "the first point is never deleted";
    in.rightPress({ 198.0f, 2.0f });
    EXPECT_EQ(rig.points().size(), 4);
    in.rightPress({ 50.0f, 50.0f });
    ASSERT_EQ(rig.points().size(), 3);
    EXPECT_FLOAT_EQ(rig.points()[1].x, 0.75f);

    pumpMessages(40);
    in.waitOutDoubleClick();
    // The first click lands on the existing point and adds nothing; the second completes the
    // double click and deletes it.
    in.click({ 150.0f, 50.0f });
    in.click({ 150.0f, 50.0f });
    EXPECT_EQ(rig.points().size(), 2);

    // A double click on empty space adds a point with the press and deletes it again.
    pumpMessages(40);
    in.waitOutDoubleClick();
    in.click({ 60.0f, 60.0f });
    in.click({ 60.0f, 60.0f });
    EXPECT_EQ(rig.points().size(), 2);
}

TEST(TableEditorWidget, WithoutATableItPaintsNoTable)
{
    SampleLookupTable::Ptr table = new SampleLookupTable();
    TableEditor editor(nullptr, table.get());
    editor.setBounds(0, 0, 200, 100);
    // Drops the only owning reference. The editor was given a raw pointer and does not keep the
    // table alive, so getTable turns null.
    table = nullptr;
    EXPECT_EQ(editor.getTable(), nullptr);

    const auto img = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    int lit = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 70; x < 130; ++x)
            lit += img.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT(lit, 30) << "the text in the middle";
    EXPECT_EQ(img.getPixelAt(5, 5).getAlpha(), 0);
}

TEST(TableEditorWidget, TheCurveIsFilledUnderItsPath)
{
    TableRig rig;
    rig.editor.setUseFlatDesign(true);
    rig.editor.getTable()->setGraphPoints(pts({ { 0.0f, 0.5f, 0.5f }, { 1.0f, 0.5f, 0.5f } }));
    pumpMessages(40);
    // Scale 1 makes image pixels equal editor coordinates, so y 0.5 is row 50.
    const auto img = rig.editor.createComponentSnapshot(rig.editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(img.getPixelAt(100, 25).getAlpha(), 0) << "above the flat line at 0.5";
    EXPECT_EQ(img.getPixelAt(100, 80).getAlpha(), 0x33) << "the fill colour below it";
    EXPECT_EQ(img.getPixelAt(100, 50).getAlpha(), 0xff) << "the line";
}

TEST(TableEditorWidget, CopyAndPasteGoThroughTheTablesTextOnTheSystemClipboard)
{
    TableRig source;
    source.editor.getTable()->setGraphPoints(pts({ { 0.0f, 0.1f, 0.5f }, { 0.4f, 0.9f, 0.3f }, { 1.0f, 0.2f, 0.5f } }));
    source.editor.copyAction();
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), source.editor.getTable()->exportData());

    TableRig target;
    // The target starts with its own two points. Its handles are counted right after the paste
    // without pumping messages, so pasteAction has to update them before it returns.
    target.editor.pasteAction();
    EXPECT_EQ(target.points(), source.points());
    EXPECT_EQ(target.editor.getNumDragPoints(), 3);
    EXPECT_EQ(target.editor.getObjectTypeName(), "Table Data");
}

TEST(TableEditorWidget, TheFlatBackgroundIsFilledOnlyWhenItsColourShows)
{
    struct Case { juce::uint32 background; juce::uint8 alphaAbove; };
    const Case cases[] = { { 0x00000000, 0 }, { 0xff102030, 0xff }, { 0x80000000, 0x80 } };

    for (const auto& c : cases)
    {
        TableRig rig;
        rig.editor.setUseFlatDesign(true);
        rig.editor.setColour(TableEditor::bgColour, juce::Colour(c.background));
        rig.editor.getTable()->setGraphPoints(pts({ { 0.0f, 0.5f, 0.5f }, { 1.0f, 0.5f, 0.5f } }));
        pumpMessages(40);
        const auto img = rig.editor.createComponentSnapshot(rig.editor.getLocalBounds(), true, 1.0f);
        // Row 25 is above the line, so only the background counts. 0x80 also shows that it is
        // filled once: two layers would add up to about 0xc0.
        EXPECT_EQ(img.getPixelAt(100, 25).getAlpha(), c.alphaAbove) << juce::String::toHexString((int) c.background);
        EXPECT_EQ(img.getPixelAt(100, 50).getAlpha(), 0xff) << "the line over any background";
    }
}
