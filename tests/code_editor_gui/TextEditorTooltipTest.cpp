/*
 * Asks an editor, built over a short text by EditorWindowRig, for the tooltip at the centre of
 * chosen characters and checks its text, id and position. The precedence case piles markers onto
 * one word without taking any away, so a changed answer comes from the ranking alone. Such a
 * record is then fed through a small client component to the tooltip area, which shows it. Further
 * cases cover the wrap markers and the key that selects the current error.
 */
#include "EditorWindowRig.h"

namespace mcl::test
{
namespace
{
/** The centre of a character in editor pixels. */
juce::Point<float> editorPointOf(EditorWindowRig& rig, juce::Point<int> p)
{
    // Glyph bounds are in document coordinates and the editor's transform adds zoom and scroll, so
    // a point is stale once either of them changes.
    return rig.doc->getGlyphBounds(p, PastEndMode::afterLastCharacter).transformedBy(rig.editor->getTransform()).getCentre();
}

TEST(TextEditorTooltip, PlaceholdersWinOverErrorsWhichWinOverWarningsAndTokens)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("foo(alpha, beta);\nbar();");
    auto& e = *rig.editor;
    e.tokenTooltipFunction = [](const juce::String& token, int row) { return token + "@" + juce::String(row); };

    // Columns 0 to 3 hold "foo(" and 4 to 8 hold "alpha", so column 5 is the l, and the markers
    // below end at offset 9, just past the word.
    const auto onAlpha = editorPointOf(rig, {0, 5});
    EXPECT_EQ(e.getTooltip(onAlpha).text, juce::String("alpha@0"));

    e.addWarning(std::make_unique<ErrorMarker>(*rig.doc, 4, 9, "unused", true));
    EXPECT_EQ(e.getTooltip(onAlpha).text, juce::String("unused"));

    // This range starts at 0 yet still covers offset 5, and the warning stays in place, so both
    // compete for the same point.
    e.setError(std::make_unique<ErrorMarker>(*rig.doc, 0, 9, "broken"));
    EXPECT_EQ(e.getTooltip(onAlpha).text, juce::String("broken"));

    TextEditor::ParameterSelection::Ptr p = new TextEditor::ParameterSelection(*rig.doc, 4, 9);
    p->rebuildPath(*rig.doc, e.getTransform());
    e.setParameterSelection({p}, p, false);
    const auto d = e.getTooltip(onAlpha);
    EXPECT_EQ(d.text, juce::String("alpha"));
    EXPECT_EQ(d.id.toString(), juce::String("0ps"));
    EXPECT_EQ(d.relativePosition, p->outline.getBounds().getBottomLeft());

    // the second row is under no marker: its token answers
    EXPECT_EQ(e.getTooltip(editorPointOf(rig, {1, 1})).text, juce::String("bar@1"));
}

TEST(TextEditorTooltip, TokenTooltipsSitAtTheWordsBottomLeftAfterZoomAndScroll)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::String text;
    for (int i = 0; i < 60; ++i)
        text << "line" << i << " value" << i << "\n";
    EditorWindowRig rig(text);
    auto& e = *rig.editor;
    e.tokenTooltipFunction = [](const juce::String& token, int) { return token.startsWith("value") ? "v" : ""; };
    // Zoom and scroll are both set before any point is taken; a position left in document
    // coordinates would then miss the expected corner.
    e.setScaleFactor(1.5f);
    e.translateView(-200.0f);

    const int row = e.getFirstLineOnScreen() + 2;
    const int col = rig.doc->getLine(row).indexOf("value");
    // Trimming makes this the column just past the word even if the line text ends in whitespace.
    const int end = rig.doc->getLine(row).trimEnd().length();
    const auto d = e.getTooltip(editorPointOf(rig, {row, col + 2}));
    EXPECT_EQ(d.text, juce::String("v"));
    EXPECT_EQ(d.id.toString(), "value" + juce::String(row));
    const auto word = rig.doc->getBoundsOnRow(row, {col, end}, PastEndMode::lastCharacter).getRectangle(0);
    EXPECT_NEAR(d.relativePosition.x, word.getBottomLeft().transformedBy(e.getTransform()).x, 0.01f);
    EXPECT_NEAR(d.relativePosition.y, word.getBottomLeft().transformedBy(e.getTransform()).y, 0.01f);

    // an empty answer is no tooltip
    EXPECT_TRUE(e.getTooltip(editorPointOf(rig, {row, 1})).id.isNull());
}

TEST(TextEditorTooltip, TheAreaShowsTheHoveredTooltipAndAKeyPressHidesIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("abc def");
    auto& e = *rig.editor;
    e.setError(std::make_unique<ErrorMarker>(*rig.doc, 4, 7, "bad def"));
    auto& area = e.getTooltipArea();

    // a component outside the editor is never asked
    area.refresh(&rig.window.content);
    EXPECT_EQ(area.getDisplay(), nullptr);

    // the editor asks the mouse position, so drive the client the way the timer does
    struct Probe : public juce::Component, public TooltipWithArea::Client
    {
        // Returns the stored record, so the outcome doesn't depend on where the mouse is.
        TooltipWithArea::Data getTooltip() override { return data; }
        TooltipWithArea::Data data;
    } probe;
    e.addAndMakeVisible(probe);
    probe.setBounds(10, 10, 50, 20);
    probe.data = e.getTooltip(editorPointOf(rig, {0, 5}));
    area.refresh(&probe);
    ASSERT_NE(area.getDisplay(), nullptr);
    EXPECT_EQ(area.getCurrentData().text, juce::String("bad def"));
    EXPECT_TRUE(area.getDisplay()->isShowing());

    // the same record keeps the window, an empty one hides it
    auto* shown = area.getDisplay();
    area.refresh(&probe);
    EXPECT_EQ(area.getDisplay(), shown);

    EXPECT_TRUE(rig.key(juce::KeyPress::rightKey));
    EXPECT_EQ(area.getDisplay(), nullptr);
    e.removeChildComponent(&probe);
}

TEST(LinebreakDisplay, WrappedLinesGetOneMarkerPerContinuedRow)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::String longLine;
    for (int i = 0; i < 12; ++i)
        longLine << "word" << i << " ";
    EditorWindowRig rig("short\n" + longLine + "\nend", 300, 200);
    auto& e = *rig.editor;
    auto& markers = e.getLinebreakDisplay();
    EXPECT_FALSE(markers.isVisible());

    e.setLineBreakEnabled(true);
    EXPECT_TRUE(markers.isVisible());
    // The strip is 15 pixels wide and begins at 300 - 14 - 15 = 271, which leaves 14 pixels free
    // at the right edge.
    EXPECT_EQ(markers.getBounds(), juce::Rectangle<int>(300 - 14 - 15, 0, 15, 200));
    const int rows = rig.doc->getNumLinesForRow(1);
    // Three display lines give two markers, the least that the index 1 below needs.
    ASSERT_GE(rows, 3);
    const auto areas = markers.getMarkerAreas();
    ASSERT_EQ(areas.size(), rows - 1);
    const float top = rig.doc->getVerticalPosition(1, TextDocument::Metric::top);
    EXPECT_NEAR(areas[0].getY(), juce::Point<float>(0.0f, top + 3.0f).transformedBy(e.getTransform()).y, 0.01f);
    EXPECT_GT(areas[1].getY(), areas[0].getY());

    // a strip 6 pixels wide or narrower draws markers of size 0
    markers.setSize(6, 200);
    for (auto a : markers.getMarkerAreas())
        EXPECT_EQ(a.getWidth(), 0.0f);

    e.setLineBreakEnabled(false);
    EXPECT_FALSE(markers.isVisible());
}
TEST(TextEditorTooltip, CtrlESelectsTheCurrentErrorAndUndoGoesBack)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("var a = 1;\nfoo(bar);\n");
    auto& e = *rig.editor;
    juce::UndoManager undo;
    rig.doc->setSelectionUndoManager(&undo);

    // Without an error the key does nothing to the caret.
    const auto before = rig.selection();
    rig.ctrl('E');
    EXPECT_EQ(rig.doc->getNumSelections(), 1);
    EXPECT_EQ(rig.selection().head, before.head);

    // The first row and its line break take 11 characters, so 11 to 19 is "foo(bar)" on row 1.
    e.setError(std::make_unique<ErrorMarker>(*rig.doc, 11, 19, "foo is not defined"));
    const auto errorRange = e.currentError->getSelection();

    for (bool shift : { false, true })
    {
        SCOPED_TRACE(shift);
        EXPECT_TRUE(rig.ctrl('E', shift));
        ASSERT_EQ(rig.doc->getNumSelections(), 1);
        EXPECT_EQ(rig.selection(), errorRange);
    }

    // The selection change is undoable: undone all the way it is the caret again.
    EXPECT_TRUE(undo.canUndo());

    // Undoes until the selection leaves the error, however many steps the two key presses left,
    // and canUndo ends the loop if it never does.
    while (undo.canUndo() && rig.selection() == errorRange)
        undo.undo();

    EXPECT_EQ(rig.selection(), before);
    // The undo manager is declared after the rig and so is destroyed first; detaching it keeps the
    // document from holding a dangling pointer.
    rig.doc->setSelectionUndoManager(nullptr);
}
} // namespace
} // namespace mcl::test
