#pragma once

#include "ui/lookandfeel/ScrollbarFader.h"
#include "ui/widgets/MivoShapeButton.h"
#include "toolkit/graphics/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** Wraps a component too tall for a tile popup in a scrolling view: the bottom edge drags the
    height, and the toggle at the bottom right grows the view to the largest size the window
    allows. The wrapper owns the content. */
class ResizableViewport : public juce::Component,
                          public PathFactory,
                          public juce::Button::Listener,
                          public juce::ComponentListener
{
public:
    static constexpr int scrollBarThickness = 12;
    static constexpr int bottomStrip = 18;

    ResizableViewport(int maxHeight, bool maximised);
    ~ResizableViewport() override;

    void setContent(std::unique_ptr<juce::Component> content);
    juce::Component* getContent() const { return viewport.getViewedComponent(); }

    void maximise();

    /** Every name gives the up-down double arrow. */
    juce::Path createPath(const juce::String& name) const override;

    void buttonClicked(juce::Button* b) override;
    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void resized() override;

    juce::ResizableEdgeComponent& getEdge() noexcept { return edge; }
    MivoShapeButton& getMaximiseButton() noexcept { return *maximiseButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    int getStoredHeight() const noexcept { return storedHeight; }

private:
    juce::ResizableEdgeComponent edge { this, nullptr, juce::ResizableEdgeComponent::bottomEdge };
    juce::Viewport viewport;
    ScrollbarFader::Laf scrollbarLaf;
    std::unique_ptr<MivoShapeButton> maximiseButton;
    const int maxHeight;
    int storedHeight = 0;

    JUCE_DECLARE_NON_COPYABLE(ResizableViewport)
};
} // namespace mivo
