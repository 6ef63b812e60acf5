/*
 * Declares a component that owns a markdown renderer and the viewport showing its output. The
 * inner surface keeps only a reference to its owner and reaches the renderer through it, so it
 * cannot outlive the display.
 */
#pragma once

#include "markdown/rendering/MarkdownRenderer.h"
#include "ui/lookandfeel/ScrollbarFader.h"

namespace mivo
{
/** A scrolling view of one markdown text whose links can be clicked. */
class SimpleMarkdownDisplay : public juce::Component
{
public:
    /** The drawing surface inside the viewport. */
    class InternalComp : public juce::Component
    {
    public:
        explicit InternalComp(SimpleMarkdownDisplay& d) : display(d) {}

        void paint(juce::Graphics& g) override;
        void mouseMove(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;

    private:
        SimpleMarkdownDisplay& display;
    };

    SimpleMarkdownDisplay();
    ~SimpleMarkdownDisplay() override;

    void setText(const juce::String& markdownText);
    void resized() override;

    MarkdownRenderer& getRenderer() noexcept { return renderer; }
    InternalComp& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    // Unrounded height from the last resized() call, and 0 before it.
    float getTotalContentHeight() const noexcept { return totalContentHeight; }

private:
    // Declared before content and therefore destroyed after it, since content draws through this
    // renderer.
    MarkdownRenderer renderer;
    float totalContentHeight = 0.0f;
    juce::Viewport viewport;
    InternalComp content { *this };
    ScrollbarFader fader;
};
} // namespace mivo
