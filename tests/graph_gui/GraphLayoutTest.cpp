/*
 * Drives a graph view in a real window and compares its layout and its rebuild counter with the
 * node trees behind it. A test builds a root tree, hands it to a GraphRig, opens the graph and
 * then reads the boxes by node id. Two kinds of checks share that path: pixel positions of
 * children, insert markers and clone rows, and the difference between an edit that rebuilds the
 * boxes and one that just resizes them. After an edit to a tree, settle() has to run before the
 * graph is read, because the graph follows later and gathers several edits into one update.
 */
#include "GraphTestRig.h"

#include "dsp_network/editor/graph/DuplicateComponent.h"
#include "dsp_network/editor/parameters/RangeComponent.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// The id is fixed to "net" because the tests look the root up under that name.
juce::ValueTree emptyRoot (const juce::String& path = "container.chain")
{
    return node (path, "net");
}
} // namespace

TEST (GraphLayout, SerialChildrenStackBelowTheHeaderAndTheInsertMarkerFollowsTheMouse)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (emptyRoot());

    for (auto id : { "a", "b", "c" })
        rig.addPlain (id);

    auto& graph = rig.open();
    auto* root = rig.container ("net");
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildComponents(), 3);

    // Three boxes of height 28 with a gap of 20 between them: 68 + 28 + 20 = 116 and 116 + 28 + 20
    // = 164.
    const int expectedY[] = { 68, 116, 164 };

    for (int i = 0; i < 3; ++i)
    {
        auto* c = root->getChildComponent (i);
        EXPECT_EQ (c->getY(), expectedY[i]) << i;
        EXPECT_EQ (c->getWidth(), 108);
        EXPECT_EQ (c->getHeight(), 28);
        // Centred in the container.
        EXPECT_EQ (c->getX(), (root->getWidth() - 108) / 2);
    }

    // The root starts at (10, 10) and the same margin follows on the right and below, so the graph
    // is 20 larger in both directions. A root of 200 by 220 needs a graph of 220 by 240.
    const auto rootBounds = rig.network->getRootNode()->getPositionInCanvas ({ 10, 10 });
    EXPECT_EQ (graph.getWidth(), rootBounds.getWidth() + 20);
    EXPECT_EQ (graph.getHeight(), rootBounds.getHeight() + 20);
    EXPECT_EQ (root->getBounds(), juce::Rectangle<int> (10, 10, rootBounds.getWidth(), rootBounds.getHeight()));

    const int W = root->getWidth(), H = root->getHeight();

    struct Case
    {
        int y, index;
        juce::Rectangle<int> marker;
    };

    // y = 100 falls into the gap between the first box, which ends at 68 + 28 = 96, and the second
    // at 116, so the index is 1. y = 70 is just inside the first box and still inserts before it.
    // y = 400 is below the last box and gives 3, the number of children. A marker before a box
    // starts 7 pixels above it: 116 - 7 = 109 and 68 - 7 = 61. The marker behind the last box is
    // measured from the container's bottom instead.
    for (auto c : { Case { 100, 1, { 10, 109, W - 20, 5 } }, Case { 70, 0, { 10, 61, W - 20, 5 } },
                    Case { 400, 3, { 10, H - 31, W - 20, 5 } } })
    {
        EXPECT_EQ (root->getInsertIndexAt ({ 50, c.y }), c.index) << c.y;
        EXPECT_EQ (root->getInsertMarkerBounds (c.index), c.marker) << c.y;
    }
}

TEST (GraphLayout, ParallelContainersPlaceChildrenSideBySide)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("container.split", "split"), node ("container.split", "empty") }));
    rig.addPlain ("a", "split");
    rig.addPlain ("b", "split");

    rig.open();
    auto* split = rig.container ("split");
    auto* empty = rig.container ("empty");
    ASSERT_NE (split, nullptr);
    ASSERT_NE (empty, nullptr);

    auto* a = split->getChildComponent (0);
    auto* b = split->getChildComponent (1);
    EXPECT_EQ (a->getY(), b->getY());
    EXPECT_EQ (b->getX(), a->getX() + 108 + 10);
    // The pixel left of b is still in the gap, so the insert goes between the two boxes. An x far
    // to the right of both gives the number of children.
    EXPECT_EQ (split->getInsertIndexAt ({ b->getX() - 1, 80 }), 1);
    EXPECT_EQ (split->getInsertIndexAt ({ 2000, 80 }), 2);
    // An upright marker, 5 wide, starts 7 pixels left of the box it precedes and runs from y = 24
    // to the container's bottom.
    EXPECT_EQ (split->getInsertMarkerBounds (1), juce::Rectangle<int> (b->getX() - 7, 24, 5, split->getHeight() - 24));

    const int W = empty->getWidth(), H = empty->getHeight();
    // Without children there is no box to measure from, so the marker sits in the middle: for W =
    // 128 it starts at 62.
    EXPECT_EQ (empty->getInsertIndexAt ({ 5, 40 }), 0);
    EXPECT_EQ (empty->getInsertMarkerBounds (0), juce::Rectangle<int> (W / 2 - 2, 24, 5, H - 24));
}

TEST (GraphLayout, StructuralChangesRebuildOncePerBurstAndDisplayChangesOnlyResize)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("container.chain", "inner") }));
    rig.network->setEnableUndoManager (true);
    auto& graph = rig.open();
    rig.settle();
    // Opening the graph has already built it, so the later counts are compared with this value and
    // not with zero.
    const int before = graph.getNumRebuilds();

    // Ten nodes in one undo transaction.
    auto nodes = dynamic_cast<NodeContainer*> (rig.network->getNodeWithId ("inner"))->getNodeTree();
    // One transaction for all ten additions, so that the single undo() below takes them out
    // together.
    rig.network->getUndoManager()->beginNewTransaction();

    for (int i = 0; i < 10; ++i)
    {
        auto t = node ("math.add", "add" + juce::String (i));
        // The node is created from the tree before the tree joins its parent. Both calls work on
        // the same ValueTree data, and addChild() is the part the undo manager records.
        rig.network->createFromValueTree (false, t, true);
        nodes.addChild (t, -1, rig.network->getUndoManager());
    }

    rig.settle();
    EXPECT_EQ (graph.getNumRebuilds(), before + 1);
    EXPECT_EQ (rig.container ("inner")->getNumChildComponents(), 10);

    // Removing them again in one undo step is one rebuild as well.
    EXPECT_TRUE (rig.network->undo());
    rig.settle();
    EXPECT_EQ (graph.getNumRebuilds(), before + 2);
    EXPECT_EQ (rig.container ("inner")->getNumChildComponents(), 0);

    // Folding resizes the graph to the root's new bounds without a rebuild.
    auto* rootBox = graph.getRootComponent();
    // No undo manager is passed, so folding stays out of the undo history. The pointer kept in
    // rootBox shows that the box itself survives, which the counter alone would not prove.
    rig.network->getNodeWithId ("inner")->getValueTree().setProperty (GraphIds::Folded, true, nullptr);
    rig.settle();
    EXPECT_EQ (graph.getNumRebuilds(), before + 2);
    EXPECT_EQ (graph.getRootComponent(), rootBox);
    const auto rootBounds = rig.network->getRootNode()->getPositionInCanvas ({ 10, 10 });
    EXPECT_EQ (graph.getWidth(), rootBounds.getWidth() + 20);
    EXPECT_EQ (graph.getHeight(), rootBounds.getHeight() + 20);
    EXPECT_EQ (rig.box ("inner")->getHeight(), 24);

    // The displayed clones are structure: a rebuild.
    rig.network->getNodeWithId ("inner")->getValueTree().setProperty (GraphIds::DisplayedClones, "1-2", nullptr);
    rig.settle();
    EXPECT_EQ (graph.getNumRebuilds(), before + 3);
}

TEST (GraphLayout, AParameterComingOrGoingRebuildsOnlyItsOwnKnobRow)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    auto root = node ("container.chain", "net", { mathNode ("add", "a", 0.25) });
    root.setProperty (GraphIds::ShowParameters, true, nullptr);
    GraphRig rig (root);
    rig.network->setEnableUndoManager (true);
    auto& graph = rig.open();
    rig.settle();
    const int before = graph.getNumRebuilds();

    // A range editor open on a knob elsewhere, and the box and knob it belongs to.
    auto* knob = knobOf (rig, "a");
    ASSERT_NE (knob, nullptr);
    knob->showRangeComponent (false);
    // A SafePointer turns null when its component is deleted. It exposes a replaced box or knob
    // even where a new one with the same id has taken its place.
    juce::Component::SafePointer<juce::Component> box (rig.box ("a")), heldKnob (knob), range (knob->getRangeComponent());
    ASSERT_NE (range.getComponent(), nullptr);

    auto* rootNode = rig.network->getRootNode();
    auto& macros = rig.container ("net")->getParameterComponent();
    ASSERT_EQ (macros.getNumSliders(), 0);

    // Adds a parameter that has an id and nothing else. It goes through the undo manager, like the
    // removal below.
    auto addMacro = [&] (const juce::String& id)
    {
        juce::ValueTree p (GraphIds::Parameter);
        p.setProperty (GraphIds::ID, id, nullptr);
        rootNode->getParameterTree().addChild (p, -1, rig.network->getUndoManager());
    };

    struct Step
    {
        const char* what;
        std::function<void()> edit;
        int macros;
    };

    // The steps build on each other, so their order counts: one macro, then two more make 3,
    // removing child 0 leaves 2, and undo brings M1 back for 3 again.
    const Step steps[] = {
        { "one added", [&] { addMacro ("M1"); }, 1 },
        { "two in one turn", [&] { addMacro ("M2"); addMacro ("M3"); }, 3 },
        { "one removed", [&] { rootNode->getParameterTree().removeChild (0, rig.network->getUndoManager()); }, 2 },
        { "undone", [&] { rig.network->undo(); }, 3 },
    };

    for (auto& step : steps)
    {
        // Separates this step from the one before. If the removal shared a transaction with the
        // additions, undo() would take back more than the removal.
        rig.network->getUndoManager()->beginNewTransaction();
        step.edit();
        rig.settle();

        EXPECT_EQ (graph.getNumRebuilds(), before) << step.what;
        EXPECT_EQ (rootNode->getNumParameters(), step.macros) << step.what;
        EXPECT_EQ (rig.container ("net")->getParameterComponent().getNumSliders(), step.macros) << step.what;
        EXPECT_NE (box.getComponent(), nullptr) << step.what;
        EXPECT_NE (heldKnob.getComponent(), nullptr) << step.what;
        EXPECT_NE (range.getComponent(), nullptr) << step.what;

        const auto rootBounds = rootNode->getPositionInCanvas ({ 10, 10 });
        EXPECT_EQ (graph.getWidth(), rootBounds.getWidth() + 20) << step.what;
        EXPECT_EQ (graph.getHeight(), rootBounds.getHeight() + 20) << step.what;
    }

    // The new knobs are laid out in the row, side by side.
    auto& row = rig.container ("net")->getParameterComponent();
    EXPECT_GT (row.getSlider (0)->getWidth(), 0);
    EXPECT_GT (row.getSlider (1)->getX(), row.getSlider (0)->getX());
}

TEST (GraphLayout, CloneContainerShowsTheFirstCloneAndARowForTheHiddenOnes)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    auto box = cloneContainer (4);
    // With ShowClones off, one of the four clones is shown and the others are summed up as "+3",
    // from 4 - 1.
    box.setProperty (GraphIds::ShowClones, false, nullptr);
    GraphRig rig (node ("container.chain", "net", { box }));

    rig.open();
    auto* clones = rig.container ("clones");
    ASSERT_NE (clones, nullptr);
    ASSERT_EQ (clones->getNumChildComponents(), 1);
    EXPECT_EQ (clones->getChildComponent (0)->getNode()->getId(), "c0");
    ASSERT_NE (clones->getDuplicateComponent(), nullptr);
    EXPECT_EQ (clones->getDuplicateComponent()->getHiddenText(), "+3");

    // A band at the bottom that ends 24 pixels above it.
    auto* row = clones->getDuplicateComponent();
    EXPECT_EQ (row->getWidth(), clones->getWidth());
    EXPECT_EQ (row->getBottom(), clones->getHeight() - 24);
    EXPECT_EQ (row->getCardBounds().size(), 3);

    // Showing every clone removes the row; a range that names all of them keeps it while not showing all.
    rig.network->getNodeWithId ("clones")->getValueTree().setProperty (GraphIds::DisplayedClones, "1-4", nullptr);
    rig.settle();
    // A change to the displayed clones rebuilds the graph, so the box is looked up again; a
    // pointer from before may be dead.
    clones = rig.container ("clones");
    EXPECT_EQ (clones->getNumChildComponents(), 4);
    ASSERT_NE (clones->getDuplicateComponent(), nullptr);
    EXPECT_EQ (clones->getDuplicateComponent()->getHiddenText(), "+0");

    rig.network->getNodeWithId ("clones")->getValueTree().setProperty (GraphIds::ShowClones, true, nullptr);
    rig.settle();
    clones = rig.container ("clones");
    EXPECT_EQ (clones->getNumChildComponents(), 4);
    EXPECT_EQ (clones->getDuplicateComponent(), nullptr);
}
