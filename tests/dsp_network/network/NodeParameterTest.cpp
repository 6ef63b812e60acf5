/*
 * Follows values between the value tree, a node's parameter and the dynamic target that receives
 * them, in both directions. A write may come through setValueSync, setValueAsync, an edit of the
 * tree, an undo or the loading of a stored network, and the tests check that tree and target end
 * up agreeing. Properties, profiling and bypass control are tested on the same small networks.
 * Several checks depend on order, since a callback, a guard or a forced search changes what a
 * later read returns.
 */
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/network/NodeProfiler.h"
#include "dsp_network/network/NodeProperty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// Builds a new tree on each call, so tests can edit the network without affecting one another. The
// node "m" starts with a Value of 0.5, the number the undo test expects to get back.
juce::ValueTree oneMul()
{
    return networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "m", 0.5) }));
}
} // namespace

TEST (NodeParameter, ASyncValueIsOneUndoableStepThatReachesTheTarget)
{
    NetworkRig rig (oneMul());
    rig.network->setUseUndoManager (true);
    auto* p = rig.network->getNodeWithId ("m")->getParameterFromName ("Value");
    auto* um = rig.network->getUndoManager();
    // Starts a fresh transaction so that the one undo below takes back the parameter change and
    // nothing done before it.
    um->beginNewTransaction();

    p->setValueSync (0.25);
    EXPECT_DOUBLE_EQ (p->getValue(), 0.25);

    um->undo();
    EXPECT_DOUBLE_EQ ((double) p->getTreeWithValue()[GraphIds::Value], 0.5);
    // Undo writes only to the tree; the parameter has to follow that change for its own value to
    // return to 0.5 as well.
    EXPECT_DOUBLE_EQ (p->getValue(), 0.5);
}

TEST (NodeParameter, RangeEditsReachTheTargetAndSwappedLimitsInvertIt)
{
    NetworkRig rig (oneMul());
    auto* p = rig.network->getNodeWithId ("m")->getParameterFromName ("Value");
    auto tree = p->getTreeWithValue();
    auto* target = p->getDynamicParameter();

    EXPECT_TRUE (target->getRange().identity);
    // The limits are two separate writes. Between them both ends are 1.0, and only the second
    // write puts the start above the end, which is read as inversion and not as an error.
    tree.setProperty (GraphIds::MinValue, 1.0, nullptr);
    tree.setProperty (GraphIds::MaxValue, 0.0, nullptr);
    EXPECT_TRUE (target->getRange().inverted);
    EXPECT_FALSE (target->getRange().identity);
}

TEST (NodeParameter, RemovingTheTreeRemovesItsConnectionUnlessTheNodeIsMoved)
{
    NetworkRig rig (oneMul());
    auto* m = rig.network->getNodeWithId ("m");
    auto* p = m->getParameterFromName ("Value");

    juce::ValueTree connections (GraphIds::Connections);
    juce::ValueTree c (GraphIds::Connection);
    connections.addChild (c, -1, nullptr);
    // The connection is attached by hand, without a real source. The parameter only needs the
    // tree, because it removes the connection by taking it out of its parent list.
    p->connectionTree = c;

    auto params = m->getParameterTree();
    auto tree = p->getTreeWithValue();

    {
        // The guard marks the node as moving for as long as it lives. A parameter tree removed in
        // that time is expected back, so its connection must survive; without the guard a move
        // would lose it.
        MoveGuard guard (m);
        EXPECT_TRUE (isMovedWithParents (m));
        params.removeChild (tree, nullptr);
    }

    EXPECT_FALSE (isMovedWithParents (m));
    EXPECT_EQ (connections.getNumChildren(), 1);

    // The tree has to go back in first, so that the same removal can be repeated with no guard
    // active.
    params.addChild (tree, -1, nullptr);
    params.removeChild (tree, nullptr);
    EXPECT_EQ (connections.getNumChildren(), 0);
}

TEST (DynamicTarget, ADefaultTargetRecordsTheLastValueOnly)
{
    parameter::dynamic_base target;
    target.call (0.3);
    EXPECT_DOUBLE_EQ (target.getLastValue(), 0.3);
}

TEST (NodeProfiler, TimesOnlyWhileTheNetworkProfiles)
{
    // Enough work per block for the microsecond counter to see it.
    juce::ValueTree nodes (GraphIds::Nodes);
    auto root = node ("container.chain", "net");

    for (int i = 0; i < 32; ++i)
        nodes.addChild (mathNode ("mul", "m" + juce::String (i), 1.0), -1, nullptr);

    root.addChild (nodes, -1, nullptr);
    NetworkRig rig (networkTree ("net", root));
    rig.prepare (48000.0, 8192, 2);
    auto* chain = rig.network->getRootNode();
    auto b = rampBuffer (2, 8192);

    // This block runs before profiling is switched on, so time and sample count must both stay at
    // zero.
    rig.network->process (b);
    EXPECT_EQ (chain->getProcessingTime(), 0.0);
    EXPECT_EQ (chain->getProfiledSampleCount(), 0);

    rig.network->enableProfiling = true;

    for (int i = 0; i < 20; ++i)
        rig.network->process (b);

    // The count is the size of a block and not a running total: 20 blocks of 8192 samples would
    // otherwise add up to 163840.
    EXPECT_EQ (chain->getProfiledSampleCount(), 8192);
    EXPECT_EQ (rig.network->getNodeWithId ("m3")->getProfiledSampleCount(), 8192);
    EXPECT_GT (chain->getProcessingTime(), 0.0);
}

TEST (NodeProperties, AStoredValueWinsAndChangesFromOutsideReachTheOwner)
{
    NetworkRig rig (oneMul());
    auto* m = rig.network->getNodeWithId ("m");

    NodePropertyT<juce::String> mode (GraphIds::Mode, "Linear");
    juce::StringArray heard;
    // The callback is set before initialise, because initialise already reports the starting
    // value; that call is the first entry in heard.
    mode.changeCallback = [&heard] (juce::Identifier, juce::var v) { heard.add (v.toString()); };
    mode.initialise (m);

    EXPECT_EQ (mode.getValue(), "Linear");
    EXPECT_EQ (heard, juce::StringArray ({ "Linear" }));

    auto entry = mode.getPropertyTree();
    EXPECT_EQ (entry.getParent(), m->getValueTree().getChildWithName (GraphIds::Properties));

    // A store changes the tree without calling back; an outside edit calls back.
    mode.storeValue ("Gate", nullptr);
    EXPECT_EQ (entry[GraphIds::Value].toString(), "Gate");
    EXPECT_EQ (heard.size(), 1);

    entry.setProperty (GraphIds::Value, "Ping", nullptr);
    EXPECT_EQ (mode.getValue(), "Ping");
    EXPECT_EQ (heard.size(), 2);

    // A second property with the same id on the same node finds the stored "Ping", so its own
    // default "Other" is not used.
    NodePropertyT<juce::String> again (GraphIds::Mode, "Other");
    again.initialise (m);
    EXPECT_EQ (again.getValue(), "Ping");
}

TEST (NodeBypass, TheBypassSourceNamesTheDrivingParameterOrOutput)
{
    // Returns a Connections list with one entry that targets the "Bypassed" parameter of the given
    // node, ready to hang below an output or a parameter.
    auto connectionTo = [] (const char* nodeId)
    {
        juce::ValueTree c (GraphIds::Connection);
        c.setProperty (GraphIds::NodeId, nodeId, nullptr);
        c.setProperty (GraphIds::ParameterId, "Bypassed", nullptr);
        juce::ValueTree list (GraphIds::Connections);
        list.addChild (c, -1, nullptr);
        return list;
    };

    // A node with three outputs whose third drives "a", and a parameter "Value" of "xfader" that drives "b".
    auto branch = node ("container.chain", "branch");
    juce::ValueTree outputs (GraphIds::SwitchTargets);
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree output (GraphIds::SwitchTarget);
        // Only index 2 gets a connection, so the source text must carry the output's index,
        // "branch[2]", and not its position among connected outputs.
        if (i == 2)
            output.addChild (connectionTo ("a"), -1, nullptr);
        outputs.addChild (output, -1, nullptr);
    }
    branch.addChild (outputs, -1, nullptr);

    auto xfader = mathNode ("mul", "xfader", 1.0);
    xfader.getChildWithName (GraphIds::Parameters).getChild (0).addChild (connectionTo ("b"), -1, nullptr);

    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { branch, xfader, mathNode ("mul", "a", 1.0), mathNode ("mul", "b", 1.0) })));
    auto* a = rig.network->getNodeWithId ("a");
    auto* b = rig.network->getNodeWithId ("b");

    // Without the force flag the stored text is returned, which is empty until a search has run.
    // This check must therefore come before the forced ones.
    EXPECT_EQ (a->getDynamicBypassSource (false), "");
    EXPECT_EQ (a->getDynamicBypassSource (true), "branch[2]");
    EXPECT_EQ (b->getDynamicBypassSource (true), "xfader.Value");

    {
        NodeBase::DynamicBypassParameter target (a, { 0.5, 1.0 });

        struct Case
        {
            double value;
            bool bypassed;
        };

        // Both ends of the range count as inside: 0.5 and 1.0 leave the node active, while 0.49
        // and 1.01 bypass it.
        for (auto c : { Case { 0.5, false }, Case { 0.75, false }, Case { 1.0, false }, Case { 0.49, true }, Case { 1.01, true } })
        {
            target.call (c.value);
            EXPECT_EQ (a->isBypassed(), c.bypassed) << c.value;
            // The dynamic state is kept apart from the stored property. Even when isBypassed() is
            // true, the tree still reads false, so modulation does not alter what gets saved.
            EXPECT_FALSE ((bool) a->getValueTree()[GraphIds::Bypassed]);
        }

        // The connection goes while the target lives: the forced search finds nothing.
        outputs.getChild (2).removeAllChildren (nullptr);
        EXPECT_EQ (a->getDynamicBypassSource (true), "");
    }

    // The target's end restores the text it found.
    EXPECT_EQ (a->getDynamicBypassSource (false), "branch[2]");
}

TEST (NodeBypass, CpuUsageIsEmptyBeforePreparation)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "m", 1.0) })));
    auto* m = rig.network->getNodeWithId ("m");
    EXPECT_EQ (m->getCpuUsageInPercent(), "");

    rig.prepare (48000.0, 480, 2);
    // Once prepared, there is a block length to measure against (480 samples at 48000 Hz are 10
    // ms). No block has run yet, so the usage is zero but no longer empty.
    EXPECT_EQ (m->getCpuUsageInPercent(), " - 0.0%");
}

TEST (NodeParameter, NonFiniteValuesAreRefusedOrClampedAtTheDoor)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // Stored: NaN falls back to the range's start, an infinity to the nearer end.
    struct Case
    {
        double stored, expected;
    };

    for (const auto& c : { Case { nan, 0.0 }, Case { inf, 1.0 }, Case { -inf, 0.0 } })
    {
        // Loading a tree that holds the value.
        auto tree = oneMul();
        // Walks from the network to its root chain, to the first child node and on to that node's
        // first parameter, so the bad value is in place before anything loads the tree.
        auto stored = tree.getChild (0).getChildWithName (GraphIds::Nodes).getChild (0).getChildWithName (GraphIds::Parameters).getChild (0);
        stored.setProperty (GraphIds::Value, c.stored, nullptr);
        NetworkRig loaded (tree);
        loaded.prepare();
        auto* lp = loaded.network->getNodeWithId ("m")->getParameterFromName ("Value");
        // The repaired value must be written back to the tree too, or the bad one would be saved
        // again. Comparing with a number also catches NaN, which equals nothing.
        EXPECT_EQ ((double) lp->getTreeWithValue()[GraphIds::Value], c.expected) << c.stored;
        EXPECT_EQ (lp->getValue(), c.expected) << c.stored;

        auto b = rampBuffer (2, 512);
        loaded.network->process (b);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << c.stored;

        NetworkRig rig (oneMul());
        rig.prepare();
        auto* p = rig.network->getNodeWithId ("m")->getParameterFromName ("Value");
        auto* dyn = p->getDynamicParameter();
        ASSERT_NE (dyn, nullptr);

        // Written into the tree of a running network (a script or an editor does that).
        p->getTreeWithValue().setProperty (GraphIds::Value, 0.25, nullptr);
        p->getTreeWithValue().setProperty (GraphIds::Value, c.stored, nullptr);
        const auto afterTreeWrite = std::isnan (c.stored) ? 0.25 : c.expected;
        EXPECT_EQ ((double) p->getTreeWithValue()[GraphIds::Value], afterTreeWrite) << c.stored;
        EXPECT_EQ (dyn->getLastValue(), afterTreeWrite) << c.stored;

        // Sent: NaN changes nothing, neither in the tree nor at the target.
        p->setValueSync (0.75);
        p->setValueSync (c.stored);
        const auto afterSync = std::isnan (c.stored) ? 0.75 : c.expected;
        EXPECT_EQ ((double) p->getTreeWithValue()[GraphIds::Value], afterSync) << c.stored;
        EXPECT_EQ (dyn->getLastValue(), afterSync) << c.stored;

        p->setValueAsync (0.5);
        p->setValueAsync (c.stored);
        // Only the target is compared here; the check makes no statement about when an
        // asynchronous value arrives in the tree.
        EXPECT_EQ (dyn->getLastValue(), std::isnan (c.stored) ? 0.5 : c.expected) << c.stored;
    }
}
