#pragma once

#include "markdown/parser/MarkdownParser.h"

namespace mivo
{
/** An image link on a line of its own, drawn with what the image providers give. With the
    interface library a GIF also gets a player placeholder (ImageWithPlayer). */
class MarkdownParser::ImageElement : public Element
{
public:
    ImageElement(MarkdownParser* p, int line, const juce::String& imageName, const juce::String& url);
    ~ImageElement() override;

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 30; }
    void addImageLinks(juce::Array<MarkdownLinkRecord>& links) override { links.add(imageURL); }
    juce::String getTextToCopy() const override { return imageName; }
    juce::String generateHtml() const override;
    void appendHtml(std::string& html) const override;

    bool isGif = false;
    juce::Image img;
    float cachedWidth = -1.0f;
    juce::String imageName;
    MarkdownLinkRecord imageURL;
};
} // namespace mivo
