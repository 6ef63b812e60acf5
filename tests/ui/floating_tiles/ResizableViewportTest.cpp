/*
 * Checks the size and layout of a wrapper that puts a component in a scrolling viewport with a
 * drag edge and a maximise toggle. In the normal state the height is limited by a maximum given at
 * construction; maximised, the limits come from the top-level window, so those tests place the
 * wrapper inside one. The last test covers the function by which a tile decides whether content
 * needs the wrapper.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/JSONEditor.h"
#include "ui/floating_tiles/ResizableViewport.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// The content is handed over as a unique_ptr, so a test that compares it later takes the raw
// pointer first.
std::unique_ptr<juce::Component> block(int w, int h, const juce::String& name = "Block")
{
    auto c = std::make_unique<juce::Component>(name);
    c->setSize(w, h);
    return c;
}

/** A top-level component of a size holding the wrapper. */
struct Window
{
    Window(int w, int h) { top.setSize(w, h); }
    juce::Component top;
};
} // namespace

TEST(ResizableViewport, TakesThreeQuartersOfTheMaximumHeightAtMost)
{
    struct Case
    {
        int contentW, contentH, maxHeight, expectedW, expectedH;
    };

    // The width grows by 24: a 12 px left margin and 12 px for the scroll bar. The 18 px added to
    // the height hold the edge, which remains even for empty content.
    const Case cases[] = {
        { 400, 2000, 1000, 424, 768 }, // min(750, 2000) + 18
        { 100, 100, 1000, 124, 118 },  // short content keeps its height
        { 50, 0, 1000, 74, 18 },
    };

    for (const auto& c : cases)
    {
        ResizableViewport v(c.maxHeight, false);
        // A position other than the origin shows that setContent() changes the size and leaves the
        // position alone.
        v.setTopLeftPosition(7, 9);
        v.setContent(block(c.contentW, c.contentH, "Named"));
        EXPECT_EQ(v.getBounds(), juce::Rectangle<int>(7, 9, c.expectedW, c.expectedH)) << c.contentH;
        EXPECT_EQ(v.getName(), "Named");
        EXPECT_TRUE(v.getEdge().isVisible());
    }
}

TEST(ResizableViewport, MaximisingFitsTheWindowAndSwitchingBackRestoresTheHeight)
{
    struct Case
    {
        int contentW, contentH, topW, topH, expectedW, expectedH;
    };

    // Maximised content gets 36 px more in both directions, limited to the window less 200 px and
    // to a fixed bound. For the first row the height is 1000 - 200 = 800 and the width 400 + 36 =
    // 436.
    const Case cases[] = {
        { 400, 2000, 1200, 1000, 436, 800 },  // min(2036, 920, 800), min(436, 1720, 1000)
        { 1800, 300, 2000, 1000, 1720, 336 }, // a wide content stops at 1720
        { 400, 300, 1200, 200, 436, 0 },      // a window of 200 px leaves no height
    };

    for (const auto& c : cases)
    {
        Window w(c.topW, c.topH);
        ResizableViewport v(1000, false);
        w.top.addAndMakeVisible(v);
        v.setContent(block(c.contentW, c.contentH));
        // Taken before maximising, because the wrapper has to return to this height and not to one
        // derived from the window.
        const int normalHeight = v.getHeight();

        v.getMaximiseButton().setToggleState(true, juce::sendNotificationSync);
        EXPECT_EQ(v.getWidth(), c.expectedW) << c.contentW;
        EXPECT_EQ(v.getHeight(), c.expectedH) << c.contentH;
        EXPECT_FALSE(v.getEdge().isVisible());

        v.getMaximiseButton().setToggleState(false, juce::sendNotificationSync);
        EXPECT_EQ(v.getHeight(), normalHeight);
        EXPECT_TRUE(v.getEdge().isVisible());
    }
}

TEST(ResizableViewport, AMaximisedWrapperFollowsItsContentsSize)
{
    Window w(1200, 1000);
    ResizableViewport v(1000, true);
    w.top.addAndMakeVisible(v);
    v.setContent(block(400, 300));
    EXPECT_EQ(v.getBounds().getHeight(), 336) << "built maximised";

    // Resizing the content alone must resize the wrapper: 500 + 36 and 400 + 36, both within the
    // window's limits.
    v.getContent()->setSize(500, 400);
    EXPECT_EQ(v.getWidth(), 536);
    EXPECT_EQ(v.getHeight(), 436);
}

TEST(ResizableViewport, LaysOutTheViewportTheEdgeAndTheToggle)
{
    ResizableViewport v(1000, false);
    v.setContent(block(400, 500)); // 424 x 518
    // The viewport is 12 px wider than the content, so the vertical scroll bar does not cover it.
    EXPECT_EQ(v.getViewport().getBounds(), juce::Rectangle<int>(12, 0, 412, 500));
    // The 16 px toggle ends at 423 and 517, one pixel inside the right and bottom borders.
    EXPECT_EQ(v.getMaximiseButton().getBounds(), juce::Rectangle<int>(407, 501, 16, 16));
    // The 8 px edge is centred in the 18 px strip below the viewport, with 5 px above and below,
    // and ends at 401, before the toggle.
    EXPECT_EQ(v.getEdge().getBounds(), juce::Rectangle<int>(17, 505, 384, 8));
    EXPECT_EQ(v.getViewport().getScrollBarThickness(), 12);

    // Every icon name gives the double arrow.
    EXPECT_EQ(v.createPath("maximise").getBounds(), juce::Rectangle<float>(-1.0f, 0.0f, 2.0f, 3.0f));
    EXPECT_EQ(v.createPath("anything").toString(), v.createPath("maximise").toString());
}

TEST(ResizableViewport, TileWrapsOnlyContentWithoutACornerOfItsOwn)
{
    Window w(1200, 1000);
    // The anchor has no size of its own; the height limit comes from the window that holds it.
    juce::Component anchor;
    w.top.addAndMakeVisible(anchor);

    auto editor = std::make_unique<JSONEditor>(juce::var());
    auto* raw = editor.get();
    auto same = FloatingTile::wrapInViewport(&anchor, std::move(editor), false);
    EXPECT_EQ(same.get(), raw) << "the editor brings its resizable corner";

    // 2000 px is far above the limit, so three quarters of 1000 decides the height.
    auto content = block(300, 2000);
    auto* inner = content.get();
    auto wrapped = FloatingTile::wrapInViewport(&anchor, std::move(content), false);
    auto* viewport = dynamic_cast<ResizableViewport*>(wrapped.get());
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->getContent(), inner);
    EXPECT_EQ(viewport->getHeight(), 750 + 18) << "three quarters of the window";
}
