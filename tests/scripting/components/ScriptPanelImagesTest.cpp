/*
 * Checks the images a panel keeps by name, the fixed image that stands in for a paint routine, and
 * the panel's mouse cursor. Image tests load a strip whose row colours encode the row number,
 * replay the published draw list on a canvas and read a pixel to see which row landed there. Paint
 * routines run as jobs, so these tests call runJobs before they replay or count. Cursor tests read
 * the panel's state directly and also listen to its broadcaster, whose messages have to be pumped.
 */
#include "tests/scripting/components/ImagePoolRig.h"

#include "tests/scripting/components/PanelTestHelpers.h"

#include <atomic>
#include <thread>

using mivo::ScriptingApi::Content;
using mivo::test::ImagePoolController;
using mivo::test::TestInterface;

namespace
{
/** 100 x 500, row y coloured (0xff000000 | y): rows tell which part of the strip is shown. */
juce::Image rowStrip()
{
    juce::Image image(juce::Image::ARGB, 100, 500, true);

    // Row numbers above 255 carry into the green byte, so all 500 rows differ: row 100 is
    // 0xff000064 and row 450 is 0xff0001c2.
    for (int y = 0; y < 500; ++y)
        image.clear({ 0, y, 100, 1 }, juce::Colour(0xff000000u | (juce::uint32) y));

    return image;
}

// A 100 x 50 panel with two image files at hand, the 500-row strip and the 4-row red one; their
// different heights tell which of them a name refers to.
struct PanelImageRig
{
    PanelImageRig()
    {
        stripRef = mc.addImage("rows.png", rowStrip());
        otherRef = mc.stripReference();
        EXPECT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                               "p.set(\"width\", 100); p.set(\"height\", 50);\n"
                               "var paints = 0;\n"
                               "const path = Content.createPath(); path.addRectangle([0, 0, 1, 1]);\n")
                        .wasOk());
        panel = ui.component<Content::ScriptPanel>("P");
    }

    // Declared before ui, which keeps working with this controller and has to be destroyed first.
    ImagePoolController mc;
    TestInterface ui { &mc };
    juce::String stripRef, otherRef;
    Content::ScriptPanel* panel = nullptr;
};
} // namespace

TEST(ScriptPanelImages, LoadedImagesAreKeptByPrettyName)
{
    PanelImageRig rig;
    auto& ui = rig.ui;
    auto* p = rig.panel;

    ui.run("p.loadImage(\"" + rig.stripRef + "\", \"strip\")");
    ui.run("p.loadImage(\"" + rig.stripRef + "\", \"strip\")");
    // Loading the same reference under the same name twice leaves one entry.
    EXPECT_EQ(p->getNumPanelImages(), 1);
    EXPECT_EQ(p->findPanelImage("strip").getHeight(), 500);

    // Another reference under the same name replaces the image in place.
    ui.run("p.loadImage(\"" + rig.otherRef + "\", \"strip\")");
    EXPECT_EQ(p->getNumPanelImages(), 1);
    EXPECT_EQ(p->findPanelImage("strip").getHeight(), 4);

    // An unknown reference appends nothing and raises nothing.
    ui.run("p.loadImage(\"" + rig.otherRef.replace("strip", "nothing") + "\", \"none\")");
    EXPECT_EQ(p->getNumPanelImages(), 1);

    struct Case
    {
        const char* name;
        bool loaded;
    };

    // Names match only as a whole and with their case, so a prefix, a longer name or another case
    // finds nothing.
    for (const auto& c : { Case { "strip", true }, Case { "Strip", false }, Case { "stri", false }, Case { "strips", false }, Case { "none", false } })
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((bool) ui.run(juce::String("p.isImageLoaded(\"") + c.name + "\")"), c.loaded);
    }

    // The paint routine draws them by name.
    ui.run("p.loadImage(\"" + rig.stripRef + "\", \"rows\")");
    ui.run("p.setPaintRoutine(function(g) { g.drawImage(\"rows\", [0, 0, 100, 500], 0, 0); })");
    // The paint routine runs as a job; without this the replay would not yet hold its drawing.
    ui.runJobs();
    // The strip is drawn unscaled from the top, so canvas row 20 shows strip row 20, which is
    // 0x14.
    EXPECT_EQ(mivo::test::replayPanel(*p, 100, 50).getPixelAt(10, 20), juce::Colour(0xff000014));

    ui.run("p.unloadAllImages()");
    EXPECT_EQ(p->getNumPanelImages(), 0);
    EXPECT_FALSE((bool) ui.run("p.isImageLoaded(\"rows\")"));
}

TEST(ScriptPanelImages, SetImageShowsOneFrameOfAStripInPlaceOfThePaintRoutine)
{
    struct Case
    {
        // A y beyond the last full frame is pulled back: the strip has 500 rows and the panel
        // shows 50, so 480 becomes 450. A negative y is kept as it is, and offsets in both
        // directions give an empty clip.
        int x, y;
        juce::Rectangle<int> clip;
    };

    // The clip of a 100 x 500 strip on a 100 x 50 panel.
    const Case cases[] = {
        { 0, 100, { 0, 100, 100, 50 } },
        { 0, 480, { 0, 450, 100, 50 } },
        { 0, -20, { 0, -20, 100, 50 } },
        { 5, 5, { 0, 5, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.x) + " " + juce::String(c.y));
        EXPECT_EQ(Content::ScriptPanel::getFixedImageClip({ 0, 0, 100, 500 }, 100, 50, c.x, c.y), c.clip);
    }

    // A panel without width or height cuts nothing (no division by zero).
    EXPECT_TRUE(Content::ScriptPanel::getFixedImageClip({ 0, 0, 100, 500 }, 0, 50, 0, 10).isEmpty());
    EXPECT_TRUE(Content::ScriptPanel::getFixedImageClip({ 0, 0, 100, 500 }, 100, 0, 0, 10).isEmpty());

    PanelImageRig rig;
    auto& ui = rig.ui;
    auto* p = rig.panel;
    ui.run("p.loadImage(\"" + rig.stripRef + "\", \"strip\")");
    ui.run("p.setPaintRoutine(function(g) { paints++; })");
    ui.runJobs();

    ui.run("p.setImage(\"strip\", 0, 100)");
    EXPECT_TRUE(p->isShowingFixedImage());
    EXPECT_FALSE(p->hasPaintRoutine());
    // The fixed image is in the draw list as soon as setImage returns, with no job to run. Canvas
    // row 0 shows strip row 100 (0x64) and row 49 shows row 149 (0x95).
    EXPECT_EQ(mivo::test::replayPanel(*p, 100, 50).getPixelAt(50, 0), juce::Colour(0xff000064));
    EXPECT_EQ(mivo::test::replayPanel(*p, 100, 50).getPixelAt(50, 49), juce::Colour(0xff000095));

    ui.run("p.setImage(\"strip\", 0, 480)");
    // 480 is pulled back to 450, which is 0x1c2, so the last 50 rows fill the panel.
    EXPECT_EQ(mivo::test::replayPanel(*p, 100, 50).getPixelAt(50, 0), juce::Colour(0xff0001c2));

    // A routine set later is stored and never run.
    const int before = (int) ui.global("paints");
    ui.run("p.setPaintRoutine(function(g) { paints++; })");
    ui.run("p.repaint()");
    ui.runJobs();
    EXPECT_EQ((int) ui.global("paints"), before);
    EXPECT_EQ(mivo::test::replayPanel(*p, 100, 50).getPixelAt(50, 0), juce::Colour(0xff0001c2));

    // Both offsets, an unknown name or a panel of width 0: an empty panel, no script error.
    for (const char* call : { "p.setImage(\"strip\", 5, 5)", "p.setImage(\"unknown\", 0, 0)",
                              "p.set(\"width\", 0) || p.setImage(\"strip\", 0, 10)" })
    {
        SCOPED_TRACE(call);
        ui.run(call);
        // Strip pixels are opaque, and the strip was still showing before the first of these
        // calls, so a transparent pixel proves the old image is gone and not just left in place.
        // The panel's width of 0 comes last because it stays set.
        EXPECT_EQ(mivo::test::replayPanel(*p, 100, 50).getPixelAt(50, 10).getAlpha(), 0);
    }
}

TEST(ScriptPanelImages, ACursorSetBeforeAnyoneListensIsWhatALaterListenerAndAnotherThreadRead)
{
    PanelImageRig rig;
    auto* p = rig.panel;

    // The script's thread sets the first cursor while another thread asks for the broadcaster.
    std::atomic<int> ready { 0 };
    // Together with ready this lines both threads up: each counts itself in, and the reader waits
    // for go, so that its request and the script's first cursor call fall as close together as
    // possible.
    std::atomic<bool> go { false };
    // Written by the reader thread and read here only after join(), which makes the write visible,
    // so it needs no atomic.
    mivo::LambdaBroadcaster<Content::ScriptPanel::MouseCursorInfo>* seenFromThread = nullptr;
    std::thread reader([&] {
        ++ready;
        while (! go.load())
            std::this_thread::yield();
        seenFromThread = &p->getCursorBroadcaster();
    });

    ++ready;
    while (ready.load() < 2)
        std::this_thread::yield();

    go = true;
    rig.ui.run("p.setMouseCursor(\"CrosshairCursor\", 0, 0)");
    reader.join();

    EXPECT_EQ(seenFromThread, &p->getCursorBroadcaster()) << "one broadcaster for the panel";
    // The state can be read right after the call, before anything has been delivered to a
    // listener.
    EXPECT_EQ(p->getCursorState().standardCursor, Content::ScriptPanel::getCursorNames().indexOf("CrosshairCursor"));

    struct Received
    {
        std::vector<int> cursors;
        // The broadcaster refers to its listener weakly, so the listener type has to support weak
        // references.
        JUCE_DECLARE_WEAK_REFERENCEABLE(Received)
    } received;

    // A listener that asks for the current state hears the cursor set before it came.
    p->getCursorBroadcaster().addListener(received, [](Received& r, const Content::ScriptPanel::MouseCursorInfo& info) {
        r.cursors.push_back(info.standardCursor);
    }, true);

    // Delivery may need the message loop, so wait for it; the assertion also keeps back() from
    // being called on an empty vector.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! received.cursors.empty(); }));
    EXPECT_EQ(received.cursors.back(), Content::ScriptPanel::getCursorNames().indexOf("CrosshairCursor"));
}

TEST(ScriptPanelImages, TheMouseCursorIsAStandardNameOrAPathIcon)
{
    PanelImageRig rig;
    auto& ui = rig.ui;
    auto* p = rig.panel;

    // A panel whose script never set a cursor reports the normal one.
    EXPECT_EQ(p->getCursorState().standardCursor, Content::ScriptPanel::MouseCursorInfo::normalCursor);
    EXPECT_EQ(Content::ScriptPanel::getCursorNames()[Content::ScriptPanel::MouseCursorInfo::normalCursor], "NormalCursor");
    EXPECT_EQ(Content::ScriptPanel::getCursorNames().size(), 20);

    struct Received
    {
        std::vector<Content::ScriptPanel::MouseCursorInfo> infos;
        JUCE_DECLARE_WEAK_REFERENCEABLE(Received)
    } received;

    // With false the listener is not sent the current state on joining, so what it records comes
    // from the calls below.
    p->getCursorBroadcaster().addListener(received, [](Received& r, const Content::ScriptPanel::MouseCursorInfo& info) {
        r.infos.push_back(info);
    }, false);

    struct Case
    {
        const char* call;
        int standardCursor;
        bool hasPath;
        juce::Point<float> hitPoint;
    };

    // The cases run in this order on one panel, and a call that is not understood leaves the state
    // of the one before. "Pointer" is no known name and keeps 7; the number 12 keeps the path. A
    // path leaves the standard index at 19, and a hit point that is no pair keeps { 1.0, 0.5 }. A
    // standard name drops the path and resets the hit point, whatever was passed for it.
    const Case cases[] = {
        { "p.setMouseCursor(\"PointingHandCursor\", 0, [0.5, 0.5])", 7, false, {} },
        { "p.setMouseCursor(\"Pointer\", 0, [0.5, 0.5])", 7, false, {} },
        { "p.setMouseCursor(\"BottomRightCornerResizeCursor\", 0, 0)", 19, false, {} },
        { "p.setMouseCursor(path, 0xFFFFFFFF, [1.0, 0.5])", 19, true, { 1.0f, 0.5f } },
        { "p.setMouseCursor(path, 0xFFFFFFFF, 7)", 19, true, { 1.0f, 0.5f } },
        { "p.setMouseCursor(12, 0, 0)", 19, true, { 1.0f, 0.5f } },
        { "p.setMouseCursor(\"ParentCursor\", 0, 0)", 0, false, {} },
    };


    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        ui.run(c.call);
        const auto state = p->getCursorState();
        EXPECT_EQ(state.standardCursor, c.standardCursor);
        // The path tells the two kinds of cursor apart, since the standard index keeps its old
        // value while a path is in use.
        EXPECT_EQ(! state.path.isEmpty(), c.hasPath);
        EXPECT_EQ(state.hitPoint, c.hitPoint);

        if (c.hasPath)
            EXPECT_EQ(state.colour, juce::Colours::white);
    }

    // Every call sends a record, the rejected ones the unchanged state.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return received.infos.size() >= 1; }));
    EXPECT_EQ(received.infos.back().standardCursor, 0);
}
