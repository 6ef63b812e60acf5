/*
 * Checks a container that runs several copies of one child chain, in series, in parallel on
 * silence, or each on a copy of the input. CloneRig builds the network tree with identical clones
 * and prepares it; the tests then write to value trees and expect the container to follow at once.
 * That covers the active count, the work buffers, the error for a clone of another structure, and
 * the mirroring of properties and connections between clones. Further tests cover the choice of
 * displayed clones and the lookup of a node's clone.
 */
#include "ContainerTestRig.h"
#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/ScratchPlacement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A chain clone holding one math node. */
juce::ValueTree mathClone (int index, const juce::String& op, double value)
{
    // The index goes into both ids, so clone 2 is the chain "c2" holding "g2". The tests rely on
    // this pattern to address a node in a certain clone.
    return node ("container.chain", "c" + juce::String (index), { mathNode (op, "g" + juce::String (index), value) });
}

/** A clone container "box" in the root chain with n clones of the same math node. */
struct CloneRig : public ContainerRig
{
    // Prepares at once, so later parameter writes meet a container that is already running.
    // NumClones is left at its initial value; tests that depend on the count set it themselves.
    CloneRig (int numClones, const juce::String& op, double value, int numChannels = 2)
        : ContainerRig (makeTree (numClones, op, value))
    {
        prepare (48000.0, 64, numChannels);
    }

    // Static because the result is an argument for the base class constructor, which runs before
    // any member of this rig exists.
    static juce::ValueTree makeTree (int n, const juce::String& op, double value)
    {
        auto box = node ("container.clone", "box");
        juce::ValueTree nodes (GraphIds::Nodes);

        for (int i = 0; i < n; ++i)
            nodes.addChild (mathClone (i + 1, op, value), -1, nullptr);

        box.addChild (nodes, -1, nullptr);
        return node ("container.chain", "net", { box });
    }

    // The unchecked cast is valid because makeTree gives "box" the factory path container.clone.
    CloneNode* clone() { return static_cast<CloneNode*> (box()); }

    void setParameter (const juce::String& id, double v)
    {
        // Writes the value into the tree, as an edit of the network would, instead of calling the
        // setter. The container is reached through its reaction to the tree change.
        box()->getParameterFromName (id)->getTreeWithValue().setProperty (GraphIds::Value, v, nullptr);
    }

    // Reads the stored value and not the active count, so a test can see when the container itself
    // has rewritten the parameter.
    double numClonesValue() { return (double) box()->getParameterFromName ("NumClones")->getTreeWithValue()[GraphIds::Value]; }

    /** Builds a clone from a tree and appends it. */
    void addClone (juce::ValueTree t)
    {
        // The node must exist in the network before its tree is attached, because attaching it
        // makes the container look for the node that belongs to the new child.
        ASSERT_NE (network->createFromValueTree (false, t, true), nullptr);
        clone()->getNodeTree().addChild (t, -1, nullptr);
    }

    // A ValueTree is a handle to shared data, so writing to the returned copy changes the node in
    // the network.
    juce::ValueTree tree (const juce::String& id) { return network->getNodeWithId (id)->getValueTree(); }
};
} // namespace

TEST (CloneContainer, ANewCloneContainerHasOneChainCloneNamedAfterIt)
{
    ContainerRig rig ("clone");
    auto* clone = static_cast<CloneNode*> (rig.box());

    ASSERT_EQ (clone->getNumChildNodes(), 1);
    auto first = clone->getChildNode (0)->getValueTree();
    EXPECT_EQ (first[GraphIds::ID].toString(), "box_child");
    EXPECT_EQ (first[GraphIds::FactoryPath].toString(), "container.chain");
    // Both sides are widened to 64 bits because 0xff949494 doesn't fit into a signed 32-bit
    // integer.
    EXPECT_EQ ((juce::int64) first[GraphIds::NodeColour], (juce::int64) 0xff949494);

    EXPECT_EQ (clone->getContainerColour(), 0xff949494u);
    EXPECT_EQ (clone->getNumParameters(), 2);
    EXPECT_EQ (clone->getParameterFromIndex (0)->getId(), "NumClones");
    EXPECT_EQ (clone->getParameterFromIndex (1)->getId(), "SplitSignal");
    // The default of 2.0 is an index into the value names below, so a new container starts in Copy
    // mode.
    EXPECT_EQ (clone->getParameterFromIndex (1)->getValue(), 2.0);
    EXPECT_EQ (clone->getParameterFromIndex (1)->valueNames, (juce::StringArray { "Serial", "Parallel", "Copy" }));
}

TEST (CloneContainer, ProcessesSerialParallelAndCopy)
{
    struct Case
    {
        const char* op;
        double value;
        int mode;
        float expected; // input 0.5, two clones
    };

    // Both operations are needed to tell the modes apart. Adding 0.1 gives 0.7 in Serial and in
    // Parallel, while multiplying separates them: 0.5 * 0.5 * 0.5 = 0.125 against 0.5 + 0 + 0 =
    // 0.5. Multiplying gives 0.5 in Copy and Parallel, where adding separates 1.2 from 0.7.
    const Case cases[] = { { "mul", 0.5, CloneNode::Copy, 0.5f },        // 0.25 + 0.25
                           { "mul", 0.5, CloneNode::Parallel, 0.5f },    // clones of silence add nothing
                           { "mul", 0.5, CloneNode::Serial, 0.125f },
                           { "add", 0.1, CloneNode::Parallel, 0.7f },    // 0.5 + 0.1 + 0.1
                           { "add", 0.1, CloneNode::Copy, 1.2f },        // 0.6 + 0.6
                           { "add", 0.1, CloneNode::Serial, 0.7f } };

    for (const auto& c : cases)
    {
        CloneRig rig (2, c.op, c.value);
        rig.setParameter ("NumClones", 2);
        rig.setParameter ("SplitSignal", c.mode);
        EXPECT_EQ (rig.clone()->getProcessType(), c.mode);

        auto buffer = constantBuffer (2, 64, 0.5f);
        rig.processChecked (buffer);
        EXPECT_NEAR (buffer.getSample (0, 0), c.expected, 1e-6) << c.op << " mode " << c.mode;
        EXPECT_NEAR (buffer.getSample (1, 63), c.expected, 1e-6) << c.op << " mode " << c.mode;
    }
}

TEST (CloneContainer, OnlyTheActiveClonesProcess)
{
    CloneRig rig (5, "add", 0.1);
    rig.setParameter ("SplitSignal", CloneNode::Serial);
    // The count is carried out through the bypass flags of the clones: c1 to c3 run, c4 and c5 are
    // bypassed.
    rig.setParameter ("NumClones", 3);

    EXPECT_EQ (rig.clone()->getNumActiveClones(), 3);
    EXPECT_FALSE (rig.network->getNodeWithId ("c3")->isBypassed());
    EXPECT_TRUE (rig.network->getNodeWithId ("c4")->isBypassed());
    EXPECT_TRUE (rig.network->getNodeWithId ("c5")->isBypassed());

    // From silence, three clones adding 0.1 give 0.3 in both modes. A clone that ran despite its
    // flag would raise the result to 0.4 or more.
    for (int mode : { CloneNode::Serial, CloneNode::Parallel })
    {
        rig.setParameter ("SplitSignal", mode);
        auto buffer = constantBuffer (2, 64, 0.0f);
        rig.processChecked (buffer);
        EXPECT_NEAR (buffer.getSample (0, 5), 0.3f, 1e-6) << mode;
    }

    // A bypassed clone container still runs its first clone.
    rig.box()->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);
    auto buffer = constantBuffer (2, 64, 0.0f);
    rig.processChecked (buffer);
    EXPECT_NEAR (buffer.getSample (1, 5), 0.1f, 1e-6);
}

TEST (CloneContainer, ACountAboveTheClonesRunsThemAllAndBelowOneRunsOne)
{
    CloneRig rig (3, "add", 0.1);
    rig.setParameter ("SplitSignal", CloneNode::Serial);

    // Calls the setter directly with a count above the three existing clones. The active count is
    // limited to 3 here and to at least 1 further down, so the container never ends up without a
    // running clone.
    rig.clone()->setNumClones (4.0);
    EXPECT_EQ (rig.clone()->getNumActiveClones(), 3);

    auto buffer = constantBuffer (2, 64, 0.0f);
    rig.processChecked (buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.3f, 1e-6);

    rig.clone()->setNumClones (0.0);
    EXPECT_EQ (rig.clone()->getNumActiveClones(), 1);
}

TEST (CloneContainer, BlocksWithUnsupportedChannelCountsPassInCopyMode)
{
    // Five channels are prepared and SplitSignal keeps its default. Had the two clones run on
    // copies, the result would be 0.6 + 0.6 = 1.2 instead of the input's 0.5.
    CloneRig rig (2, "add", 0.1, 5);
    rig.setParameter ("NumClones", 2);

    auto buffer = constantBuffer (5, 64, 0.5f);
    rig.processChecked (buffer);
    EXPECT_EQ (buffer.getSample (4, 10), 0.5f);
}

TEST (CloneContainer, HoldsWorkBuffersOnlyForTheModesThatUseThem)
{
    CloneRig rig (2, "mul", 1.0);
    // Prepares again with a larger block than the constructor used. A full work buffer then holds
    // 2 channels * 512 samples = 1024 values.
    rig.prepare (48000.0, 512, 2);
    EXPECT_EQ (rig.clone()->getBufferSizes(), std::make_pair (1024, 1024));

    // The sizes must follow the mode without another call to prepare: Copy uses both buffers,
    // Parallel only the first and Serial neither.
    rig.setParameter ("SplitSignal", CloneNode::Parallel);
    EXPECT_EQ (rig.clone()->getBufferSizes(), std::make_pair (1024, 0));

    rig.setParameter ("SplitSignal", CloneNode::Serial);
    EXPECT_EQ (rig.clone()->getBufferSizes(), std::make_pair (0, 0));
    EXPECT_TRUE (rig.clone()->isVertical.getValue());
}

TEST (CloneContainer, KeepsTheClonesBlockAwayFromTheHostsBlockInThePage)
{
    // A work area a few bytes from the host's block in the page bits makes every sum into the
    // block stall; wherever the host's block lies, the clones work a page quarter away.
    for (const int mode : { (int) CloneNode::Copy, (int) CloneNode::Parallel })
    {
        CloneRig rig (1, "mul", 1.0);
        rig.setParameter ("SplitSignal", mode);
        // The probe sits inside the clone and records the address of the data it was given, which
        // is the clone's work area and not the host's block.
        auto* probe = rig.addProbe ("p", "c1");
        rig.prepare (48000.0, 256, 2);

        std::vector<float> store (4096 + 512);

        // Moves the host's block in steps of 8 floats through 1024 floats, which is one page of
        // 4096 bytes. The last block ends at 1016 + 512 = 1528 floats, well inside the store.
        for (int shift = 0; shift < 1024; shift += 8)
        {
            float* channels[2] = { store.data() + shift, store.data() + shift + 256 };

            // The two channels lie back to back, so 512 writes through the first pointer fill
            // both. Sample 100 of channel 1 is number 356 of the ramp. Processing works in place,
            // so the ramp is written anew for each shift.
            for (int i = 0; i < 512; ++i)
                channels[0][i] = 0.001f * (float) i;

            // This constructor refers to the given memory and doesn't allocate, which keeps the
            // block at the chosen offset.
            juce::AudioBuffer<float> block (channels, 2, 256);
            rig.processChecked (block);

            ASSERT_NE (probe->lastData, nullptr);
            // The distance is measured around the page, so offsets 1000 and 20 are 44 apart. The
            // added 1024 is needed because % keeps the sign in C++: -100 becomes 924, and the
            // smaller of 924 and 100 is then compared with the limit.
            const int d = ((ScratchPlacement::pageOffset (channels[0]) - ScratchPlacement::pageOffset (probe->lastData)) % 1024 + 1024) % 1024;
            EXPECT_GE (juce::jmin (d, 1024 - d), 128) << mode << " " << shift;

            // One clone of a unit gain: the copy mode gives its copy of the input, the parallel mode
            // adds its clone of silence to the input.
            EXPECT_FLOAT_EQ (channels[1][100], 0.001f * 356.0f) << mode << " " << shift;
        }
    }
}

TEST (CloneContainer, AddingAClonePullsTheCountAlongOnlyWhenAllWereActive)
{
    {
        CloneRig rig (3, "add", 0.1);
        // All three clones are active, so the fourth joins them and the count becomes 4. In the
        // second block only two of three are active, and that choice of the user must survive the
        // new clone.
        rig.setParameter ("NumClones", 3);
        rig.addClone (mathClone (4, "add", 0.1));
        EXPECT_EQ (rig.numClonesValue(), 4.0);
        EXPECT_EQ ((int) rig.box()->getParameterFromName ("NumClones")->getTreeWithValue()[GraphIds::MaxValue], 4);
    }
    {
        CloneRig rig (3, "add", 0.1);
        rig.setParameter ("NumClones", 2);
        rig.addClone (mathClone (4, "add", 0.1));
        EXPECT_EQ (rig.numClonesValue(), 2.0);
    }
}

TEST (CloneContainer, ClonesThatDifferFromTheFirstAreReported)
{
    CloneRig rig (2, "add", 0.1);
    EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty());

    // This chain holds two nodes where the first clone holds one. The node ids differ as well, but
    // that alone is no mismatch: after the repair "x1" still stands where the first clone has
    // "g1".
    rig.addClone (node ("container.chain", "odd", { mathNode ("add", "x1", 0.1), mathNode ("add", "x2", 0.1) }));
    EXPECT_EQ (rig.errorText(), "box - clone doesn't match");

    // Taking the extra node away repairs the structure and clears the error.
    rig.tree ("odd").getChildWithName (GraphIds::Nodes).removeChild (1, nullptr);
    EXPECT_TRUE (rig.network->getExceptionHandler().getErrorMessage (rig.box()).isEmpty()) << rig.errorText();
}

TEST (CloneContainer, PropertyChangesInOneCloneReachEveryOther)
{
    CloneRig rig (3, "mul", 0.5);

    // The change is made in the middle clone, so it has to travel to an earlier and to a later
    // one. The first clone is not a special source.
    rig.tree ("g2").setProperty (GraphIds::Comment, "shared", nullptr);
    EXPECT_EQ (rig.tree ("g1")[GraphIds::Comment].toString(), "shared");
    EXPECT_EQ (rig.tree ("g3")[GraphIds::Comment].toString(), "shared");

    // A parameter value changed in clone 2 is set in every clone.
    auto p2 = rig.tree ("g2").getChildWithName (GraphIds::Parameters).getChild (0);
    // The tree is written, but the checks read the parameters of the live nodes, so the value must
    // arrive in the processing objects too.
    p2.setProperty (GraphIds::Value, 0.25, nullptr);
    EXPECT_EQ (rig.network->getNodeWithId ("g1")->getParameterFromIndex (0)->getValue(), 0.25);
    EXPECT_EQ (rig.network->getNodeWithId ("g3")->getParameterFromIndex (0)->getValue(), 0.25);

    // Bypassing clone 2 itself stays with clone 2; bypassing a node inside it does not.
    rig.tree ("c2").setProperty (GraphIds::Bypassed, true, nullptr);
    EXPECT_FALSE ((bool) rig.tree ("c1")[GraphIds::Bypassed]);

    rig.tree ("g2").setProperty (GraphIds::Bypassed, true, nullptr);
    EXPECT_TRUE ((bool) rig.tree ("g1")[GraphIds::Bypassed]);
    EXPECT_TRUE ((bool) rig.tree ("g3")[GraphIds::Bypassed]);
}

TEST (CloneContainer, ConnectionsAreRepeatedInEveryCloneWithTheirOwnTargets)
{
    auto tree = CloneRig::makeTree (3, "mul", 0.5);
    // This node is a sibling of the clone container in the root chain, so it exists once and is
    // shared by all the clones.
    tree.getChildWithName (GraphIds::Nodes).addChild (mathNode ("add", "outside", 0.0), -1, nullptr);
    ContainerRig rig (tree);
    auto* clone = static_cast<CloneNode*> (rig.box());

    // Gives each math node an empty target list before the first connection is added, so the
    // copies have a place to go.
    for (int i = 1; i <= 3; ++i)
        rig.network->getNodeWithId ("g" + juce::String (i))->getValueTree().addChild (juce::ValueTree (GraphIds::ModulationTargets), -1, nullptr);

    auto targets1 = rig.network->getNodeWithId ("g1")->getValueTree().getChildWithName (GraphIds::ModulationTargets);
    juce::ValueTree inside (GraphIds::Connection);
    // The target lies inside the same clone, so its id must be translated: the copies in clones 2
    // and 3 point to "g2" and "g3", not back to "g1".
    inside.setProperty (GraphIds::NodeId, "g1", nullptr);
    inside.setProperty (GraphIds::ParameterId, "Value", nullptr);
    targets1.addChild (inside, -1, nullptr);

    for (int i = 2; i <= 3; ++i)
    {
        auto t = rig.network->getNodeWithId ("g" + juce::String (i))->getValueTree().getChildWithName (GraphIds::ModulationTargets);
        ASSERT_EQ (t.getNumChildren(), 1);
        EXPECT_EQ (t.getChild (0)[GraphIds::NodeId].toString(), "g" + juce::String (i));
    }

    // A target outside the clones keeps its id in every copy: no copy is left without a node.
    juce::ValueTree outside (GraphIds::Connection);
    outside.setProperty (GraphIds::NodeId, "outside", nullptr);
    outside.setProperty (GraphIds::ParameterId, "Value", nullptr);
    targets1.addChild (outside, -1, nullptr);

    auto t3 = rig.network->getNodeWithId ("g3")->getValueTree().getChildWithName (GraphIds::ModulationTargets);
    ASSERT_EQ (t3.getNumChildren(), 2);
    EXPECT_EQ (t3.getChild (1)[GraphIds::NodeId].toString(), "outside");

    // Removing it in one clone removes it at the same index everywhere.
    targets1.removeChild (0, nullptr);
    EXPECT_EQ (t3.getNumChildren(), 1);
    EXPECT_EQ (t3.getChild (0)[GraphIds::NodeId].toString(), "outside");
    EXPECT_EQ (clone->getNumChildNodes(), 3);
}

TEST (CloneContainer, DisplayedClonesAreReadSafelyFromTheTree)
{
    struct Case
    {
        const char* text;
        std::vector<int> shown;
    };

    // The text counts from 1, the result from 0, so "1;3-4" shows 0, 2 and 3. Ranges are cut to
    // the existing clones: "0-3" starts at clone 1 and the huge range ends at clone 5. Text that
    // names no valid clone, such as "0" or the reversed "2-1", shows the first one. A comma
    // separates entries as a semicolon does.
    const Case cases[] = { { "1;3-4", { 0, 2, 3 } },
                           { "", { 0 } },
                           { "0", { 0 } },
                           { "2-1", { 0 } },
                           { "1-2000000000", { 0, 1, 2, 3, 4 } },
                           { "0-3", { 0, 1, 2 } },
                           { "abc,2", { 1 } } };

    CloneRig rig (5, "mul", 1.0);
    // The text counts only while ShowClones is off. Switched on at the end, it shows clone index 4
    // although the last text names only the second clone.
    rig.box()->getValueTree().setProperty (GraphIds::ShowClones, false, nullptr);

    for (const auto& c : cases)
    {
        rig.box()->getValueTree().setProperty (GraphIds::DisplayedClones, c.text, nullptr);
        std::vector<int> shown;

        // Starts below 0 and runs far beyond the five clones, so an index without a clone must be
        // answered with false.
        for (int i = -1; i < 200; ++i)
            if (rig.clone()->isCloneShown (i))
                shown.push_back (i);

        EXPECT_EQ (shown, c.shown) << c.text;
    }

    rig.box()->getValueTree().setProperty (GraphIds::ShowClones, true, nullptr);
    EXPECT_TRUE (rig.clone()->isCloneShown (4));
}

TEST (CloneContainer, FindsTheCloneIndexOfANode)
{
    CloneRig rig (3, "mul", 1.0);
    // The node is nested inside the clone's chain, so the lookup has to climb to the ancestor that
    // is a direct child of the clone container.
    EXPECT_EQ (CloneNode::getCloneIndexOfNode (rig.network->getNodeWithId ("g3")), 2);
    EXPECT_EQ (CloneNode::getCloneIndexOfNode (rig.network->getNodeWithId ("g1")), 0);
    // The container is not inside one of its own clones, so there is no index and the result is
    // -1. Likewise the root chain, which lies above the container, has no parent clone node.
    EXPECT_EQ (CloneNode::getCloneIndexOfNode (rig.box()), -1);
    EXPECT_EQ (ContainerHelpers::findParentCloneNode (rig.network->getNodeWithId ("g2")), rig.clone());
    EXPECT_EQ (ContainerHelpers::findParentCloneNode (rig.network->getNodeWithId ("net")), nullptr);
}
