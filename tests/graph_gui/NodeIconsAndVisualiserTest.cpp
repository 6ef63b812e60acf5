#include "GraphTestRig.h"

#include "dsp_network/editor/graph/DspNetworkPathFactory.h"
#include "dsp_network/editor/nodes/NodeComponentFactory.h"
#include "dsp_network/editor/visualisers/SimpleVisualiser.h"

using namespace scriptnode;
using namespace scriptnode::test;

TEST (NodeIcons, TheFactoryNamesItselfAndListsItsIconsInOrder)
{
    NodeComponentFactory f;
    EXPECT_EQ (f.getId(), "Scriptnode");
    EXPECT_EQ (f.getIdList(), juce::StringArray ({ "on", "fold", "delete", "move", "goto", "parameter", "split", "chain", "multi", "modchain",
                                                   "midichain", "oversample2x", "oversample4x", "oversample8x", "newnode", "oldnode",
                                                   "clipboard" }));

    // Every listed id and the unlisted ones of the boxes have a shape.
    for (auto& id : f.getIdList())
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;

    for (auto id : { "freeze", "clone" })
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;

    for (auto& id : NodeComponentFactory::getToolIds())
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;
}

TEST (NodeIcons, IdsAreReadAsLinkNamesAndTheRulesAddTheirShapes)
{
    NodeComponentFactory f;

    struct Case
    {
        const char* id;
        const char* sameAs; // empty: an empty path
    };

    const Case cases[] = {
        { "Split", "split" },           // link names are lower case
        { "oversample(2x)", "oversample2x" }, // brackets are dropped
        { "fix32_block", "fix256_block" },    // every "fix" id shares the fixed-block shape
        { "frame2_block", "frame4_block" },   // every id holding "frame" the frame shape
        { "branch", "" },
        { "no_midi", "" },
        { "", "" },
    };

    for (auto& c : cases)
    {
        const auto p = f.createPath (c.id);

        if (juce::String (c.sameAs).isEmpty())
            EXPECT_TRUE (p.isEmpty()) << c.id;
        else
            EXPECT_EQ (p.toString(), f.createPath (c.sameAs).toString()) << c.id;
    }

    // Both rules at once give both shapes; the fixed-block and frame shapes differ.
    EXPECT_NE (f.createPath ("fix32_block").toString(), f.createPath ("frame2_block").toString());
    const auto both = f.createPath ("fix_frame");
    juce::Path expected (f.createPath ("fix_block"));
    expected.addPath (f.createPath ("frame_block"));
    EXPECT_EQ (both.toString(), expected.toString());

    // A web address is taken as it is: no lower-casing turns it into a known id.
    EXPECT_TRUE (f.createPath ("http://Split").isEmpty());

    // Asked ids are remembered once each.
    f.ids.clear();
    f.createPath ("Split");
    f.createPath ("split");
    f.createPath ("nothing");
    EXPECT_EQ (f.ids, juce::StringArray ({ "split" }));
}

TEST (NodeIcons, TheToolbarFactoryHasNoIdAndNoShapes)
{
    DspNetworkPathFactory f;
    EXPECT_TRUE (f.getId().isEmpty());
    EXPECT_TRUE (f.getIdList().isEmpty());

    for (auto id : { "on", "freeze", "fix32_block", "" })
        EXPECT_TRUE (f.createPath (id).isEmpty()) << id;
}

namespace
{
/** A ramp from the node's first parameter value, with a grid line and a dashed mark. */
struct RampVisualiser : public simple_visualiser
{
    using simple_visualiser::simple_visualiser;
    using simple_visualiser::drawBackground;
    using simple_visualiser::thickness;

    void rebuildPath (juce::Path& p) override
    {
        ++numRebuilds;

        if (empty)
            return;

        p.startNewSubPath (0.0f, 1.0f);
        p.lineTo (1.0f, 1.0f - (float) getParameterValue (0));
        gridPath.addLineSegment ({ 0.0f, 0.5f, 10.0f, 0.5f }, 0.1f);
        gridPath.addLineSegment ({ 5.0f, 0.0f, 5.0f, 1.0f }, 0.1f);
        dashedPath.startNewSubPath (0.0f, 0.0f);
        dashedPath.lineTo (20.0f, 20.0f);
    }

    bool empty = false;
    int numRebuilds = 0;
};
} // namespace

TEST (SimpleVisualiser, PathsFillTheInsetBoxAndPaintInTheHeaderColour)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    auto t = mathNode ("add", "a", 0.75);
    t.setProperty (GraphIds::NodeColour, (juce::int64) 0xff00ff00, nullptr);
    GraphRig rig (node ("container.chain", "net", { t }));
    rig.open();
    rig.settle();

    RampVisualiser v (nullptr);
    EXPECT_EQ (v.getBounds(), juce::Rectangle<int> (0, 0, 100, 60));
    EXPECT_TRUE (v.drawBackground);
    EXPECT_EQ (v.thickness, 1.0f);

    // Outside a box there is no node: the default range and 0.
    EXPECT_EQ (v.getNode(), nullptr);
    EXPECT_EQ (v.getParameterValue (0), 0.0);
    EXPECT_EQ (v.getParameterRange (0).rng.start, 0.0);
    EXPECT_EQ (v.getParameterRange (0).rng.end, 1.0);

    rig.box ("a")->addAndMakeVisible (v);
    v.setBounds (0, 30, 108, 68);
    EXPECT_EQ (v.getNode(), rig.network->getNodeWithId ("a"));
    EXPECT_EQ (v.getParameterValue (0), 0.75);

    v.timerCallback();
    EXPECT_EQ (v.numRebuilds, 1);

    // Each path is stretched on its own into (4, 4, w - 8, h - 8).
    EXPECT_EQ (v.getMainPath().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 100.0f, 60.0f));
    EXPECT_EQ (v.getGridPath().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 100.0f, 60.0f));
    // The dashed mark became the outlines of many short dashes along its line.
    int numDashes = 0;

    for (juce::Path::Iterator it (v.getDashedPath()); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++numDashes;

    EXPECT_GT (numDashes, 10);
    EXPECT_GT (v.getDashedPath().getBounds().getWidth(), 99.0f);

    // The curve is in the header colour on the dark background.
    auto img = v.createComponentSnapshot (v.getLocalBounds(), true, 1.0f);
    int green = 0;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (auto c = img.getPixelAt (x, y); c.getGreen() > 200 && c.getRed() < 80 && c.getBlue() < 80)
                ++green;

    EXPECT_GT (green, 50);
    EXPECT_EQ (img.getPixelAt (50, 1), juce::Colour (0xff262626));
    EXPECT_EQ (img.getPixelAt (0, 30), juce::Colour (0xff060609));
    rig.box ("a")->removeChildComponent (&v);
}

TEST (SimpleVisualiser, EmptyPathsLeaveOnlyTheBackground)
{
    RampVisualiser v (nullptr);
    v.empty = true;
    v.timerCallback();
    EXPECT_TRUE (v.getMainPath().isEmpty());

    auto img = v.createComponentSnapshot (v.getLocalBounds(), true, 1.0f);

    for (int y = 1; y < 59; ++y)
        for (int x = 1; x < 99; ++x)
            ASSERT_EQ (img.getPixelAt (x, y), juce::Colour (0xff262626)) << x << ", " << y;

    // Without a background nothing is drawn at all.
    v.drawBackground = false;
    auto clear = v.createComponentSnapshot (v.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (clear.getPixelAt (50, 30).getAlpha(), 0);
}
