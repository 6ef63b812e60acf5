/*
 * Checks the code map beside the full editor: which lines it spans, where a character's block
 * lands, what an edit changes, and how it paints and answers the mouse. A rig loads text into a
 * document, places a full editor over it in a window and rebuilds the map once. Tests then edit
 * the document or send window input, and read back the map's blocks, its line ranges or a picture
 * of it. The document's displayed line range decides which part of a long text the map covers, so
 * several tests set that range before they paint or point.
 */
#include "code_editor/editor/FullEditor.h"
#include "toolkit/identifiers/ToolkitIdentifiers.h"
#include "ui/widgets/WidgetWindow.h"

namespace mcl::test
{
namespace
{
// No newline follows the last line, so the document has exactly n lines; a trailing one would add
// an empty line and change the expected block heights. For n = 2 the lines are "int value0 = 0;"
// and "int value1 = 1;".
juce::String numberedLines(int n, const juce::String& prefix = "int value")
{
    juce::StringArray lines;
    for (int i = 0; i < n; ++i)
        lines.add(prefix + juce::String(i) + " = " + juce::String(i) + ";");
    return lines.joinIntoString("\n");
}

/** A full editor in a real window, its code map at a given size and a settings file of its own. */
struct MapRig
{
    // mapHeight is the height the map itself should get. The full editor needs 32 pixels more, so
    // a 300 pixel map takes a window of 332.
    MapRig(const juce::String& text, int mapHeight = 300, int width = 600)
        : window(width, mapHeight + 32)
    {
        // TemporaryFile only picks a path, so the directory has to be made before a settings file
        // can be written into it.
        folder.getFile().createDirectory();
        code.replaceAllContent(text);
        code.clearUndoHistory();
        doc = std::make_unique<TextDocument>(code);
        editor = std::make_unique<FullEditor>(*doc, folder.getFile().getChildFile("settings.json"));
        editor->editor.tokeniser = std::make_unique<juce::CPlusPlusCodeTokeniser>();
        window.add(*editor, {0, 0, width, mapHeight + 32});
        // Has to follow the sizing above: block heights come from the map's height, and the tests
        // read the blocks without waiting for a repaint.
        map().rebuild();
    }

    ~MapRig()
    {
        // The editor goes while the folder of its settings file still exists. The folder may hold
        // that file by then, so a plain delete of the directory would not be enough.
        editor = nullptr;
        folder.getFile().deleteRecursively();
    }

    CodeMap& map() { return editor->codeMap; }

    // Turns a height inside the map into the window point that the input helper takes. x stays 20
    // pixels from the map's left edge, so callers vary the height only.
    juce::Point<float> mapPoint(float y) const
    {
        return window.content.getLocalPoint(&editor->codeMap, juce::Point<float>(20.0f, y));
    }

    juce::TemporaryFile folder;
    mivo::test::WidgetWindow window;
    juce::CodeDocument code;
    std::unique_ptr<TextDocument> doc;
    std::unique_ptr<FullEditor> editor;
};

juce::Image paintOf(juce::Component& c)
{
    // An image needs at least one pixel each way, hence the jmax for components without a size. It
    // starts out transparent, which isBlank relies on to tell whether anything was drawn.
    juce::Image img(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(img);
    c.paintEntireComponent(g, false);
    return img;
}

bool isBlank(const juce::Image& img)
{
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

TEST(CodeMap, AShortDocumentGetsTallLineBlocks)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MapRig rig(numberedLines(5));
    EXPECT_EQ(rig.map().getHeight(), 300);
    EXPECT_EQ(rig.map().getNumLinesToShow(), 5);
    const auto& rects = rig.map().getColouredRectangles();
    ASSERT_FALSE(rects.empty());
    for (auto& r : rects)
    {
        EXPECT_FLOAT_EQ(r.area.getHeight(), 60.0f);
        EXPECT_FLOAT_EQ(r.area.getY(), (float) r.line * 60.0f);
    }
    // white space draws no block, upper-case letters are marked
    int spaces = 0;
    // A block's position is its character's index in the whole text. Each line here has three
    // spaces, 15 in all; the count proves that the colour check below really met some.
    for (auto& r : rects)
        if (rig.code.getTextBetween(juce::CodeDocument::Position(rig.code, r.position), juce::CodeDocument::Position(rig.code, r.position + 1)) == " ")
        {
            ++spaces;
            EXPECT_TRUE(r.colour.isTransparent());
        }
    EXPECT_GT(spaces, 0);
    EXPECT_EQ(rig.map().getDisplayedLines(), juce::Range<int>(0, 5));
}

TEST(CodeMap, LongLinesRunPastTheRightEdge)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MapRig rig(juce::String::repeatedString("x", 160));
    const auto& rects = rig.map().getColouredRectangles();
    ASSERT_EQ(rects.size(), 160u);
    // The inner width is divided into 80 columns: 144 / 80 = 1.8 pixels a character. 160
    // characters then need 288 pixels, far more than the map is wide, and the blocks are kept
    // rather than cut off.
    EXPECT_FLOAT_EQ(rects[0].area.getWidth(), (150.0f - 6.0f) / 80.0f);
    EXPECT_GT(rects.back().area.getRight(), (float) rig.map().getWidth());
}

TEST(CodeMap, AfterEditsTheMapShowsWhatAFreshMapOfTheTextShows)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MapRig rig(numberedLines(120));
    ASSERT_FALSE(rig.map().getColouredRectangles().empty());

    // Typing, a comment that swallows the rest, its end, and lines removed above the view.
    rig.code.insertText(juce::CodeDocument::Position(rig.code, 60, 4), "Renamed");
    rig.map().buildRectangles();
    // The text has about 2,180 characters, so staying under 200 shows that one typed word makes
    // the token cache read only a small part again. The rebuild above runs before the next edits
    // so that the count belongs to this one alone.
    EXPECT_LT(rig.map().getTokenCache().getNumCharactersLastRead(), 200);
    rig.code.insertText(juce::CodeDocument::Position(rig.code, 30, 0), "/* open ");
    rig.code.insertText(juce::CodeDocument::Position(rig.code, 90, 0), " closed */");
    rig.code.deleteSection(juce::CodeDocument::Position(rig.code, 2, 0), juce::CodeDocument::Position(rig.code, 5, 0));
    rig.map().buildRectangles();

    // This map never saw the edits, only their result, so its blocks are the reference for the
    // edited one.
    MapRig fresh(rig.code.getAllContent());
    const auto& edited = rig.map().getColouredRectangles();
    const auto& expected = fresh.map().getColouredRectangles();
    ASSERT_EQ(edited.size(), expected.size());
    for (size_t i = 0; i < edited.size(); ++i)
    {
        const auto& a = edited[i];
        const auto& b = expected[i];
        ASSERT_TRUE(a.line == b.line && a.position == b.position && a.colour == b.colour && a.upperCase == b.upperCase
                    && a.area == b.area)
            << "block " << i << " on line " << a.line;
    }

    // Both documents get the same view, otherwise the pictures could differ by where the view is
    // marked. Comparing every third pixel each way keeps the loop short.
    rig.doc->setDisplayedLineRange({40, 60});
    fresh.doc->setDisplayedLineRange({40, 60});
    const auto p1 = paintOf(rig.map()), p2 = paintOf(fresh.map());
    for (int y = 0; y < p1.getHeight(); y += 3)
        for (int x = 0; x < p1.getWidth(); x += 3)
            ASSERT_EQ(p1.getPixelAt(x, y), p2.getPixelAt(x, y)) << x << ", " << y;
}

TEST(CodeMap, HugeEmptyAndTinyMapsPaintNothingAndNeverDivideByZero)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    {
        // 10000 lines is the first count at which the map switches off; the 9999 lines below still
        // get blocks. Switched off, it stays dirty even after the rig's rebuild, and its range no
        // longer follows the editor's view.
        MapRig rig(numberedLines(10000, "x"));
        EXPECT_FALSE(rig.map().isActive());
        EXPECT_TRUE(rig.map().isDirty());
        EXPECT_TRUE(rig.map().getColouredRectangles().empty());
        const auto before = rig.map().getDisplayedLines();
        rig.doc->setDisplayedLineRange({500, 540});
        EXPECT_EQ(rig.map().getDisplayedLines(), before);
        EXPECT_TRUE(isBlank(paintOf(rig.map())));
    }
    {
        MapRig rig(numberedLines(9999, "x"));
        EXPECT_TRUE(rig.map().isActive());
        EXPECT_FALSE(rig.map().getColouredRectangles().empty());
    }
    {
        MapRig rig("");
        EXPECT_TRUE(rig.map().getColouredRectangles().empty());
        EXPECT_TRUE(rig.map().getDisplayedLines().isEmpty());
        rig.doc->setDisplayedLineRange({0, 10});
        EXPECT_TRUE(isBlank(paintOf(rig.map())));
        // Without lines there is no height per line to multiply by, and the answer is the map's
        // full height.
        EXPECT_EQ(rig.map().getYForLine(3), 300.0f);
    }
    {
        MapRig rig(numberedLines(20), 1);
        // At two pixels a line, one pixel of height has room for no line at all, which makes zero
        // the divisor to watch for.
        EXPECT_EQ(rig.map().getNumLinesToShow(), 0);
        rig.doc->setDisplayedLineRange({0, 10});
        EXPECT_TRUE(rig.map().getDisplayedLines().isEmpty());
        EXPECT_TRUE(rig.map().getColouredRectangles().empty());
        // Nothing is compared here: the point is that painting gets through with zero lines to
        // show.
        paintOf(rig.map());
    }
}

TEST(CodeMap, TheMapSpansLinesAroundTheEditorsViewWithoutPassingTheEnds)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MapRig rig(numberedLines(400), 300);
    auto& m = rig.map();
    // Lines get no thinner than two pixels, so 300 pixels hold 150 of the 400 lines.
    ASSERT_EQ(m.getNumLinesToShow(), 150);
    const struct
    {
        // The view's centre line goes to the middle of the map, then the range is moved back
        // inside the document. For 200 to 230 the centre is 215, and 215 - 75 = 140 gives 140 to
        // 290. The first view would start at -60 and the last would end past 400, so both are
        // shifted with their length kept.
        juce::Range<int> view;
        juce::Range<int> displayed;
    } cases[] = {
        {{0, 30}, {0, 150}},
        {{200, 230}, {140, 290}},
        {{380, 410}, {250, 400}},
    };
    for (auto& c : cases)
    {
        m.setVisibleLines(c.view);
        EXPECT_EQ(m.getDisplayedLines(), c.displayed) << c.view.getStart();
    }
    EXPECT_EQ(m.getVisibleLines(), juce::Range<int>(370, 400));
    EXPECT_FLOAT_EQ(m.getYForLine(250), 0.0f);
    EXPECT_FLOAT_EQ(m.getYForLine(325), 150.0f);
    EXPECT_FLOAT_EQ(m.getLineForY(150.0f), 325.0f);
}

TEST(CodeMap, SelectedTextIsTintedIncludingSpacesAndFoldedLinesLeaveAGap)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MapRig rig("a b c d e f g\nsecond line\n{\n  inner\n}\nlast", 120, 600);
    auto& m = rig.map();
    rig.doc->setSelections({Selection({0, 5}, {0, 0})}, false);
    rig.doc->setDisplayedLineRange({0, 6});
    const auto img = paintOf(m);
    const auto& rects = m.getColouredRectangles();
    // the blue tint covers columns 0 to 5: six characters, the space at column 5 included
    const int y = (int) rects[0].area.getCentreY();
    // On the first line a block's index equals its column, since spaces have blocks too. Columns 5
    // and 7 are both spaces, so only the selection can make them differ.
    const auto tinted = [&](float x) { const auto c = img.getPixelAt((int) x, y); return c.getBlue() > c.getRed() + 40; };
    EXPECT_TRUE(tinted(rects[5].area.getCentreX()));
    EXPECT_TRUE(tinted(rects[0].area.getCentreX()));
    EXPECT_FALSE(tinted(rects[7].area.getCentreX()));

    FoldableLineRange::List roots;
    roots.add(new FoldableLineRange(rig.code, {2, 4}));
    rig.doc->getFoldableLineRangeHolder().setRanges(roots);
    rig.doc->getFoldableLineRangeHolder().toggleFoldState(2);
    ASSERT_TRUE(rig.doc->isRowHidden(3));
    const auto folded = paintOf(m);
    // The blocks of a hidden line stay in the list, which is how its height can still be found
    // after the fold. Painting is what leaves them out.
    float innerY = 0.0f;
    for (auto& r : rects)
        if (r.line == 3 && !r.colour.isTransparent())
            innerY = r.area.getCentreY();
    ASSERT_GT(innerY, 0.0f);
    // Counts the clearly visible pixels along the hidden line's middle. The first picture was
    // taken before the fold, so it must have more of them.
    const auto row = [&](const juce::Image& i) {
        int n = 0;
        for (int x = 0; x < 100; ++x)
            n += i.getPixelAt(x, (int) innerY).getAlpha() > 100 ? 1 : 0;
        return n;
    };
    EXPECT_GT(row(img), row(folded));
}

TEST(CodeMap, AClickJumpsTheEditorAndADragScrollsThroughTheWholeDocument)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MapRig rig(numberedLines(400), 300);
    rig.map().allowHover = false;
    rig.doc->setDisplayedLineRange({0, 20});
    auto& input = rig.window.input;

    // a short click jumps without animation
    const auto centre = [&] { return rig.doc->getDisplayedLineRange().getStart() + rig.doc->getDisplayedLineRange().getLength() / 2; };
    const int target = (int) rig.map().getLineForY(200.0f);
    input.click(rig.mapPoint(200.0f));
    EXPECT_NEAR(centre(), target, 1);
    EXPECT_FALSE(rig.map().isTimerRunning());

    // Without the wait the next press could count as the second half of a double click.
    input.waitOutDoubleClick();
    input.press(rig.mapPoint(10.0f));
    input.drag(rig.mapPoint(150.0f));
    input.drag(rig.mapPoint(150.0f));
    EXPECT_NEAR(centre(), 200, 1);
    input.release(rig.mapPoint(150.0f));
}

TEST(CodeMap, HoveringShowsAPreviewBesideTheMapThatLeavesWithTheMouse)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MapRig rig(numberedLines(200), 300, 600);
    auto& input = rig.window.input;
    input.mouse(rig.mapPoint(5.0f), {});
    auto* p = rig.map().getPreview();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getParentComponent(), rig.editor.get());
    const auto b = p->getBounds();
    EXPECT_EQ(b.getRight(), rig.map().getX());
    EXPECT_EQ(b.getWidth(), 200);
    EXPECT_EQ(b, rig.map().getPreviewBounds(juce::Point<float>(20.0f, 5.0f)));
    // the first lines: the rows start at 0 and keep their length
    const float fontHeight = rig.doc->getFont().getHeight();
    EXPECT_EQ(p->getRows().getStart(), 0);
    EXPECT_NEAR(p->getRows().getLength(), (float) b.getHeight() / fontHeight, 2.0f);
    paintOf(*p);

    // The same preview object is moved along rather than replaced, so p stays valid up to here. It
    // is not read again once the mouse has left the map.
    input.mouse(rig.mapPoint(250.0f), {});
    EXPECT_EQ(rig.map().getPreview(), p);
    EXPECT_GT(p->getY(), b.getY());
    EXPECT_GT(p->getRows().getStart(), 0);

    input.mouse(rig.window.content.getLocalPoint(&rig.editor->editor, juce::Point<float>(50.0f, 50.0f)), {});
    EXPECT_EQ(rig.map().getPreview(), nullptr);
    EXPECT_EQ(rig.map().getHoveredLine(), -1);
}

TEST(CodeMapHoverPreview, ColouringStartsAtTheEnclosingFoldRange)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::StringArray lines;
    lines.add("void f() {");
    lines.add("/*");
    for (int i = 0; i < 14; ++i)
        lines.add("   words inside a comment " + juce::String(i));
    lines.add("*/");
    for (int i = 0; i < 4; ++i)
        lines.add("x = " + juce::String(i) + ";");
    lines.add("}");
    MapRig rig(lines.joinIntoString("\n"));
    const int commentType = juce::CPlusPlusCodeTokeniser::tokenType_comment;
    const auto commentGlyphsOnRow = [&](int row) {
        return rig.doc->findGlyphsIntersecting(rig.doc->getBoundsOnRow(row, {0, 3}, PastEndMode::lastCharacter).getBounds(), commentType).getNumGlyphs();
    };

    const float fontHeight = rig.doc->getFont().getHeight();
    // Paints a preview of rows 9 to 14 with or without a fold range around them, then counts
    // comment glyphs on row 10, deep inside the comment. Clearing the tokens first keeps colours
    // from an earlier paint out of the count.
    const auto rowsOf = [&](bool withRange) {
        FoldableLineRange::List roots;
        if (withRange)
            roots.add(new FoldableLineRange(rig.code, {0, 21}));
        rig.doc->getFoldableLineRangeHolder().setRanges(roots);
        rig.doc->clearTokens({0, rig.doc->getNumRows()});
        CodeMap::HoverPreview preview(rig.map(), 0);
        preview.setSize(200, juce::roundToInt(fontHeight * 6.0f));
        // The height set above gives six rows, three on each side of the centre: 12 - 3 = 9 up to
        // 15, the end not included.
        preview.setCenterRow(12);
        EXPECT_EQ(preview.getRows(), juce::Range<int>(9, 15));
        paintOf(preview);
        return commentGlyphsOnRow(10);
    };
    // without a range the walk starts inside the comment and cannot know it is one
    EXPECT_EQ(rowsOf(false), 0);
    EXPECT_GT(rowsOf(true), 0);

    // a preview without a height yet shows no rows
    CodeMap::HoverPreview empty(rig.map(), 5);
    EXPECT_TRUE(empty.getRows().isEmpty());
}

TEST(CodeMap, TheMenuTicksTheWidthAndWritesTheSettings)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MapRig rig(numberedLines(20));
    // Builds the menu anew on each call, so the answer reflects the map's present state. An id
    // that is not in the menu also gives false.
    auto ticked = [&](int id) {
        const auto menu = rig.map().createMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isTicked;
        return false;
    };
    EXPECT_FALSE(ticked(1));
    EXPECT_TRUE(ticked(2));
    EXPECT_TRUE(ticked(3));

    rig.map().performMenuItem(1);
    EXPECT_EQ(rig.map().getWidth(), 75);
    EXPECT_TRUE(ticked(1));
    // Item 3 flips hovering, which was on, so it ends up off both in the map and in the settings
    // file.
    rig.map().performMenuItem(3);
    EXPECT_FALSE(rig.map().allowHover);
    const auto v = juce::JSON::parse(rig.editor->getSettingsFile());
    EXPECT_EQ((int) v["MapWidth"], 75);
    EXPECT_FALSE((bool) v["EnableHover"]);

    rig.editor->setSize(600, 332);
    // 100 matches neither of the two widths on offer, so neither item may be ticked.
    FullEditor::saveSetting(&rig.map(), mivo::CodeEditorSettingIds::MapWidth, 100);
    EXPECT_FALSE(ticked(1));
    EXPECT_FALSE(ticked(2));
}
} // namespace
} // namespace mcl::test
