/*
 * Exercises the editing and view actions of a node graph and checks their outcome in the value
 * trees, the selection, the viewport and the undo history. A rig builds a small network, opens it
 * in a window and settles; a test then sets a selection, triggers an action by key press or by a
 * direct call to Actions, and reads the network back. Copies and wrappers get generated ids, so
 * the tests find them by position and factory path. The clipboard format test needs no rig, since
 * it works on text and trees alone.
 */
#include "GraphTestRig.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/editor/graph/NodeClipboard.h"
#include "dsp_network/editor/properties/PropertyEditor.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
using Actions = DspNetworkGraph::Actions;

// The array is a snapshot of which children there are, but each entry is a handle to the live
// tree, so its properties stay current while the count does not. The id must name an existing
// container, because the result of the cast is used directly.
juce::Array<juce::ValueTree> childTrees (DspNetwork& n, const juce::String& container)
{
    juce::Array<juce::ValueTree> list;

    for (auto c : dynamic_cast<NodeContainer*> (n.getNodeWithId (container))->getNodeTree())
        list.add (c);

    return list;
}

// Gives the ids in tree order, so comparing the list checks the order of the children as well as
// their presence.
juce::StringArray editedIds (DspNetwork& n, const juce::String& container)
{
    juce::StringArray ids;

    for (auto& c : childTrees (n, container))
        ids.add (c[GraphIds::ID].toString());

    return ids;
}

// Without a connection this yields an invalid tree, whose properties read as empty, so a
// comparison with an id fails instead of crashing.
juce::ValueTree firstConnection (const juce::ValueTree& nodeTree)
{
    return nodeTree.getChildWithName (ConnectionIds::ModulationTargets).getChild (0);
}

/** The root chain "net" holding the modulation source "a" (driving the value of "c") and the
    math nodes "b" and "c"; undo is on from after the connection. */
struct EditRig : public GraphRig
{
    EditRig() : GraphRig (node ("container.chain", "net", { node ("control.normaliser", "a"), mathNode ("add", "b", 0.25), mathNode ("add", "c", 0.5) }))
    {
        // Made before undo is switched on, so no undo in a test can remove this connection.
        network->getNodeWithId ("c")->getParameterFromIndex (0)->addConnectionFrom (createDragDescription ("a", {}, true));
        network->setEnableUndoManager (true);
        open();
        settle();
    }

    // Replaces the selection and adds the ids in the order given. That order becomes the selection
    // order, which some tests deliberately make the reverse of the tree order.
    void select (std::initializer_list<const char*> ids)
    {
        network->deselectAll();

        for (auto* id : ids)
            network->addToSelection (network->getNodeWithId (id), DspNetwork::ShiftModifier);
    }

    // Relies on the constructor having enabled undo, because the pointer is dereferenced directly.
    juce::UndoManager& undo() { return *network->getUndoManager(); }
};
} // namespace

// The last selected node in tree order is "c" at index 2, so the copies of "a" and "c" go to
// indices 3 and 4 and the originals keep their places.
TEST (GraphEditing, DuplicatesGoAfterTheLastSelectedNodeWithTheirConnectionsAmongThemselves)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditRig rig;
    // The checks on the copied connection mean nothing unless the original one exists, so the test
    // stops here without it.
    ASSERT_EQ (firstConnection (rig.network->getNodeWithId ("a")->getValueTree())[ConnectionIds::NodeId].toString(), "c");

    // Selected in the reverse order: the copies still keep the tree order.
    rig.select ({ "c", "a" });
    // Separates the duplication from earlier edits, so that the single undo below takes back both
    // copies and nothing else.
    rig.undo().beginNewTransaction();
    EXPECT_TRUE (rig.graph->keyPressed (juce::KeyPress ('d')));
    rig.settle();

    const auto list = childTrees (*rig.network, "net");
    ASSERT_EQ (list.size(), 5);
    // The ids of the copies are not fixed, so the joined list is cut after its last "c,". With
    // copies named "a1" and "c1", "a,b,c,a1,c1" becomes "a,b,c,"; the final id has no comma after
    // it and cannot match.
    EXPECT_EQ (editedIds (*rig.network, "net").joinIntoString (",").upToLastOccurrenceOf ("c,", true, false), "a,b,c,");
    EXPECT_EQ (list[3][GraphIds::FactoryPath].toString(), "control.normaliser");
    EXPECT_EQ (list[4][GraphIds::FactoryPath].toString(), "math.add");

    const auto copyOfA = list[3][GraphIds::ID].toString();
    const auto copyOfC = list[4][GraphIds::ID].toString();
    EXPECT_NE (copyOfA, "a");
    EXPECT_NE (copyOfC, "c");
    // Both nodes must exist in the network and not just in the tree; the copy of "c" is
    // dereferenced further down.
    ASSERT_NE (rig.network->getNodeWithId (copyOfA), nullptr);
    ASSERT_NE (rig.network->getNodeWithId (copyOfC), nullptr);
    EXPECT_NE (rig.box (copyOfA), nullptr);

    // The copy of the source drives the copy of the target; the original still drives "c".
    EXPECT_EQ (firstConnection (list[3])[ConnectionIds::NodeId].toString(), copyOfC);
    EXPECT_EQ (firstConnection (list[0])[ConnectionIds::NodeId].toString(), "c");
    // The copy takes over the parameter value of "c", 0.5, along with the structure.
    EXPECT_DOUBLE_EQ ((double) rig.network->getNodeWithId (copyOfC)->getParameterFromIndex (0)->getValue(), 0.5);

    EXPECT_TRUE (Actions::undo (*rig.graph));
    rig.settle();
    // One undo removes both copies, leaving the three original nodes in their order.
    EXPECT_EQ (editedIds (*rig.network, "net"), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_TRUE (Actions::redo (*rig.graph));
    EXPECT_EQ (childTrees (*rig.network, "net").size(), 5);
}

// Selects "y" at index 1 of "net" and "z" at index 0 of "inner", so a single insert position has
// to serve two containers of different length.
TEST (GraphEditing, DuplicatesFromTwoContainersStayInTheirOwnContainers)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net",
                        { mathNode ("add", "x", 0.0), mathNode ("add", "y", 0.0), node ("container.chain", "inner", { mathNode ("mul", "z", 1.0) }) }));
    rig.open();
    rig.settle();
    // The first call passes no modifier and the second passes Shift, which adds to the selection
    // instead of replacing it.
    rig.network->addToSelection (rig.network->getNodeWithId ("y"), 0);
    rig.network->addToSelection (rig.network->getNodeWithId ("z"), DspNetwork::ShiftModifier);

    EXPECT_TRUE (Actions::duplicateSelection (*rig.graph));

    // The insert position (2, after "y") is clamped to the end of the shorter container.
    const auto outer = childTrees (*rig.network, "net");
    const auto inner = childTrees (*rig.network, "inner");
    // "net" becomes x, y, the copy of y, inner. "inner" has one child, so position 2 is cut to 1
    // and the copy of z follows z.
    ASSERT_EQ (outer.size(), 4);
    ASSERT_EQ (inner.size(), 2);
    EXPECT_EQ (outer[2][GraphIds::FactoryPath].toString(), "math.add");
    EXPECT_EQ (outer[3][GraphIds::ID].toString(), "inner");
    EXPECT_EQ (inner[1][GraphIds::FactoryPath].toString(), "math.mul");
}

TEST (GraphEditing, CopyAndPasteRoundTripThroughTheClipboardText)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditRig rig;
    // Known text without the marker lets the checks below tell an untouched clipboard from one
    // that was written to, and also serves as the input of a paste that must be refused.
    juce::SystemClipboard::copyTextToClipboard ("nothing here");

    // Nothing selected: nothing copied, the key is not used.
    EXPECT_FALSE (rig.graph->keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "nothing here");
    EXPECT_FALSE (Actions::pasteFromClipboard (*rig.graph, rig.network->getRootNode(), 0));
    EXPECT_EQ (childTrees (*rig.network, "net").size(), 3);

    rig.select ({ "b" });
    EXPECT_TRUE (rig.graph->keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0)));
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (text.startsWith ("ScriptNode"));
    // Text in front of the marker is skipped, and what follows it restores the whole tree of "b",
    // properties and children included.
    EXPECT_TRUE (NodeClipboard::fromText ("some words first " + text).isEquivalentTo (rig.network->getNodeWithId ("b")->getValueTree()));

    // Position 0 of the root puts the pasted node before "a", so every original moves up one
    // index: "a" to 1 and "b" to 2.
    EXPECT_TRUE (Actions::pasteFromClipboard (*rig.graph, rig.network->getRootNode(), 0));
    rig.settle();

    const auto list = childTrees (*rig.network, "net");
    ASSERT_EQ (list.size(), 4);
    const auto pastedId = list[0][GraphIds::ID].toString();
    EXPECT_NE (pastedId, "b");
    EXPECT_EQ (list[1][GraphIds::ID].toString(), "a");
    EXPECT_EQ (list[2][GraphIds::ID].toString(), "b");

    auto* pasted = rig.network->getNodeWithId (pastedId);
    // Stops the test before the pointer is dereferenced for the value check.
    ASSERT_NE (pasted, nullptr);
    EXPECT_DOUBLE_EQ ((double) pasted->getParameterFromIndex (0)->getValue(), 0.25);
    // After a paste the new node alone is selected; "b", selected for the copy, is not.
    ASSERT_EQ (rig.network->getSelection().size(), 1);
    EXPECT_EQ (rig.network->getSelection()[0].get(), pasted);
    EXPECT_NE (rig.box (pastedId), nullptr);

    // The whole paste has to go in one undo step, although the test begins no transaction of its
    // own.
    EXPECT_TRUE (Actions::undo (*rig.graph));
    EXPECT_EQ (editedIds (*rig.network, "net"), juce::StringArray ({ "a", "b", "c" }));
}

// Runs without a display because text is only turned into trees and back; no network or window is
// created.
TEST (GraphEditing, ClipboardTextIsCheckedBeforeAnythingIsBuilt)
{
    juce::ValueTree plain (GraphIds::Node);
    plain.setProperty (GraphIds::ID, "g", nullptr);
    plain.setProperty (GraphIds::FactoryPath, "core.gain", nullptr);

    // Builds a chain of nodes with "depth" nodes below the top one. Each round adds a Nodes tree
    // and a Node inside it, so a depth of 2 gives five tree levels, and a depth of 0 gives a
    // single node.
    auto nested = [] (int depth)
    {
        juce::ValueTree top (GraphIds::Node);
        // A ValueTree is a handle to shared data, so "t" can walk down the chain while "top" goes
        // on referring to the outermost node.
        auto t = top;

        for (int i = 0; i < depth; ++i)
        {
            juce::ValueTree nodes (GraphIds::Nodes);
            juce::ValueTree child (GraphIds::Node);
            nodes.addChild (child, -1, nullptr);
            t.addChild (nodes, -1, nullptr);
            t = child;
        }

        return top;
    };

    // Holds maxTrees parameters plus the Parameters tree and the node itself, which makes maxTrees
    // + 2 trees. It is only three levels deep, so its depth cannot be the reason for refusing it.
    juce::ValueTree wide (GraphIds::Node);
    juce::ValueTree params (GraphIds::Parameters);

    for (int i = 0; i < NodeClipboard::maxTrees; ++i)
        params.addChild (juce::ValueTree (GraphIds::Parameter), -1, nullptr);

    wide.addChild (params, -1, nullptr);

    // Leaves out the marker that toText adds, so the cases can supply it, omit it or damage the
    // text behind it.
    const auto encode = [] (const juce::ValueTree& t) { return mivo::ValueTreeConverters::convertValueTreeToBase64 (t); };

    struct Case
    {
        juce::String text;
        bool valid;
    };

    // Each refused text spoils one thing: the marker, the length of the data, the stated size, the
    // root type, the depth or the number of trees. The nested tree at maxTreeDepth must still be
    // accepted, so the depth limit may not be tightened below that.
    const Case cases[] = {
        { NodeClipboard::toText (plain), true },
        { "leading text " + NodeClipboard::toText (plain), true },
        { encode (plain), false },                                            // no marker
        { "ScriptNode", false },                                              // marker only
        { "ScriptNode" + encode (plain).dropLastCharacters (8), false },       // cut short
        { "ScriptNode999999999." + encode (plain).fromFirstOccurrenceOf (".", false, false), false }, // claims more than it holds
        { "ScriptNode" + encode (juce::ValueTree ("Network")), false },        // no node
        { "ScriptNode" + encode (nested (DspNetwork::maxTreeDepth)), true },
        { "ScriptNode" + encode (nested (2 * DspNetwork::maxTreeDepth)), false }, // nests too deep
        { "ScriptNode" + encode (wide), false },                              // too many trees
        { "ScriptNode%%%%", false },
    };

    // The start of the text is printed on failure to identify the case; 40 characters keep the
    // large encoded trees out of the log.
    for (const auto& c : cases)
        EXPECT_EQ (NodeClipboard::fromText (c.text).isValid(), c.valid) << c.text.substring (0, 40);

    // The table only asks whether a tree came out; this compares its content with the input.
    EXPECT_TRUE (NodeClipboard::fromText (NodeClipboard::toText (plain)).isEquivalentTo (plain));
}

TEST (GraphEditing, RandomColourIsOneColourForTheSelectionAndUndoesNodeByNode)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditRig rig;
    // These are handles to the live trees, so the later reads see the new colours without fetching
    // the nodes again.
    const auto a = rig.network->getNodeWithId ("a")->getValueTree();
    const auto b = rig.network->getNodeWithId ("b")->getValueTree();
    const auto c = rig.network->getNodeWithId ("c")->getValueTree();
    // Copied by value before the action. The checks use it as the starting colour of all three
    // nodes, which holds as long as the rig gives them the same one.
    const auto before = c[GraphIds::NodeColour];
    rig.select ({ "a", "c" });
    rig.undo().beginNewTransaction();

    EXPECT_TRUE (Actions::setRandomColour (*rig.graph));

    EXPECT_EQ (a[GraphIds::NodeColour], c[GraphIds::NodeColour]);
    EXPECT_NE (c[GraphIds::NodeColour], before);
    // "b" lies between the two selected nodes in the tree but is not selected, so it must keep its
    // colour.
    EXPECT_EQ (b[GraphIds::NodeColour], before);

    // Read as 64 bits first, because an opaque ARGB value such as 0xFF808080 is 4286611584 and
    // does not fit a signed 32-bit integer; the second cast then keeps the low 32 bits.
    const juce::Colour colour ((juce::uint32) (juce::int64) a[GraphIds::NodeColour]);
    EXPECT_EQ (colour.getAlpha(), 255);
    // The tolerance covers rounding to 8-bit channels: a brightness of 0.7 is 178.5 of 255, so it
    // is stored as 178 or 179 and reads back as about 0.698 or 0.702.
    EXPECT_NEAR (colour.getSaturation(), 0.5f, 0.01f);
    EXPECT_NEAR (colour.getBrightness(), 0.7f, 0.01f);

    // One transaction holds both writes; the undo manager steps back through them node by node.
    EXPECT_TRUE (Actions::undo (*rig.graph));
    // A single undo call has to restore both nodes, whatever number of steps it takes inside.
    EXPECT_EQ (a[GraphIds::NodeColour], before);
    EXPECT_EQ (c[GraphIds::NodeColour], before);
}

TEST (GraphEditing, SwapOrientationFlipsSerialContainersAndResetsTheZoom)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("container.chain", "inner", { mathNode ("add", "x", 0.0) }), mathNode ("add", "y", 0.0) }));
    rig.network->setEnableUndoManager (true);
    rig.open();
    rig.settle();
    auto& vp = *rig.window.viewport;

    // Without serial containers only the view is reset.
    rig.network->addToSelection (rig.network->getNodeWithId ("y"), 0);
    // Moves the zoom away from 1 first, so the check below can see the reset.
    vp.setZoomFactor (2.0f, {});
    // Counts as handled even though "y" is no container and nothing is flipped.
    EXPECT_TRUE (Actions::swapOrientation (*rig.graph));
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 1.0f);
    EXPECT_TRUE (rig.graph->getTransform().isIdentity());

    // "y" stays selected next to "inner", so this also covers a selection that mixes a container
    // with a plain node.
    rig.network->addToSelection (rig.network->getNodeWithId ("inner"), DspNetwork::ShiftModifier);
    vp.setZoomFactor (1.5f, {});
    EXPECT_TRUE (Actions::swapOrientation (*rig.graph));
    // The default of true makes a missing property count as vertical, so false here means that the
    // swap really wrote it. "net" is not selected and stays vertical.
    EXPECT_FALSE ((bool) rig.network->getNodeWithId ("inner")->getValueTree().getProperty (GraphIds::IsVertical, true));
    EXPECT_TRUE ((bool) rig.network->getNodeWithId ("net")->getValueTree().getProperty (GraphIds::IsVertical, true));
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 1.0f);

    rig.settle();
    // A second swap turns "inner" back, so the action toggles and does not just set one direction.
    EXPECT_TRUE (Actions::swapOrientation (*rig.graph));
    EXPECT_TRUE ((bool) rig.network->getNodeWithId ("inner")->getValueTree().getProperty (GraphIds::IsVertical, true));
}

TEST (GraphEditing, NodesWithErrorsBecomeTheSelection)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditRig rig;
    // Starting with "a" selected shows that the nodes with errors replace the selection and are
    // not added to it.
    rig.select ({ "a" });
    rig.network->getExceptionHandler().addError (rig.network->getNodeWithId ("b"), Error { 3, 2, 1 }, {});
    rig.network->getExceptionHandler().addError (rig.network->getNodeWithId ("c"), Error { 7, 44100, 48000 }, {});

    EXPECT_TRUE (Actions::selectNodesWithError (*rig.graph));

    const auto& s = rig.network->getSelection();
    // Both entries are read by index below, so the size has to be certain first. The order b, c is
    // that of the addError calls as well as that of the tree.
    ASSERT_EQ (s.size(), 2);
    EXPECT_EQ (s[0].get(), rig.network->getNodeWithId ("b"));
    EXPECT_EQ (s[1].get(), rig.network->getNodeWithId ("c"));
}

namespace
{
/** net { a, outer { inner { x, y } }, z } with undo on. */
struct ViewRig : public GraphRig
{
    ViewRig()
        : GraphRig (node ("container.chain", "net",
                          { mathNode ("add", "a", 0.0),
                            node ("container.chain", "outer", { node ("container.chain", "inner", { mathNode ("add", "x", 0.0), mathNode ("add", "y", 0.0) }) }),
                            mathNode ("add", "z", 0.0) }))
    {
        network->setEnableUndoManager (true);
        open();
        settle();
    }

    NodeBase* get (const juce::String& id) { return network->getNodeWithId (id); }
    bool folded (const juce::String& id) { return get (id)->isFolded(); }

    // Null unless exactly one node is selected, so one comparison with a node checks both the
    // number and the identity.
    NodeBase* only()
    {
        return network->getSelection().size() == 1 ? network->getSelection()[0].get() : nullptr;
    }

    /** The zoom that frames the box of the node with the margin. */
    float framingZoom (const juce::String& id, int margin)
    {
        // The margin is added on each side. A 200 x 80 box with margin 10 becomes 220 x 100; in an
        // 880 x 500 viewport that allows 4 across and 5 down, so the result is 4, or 3 if the
        // maximum zoom is 3. The box must be on show, since its component is dereferenced.
        auto* c = box (id);
        // Measured in the graph's own coordinates, so a transform on the graph itself does not
        // alter the expected zoom.
        auto b = graph->getLocalArea (c, c->getLocalBounds()).expanded (margin);
        auto& vp = *window.viewport;
        const float z = juce::jmin (vp.getMaxZoomFactor(), (float) vp.getWidth() / (float) b.getWidth(), (float) vp.getHeight() / (float) b.getHeight());
        // The lower limit is applied last, so a very large box gives 0.25 even if it does not fit
        // at that zoom.
        return juce::jmax (0.25f, z);
    }
};
} // namespace

TEST (GraphView, SelectAndShowUnfoldsThePathSelectsAloneAndFramesTheNode)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ViewRig rig;
    // Written without the undo manager, so this folding is not in the history and the undo at the
    // end can only take back what the action did.
    for (auto* id : { "outer", "inner", "x" })
        rig.get (id)->getValueTree().setProperty (GraphIds::Folded, true, nullptr);

    rig.network->addToSelection (rig.get ("a"), 0);
    rig.settle();
    // Keeps the unfolding of all three nodes in a transaction of its own, so one undo folds them
    // again.
    rig.network->getUndoManager()->beginNewTransaction();

    EXPECT_TRUE (Actions::selectAndShowNode (*rig.graph, rig.get ("x")));
    rig.settle();

    EXPECT_FALSE (rig.folded ("outer"));
    EXPECT_FALSE (rig.folded ("inner"));
    EXPECT_FALSE (rig.folded ("x"));
    // Also shows that "a", selected before, has been dropped from the selection.
    EXPECT_EQ (rig.only(), rig.get ("x"));
    ASSERT_NE (rig.box ("x"), nullptr);
    EXPECT_NEAR (rig.window.viewport->getZoomFactor(), rig.framingZoom ("x", 310), 0.01f);
    // Passing true accepts focus on a child of the graph as well as on the graph itself.
    EXPECT_TRUE (rig.graph->hasKeyboardFocus (true));

    // The unfolding is undoable.
    EXPECT_TRUE (Actions::undo (*rig.graph));
    EXPECT_TRUE (rig.folded ("outer"));
    EXPECT_TRUE (rig.folded ("x"));
}

TEST (GraphView, FoldUnselectedKeepsThePathOfTheSelectionOpenAndFramesItLater)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ViewRig rig;
    // framingZoom reads the same maximum from the viewport, so the expected value follows this
    // change.
    rig.window.viewport->setMaxZoomFactor (8.0f);
    rig.network->addToSelection (rig.get ("inner"), 0);
    rig.settle();

    EXPECT_TRUE (rig.graph->keyPressed (juce::KeyPress ('r')));

    for (auto* id : { "outer", "inner", "x", "y" })
        EXPECT_FALSE (rig.folded (id)) << id;

    // "a" and "z" lie neither above nor below the selected "inner", so they fold. "net" and
    // "outer" stay open as its ancestors, "x" and "y" as its children.
    EXPECT_TRUE (rig.folded ("a"));
    EXPECT_TRUE (rig.folded ("z"));
    EXPECT_FALSE (rig.folded ("net"));

    // The framing follows the fold asynchronously; a loaded machine may take long over it.
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return rig.graph->isVisible()
                                                     && std::abs (rig.window.viewport->getZoomFactor() - rig.framingZoom ("inner", 10)) < 0.01f; },
                                        10000));
    // Checked once more outside the wait, so a failure prints the zoom that was actually reached.
    EXPECT_TRUE (rig.graph->isVisible());
    EXPECT_NEAR (rig.window.viewport->getZoomFactor(), rig.framingZoom ("inner", 10), 0.01f);

    // With nothing selected everything unfolds and the root box fits the view.
    rig.network->deselectAll();
    EXPECT_TRUE (rig.graph->keyPressed (juce::KeyPress ('r')));
    EXPECT_FALSE (rig.folded ("a"));
    EXPECT_FALSE (rig.folded ("z"));
    auto* root = rig.graph->getRootComponent();
    auto& vp = *rig.window.viewport;
    // Unlike framingZoom this uses the bare size of the root box without a margin. It is a lambda
    // so that each poll works with the current sizes, which can still change while the nodes
    // unfold.
    const auto fit = [&] { return juce::jmax (0.25f, juce::jmin (vp.getMaxZoomFactor(), (float) vp.getWidth() / (float) root->getWidth(), (float) vp.getHeight() / (float) root->getHeight())); };
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return rig.graph->isVisible() && std::abs (vp.getZoomFactor() - fit()) < 0.01f; }, 10000));
    EXPECT_TRUE (rig.graph->isVisible());
    EXPECT_NEAR (vp.getZoomFactor(), fit(), 0.01f);
}

TEST (GraphView, ArrowKeysWalkTheTree)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ViewRig rig;
    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);

    // One row per key press: the node selected beforehand, the direction, and the node expected
    // afterwards.
    struct Step
    {
        const char* from;
        bool up;
        const char* to; // null: not moved, the key unused
    };

    // Moving up from "z" reaches "outer" and takes its last child "inner", but does not go on to
    // "y". Moving down from "y" climbs to "inner", which has no next sibling, and stops there
    // although "z" follows further out.
    const Step steps[] = {
        { "z", true, "inner" },  // the previous sibling is a container: its last child, one level down
        { "x", true, "inner" },  // the first child climbs to its container
        { "inner", true, "outer" },
        { "outer", true, "a" },
        { "a", false, "outer" },
        { "outer", false, "inner" }, // a shown container goes to its first child
        { "x", false, "y" },
        { "y", false, nullptr },     // the last child of the last container climbs one level only
        { "z", false, nullptr },
        { "net", true, nullptr },
    };

    for (const auto& s : steps)
    {
        // Each row sets its own selection, so the rows do not depend on one another or on their
        // order.
        rig.network->deselectAll();
        rig.network->addToSelection (rig.get (s.from), 0);
        const bool moved = rig.graph->keyPressed (s.up ? up : down);
        EXPECT_EQ (moved, s.to != nullptr) << s.from;
        // A key that finds no target must leave the starting node as the only selection.
        EXPECT_EQ (rig.only(), s.to != nullptr ? rig.get (s.to) : rig.get (s.from)) << s.from;
    }

    // Two selected nodes: the key is not used.
    rig.network->deselectAll();
    rig.network->addToSelection (rig.get ("x"), 0);
    rig.network->addToSelection (rig.get ("y"), DspNetwork::ShiftModifier);
    EXPECT_FALSE (rig.graph->keyPressed (down));
    EXPECT_EQ (rig.network->getSelection().size(), 2);
}

TEST (GraphView, GotoUnfoldsTheFirstSelectedNode)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ViewRig rig;
    rig.get ("outer")->getValueTree().setProperty (GraphIds::Folded, true, nullptr);
    rig.settle();

    // With nothing selected the action still answers true, but it leaves the folding alone.
    EXPECT_TRUE (Actions::gotoNode (*rig.graph));
    EXPECT_TRUE (rig.folded ("outer"));

    // "y" is hidden inside the folded "outer" at this point; selection works on nodes, so it needs
    // no visible box.
    rig.network->addToSelection (rig.get ("y"), 0);
    EXPECT_TRUE (Actions::gotoNode (*rig.graph));
    EXPECT_FALSE (rig.folded ("outer"));
    EXPECT_EQ (rig.only(), rig.get ("y"));
}

TEST (GraphEditing, WrapMenuIdsMakeTheirContainersAroundTheSelection)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditRig rig;
    const auto paths = rig.network->listFactoryPaths();

    // Ids 9 to 18 must each lead to a factory path the network knows, otherwise a menu entry could
    // not create its container.
    for (int id = 9; id <= 18; ++id)
        EXPECT_TRUE (paths.contains (Actions::getWrapContainerPath (id))) << id;

    EXPECT_EQ (Actions::getWrapContainerPath (8), "");

    // The menu: DSP-network wrapping only for chains and code nodes, exploding only for embedded networks.
    rig.select ({ "b" });
    auto m = Actions::createWrapMenu (*rig.graph);
    juce::Array<int> ids;
    juce::Array<bool> enabled;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        ids.add (it.getItem().itemID);
        enabled.add (it.getItem().isEnabled);
    }

    // The order on the menu is not numerical, so the whole list is compared. Entry 8 comes first
    // and 6 last, which is what getFirst and getLast rely on below.
    EXPECT_EQ (ids, juce::Array<int> ({ 8, 9, 12, 11, 10, 13, 16, 14, 15, 17, 18, 6 }));
    EXPECT_FALSE (enabled.getFirst());
    EXPECT_FALSE (enabled.getLast());
    // A chain is category 1, while a plain math node and a null pointer are both 0. This matches
    // entry 8 being off for "b" and on for "net".
    EXPECT_EQ (getNetworkWrapCategory (rig.network->getRootNode()), 1);
    EXPECT_EQ (getNetworkWrapCategory (rig.network->getNodeWithId ("b")), 0);
    EXPECT_EQ (getNetworkWrapCategory (nullptr), 0);

    rig.select ({ "net" });
    // The iterator walks the menu it is given: the menu must outlive it.
    const auto wrapMenu = Actions::createWrapMenu (*rig.graph);
    juce::PopupMenu::MenuItemIterator it (wrapMenu);
    // The iterator stands before the first entry until next() succeeds, so the item may only be
    // read after this.
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isEnabled);

    // Wrapping b and c (selected in reverse) into a split keeps their order inside it.
    rig.select ({ "c", "b" });
    rig.undo().beginNewTransaction();
    // Result 10 is the split container. "net" goes from a, b, c to a, split, with b and c inside
    // the split.
    EXPECT_TRUE (Actions::performMenuResult (*rig.graph, 10));
    rig.settle();

    const auto top = childTrees (*rig.network, "net");
    ASSERT_EQ (top.size(), 2);
    EXPECT_EQ (top[0][GraphIds::ID].toString(), "a");
    EXPECT_EQ (top[1][GraphIds::FactoryPath].toString(), "container.split");
    const auto splitId = top[1][GraphIds::ID].toString();
    EXPECT_EQ (editedIds (*rig.network, splitId), juce::StringArray ({ "b", "c" }));
    // The new container takes over the selection from the nodes it wraps.
    EXPECT_EQ (rig.network->getSelection()[0].get(), rig.network->getNodeWithId (splitId));
    EXPECT_NE (rig.box (splitId), nullptr);
    // The wrapped nodes keep their ids, so "c" is still found by name and only its parent differs.
    EXPECT_EQ (rig.network->getNodeWithId ("c")->getParentNode(), rig.network->getNodeWithId (splitId));

    EXPECT_TRUE (Actions::undo (*rig.graph));
    rig.settle();
    EXPECT_EQ (editedIds (*rig.network, "net"), juce::StringArray ({ "a", "b", "c" }));

    // Ids without a container do nothing.
    EXPECT_FALSE (Actions::performMenuResult (*rig.graph, 19));
}

TEST (GraphEditing, PropertiesWithoutASelectionEditTheNetworkTree)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditRig rig;
    rig.window.addShortcut ("Graph", GraphKeys::editProperty, "Properties", juce::KeyPress ('p'));

    // Not consumed: the key falls through, but the editor of the network's own tree is open.
    EXPECT_FALSE (rig.graph->keyPressed (juce::KeyPress ('p')));
    auto* holder = rig.window.viewport->getPopupHolder();
    ASSERT_NE (holder, nullptr);
    // The popup can hold other kinds of content, so the type is checked before the panel is read.
    auto* editor = dynamic_cast<PropertyEditor*> (holder->getContent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Edit Network Properties");
    EXPECT_GT (editor->panel.getNumRows(), 0);
    EXPECT_FALSE (editor->panel.useTwoColumns);

    rig.window.viewport->showPopup (nullptr, {});
    rig.select ({ "b" });
    // With a node selected the action reports that it acted, unlike the key press without a
    // selection above.
    EXPECT_TRUE (Actions::editNodeProperties (*rig.graph));
}
