/*
 * Measures and draws the basic page elements: text, headlines, images, bullet lists and code.
 * Those with a layout or an image keep it together with the width it was made for, and draw()
 * first asks for the height at the area's width so that the two agree. Distances mostly scale with
 * the style's font size, and the heights reported must match the steps taken while drawing.
 */
#include "markdown/elements/MarkdownElements.h"

namespace mivo
{
namespace
{
// Sizes that grow with the text: n per 17 of the font size.
float per17(const MarkdownParser* p, float n)
{
    // At a font size of 17 the result is n itself; at 34, a value of 10 becomes 20.
    return n * p->getStyleData().fontSize / 17.0f;
}

MarkdownTextLayout layoutFor(const MarkdownParser* p, const juce::AttributedString& s, float width)
{
    MarkdownTextLayout l(s, width);
    l.styleData = p->getStyleData();
    return l;
}
} // namespace

//==============================================================================
MarkdownParser::TextBlock::TextBlock(MarkdownParser* p, int line, const juce::AttributedString& s)
    : Element(p, line), content(s)
{
}

float MarkdownParser::TextBlock::getHeightForWidth(float width)
{
    // The layout is rebuilt only for a new width. The gap is counted twice, above and below the
    // text, and draw() skips the upper one.
    if (width != cachedWidth)
    {
        l = layoutFor(parent, content, width);
        cachedWidth = width;
        cachedHeight = l.getTotalHeight() + 2.0f * gap;
    }

    return cachedHeight;
}

int MarkdownParser::TextBlock::getTopMargin() const
{
    return (int) per17(parent, 10.0f);
}

void MarkdownParser::TextBlock::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    getHeightForWidth(area.getWidth());
    // The first line's baseline sits at y = 0 of the layout.
    l.drawShifted(g, { area.getX(), area.getY() + gap + parent->getStyleData().fontSize * 0.8f });
}

//==============================================================================
MarkdownParser::Headline::Headline(MarkdownParser* p, int line, int levelToUse, const juce::String& text, bool first)
    : Element(p, line), level(levelToUse), isFirst(first)
{
    // Only case and spaces change, so "Getting Started" becomes "#getting-started" and punctuation
    // stays. Links to the headline have to use the same form.
    anchorURL = "#" + text.toLowerCase().replaceCharacter(' ', '-');
    auto f = p->getStyleData().getBoldFont().withHeight(getFontHeight(level, p->getStyleData().fontSize));
    content.setWordWrap(juce::AttributedString::byWord);
    content.append(text, f, p->getStyleData().headlineColour);
}

// With a font size of 17, levels 1, 2 and 3 give 39.5, 32.5 and 25.5, and all deeper levels give
// 20.4. The step of 7 between levels is fixed and doesn't grow with the font.
float MarkdownParser::Headline::getFontHeight(int level, float fontSize)
{
    if (level >= 4)
        return 1.2f * fontSize;

    return (float) (3 - juce::jmin(level, 3)) * 7.0f + 1.5f * fontSize;
}

float MarkdownParser::Headline::getHeightForWidth(float width)
{
    if (width != lastWidth)
    {
        l = layoutFor(parent, content, width);
        // layoutFor() brings the style's normal text colour, which is replaced here for headlines.
        l.styleData.textColour = parent->getStyleData().headlineColour;
        lastWidth = width;
        lastHeight = l.getTotalHeight() + 10.0f;
    }

    return lastHeight;
}

int MarkdownParser::Headline::getTopMargin() const
{
    // The first headline gets a small fixed margin; the others get 20 at a font size of 17.
    return isFirst ? 5 : (int) per17(parent, 20.0f);
}

void MarkdownParser::Headline::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    getHeightForWidth(area.getWidth());
    // Noted on every draw, a little above the headline, so it follows the area the headline was
    // last drawn in.
    anchorY = area.getY() - 15.0f;
    // The layout's origin is the first baseline, so the offset uses the headline's own font height
    // rather than the text size.
    l.drawShifted(g, { area.getX(), area.getY() + getFontHeight(level, parent->getStyleData().fontSize) * 0.8f });
}

//==============================================================================
MarkdownParser::ImageElement::ImageElement(MarkdownParser* p, int line, const juce::String& name, const juce::String& url)
    : Element(p, line), imageName(name), imageURL(juce::File(), url)
{
}

float MarkdownParser::ImageElement::getHeightForWidth(float width)
{
    if (width != lastWidth)
    {
        img = parent->getImage(imageURL, width);
        lastWidth = width;
        // An image that can't be had takes no space. That result is kept as well, so the same
        // width doesn't ask for it again.
        lastHeight = img.isValid() ? (float) img.getHeight() : 0.0f;
    }

    return lastHeight;
}

void MarkdownParser::ImageElement::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    getHeightForWidth(area.getWidth());

    // Drawn at its own size without scaling, which is why the width is passed on when the image is
    // requested.
    if (img.isValid())
        g.drawImageAt(img, (int) area.getX(), (int) area.getY());
}

//==============================================================================
MarkdownParser::BulletPointList::BulletPointList(MarkdownParser* p, int line, juce::Array<juce::AttributedString> i)
    : Element(p, line), items(std::move(i))
{
}

float MarkdownParser::BulletPointList::getHeightForWidth(float width)
{
    if (width != cachedWidth)
    {
        const auto indent = per17(parent, 20.0f);
        layouts.clearQuick();
        cachedHeight = 0.0f;

        for (auto& item : items)
        {
            // Text wraps in what the indent leaves, at least one pixel. At a width of 300 and a
            // font size of 17, each item gets 280.
            layouts.add(layoutFor(parent, item, juce::jmax(1.0f, width - indent)));
            // Each item adds its text height and a gap: heights of 20 and 40 give 28 + 48 = 76 at
            // a font size of 17. The same gap is used in draw(), and the two have to change
            // together.
            cachedHeight += layouts.getReference(layouts.size() - 1).getTotalHeight() + per17(parent, 8.0f);
        }

        cachedWidth = width;
    }

    return cachedHeight;
}

int MarkdownParser::BulletPointList::getTopMargin() const
{
    return (int) per17(parent, 10.0f);
}

void MarkdownParser::BulletPointList::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    getHeightForWidth(area.getWidth());
    const auto indent = per17(parent, 20.0f);
    const auto size = parent->getStyleData().fontSize;
    float y = area.getY();

    for (auto& l : layouts)
    {
        g.setColour(parent->getStyleData().textColour);
        // The dot sits in the indent, near the middle of the first line: at a font size of 17 it
        // is 4.25 wide and starts 6 to the right and about 6 down.
        g.fillEllipse(area.getX() + indent * 0.3f, y + size * 0.35f, size * 0.25f, size * 0.25f);
        l.drawShifted(g, { area.getX() + indent, y + size * 0.8f });
        y += l.getTotalHeight() + per17(parent, 8.0f);
    }
}

juce::String MarkdownParser::BulletPointList::getTextToCopy() const
{
    juce::StringArray s;

    for (auto& item : items)
        s.add("- " + item.getText());

    return s.joinIntoString("\n");
}

//==============================================================================
MarkdownParser::CodeBlock::CodeBlock(MarkdownParser* p, int line, const juce::String& c) : Element(p, line), code(c) {}

float MarkdownParser::CodeBlock::getHeightForWidth(float)
{
    // Lines aren't wrapped, so the width plays no part; empty code still takes one line. With a
    // font height of 15, three lines need 3 * 18 + 10 = 64.
    const auto lines = juce::jmax(1, juce::StringArray::fromLines(code).size());
    return (float) lines * getMarkdownCodeFont(parent->getStyleData().fontSize).getHeight() * 1.2f + 10.0f;
}

void MarkdownParser::CodeBlock::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& style = parent->getStyleData();
    g.setColour(style.codeBgColour);
    g.fillRoundedRectangle(area, 2.0f);
    g.setColour(style.codeColour);
    g.setFont(getMarkdownCodeFont(style.fontSize));
    const auto lineHeight = g.getCurrentFont().getHeight() * 1.2f;
    // Half of the 10 extra pixels in the height goes above the text, the rest stays below.
    float y = area.getY() + 5.0f;

    for (auto& line : juce::StringArray::fromLines(code))
    {
        // The text is placed by its baseline, so the ascent is added to the top of the line.
        g.drawSingleLineText(line, (int) area.getX() + 5, (int) (y + g.getCurrentFont().getAscent()));
        y += lineHeight;
    }
}
} // namespace mivo
