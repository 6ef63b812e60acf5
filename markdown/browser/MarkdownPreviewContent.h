#pragma once

#include "markdown/browser/MarkdownPreview.h"

namespace mivo
{
/** The page inside the browser's viewport: as high as the rendered page, drawing only what is
    visible, or the parse error instead. It takes the mouse on the page: link tooltips and clicks,
    selection drags, back and forward, the context menu and zoom. */
class MarkdownPreview::InternalComponent : public juce::Component,
                                            public MarkdownRenderer::Listener,
                                            public juce::SettableTooltipClient
{
public:
    static constexpr float minZoom = 0.5f;
    static constexpr float maxZoom = 3.0f;

    explicit InternalComponent(MarkdownPreview& owner);
    ~InternalComponent() override;

    /** Shows a markdown text with the preview's resolvers. */
    void setNewText(const juce::String& text, bool scrollToTop);

    /** Zooms the text between 0.5 and 3.0, keeping the line at the top in place. */
    void setZoomFactor(float newZoom);
    float getZoomFactor() const noexcept { return zoomFactor; }

    /** Outlines a box of the page in red and scrolls it 32 pixels below the top. */
    void highlightSearchResult(juce::Rectangle<float> area);

    /** The rendered height at the present width. */
    int getTextHeight();

    void parseFinished(const juce::Result& result) override;
    void scrollRequested(float y) override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify(const juce::MouseEvent& e, float scaleFactor) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    MarkdownPreview& preview;
    MarkdownRenderer& renderer;
    juce::String errorMessage;
    MarkdownStyleData styleData;
    juce::Rectangle<float> searchHighlight;
    juce::Rectangle<int> selectionArea;
    bool textSelectionEnabled = false;

private:
    float zoomFactor = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InternalComponent)
};
} // namespace mivo
