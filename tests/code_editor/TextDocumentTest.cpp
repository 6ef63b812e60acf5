/*
 * Checks the text document from its line cache upwards: rows and their layout, tokens and the
 * glyphs chosen by them, caret movement, folding, and the listeners that report edits. Tests
 * change the text through the rig's code document or by typing, then read the result from doc, so
 * the path from edit to cached row is covered too. Text positions are points with the row in x and
 * the column in y, while areas and hit tests use pixels. Rows are made when read and their glyphs
 * can be dropped and rebuilt, which is why several tests check counts and flags besides content.
 */
#include "DocumentFixture.h"

namespace mcl::test
{
namespace
{
using Target = TextDocument::Target;
using Direction = TextDocument::Direction;

TEST(LineCache, DisplayColumnsUseTabStopsOfFour)
{
    // A tab runs to the next multiple of four and takes at least one column. In "a\tb" it fills
    // columns 1 to 3, so b ends at 5; in "abcd\ta" it starts on a stop and runs to 8, so the row
    // ends at 9.
    const struct
    {
        const char* text;
        int columns;
    } cases[] = {{"\tab", 6}, {"a\tb", 5}, {"abcd\ta", 9}, {"", 0}, {"\t\t", 8}, {"abc\t", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(GlyphArrangementArray::getDisplayColumns(c.text), c.columns) << c.text;
}

TEST(LineCache, EntriesLayOutOnceAndWrapOnlyWithAWidth)
{
    // Row 0 is empty and row 1 holds 500 characters. Without a width, even the long row stays on
    // one line.
    DocumentRig rig(juce::String("\n") + juce::String::repeatedString("x", 500));
    auto& lines = rig.doc->getLines();
    auto* empty = lines.getEntry(0);
    ASSERT_NE(empty, nullptr);
    // An empty row still has one line, of zero characters, and so keeps a full line height.
    EXPECT_EQ(empty->charactersPerLine, juce::Array<int>({0}));
    EXPECT_FLOAT_EQ(empty->height, rig.doc->getFont().getHeight());
    EXPECT_FALSE(lines.getEntry(1)->isWrapped);
    EXPECT_EQ(rig.doc->getNumLinesForRow(1), 1);

    const float charWidth = rig.doc->getCharacterRectangle().getWidth();
    // Room for about 100 characters, so 500 need at least five lines. The check is a lower bound
    // because the exact break depends on rounding and margins.
    rig.doc->setMaxLineWidth(juce::roundToInt(charWidth * 100.0f));
    EXPECT_TRUE(lines.getEntry(1)->isWrapped);
    EXPECT_GE(rig.doc->getNumLinesForRow(1), 5);
    EXPECT_FALSE(lines.getEntry(0)->isWrapped);
    EXPECT_GT(rig.doc->getVerticalPosition(1, TextDocument::Metric::bottom) - rig.doc->getVerticalPosition(1, TextDocument::Metric::top),
              4.0f * rig.doc->getFont().getHeight());

    // A negative width turns wrapping off again, and rows that were already wrapped have to be
    // laid out anew.
    rig.doc->setMaxLineWidth(-1);
    EXPECT_FALSE(lines.getEntry(1)->isWrapped);
}

TEST(LineCache, RowsBelowMoveWhenAnEditWrapsARowOntoMoreLines)
{
    DocumentRig rig("short\nnext");
    const float charWidth = rig.doc->getCharacterRectangle().getWidth();
    rig.doc->setMaxLineWidth(juce::roundToInt(charWidth * 20.0f));
    const float before = rig.doc->getVerticalPosition(1, TextDocument::Metric::top);
    rig.doc->setSelections({Selection({0, 5})}, false);
    // Makes row 0 39 characters long at about 20 per line. The row below must then move down by
    // one line height for each line added, even though its own text did not change.
    rig.type(" and a much longer tail that wraps");
    EXPECT_GT(rig.doc->getNumLinesForRow(0), 1);
    EXPECT_FLOAT_EQ(rig.doc->getVerticalPosition(1, TextDocument::Metric::top),
                    before + (float) (rig.doc->getNumLinesForRow(0) - 1) * rig.doc->getFont().getHeight());
    // A second edit is checked against the absolute position, not the previous one, so an offset
    // added twice would show up.
    rig.type("!");
    EXPECT_FLOAT_EQ(rig.doc->getVerticalPosition(1, TextDocument::Metric::top), (float) rig.doc->getNumLinesForRow(0) * rig.doc->getFont().getHeight());
}

TEST(LineCache, RowsAreMadeOnlyWhenReadAndAgreeWithTheText)
{
    juce::String text;
    // Each row ends in a line break, so the text has 2001 rows, the last one empty. Row 1500 is
    // the widest because of its tabs.
    for (int i = 0; i < 2000; ++i)
        text << (i == 1500 ? juce::String("\t\tdeep\t!") : "row " + juce::String(i)) << "\n";
    DocumentRig rig(text);
    auto& lines = rig.doc->getLines();
    ASSERT_EQ(lines.size(), 2001);
    // Counts through getEntryIfMade, which leaves missing rows missing; getEntry would make the
    // rows it is asked for and spoil the count.
    const auto made = [&lines] {
        int n = 0;
        for (int i = 0; i < lines.size(); ++i)
            n += lines.getEntryIfMade(i) != nullptr ? 1 : 0;
        return n;
    };
    // A small bound instead of zero, as setting up the document may read a few rows.
    EXPECT_LT(made(), 10);

    // Geometry, the widest row and hit testing of a far row need no rows made.
    const float rowHeight = rig.doc->getFont().getHeight();
    EXPECT_FLOAT_EQ(rig.doc->getVerticalPosition(1800, TextDocument::Metric::top), 1800.0f * rowHeight);
    const float charWidth = rig.doc->getCharacterRectangle().getWidth();
    // The width comes from row 1500: two tabs reach column 8, "deep" reaches 12, the next tab 16
    // and "!" 17. The other rows have at most 8 columns.
    EXPECT_FLOAT_EQ(rig.doc->getBounds().getWidth(), 17.0f * charWidth + GlyphArrangementArray::textLeft);
    // 1700.5 row heights is the middle of row 1700, and two character widths past the left edge of
    // the text is column 2.
    EXPECT_EQ(str(rig.doc->findIndexNearestPosition({GlyphArrangementArray::textLeft + 2.0f * charWidth, 1700.5f * rowHeight})), "(1700, 2)");
    EXPECT_LT(made(), 10);

    // A made row reads as the code document says, also after edits above it.
    EXPECT_EQ(rig.doc->getLine(1500), "\t\tdeep\t!");
    // Counts display columns, not characters: the row has 8 characters but fills 17 columns.
    EXPECT_EQ(lines.getEntry(1500)->charactersPerLine, juce::Array<int>({17}));
    // Adds two rows at the top, so old row 1500 is now 1502 and old row 1999 is 2001. A row cached
    // under its old number would give the wrong text here.
    rig.code.insertText(0, "new\nrows\n");
    EXPECT_EQ(rig.doc->getLine(1502), "\t\tdeep\t!");
    EXPECT_EQ(rig.doc->getLine(1), "rows");
    EXPECT_EQ(rig.doc->getLine(2001), "row 1999");
    rig.code.deleteSection(0, rig.code.getNumCharacters());
    // An emptied document keeps one empty row.
    EXPECT_EQ(lines.size(), 1);
    EXPECT_EQ(rig.doc->getLine(0), "");

    // Wrapping needs every row's layout: the rows are made then.
    DocumentRig wrapped(text);
    // Five characters per line wrap the numbered rows, so row 1600 ends up lower than 1600 single
    // lines.
    wrapped.doc->setMaxLineWidth(juce::roundToInt(wrapped.doc->getCharacterRectangle().getWidth() * 5.0f));
    EXPECT_GT(wrapped.doc->getNumLinesForRow(1500), 1);
    EXPECT_GT(wrapped.doc->getVerticalPosition(1600, TextDocument::Metric::top), 1600.0f * wrapped.doc->getFont().getHeight());
}

TEST(LineCache, TokensAndGlyphsPastTheEnd)
{
    DocumentRig rig("abcdef");
    auto& lines = rig.doc->getLines();
    // A row that does not exist returns the default passed in, but a column past the end of an
    // existing row returns token 0.
    EXPECT_EQ(lines.getToken(5, 0, 7), 7);
    EXPECT_EQ(lines.getToken(0, 50, 7), 0);
    // The first argument is a range of rows with an exclusive end, and a zone's end column is
    // exclusive too: columns 1 and 2 get token 4, column 3 does not. This also clears the row's
    // dirty flag.
    rig.doc->applyTokens({0, 1}, {Selection({0, 1}, {0, 3}).withToken(4)});
    EXPECT_EQ(lines.getToken(0, 0, -1), 0);
    EXPECT_EQ(lines.getToken(0, 1, -1), 4);
    EXPECT_EQ(lines.getToken(0, 2, -1), 4);
    EXPECT_EQ(lines.getToken(0, 3, -1), 0);
    EXPECT_TRUE(lines.hasToken(0, 4));
    EXPECT_FALSE(lines.getEntry(0)->tokensDirty);
    EXPECT_EQ(rig.doc->getGlyphsForRow(0, {}, 4, false).getNumGlyphs(), 2);
    rig.doc->clearTokens({0, 1});
    EXPECT_FALSE(lines.hasToken(0, 4));

    // Row 9 does not exist, yet with the last argument set it still yields one glyph to measure;
    // without it there is none.
    auto space = lines.getGlyphs(9, 10.0f, -1, {}, true);
    ASSERT_EQ(space.getNumGlyphs(), 1);
    EXPECT_FLOAT_EQ(space.getGlyph(0).getLeft(), 6.0f);
    EXPECT_EQ(lines.getGlyphs(9, 10.0f, -1, {}, false).getNumGlyphs(), 0);
}

TEST(LineCache, ZonesOverSeveralRowsTokenTheRowsOfTheRangeInTheirOrder)
{
    DocumentRig rig("abcdef\nghijkl\nmnopqr\nstuvwx");
    auto& lines = rig.doc->getLines();
    // The first zone starts above the range and the second, later one overrides part of row 2.
    rig.doc->applyTokens({1, 3}, {Selection({0, 2}, {2, 3}).withToken(5), Selection({2, 1}, {3, 2}).withToken(6)});
    // Rows 1 and 2 are in the range. The first zone covers row 1 fully and columns 0 to 2 of row
    // 2; the second then takes row 2 from column 1 on, which leaves 5 in column 0 alone. Rows 0
    // and 3 are touched by zones but lie outside the range, so they get no tokens.
    const char* expected[] = {"", "555555", "566666", ""};
    for (int row = 0; row < 4; ++row)
    {
        juce::String tokens;
        // An untokened row has an empty token list and must read as "", so the loop does not start
        // for it.
        for (int column = 0; column < 6 && lines.getEntry(row)->tokens.size() > 0; ++column)
            tokens << lines.getToken(row, column, -1);
        EXPECT_EQ(tokens, juce::String(expected[row])) << row;
    }
    // Rows outside the range stay dirty, so they still count as waiting for their tokens.
    EXPECT_TRUE(lines.getEntry(0)->tokensDirty);
    EXPECT_FALSE(lines.getEntry(1)->tokensDirty);
    EXPECT_FALSE(lines.getEntry(2)->tokensDirty);
    EXPECT_TRUE(lines.getEntry(3)->tokensDirty);
}

// Uses the query for a single token as the reference for the one that sorts the glyphs of all
// requested tokens in one pass. Both must agree in number, order, character and bounds.
TEST(TextDocument, GlyphsByTokenInOnePassAreTheGlyphsOfEachToken)
{
    DocumentRig rig("alpha beta\ngamma delta epsilon\n\nzeta eta");
    rig.doc->applyTokens({0, 4}, {Selection({0, 0}, {0, 5}).withToken(1), Selection({1, 6}, {3, 4}).withToken(2),
                                  Selection({3, 5}, {3, 8}).withToken(7)});
    const auto cell = rig.doc->getCharacterRectangle();
    // The whole text first, then a window 6 cells wide that starts at column 8 and ends halfway
    // down row 2, so rows are cut on both sides.
    for (auto area : {rig.doc->getBounds(), juce::Rectangle<float>(cell.getWidth() * 8.0f, 0.0f, cell.getWidth() * 6.0f, cell.getHeight() * 2.5f)})
    {
        // Asks for tokens 0 to 3, one list each.
        auto byToken = rig.doc->findGlyphsByTokenIntersecting(area, 4);
        ASSERT_EQ(byToken.size(), 4u);
        int total = 0;
        for (int token = 0; token < 4; ++token)
        {
            auto expected = rig.doc->findGlyphsIntersecting(area, token);
            auto& actual = byToken[(size_t) token];
            ASSERT_EQ(actual.getNumGlyphs(), expected.getNumGlyphs()) << token;
            for (int i = 0; i < expected.getNumGlyphs(); ++i)
            {
                EXPECT_EQ(actual.getGlyph(i).getCharacter(), expected.getGlyph(i).getCharacter());
                EXPECT_EQ(actual.getGlyph(i).getBounds(), expected.getGlyph(i).getBounds());
            }
            total += actual.getNumGlyphs();
        }
        // Keeps the test from passing on lists that are all empty.
        EXPECT_GT(total, 0);
    }
    // Token 7 is past the types asked for, so its glyphs are in none of them.
    EXPECT_EQ(rig.doc->findGlyphsIntersecting(rig.doc->getBounds(), 7).getNumGlyphs(), 3);
    // Asking for no tokens gives an empty vector, not one with empty lists.
    EXPECT_TRUE(rig.doc->findGlyphsByTokenIntersecting(rig.doc->getBounds(), 0).empty());
}

// The editor draws the placed glyphs straight into the context: they must give the pixels of the arrangements, in
// every colour and under a clip that cuts rows and columns.
TEST(TextDocument, PlacedGlyphsByTokenPaintWhatTheArrangementsPaint)
{
    DocumentRig rig("alpha beta\n\tgamma delta epsilon\n\nzeta eta (1 + 2);");
    rig.doc->applyTokens({0, 4}, {Selection({0, 0}, {0, 5}).withToken(1), Selection({1, 6}, {3, 4}).withToken(2),
                                  Selection({3, 9}, {3, 12}).withToken(3)});
    // The last colour is translucent: a glyph painted twice would come out denser than one painted
    // once and so differ in its pixels.
    const juce::Colour colours[] = {juce::Colours::white, juce::Colours::orange, juce::Colour(0xff3f8ad1), juce::Colour(0xa0ff4040)};
    const auto cell = rig.doc->getCharacterRectangle();
    const auto bounds = rig.doc->getBounds();
    // The second area starts at a fractional position, so its clip edge does not fall on a cell
    // border.
    for (auto area : {bounds, juce::Rectangle<float>(cell.getWidth() * 8.0f + 3.3f, 2.0f, cell.getWidth() * 6.0f, cell.getHeight() * 2.5f)})
    {
        const auto paint = [&](bool placed) {
            // The extra margin keeps glyphs at the right and bottom edges inside the image.
            juce::Image image(juce::Image::ARGB, (int) bounds.getRight() + 40, (int) bounds.getBottom() + 20, true);
            juce::Graphics g(image);
            g.fillAll(juce::Colour(0xff282829));
            // Both ways of painting get the same clip, widened to whole pixels; glyphs reaching
            // past the area are then cut alike.
            g.reduceClipRegion(area.getSmallestIntegerContainer());
            if (placed)
            {
                const auto* byToken = rig.doc->findPlacedGlyphsByTokenIntersecting(area, 4);
                EXPECT_NE(byToken, nullptr);
                // EXPECT does not leave the function and ASSERT cannot be used in one that returns
                // a value, so the null case returns the blank image by hand.
                if (byToken == nullptr)
                    return image;
                // drawGlyph on the low-level context uses the colour and font set there, so both
                // are set before the glyphs of a token. Each glyph is then moved to its place by a
                // translation.
                auto& context = g.getInternalContext();
                for (int t = 0; t < 4; ++t)
                {
                    g.setColour(colours[t]);
                    context.setFont(rig.doc->getFont());
                    for (const auto& p : (*byToken)[(size_t) t])
                        context.drawGlyph(p.glyph, juce::AffineTransform::translation(p.x, p.y));
                }
            }
            else
            {
                const auto byToken = rig.doc->findGlyphsByTokenIntersecting(area, 4);
                for (int t = 0; t < 4; ++t)
                {
                    g.setColour(colours[t]);
                    byToken[(size_t) t].draw(g);
                }
            }
            return image;
        };
        const auto expected = paint(false), actual = paint(true);
        // Two blank images would also be equal, so pixels that differ from the background are
        // counted as well.
        int differing = 0, inked = 0;
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                differing += expected.getPixelAt(x, y) != actual.getPixelAt(x, y) ? 1 : 0;
                inked += expected.getPixelAt(x, y) != juce::Colour(0xff282829) ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 50);
    }
}

TEST(LineCache, ALongScrollKeepsTheGlyphsOfTheRowsLaidOutLastAndLaysTheOthersOutAgainAlike)
{
    juce::StringArray text;
    const int numRows = 1000;
    for (int i = 0; i < numRows; ++i)
        text.add("var v" + juce::String(i) + " = " + juce::String(i * 7) + "; // " + juce::String::repeatedString("x", i % 13));
    DocumentRig rig(text.joinIntoString("\n"));
    auto& lines = rig.doc->getLines();
    // Lowered well below the 1000 rows, so that the scroll has to drop glyphs.
    lines.maxRowsWithGlyphs = 300;
    // One list per token; no tokens are applied here, so a single list takes the glyphs of a row.
    std::vector<GlyphArrangementArray::PlacedGlyph> placed[1];
    const auto placedOf = [&](int row) {
        // The lines add to the list, so the glyphs of the previous row must go first. The result
        // is returned as a copy, which keeps the glyphs read early intact through the scroll.
        placed[0].clear();
        EXPECT_TRUE(lines.addPlacedGlyphsByToken(row, 20.0f, {}, placed, 1));
        return placed[0];
    };
    const auto early = placedOf(3);
    ASSERT_GT(early.size(), 10u);
    for (int row = 0; row < numRows; ++row)
    {
        placedOf(row);
        // Checked after every row: the limit must hold during the scroll, not just at its end.
        ASSERT_LE(lines.getNumRowsWithGlyphs(), lines.maxRowsWithGlyphs) << row;
    }
    EXPECT_EQ(lines.getNumRowsWithGlyphs(), lines.maxRowsWithGlyphs);
    // Row 3 was last laid out near the start, long before the 300 rows still held, so its glyphs
    // are gone while its entry remains.
    EXPECT_FALSE(lines.getEntry(3)->glyphsBuilt);
    EXPECT_TRUE(lines.getEntry(numRows - 1)->glyphsBuilt);

    // Lays row 3 out again at the same height as before, so glyph numbers and positions can be
    // compared exactly.
    const auto again = placedOf(3);
    EXPECT_TRUE(lines.getEntry(3)->glyphsBuilt);
    ASSERT_EQ(again.size(), early.size());
    for (size_t i = 0; i < early.size(); ++i)
    {
        EXPECT_EQ(again[i].glyph, early[i].glyph) << i;
        EXPECT_EQ(again[i].x, early[i].x) << i;
        EXPECT_EQ(again[i].y, early[i].y) << i;
    }
    // Dropping the rows drops what held their glyphs.
    lines.clear();
    // The count must follow clear, or later rows would be held against a limit used up by rows
    // that are gone.
    EXPECT_EQ(lines.getNumRowsWithGlyphs(), 0);
}

// A row the character grid cannot hold (a character outside ASCII) has no glyph numbers: the editor then draws the
// arrangements instead.
TEST(TextDocument, PlacedGlyphsAreRefusedForARowOffTheCharacterGrid)
{
    // The empty rows in between put the row with the two non-ASCII characters at row 5, well away
    // from row 0.
    DocumentRig rig(juce::String("plain\n\n\n\n\n") + juce::String(juce::CharPointer_UTF8("gr\xc3\xbc\xc3\x9f")));
    // Shrunk by 2 pixels at the top and bottom so that it does not touch the next row. The ASSERT
    // below makes sure that row 5 is out of reach.
    const auto firstRow = rig.doc->getBoundsOnRow(0, {0, 5}, PastEndMode::afterLastCharacter).getBounds().reduced(0.0f, 2.0f);
    ASSERT_LT(rig.doc->getRangeOfRowsIntersecting(firstRow).getEnd(), 5);
    EXPECT_NE(rig.doc->findPlacedGlyphsByTokenIntersecting(firstRow, 1), nullptr);
    // One such row inside the area refuses the whole area; no partial result comes back for the
    // other rows.
    EXPECT_EQ(rig.doc->findPlacedGlyphsByTokenIntersecting(rig.doc->getBounds(), 1), nullptr);
}

TEST(TextDocument, BlanksAreMarkedOnlyInsideASelection)
{
    DocumentRig rig("a b c\nd e f");
    juce::Image image(juce::Image::RGB, 200, 100, true);
    // Samples the pixel in the middle of a character cell. The letters are not painted here, so a
    // pixel that is not black can come just from a whitespace mark.
    const auto marked = [&](int row, int column) {
        const auto r = rig.doc->getBoundsOnRow(row, {column, column + 1}, PastEndMode::afterLastCharacter).getRectangle(0);
        return image.getPixelAt((int) r.getCentreX(), (int) r.getCentreY()) != juce::Colours::black;
    };
    const auto paintRows = [&] {
        // Removes the marks of the previous painting, which would otherwise still count as marked.
        image.clear(image.getBounds(), juce::Colours::black);
        juce::Graphics g(image);
        for (int row = 0; row < 2; ++row)
            rig.doc->drawWhitespaceRectangles(row, g);
    };
    paintRows(); // a caret only: nothing is marked
    EXPECT_FALSE(marked(0, 1));
    EXPECT_FALSE(marked(1, 1));
    // Covers the blanks in columns 1 and 3 of row 1. The blanks of row 0 are in the same columns
    // and must stay unmarked.
    rig.doc->setSelections({Selection({1, 0}, {1, 4})}, false);
    paintRows();
    EXPECT_FALSE(marked(0, 1));
    EXPECT_FALSE(marked(0, 3));
    EXPECT_TRUE(marked(1, 1));
    EXPECT_TRUE(marked(1, 3));
    EXPECT_FALSE(marked(1, 0)); // a letter, not a blank
}

TEST(LineCache, RowsBuiltFromKnownCharactersMatchTheirLayoutThroughTheTypeface)
{
    // A family the system has and one it lacks, whose characters all come from the fallback typeface.
    for (const auto& font : {juce::Font("DejaVu Sans Mono", 14.0f, juce::Font::plain), juce::Font("Consolas", 15.0f, juce::Font::plain)})
    {
        // Shared by the rows of one font, so later rows can reuse characters met earlier. It
        // starts empty for each font, since glyph numbers belong to a typeface.
        GlyphArrangementArray::CharacterGlyphs characters;
        // Indentation, a tab at the start and one in the middle, an empty row, and a character
        // outside ASCII.
        for (const auto* text : {"    var v12 = \"x\" + a * 2; // c", "\tif (a)\t{ b(); }", "", "caf\xc3\xa9 au lait"})
        {
            const auto row = juce::String::fromUTF8(text);
            // The same text is laid out twice: quick with the table of known characters, usual
            // without it. The second is the reference.
            GlyphArrangementArray::Entry quick(row, -1), usual(row, -1);
            // These entries do not belong to a line cache, so the cell size is set by hand before
            // the glyphs are built.
            quick.cell = usual.cell = {0.0f, 0.0f, font.getStringWidthFloat("M"), font.getHeight()};
            quick.buildGlyphsIfNeeded(font, &characters);
            usual.buildGlyphsIfNeeded(font);
            auto& a = quick.glyphs();
            auto& b = usual.glyphs();
            // Stops here when the counts differ, as the loop below indexes both arrangements with
            // the same number.
            ASSERT_EQ(a.getNumGlyphs(), b.getNumGlyphs()) << text;
            for (int i = 0; i < a.getNumGlyphs(); ++i)
            {
                juce::Path outlineA, outlineB; // the glyph numbers are not public: their outlines tell them apart
                a.getGlyph(i).createPath(outlineA);
                b.getGlyph(i).createPath(outlineB);
                EXPECT_TRUE(outlineA == outlineB) << text << " " << i;
                EXPECT_EQ(a.getGlyph(i).getCharacter(), b.getGlyph(i).getCharacter());
                EXPECT_EQ(a.getGlyph(i).getLeft(), b.getGlyph(i).getLeft());
                EXPECT_EQ(a.getGlyph(i).getRight(), b.getGlyph(i).getRight());
                EXPECT_EQ(a.getGlyph(i).isWhitespace(), b.getGlyph(i).isWhitespace());
            }
            EXPECT_EQ(quick.glyphsWithTrailingSpace().getNumGlyphs(), a.getNumGlyphs());
        }
    }
}

TEST(TextDocument, CharactersAndContent)
{
    DocumentRig rig("ab\ncde\nf");
    const auto& doc = *rig.doc;
    EXPECT_EQ(doc.getNumRows(), 3);
    // Positions past the last character of a row, and rows past the last one, read as a line
    // break; a column before the start reads as 0. Code that scans a row thus meets a break at its
    // end without checking the length first.
    EXPECT_EQ(doc.getCharacter({3, 0}), '\n');
    EXPECT_EQ(doc.getCharacter({0, -1}), 0);
    EXPECT_EQ(doc.getCharacter({0, 2}), '\n');
    EXPECT_EQ(doc.getCharacter({0, 9}), '\n');
    EXPECT_EQ(doc.getCharacter({1, 1}), 'd');
    // A row that does not exist reads as empty and does not fail.
    EXPECT_EQ(doc.getLine(7), "");
    EXPECT_EQ(doc.getNumColumns(7), 0);
    EXPECT_EQ(doc.getSelectionContent(Selection({0, 1}, {2, 1})), "b\ncde\nf");
    // Direction does not matter: the text comes out in document order either way.
    EXPECT_EQ(doc.getSelectionContent(Selection({2, 1}, {0, 1})), "b\ncde\nf");
    EXPECT_EQ(doc.getSelectionContent(Selection({1, 1}, {1, 3})), "de");
}

TEST(TextDocument, BookmarksAreRowsStartingWithTheMark)
{
    // The mark may be indented, and the title is trimmed on both sides. Row 2 has the mark but no
    // title and gives no bookmark; an ordinary comment gives none either. Line numbers count from
    // 0.
    DocumentRig rig("var x;\n   //!word\n//!\n\t//!  Second part  \n// plain");
    const auto bookmarks = rig.doc->getBookmarks();
    ASSERT_EQ(bookmarks.size(), 2);
    EXPECT_EQ(bookmarks[0].title, "word");
    EXPECT_EQ(bookmarks[0].lineNumber, 1);
    EXPECT_EQ(bookmarks[1].title, "Second part");
    EXPECT_EQ(bookmarks[1].lineNumber, 3);
}

struct NavigationCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* text;
    juce::Point<int> start;
    Target target;
    Direction direction;
    juce::Point<int> expected;
};

// Turns each row of the table into a test of its own, so one failing case does not hide the
// others.
class NavigationTable : public ::testing::TestWithParam<NavigationCase>
{
};

TEST_P(NavigationTable, MovesToTheTarget)
{
    const auto& c = GetParam();
    DocumentRig rig(c.text);
    // navigate moves the point it is given, and the parameter is const, so a copy is moved.
    auto p = c.start;
    rig.doc->navigate(p, c.target, c.direction);
    EXPECT_EQ(str(p), str(c.expected));
}

// A few rules the table fixes: an identifier ends at a dot, a dotted identifier does not. An
// expression going back takes a bracketed call as one piece, from 18 to 4, but stops behind an
// unclosed bracket, at 2 in "f(obj.value". Going back to the line start lands on the first
// non-blank from inside the text, and on column 0 from there or from the indentation. A character
// step from the end of the text goes to (2, 0), one row past the last.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationTable,
    ::testing::Values(
        NavigationCase {"IdentifierBack", "x = my_var2", {0, 11}, Target::identifier, Direction::backwardCol, {0, 4}},
        NavigationCase {"IdentifierStopsAtDot", "obj.member", {0, 10}, Target::identifier, Direction::backwardCol, {0, 4}},
        NavigationCase {"DottedIdentifierPassesDots", "x = obj.member", {0, 14}, Target::dottedIdentifier, Direction::backwardCol, {0, 4}},
        NavigationCase {"IdentifierForward", "my_var2 + 1", {0, 0}, Target::identifier, Direction::forwardCol, {0, 7}},
        NavigationCase {"ExpressionBackOverCall", "x = obj.call(a, b)", {0, 18}, Target::expression, Direction::backwardCol, {0, 4}},
        NavigationCase {"ExpressionStopsAtOpenBracket", "f(obj.value", {0, 11}, Target::expression, Direction::backwardCol, {0, 2}},
        NavigationCase {"ExpressionPassesScope", "x = ns::call", {0, 12}, Target::expression, Direction::backwardCol, {0, 4}},
        NavigationCase {"HomeToFirstNonBlank", "    abc", {0, 7}, Target::lineStart, Direction::backwardCol, {0, 4}},
        NavigationCase {"HomeInsideIndentation", "    abc", {0, 2}, Target::lineStart, Direction::backwardCol, {0, 0}},
        NavigationCase {"HomeAtFirstNonBlank", "    abc", {0, 4}, Target::lineStart, Direction::backwardCol, {0, 0}},
        NavigationCase {"HomeOnBlankRow", "x\n    \ny", {1, 4}, Target::lineStart, Direction::backwardCol, {1, 0}},
        NavigationCase {"LineStartForwardSkipsIndent", "\t  abc", {0, 0}, Target::lineStart, Direction::forwardCol, {0, 3}},
        NavigationCase {"LineEnd", "abc\ndef", {0, 1}, Target::lineEnd, Direction::forwardCol, {0, 3}},
        NavigationCase {"LineEndBackward", "abc\ndef", {1, 2}, Target::lineEnd, Direction::backwardCol, {1, 0}},
        NavigationCase {"DocumentForward", "abc\ndef\ngh", {0, 1}, Target::document, Direction::forwardCol, {2, 2}},
        NavigationCase {"DocumentBackward", "abc\ndef\ngh", {2, 1}, Target::document, Direction::backwardRow, {0, 0}},
        NavigationCase {"CharacterForwardOverRowEnd", "ab\ncd", {0, 2}, Target::character, Direction::forwardCol, {1, 0}},
        NavigationCase {"CharacterForwardAtEnd", "ab\ncd", {1, 2}, Target::character, Direction::forwardCol, {2, 0}},
        NavigationCase {"CharacterBackAtStart", "ab", {0, 0}, Target::character, Direction::backwardCol, {0, 0}},
        NavigationCase {"UntilWhitespace", "abc def", {0, 0}, Target::untilWhitespace, Direction::forwardCol, {0, 3}},
        NavigationCase {"UntilPunctuation", "abc.def", {0, 0}, Target::untilPunctuation, Direction::forwardCol, {0, 3}},
        NavigationCase {"Whitespace", "a   b", {0, 1}, Target::whitespace, Direction::forwardCol, {0, 4}},
        NavigationCase {"WordBackward", "foo barbaz", {0, 10}, Target::word, Direction::backwardCol, {0, 4}},
        NavigationCase {"WordForward", "foo barbaz", {0, 0}, Target::word, Direction::forwardCol, {0, 3}},
        NavigationCase {"ParagraphDown", "a\nb\n\nc", {0, 0}, Target::paragraph, Direction::forwardRow, {2, 0}},
        NavigationCase {"NoMove", "abc", {0, 2}, Target::noMove, Direction::forwardCol, {0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextDocument, VerticalMovesKeepTheColumnThroughShortRows)
{
    // Rows 3, 4 and 5 have 25, 5 and 30 characters. Going down from column 20 is cut to 5 on the
    // short row, yet the remembered column brings the caret back to 20 on row 5. On the last row
    // the move fails.
    DocumentRig rig("0\n1\n2\n" + juce::String::repeatedString("x", 25) + "\nshort\n" + juce::String::repeatedString("y", 30));
    juce::Point<int> p(3, 20);
    EXPECT_TRUE(rig.doc->navigateUpDown(p, true));
    EXPECT_EQ(str(p), str({4, 5}));
    EXPECT_TRUE(rig.doc->navigateUpDown(p, true));
    EXPECT_EQ(str(p), str({5, 20}));
    EXPECT_FALSE(rig.doc->navigateUpDown(p, true));

    // A horizontal move forgets the remembered column.
    rig.doc->navigateLeftRight(p, false);
    EXPECT_TRUE(rig.doc->navigateUpDown(p, false));
    EXPECT_EQ(str(p), str({4, 5}));
    EXPECT_TRUE(rig.doc->navigateUpDown(p, false));
    EXPECT_EQ(str(p), str({3, 19}));
}

TEST(TextDocument, VerticalMovesUseDisplayColumnsAcrossTabs)
{
    DocumentRig rig("\tabc\nabcdefgh");
    juce::Point<int> p(0, 2); // display column 5
    // Row 1 has no tabs, so display column 5 is also its character 5. Going back up, column 5 maps
    // to character 2 again, behind the tab and one letter.
    rig.doc->navigateUpDown(p, true);
    EXPECT_EQ(str(p), str({1, 5}));
    rig.doc->navigateUpDown(p, false);
    EXPECT_EQ(str(p), str({0, 2}));
}

TEST(TextDocument, LeftRightAtTheEnds)
{
    DocumentRig rig("ab\ncd");
    // From the end of the text one more step succeeds and lands on (2, 0), the position after the
    // last row; the next one fails.
    juce::Point<int> p(1, 2);
    EXPECT_TRUE(rig.doc->navigateLeftRight(p, true));
    EXPECT_EQ(str(p), str({2, 0}));
    EXPECT_FALSE(rig.doc->navigateLeftRight(p, true));
    p = {1, 0};
    EXPECT_TRUE(rig.doc->navigateLeftRight(p, false));
    EXPECT_EQ(str(p), str({0, 2}));
    p = {0, 0};
    EXPECT_FALSE(rig.doc->navigateLeftRight(p, false));
}

TEST(TextDocument, NavigateSelectionsMovesHeadsTailsOrBoth)
{
    DocumentRig rig("abc def\nghi");
    // The first point of a Selection is the head, the second the tail. Moving the head alone
    // stretches a caret into a selection, as in (0, 7) to (0, 0); moving the tail to the same
    // place closes it again.
    rig.doc->setSelections({Selection({0, 0}), Selection({1, 0})}, false);
    rig.doc->navigateSelections(Target::lineEnd, Direction::forwardCol, TextDocument::SelectionPart::head);
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({0, 7}, {0, 0})));
    EXPECT_EQ(str(rig.doc->getSelection(1)), str(Selection({1, 3}, {1, 0})));
    rig.doc->navigateSelections(Target::lineEnd, Direction::forwardCol, TextDocument::SelectionPart::tail);
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({0, 7}, {0, 7})));
    rig.doc->navigateSelections(Target::document, Direction::backwardCol, TextDocument::SelectionPart::both);
    EXPECT_EQ(str(rig.doc->getSelection(1)), str(Selection({0, 0})));
}

TEST(TextDocument, JumpToLineGoesToTheFirstNonBlankCharacter)
{
    DocumentRig rig("a\nb\n    c\nd");
    EXPECT_FALSE(rig.doc->jumpToLine(-1, false));
    EXPECT_TRUE(rig.doc->jumpToLine(3, false));
    ASSERT_EQ(rig.doc->getNumSelections(), 1);
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({2, 4})));
    // The jump can be undone as a view change; the text is not involved.
    rig.doc->viewUndoManager.undo();
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({0, 0})));
}

TEST(TextDocument, EditsOutsideTransactionsCollapseASingleCaret)
{
    DocumentRig rig("abc");
    // Changes the code document directly, past the editor's own typing. The caret is put behind
    // the inserted text: inserted at 1 with 2 characters gives column 3.
    rig.code.insertText(1, "xy");
    EXPECT_EQ(rig.doc->getLine(0), "axybc");
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({0, 3})));
    rig.code.insertText(0, "1\n2\n");
    EXPECT_EQ(rig.doc->getNumRows(), 3);
    EXPECT_EQ(rig.doc->getLine(2), "axybc");
    // Removes the 4 characters of "1\n2\n"; the caret goes to the place of the removal.
    rig.code.deleteSection(0, 4);
    EXPECT_EQ(rig.doc->getNumRows(), 1);
    EXPECT_EQ(rig.doc->getLine(0), "axybc");
    EXPECT_EQ(str(rig.doc->getSelection(0)), str(Selection({0, 0})));
}

TEST(TextDocument, GeometryFollowsRowsAndFolds)
{
    DocumentRig rig("r0\nr1\nr2\nr3\nr4\nr5");
    auto& doc = *rig.doc;
    const float h = doc.getRowHeight();
    EXPECT_FLOAT_EQ(doc.getVerticalPosition(3, TextDocument::Metric::top), 3.0f * h);
    // The area reaches from 2.5 to 3.5 row heights and so touches rows 2 and 3; the end of the
    // range is exclusive.
    EXPECT_EQ(doc.getRangeOfRowsIntersecting({0.0f, 2.5f * h, 100.0f, h}), juce::Range<int>(2, 4));

    // A selection from (2, 3) to (4, 0) paints rows 2 and 3 only, each with the line break column.
    const auto region = doc.getSelectionRegion(Selection({2, 1}, {4, 0}));
    EXPECT_FLOAT_EQ(region.getBounds().getY(), 2.0f * h);
    EXPECT_FLOAT_EQ(region.getBounds().getBottom(), 4.0f * h);
    const float w = doc.getCharacterRectangle().getWidth();
    // Three character widths: the two characters of "r2" or "r3" and one for the line break.
    EXPECT_NEAR(region.getBounds().getRight(), 6.0f + 3.0f * w, 0.01f);

    const auto hit = doc.findIndexNearestPosition({6.0f + 1.2f * w, 3.5f * h});
    EXPECT_EQ(str(hit), str({3, 1}));
    // A point below and to the right of the text is clamped to the end of the last row.
    EXPECT_EQ(str(doc.findIndexNearestPosition({1000.0f, 100.0f * h})), str({5, 2}));

    FoldableLineRange::List roots;
    // Row 1 stays visible as the head of the fold, and rows 2 to 4 disappear, the last row of the
    // range included.
    roots.add(new FoldableLineRange(rig.code, {1, 4}));
    doc.getFoldableLineRangeHolder().setRanges(roots);
    doc.getFoldableLineRangeHolder().toggleFoldState(1);
    EXPECT_FLOAT_EQ(doc.getVerticalPosition(2, TextDocument::Metric::top), 2.0f * h);
    // Row 5 moves up to directly below the head. The hidden rows have no height and share that
    // position.
    EXPECT_FLOAT_EQ(doc.getVerticalPosition(5, TextDocument::Metric::top), 2.0f * h);
    EXPECT_FLOAT_EQ(doc.getVerticalPosition(4, TextDocument::Metric::top), 2.0f * h);
    // Several rows start at this height, but the hit must be the visible one.
    const auto below = doc.findIndexNearestPosition({6.0f, 2.5f * h});
    EXPECT_EQ(below.x, 5);
    EXPECT_FALSE(doc.isRowHidden(below.x));

    juce::Point<int> p(1, 1);
    doc.navigate(p, Target::character, Direction::forwardRow);
    // A step down from the head passes over the hidden rows.
    EXPECT_EQ(p.x, 5);
}

TEST(TextDocument, LineStepsPassOverFoldedLines)
{
    struct Case
    {
        const char* name;
        const char* text;
        juce::Range<int> fold;
        bool down;
        juce::Point<int> from;
        bool result;
        // Where the point ends, also when the move fails.
        juce::Point<int> to;
    };
    // A false result does not promise that the point stayed put: in the last case it has moved to
    // (3, 0), a hidden row, when the move fails.
    const Case cases[] = {
        {"DownIntoAFoldSkipsIt", "r0\nr1\nr2\nr3\nr4\nr5", {1, 4}, true, {1, 1}, true, {5, 1}},
        {"DownOntoTheFoldHead", "r0\nr1\nr2\nr3\nr4\nr5", {1, 4}, true, {0, 1}, true, {1, 1}},
        {"UpOverAFold", "r0\nr1\nr2\nr3\nr4\nr5", {1, 4}, false, {5, 2}, true, {1, 2}},
        {"UpAtTheTop", "r0\nr1\nr2\nr3\nr4\nr5", {1, 4}, false, {0, 1}, false, {0, 1}},
        {"DownAtTheBottom", "r0\nr1\nr2\nr3\nr4\nr5", {1, 4}, true, {5, 1}, false, {5, 1}},
        // The fold reaches the end: the last step fails, and so does the whole move.
        {"DownIntoAFoldAtTheEnd", "a\nb\nc\nd", {1, 3}, true, {1, 0}, false, {3, 0}},
    };

    for (const auto& c : cases)
    {
        DocumentRig rig(c.text);
        FoldableLineRange::List roots;
        roots.add(new FoldableLineRange(rig.code, c.fold));
        rig.doc->getFoldableLineRangeHolder().setRanges(roots);
        rig.doc->getFoldableLineRangeHolder().toggleFoldState(c.fold.getStart());
        // Had the fold not closed, the steps below would be tested on plain rows, so the case
        // stops here.
        ASSERT_TRUE(rig.doc->isRowHidden(c.fold.getStart() + 1)) << c.name;

        auto p = c.from;
        const bool moved = c.down ? rig.doc->stepDownOverFoldedLines(p) : rig.doc->stepUpOverFoldedLines(p);
        EXPECT_EQ(moved, c.result) << c.name;
        EXPECT_EQ(str(p), str(c.to)) << c.name;
    }
}

TEST(TextDocument, StepLeftOneCharacterCrossesLineBreaksAndForgetsTheColumn)
{
    const struct
    {
        juce::Point<int> from;
        bool result;
        juce::Point<int> to;
    } cases[] = {{{0, 2}, true, {0, 1}}, {{1, 0}, true, {0, 3}}, {{2, 1}, true, {2, 0}}, {{0, 0}, false, {0, 0}}};

    for (const auto& c : cases)
    {
        DocumentRig rig("abc\nd\nef");
        // Stands for a column remembered from an earlier vertical move. It must be forgotten (-1)
        // after each step, even after the one at (0, 0) that goes nowhere.
        rig.doc->cachedDisplayColumn = 7;
        auto p = c.from;
        EXPECT_EQ(rig.doc->stepLeftOneCharacter(p), c.result) << str(c.from);
        EXPECT_EQ(str(p), str(c.to)) << str(c.from);
        EXPECT_EQ(rig.doc->cachedDisplayColumn, -1) << str(c.from);
    }
}

TEST(TextDocument, RowInfosAndUnderlines)
{
    DocumentRig rig("abc\n\nde");
    rig.doc->setSelections({Selection({1, 0})}, false);
    const auto infos = rig.doc->findRowInfosIntersecting({0.0f, 0.0f, 200.0f, 200.0f});
    ASSERT_EQ(infos.size(), 3);
    EXPECT_FALSE(infos[0].containsSelection);
    EXPECT_TRUE(infos[1].containsSelection);
    // An empty row has no characters to cover, so its rectangle is given a width of 1 and the
    // caret's row still has something to paint.
    EXPECT_FLOAT_EQ(infos[1].rectangles.getBounds().getWidth(), 1.0f);
    const auto underlines = rig.doc->getUnderlines(Selection({0, 1}, {2, 2}), TextDocument::Metric::top);
    // One underline per row, the empty row in the middle included.
    EXPECT_EQ(underlines.size(), 3);
}

struct RecordingListener : CoallescatedCodeDocumentListener
{
    using CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener;
    // Stores each call as three numbers, 1 or 0 for insertion or removal and then start and end,
    // so a call can be compared as one array.
    void codeChanged(bool inserted, int start, int end) override { calls.add({inserted ? 1 : 0, start, end}); }
    juce::Array<juce::Array<int>> calls;
};

TEST(CodeDocumentListeners, InsertAndDeleteArriveAsOneCall)
{
    juce::CodeDocument code;
    code.replaceAllContent("0123456789abcdef");
    RecordingListener listener(code);
    code.insertText(10, juce::String(juce::CharPointer_UTF8("x\xc3\xa4y")));
    ASSERT_EQ(listener.calls.size(), 1);
    // The text is three characters long but four bytes; the end at 13 counts characters.
    EXPECT_EQ(listener.calls[0], juce::Array<int>({1, 10, 13}));

    listener.calls.clear();
    // A replacement arrives as two calls, first the insertion and then the removal. A listener
    // must not expect the old text to be gone when it hears of the new one.
    code.replaceSection(0, 2, "zz");
    ASSERT_EQ(listener.calls.size(), 2);
    EXPECT_EQ(listener.calls[0][0], 1);
    EXPECT_EQ(listener.calls[1][0], 0);

    // Has no callback set and must take the change without calling anything.
    LambdaCodeDocumentListener unset(code);
    code.insertText(0, "q");
    int seen = 0;
    LambdaCodeDocumentListener lambda(code);
    // The counter is captured by reference and declared before the listener, so it outlives it.
    // The insertion made before the listener existed is not counted.
    lambda.setCallback([&](bool, int, int) { ++seen; });
    code.insertText(0, "q");
    EXPECT_EQ(seen, 1);
}

} // namespace
} // namespace mcl::test
