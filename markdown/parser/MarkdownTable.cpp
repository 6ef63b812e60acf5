/*
 * Turns "|" tables into page elements that can be measured, drawn and written as HTML. parseTable
 * reads the header, separator and body lines into cells and lengths and adds one MarkdownTable,
 * whose constructor moves the cells into rows. getHeightForWidth then gives each cell its layout
 * or image and its place, and draw works from these stored results, so the height has to be
 * requested before drawing. The HTML output uses just the parsed contents and needs no layout.
 */
#include "markdown/parser/MarkdownTable.h"

#include "markdown/parser/Markdown2HtmlConverter.h"

namespace mivo
{
namespace
{
// Marks fixed column widths in the same int as relative lengths: ":150" in the separator line is
// stored as 100150 and gives 150 pixels, while "---" is stored as 3 and counts as a share.
constexpr int fixedWidthBase = 100000;
}

// Pairs cells with column lengths by position. Cells beyond the last length get length 0, and
// lengths without a cell are ignored. The cells' contents are moved out, so the passed array is
// spent afterwards.
MarkdownParser::MarkdownTable::Row MarkdownParser::MarkdownTable::makeRow(juce::Array<TableCell>&& cells,
                                                                          const juce::Array<int>& lengths, int rowIndex)
{
    Row row;
    row.rowIndex = rowIndex;
    // A cell carries the room of its layout: one allocation for the row.
    row.cells.reserve((size_t) cells.size());

    for (int i = 0; i < cells.size(); ++i)
    {
        Cell c;
        c.content = std::move(cells.getReference(i).content);
        c.imageURL = std::move(cells.getReference(i).imageURL);
        c.cellLinks = std::move(cells.getReference(i).cellLinks);
        c.cellLinks.minimiseStorageOverheads();
        c.index = i;
        c.length = i < lengths.size() ? lengths[i] : 0;
        row.cells.push_back(std::move(c));
    }

    return row;
}

// Copies both arrays and hands the copies to the moving constructor, so the caller's cells stay
// intact.
MarkdownParser::MarkdownTable::MarkdownTable(MarkdownParser* p, int line, const juce::Array<TableCell>& headerCells,
                                             const juce::Array<int>& lengths, const juce::Array<juce::Array<TableCell>>& bodyRows)
    : MarkdownTable(p, line, juce::Array<TableCell>(headerCells), lengths, juce::Array<juce::Array<TableCell>>(bodyRows))
{
}

// The parser must not be null, as its style is copied here. The header row has index -1 and body
// rows count from 0.
MarkdownParser::MarkdownTable::MarkdownTable(MarkdownParser* p, int line, juce::Array<TableCell>&& headerCells,
                                             const juce::Array<int>& lengths, juce::Array<juce::Array<TableCell>>&& bodyRows)
    : Element(p, line), headers(makeRow(std::move(headerCells), lengths, -1)), styleData(p->styleData)
{
    rows.ensureStorageAllocated(bodyRows.size());

    for (int i = 0; i < bodyRows.size(); ++i)
        rows.add(makeRow(std::move(bodyRows.getReference(i)), lengths, i));

    // Kept as long as the page: without the spare room an array grows with.
    rows.minimiseStorageOverheads();
}

// Relative lengths share the table width: 3 and 5 (total 8) at width 800 give 300 and 500. A
// stored 100200 gives 200 at any table width.
float MarkdownParser::MarkdownTable::getColumnWidth(int length, int totalLength, float tableWidth)
{
    if (length > fixedWidthBase)
        return (float) (length - fixedWidthBase);

    // The total is 0 when a row has no relative lengths; this keeps the division below from
    // dividing by zero.
    if (totalLength < 1)
        return 0.0f;

    return (float) length / (float) totalLength * tableWidth;
}

// Places the row's cells from left to right and advances y by the row height. The caller passes
// the same y through header and body, so it holds the height of all rows above.
void MarkdownParser::MarkdownTable::layoutRow(Row& row, float width, float& y)
{
    // Both values are built up below, so they start again at each new width. Fixed widths stay out
    // of the total, or one of them would shrink the relative columns to almost nothing.
    row.height = 0.0f;
    row.totalLength = 0;

    for (const auto& c : row.cells)
        if (c.length <= fixedWidthBase)
            row.totalLength += c.length;

    float x = 0.0f;

    for (auto& cell : row.cells)
    {
        const auto cw = getColumnWidth(cell.length, row.totalLength, width);
        const auto tw = cw - 2.0f * row.cellInset;
        auto layout = std::make_shared<MarkdownTextLayout>(cell.content, tw);
        // The style has to be set before the layout is stored, since the cell keeps it as const.
        layout->styleData = parent->styleData;
        float h = 0.0f;

        // An image is resolved for a cell without text only. If it is not valid the content height
        // is 0, and the insets alone still make the row 16 high.
        if (cell.content.getText().isNotEmpty())
            h = layout->getTotalHeight();
        else
        {
            cell.img = parent->resolveImage(cell.imageURL, tw - 4.0f);
            h = cell.img.isValid() ? (float) cell.img.getHeight() : 0.0f;
        }

        row.height = juce::jmax(row.height, 2.0f * row.cellInset + h);
        layout->shiftY(2.0f * row.cellInset + 10.0f);
        layout->shiftX(x + row.cellInset);
        // Adding y makes the link areas relative to the table, whereas cell.area below stays
        // relative to its row.
        layout->updateHyperLinkAreas(cell.cellLinks, 2.0f * row.cellInset + y);
        cell.l = std::move(layout);
        // The height is the tallest so far, so an earlier cell may hold less than the final row
        // height. Drawing takes just the horizontal values from this area.
        cell.area = { x, 0.0f, cw, row.height };
        x += cw;
    }

    y += row.height;
}

// Lays out again only when the width changes; otherwise the layouts, images and links of the last
// call stay in use. The cached width starts at -1, so a first request with a real width does the
// work.
float MarkdownParser::MarkdownTable::getHeightForWidth(float width)
{
    if (width == cachedWidth)
        return cachedHeight;

    cachedWidth = width;
    // The links of each cell are added again below; without clearing, every new width would leave
    // duplicates with old positions.
    hyperLinks.clearQuick();
    float y = 0.0f;

    layoutRow(headers, width, y);

    for (const auto& c : headers.cells)
        hyperLinks.addArray(c.cellLinks);

    // The 20 is the 10 pixels that draw takes off at the top and at the bottom. A header of 40 and
    // two rows of 30 give 120.
    float height = 20.0f + headers.height;

    for (auto& row : rows)
    {
        layoutRow(row, width, y);

        for (const auto& c : row.cells)
            hyperLinks.addArray(c.cellLinks);

        height += row.height;
    }

    cachedHeight = height;
    return height;
}

void MarkdownParser::MarkdownTable::drawRow(juce::Graphics& g, const Row& row, juce::Rectangle<float> rowArea, float shift)
{
    // The layouts already contain their column's x from layoutRow, so text cells share the row's
    // origin. Images carry no such shift and add cell.area's x themselves.
    for (const auto& cell : row.cells)
    {
        if (! cell.img.isValid())
        {
            if (cell.l)
                cell.l->drawShifted(g, { rowArea.getX(), rowArea.getY() - shift });
        }
        else
        {
            // JUCE draws images with the current opacity, and the line colour set before may be
            // translucent. The image is then centred: 60 pixels in a 100 pixel cell start 20 from
            // its left edge.
            g.setOpacity(1.0f);
            g.drawImageAt(cell.img, (int) (rowArea.getX() + cell.area.getX() + (cell.area.getWidth() - (float) cell.img.getWidth()) * 0.5f),
                          (int) (rowArea.getY() + (rowArea.getHeight() - (float) cell.img.getHeight()) * 0.5f));
        }
    }
}

void MarkdownParser::MarkdownTable::draw(juce::Graphics& g, juce::Rectangle<float> area)
{
    area.removeFromTop(juce::jmin(10.0f, area.getHeight()));
    area.removeFromBottom(juce::jmin(10.0f, area.getHeight()));
    const auto x = area.getX(), t = area.getY(), w = area.getWidth(), H = area.getHeight();

    g.setColour(styleData.tableBgColour);
    g.fillRect(area);

    const auto hh = juce::jmin(H, headers.height);
    g.setColour(styleData.tableHeaderBgColour);
    g.fillRect(juce::Rectangle<float>(x + 1.0f, t + 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, hh - 2.0f)));

    g.setColour(styleData.tableLineColour);
    g.drawRect(juce::Rectangle<float>(x, t, w, hh), 1.0f);

    const auto bodyTop = t + hh;
    const auto bodyHeight = area.getBottom() - bodyTop;

    // Lines are filled one pixel wide at whole pixel positions, which keeps them from blurring
    // across two pixels.
    auto vertical = [&](float lx) {
        if (bodyHeight > 0.0f)
            g.fillRect(juce::Rectangle<float>(lx, bodyTop, 1.0f, bodyHeight));
    };

    auto horizontal = [&](float ly) {
        if (w > 0.0f)
            g.fillRect(juce::Rectangle<float>(x, ly, w, 1.0f));
    };

    vertical((float) (int) x);

    // The size is cast before 1 is subtracted: for an empty header an unsigned 0 - 1 would wrap to
    // a huge number. The last column is left out because the right border closes it.
    for (int i = 0; i < (int) headers.cells.size() - 1; ++i)
        vertical((float) (int) (x + headers.cells[(size_t) i].area.getRight()));

    vertical((float) ((int) (x + w) - 1));

    // Moves text up for small fonts and down for large ones: size 18 gives 2 up, size 24 gives 4
    // down.
    const auto shift = 20.0f - styleData.fontSize;
    drawRow(g, headers, { x, t, w, hh }, shift);

    if (headers.cells.empty())
        horizontal((float) (int) bodyTop);

    auto rowTop = bodyTop;

    for (const auto& row : rows)
    {
        // Rows are cut to the space left, so in an area that is too short the remaining rows get
        // height 0 instead of running past the bottom.
        const auto rh = juce::jmin(area.getBottom() - rowTop, row.height);
        drawRow(g, row, { x, rowTop, w, rh }, shift);
        // Set again for each row because drawRow changes the graphics state.
        g.setColour(styleData.tableLineColour);
        horizontal((float) (int) (rowTop + rh));
        rowTop += rh;
    }
}

void MarkdownParser::MarkdownTable::addImageLinks(juce::Array<MarkdownLinkRecord>& links)
{
    for (const auto& c : headers.cells)
        if (c.imageURL.getType() != MarkdownLinkRecord::Invalid)
            links.add(c.imageURL);

    for (const auto& row : rows)
        for (const auto& c : row.cells)
            if (c.imageURL.getType() != MarkdownLinkRecord::Invalid)
                links.add(c.imageURL);
}

juce::String MarkdownParser::MarkdownTable::generateHtml() const
{
    std::string html;
    appendHtml(html);
    return Markdown2HtmlConverter::toHtmlString(html);
}

void MarkdownParser::MarkdownTable::appendHtml(std::string& html) const
{
    using H = Markdown2HtmlConverter;
    // One counter runs through all text cells, header first, and does not restart per cell.
    int counter = 0;

    H::appendOpeningTag(html, "table");
    H::appendOpeningTag(html, "thead");

    for (const auto& c : headers.cells)
    {
        H::appendOpeningTag(html, "td");
        H::appendTextHtml(html, c.content, counter);
        H::appendClosingTag(html, "td");
    }

    H::appendClosingTag(html, "thead");

    for (const auto& row : rows)
    {
        H::appendOpeningTag(html, "tr");

        for (const auto& c : row.cells)
        {
            H::appendOpeningTag(html, "td");

            if (c.imageURL.getType() != MarkdownLinkRecord::Invalid)
                H::appendImageTag(html, c.imageURL);
            else
                H::appendTextHtml(html, c.content, counter);

            H::appendClosingTag(html, "td");
        }

        H::appendClosingTag(html, "tr");
    }

    H::appendClosingTag(html, "table");
}

//==============================================================================
void MarkdownParser::parseTable()
{
    const int line = cursor.getLineNumber();
    juce::Array<TableCell> headerCells;

    auto atLineEnd = [this] {
        const auto c = cursor.peek();
        return c == '\n' || c == '\r' || c == 0;
    };

    bool first = true;

    while (! atLineEnd())
    {
        skipTagAndTrailingSpace();

        // A "-" or "=" right after the first "|" means there is no header row; the rest of this
        // line is then read as the separator.
        if (first && (cursor.peek() == '-' || cursor.peek() == '='))
            break;

        first = false;
        // Each cell starts with a fresh block, so text and links of the previous one do not end up
        // in it.
        resetForNewBlock();
        TableCell cell;

        if (isImageLink())
        {
            juce::String name, url;
            parseImageLink(name, url);
            cell.imageURL = MarkdownLinkRecord(juce::File(), url);
        }
        else
        {
            parseText();
            fitCurrentBlockText();
            // Set after the text is complete, so the whole header cell becomes bold whatever fonts
            // its parts had.
            currentBlock.setFont(blockFonts.bold);
            cell.content = std::move(currentBlock);
        }

        cell.cellLinks = currentLinks;

        // Pieces with neither text nor image, such as the one after a closing "|", make no cell.
        if (cell.imageURL.getType() != MarkdownLinkRecord::Invalid || cell.content.getText().isNotEmpty())
            headerCells.add(std::move(cell));
    }

    if (! cursor.advanceIfNotAtEnd())
        throw juce::String("Table lines needed");

    juce::Array<int> lengths;

    while (! atLineEnd())
    {
        resetCurrentBlock();
        parseText();
        const auto raw = getCurrentBlock().getText();
        const auto text = raw.trim();
        int length = 0;

        // Without a colon the trimmed text may hold only "-", "=", "_" and spaces, and its
        // character count is the relative length.
        if (! text.containsChar(':'))
        {
            if (! text.containsOnly("-=_ "))
                throw juce::String("Table lines illegal text: " + raw);

            length = text.length();
        }
        else
            length = fixedWidthBase + text.fromFirstOccurrenceOf(":", false, false).getIntValue();

        // Empty pieces give 0 and are skipped, as empty cells are, so that lengths and cells pair
        // up by index.
        if (length != 0)
            lengths.add(length);
    }

    if (! cursor.advanceIfNotAtEnd())
        throw juce::String("No table rows defined");

    juce::Array<juce::Array<TableCell>> bodyRows;

    // The table ends at the first line that does not start with "|". This relies on parseTableRow
    // leaving the cursor behind its line end.
    while (cursor.peek() == '|')
        bodyRows.add(parseTableRow());

    elements.add(new MarkdownTable(this, line, std::move(headerCells), lengths, std::move(bodyRows)));
}

juce::Array<MarkdownParser::TableCell> MarkdownParser::parseTableRow()
{
    juce::Array<TableCell> cells;

    for (;;)
    {
        const auto c = cursor.peek();

        if (c == '\n' || c == '\r' || c == 0)
            break;

        skipTagAndTrailingSpace();
        resetForNewBlock();
        TableCell cell;

        if (isImageLink())
        {
            juce::String name, url;
            parseImageLink(name, url);
            cell.imageURL = MarkdownLinkRecord(juce::File(), url);
        }
        else
        {
            parseText();
            cell.content = takeCurrentBlock();
        }

        cell.cellLinks = currentLinks;

        if (cell.imageURL.getType() != MarkdownLinkRecord::Invalid || cell.content.getText().isNotEmpty())
            cells.add(std::move(cell));
    }

    // Unlike the header and separator lines, a body row may be the last thing in the text, so
    // reaching the end here is no error.
    cursor.advanceIfNotAtEnd();
    return cells;
}
} // namespace mivo
