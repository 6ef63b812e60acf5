/*
 * Exercises the services a network offers around its graph: selection with its listeners, undo
 * grouping, node colours, canvas geometry and macro connections. Most tests build a small chain of
 * nodes through NetworkRig, edit the network or the nodes' value trees, and read the results back
 * from the runtime objects. Selection changes reach listeners through the message loop and undo
 * transactions are split by a timer, so those tests have to pump messages before they check.
 * Geometry and colours are read directly after an edit.
 */
#include "NetworkTestHelpers.h"

#include "common/TestHelpers.h"
#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NodeColours.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
struct CountingListener : public DspNetwork::SelectionListener
{
    void selectionChanged (const juce::Array<NodeBase::WeakPtr>& s) override
    {
        ++calls;
        last = s;
    }

    int calls = 0;
    juce::Array<NodeBase::WeakPtr> last;
};

// The root's ID is net, the name the drag descriptions below use to address its macros.
juce::ValueTree chainWith (std::initializer_list<juce::ValueTree> children)
{
    return node ("container.chain", "net", children);
}
} // namespace

TEST (NetworkSelection, ModifiersFollowTheClickRules)
{
    NetworkRig rig (networkTree ("net", chainWith ({ node ("container.chain", "box", { mathNode ("add", "inside", 0.0) }),
                                                    mathNode ("add", "x", 0.0), mathNode ("add", "y", 0.0) })));
    auto& n = *rig.network;
    auto* box = n.getNodeWithId ("box");
    auto* inside = n.getNodeWithId ("inside");
    auto* x = n.getNodeWithId ("x");
    auto* y = n.getNodeWithId ("y");

    n.addToSelection (x, 0);
    EXPECT_TRUE (n.isSelected (x));
    n.addToSelection (y, 0);
    EXPECT_FALSE (n.isSelected (x));
    EXPECT_TRUE (n.isSelected (y));

    // The only selected node clicked again clears the selection.
    n.addToSelection (y, 0);
    EXPECT_TRUE (n.getSelection().isEmpty());

    n.addToSelection (x, 0);
    n.addToSelection (y, DspNetwork::ShiftModifier);
    // Shift extends the selection and order is kept: x, y, box, with x still first.
    n.addToSelection (box, DspNetwork::ShiftModifier);
    EXPECT_EQ (n.getSelection().size(), 3);
    EXPECT_EQ (n.getSelection().getFirst().get(), x);

    // Ctrl deselects one of several, and adds it back.
    n.addToSelection (y, DspNetwork::CtrlModifier);
    EXPECT_FALSE (n.isSelected (y));
    n.addToSelection (y, DspNetwork::CtrlModifier);
    EXPECT_TRUE (n.isSelected (y));

    // With any modifier a node whose container is selected is left alone; Alt counts too.
    for (int mods : { (int) DspNetwork::ShiftModifier, (int) DspNetwork::CtrlModifier, (int) DspNetwork::AltModifier })
    {
        // box is still selected here, so its child inside is refused under each modifier.
        n.addToSelection (inside, mods);
        EXPECT_FALSE (n.isSelected (inside)) << mods;
    }

    // Alt alone otherwise selects like no modifier.
    n.addToSelection (x, DspNetwork::AltModifier);
    EXPECT_EQ (n.getSelection().size(), 1);
    EXPECT_TRUE (n.isSelected (x));
    // A plain click replaces x with inside. It is accepted because box is no longer selected: the
    // Alt click left x alone.
    n.addToSelection (inside, 0);
    EXPECT_EQ (n.getSelection().size(), 1);
    EXPECT_TRUE (n.isSelected (inside));
}

TEST (NetworkSelection, ListenersAreAddedOnceAndHearOncePerBurst)
{
    NetworkRig rig (networkTree ("net", chainWith ({ mathNode ("add", "x", 0.0), mathNode ("add", "y", 0.0) })));
    auto& n = *rig.network;
    CountingListener l;
    n.addSelectionListener (&l);
    // A second registration of the same listener is ignored; a duplicate entry would bring calls
    // to 2 below.
    n.addSelectionListener (&l);

    n.addToSelection (n.getNodeWithId ("x"), 0);
    n.addToSelection (n.getNodeWithId ("y"), DspNetwork::ShiftModifier);
    // Delivery is asynchronous. Both clicks come before the messages run, so they arrive as one
    // call carrying x and y.
    mivo::test::pumpMessages (50);

    EXPECT_EQ (l.calls, 1);
    ASSERT_EQ (l.last.size(), 2);
    EXPECT_EQ (l.last[1].get(), n.getNodeWithId ("y"));

    n.removeSelectionListener (&l);
    n.deselectAll();
    mivo::test::pumpMessages (50);
    EXPECT_EQ (l.calls, 1);

    // A listener that dies first is dropped, not called.
    {
        CountingListener shortLived;
        n.addSelectionListener (&shortLived);
        // Leaves a notification pending when the scope ends and destroys the listener; the pump
        // after the scope then runs with it gone.
        n.addToSelection (n.getNodeWithId ("x"), 0);
    }

    mivo::test::pumpMessages (50);
}

TEST (NetworkUndo, EditsGroupIntoTransactionsAndOffMeansNoUndo)
{
    NetworkRig rig (networkTree ("net", chainWith ({ mathNode ("add", "x", 0.0) })));
    auto& n = *rig.network;
    auto* x = n.getNodeWithId ("x");

    // Off: no undo manager reaches the edits, and undo has nothing to do.
    EXPECT_EQ (n.getUndoManager(), nullptr);
    // Not recorded, so this true is the state that the first undo below returns to.
    x->setNodeProperty (GraphIds::Folded, true);
    EXPECT_FALSE (n.undo());
    EXPECT_TRUE (x->isFolded());

    n.setEnableUndoManager (true);
    ASSERT_NE (n.getUndoManager(), nullptr);
    n.getUndoManager()->beginNewTransaction();
    x->setNodeProperty (GraphIds::Folded, false);
    x->setNodeProperty (GraphIds::NodeColour, (juce::int64) 0xff00ff00);

    // Two edits within one interval come back together.
    EXPECT_TRUE (n.undo());
    EXPECT_TRUE (x->isFolded());
    EXPECT_EQ (getColourFromVar (x->getValueTree()[GraphIds::NodeColour]), 0u);

    // The timer starts a new transaction after the interval.
    EXPECT_TRUE (n.redo());
    x->setNodeProperty (GraphIds::Folded, true);
    // An empty current transaction is the sign that the timer has started a new one. The blue
    // colour then stands alone, so undoing it keeps the fold and returns to green. The extra
    // second is slack for a late timer.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return n.getUndoManager()->getNumActionsInCurrentTransaction() == 0; },
                                        DspNetwork::undoTransactionIntervalMs + 1000));
    x->setNodeProperty (GraphIds::NodeColour, (juce::int64) 0xff0000ff);
    EXPECT_TRUE (n.undo());
    EXPECT_TRUE (x->isFolded());
    EXPECT_EQ (getColourFromVar (x->getValueTree()[GraphIds::NodeColour]), 0xff00ff00u);

    n.setEnableUndoManager (false);
    // Earlier edits were recorded, yet undo refuses while the manager is off.
    EXPECT_FALSE (n.undo());
}

TEST (NodeColours, TextIsHexadecimalWithOrWithoutPrefix)
{
    struct Case
    {
        juce::var value;
        juce::uint32 colour;
    };

    // Hex strings may carry 0x or 0X. The int case is negative as a signed 32-bit number but must
    // give the same colour as the int64. Text that is not hexadecimal, a double, a bool and a void
    // value give 0.
    for (auto c : { Case { "0xff4488cc", 0xff4488ccu }, Case { "ff4488cc", 0xff4488ccu }, Case { "0XFF4488CC", 0xff4488ccu },
                    Case { (juce::int64) 0xff4488cc, 0xff4488ccu }, Case { (int) 0xff4488cc, 0xff4488ccu }, Case { "", 0u },
                    Case { "green", 0u }, Case { 1.5, 0u }, Case { true, 0u }, Case { juce::var(), 0u } })
        EXPECT_EQ (getColourFromVar (c.value), c.colour) << c.value.toString();
}

TEST (NodeColours, NodesWithoutColourTakeTheNearestContainerColour)
{
    auto inner = node ("container.chain", "box", { mathNode ("add", "x", 0.0) });
    inner.setProperty (GraphIds::NodeColour, "0xff00ff00", nullptr);
    auto tree = networkTree ("net", chainWith ({ inner }));
    tree.setProperty (GraphIds::NodeColour, (juce::int64) 0xffff0000, nullptr);
    NetworkRig rig (tree);
    auto* x = rig.network->getNodeWithId ("x");

    // A stored 0 counts as no colour, so the search goes outwards and stops at box's green before
    // the tree's red.
    x->getValueTree().setProperty (GraphIds::NodeColour, 0, nullptr);
    EXPECT_EQ (x->findNodeColour(), 0xff00ff00u);
    // The root has none of its own: the network tree's colour is never used.
    EXPECT_EQ (rig.network->getRootNode()->findNodeColour(), 0u);
}

TEST (GraphGeometry, BoxesFromTheRuntime)
{
    NetworkRig rig (networkTree ("net", chainWith ({ mathNode ("add", "x", 0.0), mathNode ("add", "y", 0.0) })));
    auto* x = rig.network->getNodeWithId ("x");

    // One knob: one column, one row, with the 10-pixel margins.
    EXPECT_EQ (x->getPositionInCanvas ({ 10, 58 }), juce::Rectangle<int> (10, 58, 120, 110));

    x->getValueTree().setProperty (GraphIds::Folded, true, nullptr);
    EXPECT_EQ (x->getPositionInCanvas ({ 10, 58 }).getHeight(), 24);
    EXPECT_FALSE (x->isVisibleInGraph());

    // A folded container hides what is inside it.
    rig.network->getRootNode()->getValueTree().setProperty (GraphIds::Folded, true, nullptr);
    EXPECT_FALSE (rig.network->getNodeWithId ("y")->isVisibleInGraph());

    struct Case
    {
        int numParameters, columns;
    };

    // Up to five parameters sit in one row. Beyond that the column count does not simply grow: 6
    // gives 3 columns in two rows, 7 and 8 give 4, 9 gives 3 in three rows, and 14 drops to 2.
    for (auto c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 3, 3 }, Case { 4, 4 }, Case { 5, 5 }, Case { 6, 3 },
                    Case { 7, 4 }, Case { 8, 4 }, Case { 9, 3 }, Case { 10, 5 }, Case { 11, 5 }, Case { 12, 4 }, Case { 14, 2 } })
        EXPECT_EQ (WrapperNode::getNumColumns (c.numParameters), c.columns) << c.numParameters;
}

TEST (GraphGeometry, ContainerBoundsStackTheShownChildren)
{
    NetworkRig rig (networkTree ("net", chainWith ({ mathNode ("add", "x", 0.0), mathNode ("add", "y", 0.0) })));
    auto* root = dynamic_cast<NodeContainer*> (rig.network->getRootNode());

    // Two 120 x 110 children below the 58-pixel top: 58 + 2 x 120 + 24.
    const auto v = root->getContainerBounds (true, { 10, 10 });
    EXPECT_EQ (v.getPosition(), juce::Point<int> (10, 10));
    EXPECT_EQ (v.getHeight(), 58 + 2 * (110 + 10) + 24);
    // The 128-pixel floor exceeds the 120-pixel children, so the width is 128 + 20 = 148.
    EXPECT_EQ (v.getWidth(), juce::jmax (128, 120) + 20);

    // Side by side: 10 + 2 x (120 + 10) wide, the lower child's bottom + 34 high.
    const auto h = root->getContainerBounds (false, { 0, 0 });
    EXPECT_EQ (h.getWidth(), 10 + 2 * (120 + 10));
    // Child heights do not add up when they sit side by side: 58 + 110 + 34 = 202, against 322 for
    // the stack.
    EXPECT_EQ (h.getHeight(), 58 + 110 + 34);

    // The knob row adds its height.
    rig.network->getRootNode()->getValueTree().setProperty (GraphIds::ShowParameters, true, nullptr);
    EXPECT_EQ (root->getContainerBounds (true, { 10, 10 }).getHeight(), v.getHeight() + 86);
}

TEST (GraphConnections, MacroDropsConnectThroughTheirContainer)
{
    auto root = chainWith ({ mathNode ("add", "x", 0.0) });
    juce::ValueTree params (GraphIds::Parameters);
    juce::ValueTree macro (GraphIds::Parameter);
    macro.setProperty (GraphIds::ID, "Macro", nullptr);
    params.addChild (macro, -1, nullptr);
    // Added before the rig is built, so the root has its macro from the start.
    root.addChild (params, -1, nullptr);
    NetworkRig rig (networkTree ("net", root));
    auto* p = rig.network->getNodeWithId ("x")->getParameterFromIndex (0);
    auto automated = [&] { return (bool) p->getTreeWithValue()[ConnectionIds::Automated]; };

    // A container without a macro of that name connects nothing.
    EXPECT_TRUE (p->addConnectionFrom (createDragDescription ("net", "NoSuchMacro", false)).isVoid());
    // An absent Connections child yields an invalid tree with no children, so this also holds when
    // nothing was ever created.
    EXPECT_EQ (rig.network->getRootNode()->getParameterTree().getChild (0).getChildWithName (ConnectionIds::Connections).getNumChildren(), 0);
    // Cleared so that the check after the next drop can only pass if that drop sets the flag.
    p->getTreeWithValue().removeProperty (ConnectionIds::Automated, nullptr);

    EXPECT_FALSE (p->addConnectionFrom (createDragDescription ("net", "Macro", false)).isVoid());
    EXPECT_TRUE (automated());
    // A ValueTree is a shared handle, so the later counts see connections added or removed after
    // this point.
    auto connections = rig.network->getRootNode()->getParameterTree().getChild (0).getChildWithName (ConnectionIds::Connections);
    ASSERT_EQ (connections.getNumChildren(), 1);
    // The connection is stored under the macro and names its target: node x, parameter Value.
    EXPECT_EQ (connections.getChild (0)[ConnectionIds::NodeId].toString(), "x");
    EXPECT_EQ (connections.getChild (0)[ConnectionIds::ParameterId].toString(), "Value");

    // A second drop on a driven parameter adds nothing; a void one disconnects.
    EXPECT_TRUE (p->addConnectionFrom (createDragDescription ("net", "Macro", false)).isVoid());
    EXPECT_EQ (connections.getNumChildren(), 1);
    p->addConnectionFrom (juce::var());
    EXPECT_FALSE (automated());
    EXPECT_EQ (connections.getNumChildren(), 0);
}
