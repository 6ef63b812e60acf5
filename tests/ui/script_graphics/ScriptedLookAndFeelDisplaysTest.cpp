/*
 * Checks what the look-and-feel passes to script functions for tables, envelopes, audio
 * thumbnails, analysers and filters, and what it draws where no function answers. A test lets
 * recorders() write a script that stores the property object of each named hook in `seen`, runs it
 * in a LafRig, calls hooks on rig.laf directly and then reads `seen` back. Default drawing is
 * compared with images from the widgets' own LookAndFeelMethods. Registration has to come before
 * the hook call it should affect, so checks of the undrawn or default state stand before rig.run.
 */
#include <gtest/gtest.h>

#include "scripting/graphics/PathObject.h"
#include "ui/widgets/ModPlotter.h"
#include "ui/DrawActionTestHelpers.h"
#include "ui/script_graphics/ScriptedLookAndFeelTestRig.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::PathObject;

namespace
{
/** Registers functions that keep their property object under the hook's name in `seen` and
    fill their area green. */
juce::String recorders(std::initializer_list<const char*> hooks)
{
    // All hooks share one `seen` object, so a test can make several draw calls and read them back
    // together. A hook called twice keeps the object of its last call.
    juce::String code = "var seen = {};\n";

    for (auto* h : hooks)
        code << "laf.registerFunction(\"" << h << "\", function(g, obj) { seen[\"" << h
             << "\"] = obj; g.fillAll(0xFF00FF00); });\n";

    return code;
}

juce::Image canvas(int w = 100, int h = 60)
{
    // The last argument clears the pixels to transparent, so a later emptiness check or image
    // comparison starts from known content.
    return juce::Image(juce::Image::ARGB, w, h, true);
}
} // namespace

TEST(ScriptedLookAndFeelDisplays, TableEditorHooksPassPointStateAndDrawNoBackgroundWithoutAFunction)
{
    // The first half of this test needs a rig without functions; the recorders are registered
    // further down on the same rig, so the two halves cannot change places.
    LafRig rig;
    TableEditor editor;
    editor.setName("Table1");
    editor.setBounds(0, 0, 100, 60);

    // Without a function the background stays undrawn while the path keeps its default.
    auto empty = canvas();
    {
        juce::Graphics g(empty);
        rig.laf->drawTableBackground(g, editor, { 0.0f, 0.0f, 100.0f, 60.0f }, 0.5);
    }
    EXPECT_TRUE(isEmpty(empty));

    juce::Path curve;
    curve.addTriangle(0.0f, 60.0f, 50.0f, 10.0f, 100.0f, 60.0f);
    auto defaultPath = canvas(), viaLaf = canvas();
    {
        juce::Graphics g(defaultPath);
        // The reference comes from the editor's own default methods with the same arguments, so
        // equal images show that the unscripted hook hands over to them unchanged.
        TableEditor::LookAndFeelMethods().drawTablePath(g, editor, curve, { 0.0f, 0.0f, 100.0f, 60.0f }, 2.0f);
    }
    {
        juce::Graphics g(viaLaf);
        rig.laf->drawTablePath(g, editor, curve, { 0.0f, 0.0f, 100.0f, 60.0f }, 2.0f);
    }
    EXPECT_TRUE(sameImages(defaultPath, viaLaf));

    rig.run(recorders({ "drawTableBackground", "drawTablePoint", "drawTablePath" }));
    auto image = canvas();
    juce::Graphics g(image);
    rig.laf->drawTableBackground(g, editor, { 0.0f, 0.0f, 100.0f, 60.0f }, 0.25);
    // Of the three flags just the middle one is false, and `hover` is the one key expected to be
    // false below, so mixing it up with a neighbour fails the test.
    rig.laf->drawTablePoint(g, editor, { 10.0f, 10.0f, 8.0f, 8.0f }, true, false, true);
    rig.laf->drawTablePath(g, editor, curve, { 0.0f, 0.0f, 100.0f, 60.0f }, 2.0f);

    const auto seen = rig.get("seen");
    EXPECT_EQ(seen["drawTableBackground"]["id"].toString(), "Table1");
    EXPECT_DOUBLE_EQ((double) seen["drawTableBackground"]["position"], 0.25);
    EXPECT_TRUE((bool) seen["drawTablePoint"]["isEdge"]);
    EXPECT_TRUE((bool) seen["drawTablePoint"]["clicked"]);
    EXPECT_FALSE((bool) seen["drawTablePoint"]["hover"]);
    EXPECT_EQ(areaText(seen["drawTablePoint"]["tablePoint"]), "[10, 10, 8, 8]");

    // The function gets a copy of the curve: changing it leaves the editor's path alone.
    auto* path = PathObject::fromVar(seen["drawTablePath"]["path"]);
    ASSERT_NE(path, nullptr);
    // The triangle spans x 0 to 100 and y 10 to 60, so both bounds are (0, 10, 100, 50).
    EXPECT_EQ(path->path.getBounds(), curve.getBounds());

    // The editor's default colours: background, fill (1026), line (1025), ruler.
    const std::pair<const char*, juce::uint32> colours[] = {
        { "bgColour", 0x00000000 }, { "itemColour", 0x33ffffff }, { "itemColour2", 0xffffffff }, { "textColour", 0xffffffff }
    };

    // The value goes through a 64-bit integer because a script holds opaque white as 4294967295,
    // which does not fit a signed 32-bit integer.
    for (auto [key, argb] : colours)
        EXPECT_EQ((juce::uint32) (juce::int64) seen["drawTablePoint"][key], argb) << key;

    EXPECT_EQ(image.getPixelAt(50, 30).getARGB(), 0xFF00FF00u);
}

// The background hook gets the graph's bounds within its parent, the ball hook the same size
// starting at 0, 0. The graph sits at 20, 10 so that the two can be told apart.
TEST(ScriptedLookAndFeelDisplays, EnvelopeGraphAreasAndStates)
{
    LafRig rig;
    rig.run(recorders({ "drawAhdsrBackground", "drawAhdsrBall", "drawAhdsrPath" }));

    juce::Component parent;
    AhdsrGraph graph;
    parent.addAndMakeVisible(graph);
    graph.setBounds(20, 10, 80, 40);
    graph.setColour(AhdsrGraph::fillColour, juce::Colour(0xff112233));

    auto image = canvas();
    juce::Graphics g(image);
    rig.laf->drawAhdsrBackground(g, graph);
    rig.laf->drawAhdsrBall(g, graph, { 5.0f, 6.0f });

    juce::Path p;
    p.addRectangle(1.0f, 2.0f, 30.0f, 20.0f);
    // Set after the ball was drawn: the ball call still reports state -1, and the path call
    // reports 2, because 2.7 is cut down to a whole number and not rounded to 3.
    graph.stateValue = 2.7f;
    rig.laf->drawAhdsrPath(g, graph, p, true);

    const auto seen = rig.get("seen");
    EXPECT_EQ(areaText(seen["drawAhdsrBackground"]["area"]), "[20, 10, 80, 40]");
    EXPECT_EQ(areaText(seen["drawAhdsrBall"]["area"]), "[0, 0, 80, 40]");
    EXPECT_EQ(areaText(seen["drawAhdsrBall"]["position"]), "[5, 6]");
    EXPECT_EQ((int) seen["drawAhdsrBall"]["currentState"], -1);
    EXPECT_EQ((int) seen["drawAhdsrPath"]["currentState"], 2);
    EXPECT_TRUE((bool) seen["drawAhdsrPath"]["isActive"]);
    EXPECT_EQ((juce::int64) seen["drawAhdsrBall"]["itemColour"], (juce::int64) 0xff112233LL);
    // The parent is a plain component and no floating tile, so there is no tile type to pass on.
    EXPECT_FALSE(seen["drawAhdsrBall"].hasProperty("parentType"));
}

TEST(ScriptedLookAndFeelDisplays, ThumbnailRenderOptionsAreReadBackKeyByKey)
{
    struct Case
    {
        // Script source that is pasted after `return`, so "obj" hands back the very object the
        // function was given.
        const char* answer;
        // Makes the expected changes on a copy of the defaults; whatever it leaves alone must come
        // back as it was passed in.
        std::function<void(MivoAudioThumbnail::RenderOptions&)> expect;
    };

    // The first case returns `obj` untouched, so these three values must survive the way into the
    // script object and back.
    MivoAudioThumbnail::RenderOptions defaults;
    defaults.displayGain = 1.5f;
    defaults.manualDownSampleFactor = 2.0f;
    defaults.displayMode = 1;

    // A key that is present replaces its option and a missing one keeps it. 1e-40 is below the
    // smallest normal float (about 1.2e-38) and is expected as 0, a display mode of 2.9 becomes 2,
    // and the number 1 turns a flag on. A number or an array is no options object and changes
    // nothing.
    const Case cases[] = {
        { "obj", [](auto&) {} },
        { "{\"displayGain\": 2}", [](auto& o) { o.displayGain = 2.0f; } },
        { "{\"displayGain\": -0.5}", [](auto& o) { o.displayGain = -0.5f; } },
        { "{\"manualDownSampleFactor\": 1e-40}", [](auto& o) { o.manualDownSampleFactor = 0.0f; } },
        { "{\"displayMode\": 2.9, \"useRectList\": 1}", [](auto& o) { o.displayMode = 2; o.useRectList = true; } },
        { "5", [](auto&) {} },
        { "[1, 2]", [](auto&) {} },
    };

    for (const auto& c : cases)
    {
        // A new rig for each case keeps one answer's function from serving the next.
        LafRig rig;
        rig.run(juce::String("laf.registerFunction(\"getThumbnailRenderOptions\", function(obj) { return ") + c.answer
                + "; });");

        MivoAudioThumbnail thumbnail;
        auto expected = defaults;
        c.expect(expected);
        const auto o = rig.laf->getThumbnailRenderOptions(thumbnail, defaults);

        EXPECT_EQ(o.displayMode, expected.displayMode) << c.answer;
        EXPECT_EQ(o.displayGain, expected.displayGain) << c.answer;
        EXPECT_EQ(o.manualDownSampleFactor, expected.manualDownSampleFactor) << c.answer;
        EXPECT_EQ(o.useRectList, expected.useRectList) << c.answer;
        EXPECT_EQ(o.multithreadThreshold, expected.multithreadThreshold) << c.answer;
        EXPECT_EQ(o.dynamicOptions, expected.dynamicOptions) << c.answer;
    }
}

TEST(ScriptedLookAndFeelDisplays, ThumbnailRangesPassTheirColourAndNoSecondItemColour)
{
    LafRig rig;
    rig.run(recorders({ "drawThumbnailRange", "drawThumbnailRuler" }));

    MivoAudioThumbnail thumbnail;
    thumbnail.setBounds(0, 0, 100, 60);
    thumbnail.setColour(MivoAudioThumbnail::bgColour, juce::Colours::black);

    auto image = canvas();
    juce::Graphics g(image);
    // The half-transparent red must reach the script with its alpha of 0x80 intact; the 64-bit
    // comparison below keeps the top bit from turning it negative.
    rig.laf->drawThumbnailRange(g, thumbnail, { 10.0f, 0.0f, 30.0f, 60.0f }, 1, juce::Colour(0x80ff0000), true);
    rig.laf->drawThumbnailRuler(g, thumbnail, 42);

    const auto range = rig.get("seen")["drawThumbnailRange"];
    EXPECT_EQ((juce::int64) range["rangeColour"], (juce::int64) 0x80ff0000LL);
    EXPECT_EQ((int) range["rangeIndex"], 1);
    EXPECT_EQ((juce::int64) range["bgColour"], (juce::int64) 0xff000000LL);
    EXPECT_FALSE(range.hasProperty("itemColour2"));
    EXPECT_EQ((int) rig.get("seen")["drawThumbnailRuler"]["xPosition"], 42);
}

TEST(ScriptedLookAndFeelDisplays, AnalyserAndFilterHooksAndTheirDefaults)
{
    LafRig rig;

    ModPlotter display;
    display.setBounds(0, 0, 100, 60);

    // The rectangle list is never scripted: age 0 opaque, age 5 at 13 of 255, beyond clamped.
    juce::RectangleList<float> rects;
    rects.add({ 0.0f, 0.0f, 10.0f, 10.0f });

    struct Case
    {
        int index, alpha;
    };

    // Index 9 must give the same alpha as 5, and -3 the same as 0, so the age is limited at both
    // ends.
    for (auto c : { Case { 0, 255 }, Case { 5, 13 }, Case { 9, 13 }, Case { -3, 255 } })
    {
        // The image is new for each case, since drawing over an earlier result would add up the
        // alpha values.
        auto image = canvas();
        juce::Graphics g(image);
        rig.laf->drawGridLines(g, display, rects, c.index);
        EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), c.alpha) << c.index;
    }

    rig.run(recorders({ "drawAnalyserPath", "drawFilterDragHandle", "drawFilterBackground" }));

    juce::Path wave;
    // Smaller than the display, so that `pathArea`, the bounds of the path, differs from `area`,
    // the bounds of the display.
    wave.addRectangle(10.0f, 20.0f, 30.0f, 10.0f);
    FilterGraph graph;
    graph.setBounds(0, 0, 100, 60);
    FilterDragOverlay overlay;
    overlay.setBounds(0, 0, 100, 60);
    FilterDragOverlay::DragData d;
    d.selected = true;
    d.gain = -3.0;
    d.type = "Low Shelf";

    auto image = canvas();
    juce::Graphics g(image);
    rig.laf->drawAnalyserPath(g, display, wave);
    rig.laf->drawFilterBackground(g, graph);
    rig.laf->drawFilterDragHandle(g, overlay, 2, { 40.0f, 20.0f, 10.0f, 10.0f }, d);

    const auto seen = rig.get("seen");
    EXPECT_EQ(areaText(seen["drawAnalyserPath"]["area"]), "[0, 0, 100, 60]");
    EXPECT_EQ(areaText(seen["drawAnalyserPath"]["pathArea"]), "[10, 20, 30, 10]");
    EXPECT_NE(PathObject::fromVar(seen["drawAnalyserPath"]["path"]), nullptr);
    EXPECT_TRUE(seen["drawFilterBackground"].hasProperty("itemColour3"));
    EXPECT_EQ((int) seen["drawFilterDragHandle"]["index"], 2);
    EXPECT_EQ(areaText(seen["drawFilterDragHandle"]["handle"]), "[40, 20, 10, 10]");
    EXPECT_DOUBLE_EQ((double) seen["drawFilterDragHandle"]["gain"], -3.0);
    EXPECT_EQ(seen["drawFilterDragHandle"]["type"].toString(), "Low Shelf");
    EXPECT_TRUE((bool) seen["drawFilterDragHandle"]["selected"]);
    EXPECT_FALSE(seen["drawFilterDragHandle"].hasProperty("parentType"));
}

TEST(ScriptedLookAndFeelDisplays, AStoredErrorMakesDisplayHooksDrawTheirDefault)
{
    LafRig rig;
    // The fill comes before the failing call on purpose: something has been recorded by the time
    // the error is raised, and it must not show up in the first image.
    rig.run("laf.registerFunction(\"drawFilterBackground\", function(g, obj) { g.fillAll(0xFF00FF00); broken(); });");

    // Both graphs get the same bounds and background colour, so any difference between the images
    // comes from the drawing code and not from the widgets.
    FilterGraph graph, reference;
    graph.setBounds(0, 0, 100, 60);
    reference.setBounds(0, 0, 100, 60);
    graph.setColour(FilterGraph::bgColour, juce::Colours::blue);
    reference.setColour(FilterGraph::bgColour, juce::Colours::blue);

    auto first = canvas(), second = canvas(), expected = canvas();
    {
        juce::Graphics g(first);
        rig.laf->drawFilterBackground(g, graph);
    }
    {
        juce::Graphics g(second);
        rig.laf->drawFilterBackground(g, graph);
    }
    {
        juce::Graphics g(expected);
        FilterGraph::LookAndFeelMethods().drawFilterBackground(g, reference);
    }

    // The call that fails leaves its image blank instead of falling back at once. The default
    // appears from the next call on, when the error is already stored.
    EXPECT_TRUE(isEmpty(first));
    EXPECT_TRUE(sameImages(second, expected));
}
