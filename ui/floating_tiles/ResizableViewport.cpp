/*
 * Shows one owned component in a scrolling view and switches between a height set at the bottom
 * edge and an enlarged size derived from the top-level window. Setting content, the toggle button
 * and a resize of the content all lead to maximise() while the toggle is on. The height to go back
 * to lives in storedHeight, which has to be written before maximise() changes the size. Each size
 * change ends in resized(), which places the parts from the bounds alone.
 */
#include "ui/floating_tiles/ResizableViewport.h"

#include "ui/floating_tiles/FloatingTilePopup.h"

namespace mivo
{
ResizableViewport::ResizableViewport(int maxHeight_, bool maximised) : maxHeight(maxHeight_)
{
    maximiseButton = std::make_unique<MivoShapeButton>("maximise", this, *this);
    maximiseButton->enableToggleMode();
    maximiseButton->setToggleStateAndUpdateIcon(maximised, true);

    scrollbarLaf.bg = juce::Colours::transparentBlack;

    addAndMakeVisible(*maximiseButton);
    addAndMakeVisible(viewport);
    addAndMakeVisible(edge);
    edge.setLookAndFeel(&scrollbarLaf);
}

ResizableViewport::~ResizableViewport()
{
    // The viewport deletes the content during member destruction, too late for it to call back
    // into this object.
    if (auto* c = getContent())
        c->removeComponentListener(this);

    // scrollbarLaf is declared after the viewport and the edge and so is destroyed before them;
    // neither may still point to it.
    viewport.getVerticalScrollBar().setLookAndFeel(nullptr);
    edge.setLookAndFeel(nullptr);
}

juce::Path ResizableViewport::createPath(const juce::String&) const
{
    juce::Path p;
    p.startNewSubPath(0.0f, 0.0f);
    p.lineTo(1.0f, 1.0f);
    p.lineTo(0.25f, 1.0f);
    p.lineTo(0.25f, 2.0f);
    p.lineTo(1.0f, 2.0f);
    p.lineTo(0.0f, 3.0f);
    p.lineTo(-1.0f, 2.0f);
    p.lineTo(-0.25f, 2.0f);
    p.lineTo(-0.25f, 1.0f);
    p.lineTo(-1.0f, 1.0f);
    p.closeSubPath();
    return p;
}

void ResizableViewport::setContent(std::unique_ptr<juce::Component> content)
{
    if (content == nullptr)
        return;

    // Has to precede setViewedComponent(), which deletes the old content.
    if (auto* old = getContent())
        old->removeComponentListener(this);

    auto* c = content.release();
    setName(c->getName());
    viewport.setViewedComponent(c, true);
    // With maxHeight 800 the cap is 600: content 1000 high starts at 600, content 300 high at 300.
    storedHeight = juce::jmin(maxHeight * 3 / 4, c->getHeight());
    c->addComponentListener(this);
    viewport.getVerticalScrollBar().setLookAndFeel(&scrollbarLaf);
    viewport.setScrollBarThickness(scrollBarThickness);
    // One thickness is the left margin, the other the scroll bar's own room: content 400 wide
    // gives a wrapper of 424 and a view of 412.
    setSize(c->getWidth() + 2 * scrollBarThickness, storedHeight + bottomStrip);

    if (maximiseButton->getToggleState())
        maximise();
}

void ResizableViewport::maximise()
{
    auto* c = getContent();
    auto* top = getTopLevelComponent();

    if (c == nullptr)
        return;

    const int topWidth = top != nullptr ? top->getWidth() : 0;
    const int topHeight = top != nullptr ? top->getHeight() : 0;
    // The smallest limit wins: content 900, maxHeight 1000 and a window 800 high give min(936,
    // 920, 600) = 600.
    const int h = juce::jmin(c->getHeight() + 36, maxHeight - 80, juce::jmax(0, topHeight - 200));
    const int w = juce::jmin(c->getWidth() + 36, 1720, juce::jmax(0, topWidth - 200));

    setSize(w, h);
    setName(c->getName());

    if (auto* popup = findParentComponentOfClass<FloatingTilePopup>())
    {
        popup->resized();
        popup->repaint();
    }

    edge.setVisible(false);
}

void ResizableViewport::buttonClicked(juce::Button*)
{
    if (maximiseButton->getToggleState())
    {
        storedHeight = getHeight();
        maximise();
    }
    else
    {
        setSize(getWidth(), storedHeight);
        edge.setVisible(true);
    }
}

void ResizableViewport::componentMovedOrResized(juce::Component&, bool, bool wasResized)
{
    // Scrolling moves the content as well, so plain moves are ignored.
    if (wasResized && maximiseButton->getToggleState())
        maximise();
}

void ResizableViewport::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 424 x 618 the view gets 412 x 600 at x 12, and the button 16 x 16 at (407, 601). The jmin
    // and jmax calls keep extents from going negative in tiny bounds.
    const int d = juce::jmin(w, scrollBarThickness);
    const int a = w - d;
    const int m = juce::jmin(h, bottomStrip);
    const int e = juce::jmin(a, m);

    maximiseButton->setBounds(w - e + 1, h - m + 1, juce::jmax(0, e - 2), juce::jmax(0, m - 2));
    edge.setBounds(d + 5, h - m + 5, juce::jmax(0, a - e - 10), juce::jmax(0, m - 10));
    viewport.setBounds(d, 0, a, h - m);
}
} // namespace mivo
