/*
 * Shows the rendered page and turns mouse input on it into navigation, selection, zoom and a
 * context menu. Text goes to the renderer shared with the preview, and the result comes back
 * through parseFinished, which sizes this component to the page and tells the tree which page is
 * open. Scrolling goes through scrollRequested, which moves the enclosing viewport unless the
 * renderer blocks it. A change of size lays the page out again, and paint hands the renderer the
 * area the viewport last reported.
 */
#include "markdown/browser/MarkdownPreviewContent.h"

#include "markdown/browser/MarkdownDatabaseTreeview.h"

namespace mivo
{
MarkdownPreview::InternalComponent::InternalComponent(MarkdownPreview& owner)
    : preview(owner), renderer(owner.renderer)
{
}

MarkdownPreview::InternalComponent::~InternalComponent()
{
    // The preview declares the renderer before this component, so the renderer outlives it and
    // must not keep it as a listener.
    renderer.removeListener(this);
}

void MarkdownPreview::InternalComponent::setNewText(const juce::String& text, bool scrollToTop)
{
    searchHighlight = {};
    // Style and listener go in before the text, so that the parse already uses the style and
    // reports to parseFinished.
    renderer.setStyleData(styleData);
    renderer.addListener(this);

    // The resolvers go in before the text, so that its one parse already uses them.
    preview.addResolversTo(renderer);
    renderer.setText(text);

    if (getWidth() > 0)
        renderer.getHeightForWidth((float) getWidth());

    // Read here as well, because parseFinished leaves before storing an error while the component
    // has no width.
    errorMessage = renderer.getParseResult().getErrorMessage();

    if (scrollToTop)
        scrollRequested(0.0f);

    repaint();
}

void MarkdownPreview::InternalComponent::parseFinished(const juce::Result& result)
{
    // The viewport is hidden only when the holder is empty and there is no text either; a text set
    // by hand still shows without a database.
    preview.viewport.setVisible(! (preview.getHolder().nothingInHere() && renderer.getCurrentText().isEmpty()));

    if (getWidth() == 0)
        return;

    if (result.failed())
    {
        errorMessage = result.getErrorMessage();
    }
    else
    {
        errorMessage = {};
        searchHighlight = {};

        if (preview.toc != nullptr)
            preview.toc->setCurrentFile(renderer.getLastLink());

        const auto h = renderer.getHeightForWidth((float) getWidth());
        renderer.setHostComponent(this);
        // A changed height makes setBounds call resized, so the element components are placed once
        // more afterwards, against the final bounds.
        setBounds(getX(), getY(), getWidth(), (int) h);
        renderer.placeElementComponents();

        // Only a page opened without an anchor starts at the top; otherwise this would undo the
        // jump to the anchor made in resized.
        if (renderer.getLastLink().toString(MarkdownLinkRecord::AnchorText).isEmpty())
            scrollRequested(0.0f);
    }

    repaint();
}

void MarkdownPreview::InternalComponent::scrollRequested(float y)
{
    // setZoomFactor blocks requests while it changes the layout, so that the anchor jump in
    // resized does not move the page.
    if (renderer.areScrollRequestsBlocked())
        return;

    if (auto* vp = findParentComponentOfClass<juce::Viewport>())
        vp->setViewPosition(0, (int) y);
}

int MarkdownPreview::InternalComponent::getTextHeight()
{
    return (int) renderer.getHeightForWidth((float) getWidth());
}

void MarkdownPreview::InternalComponent::highlightSearchResult(juce::Rectangle<float> area)
{
    searchHighlight = area;
    // A box at y 100 scrolls the page to 68; one at y 20 would give -12 and is held at 0.
    scrollRequested(juce::jmax(0.0f, area.getY() - 32.0f));
    repaint();
}

void MarkdownPreview::InternalComponent::resized()
{
    if (getWidth() == 0)
        return;

    renderer.placeElementComponents();
    renderer.getHeightForWidth((float) getWidth());
    renderer.relayoutAndNotify();
    renderer.jumpToCurrentAnchor();
}

void MarkdownPreview::InternalComponent::paint(juce::Graphics& g)
{
    g.fillAll(styleData.bgColour);

    juce::Rectangle<int> visibleArea;

    // Until a scroll has been reported the last area is empty, and the viewport is asked directly.
    if (auto* vp = findParentComponentOfClass<CustomViewport>())
        visibleArea = vp->getLastVisibleArea().isEmpty() ? vp->getViewArea() : vp->getLastVisibleArea();

    // An error replaces the page and is centred in the visible part, so it can be read at any
    // scroll position.
    if (errorMessage.isNotEmpty())
    {
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(14.0f));
        g.drawText(errorMessage, visibleArea.toFloat(), juce::Justification::centred, true);
        return;
    }

    const auto h = renderer.getHeightForWidth((float) getWidth());
    renderer.draw(g, { 0.0f, 0.0f, (float) getWidth(), h }, visibleArea);

    if (! selectionArea.isEmpty())
    {
        g.setColour(styleData.headlineColour.withAlpha((juce::uint8) 0x33));
        g.fillRect(selectionArea);
    }

    if (searchHighlight.getWidth() > 0.0f && searchHighlight.getHeight() > 0.0f)
    {
        g.setColour(juce::Colour(0xffff0000));
        g.drawRoundedRectangle(searchHighlight, 2.0f, 2.0f);
    }
}

void MarkdownPreview::InternalComponent::mouseMove(const juce::MouseEvent& e)
{
    const auto link = renderer.getHyperLinkForPosition(e.position, getLocalBounds().toFloat());

    if (link.url.getType() != MarkdownLinkRecord::Invalid)
    {
        setTooltip(link.tooltip.isNotEmpty() ? link.tooltip : link.url.toString(MarkdownLinkRecord::UrlWithAnchor));
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
    else
    {
        setTooltip({});
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
}

void MarkdownPreview::InternalComponent::mouseEnter(const juce::MouseEvent&)
{
    setMouseCursor(textSelectionEnabled ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::DraggingHandCursor);
}

void MarkdownPreview::InternalComponent::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void MarkdownPreview::InternalComponent::mouseDown(const juce::MouseEvent& e)
{
    preview.closeSearchResults();

    if (renderer.navigateWithMouseButtons(e))
        return;

    if (textSelectionEnabled)
    {
        selectionArea = { e.getPosition().x, e.getPosition().y, 0, 0 };
        renderer.markSelection({});
        repaint();
    }

    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.addItem(1, "Back", renderer.canStepHistory(true));
        menu.addItem(2, "Forward", renderer.canStepHistory(false));

        const auto link = renderer.getLastLink().withAnchor(renderer.getAnchorAtY(e.getPosition().y));
        // The menu may outlive the page, hence the safe pointer. The callback acts only on its own
        // ids, 1 and 2.
        juce::Component::SafePointer<InternalComponent> safeThis(this);

        preview.showContextMenu(std::move(menu), this, link, [safeThis](int result) {
            if (auto* c = safeThis.getComponent(); c != nullptr && (result == 1 || result == 2))
            {
                c->renderer.stepHistory(result == 1);
                c->repaint();
            }
        });
    }
}

void MarkdownPreview::InternalComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (! textSelectionEnabled)
        return;

    // Built from two corners, so the drag may go in any direction: from (50, 80) to (10, 20) gives
    // x 10, y 20, width 40, height 60.
    selectionArea = juce::Rectangle<int>(e.getMouseDownPosition(), e.getPosition());
    renderer.markSelection(selectionArea.toFloat());
    repaint();
}

void MarkdownPreview::InternalComponent::mouseUp(const juce::MouseEvent& e)
{
    selectionArea = {};

    // On release the modifiers still hold the button that was let go, so this test picks out left
    // clicks.
    if (e.mods.isLeftButtonDown())
        renderer.navigateFromMouseEvent(e, getLocalBounds().toFloat(), preview.rootDirectory);

    repaint();
}

void MarkdownPreview::InternalComponent::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // With the command key a wheel delta of 0.5 adds 0.1 to the zoom; without it the base class
    // passes the event up to the viewport, which scrolls.
    if (e.mods.isCommandDown())
        setZoomFactor(zoomFactor + wheel.deltaY * 0.2f);
    else
        juce::Component::mouseWheelMove(e, wheel);
}

void MarkdownPreview::InternalComponent::mouseMagnify(const juce::MouseEvent&, float scaleFactor)
{
    setZoomFactor(scaleFactor * zoomFactor);
}

void MarkdownPreview::InternalComponent::setZoomFactor(float newZoom)
{
    const auto z = juce::jlimit(minZoom, maxZoom, newZoom);

    if (z == zoomFactor)
        return;

    zoomFactor = z;

    auto& vp = preview.viewport;
    // The line at the top is noted before the layout changes, since the same y belongs to another
    // line afterwards.
    const auto topLine = renderer.getLineNumberForY((float) vp.getViewPositionY());

    {
        const MarkdownRenderer::ScopedScrollBlocker blocker(renderer);
        styleData.fontSize = 18.0f * z;

        // At zoom 1.5 the font is 27 high and the page wants 1200 pixels, but it gets no more than
        // the viewport has beside its scroll bar.
        const auto w = juce::jmin(juce::roundToInt(z * 800.0f), vp.getWidth() - vp.getScrollBarThickness());

        if (w != getWidth())
            setSize(w, getHeight());

        renderer.setStyleData(styleData);
    }

    // This has to follow the block above: while the blocker lives, scrollRequested ignores the
    // request.
    renderer.requestScrollTo(renderer.getYPositionForLine(topLine));
}
} // namespace mivo
