/*
 * Shows rendered markdown in a viewport and turns mouse events into link actions. The renderer
 * computes the height for the available width, the content component takes that size, and painting
 * and hit tests pass the same bounds, so links react where they are drawn.
 */
#include "markdown/rendering/SimpleMarkdownDisplay.h"

namespace mivo
{
SimpleMarkdownDisplay::SimpleMarkdownDisplay()
{
    // False leaves ownership here: content is a member and the viewport must not delete it.
    viewport.setViewedComponent(&content, false);
    addAndMakeVisible(viewport);
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    fader.addScrollBar(viewport.getVerticalScrollBar());
    viewport.setScrollBarThickness(14);
}

SimpleMarkdownDisplay::~SimpleMarkdownDisplay()
{
    // Both links to content are cut before the members go, as content is destroyed ahead of the
    // viewport and the renderer.
    renderer.setHostComponent(nullptr);
    viewport.setViewedComponent(nullptr, false);
}

void SimpleMarkdownDisplay::setText(const juce::String& markdownText)
{
    renderer.setText(markdownText);
    renderer.setHostComponent(&content);
    // Sizes the content for the new text, so the element components are placed after the layout
    // has been computed.
    resized();
    renderer.placeElementComponents();
}

void SimpleMarkdownDisplay::resized()
{
    viewport.setBounds(getLocalBounds());
    // The bar's thickness is always taken off, so the text does not wrap anew when the bar
    // appears.
    const auto w = (float) (getWidth() - viewport.getScrollBarThickness());
    const auto h = renderer.getHeightForWidth(w, true);
    totalContentHeight = h;
    content.setSize((int) w, (int) h);
    repaint();
}

void SimpleMarkdownDisplay::InternalComp::paint(juce::Graphics& g)
{
    display.renderer.draw(g, getLocalBounds().toFloat(), {});
}

void SimpleMarkdownDisplay::InternalComp::mouseMove(const juce::MouseEvent& e)
{
    const auto link = display.renderer.getHyperLinkForPosition(e.position, getLocalBounds().toFloat());
    setMouseCursor(link.url.getType() != MarkdownLinkRecord::Invalid ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SimpleMarkdownDisplay::InternalComp::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        display.renderer.navigateFromMouseEvent(e, getLocalBounds().toFloat(), {});
}
} // namespace mivo
