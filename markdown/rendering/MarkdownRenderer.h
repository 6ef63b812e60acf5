#pragma once

#include "markdown/parser/MarkdownParser.h"
#include "markdown/rendering/ViewportWithScrollCallback.h"

namespace mivo
{
/** A markdown parser that stacks its elements top to bottom, caches their heights per width,
    draws what lies in the visible area, places the components of code blocks, GIFs, buttons
    and footers into a host component, and keeps an undoable history of link navigation with
    the scroll position of each step. */
class MarkdownRenderer : public MarkdownParser, public ViewportWithScrollCallback::Listener
{
public:
    /** Told of finished parses and of scroll requests; held weakly. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parseFinished(const juce::Result& result) = 0;
        virtual void scrollRequested(float /*y*/) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** Shared between the renderers of one view; the renderer only keeps it alive with itself. */
    struct LayoutCache
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE(LayoutCache)
    };

    /** One navigation step: the page left, the page reached and the scroll position left. */
    struct NavigationAction : juce::UndoableAction
    {
        NavigationAction(MarkdownRenderer& r, const MarkdownLinkRecord& from, const MarkdownLinkRecord& to)
            : scrollY(r.scrollY), lastLink(from), newLink(to), renderer(&r)
        {
        }

        bool perform() override;
        bool undo() override;

        float scrollY = 0.0f;
        MarkdownLinkRecord lastLink, newLink;
        juce::WeakReference<MarkdownRenderer> renderer;
    };

    explicit MarkdownRenderer(const juce::String& text = {}, LayoutCache* cache = nullptr);
    ~MarkdownRenderer() override;

    void parse() override;
    void jumpToCurrentAnchor() override;
    bool gotoLink(const MarkdownLinkRecord& link) override;
    void viewScrolled(juce::Rectangle<int> visibleArea) override { scrollY = (float) visibleArea.getY(); }

    /** The total height at that width; the cached one when the width is unchanged. */
    float getHeightForWidth(float width, bool forceUpdate = false);

    /** Draws the elements into area; with a clip only those that meet it (all when empty). */
    void draw(juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> visibleArea = {});

    void requestScrollTo(float y);
    bool navigateFromMouseEvent(const juce::MouseEvent& e, juce::Rectangle<float> area, const juce::File& root);
    bool navigateWithMouseButtons(const juce::MouseEvent& e);

    /** The mouse-button rule for raw modifier flags: 128 back, 256 forward. */
    bool navigateWithModifiers(juce::ModifierKeys mods);

    bool stepHistory(bool back) { return back ? undoManager.undo() : undoManager.redo(); }
    bool canStepHistory(bool back) const { return back ? undoManager.canUndo() : undoManager.canRedo(); }

    void setHostComponent(juce::Component* c);
    juce::Component* getHostComponent() const { return hostComponent.getComponent(); }
    void placeElementComponents();
    void setComponentArea(int x, int y, int width)
    {
        componentX = x;
        componentY = y;
        componentWidth = width;
    }

    void relayoutAndNotify();

    void markSelection(juce::Rectangle<float> area);
    juce::String getSelectedText() const;
    juce::String getAnchorAtY(int y) const;
    juce::RectangleList<float> findSearchHits(const juce::String& searchText);

    void addListener(Listener* l);
    void removeListener(Listener* l);

    float getScrollY() const noexcept { return scrollY; }

    /** True while a ScopedScrollBlocker lives. */
    bool areScrollRequestsBlocked() const noexcept { return scrollRequestsBlocked; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** Set for a scope: scroll requests do nothing while it lives. */
    struct ScopedScrollBlocker
    {
        explicit ScopedScrollBlocker(MarkdownRenderer& r) : renderer(r), previous(r.scrollRequestsBlocked) { r.scrollRequestsBlocked = true; }
        ~ScopedScrollBlocker() { renderer.scrollRequestsBlocked = previous; }
        MarkdownRenderer& renderer;
        bool previous;
    };

private:
    bool navigateWithoutHistory(const MarkdownLinkRecord& link) { return MarkdownParser::gotoLink(link); }
    void sendParseFinished();

    bool scrollRequestsBlocked = false;
    float scrollY = 0.0f;
    juce::UndoManager undoManager;
    juce::WeakReference<LayoutCache> layoutCache;
    juce::Component::SafePointer<juce::Component> hostComponent;
    juce::Array<juce::WeakReference<Listener>> listeners;
    bool layoutChanged = true;
    float totalHeight = -1.0f;
    int componentX = 0, componentY = 0, componentWidth = 0;
    float lastWidth = -1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MarkdownRenderer)
};
} // namespace mivo
