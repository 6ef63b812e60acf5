#pragma once

#include "markdown/parser/MarkdownParser.h"

#include <memory>

namespace mivo
{
/** A paragraph of running text. */
class MarkdownParser::TextBlock : public Element
{
public:
    TextBlock(MarkdownParser* p, int line, juce::AttributedString s);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 10; }
    void searchInContent(const juce::String& s) override { searchInStyledText(content, s); }
    juce::String getTextToCopy() const override { return content.getText(); }
    juce::String generateHtml() const override;
    void appendHtml(std::string& html) const override;

    juce::AttributedString content;
    // Built by the first height request, apart from the element: a parsed page keeps thousands
    // of elements that are never laid out.
    std::unique_ptr<MarkdownTextLayout> l;
    float gap = 5.0f;
    float cachedWidth = -1.0f;
    float cachedHeight = -1.0f;
};

/** A heading of one to four "#", optionally with an icon before its text. */
class MarkdownParser::Headline : public Element
{
public:
    Headline(MarkdownParser* p, int line, int level, const juce::String& imageURL, const juce::AttributedString& s, bool isFirst);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override;
    void searchInContent(const juce::String& s) override { searchInStyledText(content, s); }
    void addImageLinks(juce::Array<MarkdownLinkRecord>& links) override;
    juce::String getTextToCopy() const override { return content.getText(); }
    juce::String generateHtml() const override;
    void appendHtml(std::string& html) const override;

    /** The height of a level's font for a text size. */
    static float getFontHeight(int level, float fontSize);

    float anchorY = 0.0f;
    juce::String anchorURL;
    juce::AttributedString content;
    // Built by the first height request, apart from the element: a parsed page keeps thousands
    // of elements that are never laid out.
    std::unique_ptr<MarkdownTextLayout> l;
    int level = 1;
    bool isFirst = false;
    MarkdownLinkRecord imageURL;
    juce::Image img;

private:
    float getMarginTop() const;
};

/** One ">" line drawn on a grey panel with a bar at its left. */
class MarkdownParser::Comment : public Element
{
public:
    Comment(MarkdownParser* p, int line, juce::AttributedString s);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return (int) getMargin(); }
    void searchInContent(const juce::String& s) override;
    juce::String getTextToCopy() const override { return content.getText(); }
    juce::String generateHtml() const override;
    void appendHtml(std::string& html) const override;

    float marginFactor = 12.0f;
    float cachedWidth = -1.0f;
    float cachedHeight = -1.0f;
    // Built by the first height request, apart from the element: a parsed page keeps thousands
    // of elements that are never laid out.
    std::unique_ptr<MarkdownTextLayout> l;
    juce::AttributedString content;

private:
    float getMargin() const { return marginFactor * parent->getStyleData().fontSize / 17.0f; }
};
} // namespace mivo
