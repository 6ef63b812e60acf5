/*
 * Pans and zooms one owned content component, shows popups above it and cross-fades to new
 * content. The scroll bars hold the pan position: dragging, the wheel and zooming set a bar, and
 * updateContentPosition turns the bar starts into the content's place. A zoom change sets the
 * content's transform, whose callback refreshes the bars so that the point last under the mouse
 * stays there. A popup sits in a holder above a dark overlay. A swap hides the content behind a
 * fading snapshot, and the content's visibility tells the timer and paint which half of the fade
 * is running.
 */
#include "ui/widgets/ZoomableViewport.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/graphics/ImageEffects.h"

#include <cmath>

namespace mivo
{
namespace
{
constexpr double barLimitExtra = 1.2;
constexpr float minThumbSize = 0.3f;
constexpr double dragDamping = 0.92;
constexpr double startMinimumVelocity = 0.05;
constexpr double dragMinimumVelocity = 0.12;
constexpr int barThickness = 14;

// The buttons beyond left, right and middle; JUCE on Linux knows none.
constexpr int extraButtonFlags = 128 | 256;

void setDamping(ZoomableViewport::Dragger& d, double minimumVelocity)
{
    // JUCE takes the share of speed lost per step: 1 - 0.92 = 0.08, so a released drag keeps 92
    // percent of its speed each step until it falls below the minimum velocity.
    d.behaviour.setFriction(1.0 - dragDamping);
    d.behaviour.setMinimumVelocity(minimumVelocity);
}

void setBarStart(juce::ScrollBar& bar, double start, juce::NotificationType n)
{
    const auto r = bar.getCurrentRange();
    // The whole range is kept inside the limits, not just its start: with limits 0 to 1.5 and a
    // length of 0.5, a start of 1.2 becomes 1.0 and the thumb keeps its length.
    bar.setCurrentRange(r.movedToStartAt(start).constrainRange(bar.getRangeLimit()).getStart(), r.getLength(), n);
}
} // namespace

//==============================================================================

ZoomableViewport::Holder::Holder(juce::Component* c, juce::Rectangle<int> target)
    : targetArea(target),
      content(c)
{
    addAndMakeVisible(content.get());
    content->addComponentListener(this);
    setWantsKeyboardFocus(true);
    // The inverse of the sums in resized, so the content gets back the size it already has.
    setSize(content->getWidth() + 2 * margin, content->getHeight() + titleHeight + 2 * margin);
}

ZoomableViewport::Holder::~Holder()
{
    content->removeComponentListener(this);
}

void ZoomableViewport::Holder::setBackground(juce::Image snapshot)
{
    if (snapshot.isValid())
    {
        // The blur runs on a half-size copy, a quarter of the pixels, and paint stretches it to
        // the full holder. The floor of 1 keeps a snapshot one pixel wide from shrinking to
        // nothing.
        background = snapshot.rescaled(juce::jmax(1, snapshot.getWidth() / 2), juce::jmax(1, snapshot.getHeight() / 2));
        ImageEffects::stackBlur(background, 20);
    }

    repaint();
}

void ZoomableViewport::Holder::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds();

    if (background.isValid())
        g.drawImage(background, b.toFloat());

    // The tint is translucent, so the blurred background still shows through; without a background
    // it is the whole fill.
    g.fillAll(juce::Colour(0xaf2b2b2b));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x33));
    g.drawRect(b, 1);

    const auto band = juce::Rectangle<int>(1, 1, getWidth() - 2, juce::jmin(getHeight(), titleHeight) - 2);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x0d));
    g.fillRect(band);
    g.setColour(juce::Colours::white);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(16.0f));
    g.drawText(content->getName(), band, juce::Justification::centred, true);
}

void ZoomableViewport::Holder::resized()
{
    const auto top = juce::jmin(getHeight(), titleHeight);
    content->setBounds(margin, top + margin, juce::jmax(0, getWidth() - 2 * margin),
                       juce::jmax(0, getHeight() - top - 2 * margin));
}

void ZoomableViewport::Holder::componentMovedOrResized(juce::Component&, bool, bool wasResized)
{
    // Moves are ignored because resized moves the content itself. A resize by the content makes
    // the holder follow; resized then hands back the same content size, which ends the loop.
    if (!wasResized)
        return;

    setSize(content->getWidth() + 2 * margin, content->getHeight() + titleHeight + 2 * margin);
    updatePosition();
}

void ZoomableViewport::Holder::mouseDown(const juce::MouseEvent& e)
{
    dragger.startDraggingComponent(this, e);
}

void ZoomableViewport::Holder::mouseDrag(const juce::MouseEvent& e)
{
    // No constrainer is passed, so the holder may be dragged past the viewport's edges.
    dragger.dragComponent(this, e, nullptr);
    updateShadow();
}

// Places the holder in its parent, either centred or next to the target. It needs a parent and the
// final transform, because the fit is measured on the transformed bounds.
void ZoomableViewport::Holder::updatePosition()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const auto b = getBoundsInParent();
    const auto pw = parent->getWidth();
    const auto ph = parent->getHeight();

    // Beside its target when there is one and the holder fits there with room to spare.
    const bool fitsBeside = !targetArea.isEmpty() && b.getWidth() < pw - placementMargin
                            && b.getHeight() < ph - placementMargin;

    if (!fitsBeside)
    {
        // The position is set before the transform applies, so the centred corner goes through its
        // inverse. In a 1000 x 800 parent, a holder that covers 600 x 300 at scale 1.5 should
        // appear at (200, 250), so it is set to (133, 167).
        const auto topLeft = juce::Point<float>((float) (pw - b.getWidth()) / 2.0f, (float) (ph - b.getHeight()) / 2.0f)
                                 .transformedBy(getTransform().inverted());
        setTopLeftPosition(topLeft.roundToInt());
        positioned = true;
    }
    else
    {
        const auto hw = getWidth();
        const auto hh = getHeight();
        auto x = getX();
        auto y = getY();

        // A wide target gets the holder below or above it, centred across; any other target gets
        // it at the right or left, with the tops level.
        if (targetArea.getWidth() > targetArea.getHeight())
        {
            x = targetArea.getX() + (targetArea.getWidth() - hw) / 2;

            // The half of the parent that holds the target's top decides the side. With a parent
            // height of 600, a target from 100 to 140 puts the holder at 140 + 20 = 160.
            if ((float) targetArea.getY() / (float) ph <= 0.5f)
                y = targetArea.getBottom() + 20;
            else if (!positioned)
            {
                // This place depends on the holder's height, so it is taken once; later content
                // resizes keep the current y. A target at 400 and a holder 200 high give 400 - 200
                // - 20 = 180.
                y = targetArea.getY() - hh - 20;
                positioned = true;
            }
        }
        else
        {
            y = targetArea.getY();

            if ((float) targetArea.getX() / (float) pw <= 0.5f)
                x = targetArea.getRight() + 20;
            else if (!positioned)
            {
                // As above for the left side: x depends on the holder's width and is set once.
                x = targetArea.getX() - hw - 20;
                positioned = true;
            }
        }

        setTopLeftPosition(x, y);
    }

    updateShadow();
}

void ZoomableViewport::Holder::updateShadow()
{
    if (auto* vp = findParentComponentOfClass<ZoomableViewport>())
    {
        // The overlay fills the viewport from (0, 0), so the holder's bounds in its parent need no
        // conversion.
        vp->getDarkOverlay().shadowArea = getBoundsInParent();
        vp->getDarkOverlay().repaint();
    }
}

//==============================================================================

void ZoomableViewport::Dark::setRuler(juce::Rectangle<float> targetArea, juce::Rectangle<int> holderBounds)
{
    ruler = targetArea;
    shadowArea = holderBounds;
}

void ZoomableViewport::Dark::mouseDown(const juce::MouseEvent&)
{
    // A click outside the popup closes it. The overlay is only taken off its parent by this call,
    // not deleted, so it may do so from its own callback.
    if (auto* vp = findParentComponentOfClass<ZoomableViewport>())
        vp->showPopup(nullptr, {});
}

void ZoomableViewport::Dark::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0x801d1d1d));
    g.setColour(juce::Colour(0x1a90ffb1));
    g.fillRoundedRectangle(ruler, 2.0f);
    juce::DropShadow(juce::Colours::black.withAlpha((juce::uint8) 0x80), 40, {}).drawForRectangle(g, shadowArea);
}

//==============================================================================

ZoomableViewport::MouseWatcher::MouseWatcher(ZoomableViewport& p) : parent(p)
{
    refreshListener();
}

ZoomableViewport::MouseWatcher::~MouseWatcher()
{
    if (auto* c = listenedContent.getComponent())
        c->removeMouseListener(this);
}

void ZoomableViewport::MouseWatcher::refreshListener()
{
    // The pointer goes null when its component is deleted, so after a swap there is nothing to
    // remove from the old content.
    if (auto* c = listenedContent.getComponent())
        c->removeMouseListener(this);

    listenedContent = parent.getContentComponent();

    // True also brings in the events of nested children, so the position is followed over the
    // content's controls.
    if (auto* c = listenedContent.getComponent())
        c->addMouseListener(this, true);
}

void ZoomableViewport::MouseWatcher::mouseMove(const juce::MouseEvent& e)
{
    // The same point is kept in both coordinate systems; getDelta later compares them to see how
    // far the content has slid from under the mouse.
    if (auto* c = listenedContent.getComponent())
    {
        viewportPosition = e.getEventRelativeTo(&parent).position;
        contentPosition = e.getEventRelativeTo(c).position;
    }
}

void ZoomableViewport::MouseWatcher::resetPosition()
{
    viewportPosition = { (float) parent.getWidth() / 2.0f, (float) parent.getHeight() / 2.0f };

    if (auto* c = listenedContent.getComponent())
        contentPosition = juce::Point<int>(c->getWidth() / 2, c->getHeight() / 2).toFloat();
}

juce::Point<float> ZoomableViewport::MouseWatcher::getDelta() const
{
    // Example: with the content at the origin and the mouse at (100, 50), going from zoom 1 to 2
    // brings the remembered point to (200, 100), a delta of (100, 50).
    if (auto* c = listenedContent.getComponent())
        return parent.getLocalPoint(c, contentPosition) - viewportPosition;

    return {};
}

//==============================================================================

ZoomableViewport::ZoomableViewport(juce::Component* contentToOwn) : content(contentToOwn)
{
    // The watcher asks for the content in its constructor, so the content must be in place first.
    mouseWatcher = std::make_unique<MouseWatcher>(*this);
    fader.addScrollBar(hBar);
    fader.addScrollBar(vBar);
    setColour(backgroundColourId, juce::Colour(0xff1d1d1d));
    content->addComponentListener(this);
    hBar.setLookAndFeel(&scrollbarLaf);
    vBar.setLookAndFeel(&scrollbarLaf);
    vBar.setColour(juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha((juce::uint8) 0x80));

    // The order of adding is the stacking order: content at the back, then the bars, then the
    // overlay, which stays hidden until a popup opens.
    addAndMakeVisible(content.get());
    addAndMakeVisible(hBar);
    addAndMakeVisible(vBar);
    addChildComponent(dark);

    setOpaque(true);
    hBar.addListener(this);
    vBar.addListener(this);
    hBar.setRangeLimits(0.0, barLimitExtra, juce::dontSendNotification);
    vBar.setRangeLimits(0.0, barLimitExtra, juce::dontSendNotification);
    enableDragToScroll();

    for (auto* d : { &xDragger, &yDragger })
    {
        setDamping(*d, startMinimumVelocity);
        d->addListener(this);
    }
}

ZoomableViewport::~ZoomableViewport()
{
    stopTimer();

    for (auto* d : { &xDragger, &yDragger })
    {
        d->removeListener(this);
        d->setPosition(d->getPosition()); // stops its momentum timer
    }

    // The watcher takes itself off the content as it goes, and the content's listener is removed
    // before the content is deleted.
    mouseWatcher.reset();
    popupHolder.reset();
    pendingContent.reset();
    content->removeComponentListener(this);
    content.reset();
    swapImage = {};
    // JUCE requires a look-and-feel to be detached from its components before it is destroyed.
    hBar.setLookAndFeel(nullptr);
    vBar.setLookAndFeel(nullptr);
}

ZoomableViewport::Axis ZoomableViewport::xAxis() const
{
    // Built anew on each call, so it follows the present width, content and zoom.
    return { (float) getWidth(), (float) content->getWidth() * zoomFactor };
}

ZoomableViewport::Axis ZoomableViewport::yAxis() const
{
    return { (float) getHeight(), (float) content->getHeight() * zoomFactor };
}

juce::Point<double> ZoomableViewport::normalisedPosition(juce::Point<float> p) const
{
    // A mouse position goes through the same mapping as a content position, so the difference of
    // two results is an offset for a scroll bar.
    return { xAxis().barStartOf(p.x), yAxis().barStartOf(p.y) };
}

void ZoomableViewport::enableDragToScroll()
{
    dragToScroll = true;
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void ZoomableViewport::addZoomListener(ZoomListener* l)
{
    zoomListeners.addIfNotAlreadyThere(l);
}

void ZoomableViewport::removeZoomListener(ZoomListener* l)
{
    zoomListeners.removeAllInstancesOf(l);
}

void ZoomableViewport::updateContentPosition()
{
    const auto px = xAxis().positionOf(hBar.getCurrentRangeStart());
    const auto py = yAxis().positionOf(vBar.getCurrentRangeStart());
    // The bars give viewport pixels, while the position is set before the scale applies: -300
    // pixels at zoom 1.5 is a position of -200.
    content->setTopLeftPosition(juce::roundToInt(px / zoomFactor), juce::roundToInt(py / zoomFactor));
}

void ZoomableViewport::refreshScrollBars()
{
    // The drift and the bounds are read before either bar changes, since the synchronous
    // notification can move the content.
    const auto d = mouseWatcher->getDelta();
    const auto scaled = content->getBoundsInParent().toFloat();

    const auto refresh = [](juce::ScrollBar& bar, Axis a, float scaledStart, float drift) {
        // The thumb is the visible share of the content, but at least 0.3 so that it can be
        // grabbed. The limit is the thumb plus 1, so the start can run from 0 to 1 at any size:
        // 800 pixels of 1600 give a thumb of 0.5 and a limit of 1.5.
        const auto thumb = juce::jmax(a.size / a.scaledContentSize, minThumbSize);
        bar.setRangeLimits(0.0, (double) thumb + 1.0, juce::dontSendNotification);
        // Taking the drift off the content's start brings the remembered point back under the
        // mouse.
        bar.setCurrentRange(a.barStartOf(scaledStart - drift), thumb, juce::sendNotificationSync);
    };

    refresh(vBar, yAxis(), scaled.getY(), d.y);
    refresh(hBar, xAxis(), scaled.getX(), d.x);

    // The draggers share the bars' limits, so momentum stops where the bar does.
    xDragger.setLimits(hBar.getRangeLimit());
    yDragger.setLimits(vBar.getRangeLimit());
}

void ZoomableViewport::setZoomFactor(float newZoom, juce::Point<float> centre)
{
    // Set before the transform, whose callback runs refreshScrollBars at once and reads this
    // factor through the axes. Only the upper limit is applied here; a lower one is up to the
    // caller.
    zoomFactor = juce::jmin(newZoom, maxZoomFactor);
    content->setTransform(juce::AffineTransform::scale(zoomFactor));
    // Needed even if the bars kept their starts, because the same start means another position at
    // a new zoom.
    updateContentPosition();

    // A centre of (0, 0) stands for none: the point under the mouse is kept instead.
    if (centre != juce::Point<float>())
    {
        const auto centreBar = [this](juce::ScrollBar& bar, Axis a, float point) {
            // Finds the bar start that puts the content point in the middle. With a size of 800,
            // zoom 2 and point 300, the scaled content has to begin at 400 - 600 = -200.
            const auto start = 1.0 - (double) ((a.size / 2.0f - zoomFactor * point - a.m()) / a.span());
            bar.setCurrentRange(start, bar.getCurrentRangeSize(), juce::sendNotificationSync);
        };

        centreBar(hBar, xAxis(), centre.x);
        centreBar(vBar, yAxis(), centre.y);
    }

    for (auto& l : zoomListeners)
        if (auto* listener = l.get())
            listener->zoomChanged(zoomFactor);
}

void ZoomableViewport::zoomToFit(juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    // The tighter side decides: an area of 400 x 200 in a view of 800 x 600 gives ratios of 2 and
    // 3, so 2 is taken if the zoom limits allow it.
    auto z = juce::jmin((float) getWidth() / (float) area.getWidth(), (float) getHeight() / (float) area.getHeight(),
                        maxZoomFactor);
    z = juce::jmax(z, minZoomFactor);
    setZoomFactor(z, area.toFloat().getCentre());
}

void ZoomableViewport::zoomToRectangle(juce::Rectangle<int> area)
{
    zoomToFit(area);
}

bool ZoomableViewport::changeZoom(bool zoomIn)
{
    const auto z = juce::jlimit(minZoomFactor, maxZoomFactor, zoomIn ? zoomFactor * zoomStep : zoomFactor / zoomStep);

    // At a limit the clamp returns that same value, so the exact comparison holds and the caller
    // learns that nothing changed.
    if (z == zoomFactor)
        return false;

    setZoomFactor(z, {});
    return true;
}

void ZoomableViewport::centreContent()
{
    setZoomFactor(1.0f, {});
    content->setTopLeftPosition((getWidth() - content->getWidth()) / 2, (getHeight() - content->getHeight()) / 2);

    for (auto* bar : { &hBar, &vBar })
    {
        const auto limits = bar->getRangeLimit();
        const auto r = limits.getLength() <= 0.2 ? limits : limits.constrainRange({ 0.5, 0.7 });
        // No notification, as the content has just been placed by hand and the bars must not move
        // it again. Limits of 0 to 1.2 give the range 0.5 to 0.7.
        bar->setCurrentRange(r, juce::dontSendNotification);
    }

    // The centres of view and content now coincide, so a zoom before the next mouse move grows
    // from the middle.
    mouseWatcher->resetPosition();
}

void ZoomableViewport::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    dark.setBounds(0, 0, w, h);
    vBar.setBounds(w - juce::jmin(w, barThickness), 0, juce::jmin(w, barThickness), h);
    hBar.setBounds(0, h - juce::jmin(h, barThickness), w - juce::jmin(w, barThickness), juce::jmin(h, barThickness));

    if (!initialised)
    {
        initialised = true;
        // The first centring waits for the message loop; the safe pointer covers a viewport
        // deleted before then.
        juce::MessageManager::callAsync([safe = juce::Component::SafePointer<ZoomableViewport>(this)] {
            if (safe != nullptr)
                safe->centreContent();
        });
    }
    else
    {
        refreshScrollBars();
    }
}

void ZoomableViewport::componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized)
{
    // JUCE reports a transform change as neither moved nor resized, and that is how a zoom gets
    // here. Plain moves are skipped, since panning makes them.
    if (&c == content.get() && (wasResized || !wasMoved))
        refreshScrollBars();
}

void ZoomableViewport::mouseDown(const juce::MouseEvent& e)
{
    dragStart = normalisedPosition(e.position);

    for (auto [d, bar] : { std::pair { &xDragger, &hBar }, { &yDragger, &vBar } })
    {
        // The wheel or a zoom may have moved the bar since the last drag, and beginDrag takes the
        // current position as its origin, so this comes first.
        d->setPosition(bar->getCurrentRangeStart());
        setDamping(*d, dragMinimumVelocity);
        d->beginDrag();
    }
}

void ZoomableViewport::mouseDrag(const juce::MouseEvent& e)
{
    if ((e.mods.getRawFlags() & extraButtonFlags) != 0)
        return;

    if (!dragToScroll && !e.mods.isMiddleButtonDown())
        return;

    const auto now = normalisedPosition(e.position);
    // The dragger expects the offset since beginDrag, not since the last event, so dragStart stays
    // fixed during the drag.
    xDragger.drag(now.x - dragStart.x);
    yDragger.drag(now.y - dragStart.y);
}

void ZoomableViewport::mouseUp(const juce::MouseEvent& e)
{
    // JUCE still lists the released button in the modifiers of a mouse-up, so the middle button
    // can be tested here. Ending the drag lets the momentum run.
    if (dragToScroll || e.mods.isMiddleButtonDown())
    {
        xDragger.endDrag();
        yDragger.endDrag();
    }
}

void ZoomableViewport::positionChanged(Dragger& d, double newPosition)
{
    // Asynchronous, so several steps before the next message are merged into one notification.
    setBarStart(&d == &xDragger ? hBar : vBar, newPosition, juce::sendNotificationAsync);
}

void ZoomableViewport::moveBar(juce::ScrollBar& bar, double delta)
{
    setBarStart(bar, bar.getCurrentRangeStart() + delta, juce::sendNotificationAsync);
}

void ZoomableViewport::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCommandDown())
    {
        const auto z = wheel.deltaY > 0.0f ? zoomFactor * wheelZoomStep : zoomFactor / wheelZoomStep;
        setZoomFactor(juce::jlimit(minZoomFactor, maxZoomFactor, z), {});
        return;
    }

    if (!mouseWheelScroll)
        return;

    // The wheel pans less at higher zoom.
    const auto k = 0.1 / std::sqrt((double) zoomFactor);

    // With Shift the vertical wheel pans sideways. At zoom 4 the factor is 0.1 / 2 = 0.05, so a
    // deltaY of 0.5 shifts the bar by -0.025.
    if (e.mods.isShiftDown())
    {
        moveBar(hBar, -wheel.deltaY * k);
    }
    else
    {
        moveBar(hBar, -wheel.deltaX * k);
        moveBar(vBar, -wheel.deltaY * k);
    }
}

void ZoomableViewport::mouseMagnify(const juce::MouseEvent& e, float scaleFactor)
{
    dragStart = normalisedPosition(e.position);
    setZoomFactor(zoomFactor * scaleFactor, {});
}

void ZoomableViewport::paint(juce::Graphics& g)
{
    g.fillAll(findColour(backgroundColourId));

    if (content->isVisible())
        return;

    // Only the alpha of this colour matters: JUCE draws the image at the current opacity.
    g.setColour(juce::Colours::black.withAlpha(juce::jlimit(0.0f, 1.0f, swapAlpha)));

    if (swapImage.isValid())
        g.drawImage(swapImage, swapBounds);
}

void ZoomableViewport::showPopup(juce::Component* c, juce::Rectangle<int> targetArea)
{
    // The old holder is deleted here, so code running inside a popup must not touch it after this
    // call.
    popupHolder.reset();

    if (c != nullptr)
    {
        if (dark.getParentComponent() != this)
            addChildComponent(dark);

        // Raised before the holder is added, which leaves the holder above the overlay.
        dark.toFront(false);
        popupHolder = std::make_unique<Holder>(c, targetArea);
        addAndMakeVisible(*popupHolder);

        // The popup grows more slowly than the zoom and keeps about 25 pixels free on each side,
        // but is never shrunk. For a 400 x 300 holder in an 800 x 600 view at zoom 2, the limits
        // are 1.83 and 1.88, and 2 to the power 0.7 gives 1.62, which wins.
        const auto scale = juce::jmax(1.0f, juce::jmin((float) (getHeight() - 50) / (float) popupHolder->getHeight(),
                                                       (float) (getWidth() - 50) / (float) popupHolder->getWidth(),
                                                       std::pow(zoomFactor, 0.7f)));
        popupHolder->setTransform(juce::AffineTransform::scale(scale));
        popupHolder->updatePosition();

        // Hidden for the snapshot, or the holder would appear in its own background.
        popupHolder->setVisible(false);
        const auto area = popupHolder->getBoundsInParent().getIntersection(getLocalBounds());
        auto snapshot = area.isEmpty() ? juce::Image() : createComponentSnapshot(area, true, 1.0f);
        popupHolder->setVisible(true);
        popupHolder->setBackground(snapshot);
        popupHolder->grabKeyboardFocus();
    }
    else
    {
        removeChildComponent(&dark);
        content->grabKeyboardFocus();
    }

    dark.setRuler(targetArea.toFloat(), popupHolder != nullptr ? popupHolder->getBoundsInParent() : juce::Rectangle<int>());
    dark.repaint();
    dark.setVisible(popupHolder != nullptr);
}

void ZoomableViewport::swapContent(juce::Component* newContent, juce::Component* target)
{
    captureSwapImage(1.005f);
    pendingContent.reset(newContent);

    // The area is worked out now, as the target may be gone when the delayed call runs.
    const auto zoomTarget = target != nullptr ? getLocalArea(target, target->getLocalBounds())
                                              : content->getBoundsInParent();
    const auto safe = juce::Component::SafePointer<ZoomableViewport>(this);

    juce::Timer::callAfterDelay(swapZoomDelayMs, [safe, zoomTarget] {
        if (safe != nullptr)
            safe->zoomToRectangle(zoomTarget);
    });

    juce::Timer::callAfterDelay(swapDelayMs, [safe] {
        if (safe != nullptr)
            safe->installPendingContent();
    });
}

void ZoomableViewport::installPendingContent()
{
    // A later swap took over the pending content and has installed it already.
    if (pendingContent == nullptr)
        return;

    content->removeComponentListener(this);
    removeChildComponent(content.get());
    // This deletes the old content, so its listener and its place among the children are given up
    // first.
    content = std::move(pendingContent);
    // Index 0 puts it at the back, beneath the bars and the overlay.
    addAndMakeVisible(content.get(), 0);
    content->addComponentListener(this);

    if (contentFunction)
        contentFunction(content.get());

    finishSwap();
    // Comes before the zoom, whose bar refresh asks the watcher for the drift of the content it
    // listens to.
    mouseWatcher->refreshListener();
    zoomToFit(content->getLocalBounds());
}

void ZoomableViewport::captureSwapImage(float growth)
{
    // Taken at the current zoom, so the picture is as sharp as the content it replaces, and before
    // the content is hidden.
    swapImage = content->createComponentSnapshot(content->getLocalBounds(), true, zoomFactor);
    swapScale = growth;
    swapAlpha = 1.0f;
    swapBounds = content->getBoundsInParent().toFloat();
    content->setVisible(false);
    repaint();
    startTimer(swapTickMs);
}

void ZoomableViewport::finishSwap()
{
    swapImage = {};
    content->setVisible(true);
    // The new content starts at the opacity the old picture had reached, so the fade turns round
    // without a jump.
    content->setAlpha(juce::jlimit(0.0f, 1.0f, swapAlpha));
    repaint();
}

void ZoomableViewport::timerCallback()
{
    swapBounds = swapBounds.withSizeKeepingCentre(swapBounds.getWidth() * swapScale, swapBounds.getHeight() * swapScale);

    if (content->isVisible())
    {
        // Ten ticks of fading out leave 0.9 to the power 10, about 0.35; six ticks of this growth
        // bring it to 1.04, and the timer stops.
        swapAlpha *= 1.2f;
        content->setAlpha(juce::jmin(1.0f, swapAlpha));

        if (swapAlpha >= 1.0f)
            stopTimer();
    }
    else
    {
        swapAlpha *= 0.9f;
    }

    repaint();
}
} // namespace mivo
