/*
 * Checks which boxes and connections the graph shows, by reading the component tree, the label
 * text and the pixels of snapshots. The drawing tests share one pattern: open a rig, let it
 * settle, take a picture of a small area, change the network, settle or repaint, then take the
 * same area again and count pixels. The area has to stay fixed between the two pictures, since
 * they are compared position by position. The block size test needs no window and works on a
 * processed network alone. The helpers at the top turn images and box lists into values that the
 * expectations can compare.
 */
#include "GraphTestRig.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/containers/MacroParameter.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// Walks the size of the first image, so both should be snapshots of the same area. Any difference
// in colour or alpha counts, however small, which is why the callers ask for a minimum count and
// not for an exact one.
int countChangedPixels (const juce::Image& a, const juce::Image& b)
{
    int changed = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++changed;

    return changed;
}

// Brightness is that of the strongest colour channel and leaves alpha out: a channel at 128 of 255
// passes the 0.5 limit, one at 127 does not.
int countBrightPixels (const juce::Image& img)
{
    int bright = 0;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getBrightness() > 0.5f)
                ++bright;

    return bright;
}

// Keeps the order of the boxes, so comparing the result with a list also checks the order in which
// they were collected.
juce::StringArray idsOf (const juce::Array<NodeComponent*>& boxes)
{
    juce::StringArray ids;

    for (auto* b : boxes)
        ids.add (b->getNode()->getId());

    return ids;
}

/** An area of the graph around a pin, clipped to the graph. */
juce::Rectangle<int> around (DspNetworkGraph& g, juce::Rectangle<float> pin, int margin)
{
    // The margin is added on all four sides, so a margin of 6 makes the area 12 pixels wider and
    // higher than the pin before clipping.
    return pin.expanded ((float) margin).toNearestInt().getIntersection (g.getLocalBounds());
}
} // namespace

TEST (GraphCables, CollectingSkipsHiddenBoxesAndEverythingInsideThem)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    auto inner = node ("container.chain", "inner", { mathNode ("add", "a", 0.0), mathNode ("add", "b", 0.0) });
    GraphRig rig (node ("container.chain", "net", { inner, mathNode ("add", "c", 0.0) }));
    rig.open();
    rig.settle();

    juce::Array<NodeComponent*> boxes;
    DspNetworkGraph::collectShowingComponents (rig.graph, boxes);
    // The expected order is depth first: a container comes before its children, and "inner" with
    // its children comes before its sibling "c".
    EXPECT_EQ (idsOf (boxes), juce::StringArray ({ "net", "inner", "a", "b", "c" }));

    // A hidden container takes the boxes inside it along; hidden children alone leave the container.
    rig.box ("a")->setVisible (false);
    // Emptied before each pass, so that the list compared below holds the result of that pass
    // only.
    boxes.clear();
    DspNetworkGraph::collectShowingComponents (rig.graph, boxes);
    EXPECT_EQ (idsOf (boxes), juce::StringArray ({ "net", "inner", "b", "c" }));

    rig.box ("inner")->setVisible (false);
    boxes.clear();
    DspNetworkGraph::collectShowingComponents (rig.graph, boxes);
    EXPECT_EQ (idsOf (boxes), juce::StringArray ({ "net", "c" }));

    // The headers of the showing boxes, and a header is found below a box that is not a header.
    juce::Array<NodeComponent::Header*> headers;
    DspNetworkGraph::collectShowingComponents (rig.graph, headers);
    // "inner" is still hidden here, which leaves out its own header and those of "a" and "b". The
    // size is asserted first because the next lines dereference both entries.
    ASSERT_EQ (headers.size(), 2);
    EXPECT_EQ (&headers[0]->parent, rig.box ("net"));
    EXPECT_EQ (&headers[1]->parent, rig.box ("c"));

    EXPECT_TRUE (DspNetworkGraph::isVisibleUpToTop (rig.box ("c")));
    // "b" itself was never hidden. It fails only because its parent "inner" is, so the check has
    // to look at the whole chain of parents.
    EXPECT_FALSE (DspNetworkGraph::isVisibleUpToTop (rig.box ("b")));
}

TEST (GraphCables, BlockSizeLabelsNameTheSamplesOfTheContainerHoldingBothEnds)
{
    auto block = node ("container.fix32_block", "blk", { mathNode ("add", "a", 0.0), mathNode ("add", "b", 0.0) });
    auto split = node ("container.split", "sp", { mathNode ("add", "c", 0.0), mathNode ("add", "d", 0.0) });
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { block, split })));
    rig.network->enableProfiling = true;
    rig.prepare (48000.0, 512, 2);

    auto n = [&] (const char* id) { return rig.network->getNodeWithId (id); };

    // Nothing processed yet.
    EXPECT_EQ (DspNetworkGraph::getBlockSizeLabelText (n ("a"), n ("b")), "0 samples");

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    rig.network->process (buffer);

    struct Case
    {
        const char* from;
        const char* to;
        const char* text;
    };

    // Both containers get the same 512 samples. The label follows the innermost container around
    // both ends, so "a" to "b" gives the 32 of the fixed block, while "a" to "c" has to go up to
    // the root and gives 512.
    const Case cases[] = {
        { "a", "b", "32 samples" },  // inside the fixed block
        { "c", "d", "512 samples" }, // inside the split
        { "blk", "blk", "32 samples" }, // both ends on one node: that node
        { "a", "c", "512 samples" }, // the root chain
        { "net", "a", "" },          // one end holds the other: no node holds both
    };

    for (auto& c : cases)
        EXPECT_EQ (DspNetworkGraph::getBlockSizeLabelText (n (c.from), n (c.to)), juce::String (c.text)) << c.from << " -> " << c.to;

    // A missing end gives an empty text, unlike the "0 samples" of a valid pair that has not run.
    EXPECT_EQ (DspNetworkGraph::getBlockSizeLabelText (nullptr, n ("a")), "");

    // A block of one sample is named in the singular.
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    // Shorter than the prepared 512 samples, and the label follows this latest block.
    rig.network->process (one);
    EXPECT_EQ (DspNetworkGraph::getBlockSizeLabelText (n ("c"), n ("d")), "1 sample");
}

TEST (GraphCables, AKnobThatDrivesABypassDrawsACableToTheHeader)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // The root gets one macro parameter with the range 0 to 1, built by hand in the tree before
    // the rig opens. Its ID together with the root's gives the "net.Macro" used for the connection
    // below.
    auto root = node ("container.chain", "net", { mathNode ("add", "x", 0.0) });
    juce::ValueTree params (GraphIds::Parameters);
    juce::ValueTree macro (GraphIds::Parameter);
    macro.setProperty (GraphIds::ID, "Macro", nullptr);
    macro.setProperty (GraphIds::MinValue, 0.0, nullptr);
    macro.setProperty (GraphIds::MaxValue, 1.0, nullptr);
    macro.setProperty (GraphIds::Value, 1.0, nullptr);
    params.addChild (macro, -1, nullptr);
    root.addChild (params, -1, nullptr);
    root.setProperty (GraphIds::ShowParameters, true, nullptr);

    GraphRig rig (root);
    auto& graph = rig.open();
    rig.settle();

    auto* macroKnob = dynamic_cast<MacroParameterSlider*> (rig.container ("net")->getParameterComponent().getSlider (0));
    ASSERT_NE (macroKnob, nullptr);

    // The area spans the knob's pin and a point 60 pixels above the header's pin, with 8 pixels
    // around both. It is worked out once, before connecting, and used for all three snapshots.
    const auto from = DspNetworkGraph::getPinBounds (&macroKnob->getSlider(), true);
    const auto to = DspNetworkGraph::getPinBounds (&rig.box ("x")->header, true).translated (0.0f, -60.0f);
    const auto area = from.getUnion (to).expanded (8.0f).toNearestInt().getIntersection (graph.getLocalBounds());
    const auto before = graph.createComponentSnapshot (area, true, 1.0f);

    rig.network->getNodeWithId ("x")->connectToBypass ("net.Macro");
    rig.settle (150);
    // Makes sure the connection exists before pixels are counted, so a failure below points to the
    // drawing and not to the connecting.
    ASSERT_EQ (rig.network->getNodeWithId ("x")->getDynamicBypassSource (false), "net.Macro");
    graph.repaint();

    const auto with = graph.createComponentSnapshot (area, true, 1.0f);
    EXPECT_GT (countChangedPixels (before, with), 20) << "the cable from the knob to the header";

    // A bypassed node keeps its cable, in grey.
    rig.network->getNodeWithId ("x")->setBypassed (true);
    graph.repaint();
    const auto bypassed = graph.createComponentSnapshot (area, true, 1.0f);
    EXPECT_GT (countChangedPixels (with, bypassed), 0);
}

// Drops the source on the knob of the first clone only, then watches the pin of the last one,
// "g2", for both the added cable and its change of colour.
TEST (GraphCables, AModulationIntoACloneFansOutFaintlyToEveryClone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    auto clones = cloneContainer (3);
    clones.setProperty (GraphIds::ShowClones, true, nullptr);
    GraphRig rig (node ("container.chain", "net", { node ("control.normaliser", "source"), clones }));
    auto& graph = rig.open (1200, 900);
    rig.settle();

    auto* handle = handleOf (rig, "source");
    auto* first = knobOf (rig, "g0");
    auto* last = knobOf (rig, "g2");
    ASSERT_NE (handle, nullptr);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (last, nullptr);

    const auto lastArea = around (graph, DspNetworkGraph::getPinBounds (last, true), 6);
    const auto before = graph.createComponentSnapshot (lastArea, true, 1.0f);

    // The drop is handed straight to the knob with the handle as its source component, so no mouse
    // events are needed.
    juce::DragAndDropTarget::SourceDetails details (createDragDescription ("source", {}, true), handle, {});
    first->itemDropped (details);
    rig.settle (150);
    graph.repaint();

    const auto targets = rig.network->getNodeWithId ("source")->getValueTree().getChildWithName (ConnectionIds::ModulationTargets);
    ASSERT_GE (targets.getNumChildren(), 1);
    EXPECT_EQ (targets.getChild (0)[ConnectionIds::NodeId].toString(), "g0");

    // The last clone's knob has no connection of its own, yet its pin gets the faint fan-out cable.
    EXPECT_EQ (targets.getNumChildren(), 1);
    // Rules out a direct connection: whatever is drawn at this pin must come from the one target,
    // "g0".
    EXPECT_FALSE (last->getParameter()->matchesConnectionTree (targets.getChild (0)));
    const auto with = graph.createComponentSnapshot (lastArea, true, 1.0f);
    EXPECT_GT (countChangedPixels (before, with), 3);

    // Clones beyond the clone count get their fan-out pin in grey instead of the source colour.
    auto* clonesNode = rig.network->getNodeWithId ("clones");
    ASSERT_GT (clonesNode->getNumParameters(), 0);
    auto countTree = clonesNode->getParameterFromIndex (0)->getTreeWithValue();
    // Sets the count to 3 explicitly, so the first picture is known to have all clones counted.
    // With the count at 1 only "g0" is within it, and "g2" lies beyond.
    countTree.setProperty (GraphIds::Value, 3, nullptr);
    rig.settle (100);
    const auto allCounted = graph.createComponentSnapshot (lastArea, true, 1.0f);
    countTree.setProperty (GraphIds::Value, 1, nullptr);
    rig.settle (100);
    // Confirms that the parameter took the value from its tree before the second picture is
    // judged.
    ASSERT_EQ ((int) clonesNode->getParameterFromIndex (0)->getValue(), 1);
    const auto oneCounted = graph.createComponentSnapshot (lastArea, true, 1.0f);
    EXPECT_GT (countChangedPixels (allCounted, oneCounted), 3);
}

TEST (GraphCables, ADraggedHandleDrawsAWhiteCableToTheMouseUntilTheDragEnds)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("control.normaliser", "source"), mathNode ("add", "target", 0.0) }));
    auto& graph = rig.open();
    rig.settle();

    auto* handle = handleOf (rig, "source");
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (graph.dragCable.source.getComponent(), nullptr);

    mivo::test::PeerEvents ev (rig.window);
    const auto start = ev.centreOf (*handle);
    const auto end = start + juce::Point<float> (60.0f, 40.0f);

    ev.press (start);
    // Two moves with the button held, about 14 and then 72 pixels from the press. The cable's end
    // is looked for at the second one.
    ev.drag (start + juce::Point<float> (10.0f, 10.0f));
    ev.drag (end);
    rig.settle (100);

    ASSERT_EQ (graph.dragCable.source.getComponent(), handle);
    EXPECT_TRUE (graph.dragCable.isTimerRunning());

    // The cable ends at the mouse: the pixels there are drawn over while the drag runs.
    const auto mouseInGraph = graph.getLocalPoint (&rig.window, end.toInt());
    // Keeps the mouse at least 20 pixels inside the graph. The area below reaches from 6 pixels
    // before the mouse to 14 after it on both axes, so it fits without clipping.
    ASSERT_TRUE (graph.getLocalBounds().reduced (20).contains (mouseInGraph));
    const juce::Rectangle<int> area (mouseInGraph.x - 6, mouseInGraph.y - 6, 20, 20);
    const auto during = graph.createComponentSnapshot (area, true, 1.0f);

    ev.release (end);
    rig.settle (150);

    EXPECT_EQ (graph.dragCable.source.getComponent(), nullptr);
    EXPECT_FALSE (graph.dragCable.isTimerRunning());

    // The overlay darkens the graph too, so look for the bright cable itself.
    const auto after = graph.createComponentSnapshot (area, true, 1.0f);
    // Counting changed pixels would pass from the overlay going away alone. The zero afterwards
    // also shows that nothing else at this spot is bright, so the bright pixels belong to the
    // drag.
    EXPECT_GT (countBrightPixels (during), 5);
    EXPECT_EQ (countBrightPixels (after), 0);
}
