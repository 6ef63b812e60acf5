/*
 * Sends mouse, wheel, key and menu input to an editor and checks the selections, scroll offset and
 * text that result, and paints it into images to check tokens, carets, inline values and the
 * inactive notice. Click and drag tests turn a row and column into a pixel through the rig's
 * pointOf and read the outcome back from the document. Paint tests draw into a transparent image
 * and look at its pixels, or they read token types that painting has stored in the document's
 * lines. The waits between clicks matter, because clicks that follow at once are counted together.
 */
#include "EditorWindowRig.h"

namespace mcl::test
{
namespace
{
TEST(TextEditorMouse, ClicksPlaceAddAndExtendCarets)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("alpha beta\ngamma delta\nepsilon");
    auto& input = rig.window.input;
    input.click(rig.pointOf({0, 2}));
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 2})));
    // Without this wait the next click could count as the second of a double click.
    input.waitOutDoubleClick();
    input.click(rig.pointOf({1, 3}), juce::ModifierKeys(juce::ModifierKeys::commandModifier));
    input.waitOutDoubleClick();
    input.click(rig.pointOf({2, 1}), juce::ModifierKeys(juce::ModifierKeys::commandModifier));
    EXPECT_EQ(rig.doc->getNumSelections(), 3);
    input.waitOutDoubleClick();
    input.click(rig.pointOf({1, 1}));
    EXPECT_EQ(rig.doc->getNumSelections(), 1);

    // A click on the caret itself adds no undo step.
    const int steps = rig.doc->viewUndoManager.getNumActionsInCurrentTransaction();
    input.waitOutDoubleClick();
    input.click(rig.pointOf({1, 1}));
    EXPECT_EQ(rig.doc->viewUndoManager.getNumActionsInCurrentTransaction(), steps);

    input.waitOutDoubleClick();
    // Shift moves the head to the clicked point and keeps the old caret {1, 1} as the other end;
    // Selection takes the head first.
    input.click(rig.pointOf({2, 4}), juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(str(rig.selection()), str(Selection({2, 4}, {1, 1})));
}

TEST(TextEditorMouse, DragSelectsAndDoubleClickMarksOtherOccurrences)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("val x = val;\nval2 = a.val + val");
    auto& input = rig.window.input;
    input.press(rig.pointOf({0, 0}));
    input.drag(rig.pointOf({0, 3}));
    input.release(rig.pointOf({0, 3}));
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 3}, {0, 0})));

    input.waitOutDoubleClick();
    // Two clicks with no wait between them make the double click that selects the word.
    input.click(rig.pointOf({0, 1}));
    input.click(rig.pointOf({0, 1}));
    EXPECT_EQ(rig.doc->getSelectionContent(rig.selection()), "val");
    const auto& marks = rig.editor->getHighlightedOccurrences();
    // The three marks are at column 8 of the first row and columns 9 and 15 of the second; the
    // selected word itself isn't counted.
    ASSERT_EQ(marks.size(), 3); // "val2" is not one of them, "a.val" is
    EXPECT_EQ(str(marks[0]), str(Selection({0, 8}, {0, 11})));
    EXPECT_EQ(str(marks[1]), str(Selection({1, 9}, {1, 12})));
}

TEST(TextEditorView, ScrollingStaysInsideTheDocument)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::StringArray rows;
    for (int i = 0; i < 200; ++i)
        rows.add("row " + juce::String(i));
    EditorWindowRig rig(rows.joinIntoString("\n"));
    rig.editor->translateView(1.0e6f);
    EXPECT_FLOAT_EQ(rig.editor->getTranslateY(), 0.0f);
    // A scroll past the end stops at view height minus document height, a negative offset that
    // puts the last row at the bottom edge.
    rig.editor->translateView(-1.0e7f);
    const float h = rig.doc->getBounds().getHeight();
    EXPECT_FLOAT_EQ(rig.editor->getTranslateY(), (float) rig.editor->getHeight() - h);

    // Starting from the top leaves row 150 out of view, so the caret has to pull the view along.
    rig.editor->setFirstLineOnScreen(0);
    rig.caret({150, 2});
    const auto box = rig.doc->getGlyphBounds({150, 2}, PastEndMode::afterLastCharacter).transformedBy(rig.editor->getTransform());
    EXPECT_GE(box.getY(), 0.0f);
    EXPECT_LE(box.getBottom(), (float) rig.editor->getHeight() + 1.0f);
}

TEST(TextEditorView, PaintingReusesTokenTypesWhileTheTextIsUnchanged)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::StringArray rows;
    rows.add("function f()");
    rows.add("{");
    for (int i = 0; i < 100; ++i)
        rows.add("    var x" + juce::String(i) + " = \"text\";");
    rows.add("}");
    EditorWindowRig rig(rows.joinIntoString("\n"));
    FoldableLineRange::List roots;
    roots.add(new FoldableLineRange(rig.code, {1, 101}));
    rig.doc->getFoldableLineRangeHolder().setRanges(roots);
    rig.editor->setFirstLineOnScreen(50);

    juce::Image image(juce::Image::ARGB, rig.editor->getWidth(), rig.editor->getHeight(), true);
    {
        juce::Graphics g(image);
        rig.editor->paintEntireComponent(g, false);
    }
    EXPECT_FALSE(rig.editor->lastTokenisedRows.isEmpty());
    // Row 60 reads var x58 = "text" after four blanks, so column 13 is the blank before the quote;
    // the tokeniser skips leading whitespace into the token that follows, which gives it the
    // string type.
    EXPECT_EQ(rig.doc->getLines().getToken(60, 13, -1), juce::CPlusPlusCodeTokeniser::tokenType_string);
    {
        juce::Graphics g(image);
        rig.editor->paintEntireComponent(g, false);
    }
    // The second paint found its token types already stored, so it tokenised no rows.
    EXPECT_TRUE(rig.editor->lastTokenisedRows.isEmpty());
}

TEST(TextEditorView, AnInactiveEditorPaintsOnlyTheNotice)
{
    juce::StringArray rows;
    for (int i = 0; i < 2100; ++i)
        rows.add("x");
    juce::CodeDocument code;
    code.replaceAllContent(rows.joinIntoString("\n"));
    TextDocument doc(code);
    juce::OwnedArray<TextEditor> editors;
    for (int i = 0; i < 11; ++i)
        editors.add(new TextEditor(doc))->setBounds(0, 0, 400, 100);
    // With 2100 rows, eleven editors on one document turn the first inactive, and ten leave it
    // active, as the end of the case shows.
    ASSERT_TRUE(editors[0]->isInactive());

    // Starts fully transparent, so a pixel with any alpha was painted by the editor.
    juce::Image image(juce::Image::ARGB, 400, 100, true);
    {
        juce::Graphics g(image);
        editors[0]->paint(g);
    }
    // No background: only the notice's light pixels, on the middle band.
    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0);
    int lit = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 40; y < 60; ++y)
            lit += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT(lit, 50);

    editors.removeLast(1);
    EXPECT_FALSE(editors[0]->isInactive());
}

TEST(Caret, RectanglesBandAndBlink)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("abc\ndef\nghi");
    auto& caret = rig.editor->getCaret();
    rig.select({Selection({0, 1}), Selection({1, 1}), Selection({2, 0})});
    EXPECT_EQ(caret.getCaretRectangles().size(), 3);
    const auto atColumn0 = caret.getCaretRectangles()[2];
    const auto glyph = rig.doc->getGlyphBounds({2, 0}, PastEndMode::afterLastCharacter).transformedBy(rig.editor->getTransform());
    EXPECT_NEAR(atColumn0.getX(), glyph.getX(), 0.01f);

    caret.stopTimer();
    EXPECT_FLOAT_EQ(caret.getCaretAlpha(), 0.6f);
    caret.startTimer(50);
    caret.resetPhase();
    EXPECT_NEAR(caret.getCaretAlpha(), 0.5f, 1e-4f);
    // The values follow 0.5 + 0.5 * sin(phase), the phase growing by 0.32 a tick: tick 2 gives 0.5
    // + 0.5 * sin(0.64) = 0.798.
    const float expected[] = {0.5f, 0.657f, 0.798f, 0.909f, 0.979f, 1.0f};
    for (int tick = 0; tick < 6; ++tick)
    {
        EXPECT_NEAR(caret.getCaretAlpha(0.32f * (float) tick), expected[tick], 0.01f) << tick;
    }
    EXPECT_NEAR(caret.getCaretAlpha(0.32f * 11.0f), 0.315f, 0.01f);
    // In this stretch the wave would give at most about 0.25, at tick 18, yet the caret is fully
    // off: low values are cut to 0, while the 0.315 of tick 11 still shows.
    for (int tick = 12; tick <= 18; ++tick)
        EXPECT_EQ(caret.getCaretAlpha(0.32f * (float) tick), 0.0f) << tick;

    // One caret: a faint band across the row, drawn without any text.
    caret.stopTimer();
    rig.select({Selection({1, 0})});
    juce::Image image(juce::Image::ARGB, caret.getWidth(), caret.getHeight(), true);
    {
        juce::Graphics g(image);
        caret.paint(g);
    }
    const auto r = caret.getCaretRectangles()[0];
    const int y = (int) r.getCentreY();
    // The sample 30 pixels from the right edge is far beyond the text, so it sees the band alone,
    // and the caret pixel must come out stronger than it.
    EXPECT_GT(image.getPixelAt(caret.getWidth() - 30, y).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(caret.getWidth() - 30, (int) r.getBottom() + 5).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt((int) r.getX() + 1, y).getAlpha(), image.getPixelAt(caret.getWidth() - 30, y).getAlpha());
}
} // namespace
} // namespace mcl::test

namespace mcl::test
{
namespace
{
juce::Array<int> itemIds(const juce::PopupMenu& m)
{
    juce::Array<int> ids;
    // The iterator doesn't enter submenus by default, so these are the ids of the top level, in
    // menu order.
    for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
        if (!it.getItem().isSeparator && !it.getItem().isSectionHeader)
            ids.add(it.getItem().itemID);
    return ids;
}

TEST(TextEditorMenus, EditMenuItemsAndTheirEffects)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("a\n{\nb\n}\nc");
    const auto ids = itemIds(rig.editor->createEditMenu(nullptr));
    EXPECT_EQ(ids, juce::Array<int>({1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 12, 13}));

    FoldableLineRange::List roots;
    roots.add(new FoldableLineRange(rig.code, {1, 3}));
    rig.doc->getFoldableLineRangeHolder().setRanges(roots);
    // Items 9 and 10 fold and unfold; row 2 is the body between the braces on rows 1 and 3.
    rig.editor->performEditMenuItem(9);
    EXPECT_TRUE(rig.doc->isRowHidden(2));
    rig.editor->performEditMenuItem(10);
    EXPECT_FALSE(rig.doc->isRowHidden(2));
    rig.editor->performEditMenuItem(4);
    EXPECT_EQ(rig.doc->getSelectionContent(rig.selection()), rig.text());

    // A result function that takes the item leaves the built-in effect out.
    rig.editor->popupMenuResultFunctions.add([](TextEditor&, int id) { return id == 1; });
    rig.editor->performEditMenuItem(1);
    EXPECT_EQ(rig.text(), "a\n{\nb\n}\nc");
    rig.editor->performEditMenuItem(12);
    EXPECT_EQ(rig.doc->getLines().maxLineWidth, -1);

    // "Autoshow Autocomplete" is ticked while the list shows itself, and the item switches that.
    const auto ticked = [&rig] {
        // The iterator walks the menu it is given: the menu must outlive it.
        const auto menu = rig.editor->createEditMenu(nullptr);

        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().itemID == 13)
                return it.getItem().isTicked;
        // A missing item counts as unticked, so the first check also proves that the item exists.
        return false;
    };
    EXPECT_TRUE(ticked());
    rig.editor->performEditMenuItem(13);
    EXPECT_FALSE(rig.editor->showAutocompleteAutomatically);
    EXPECT_FALSE(ticked());
}

TEST(TextEditorMenus, BookmarksAreListedAndAddedAtTheIndent)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("//! Top\nx\n\t\ty;");
    EXPECT_EQ(itemIds(rig.editor->createBookmarkMenu()), juce::Array<int>({1, -1}));
    rig.caret({2, 3});
    // The new line takes over row 2 with the same two tabs as the row it was asked from, and its
    // title is left selected.
    rig.editor->performBookmarkMenuItem(-1);
    EXPECT_EQ(rig.doc->getLine(2), "\t\t//! Enter bookmark title");
    EXPECT_EQ(rig.doc->getSelectionContent(rig.selection()), "Enter bookmark title");
    EXPECT_EQ(rig.doc->getBookmarks().size(), 2);
}

TEST(TextEditorKeys, ControlShiftDownMovesTheSelectedLines)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("one\ntwo\nthree\nfour");
    rig.select({Selection({0, 1}, {1, 2})});
    const juce::ModifierKeys mods(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    rig.key(juce::KeyPress::downKey, mods);
    EXPECT_EQ(rig.text(), "three\none\ntwo\nfour");
    // Both ends shift down one row with their columns unchanged, so the selection stays on the
    // lines that moved.
    EXPECT_EQ(str(rig.selection()), str(Selection({1, 1}, {2, 2})));

    // The last row cannot move further down.
    rig.select({Selection({3, 1})});
    rig.key(juce::KeyPress::downKey, mods);
    EXPECT_EQ(rig.text(), "three\none\ntwo\nfour");
}

TEST(TextEditorMouse, AltDragMakesAColumnSelectionEitherWay)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("abcdef\nabcdef\nabcdef");
    auto& input = rig.window.input;
    const juce::ModifierKeys alt(juce::ModifierKeys::altModifier);
    input.press(rig.pointOf({0, 1}), alt);
    input.drag(rig.pointOf({2, 3}), alt);
    input.release(rig.pointOf({2, 3}), alt);
    ASSERT_EQ(rig.doc->getNumSelections(), 3);
    EXPECT_EQ(str(rig.selection(2)), str(Selection({2, 3}, {2, 1})));

    input.waitOutDoubleClick();
    input.press(rig.pointOf({2, 1}), alt);
    input.drag(rig.pointOf({0, 3}), alt);
    input.release(rig.pointOf({0, 3}), alt);
    ASSERT_EQ(rig.doc->getNumSelections(), 3);
    // Selections are ordered by row even when the drag goes upwards, so index 0 is row 0, and the
    // head is still at the pointer's column 3.
    EXPECT_EQ(str(rig.selection(0)), str(Selection({0, 3}, {0, 1})));
}

TEST(TextEditorMouse, WheelScrollsAndZoomsWithControl)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::StringArray rows;
    for (int i = 0; i < 100; ++i)
        rows.add("row " + juce::String(i));
    EditorWindowRig rig(rows.joinIntoString("\n"));
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    // Sent through the window's peer, so the event takes JUCE's own route to the component under
    // the point.
    rig.window.content.getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, {100.0f, 100.0f},
                                                   juce::Time::currentTimeMillis(), wheel);
    EXPECT_FLOAT_EQ(rig.editor->getTranslateY(), -160.0f);
    const float before = rig.editor->getScaleFactor();
    // Calls the handler directly with a constructed event; the factor multiplies the current
    // scale, so the expected value is built from the one read before.
    rig.editor->mouseMagnify(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                              0.0f, rig.editor.get(), rig.editor.get(), juce::Time(), {}, juce::Time(), 1, false),
                             1.5f);
    EXPECT_FLOAT_EQ(rig.editor->getScaleFactor(), before * 1.5f);
}
} // namespace
} // namespace mcl::test

namespace mcl::test
{
namespace
{
// Paints the whole editor into a fresh transparent image. Painting is also what fills the token
// types, so callers run it before reading getToken, even when they drop the image.
juce::Image paintEditor(EditorWindowRig& rig)
{
    juce::Image image(juce::Image::ARGB, rig.editor->getWidth(), rig.editor->getHeight(), true);
    juce::Graphics g(image);
    rig.editor->paintEntireComponent(g, false);
    return image;
}

TEST(TextEditorView, DeactivatedTextGetsItsOwnTokenTypeAndFollowsEdits)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("int a = \"s\";\nint b = \"s\";\nint c = 1;");
    const int second = juce::CodeDocument::Position(rig.code, 1, 0).getPosition();
    const int third = juce::CodeDocument::Position(rig.code, 2, 0).getPosition();
    rig.editor->addDeactivatedRange(second, third);
    paintEditor(rig);
    auto& lines = rig.doc->getLines();
    EXPECT_EQ(lines.getToken(0, 9, -1), juce::CPlusPlusCodeTokeniser::tokenType_string);
    // Outside the range these columns would be a keyword, a name and a string; inside it they
    // share the one type 11.
    for (int column : {0, 4, 9})
        EXPECT_EQ(lines.getToken(1, column, -1), 11) << column;
    // The end offset is exclusive: it is the first character of row 2, which keeps its own type.
    EXPECT_NE(lines.getToken(2, 0, -1), 11);

    // A row added above moves the range with the text.
    rig.code.insertText(0, "// top\n");
    paintEditor(rig);
    EXPECT_EQ(lines.getToken(2, 9, -1), 11);
    EXPECT_EQ(lines.getToken(1, 9, -1), juce::CPlusPlusCodeTokeniser::tokenType_string);

    rig.editor->clearDeactivatedRanges();
    paintEditor(rig);
    EXPECT_EQ(lines.getToken(2, 9, -1), juce::CPlusPlusCodeTokeniser::tokenType_string);
}

// Hands out whatever a test puts into entries, and reports false while there are none.
struct InlineLanguage : LanguageManager
{
    juce::CodeTokeniser* createCodeTokeniser() override { return nullptr; }
    void processFoldTitle(juce::String&) override {}
    bool getInlineValues(juce::Array<InlineValue>& values) override
    {
        for (auto& v : entries)
            values.add(v);
        return !entries.isEmpty();
    }
    juce::Array<InlineValue> entries;
};

TEST(TextEditorView, InlineValuesAreDrawnBesideTheirCharacter)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("x = 1;\ny = 2;\n", 400, 200);
    auto language = std::make_unique<InlineLanguage>();
    // The editor takes ownership in the next step, so this pointer is the way to add entries later
    // and is valid as long as the editor keeps the manager.
    auto* lang = language.get();
    rig.editor->setLanguageManager(std::move(language));
    // Taken after the language is set but before any value exists, so the two images differ by the
    // drawn value alone.
    const auto before = paintEditor(rig);
    lang->entries.add({juce::CodeDocument::Position(rig.code, 0, 5), "x: 1"});
    const auto after = paintEditor(rig);

    const auto anchor = rig.doc->getBoundsOnRow(0, {5, 6}, PastEndMode::afterLastCharacter).getRectangle(0).transformedBy(rig.editor->getTransform());
    const auto changedIn = [&](juce::Rectangle<int> area) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += before.getPixelAt(x, y) != after.getPixelAt(x, y) ? 1 : 0;
        return n;
    };
    const auto rowBand = [&](float x, float right) {
        return juce::Rectangle<float>(x, anchor.getY(), right - x, anchor.getHeight()).getSmallestIntegerContainer().getIntersection(after.getBounds());
    };
    // The box starts one character to the right of its anchor and leaves the second row alone.
    EXPECT_GT(changedIn(rowBand(anchor.getRight() + anchor.getWidth() + 1.0f, anchor.getRight() + anchor.getWidth() + 40.0f)), 20);
    EXPECT_EQ(changedIn(rowBand(0.0f, anchor.getRight() - 1.0f)), 0);
    EXPECT_EQ(changedIn(juce::Rectangle<int>(0, (int) anchor.getBottom() + 2, 400, 10)), 0);
}
} // namespace
} // namespace mcl::test
