/*
 * Lays out the parsed elements as one column and runs everything that depends on their positions:
 * drawing, component placement, selection, search and anchors. getHeightForWidth() stores each
 * element's height, and the other passes add up the same margins and heights, so a layout has to
 * come before them; draw() alone measures again for a new width. Links go through the undo
 * manager, whose actions load pages by the base class so that going back adds no new step.
 * Listeners hear of parses at once and of scroll requests later, on the message thread.
 */
#include "markdown/rendering/MarkdownRenderer.h"

#include "markdown/elements/MarkdownElements.h"

namespace mivo
{
bool MarkdownRenderer::NavigationAction::perform()
{
    // A false result keeps a failed navigation out of the history, as the undo manager only stores
    // actions that succeed.
    if (auto* r = renderer.get())
        return r->navigateWithoutHistory(newLink);

    return false;
}

bool MarkdownRenderer::NavigationAction::undo()
{
    if (auto* r = renderer.get())
    {
        r->navigateWithoutHistory(lastLink);
        // Requested after the page is loaded, so it is delivered after any scroll request made by
        // the load itself.
        r->requestScrollTo(scrollY);
        // True even if the page did not load, because the undo manager clears its whole history
        // when an undo fails.
        return true;
    }

    return false;
}

MarkdownRenderer::MarkdownRenderer(const juce::String& text, LayoutCache* cache) : MarkdownParser(text), layoutCache(cache) {}

MarkdownRenderer::~MarkdownRenderer()
{
    // Has to run while the elements still exist; they belong to the base class, which is destroyed
    // after this body.
    setHostComponent(nullptr);
    listeners.clear();
    masterReference.clear();
}

void MarkdownRenderer::parse()
{
    // Drops the cached total height and also marks the page as not laid out, which
    // jumpToCurrentAnchor() checks.
    lastWidth = -1.0f;
    layoutChanged = true;
    MarkdownParser::parse();
    sendParseFinished();
}

void MarkdownRenderer::sendParseFinished()
{
    const auto result = getParseResult();

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->parseFinished(result);
}

float MarkdownRenderer::getHeightForWidth(float width, bool forceUpdate)
{
    if (width == lastWidth && ! forceUpdate)
        return totalHeight;

    float y = 0.0f;

    for (auto* e : elements)
    {
        // Taken before the margin is added, so a jump to the headline keeps the space above it in
        // view. After one element with margin 10 and height 40, anchorY is 50.
        if (auto* h = dynamic_cast<Headline*>(e))
            h->anchorY = y;

        const auto margin = (float) e->getTopMargin();

        // Elements keep their own width, so only stale ones are measured again. forceUpdate is for
        // heights that change at the same width, such as an unfolded code block.
        if (width != e->lastWidth || forceUpdate)
        {
            e->lastHeight = e->getHeightForWidth(width);
            e->lastWidth = width;
        }

        y += margin + e->lastHeight;
    }

    lastWidth = width;
    totalHeight = y;
    layoutChanged = true;
    return y;
}

void MarkdownRenderer::draw(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> visibleArea)
{
    float y = area.getY();
    float remaining = area.getHeight();

    for (auto* e : elements)
    {
        if (area.getWidth() != e->lastWidth)
        {
            e->lastHeight = e->getHeightForWidth(area.getWidth());
            e->lastWidth = area.getWidth();
        }

        // Margins and heights are cut to what is left of the area. With a height of 100, an
        // element of 10 + 60 leaves 30, so a next one of 10 + 50 is drawn 20 high.
        const auto margin = juce::jmin((float) e->getTopMargin(), remaining);
        remaining -= margin;
        const auto top = y + margin;
        const auto h = juce::jmin(e->lastHeight, remaining);
        remaining -= h;
        y = top + h;

        const juce::Rectangle<float> r(area.getX(), top, area.getWidth(), h);

        // The first draw after a layout change ignores the clip and draws every element.
        if (layoutChanged || visibleArea.isEmpty() || r.toNearestInt().intersects(visibleArea))
            e->draw(g, r);
    }

    layoutChanged = false;
}

void MarkdownRenderer::jumpToCurrentAnchor()
{
    if (lastWidth == -1.0f)
        return;

    const auto anchor = getLastLink().toString(MarkdownLinkRecord::AnchorWithHash);

    if (anchor.isEmpty())
    {
        requestScrollTo(0.0f);
        return;
    }

    // Forced because the cached path returns early and would leave the headlines' anchorY as it
    // was.
    getHeightForWidth(lastWidth, true);

    for (auto* e : elements)
        if (auto* h = dynamic_cast<Headline*>(e))
            if (h->anchorURL == anchor)
                requestScrollTo(h->anchorY);
}

bool MarkdownRenderer::gotoLink(const MarkdownLinkRecord& link)
{
    // A transaction for each link makes one undo step go back exactly one page.
    undoManager.beginNewTransaction("New Link");
    return undoManager.perform(new NavigationAction(*this, getLastLink(), link));
}

void MarkdownRenderer::requestScrollTo(float y)
{
    if (scrollRequestsBlocked)
        return;

    // Set before the listeners are told, so a navigation started in between already records the
    // new position.
    scrollY = y;
    juce::WeakReference<MarkdownRenderer> safeThis(this);

    // The weak reference covers a renderer deleted before the message arrives. Listeners are
    // looked up on delivery, so one added meanwhile is told too.
    juce::MessageManager::callAsync([safeThis, y] {
        if (auto* r = safeThis.get())
            for (auto& l : r->listeners)
                if (auto* listener = l.get())
                    listener->scrollRequested(y);
    });
}

bool MarkdownRenderer::navigateFromMouseEvent(const juce::MouseEvent& e, juce::Rectangle<float> area, const juce::File& root)
{
    const auto h = getHyperLinkForPosition(e.position, area);

    if (h.url.getType() == MarkdownLinkRecord::Invalid)
        return false;

    return gotoLink(MarkdownLinkRecord(root, h.url.toString(MarkdownLinkRecord::FullUrl)).withPayload(h.url.getPayload()));
}

bool MarkdownRenderer::navigateWithModifiers(juce::ModifierKeys mods)
{
    // Back wins if both flags are set. The result is true even with no history to step through, so
    // the press counts as handled.
    if ((mods.getRawFlags() & 128) != 0)
    {
        undoManager.undo();
        return true;
    }

    if ((mods.getRawFlags() & 256) != 0)
    {
        undoManager.redo();
        return true;
    }

    return false;
}

bool MarkdownRenderer::navigateWithMouseButtons(const juce::MouseEvent& e)
{
    return navigateWithModifiers(e.mods);
}

void MarkdownRenderer::setHostComponent(juce::Component* c)
{
    if (c == hostComponent.getComponent())
        return;

    // Components leave the old host here because placeElementComponents() only adds those without
    // a parent.
    if (auto* old = hostComponent.getComponent())
        for (auto* e : elements)
            if (auto* child = e->createComponent(old->getWidth()))
                old->removeChildComponent(child);

    hostComponent = c;
}

void MarkdownRenderer::placeElementComponents()
{
    auto* host = hostComponent.getComponent();

    if (host == nullptr || host->getWidth() == 0)
        return;

    float y = (float) componentY;
    const int width = componentWidth != 0 ? componentWidth : host->getWidth();

    for (auto* e : elements)
    {
        y += (float) e->getTopMargin();

        if (auto* c = e->createComponent(width))
        {
            if (c->getParentComponent() == nullptr)
            {
                c->setVisible(true);
                host->addChildComponent(c);
            }

            // The component keeps its own size. Only the position is cut to whole pixels, while y
            // stays a float, so rounding does not add up down the page.
            c->setBounds(componentX, (int) y, c->getWidth(), c->getHeight());
        }

        y += e->lastHeight;
    }
}

void MarkdownRenderer::relayoutAndNotify()
{
    // Copied first, since a listener may move the scroll position while it handles parseFinished.
    const auto kept = scrollY;
    getHeightForWidth(lastWidth, true);
    sendParseFinished();
    requestScrollTo(kept);
}

void MarkdownRenderer::markSelection(juce::Rectangle<float> s)
{
    float top = 0.0f;

    for (auto* e : elements)
    {
        const auto bottom = top + (float) e->getTopMargin() + e->lastHeight;
        // Touching an edge does not count: with elements at 0 to 50 and 50 to 90, a selection from
        // 50 to 60 marks only the second.
        e->selected = s.getY() < bottom && s.getBottom() > top;
        top = bottom;
    }
}

juce::String MarkdownRenderer::getSelectedText() const
{
    juce::String s;

    for (auto* e : elements)
        if (e->selected)
            s << e->getTextToCopy() << "\n";

    return s;
}

juce::RectangleList<float> MarkdownRenderer::findSearchHits(const juce::String& searchText)
{
    juce::RectangleList<float> hits;
    float y = 0.0f;

    for (auto* e : elements)
    {
        e->searchInContent(searchText);
        const auto m = (float) e->getTopMargin();

        // Hits are relative to the element's top below its margin and are moved into page
        // coordinates here.
        for (const auto& r : e->searchResults)
            hits.add(r.translated(0.0f, y + m));

        y += m + e->lastHeight;
    }

    return hits;
}

juce::String MarkdownRenderer::getAnchorAtY(int y) const
{
    int sum = 0;
    const Headline* last = nullptr;

    for (auto* e : elements)
    {
        if (auto* h = dynamic_cast<const Headline*>(e))
            last = h;

        sum += e->getTopMargin() + (int) e->lastHeight;

        // Stops at the element that reaches y, so last is the nearest headline at or above that
        // position.
        if (sum >= y)
            break;
    }

    // A headline that opens the page gives no anchor, the same as a position before the first
    // headline.
    if (last == nullptr || last == elements.getFirst())
        return {};

    return last->anchorURL;
}

void MarkdownRenderer::addListener(Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add(l);
}

void MarkdownRenderer::removeListener(Listener* l)
{
    // Runs backwards because a removal shifts the later entries down.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l)
            listeners.remove(i);
}
} // namespace mivo
