#pragma once

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
/** A paragraph of running text. */
class MarkdownParser::TextBlock : public Element
{
public:
    TextBlock(MarkdownParser* p, int line, const juce::AttributedString& s);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override;
    juce::String getTextToCopy() const override { return content.getText(); }

    juce::AttributedString content;
    MarkdownTextLayout l { {}, 0.0f };
    float gap = 5.0f;
    float cachedWidth = -1.0f;
    float cachedHeight = -1.0f;
};

/** A heading of one to four "#". */
class MarkdownParser::Headline : public Element
{
public:
    Headline(MarkdownParser* p, int line, int level, const juce::String& text, bool isFirst);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override;
    juce::String getTextToCopy() const override { return content.getText(); }

    /** The height of a level's font for a text size. */
    static float getFontHeight(int level, float fontSize);

    float anchorY = 0.0f;
    juce::String anchorURL;
    juce::AttributedString content;
    MarkdownTextLayout l { {}, 0.0f };
    int level = 1;
    bool isFirst = false;
};

/** An image link on a line of its own, drawn with what the image providers give. */
class MarkdownParser::ImageElement : public Element
{
public:
    ImageElement(MarkdownParser* p, int line, const juce::String& imageName, const juce::String& url);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 5; }
    void addImageLinks(juce::Array<MarkdownLinkRecord>& links) override { links.add(imageURL); }
    juce::String getTextToCopy() const override { return imageName; }

    juce::String imageName;
    MarkdownLinkRecord imageURL;
    juce::Image img;
};

/** Lines that start with "-", each drawn after a bullet. */
class MarkdownParser::BulletPointList : public Element
{
public:
    BulletPointList(MarkdownParser* p, int line, juce::Array<juce::AttributedString> items);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override;
    juce::String getTextToCopy() const override;

    juce::Array<juce::AttributedString> items;
    juce::Array<MarkdownTextLayout> layouts;
    float cachedWidth = -1.0f;
    float cachedHeight = 0.0f;
};

/** Lines between two "```" lines, in the code font on a code background. */
class MarkdownParser::CodeBlock : public Element
{
public:
    CodeBlock(MarkdownParser* p, int line, const juce::String& code);

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 10; }
    juce::String getTextToCopy() const override { return code; }

    juce::String code;
};
} // namespace mivo
