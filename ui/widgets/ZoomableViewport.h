#pragma once

#include "ui/lookandfeel/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
/** Shows one large content component (a node graph, say) on a free canvas: zoomed with the wheel
    and the command key, panned by dragging with momentum, with the middle button or the wheel.
    Popups of the content open inside it over a darkened background, and the content can be
    swapped for another with an animated transition. */
class ZoomableViewport : public juce::Component,
                         public juce::ScrollBar::Listener,
                         public juce::ComponentListener,
                         public juce::Timer,
                         public juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener
{
public:
    using Dragger = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    static constexpr int backgroundColourId = 9000;
    static constexpr float minZoomFactor = 0.25f;
    static constexpr float zoomStep = 1.1f;
    static constexpr float wheelZoomStep = 1.15f;
    static constexpr int swapTickMs = 30;
    static constexpr int swapZoomDelayMs = 300;
    static constexpr int swapDelayMs = 500;

    /** Told of every zoom change. A deleted listener drops out by itself. */
    struct ZoomListener
    {
        virtual ~ZoomListener() { masterReference.clear(); }
        virtual void zoomChanged(float newZoomFactor) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE(ZoomListener)
    };

    /** The frame of an open popup: a title band with the content's name over a blurred snapshot. */
    class Holder : public juce::Component,
                   public juce::ComponentListener
    {
    public:
        static constexpr int margin = 10;
        static constexpr int titleHeight = 32;
        static constexpr int placementMargin = 150;

        Holder(juce::Component* content, juce::Rectangle<int> targetArea);
        ~Holder() override;

        void setBackground(juce::Image snapshot);
        void updatePosition();
        void updateShadow();

        juce::Component* getContent() const noexcept { return content.get(); }

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        void resized() override;
        void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;

    private:
        juce::Image background;
        bool positioned = false;
        juce::Rectangle<int> targetArea;
        std::unique_ptr<juce::Component> content;
        juce::ComponentDragger dragger;
    };

    /** The darkened background behind a popup; a click on it closes the popup. */
    class Dark : public juce::Component
    {
    public:
        void setRuler(juce::Rectangle<float> targetArea, juce::Rectangle<int> holderBounds);
        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        juce::Rectangle<float> ruler;
        juce::Rectangle<int> shadowArea;
    };

    /** Remembers where the mouse was over the content, so that a zoom keeps that point in place. */
    class MouseWatcher : public juce::MouseListener
    {
    public:
        explicit MouseWatcher(ZoomableViewport& parent);
        ~MouseWatcher() override;

        void mouseMove(const juce::MouseEvent& e) override;
        void refreshListener();
        void resetPosition();

        /** The remembered content point in viewport coordinates now, minus the remembered viewport point. */
        juce::Point<float> getDelta() const;

    private:
        ZoomableViewport& parent;
        juce::Point<float> viewportPosition, contentPosition;
        juce::Component::SafePointer<juce::Component> listenedContent;
    };

    explicit ZoomableViewport(juce::Component* contentToOwn);
    ~ZoomableViewport() override;

    /** Only the maximum applies here; a centre other than (0, 0) is a content point moved to the middle. */
    void setZoomFactor(float newZoom, juce::Point<float> centre);
    void zoomToRectangle(juce::Rectangle<int> area);

    /** One step in or out within 0.25 and the maximum; false (and nobody told) at a limit. */
    bool changeZoom(bool zoomIn);
    void centreContent();

    float getZoomFactor() const noexcept { return zoomFactor; }
    float getMaxZoomFactor() const noexcept { return maxZoomFactor; }
    void setMaxZoomFactor(float newMax) { maxZoomFactor = newMax; }

    juce::Component* getContentComponent() const noexcept { return content.get(); }
    template <class T> T* getContent() const { return dynamic_cast<T*>(content.get()); }

    void enableDragToScroll();
    void setDragToScroll(bool shouldDrag) { dragToScroll = shouldDrag; }
    void setMouseWheelScroll(bool shouldScroll) { mouseWheelScroll = shouldScroll; }

    void addZoomListener(ZoomListener* l);
    void removeZoomListener(ZoomListener* l);

    /** Opens c in a holder over the darkened viewport, or closes the open popup when c is null. */
    void showPopup(juce::Component* c, juce::Rectangle<int> targetArea);
    Holder* getPopupHolder() const noexcept { return popupHolder.get(); }
    Dark& getDarkOverlay() noexcept { return dark; }

    /** Fades the content out, zooms to the target after 300 ms and installs the new content after 500 ms. */
    void swapContent(juce::Component* newContent, juce::Component* target);
    juce::Component* getPendingContent() const noexcept { return pendingContent.get(); }

    /** Called with the new content after every swap. */
    std::function<void(juce::Component*)> contentFunction;

    juce::ScrollBar& getHorizontalScrollBar() noexcept { return hBar; }
    juce::ScrollBar& getVerticalScrollBar() noexcept { return vBar; }

    void captureSwapImage(float growth);
    void finishSwap();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify(const juce::MouseEvent& e, float scaleFactor) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void scrollBarMoved(juce::ScrollBar*, double) override { updateContentPosition(); }
    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void timerCallback() override;
    void positionChanged(Dragger& d, double newPosition) override;

private:
    struct Axis
    {
        float size; // of the viewport
        float scaledContentSize;

        float m() const noexcept { return 0.25f * size - scaledContentSize; }
        float span() const noexcept { return 0.75f * size - m(); }
        float positionOf(double barStart) const noexcept { return (float) (1.0 - barStart) * span() + m(); }
        double barStartOf(float position) const noexcept { return 1.0 - (double) ((position - m()) / span()); }
    };

    Axis xAxis() const;
    Axis yAxis() const;
    juce::Point<double> normalisedPosition(juce::Point<float> p) const;
    void updateContentPosition();
    void refreshScrollBars();
    void zoomToFit(juce::Rectangle<int> area);
    void installPendingContent();
    void moveBar(juce::ScrollBar& bar, double delta);

    juce::Rectangle<float> swapBounds;
    juce::Image swapImage;
    float swapScale = 1.0f;
    float swapAlpha = 1.0f;

    std::unique_ptr<Holder> popupHolder;
    std::unique_ptr<juce::Component> pendingContent;
    bool initialised = false;
    float maxZoomFactor = 3.0f;
    bool dragToScroll = false;
    bool mouseWheelScroll = true;
    juce::Point<double> dragStart;

    ScrollbarFader::Laf scrollbarLaf;
    ScrollbarFader fader;
    juce::ScrollBar hBar { false }, vBar { true };
    Dark dark;
    Dragger xDragger, yDragger;
    juce::Array<juce::WeakReference<ZoomListener>> zoomListeners;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<MouseWatcher> mouseWatcher;
    float zoomFactor = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ZoomableViewport)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZoomableViewport)
};
} // namespace mivo
