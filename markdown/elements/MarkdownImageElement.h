/*
 * Holds one image link of a page as its label, link record and picture, and answers the calls for
 * drawing, height, copying, link collection and HTML. For a GIF it can also own a child component
 * that draws the play symbol and reacts to the mouse. That child refers back to its element, so
 * the two share one lifetime.
 */
#pragma once

#include "markdown/parser/MarkdownParser.h"
#include "markdown/rendering/ViewportWithScrollCallback.h"

namespace mivo
{
/** An image link on a line of its own, drawn with what the image providers give. A GIF gets a
    player placeholder with a play symbol over it. */
class MarkdownParser::ImageElement : public Element
{
public:
    class GifPlayer : public juce::Component, public ViewportWithScrollCallback::Listener
    {
    public:
        explicit GifPlayer(ImageElement& e) : element(e) {}

        void paint(juce::Graphics& g) override;
        void mouseEnter(const juce::MouseEvent&) override { setMouseCursor(juce::MouseCursor::PointingHandCursor); }
        void mouseExit(const juce::MouseEvent&) override { setMouseCursor(juce::MouseCursor::NormalCursor); }
        void mouseDown(const juce::MouseEvent&) override;
        void viewScrolled(juce::Rectangle<int>) override {}

        // A plain reference: the player must not be used after its element is gone.
        ImageElement& element;
    };

    ImageElement(MarkdownParser* p, int line, const juce::String& imageName, const juce::String& url);
    ~ImageElement() override;

    void draw(juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth(float width) override;
    int getTopMargin() const override { return 30; }
    juce::Component* createComponent(int maxWidth) override;
    // Appends, so links gathered from earlier elements stay in the array.
    void addImageLinks(juce::Array<MarkdownLinkRecord>& links) override { links.add(imageURL); }
    juce::String getTextToCopy() const override { return imageName; }
    juce::String generateHtml() const override;
    void appendHtml(std::string& html) const override;

    std::unique_ptr<GifPlayer> gifPlayer;
    bool isGif = false;
    juce::Image img;
    // Starts below zero, so it equals no real width until one is stored.
    float cachedWidth = -1.0f;
    juce::String imageName;
    MarkdownLinkRecord imageURL;
};
} // namespace mivo
