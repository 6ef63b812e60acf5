/*
 * Checks the parser, the text layout, the style data and the link records on small inputs with
 * exact expected values. setText supplies the elements, getHeightForWidth lays them out for a
 * width, and draw and link lookup then work on that layout, so the tests keep this order. A
 * provider that returns squares controls the image sizes. The death test lays pages out in child
 * processes with a CPU limit, because a loop that never ends could not be reported from inside the
 * same process.
 */
#include <gtest/gtest.h>

#include "markdown/elements/MarkdownElements.h"
#include "markdown/rendering/MarkdownRenderer.h"

#include <set>
#include <sys/resource.h>

using namespace mivo;

namespace
{
// Counts with dynamic_cast, so elements of a class derived from T count too. The elements stay the
// parser's own.
template <typename T>
int countOf(const MarkdownParser& p)
{
    int n = 0;

    for (int i = 0; i < p.getNumElements(); ++i)
        n += dynamic_cast<T*>(p.getElement(i)) != nullptr ? 1 : 0;

    return n;
}

/** A provider that answers every image link with a square of the width. */
struct SquareProvider : MarkdownParser::ImageProvider
{
    using ImageProvider::ImageProvider;
    int getPriority() const override { return 5; }
    juce::Image getImage(const MarkdownLinkRecord&, float width) override
    {
        return juce::Image(juce::Image::ARGB, (int) width, (int) width, true);
    }
    ImageProvider* clone(MarkdownParser* p) const override { return new SquareProvider(p); }
    juce::Identifier getId() const override { return "SquareProvider"; }
};
} // namespace

TEST(MarkdownParser, BlocksBecomeTheirElements)
{
    MarkdownRenderer r;
    r.setText("# Title\r\n\r\nA paragraph with **bold**, *italic*, `code` and a [link](http://example.com).\r\n"
              "It goes on here.\r\n\r\n- one\r\n- two\r\n\r\n![image](/picture.png)\r\n\r\n```\r\ncode line\r\n```\r\n");

    EXPECT_TRUE(r.getParseResult().wasOk());
    EXPECT_FALSE(r.getCurrentText().containsChar('\r'));
    EXPECT_EQ(r.getNumElements(), 5);
    EXPECT_EQ(countOf<MarkdownParser::Headline>(r), 1);
    EXPECT_EQ(countOf<MarkdownParser::TextBlock>(r), 1);
    EXPECT_EQ(countOf<MarkdownParser::BulletPointList>(r), 1);
    EXPECT_EQ(countOf<MarkdownParser::ImageElement>(r), 1);
    EXPECT_EQ(countOf<MarkdownParser::CodeBlock>(r), 1);

    auto* text = dynamic_cast<MarkdownParser::TextBlock*>(r.getElement(1));
    ASSERT_NE(text, nullptr);
    // Lines of a paragraph join without a separator unless the first one ends in a blank.
    EXPECT_EQ(text->getTextToCopy(), "A paragraph with bold, italic, code and a link.It goes on here.");
    ASSERT_EQ(text->hyperLinks.size(), 1);
    EXPECT_EQ(text->hyperLinks[0].url.getType(), MarkdownLinkRecord::WebLink);
    EXPECT_EQ(text->hyperLinks[0].displayString, "link");

    auto* headline = dynamic_cast<MarkdownParser::Headline*>(r.getElement(0));
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->anchorURL, "#title");
}

TEST(MarkdownParser, HeadlineFontHeightsByLevel)
{
    // Levels 1 to 3 take 1.5 times the text size, here 27, plus 14, 7 and 0. Level 4 drops to 1.2
    // times, which is 21.6.
    EXPECT_FLOAT_EQ(MarkdownParser::Headline::getFontHeight(1, 18.0f), 14.0f + 27.0f);
    EXPECT_FLOAT_EQ(MarkdownParser::Headline::getFontHeight(2, 18.0f), 7.0f + 27.0f);
    EXPECT_FLOAT_EQ(MarkdownParser::Headline::getFontHeight(3, 18.0f), 27.0f);
    EXPECT_FLOAT_EQ(MarkdownParser::Headline::getFontHeight(4, 18.0f), 1.2f * 18.0f);
}

TEST(MarkdownParser, ProvidersAreKeptByPriorityAndKind)
{
    MarkdownRenderer r;
    EXPECT_EQ(r.getNumImageProviders(), 1);
    EXPECT_EQ(r.getNumLinkResolvers(), 1);

    // The base provider draws the placeholder, 40 high; width 0 gives nothing.
    EXPECT_EQ(r.getImage(MarkdownLinkRecord(juce::File(), "/x.png"), 50.0f).getBounds(), juce::Rectangle<int>(0, 0, 50, 40));
    EXPECT_FALSE(r.getImage(MarkdownLinkRecord(juce::File(), "/x.png"), 0.0f).isValid());

    r.setImageProvider(new SquareProvider(&r));
    r.setImageProvider(new SquareProvider(&r));
    // Two, not three: a provider of a kind already present takes the place of the old one, while
    // the base provider stays beside it.
    EXPECT_EQ(r.getNumImageProviders(), 2);
    // The priority of 5 puts the square ahead of the base provider, whose answer would be 40 high.
    EXPECT_EQ(r.getImage(MarkdownLinkRecord(juce::File(), "/x.png"), 50.0f).getBounds(), juce::Rectangle<int>(0, 0, 50, 50));

    r.clearResolvers();
    EXPECT_EQ(r.getNumImageProviders(), 0);
    EXPECT_EQ(r.getNumLinkResolvers(), 0);
}

TEST(MarkdownRenderer, HeightGrowsAsTheWidthShrinksAndIsCachedPerWidth)
{
    MarkdownRenderer r;
    r.setText(juce::String::repeatedString("word ", 200));

    const auto narrow = r.getHeightForWidth(200.0f);
    const auto wide = r.getHeightForWidth(800.0f);
    EXPECT_GT(narrow, wide);
    EXPECT_GT(wide, 0.0f);
    EXPECT_FLOAT_EQ(r.getHeightForWidth(800.0f), wide);
    // Width 200 is asked for again after 800, so a height kept from the other width would show up
    // here.
    EXPECT_FLOAT_EQ(r.getHeightForWidth(200.0f), narrow);

    // A larger text size needs more room.
    auto style = r.getStyleData();
    style.fontSize = 30.0f;
    r.setStyleData(style);
    // Same width and text as before: a height cached before the style change must not be returned.
    EXPECT_GT(r.getHeightForWidth(200.0f), narrow);
}

TEST(MarkdownRenderer, ImageElementsTakeTheHeightOfTheirImage)
{
    MarkdownRenderer r;
    r.setImageProvider(new SquareProvider(&r));
    r.setText("![a](/a.png)");
    EXPECT_FLOAT_EQ(r.getHeightForWidth(120.0f), 30.0f + 120.0f);
}

TEST(MarkdownRenderer, DrawsTheTextInTheTextColourInsideTheArea)
{
    MarkdownRenderer r;
    auto style = r.getStyleData();
    style.textColour = juce::Colours::red;
    r.setStyleData(style);
    r.setText("Some red text");

    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    r.getHeightForWidth(150.0f);
    r.draw(g, { 20.0f, 10.0f, 150.0f, 80.0f });

    int inside = 0, outside = 0;

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
                (juce::Rectangle<int>(20, 10, 150, 80).contains(x, y) ? inside : outside)++;

    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(MarkdownStyleData, ObjectRoundTripAndMissingKeys)
{
    MarkdownStyleData style;
    auto obj = style.writeToObject();
    EXPECT_EQ((double) obj["FontSize"], 18.0);
    // This is 0xff333333 as an unsigned number. It lies above the signed 32-bit maximum, which is
    // why it is compared as int64.
    EXPECT_EQ((juce::int64) obj["bgColour"], (juce::int64) 4281545523);

    int loaded = 0;
    auto loader = [&](const juce::String& name) {
        ++loaded;
        return juce::Font(name, 14.0f, juce::Font::plain);
    };

    // A value that is no object keeps everything but reloads both fonts.
    MarkdownStyleData other;
    EXPECT_TRUE(other.readFromObject(5, loader));
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(other.fontSize, 18.0f);
    EXPECT_EQ(other.bgColour, style.bgColour);

    obj.getDynamicObject()->setProperty("linkColour", (juce::int64) 0xFF010203);
    obj.getDynamicObject()->setProperty("FontSize", 21.0);
    other.readFromObject(obj, loader);
    EXPECT_EQ(other.linkColour, juce::Colour(0xFF010203));
    EXPECT_EQ(other.fontSize, 21.0f);
    EXPECT_EQ(MarkdownStyleData::makeLightStyle().bgColour, juce::Colour(0xffeeeeee));
}

TEST(MarkdownTextLayout, LinesBreakAtTheWidthAndAtLineFeeds)
{
    const auto font = MarkdownStyleData().font.withHeight(16.0f);
    juce::AttributedString s;
    s.append("a\nb", font);

    MarkdownTextLayout twoLines(s, 500.0f);
    ASSERT_EQ(twoLines.plainGlyphs.getNumGlyphs(), 2);
    // The line distance is 1.5 times the font size: 16 gives 24. The line feed itself leaves no
    // glyph, so only a and b are counted.
    EXPECT_FLOAT_EQ(twoLines.plainGlyphs.getGlyph(1).getBaselineY() - twoLines.plainGlyphs.getGlyph(0).getBaselineY(), 24.0f);
    EXPECT_FLOAT_EQ(twoLines.plainGlyphs.getGlyph(0).getLeft(), 2.0f);

    EXPECT_EQ(MarkdownTextLayout(s, 0.0f).getTotalHeight(), 0.0f);

    juce::AttributedString link;
    // Underlining is what marks a run as a link for the layout. Its glyphs are kept apart from the
    // plain ones, hence the count of 0 below.
    link.append("a link", font.withStyle(juce::Font::underlined));
    MarkdownTextLayout l(link, 500.0f);
    ASSERT_EQ(l.linkAreas.size(), 1);
    EXPECT_EQ(l.linkAreas[0].textRange, juce::Range<int>(0, 6));
    EXPECT_EQ(l.plainGlyphs.getNumGlyphs(), 0);
}

TEST(MarkdownLinkRecord, UrlsAreSortedAndNormalised)
{
    const MarkdownLinkRecord anchor(juce::File(), "#Intro");
    EXPECT_EQ(anchor.getType(), MarkdownLinkRecord::Anchor);
    // A bare anchor keeps its capitals, while an anchor after a page url is lowered together with
    // it, as the next case shows.
    EXPECT_EQ(anchor.toString(MarkdownLinkRecord::AnchorWithHash), "#Intro");

    const MarkdownLinkRecord page(juce::File(), "/Folder/Page#Intro");
    EXPECT_EQ(page.getType(), MarkdownLinkRecord::UnresolvedPage);
    EXPECT_EQ(page.toString(MarkdownLinkRecord::UrlOnly), "/folder/page");
    EXPECT_EQ(page.toString(MarkdownLinkRecord::AnchorWithHash), "#intro");

    const MarkdownLinkRecord icon(juce::File(), "/images/icon_gear:32px");
    EXPECT_EQ(icon.getType(), MarkdownLinkRecord::IconImage);
    EXPECT_EQ(icon.getExtraText(), "32px");
    float w = 100.0f;
    // The text after the colon sets the width: 32px overwrites the 100 passed in by reference.
    icon.applySizeToWidth(w);
    EXPECT_EQ(w, 32.0f);

    EXPECT_EQ(MarkdownLinkRecord(juce::File(), "/a/b.PNG").getType(), MarkdownLinkRecord::BitmapImage);
    EXPECT_EQ(MarkdownLinkRecord(juce::File(), "/a/b.svg").getType(), MarkdownLinkRecord::SvgImage);
    EXPECT_EQ(MarkdownLinkRecord::getSanitizedUrl("Getting Started"), "/getting-started");
    // Web addresses pass unchanged. Other text is lowered, gets dashes for blanks and a leading
    // slash.
    EXPECT_EQ(MarkdownLinkRecord::getSanitizedUrl("http://x.org/A B"), "http://x.org/A B");
}

namespace
{
/** Lays a page out, draws it and asks for a link, in a child with ten seconds of CPU time:
    exits with 0 when all of it finished. */
void layOutWithLittleTime(const juce::String& page)
{
    // Soft and hard limit in seconds of CPU time, not wall time, so waiting on a busy machine does
    // not use it up. A layout that never ends is killed by a signal and cannot give exit code 0.
    const rlimit limit { 10, 10 };

    // Exit code 2 tells a limit that could not be set from a finished run.
    if (::setrlimit(RLIMIT_CPU, &limit) != 0)
        std::_Exit(2);

    MarkdownRenderer r;
    r.setText(page);
    const auto h = r.getHeightForWidth(401.0f);
    // The page can be very tall, so the image is capped at 512 rows; at least 1 row keeps it a
    // valid image.
    juce::Image image(juce::Image::ARGB, 401, juce::jlimit(1, 512, (int) h), true);
    juce::Graphics g(image);
    r.draw(g, { 0.0f, 0.0f, 401.0f, h });
    r.getHyperLinkForPosition({ 200.0f, h * 0.5f }, { 0.0f, 0.0f, 401.0f, h });
    // Leaves at once without running destructors or exit handlers, so the exit code speaks only
    // for the steps above.
    std::_Exit(0);
}
} // namespace

TEST(MarkdownTextLayoutDeathTest, LinksAndLongCodeLayOutInTimeLinearInTheirGlyphs)
{
    // This style starts the test binary afresh for each child instead of only forking, which
    // avoids inheriting locks held by other threads. The pages are therefore built again in the
    // child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    juce::String manyLinks, longCode("`");

    for (int i = 0; i < 3000; ++i)
        manyLinks << "[l" << i << "](/p" << i << ") ";

    for (int i = 0; i < 8000; ++i)
        longCode << "ab ";

    longCode << "`";

    // Two links, the second with a backtick that never closes: the old merge of the link boxes never ended.
    for (const auto& page : { juce::String("[k]()[k`]()"), manyLinks, longCode })
        EXPECT_EXIT(layOutWithLittleTime(page), ::testing::ExitedWithCode(0), "") << page.substring(0, 40);
}

TEST(MarkdownTextLayout, EachLinkKeepsItsOwnAreaAndCodeHasOneBackgroundPerLine)
{
    const auto font = MarkdownStyleData().font.withHeight(16.0f);
    juce::AttributedString s;
    s.append("first", font.withStyle(juce::Font::underlined));
    s.append(" and ", font);
    s.append("second", font.withStyle(juce::Font::underlined));

    MarkdownTextLayout l(s, 500.0f);
    ASSERT_EQ(l.linkAreas.size(), 2);
    EXPECT_EQ(l.linkAreas[0].textRange, juce::Range<int>(0, 5));
    // "first" fills 0 to 5 and " and " 5 to 10, so the second link covers 10 to 16; the end is
    // exclusive.
    EXPECT_EQ(l.linkAreas[1].textRange, juce::Range<int>(10, 16));
    EXPECT_FALSE(l.linkAreas[0].area.intersects(l.linkAreas[1].area));
    EXPECT_LT(l.linkAreas[0].area.getRight(), l.linkAreas[1].area.getX());
    ASSERT_EQ(l.linkBackgrounds.size(), 2);
    EXPECT_EQ(l.linkBackgrounds[1], l.linkAreas[1].area);

    // A code run that wraps: one box per line, each covering that line's glyphs.
    juce::AttributedString code;
    juce::String text;
    for (int i = 0; i < 60; ++i)
        text << "ab ";
    // Only the font tells the layout that this run is code. Its 180 characters are far too wide
    // for one line of 200.
    code.append(text, juce::Font("Consolas", 16.0f, juce::Font::plain));
    MarkdownTextLayout c(code, 200.0f);

    // Glyphs of one line share a baseline, so the number of distinct baselines is the number of
    // lines.
    std::set<float> lines;
    for (int i = 0; i < c.codeGlyphs.getNumGlyphs(); ++i)
        lines.insert(c.codeGlyphs.getGlyph(i).getBaselineY());

    ASSERT_GT(lines.size(), 2u);
    ASSERT_EQ((size_t) c.codeBackgrounds.size(), lines.size());

    for (int i = 0; i < c.codeGlyphs.getNumGlyphs(); ++i)
    {
        const auto glyph = c.codeGlyphs.getGlyph(i).getBounds();
        int covering = 0;
        for (const auto& box : c.codeBackgrounds)
            covering += box.contains(glyph.getCentre()) ? 1 : 0;
        // 0 would mean a gap in the background and 2 an overlap of boxes.
        EXPECT_EQ(covering, 1) << i;
    }
}
