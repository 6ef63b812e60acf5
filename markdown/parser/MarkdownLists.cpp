/*
 * Parses bullet and numbered lists and lays out, draws, searches and exports them. The parser
 * functions collect one styled text and one array of links for each item and move both into a list
 * element, which keeps them as rows. getHeightForWidth builds the layouts of the rows, and drawing
 * and searching rely on them, so it has to run first. Numbered lists share all of this and differ
 * in their marker and copied text.
 */
#include "markdown/parser/MarkdownLists.h"

#include "markdown/parser/MarkdownTextElements.h"
#include "markdown/parser/Markdown2HtmlConverter.h"

#include <string>

namespace mivo
{
// Copies both arrays and hands the copies to the moving constructor, so the caller's arrays stay
// intact.
MarkdownParser::BulletPointList::BulletPointList(MarkdownParser* p, int line, const juce::Array<juce::AttributedString>& items,
                                                 const juce::Array<juce::Array<HyperLink>>& itemLinks)
    : BulletPointList(p, line, juce::Array<juce::AttributedString>(items), juce::Array<juce::Array<HyperLink>>(itemLinks))
{
}

MarkdownParser::BulletPointList::BulletPointList(MarkdownParser* p, int line, juce::Array<juce::AttributedString>&& items,
                                                 juce::Array<juce::Array<HyperLink>>&& itemLinks)
    : Element(p, line)
{
    hyperLinks.clearQuick();
    // A row carries the room of its layout: one allocation for all of them.
    rows.ensureStorageAllocated(items.size());

    for (int i = 0; i < items.size(); ++i)
    {
        Row r;
        r.content = std::move(items.getReference(i));

        // There may be fewer link arrays than items; the remaining rows then have no links.
        if (i < itemLinks.size())
            r.links = std::move(itemLinks.getReference(i));

        r.links.minimiseStorageOverheads();
        // The element's list joins the links of the rows in row order, next to the copy that each
        // row keeps for its layout.
        hyperLinks.addArray(r.links);
        rows.add(std::move(r));
    }

    // Kept as long as the page: without the spare room the arrays grow with.
    rows.minimiseStorageOverheads();
    hyperLinks.minimiseStorageOverheads();
}

float MarkdownParser::BulletPointList::getHeightForWidth(float width)
{
    // The layouts are rebuilt only when the width changes. The same width returns the stored
    // height and leaves rows and links alone.
    if (width == cachedWidth)
        return cachedHeight;

    cachedWidth = width;
    float height = 0.0f;
    // The joined list is filled again below, because the areas of the links change with every new
    // layout.
    hyperLinks.clearQuick();
    const auto indent = getIndent();

    for (auto& row : rows)
    {
        // The text wraps in the width left beside the marker and is then shifted right by the same
        // indent.
        auto layout = std::make_shared<MarkdownTextLayout>(row.content, width - indent);
        layout->shiftX(indent);
        layout->styleData = parent->styleData;
        // The gap has to be added before the link areas are set, so that they start where the
        // row's text does. draw takes away the margin and the gaps in the same order; if the two
        // differ, clicks miss their links.
        height += rowGap;
        layout->updateHyperLinkAreas(row.links, (float) getTopMargin() + height + verticalMargin);
        height += layout->getTotalHeight();
        row.l = std::move(layout);
        hyperLinks.addArray(row.links);
    }

    cachedHeight = height + 2.0f * verticalMargin;
    return cachedHeight;
}

void MarkdownParser::BulletPointList::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    drawHighlight(g, area);

    if (rows.isEmpty())
        return;

    area.removeFromTop(juce::jmin(verticalMargin, area.getHeight()));

    for (int i = 0; i < rows.size(); ++i)
    {
        auto& row = rows.getReference(i);
        area.removeFromTop(juce::jmin(rowGap, area.getHeight()));
        const auto rowTop = area.getY();
        // A row without a layout has no height and shows only its marker call, without text.
        const auto rowHeight = juce::jmin(area.getHeight(), row.l ? row.l->getTotalHeight() : 0.0f);
        area.removeFromTop(rowHeight);
        // By now the row is cut off the area, which gives only the left edge and the width; the
        // vertical place comes from rowTop and rowHeight.
        drawMarker(g, area, rowTop, rowHeight, i);

        if (row.l)
            row.l->drawShifted(g, { area.getX(), rowTop });
    }
}

void MarkdownParser::BulletPointList::drawMarker(juce::Graphics& g, juce::Rectangle<float> area, float rowTop, float rowHeight, int)
{
    const auto& s = parent->styleData;
    const auto f = s.font.withHeight(s.fontSize);
    g.setFont(f);
    g.setColour(s.textColour);
    g.drawText(juce::String(juce::CharPointer_UTF8(" \xe2\x80\xa2 ")), juce::Rectangle<float>(area.getX(), rowTop - f.getHeight(), area.getWidth(), rowHeight),
               juce::Justification::topLeft, true);
}

void MarkdownParser::EnumerationList::drawMarker(juce::Graphics& g, juce::Rectangle<float> area, float rowTop, float rowHeight, int index)
{
    const auto& s = parent->styleData;
    // The special bold font is used at its own size; otherwise a bold variant is made at the size
    // of the text.
    const auto f = s.useSpecialBoldFont ? s.boldFont : getBoldFontVariant(s.font.withHeight(s.fontSize));
    g.setFont(f);
    // The number is drawn at 80% of the text's alpha: 255 becomes 204.
    const auto alpha = (juce::uint8) juce::jmin(255, juce::roundToInt((float) s.textColour.getAlpha() * 0.8f));
    g.setColour(s.textColour.withAlpha(alpha));
    g.drawText(juce::String(index + 1) + ".", juce::Rectangle<float>(area.getX() + 5.0f, rowTop + 3.0f - f.getHeight(), area.getWidth(), rowHeight),
               juce::Justification::topLeft, true);
}

void MarkdownParser::BulletPointList::searchInContent(const juce::String& s)
{
    juce::Array<juce::Rectangle<float>> results;
    float y = rowGap;

    for (auto& row : rows)
    {
        searchInStyledText(row.content, s);

        // The finds of a row are relative to its own text, so they are moved by the indent and the
        // height of the rows above.
        for (auto r : searchResults)
            results.add(r.translated(getIndent(), y));

        y += (row.l ? row.l->getTotalHeight() : 0.0f) + rowGap;
    }

    // searchResults is used for each row in turn, so the collected finds are put back only after
    // the last one.
    searchResults = results;
}

juce::String MarkdownParser::BulletPointList::getTextToCopy() const
{
    juce::String s;

    for (const auto& row : rows)
        s << "- " << row.content.getText() << "\n";

    return s;
}

juce::String MarkdownParser::EnumerationList::getTextToCopy() const
{
    juce::String s;

    for (int i = 0; i < rows.size(); ++i)
        s << juce::String(i + 1) << ". " << rows.getReference(i).content.getText() << "\n";

    return s;
}

juce::String MarkdownParser::BulletPointList::generateHtml() const
{
    std::string html;
    appendHtml(html);
    return Markdown2HtmlConverter::toHtmlString(html);
}

void MarkdownParser::BulletPointList::appendHtml(std::string& html) const
{
    using H = Markdown2HtmlConverter;
    // One counter runs through all rows, so link numbers go on from item to item as in the joined
    // hyperLinks.
    int counter = 0;
    const auto* tag = getListTag();
    H::appendOpeningTag(html, tag);

    for (const auto& row : rows)
    {
        H::appendOpeningTag(html, "li");
        H::appendTextHtml(html, row.content, counter);
        H::appendClosingTag(html, "li");
    }

    H::appendClosingTag(html, tag);
}

//==============================================================================
void MarkdownParser::parseBulletList()
{
    // Taken before parsing moves the cursor, so the element keeps the line on which the list
    // starts.
    const int line = cursor.getLineNumber();
    juce::Array<juce::AttributedString> items;
    juce::Array<juce::Array<HyperLink>> itemLinks;

    while (cursor.peek() == '-')
    {
        skipTagAndTrailingSpace();
        resetForNewBlock();
        parseText();
        // Links and text are added in pairs: the constructor matches them by index.
        itemLinks.add(currentLinks);
        items.add(takeCurrentBlock());
    }

    elements.add(new BulletPointList(this, line, std::move(items), std::move(itemLinks)));
    // Text inside an item can change the font, so what follows starts with the normal one again.
    currentFont = blockFonts.text;
}

void MarkdownParser::parseEnumeration()
{
    const int line = cursor.getLineNumber();
    juce::Array<juce::AttributedString> items;
    juce::Array<juce::Array<HyperLink>> itemLinks;

    // Moves the collected items out, so each way out of the loop may call this once and must
    // return without adding more.
    auto finish = [&] {
        elements.add(new EnumerationList(this, line, std::move(items), std::move(itemLinks)));
        currentFont = blockFonts.text;
    };

    for (;;)
    {
        if (! juce::CharacterFunctions::isDigit(cursor.peek()))
        {
            finish();
            return;
        }

        // The digits go into a paragraph when no "." follows them, so they are kept aside (as
        // bytes: they become a text only then).
        std::string digits;

        while (juce::CharacterFunctions::isDigit(cursor.peek()))
        {
            // Eight bytes are enough, as a character takes at most four in UTF-8, and the rest
            // stay zero.
            char bytes[8] = {};
            juce::CharPointer_UTF8 writer(bytes);
            writer.write(cursor.peek());
            digits.append(bytes, (size_t) (writer.getAddress() - bytes));
            cursor.advance(1);

            // A blank after a digit is kept with it, so that "12 apples" can be given back to the
            // paragraph as "12 ".
            if (cursor.matchIf(' '))
                digits += ' ';
        }

        if (cursor.peek() != '.')
        {
            // The list is added before the paragraph, so the elements keep the order of the text.
            // If the very first number has no ".", no empty list is left behind.
            if (! items.isEmpty())
                finish();

            parseParagraph(juce::String(juce::CharPointer_UTF8(digits.c_str())));
            return;
        }

        // The number read is dropped here: rows are counted from 1, so a list written as "3." and
        // "4." shows 1 and 2.
        skipTagAndTrailingSpace();
        resetForNewBlock();

        for (;;)
        {
            const auto c = cursor.peek();

            // An item runs on over further lines until the end of the text, an empty line, a digit
            // or a character that can open another block. A digit leads to the next item; the
            // others end the list at the top of the outer loop.
            if (c == 0 || c == '\n' || c == '!' || c == '#' || c == '-' || c == '>' || c == '|' || juce::CharacterFunctions::isDigit(c))
                break;

            parseText();
        }

        itemLinks.add(currentLinks);
        items.add(takeCurrentBlock());
    }
}
} // namespace mivo
