/*
 * Extends the image element with a player component that is created on demand. Construction is
 * inherited unchanged, so the player pointer starts null and createComponent fills it for a GIF.
 */
#pragma once

#include "markdown/parser/MarkdownImageElement.h"
#include "markdown/rendering/ViewportWithScrollCallback.h"

namespace mivo
{
/** An image element that gives a GIF a player placeholder with a play symbol over it. */
class MarkdownParser::ImageWithPlayer : public ImageElement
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

        // Bound at construction and never reseated, so a player cannot be moved to another
        // element.
        ImageElement& element;
    };

    using ImageElement::ImageElement;
    ~ImageWithPlayer() override;

    juce::Component* createComponent(int maxWidth) override;

    // Owns the component that createComponent hands out as a raw pointer; destroying the element
    // destroys it too.
    std::unique_ptr<GifPlayer> gifPlayer;
};
} // namespace mivo
