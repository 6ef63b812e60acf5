/*
 * Drives a renderer without a window, along with its elements, the code tokenisers and a small
 * display, and checks exact texts, heights, scroll positions and token types. Local fakes supply
 * pages and images, and a listener records parse results and scroll requests. Link areas, anchors
 * and drawing depend on the last layout, so getHeightForWidth runs before they are checked. Clicks
 * and scroll jumps finish on the message thread, so the tests pump messages until the effect
 * shows. Expected page heights add up each element's top margin and its own height.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "code_editor/script_editor/JavascriptTokeniser.h"
#include "markdown/elements/MarkdownElements.h"
#include "markdown/rendering/MarkdownTokeniser.h"
#include "markdown/rendering/MarkdownCodeComponentBase.h"
#include "markdown/rendering/MarkdownRenderer.h"
#include "markdown/rendering/SimpleMarkdownDisplay.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Serves two pages by url with the anchor left out, so "/a" and "/a#section" give the same text.
// Other urls give an empty string, which the renderer turns into its "Can't resolve link" page.
struct Pages : MarkdownParser::LinkResolver
{
    juce::String getContent(const MarkdownLinkRecord& l) override
    {
        const auto u = l.toString(MarkdownLinkRecord::UrlOnly);

        if (u == "/a")
            return "# A\n\nFirst page\n\n## Section\n\nmore";

        return u == "/b" ? "# B" : juce::String();
    }
    LinkResolver* clone(MarkdownParser*) const override { return new Pages(); }
    juce::Identifier getId() const override { return "Pages"; }
    int getPriority() const override { return 2; }
};

struct ScrollListener : MarkdownRenderer::Listener
{
    void parseFinished(const juce::Result& r) override { results.add(r.wasOk()); }
    void scrollRequested(float y) override { scrolls.add(y); }
    juce::Array<bool> results;
    juce::Array<float> scrolls;
};

struct StripProvider : MarkdownParser::ImageProvider
{
    using ImageProvider::ImageProvider;
    int getPriority() const override { return 5; }
    juce::Image getImage(const MarkdownLinkRecord&, float width) override { return juce::Image(juce::Image::ARGB, (int) width, 30, true); }
    ImageProvider* clone(MarkdownParser* p) const override { return new StripProvider(p); }
    juce::Identifier getId() const override { return "StripProvider"; }
};

// Appends the type of each token, plus one from an extra read at the end, so the expected lists
// are one longer than the tokens. Returns how far that extra read moved. The loop relies on
// readNextToken moving the iterator on; a read that stayed put would never end it.
int tokenTypes(juce::CodeTokeniser& t, const juce::String& text, juce::Array<int>& types)
{
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    juce::CodeDocument::Iterator it(doc);

    while (! it.isEOF())
        types.add(t.readNextToken(it));

    const auto before = it.getPosition();
    types.add(t.readNextToken(it));
    return it.getPosition() - before;
}
} // namespace

TEST(MarkdownRenderer, LinksNavigateWithAnUndoableHistory)
{
    MarkdownRenderer r;
    r.setLinkResolver(new Pages());
    ScrollListener listener;
    r.addListener(&listener);
    r.getHeightForWidth(600.0f);

    EXPECT_FALSE(r.canStepHistory(true));
    EXPECT_TRUE(r.gotoLink(MarkdownLinkRecord(juce::File(), "/a")));
    r.getHeightForWidth(600.0f);
    // Tells the renderer that the view stands at y 120 while /a is shown. Stepping back to /a must
    // later ask for this position.
    r.viewScrolled({ 0, 120, 600, 300 });
    EXPECT_TRUE(r.gotoLink(MarkdownLinkRecord(juce::File(), "/b")));
    EXPECT_EQ(r.getCurrentText(), "# B");
    EXPECT_EQ(listener.results, juce::Array<bool>(true, true));

    ASSERT_TRUE(r.canStepHistory(true));
    EXPECT_TRUE(r.stepHistory(true));
    EXPECT_TRUE(r.getCurrentText().startsWith("# A"));
    EXPECT_TRUE(r.canStepHistory(false));

    // Going back asks to scroll to where the page was left, after its own jump to the top.
    ASSERT_TRUE(pumpUntil([&] { return listener.scrolls.contains(120.0f); }));
    // The jump to the top may be recorded as well, so being in the list is not enough: 120 has to
    // be the last request, or the view would end up elsewhere.
    EXPECT_EQ(listener.scrolls.getLast(), 120.0f);

    EXPECT_TRUE(r.stepHistory(false));
    EXPECT_EQ(r.getCurrentText(), "# B");

    // An unknown link shows the resolver text as the page.
    r.gotoLink(MarkdownLinkRecord(juce::File(), "/nowhere"));
    EXPECT_EQ(r.getCurrentText(), "Can't resolve link /nowhere");
    ASSERT_EQ(r.getNumElements(), 1);
    EXPECT_EQ(r.getElement(0)->getTextToCopy(), "Can't resolve link /nowhere");

    // The back mouse button steps back; with no forward step the forward button changes nothing.
    EXPECT_TRUE(r.navigateWithModifiers(juce::ModifierKeys(128)));
    // The failed link took its own place in the history, so one step back from it lands on /b and
    // not on /a.
    EXPECT_EQ(r.getCurrentText(), "# B");
    EXPECT_FALSE(r.navigateWithModifiers(juce::ModifierKeys(0)));
}

TEST(MarkdownRenderer, AnchorsScrollToTheirHeadlines)
{
    MarkdownRenderer r;
    r.setLinkResolver(new Pages());
    ScrollListener listener;
    r.addListener(&listener);
    r.gotoLink(MarkdownLinkRecord(juce::File(), "/a"));
    r.getHeightForWidth(600.0f);

    auto* section = dynamic_cast<MarkdownParser::Headline*>(r.getElement(2));
    ASSERT_NE(section, nullptr);
    const auto anchorY = section->anchorY;
    EXPECT_GT(anchorY, 0.0f);

    r.gotoLink(MarkdownLinkRecord(juce::File(), "/a#section"));
    ASSERT_TRUE(pumpUntil([&] { return listener.scrolls.contains(anchorY); }));

    // The first section (under the title) has no anchor of its own; the second one has.
    EXPECT_EQ(r.getAnchorAtY(10), "");
    EXPECT_EQ(r.getAnchorAtY((int) r.getHeightForWidth(600.0f)), "#section");

    {
        // The inner scope matters: the blocker ends with it, and the request for 5 further down
        // has to get through again.
        const MarkdownRenderer::ScopedScrollBlocker blocker(r);
        r.requestScrollTo(999.0f);
        EXPECT_NE(r.getScrollY(), 999.0f);
    }

    r.requestScrollTo(5.0f);
    EXPECT_EQ(r.getScrollY(), 5.0f);
}

TEST(MarkdownRenderer, HeightsAndLinkAreasAreLaidOutInNumbers)
{
    MarkdownRenderer r;
    auto style = r.getStyleData();
    style.fontSize = 18.0f;
    r.setStyleData(style);

    // One line of text: its glyph boxes are one font height; the block adds 5 above and below.
    r.setText("Some [link](/x) text");
    // The first 10 is the top margin, 18 is the text, and the last 10 is the 5 above plus the 5
    // below it: 38 in all.
    EXPECT_FLOAT_EQ(r.getHeightForWidth(600.0f), 10.0f + 18.0f + 10.0f);

    auto* t = r.getElement(0);
    ASSERT_EQ(t->hyperLinks.size(), 1);
    const auto area = t->hyperLinks[0].area;
    EXPECT_FLOAT_EQ(area.getHeight(), 18.0f);
    EXPECT_GT(area.getX(), 2.0f);
    const auto linkFont = MarkdownStyleData().font.withHeight(18.0f);
    // The baseline lies at 20 inside the block, so the top of the link box is 20 less the font's
    // ascent.
    EXPECT_FLOAT_EQ(area.getY(), 20.0f - linkFont.getAscent());

    const auto hit = r.getHyperLinkForPosition(area.getCentre(), { 0.0f, 0.0f, 600.0f, 400.0f });
    EXPECT_TRUE(hit.valid);
    EXPECT_EQ(hit.url.toString(MarkdownLinkRecord::UrlOnly), "/x");
    EXPECT_FALSE(r.getHyperLinkForPosition({ area.getRight() + 200.0f, area.getCentreY() }, { 0.0f, 0.0f, 600.0f, 400.0f }).valid);

    // Lists: 8 above and below, 10 above each row.
    r.setText("- a\n- b");
    // Top margin 10, padding 8 + 8 and two rows of 10 + 18 give 82.
    EXPECT_FLOAT_EQ(r.getHeightForWidth(600.0f), 10.0f + 16.0f + 2.0f * (10.0f + 18.0f));

    // A comment at font size 17 has the margin 12: its text sits 24 down (so its height counts
    // from 0, not from the glyph tops), 3 margins are added, and its top margin is 12.
    style.fontSize = 17.0f;
    r.setStyleData(style);
    r.setText("> quoted");
    const auto ascent = MarkdownStyleData().font.withHeight(17.0f).getAscent();
    EXPECT_FLOAT_EQ(r.getHeightForWidth(600.0f), 12.0f + (24.0f - ascent + 17.0f) + 36.0f);

    // Images resolve at the width; a GIF adds 50 and gets a player of the image size + 50.
    r.setImageProvider(new StripProvider(&r));
    r.setText("![pic](/a.png)\n![anim](/b.gif)");
    // Both images have a top margin of 30. The still one adds its 30 and the GIF 30 + 50 = 80,
    // which makes 170.
    EXPECT_FLOAT_EQ(r.getHeightForWidth(300.0f), 30.0f + 30.0f + 30.0f + 80.0f);
    auto* gif = r.getElement(1)->createComponent(300);
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->getBounds(), juce::Rectangle<int>(0, 0, 300, 80));
    EXPECT_EQ(r.getElement(0)->createComponent(300), nullptr);
    EXPECT_EQ(r.getImageLinks().size(), 2);
}

TEST(MarkdownRenderer, DrawingPaintsTheHeadlineUnderlineAndTheSelection)
{
    MarkdownRenderer r;
    r.setText("# Title\n\nText");
    const auto h = r.getHeightForWidth(300.0f);

    juce::Image image(juce::Image::ARGB, 300, (int) h + 10, true);
    {
        juce::Graphics g(image);
        r.draw(g, { 0.0f, 0.0f, 300.0f, h });
    }

    // The underline of a first level-1 headline: one grey row at the bottom of its area minus 12/17 of the size.
    auto* headline = r.getElement(0);
    const auto top = (float) headline->getTopMargin();
    // At the default size 18 the offset is 12 * 18 / 17, about 12.7, up from the bottom of the
    // headline's area. Column 290 is probed because the short title does not reach that far, so
    // only the line can colour it.
    const int underlineY = (int) (top + headline->lastHeight - 12.0f * 18.0f / 17.0f);
    EXPECT_GT(image.getPixelAt(290, underlineY).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(290, underlineY - 2).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(290, underlineY + 2).getAlpha(), 0);

    // A strip one pixel high near the bottom touches only the last element, yet its whole text is
    // returned: selection goes by element, not by glyph.
    r.markSelection({ 0.0f, h - 2.0f, 300.0f, 1.0f });
    EXPECT_EQ(r.getSelectedText(), "Text\n");
    r.markSelection({ 0.0f, 0.0f, 300.0f, h });
    EXPECT_EQ(r.getSelectedText(), "Title\nText\n");

    r.setText("find the findings");
    r.getHeightForWidth(300.0f);
    // Matches inside words count: "find" and the start of "findings" give two boxes. A search for
    // a single letter gives none, although the text has two of them.
    const auto hits = r.findSearchHits("find");
    EXPECT_EQ(hits.getNumRectangles(), 2);
    EXPECT_TRUE(r.findSearchHits("f").isEmpty());
}

TEST(MarkdownActionButton, ButtonsAreSizedByTheFontAndNavigateLater)
{
    MarkdownRenderer r;
    r.setLinkResolver(new Pages());
    r.setText("$[Go](/a)");
    auto* b = dynamic_cast<MarkdownParser::ActionButton*>(r.getElement(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getTextToCopy(), "Go");
    EXPECT_EQ(b->generateHtml(), "");
    EXPECT_FLOAT_EQ(r.getHeightForWidth(500.0f), 20.0f + 38.0f);
    EXPECT_EQ(b->createComponent(150)->getWidth(), 150);
    EXPECT_EQ(b->createComponent(500)->getBounds(), juce::Rectangle<int>(0, 0, 200, 38));

    auto style = r.getStyleData();
    style.fontSize = 13.5f;
    r.setStyleData(style);
    // Looked up again instead of relying on the old pointer to outlive the style change.
    b = dynamic_cast<MarkdownParser::ActionButton*>(r.getElement(0));
    // The height fits the font size plus 20: 18 gave 38 above, and 13.5 gives 33.5, cut to 33.
    EXPECT_EQ(b->createComponent(500)->getHeight(), 33);

    // The renderer places the button into its host below the top margin.
    juce::Component host;
    host.setSize(400, 300);
    r.setHostComponent(&host);
    r.getHeightForWidth(400.0f);
    r.placeElementComponents();
    ASSERT_EQ(host.getNumChildComponents(), 1);
    EXPECT_EQ(host.getChildComponent(0)->getBounds(), juce::Rectangle<int>(0, 20, 200, 33));

    // A click posts the navigation; the page changes on the message thread.
    b->buttonClicked(b->button.get());
    // Still the old page: replacing it inside the click could destroy the button whose callback is
    // running.
    EXPECT_EQ(r.getCurrentText(), "$[Go](/a)");
    ASSERT_TRUE(pumpUntil([&] { return r.getCurrentText().startsWith("# A"); }));
    EXPECT_EQ(host.getNumChildComponents(), 0);
    // The host is declared after the renderer and so is destroyed first; the renderer is detached
    // from it before that happens.
    r.setHostComponent(nullptr);

    // A parser gone before the posted call: nothing happens.
    auto gone = std::make_unique<MarkdownRenderer>("$[Go](/a)");
    gone->parse();
    auto* button = dynamic_cast<MarkdownParser::ActionButton*>(gone->getElement(0));
    button->buttonClicked(nullptr);
    // The order is the point: the call is posted, then its renderer is destroyed, and only then do
    // messages run.
    gone.reset();
    pumpMessages(50);
}

TEST(MarkdownCodeComponent, LongBlocksFoldUntilExpanded)
{
    MarkdownRenderer r;
    juce::StringArray lines;

    for (int i = 0; i < 21; ++i)
        lines.add("var x" + juce::String(i) + " = " + juce::String(i) + ";");

    // The second block is joined from index 1 and so has 20 lines against 21 in the first. This
    // puts the two on either side of the folding limit.
    r.setText("```javascript\n" + lines.joinIntoString("\n") + "\n```\n```\n" + lines.joinIntoString("\n", 1) + "\n```");
    ASSERT_EQ(r.getNumElements(), 2);
    auto* folded = dynamic_cast<MarkdownParser::CodeBlock*>(r.getElement(0));
    auto* open = dynamic_cast<MarkdownParser::CodeBlock*>(r.getElement(1));
    r.getHeightForWidth(500.0f);

    const int lineHeight = folded->content->getEditor()->getLineHeight();
    EXPECT_TRUE(folded->content->isFolded());
    EXPECT_FALSE(open->content->isFolded());
    // A folded block shows two line heights. An open one takes its lines plus two, so 20 lines
    // give 22 and the expanded 21 give 23.
    EXPECT_EQ(folded->content->getPreferredHeight(), 2 * lineHeight);
    EXPECT_EQ(open->content->getPreferredHeight(), 22 * lineHeight);
    EXPECT_FLOAT_EQ(folded->getHeightForWidth(500.0f), (float) (2 * lineHeight) + 20.0f);
    EXPECT_TRUE(folded->content->getExpandButton()->isVisible());
    EXPECT_TRUE(folded->content->getOverlay().isVisible());
    EXPECT_EQ(folded->content->getExpandButton()->getWidth(), 130);
    EXPECT_NE(dynamic_cast<JavascriptTokeniser*>(folded->content->getTokeniser()), nullptr);
    EXPECT_EQ(open->content->getTokeniser(), nullptr);

    folded->content->getExpandButton()->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return ! folded->content->isFolded(); }));
    EXPECT_EQ(folded->content->getPreferredHeight(), 23 * lineHeight);
    EXPECT_FALSE(folded->content->getOverlay().isVisible());
    // Each block counts a top margin of 20, its lines and 20 of padding. The width is the same as
    // before the click, so expanding must also make the renderer drop its earlier height.
    EXPECT_FLOAT_EQ(r.getHeightForWidth(500.0f), 20.0f + (float) (23 * lineHeight) + 20.0f + 20.0f + (float) (22 * lineHeight) + 20.0f);

    // Search boxes sit on the characters of the code, 10 lower.
    folded->searchInContent("x3 ");
    ASSERT_EQ(folded->searchResults.size(), 1);
    EXPECT_FLOAT_EQ(folded->searchResults[0].getY(), 10.0f + 3.0f * (float) lineHeight);
}

TEST(ScriptTokeniser, KeywordsOfTheScriptLanguageAndTheDefaultScheme)
{
    JavascriptTokeniser t;
    juce::Array<int> types;
    const int moved = tokenTypes(t, "Synth local reg synth Sampler isDefined abcdefghijklmnopq", types);
    // Type 2 marks words known to the language and 4 other identifiers. Case counts: Synth is 2
    // but synth is 4. The final 0 comes from the read at the end.
    EXPECT_EQ(types, juce::Array<int>(2, 2, 2, 4, 4, 2, 4, 0));
    EXPECT_EQ(moved, 0);

    types.clear();
    tokenTypes(t, "var s = \"x\"; // c\n1.5 + 2 [a]", types);
    EXPECT_EQ(types, juce::Array<int>(2, 4, 3, 7, 9, 1, 6, 3, 5, 8, 4, 8, 0));

    const auto scheme = t.getDefaultColourScheme();
    // JUCE uses a token type as an index into this list, so its order and length must follow the
    // numbers the tokeniser returns.
    ASSERT_EQ(scheme.types.size(), 12);
    EXPECT_EQ(scheme.types[0].name, "Error");
    EXPECT_EQ(scheme.types[0].colour, juce::Colour(0xffbb3333));
    EXPECT_EQ(scheme.types[11].name, "Preprocessor Deactive");
    EXPECT_EQ(scheme.types[11].colour, juce::Colour(0xff444444));
}

TEST(MarkdownTokeniser, MarkdownSourceAndSnippetTokens)
{
    MarkdownTokeniser md;
    juce::Array<int> types;
    tokenTypes(md, "# Head line\n**bold** `code` > quote\n[l](/x) | t |", types);
    EXPECT_EQ(types, juce::Array<int>(1, 2, 3, 4, 6, 7, 0));

    types.clear();
    tokenTypes(md, "---\nkeywords: x\n---\n- a", types);
    EXPECT_EQ(types, juce::Array<int>(5, 0, 0, 0));

    MarkdownParser::SnippetTokeniser snippet;
    types.clear();
    tokenTypes(snippet, "ab{c d\nx", types);
    EXPECT_EQ(types, juce::Array<int>(0, 0, 1, 0, 0));
    EXPECT_EQ(md.getDefaultColourScheme().types[1].colour, juce::Colour(0xb290ffb1));
    EXPECT_EQ(snippet.getDefaultColourScheme().types.size(), 2);
}

TEST(SimpleMarkdownDisplay, TheContentTakesTheRenderedHeightAndHostsTheButtons)
{
    SimpleMarkdownDisplay display;
    display.setSize(314, 200);
    display.setText("# Help\n\nSome text with a [link](/x).\n\n$[Go](/a)");

    const auto expected = display.getRenderer().getHeightForWidth(300.0f);
    EXPECT_FLOAT_EQ(display.getTotalContentHeight(), expected);
    EXPECT_EQ(display.getContent().getBounds(), juce::Rectangle<int>(0, 0, 300, (int) expected));
    ASSERT_EQ(display.getContent().getNumChildComponents(), 1);
    EXPECT_EQ(display.getContent().getChildComponent(0)->getWidth(), 200);

    // The button sits below everything above it and its own top margin.
    float y = 0.0f;
    auto& r = display.getRenderer();

    // Stops before the last element, which is the button. lastHeight holds the values of the
    // latest layout, so no other width may be laid out between the one at 300 and this loop.
    for (int i = 0; i < r.getNumElements() - 1; ++i)
        y += (float) r.getElement(i)->getTopMargin() + r.getElement(i)->lastHeight;

    EXPECT_EQ(display.getContent().getChildComponent(0)->getY(), (int) (y + 20.0f));

    juce::Image image(juce::Image::ARGB, 300, (int) expected, true);
    juce::Graphics g(image);
    display.getContent().paintEntireComponent(g, false);
}

TEST(MarkdownRenderer, AnAnchorLinkStaysOnThePageOnShow)
{
    MarkdownRenderer r;
    r.setLinkResolver(new Pages());
    r.gotoLink(MarkdownLinkRecord(juce::File(), "/a"));
    r.getHeightForWidth(600.0f);
    const auto text = r.getCurrentText();

    // A link that is only an anchor is joined to the page shown: the text stays, and the last link
    // becomes /a#section.
    r.gotoLink(MarkdownLinkRecord(juce::File(), "#section"));
    EXPECT_EQ(r.getCurrentText(), text);
    EXPECT_EQ(r.getLastLink().toString(MarkdownLinkRecord::UrlWithAnchor), "/a#section");

    // The image of a block that follows a text with links carries only its own link.
    r.setText("A [link](/x)\n\n![pic](/p.png)");
    ASSERT_EQ(r.getElement(1)->hyperLinks.size(), 1);
    EXPECT_EQ(r.getElement(1)->generateHtmlWithLinks({}), "<img src=\"p.png\"></img>\n");
}
