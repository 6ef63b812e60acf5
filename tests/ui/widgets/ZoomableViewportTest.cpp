// The zoomable viewport in a real window around a 2000 x 2000 content, zoomed, panned and
// swapped with mouse events sent through the window's peer and direct calls.

#include "ui/widgets/WidgetWindow.h"
#include "ui/widgets/ZoomableViewport.h"

#include <gtest/gtest.h>

using namespace mivo;
using mivo::test::pumpMessages;
using mivo::test::pumpUntil;

namespace
{
// Keeps the reported factors in order, so a test can count the notifications by the size of the
// vector.
struct ZoomRecorder : public ZoomableViewport::ZoomListener
{
    void zoomChanged(float z) override { zooms.push_back(z); }
    std::vector<float> zooms;
};

// Returns a raw pointer because ownership goes to the viewport, through its constructor or
// swapContent. The swap test sees both a replaced content and a superseded pending one deleted.
juce::Component* makeContent(int w = 2000, int h = 2000)
{
    auto* c = new juce::Component("Graph");
    c->setSize(w, h);
    // The popup test expects the focus on the content itself once the popup has closed.
    c->setWantsKeyboardFocus(true);
    // An empty canvas: presses on it reach the viewport.
    c->setInterceptsMouseClicks(false, true);
    return c;
}

// Builds an event for calling a handler directly. The point p also serves as the mouse-down
// position, so an offset from the drag start read from the event is zero. A drag made this way
// therefore needs a mouseDown call first, at the point where the drag begins.
juce::MouseEvent eventAt(juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p,
             now, 1, false };
}
} // namespace

// Gives each test its own 400 x 300 viewport, with the content already centred before the test
// body runs. The fixture owns the viewport; the window only gets a reference to it.
class ViewportWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MIVO_SKIP_WITHOUT_DISPLAY();
        window = std::make_unique<test::WidgetWindow>(400, 300);
        viewport = std::make_unique<ZoomableViewport>(makeContent());
        // The awaited x is (400 - 2000) / 2 = -800. Without the wait, the late centring could move
        // the content after a test has noted its start position.
        window->add(*viewport, { 0, 0, 400, 300 });
        // The first layout centres the content asynchronously.
        pumpUntil([this] { return viewport->getContentComponent()->getX() == -800; });
    }

    // The viewport goes first, while the window that shows it still exists. Resetting it is
    // harmless when a test has already done so.
    void TearDown() override
    {
        viewport.reset();
        window.reset();
    }

    // Asks the viewport each time, because a swap replaces the content and a kept reference would
    // dangle.
    juce::Component& content() { return *viewport->getContentComponent(); }

    std::unique_ptr<test::WidgetWindow> window;
    std::unique_ptr<ZoomableViewport> viewport;
};

TEST_F(ViewportWindow, StartsCentredAtZoomOne)
{
    EXPECT_EQ(viewport->getZoomFactor(), 1.0f);
    // Half of the overhang on each axis: (400 - 2000) / 2 = -800 and (300 - 2000) / 2 = -850.
    EXPECT_EQ(content().getPosition(), juce::Point<int>(-800, -850));
    EXPECT_EQ(viewport->findColour(ZoomableViewport::backgroundColourId).getARGB(), 0xff1d1d1du);
    // The vertical bar takes the full height at x = 400 - 14 = 386, and the horizontal one ends
    // there, so the two do not overlap in the corner.
    EXPECT_EQ(viewport->getVerticalScrollBar().getBounds(), juce::Rectangle<int>(386, 0, 14, 300));
    EXPECT_EQ(viewport->getHorizontalScrollBar().getBounds(), juce::Rectangle<int>(0, 286, 386, 14));
    EXPECT_EQ(viewport->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::DraggingHandCursor));
}

TEST_F(ViewportWindow, ChangeZoomStopsAtItsLimits)
{
    ZoomRecorder recorder;
    viewport->addZoomListener(&recorder);
    // Were the second registration kept, the recorder would hold two entries per step and the size
    // check below would fail.
    viewport->addZoomListener(&recorder);

    // Counts the successful steps of both loops together, so the ceiling of 200 in the second
    // includes the steps up. The ceilings end the test if changeZoom never returns false.
    int steps = 0;

    while (viewport->changeZoom(true))
        ASSERT_LT(++steps, 100);

    EXPECT_FLOAT_EQ(viewport->getZoomFactor(), 3.0f);
    EXPECT_EQ(recorder.zooms.size(), (size_t) steps) << "a listener added twice is told once";
    EXPECT_FALSE(viewport->changeZoom(true));
    EXPECT_EQ(recorder.zooms.size(), (size_t) steps) << "nobody is told at the limit";

    while (viewport->changeZoom(false))
        ASSERT_LT(++steps, 200);

    EXPECT_FLOAT_EQ(viewport->getZoomFactor(), 0.25f);
    EXPECT_FALSE(viewport->changeZoom(false));
    // The zoom reaches the content as the scale of its transform; its own size stays as it was
    // set.
    EXPECT_EQ(content().getTransform().mat00, 0.25f);
    viewport->removeZoomListener(&recorder);
}

TEST_F(ViewportWindow, ADeletedZoomListenerIsSkipped)
{
    auto recorder = std::make_unique<ZoomRecorder>();
    ZoomRecorder survivor;
    viewport->addZoomListener(recorder.get());
    viewport->addZoomListener(&survivor);
    // Deleted without being removed first: the viewport must notice this itself and still reach
    // the listener added after it.
    recorder.reset();

    viewport->changeZoom(true);
    EXPECT_EQ(survivor.zooms.size(), 1u);
    viewport->removeZoomListener(&survivor);
}

// The lower limit of 0.25 belongs to the stepwise changeZoom and the wheel. A direct call is only
// cut at the top: 10 becomes 3, while 0.1 stays 0.1.
TEST_F(ViewportWindow, OnlyTheMaximumLimitsDirectZooms)
{
    viewport->setZoomFactor(10.0f, {});
    EXPECT_FLOAT_EQ(viewport->getZoomFactor(), 3.0f);

    viewport->setZoomFactor(0.1f, {});
    EXPECT_FLOAT_EQ(viewport->getZoomFactor(), 0.1f);

    // Back to 1, so that a magnify scale of 0.2 gives a zoom of 1 x 0.2 = 0.2.
    viewport->setZoomFactor(1.0f, {});
    viewport->mouseMagnify(eventAt(*viewport, { 200, 150 }, {}), 0.2f);
    EXPECT_FLOAT_EQ(viewport->getZoomFactor(), 0.2f) << "a magnify gesture may go below 0.25";
}

TEST_F(ViewportWindow, WheelZoomsWithCommandWithinTheLimits)
{
    for (int i = 0; i < 40; ++i)
        window->input.peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, { 200, 150 },
                                              window->input.time += 20, { 0.0f, 1.0f, false, false, false });

    EXPECT_FLOAT_EQ(viewport->getZoomFactor(), 1.0f) << "without the command key the wheel pans";

    // The second case starts where the first ended, so its 40 events have to cover the whole way
    // from 3 down to 0.25.
    for (auto [delta, limit] : { std::pair { 1.0f, 3.0f }, { -1.0f, 0.25f } })
    {
        // Sets the process-wide modifiers to match those carried by the events, so both sources
        // report the command key.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::commandModifier);

        for (int i = 0; i < 40; ++i)
            viewport->mouseWheelMove(eventAt(*viewport, { 200, 150 }, juce::ModifierKeys::commandModifier),
                                     { 0.0f, delta, false, false, false });

        EXPECT_FLOAT_EQ(viewport->getZoomFactor(), limit) << delta;
    }

    // The modifiers are static and outlive the test; a command key left set would turn the plain
    // wheel events of later tests into zooming.
    juce::ModifierKeys::currentModifiers = {};
}

TEST_F(ViewportWindow, TheWheelPansLessAtHigherZoom)
{
    // With the default maximum of 3, the zoom of 4 used below would be cut.
    viewport->setMaxZoomFactor(5.0f);

    // The steps are fractions of the bar's range and fit 0.1 / sqrt(zoom): 0.1 / 2 = 0.05 at zoom
    // 4, and 0.1 / 0.5 = 0.2 at zoom 0.25.
    for (auto [zoom, step] : { std::pair { 4.0f, 0.05 }, { 1.0f, 0.1 }, { 0.25f, 0.2 } })
    {
        viewport->setZoomFactor(zoom, {});
        auto& v = viewport->getVerticalScrollBar();
        auto& h = viewport->getHorizontalScrollBar();
        // Starting at 0.5 leaves room for the largest step, 0.2, so the end of the range cannot
        // shorten it.
        v.setCurrentRangeStart(0.5, juce::sendNotificationSync);
        h.setCurrentRangeStart(0.5, juce::sendNotificationSync);

        window->input.peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, { 200, 150 },
                                              window->input.time += 20, { 0.0f, 1.0f, false, false, false });
        EXPECT_NEAR(v.getCurrentRangeStart(), 0.5 - step, 1e-6) << zoom;
        EXPECT_NEAR(h.getCurrentRangeStart(), 0.5, 1e-6) << zoom;

        // A horizontal delta moves the other bar by the same step, which shows that each wheel
        // axis drives its own bar.
        window->input.peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, { 200, 150 },
                                              window->input.time += 20, { 1.0f, 0.0f, false, false, false });
        EXPECT_NEAR(h.getCurrentRangeStart(), 0.5 - step, 1e-6) << zoom;
    }

    // The content follows once the bars have told their listeners.
    auto& v = viewport->getVerticalScrollBar();
    const auto before = content().getY();
    // The last pass left this bar at 0.5 - 0.2 = 0.3, so 0.2 is still in range. The synchronous
    // notification moves the content before the call returns, and a smaller start shows a higher
    // part, so the content's y grows.
    v.setCurrentRangeStart(v.getCurrentRangeStart() - 0.1, juce::sendNotificationSync);
    EXPECT_GT(content().getY(), before);
}

TEST_F(ViewportWindow, ADragMovesTheContentWithThePointer)
{
    const auto start = content().getPosition();
    window->input.press({ 200, 150 });
    window->input.drag({ 230, 110 });
    // The bars tell the content asynchronously.
    EXPECT_TRUE(pumpUntil([&] { return std::abs(content().getX() - (start.x + 30)) <= 1; }));
    EXPECT_NEAR(content().getY(), start.y - 40, 1);
    window->input.release({ 230, 110 });
}

TEST_F(ViewportWindow, WithoutDragToScrollOnlyTheMiddleButtonPans)
{
    viewport->setDragToScroll(false);
    const auto start = content().getPosition();

    window->input.press({ 200, 150 });
    window->input.drag({ 260, 150 });
    window->input.release({ 260, 150 });
    // The content follows a drag asynchronously, so an immediate check would pass even if a pan
    // were on its way.
    pumpMessages(60);
    EXPECT_EQ(content().getPosition(), start);

    const auto middle = juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier);
    // Keeps the middle press from counting as the second half of a double click with the left
    // click before it.
    window->input.waitOutDoubleClick();
    // Moves the pointer back with no button down, so that the next event is a press at the start
    // point and not a drag from 260.
    window->input.mouse({ 200, 150 }, {});
    window->input.mouse({ 200, 150 }, middle);
    window->input.mouse({ 260, 150 }, middle);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(content().getX() - (start.x + 60)) <= 1; }));
    window->input.mouse({ 260, 150 }, {});
}

// The left button is held throughout and would pan by itself, so it is the added flags, singly or
// together, that stop the drag.
TEST_F(ViewportWindow, DragsWithTheExtraButtonFlagsAreIgnored)
{
    const auto start = content().getPosition();
    viewport->mouseDown(eventAt(*viewport, { 200, 150 }, juce::ModifierKeys::leftButtonModifier));

    for (auto flags : { 128, 256, 128 | 256 })
    {
        viewport->mouseDrag(eventAt(*viewport, { 260, 150 }, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | flags)));
        pumpMessages(60);
        EXPECT_EQ(content().getPosition(), start) << flags;
    }

    // There is no new mouseDown: the ignored drags must leave the start at x = 200, which makes
    // the movement 260 - 200 = 60.
    viewport->mouseDrag(eventAt(*viewport, { 260, 150 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE(pumpUntil([&] { return std::abs(content().getX() - (start.x + 60)) <= 1; }));
}

TEST_F(ViewportWindow, ZoomToAnAreaFitsItWithinTheLimits)
{
    struct Case
    {
        juce::Rectangle<int> area;
        float zoom;
    };

    // The expected zoom is the smaller of 400 / width and 300 / height, kept within 0.25 and 3.
    // For 400 x 100 that is min(1, 3) = 1; for 3200 x 2400 it is 0.125, raised to 0.25; for 10 x
    // 10 it is 30, cut to 3.
    for (auto c : { Case { { 0, 0, 1600, 1200 }, 0.25f }, Case { { 0, 0, 3200, 2400 }, 0.25f },
                    Case { { 100, 100, 200, 150 }, 2.0f }, Case { { 100, 100, 400, 100 }, 1.0f },
                    Case { { 500, 500, 10, 10 }, 3.0f } })
    {
        viewport->zoomToRectangle(c.area);
        EXPECT_FLOAT_EQ(viewport->getZoomFactor(), c.zoom) << c.area.toString();
    }

    // The area's centre lands in the middle of the viewport.
    viewport->zoomToRectangle({ 100, 100, 200, 150 });
    // The area's centre is (100 + 200 / 2, 100 + 150 / 2) = (200, 175) in content coordinates. At
    // zoom 2 one content pixel covers two of the viewport's, hence the tolerance of 2.
    const auto centre = viewport->getLocalPoint(&content(), juce::Point<float>(200.0f, 175.0f));
    EXPECT_NEAR(centre.x, 200.0f, 2.0f);
    EXPECT_NEAR(centre.y, 150.0f, 2.0f);
}

TEST_F(ViewportWindow, AClickOnTheDarkOverlayClosesThePopup)
{
    auto* popup = new juce::Component("Settings");
    popup->setSize(120, 60);
    // Becomes null when the popup is deleted, which lets the test check ownership without touching
    // a dead object.
    juce::Component::SafePointer<juce::Component> safe(popup);

    viewport->showPopup(popup, { 20, 20, 40, 10 });
    ASSERT_NE(viewport->getPopupHolder(), nullptr);
    EXPECT_TRUE(viewport->getDarkOverlay().isVisible());
    // The holder adds a frame of 10 pixels left, right and below and 42 above: 120 + 20 = 140 wide
    // and 60 + 42 + 10 = 112 high.
    EXPECT_EQ(viewport->getPopupHolder()->getBounds().getWidth(), 140);
    EXPECT_EQ(viewport->getPopupHolder()->getBounds().getHeight(), 112);
    EXPECT_EQ(popup->getBounds(), juce::Rectangle<int>(10, 42, 120, 60));
    EXPECT_TRUE(viewport->getPopupHolder()->hasKeyboardFocus(true));

    // Below the wide target, centred on it.
    EXPECT_EQ(viewport->getPopupHolder()->getPosition(), juce::Point<int>(20 + (40 - 140) / 2, 20 + 10 + 20));

    // The holder covers x from -30 to 110 and y from 50 to 162, so this point hits only the
    // overlay.
    window->input.click({ 380, 280 });
    EXPECT_EQ(viewport->getPopupHolder(), nullptr);
    EXPECT_EQ(safe.getComponent(), nullptr) << "the popup is deleted with its holder";
    EXPECT_FALSE(viewport->getDarkOverlay().isVisible());
    EXPECT_TRUE(content().hasKeyboardFocus(false));

    // The overlay comes back for the next popup.
    auto* second = new juce::Component("Again");
    second->setSize(50, 50);
    viewport->showPopup(second, {});
    EXPECT_TRUE(viewport->getDarkOverlay().isShowing());
    viewport->showPopup(nullptr, {});
}

TEST_F(ViewportWindow, TwoQuickSwapsKeepOnlyTheSecondContent)
{
    int calls = 0;
    juce::Component* installed = nullptr;
    // Counts the installations; a superseded content must not be reported.
    viewport->contentFunction = [&](juce::Component* c) {
        ++calls;
        installed = c;
    };

    juce::Component::SafePointer<juce::Component> first(makeContent(800, 600));
    juce::Component::SafePointer<juce::Component> second(makeContent(800, 600));
    juce::Component::SafePointer<juce::Component> old(&content());

    viewport->swapContent(first.getComponent(), nullptr);
    EXPECT_FALSE(content().isVisible()) << "the old content is hidden behind its snapshot";
    viewport->swapContent(second.getComponent(), nullptr);
    EXPECT_EQ(first.getComponent(), nullptr) << "the first pending content is deleted";

    ASSERT_TRUE(pumpUntil([&] { return viewport->getContentComponent() == second.getComponent(); }, 3000));
    EXPECT_EQ(old.getComponent(), nullptr);
    // Leaves time for any deferred step of the first swap to run, so the checks below would catch
    // it replacing the content or calling the function again.
    pumpMessages(700);
    EXPECT_EQ(viewport->getContentComponent(), second.getComponent());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(installed, second.getComponent());
    EXPECT_TRUE(content().isVisible());
    // The whole new content fits: 400 / 800 and 300 / 600.
    EXPECT_FLOAT_EQ(viewport->getZoomFactor(), 0.5f);
    ASSERT_TRUE(pumpUntil([&] { return content().getAlpha() >= 1.0f; }, 3000)) << "it fades in";
}

// Has no expectations: it passes when the pending work runs out without touching the deleted
// viewport.
TEST_F(ViewportWindow, ASwapAfterTheViewportIsGoneDoesNothing)
{
    viewport->swapContent(makeContent(), nullptr);
    viewport.reset();
    // The deferred steps find no viewport (a sanitizer build sees any use of it).
    pumpMessages(700);
}

TEST_F(ViewportWindow, TheThumbsNeverGetSmallerThanThreeTenths)
{
    ASSERT_TRUE(viewport->changeZoom(true));

    for (auto* bar : { &viewport->getHorizontalScrollBar(), &viewport->getVerticalScrollBar() })
    {
        // The plain share would be below 400 / 2000 = 0.2 across and 300 / 2000 = 0.15 down, so
        // the minimum of 0.3 applies to both bars.
        EXPECT_NEAR(bar->getCurrentRangeSize(), 0.3, 1e-6);
        // The limit is 1 plus the thumb size, so the start of the range can travel from 0 to 1
        // whatever the size of the thumb.
        EXPECT_NEAR(bar->getRangeLimit().getEnd(), 1.3, 1e-6);
        EXPECT_EQ(bar->getRangeLimit().getStart(), 0.0);
    }

    // A content smaller than the viewport: the thumb is the viewport's share of it.
    viewport->setZoomFactor(0.25f, {});
    // At 0.25 the content measures 2000 x 0.25 = 500 pixels each way, so the shares are 0.8 and
    // 0.6, both above the minimum.
    EXPECT_NEAR(viewport->getHorizontalScrollBar().getCurrentRangeSize(), 400.0 / 500.0, 1e-6);
    EXPECT_NEAR(viewport->getVerticalScrollBar().getRangeLimit().getEnd(), 300.0 / 500.0 + 1.0, 1e-6);
}

TEST_F(ViewportWindow, ALargePopupIsCentredAndNotShrunk)
{
    auto* popup = new juce::Component("Large");
    popup->setSize(600, 500);
    viewport->setZoomFactor(2.0f, {});
    viewport->showPopup(popup, { 300, 20, 10, 40 });

    auto* holder = viewport->getPopupHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->getTransform().isIdentity()) << "scale 1 although the viewport is smaller";
    // With its frame the holder is 620 x 552, larger than the viewport, so the target area is
    // ignored and the corner lies outside at (-110, -126).
    EXPECT_EQ(holder->getPosition(), juce::Point<int>((400 - 620) / 2, (300 - 552) / 2));
    EXPECT_EQ(viewport->getDarkOverlay().shadowArea, holder->getBoundsInParent());
    viewport->showPopup(nullptr, {});
}

TEST_F(ViewportWindow, APopupIsScaledWithTheZoom)
{
    auto* popup = new juce::Component("Small");
    popup->setSize(60, 30);
    viewport->setZoomFactor(2.0f, {});
    viewport->showPopup(popup, { 250, 200, 10, 40 });

    auto* holder = viewport->getPopupHolder();
    ASSERT_NE(holder, nullptr);
    // The popup grows more slowly than the content: at zoom 2 its scale is about 1.62.
    EXPECT_FLOAT_EQ(holder->getTransform().mat00, std::pow(2.0f, 0.7f));

    // A tall target in the right half: the holder goes to its left, top-aligned.
    EXPECT_EQ(holder->getPosition(), juce::Point<int>(250 - 80 - 20, 200));
    viewport->showPopup(nullptr, {});
}

TEST_F(ViewportWindow, APopupIsDraggedByItsFrameAndItsShadowFollows)
{
    auto* popup = new juce::Component("Drag me");
    popup->setSize(120, 60);
    viewport->showPopup(popup, { 20, 20, 40, 10 });
    auto* holder = viewport->getPopupHolder();
    ASSERT_NE(holder, nullptr);

    const auto start = holder->getPosition();
    // 10 pixels below the holder's top edge is inside the 42-pixel band above the popup, so the
    // press reaches the frame and not the popup.
    const auto title = holder->getBoundsInParent().getTopLeft().toFloat() + juce::Point<float>(60.0f, 10.0f);
    window->input.press(title);
    window->input.drag(title + juce::Point<float>(25.0f, 15.0f));
    window->input.release(title + juce::Point<float>(25.0f, 15.0f));

    // At zoom 1 the holder is not scaled, so its position changes by exactly the pointer's
    // movement.
    EXPECT_EQ(holder->getPosition(), start + juce::Point<int>(25, 15));
    EXPECT_EQ(viewport->getDarkOverlay().shadowArea, holder->getBoundsInParent());
    EXPECT_NE(viewport->getPopupHolder(), nullptr) << "a press on the frame does not close it";
    viewport->showPopup(nullptr, {});
}
