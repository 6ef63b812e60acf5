#pragma once

#include "markdown/parser/MarkdownParser.h"

#include <memory>
#include <vector>

namespace mivo
{
/** A "|" table: a header row, a separator line that fixes the column widths (relative lengths,
    or 100000 + pixels after a colon) and body rows of text or image cells. */
class MarkdownParser::MarkdownTable : public Element
{
public:
    struct Cell
    {
        juce::AttributedString content;
        // Built by the first height request: an idle layout would cost its glyph storage, and
        // kept apart so that a row of cells stays a small allocation.
        std::shared_ptr<const MarkdownTextLayout> l;
        MarkdownLinkRecord imageURL;
        int index = 0;
        juce::Rectangle<float> area;
        int length = 0;
        juce::Image img;
        juce::Array<HyperLink> cellLinks;
    };

    struct Row
    {
        float cellInset = 8.0f;
        // Sized once for the row's cells: a page keeps thousands of rows.
        std::vector<Cell> cells;
        int rowIndex = -1;
        float height = -1.0f;
        int totalLength = 0;
    };

    MarkdownTable(MarkdownParser* p, int line, const juce::Array<TableCell>& headerCells, const juce::Array<int>& lengths,
                  const juce::Array<juce::Array<TableCell>>& bodyRows);

    /** Takes the cells over instead of copying them. */
    MarkdownTable(MarkdownParser* p, int line, juce::Array<TableCell>&& headerCells, const juce::Array<int>& lengths,
                  juce::Array<juce::Array<TableCell>>&& bodyRows);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 10; }
    void addImageLinks(juce::Array<MarkdownLinkRecord>& links) override;
    juce::String getTextToCopy() const override { return "Table"; }
    juce::String generateHtml() const override;
    void appendHtml(std::string& html) const override;

    /** The pixel width of a column length at a table width. */
    static float getColumnWidth(int length, int totalLength, float tableWidth);

    Row headers;
    juce::Array<Row> rows;
    float cachedWidth = -1.0f;
    float cachedHeight = -1.0f;
    MarkdownStyleData styleData;

private:
    /** The cells' texts, images and links move into the row. */
    static Row makeRow(juce::Array<TableCell>&& cells, const juce::Array<int>& lengths, int rowIndex);
    void layoutRow(Row& row, float width, float& y);
    void drawRow(juce::Graphics& g, const Row& row, juce::Rectangle<float> rowArea, float shift);
};
} // namespace mivo
