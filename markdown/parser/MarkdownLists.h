#pragma once

#include "markdown/parser/MarkdownParser.h"

#include <memory>

namespace mivo
{
/** Lines that start with "-", each row drawn after a bullet in an indent of 1.2 font sizes. */
class MarkdownParser::BulletPointList : public Element
{
public:
    struct Row
    {
        juce::AttributedString content;
        // Built by the first height request: an idle layout would cost its glyph storage, and
        // kept apart so that the rows stay a small allocation.
        std::shared_ptr<const MarkdownTextLayout> l;
        juce::Array<HyperLink> links;
    };

    BulletPointList(MarkdownParser* p, int line, const juce::Array<juce::AttributedString>& items,
                    const juce::Array<juce::Array<HyperLink>>& itemLinks);

    /** Takes the rows over instead of copying them. */
    BulletPointList(MarkdownParser* p, int line, juce::Array<juce::AttributedString>&& items,
                    juce::Array<juce::Array<HyperLink>>&& itemLinks);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 10; }
    void searchInContent(const juce::String& s) override;
    juce::String getTextToCopy() const override;
    juce::String generateHtml() const override;
    void appendHtml(std::string& html) const override;
    virtual const char* getListTag() const { return "ul"; }

    float verticalMargin = 8.0f;
    float rowGap = 10.0f;
    juce::Array<Row> rows;
    float cachedWidth = -1.0f;
    float cachedHeight = -1.0f;

protected:
    float getIndent() const { return parent->getStyleData().fontSize * 1.2f; }
    virtual void drawMarker(juce::Graphics& g, juce::Rectangle<float> area, float rowTop, float rowHeight, int index);
};

/** Lines that start with a number and ".", numbered 1., 2., ... whatever the text wrote. */
class MarkdownParser::EnumerationList : public BulletPointList
{
public:
    using BulletPointList::BulletPointList;

    juce::String getTextToCopy() const override;
    const char* getListTag() const override { return "ol"; }

protected:
    void drawMarker(juce::Graphics& g, juce::Rectangle<float> area, float rowTop, float rowHeight, int index) override;
};
} // namespace mivo
