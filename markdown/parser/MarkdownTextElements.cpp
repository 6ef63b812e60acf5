/*
 * Measures, draws and writes as HTML the paragraphs, headlines and comments of a page, and parses
 * the last two from the parser's cursor. Each getHeightForWidth builds the layout that draw later
 * uses, so nothing but the decoration appears until a height was requested. The space added to a
 * height there has to match what draw removes from its area. The HTML comes from the styled
 * content alone and needs no layout.
 */
#include "markdown/parser/MarkdownTextElements.h"

#include "markdown/parser/Markdown2HtmlConverter.h"

#include <cstring>

namespace mivo
{
namespace
{
// Scales a distance meant for font size 17: 20 stays 20 at size 17 and becomes 40 at size 34.
float per17(float n, float fontSize)
{
    return n * fontSize / 17.0f;
}

// Takes no more than the area has: 10 from an area 6 high leaves height 0, not a negative one.
// removeBottom keeps the same rule.
juce::Rectangle<float> removeTop(juce::Rectangle<float>& area, float amount)
{
    return area.removeFromTop(juce::jmin(amount, area.getHeight()));
}

juce::Rectangle<float> removeBottom(juce::Rectangle<float>& area, float amount)
{
    return area.removeFromBottom(juce::jmin(amount, area.getHeight()));
}
} // namespace

//==============================================================================
MarkdownParser::TextBlock::TextBlock(MarkdownParser* p, int line, juce::AttributedString s) : Element(p, line), content(std::move(s)) {}

// The layout and the link areas are renewed only when the width changes.
float MarkdownParser::TextBlock::getHeightForWidth(float width)
{
    if (width == cachedWidth)
        return cachedHeight;

    l = std::make_unique<MarkdownTextLayout>(content, width);
    l->shiftY(10.0f);
    l->styleData = parent->styleData;
    l->updateHyperLinkAreas(hyperLinks, 10.0f);
    cachedWidth = width;
    // One gap above and one below the text; draw takes the same two off again before it places the
    // glyphs.
    cachedHeight = l->getTotalHeight() + 2.0f * gap;
    return cachedHeight;
}

void MarkdownParser::TextBlock::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    removeTop(area, gap);
    removeBottom(area, gap);
    drawHighlight(g, area);

    if (l)
        l->drawShifted(g, area.getTopLeft());
}

juce::String MarkdownParser::TextBlock::generateHtml() const
{
    std::string html;
    appendHtml(html);
    return Markdown2HtmlConverter::toHtmlString(html);
}

void MarkdownParser::TextBlock::appendHtml(std::string& html) const
{
    using H = Markdown2HtmlConverter;
    int counter = 0;
    H::appendOpeningTag(html, "p");
    H::appendTextHtml(html, content, counter);
    H::appendClosingTag(html, "p");
}

//==============================================================================
MarkdownParser::Headline::Headline(MarkdownParser* p, int line, int lvl, const juce::String& imageLink,
                                   const juce::AttributedString& s, bool first)
    : Element(p, line), anchorURL("#" + MarkdownParser::makeLinkAnchor(s.getText())), content(s), level(lvl), isFirst(first),
      imageURL(juce::File(), imageLink)
{
}

// At font size 18, levels 1 to 3 give 41, 34 and 27, and level 4 gives 21.6.
float MarkdownParser::Headline::getFontHeight(int level, float fontSize)
{
    if (level >= 4)
        return 1.2f * fontSize;

    return (float) (3 - juce::jmin(level, 3)) * 7.0f + 1.5f * fontSize;
}

// This margin moves the glyphs within the layout, unlike getMarginTop, which is added outside it.
// At font size 18, level 1 gives 15 + 15 = 30 and level 3 gives 15 + 5 = 20.
int MarkdownParser::Headline::getTopMargin() const
{
    if (level >= 4)
        return 5;

    return 15 + (int) (5.0f * (float) (4 - level) * parent->styleData.fontSize / 17.0f);
}

// The first headline of a page starts without extra space above. Both getHeightForWidth and draw
// use this value and have to agree on it.
float MarkdownParser::Headline::getMarginTop() const
{
    return isFirst ? 0.0f : per17(20.0f, parent->styleData.fontSize);
}

// Keeps no cached width, so every call builds the layout again.
float MarkdownParser::Headline::getHeightForWidth(float width)
{
    const auto marginBottom = per17(10.0f, parent->styleData.fontSize);

    l = std::make_unique<MarkdownTextLayout>(content, width);
    l->shiftY((float) getTopMargin());
    l->styleData = parent->styleData;
    // Code and links in a headline take the headline colour too. This must follow the copy of the
    // parent's style, which would overwrite it, and changes only the layout's own copy.
    l->styleData.textColour = l->styleData.codeColour = l->styleData.linkColour = l->styleData.headlineColour;
    l->styleData.codeBgColour = l->styleData.linkBgColour = juce::Colours::white.withAlpha((juce::uint8) 0x1a);

    if (imageURL.getType() != MarkdownLinkRecord::Invalid)
    {
        // resolveImage is given no colour, so the headline colour is lent to the parser's text
        // colour during the call. It is put back at once because the other elements share that
        // style.
        const auto previous = parent->styleData.textColour;
        parent->styleData.textColour = parent->styleData.headlineColour;
        img = parent->resolveImage(imageURL, l->getTotalHeight());
        parent->styleData.textColour = previous;
    }

    return l->getTotalHeight() + getMarginTop() + marginBottom;
}

void MarkdownParser::Headline::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    // Taken before the area is cut down below, so it is measured from the element's full top edge.
    anchorY = area.getY() - 15.0f;
    removeTop(area, getMarginTop());
    float indent = 0.0f;

    if (img.isValid())
    {
        g.drawImageAt(img, juce::roundToInt(area.getX()) + 5, (int) area.getY());
        // The text starts where the image ends: an image 32 wide is drawn from 5 to 37, and the
        // area moves right by 32 + 5.
        area.removeFromLeft(juce::jmin((float) img.getWidth(), area.getWidth()));
        area.removeFromLeft(juce::jmin(5.0f, area.getWidth()));
        indent = 15.0f;
    }

    drawHighlight(g, area);
    // Set after drawHighlight, so the line below does not depend on the colour left by it.
    g.setColour(juce::Colour(0xff808080).withAlpha((juce::uint8) 0x33));

    // Levels 1 to 3 get a line under the text, one pixel high at a whole pixel position. Beside an
    // image it starts 15 pixels further in.
    if (level <= 3)
    {
        const auto start = area.getX() + indent;
        const auto span = area.getRight() - start;

        if (span > 0.0f)
            g.fillRect(juce::Rectangle<float>(start, (float) (int) (area.getBottom() - per17(12.0f, parent->styleData.fontSize)), span, 1.0f));
    }


    if (l)
        l->drawShifted(g, area.getTopLeft());
}

void MarkdownParser::Headline::addImageLinks(juce::Array<MarkdownLinkRecord>& links)
{
    // The link is listed with the extra text, while getHeightForWidth resolves the plain imageURL.
    if (imageURL.getType() != MarkdownLinkRecord::Invalid)
        links.add(imageURL.withExtraText("256px"));
}

juce::String MarkdownParser::Headline::generateHtml() const
{
    std::string html;
    appendHtml(html);
    return Markdown2HtmlConverter::toHtmlString(html);
}

void MarkdownParser::Headline::appendHtml(std::string& html) const
{
    using H = Markdown2HtmlConverter;
    const auto tag = "h" + std::to_string(level);
    html += '<';
    html += tag;
    html += " id=\"";
    // anchorURL starts with "#", which belongs in a link but not in an id: "#setup" is written as
    // "setup". The pointer is into anchorURL's own text, so that string must not change before the
    // id is written.
    const auto* anchor = anchorURL.toRawUTF8();
    const auto anchorBytes = std::strlen(anchor);
    const auto skipped = MarkdownLinkRecord::firstCharacterBytes(anchor, anchorBytes);
    H::appendEscapedAttribute(html, anchor + skipped, anchorBytes - skipped);
    html += "\">";

    if (imageURL.getType() != MarkdownLinkRecord::Invalid)
        H::appendImageTag(html, imageURL);

    int counter = 0;
    H::appendTextHtml(html, content, counter);
    H::appendClosingTag(html, tag.c_str());
}

//==============================================================================
MarkdownParser::Comment::Comment(MarkdownParser* p, int line, juce::AttributedString s) : Element(p, line), content(std::move(s)) {}

// The cached width is the inner one, not the one passed in. With a margin of 10, a width of 400 is
// remembered as 380 and the text is broken at 370.
float MarkdownParser::Comment::getHeightForWidth(float width)
{
    const auto m = getMargin();
    const auto w = width - 2.0f * m;

    if (w == cachedWidth)
        return cachedHeight;

    cachedWidth = w;
    l = std::make_unique<MarkdownTextLayout>(content, w - m);
    l->shiftY((float) getTopMargin() + m);
    l->shiftX(m);
    l->styleData = parent->styleData;
    l->updateHyperLinkAreas(hyperLinks, (float) getTopMargin());
    // Of the three margins draw removes two at the bottom, so the grey box covers the text height
    // plus one margin.
    cachedHeight = l->getTotalHeight() + 3.0f * m;
    return cachedHeight;
}

void MarkdownParser::Comment::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    removeBottom(area, 2.0f * getMargin());
    drawHighlight(g, area);
    const auto grey = juce::Colour(0xff808080).withAlpha((juce::uint8) 0x33);
    g.setColour(grey);
    g.fillRect(area);
    // The strip at the left edge lies over the box in the same translucent grey, which makes it
    // stand out as a bar.
    g.fillRect(area.withWidth(juce::jmax(0.0f, per17(3.0f, parent->styleData.fontSize))));

    if (l)
        l->drawShifted(g, area.getTopLeft());
}

void MarkdownParser::Comment::searchInContent(const juce::String& s)
{
    // The search has to run first, as it fills the results; they are then moved by the margin to
    // follow the inset text.
    searchInStyledText(content, s);
    const auto m = getMargin();

    for (auto& r : searchResults)
        r.translate(m, m);
}

juce::String MarkdownParser::Comment::generateHtml() const
{
    std::string html;
    appendHtml(html);
    return Markdown2HtmlConverter::toHtmlString(html);
}

void MarkdownParser::Comment::appendHtml(std::string& html) const
{
    using H = Markdown2HtmlConverter;
    int counter = 0;
    // Written by hand because of the class attribute; the closing tag is the plain one.
    html += "<p class=\"comment\">";
    H::appendTextHtml(html, content, counter);
    H::appendClosingTag(html, "p");
}

//==============================================================================
void MarkdownParser::parseHeadline()
{
    resetCurrentBlock();
    const int line = cursor.getLineNumber();
    currentColour = juce::Colour(0xff90ffb1);

    int level = 0;

    while (cursor.matchIf('#'))
        ++level;

    // Deeper headlines count as level 4, so "######" uses the font, margin and HTML tag of "####"
    // and the index into the font table stays within 4.
    level = juce::jmin(level, 4);

    // Each level's font is made at its first use and then shared by later headlines of that level.
    if (! blockFonts.headlineMade[level])
    {
        blockFonts.headline[level] = blockFonts.bold.withHeight(Headline::getFontHeight(level, styleData.fontSize));
        blockFonts.headlineMade[level] = true;
    }

    currentFont = blockFonts.headline[level];
    cursor.skipWhitespace();

    juce::String imageLink;

    // An image in front of the text, as in "![icon](a.png) Title": the part in square brackets is
    // skipped and only the link is kept.
    if (cursor.peek() == '!')
    {
        cursor.match('!');
        cursor.match('[');
        juce::juce_wchar c = 0;

        while (cursor.next(c) && c != ']')
        {
        }

        cursor.match('(');
        const auto linkStart = cursor.getPosition();
        auto linkEnd = linkStart;

        // linkEnd moves on after each character that is not ")", so it stops right behind the
        // link's last one. Without a ")" the link runs to the end of the text.
        while (cursor.next(c) && c != ')')
            linkEnd = cursor.getPosition();

        imageLink = juce::String(linkStart, linkEnd);
    }

    parseText();
    // Bold left open in a headline must not carry over into the next block.
    isBold = false;
    // Has to be read before the headline is added, since the list is never empty afterwards.
    const bool first = elements.isEmpty();
    elements.add(new Headline(this, line, level, imageLink, getCurrentBlock(), first));
}

void MarkdownParser::parseComment()
{
    resetForNewBlock();
    skipTagAndTrailingSpace();
    const int line = cursor.getLineNumber();
    parseText();
    // Text still pending goes into the block before the block is handed to the element.
    flushPendingText();
    elements.add(new Comment(this, line, takeCurrentBlock()));
}
} // namespace mivo
