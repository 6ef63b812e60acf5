/*
 * Tests how a network follows its value tree and how it processes audio. The model tests edit
 * trees and check the resulting defaults, ids, references and node order. The processing tests
 * send ramp buffers through a short chain of multiply and add nodes and compare the output with
 * the same arithmetic done by hand, or expect an untouched buffer where a block has to be skipped.
 * Some effects follow a tree edit directly, while others are posted to the message thread, and
 * those tests pump its loop before they check.
 */
#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/NodeProfiler.h"
#include "dsp_network/network/NetworkTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// Despite its id, "twice" multiplies by 1.0, so it passes the signal on unchanged until a test
// gives it another value.
juce::ValueTree mathChain()
{
    return networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "half", 0.5),
                                                                 mathNode ("add", "offset", 0.25),
                                                                 mathNode ("mul", "twice", 1.0) }));
}

// Repeats the chain step by step in float, because the results are compared exactly. An input of
// 0.5 gives 0.5 * 0.5 + 0.25 = 0.5, and the factor 1.0 keeps it.
float expectedMathChain (float x)
{
    return ((x * 0.5f) + 0.25f) * 1.0f;
}
} // namespace

TEST (DspNetworkModel, ATreeWithoutPropertiesGainsExactlyTheNetworkDefaults)
{
    juce::ValueTree t (GraphIds::Network);
    t.setProperty (GraphIds::ID, "net", nullptr);
    t.setProperty (GraphIds::HasTail, false, nullptr);
    // A ValueTree is a handle to shared data, so the defaults that the network writes show up in
    // t.
    NetworkRig rig (t, true);

    // The two properties set above plus five defaults: AllowCompilation, AllowPolyphonic,
    // CompileChannelAmount, SuspendOnSilence and Version.
    EXPECT_EQ (t.getNumProperties(), 7);
    EXPECT_FALSE ((bool) t[GraphIds::AllowCompilation]);
    EXPECT_TRUE ((bool) t[GraphIds::AllowPolyphonic]);
    EXPECT_EQ ((int) t[GraphIds::CompileChannelAmount], 2);
    EXPECT_FALSE ((bool) t[GraphIds::HasTail]); // kept
    EXPECT_FALSE ((bool) t[GraphIds::SuspendOnSilence]);
    EXPECT_EQ (t["Version"].toString(), "0.0.0");
    // The tree has no node child, so there is nothing to build a root from.
    EXPECT_EQ (rig.network->getRootNode(), nullptr);
}

TEST (DspNetworkModel, BuildsAChainRootWithEverySerialContainer)
{
    auto t = networkTree ("net", node ("container.chain", "net", { node ("container.chain", "chain"),
                                                                   node ("container.modchain", "modchain"),
                                                                   node ("container.midichain", "midichain"),
                                                                   node ("container.no_midi", "no_midi"),
                                                                   node ("container.offline", "offline"),
                                                                   node ("container.sidechain", "sidechain"),
                                                                   node ("container.soft_bypass", "soft_bypass") }));
    NetworkRig rig (t);
    auto* root = dynamic_cast<NodeContainer*> (rig.network->getRootNode());
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildNodes(), 7);

    // Same order as in the tree above, because the loop compares child i with id i.
    const juce::StringArray ids { "chain", "modchain", "midichain", "no_midi", "offline", "sidechain", "soft_bypass" };

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* child = root->getChildNode (i);
        ASSERT_NE (child, nullptr) << ids[i];
        EXPECT_EQ (child->getId(), ids[i]);
        EXPECT_EQ (child->getParentNode(), rig.network->getRootNode());
        EXPECT_TRUE (rig.network->isInSignalPath (child));
        // Every node writes its own defaults.
        EXPECT_FALSE ((bool) child->getValueTree()[GraphIds::Bypassed]);
        EXPECT_EQ ((int) child->getValueTree()[GraphIds::NodeColour], 0);
        EXPECT_TRUE (child->getValueTree().hasProperty (GraphIds::Comment));
    }

    // Seven children and the root itself.
    EXPECT_EQ (rig.network->getListOfUsedNodeIds().size(), 8);
    EXPECT_TRUE (rig.network->getLastCreationError().isEmpty());

    // The soft bypass keeps its smoothing time as a node property with the default.
    auto props = root->getChildNode (6)->getValueTree().getChildWithName (GraphIds::Properties);
    EXPECT_EQ ((int) props.getChildWithProperty (GraphIds::ID, "SmoothingTime")[GraphIds::Value], 20);
}

TEST (DspNetworkModel, AnUnknownChildIsReportedWithItsParentsPathAndTheParentIsStillBuilt)
{
    auto t = networkTree ("net", node ("container.chain", "net", { node ("core.nothing", "x"), mathNode ("mul", "m", 1.0) }));
    NetworkRig rig (t);

    ASSERT_NE (rig.network->getRootNode(), nullptr);
    // Both names in the message belong to the parent: its id "net" and its own path
    // "container.chain". The failing path "core.nothing" does not appear.
    EXPECT_EQ (rig.network->getLastCreationError(),
               "Error at node `net`:  \n> Can't create node with factory path `container.chain`");
    // "x" is left out and "m", which comes after it, is still built.
    EXPECT_EQ (dynamic_cast<NodeContainer*> (rig.network->getRootNode())->getNumChildNodes(), 1);
}

TEST (DspNetworkModel, NewIdsCountUpAndAnExistingIdReturnsTheExistingNode)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "mul", 1.0) })));
    auto& n = *rig.network;

    auto* first = n.create ("math.mul", "");
    auto* second = n.create ("math.mul", "");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getId(), "mul1");
    EXPECT_EQ (second->getId(), "mul2");

    // Same id, other type: the existing node comes back.
    EXPECT_EQ (n.create ("container.chain", "mul1"), first);
    // A failed creation returns null and must not leave its id behind, which the next check
    // confirms.
    EXPECT_EQ (n.create ("nothing.here", "fresh"), nullptr);
    EXPECT_EQ (n.getNodeWithId ("fresh"), nullptr);

    juce::StringArray used;
    EXPECT_EQ (n.getNonExistentId ("osc12", used), "osc12");
    // A free id comes back unchanged. Once "osc12" is taken, its trailing number counts up, which
    // gives "osc13" and not "osc121".
    n.create ("math.add", "osc12");
    EXPECT_EQ (n.getNonExistentId ("osc12", used), "osc13");

    // A trailing zero is not counted up to "gain1". The zero stays and a 1 is appended, giving
    // "gain01".
    n.create ("math.add", "gain0");
    EXPECT_EQ (n.getNonExistentId ("gain0", used), "gain01");

    // The network id finds the root even when another node carries it.
    EXPECT_EQ (n.getNodeWithId ("net"), n.getRootNode());
}

TEST (DspNetworkModel, RenamingANodeRewritesEveryReferenceToIt)
{
    // "gain" is a prefix of "gainer", so a rename that replaced parts of ids would damage the
    // second node's reference.
    auto root = node ("container.chain", "net", { mathNode ("mul", "gain", 1.0), mathNode ("add", "gainer", 0.0) });

    // References by id: a connection, a modulation target and a switch target.
    juce::ValueTree refs ("Refs");
    for (auto type : { GraphIds::Connection, GraphIds::ModulationTarget, GraphIds::SwitchTarget })
    {
        juce::ValueTree r (type);
        r.setProperty (GraphIds::NodeId, "gain", nullptr);
        refs.addChild (r, -1, nullptr);
    }
    juce::ValueTree other (GraphIds::Connection);
    other.setProperty (GraphIds::NodeId, "gainer", nullptr);
    refs.addChild (other, -1, nullptr);
    // refs still points to the same data after it joins the root, so the checks can read the
    // network's changes through it.
    root.addChild (refs, -1, nullptr);

    NetworkRig rig (networkTree ("net", root));
    auto* gain = rig.network->getNodeWithId ("gain");
    ASSERT_NE (gain, nullptr);

    // There is no rename call: the network reacts to the changed ID property. The checks follow
    // without pumping the message loop, so the references must be rewritten during this call.
    gain->getValueTree().setProperty (GraphIds::ID, "volume", nullptr);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (refs.getChild (i)[GraphIds::NodeId].toString(), "volume");

    // Whole ids only: "gainer" is another node.
    EXPECT_EQ (refs.getChild (3)[GraphIds::NodeId].toString(), "gainer");

    // The second rename starts from "volume", so the references have to match the current id, not
    // the one the node was built with.
    gain->getValueTree().setProperty (GraphIds::ID, "gain2", nullptr);
    EXPECT_EQ (refs.getChild (0)[GraphIds::NodeId].toString(), "gain2");
}

TEST (DspNetworkModel, RenamesReplaceWholeElementsOfSendListsAndLeaveGlobalSlotsAlone)
{
    // Stores the connection as a Property child with the id "Connection", the place where a rename
    // has to look for ids besides NodeId.
    auto makeWithConnection = [] (const juce::String& path, const juce::String& value)
    {
        auto t = node (path, "n");
        juce::ValueTree props (GraphIds::Properties);
        juce::ValueTree p (GraphIds::Property);
        p.setProperty (GraphIds::ID, "Connection", nullptr);
        p.setProperty (GraphIds::Value, value, nullptr);
        props.addChild (p, -1, nullptr);
        t.addChild (props, -1, nullptr);
        return t;
    };

    juce::ValueTree container ("Container");
    auto send = makeWithConnection ("routing.send", "r1;r12;r1x");
    auto global = makeWithConnection ("routing.global_send", "r1");
    container.addChild (send, -1, nullptr);
    container.addChild (global, -1, nullptr);

    // Works on a plain tree without a network, and the null argument leaves out undo. In
    // "r1;r12;r1x" only the first element equals "r1" as a whole.
    DspNetwork::changeNodeId (container, "r1", "r7", nullptr);

    auto value = [] (const juce::ValueTree& n) { return n.getChildWithName (GraphIds::Properties).getChild (0)[GraphIds::Value].toString(); };
    EXPECT_EQ (value (send), "r7;r12;r1x");
    // Both nodes have the same property layout, so only the factory path sets them apart. The
    // global slot keeps "r1" although the text equals the renamed id.
    EXPECT_EQ (value (global), "r1");
}

TEST (DspNetworkModel, SeveralRenamesInOneWalkMatchThemOneByOne)
{
    // Builds a new tree on each call. Copying one ValueTree would share its data, and both ways of
    // renaming would then work on the same tree.
    auto makeTree = []
    {
        juce::ValueTree container ("Container");
        auto send = node ("routing.send", "s");
        juce::ValueTree props (GraphIds::Properties);
        juce::ValueTree p (GraphIds::Property);
        p.setProperty (GraphIds::ID, "Connection", nullptr);
        p.setProperty (GraphIds::Value, "a;b;ab;c", nullptr);
        props.addChild (p, -1, nullptr);
        send.addChild (props, -1, nullptr);
        container.addChild (send, -1, nullptr);

        // These become children 1 to 4 behind the send node, so "ab" is child 4 in the last check.
        for (auto* target : { "a", "b", "c", "ab" })
        {
            juce::ValueTree t (GraphIds::ModulationTarget);
            t.setProperty (GraphIds::NodeId, target, nullptr);
            container.addChild (t, -1, nullptr);
        }

        return container;
    };

    // No new id is the old id of another pair, so renames done one after the other cannot chain,
    // and both ways can be expected to agree.
    juce::Array<std::pair<juce::String, juce::String>> changes;
    changes.add ({ "a", "a1" });
    changes.add ({ "b", "b7" });
    changes.add ({ "", "x" });
    changes.add ({ "c", "c" });

    auto oneByOne = makeTree();

    for (const auto& c : changes)
        DspNetwork::changeNodeId (oneByOne, c.first, c.second, nullptr);

    auto atOnce = makeTree();
    DspNetwork::changeNodeIds (atOnce, changes, nullptr);

    EXPECT_TRUE (atOnce.isEquivalentTo (oneByOne));
    // Equality alone would also hold if both ways were wrong alike, so the values are checked
    // directly too. "ab" contains two renamed ids but is an element of its own and stays.
    EXPECT_EQ (atOnce.getChild (0).getChildWithName (GraphIds::Properties).getChild (0)[GraphIds::Value].toString(), "a1;b7;ab;c");
    EXPECT_EQ (atOnce.getChild (1)[GraphIds::NodeId].toString(), "a1");
    EXPECT_EQ (atOnce.getChild (4)[GraphIds::NodeId].toString(), "ab");
}

TEST (DspNetworkModel, ADeferredSortRunsOnceWhenTheLastDeferralEnds)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "a", 1.0) })));
    auto& n = *rig.network;
    auto rootNodes = n.getRootNode()->getValueTree().getChildWithName (GraphIds::Nodes);

    // Reads the node list anew on each call, so the order can be compared during and after the
    // deferral.
    auto ids = [&n]
    {
        juce::StringArray order;

        for (auto* node : n.nodes)
            order.add (node->getId());

        return order.joinIntoString (",");
    };

    {
        DspNetwork::ScopedSortDeferral outer (n);

        {
            // Ends while the outer deferral is still alive, so its end must not start the sort.
            DspNetwork::ScopedSortDeferral inner (n);
            auto* late = n.create ("math.add", "late");
            // Index 0 puts "late" before "a" in the tree, so the sorted order differs from the
            // order in the list.
            rootNodes.addChild (late->getValueTree(), 0, nullptr);
        }

        // Created last and not sorted yet while a deferral is alive.
        EXPECT_EQ (ids(), "a,net,late");
    }

    // The end of the outer deferral has run the sort: the container first, then its children in
    // tree order.
    EXPECT_EQ (ids(), "net,late,a");
}

TEST (DspNetworkModel, PastedTreesGetFreshIdsAndTheirInnerReferencesFollow)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "a", 1.0) })));

    // Both ids, "net" and "a", already exist in the network, so each one has to change. The
    // connection added below refers to the pasted "a".
    auto paste = node ("container.chain", "net", { mathNode ("mul", "a", 1.0) });
    juce::ValueTree c (GraphIds::Connection);
    c.setProperty (GraphIds::NodeId, "a", nullptr);
    c.setProperty (GraphIds::Automated, true, nullptr);
    paste.addChild (c, -1, nullptr);

    juce::Array<std::pair<juce::String, juce::String>> changes;
    auto copy = rig.network->cloneValueTreeWithNewIds (paste, changes, true);

    ASSERT_EQ (changes.size(), 2);
    EXPECT_EQ (copy[GraphIds::ID].toString(), "net1");
    EXPECT_EQ (copy.getChildWithName (GraphIds::Nodes).getChild (0)[GraphIds::ID].toString(), "a1");
    // The connection now points to the copied node. Had it kept "a", the copy would refer to the
    // node already in the network.
    EXPECT_EQ (copy.getChildWithName (GraphIds::Connection)[GraphIds::NodeId].toString(), "a1");
    EXPECT_FALSE (copy.getChildWithName (GraphIds::Connection).hasProperty (GraphIds::Automated));
}

TEST (DspNetworkModel, RemovedChildrenLeaveTheSignalPathAndClearDropsThem)
{
    NetworkRig rig (mathChain());
    auto& n = *rig.network;
    auto* half = n.getNodeWithId ("half");

    n.getRootNode()->getValueTree().getChildWithName (GraphIds::Nodes).removeAllChildren (nullptr);

    // The network still holds the removed node, so the pointer can be used here.
    EXPECT_FALSE (n.isInSignalPath (half));
    auto unused = n.getListOfUnusedNodeIds();
    // Sorted because the order of unused ids is not part of what is tested.
    unused.sort (false);
    EXPECT_EQ (unused.joinIntoString (","), "half,offset,twice");

    n.clear (false, true);
    // Looked up by id, since the pointer may no longer be valid once clear() has dropped the node.
    EXPECT_EQ (n.getNodeWithId ("half"), nullptr);
    EXPECT_NE (n.getRootNode(), nullptr);
}

TEST (DspNetworkProcessing, AChainOfMathNodesGivesTheExactArithmeticInBlocksAndFrames)
{
    NetworkRig rig (mathChain());
    rig.prepare();
    ASSERT_TRUE (rig.network->isInitialised());

    auto input = rampBuffer (2, 512);
    auto blocks = input;
    auto frames = input;

    {
        // One guard covers both ways of processing, and its empty report is checked before the
        // scope ends.
        mivo::test::RealtimeGuard guard;
        rig.network->process (blocks);

        // A plain array on the stack, so the frame loop itself allocates nothing while the guard
        // is active.
        float frame[2];
        for (int i = 0; i < frames.getNumSamples(); ++i)
        {
            frame[0] = frames.getSample (0, i);
            frame[1] = frames.getSample (1, i);
            // Frames go straight to the root node and not through the network's process(). The
            // frame is changed in place, one value per channel.
            rig.network->getRootNode()->processFrame (frame, 2);
            frames.setSample (0, i, frame[0]);
            frames.setSample (1, i, frame[1]);
        }

        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float expected = expectedMathChain (input.getSample (c, i));
            // ASSERT ends the test at the first mismatch and so avoids up to 512 messages per
            // channel.
            ASSERT_EQ (blocks.getSample (c, i), expected) << c << " " << i;
            ASSERT_EQ (frames.getSample (c, i), expected) << c << " " << i;
        }
    }
}

TEST (DspNetworkProcessing, ParameterValuesReachTheNodesThroughTheTree)
{
    NetworkRig rig (mathChain());
    rig.prepare();

    auto* p = rig.network->getNodeWithId ("twice")->getParameterFromName ("Value");
    ASSERT_NE (p, nullptr);
    p->setValueSync (0.75);
    EXPECT_DOUBLE_EQ (p->getValue(), 0.75);

    juce::AudioBuffer<float> b (2, 16);
    // With silent input only the added offset is left: 0 * 0.5 + 0.25 = 0.25, then 0.25 * 0.75 =
    // 0.1875. The buffer is also flagged as cleared and must be processed all the same.
    b.clear();
    rig.network->process (b);
    EXPECT_FLOAT_EQ (b.getSample (0, 3), 0.25f * 0.75f);

    // Direct values leave the tree alone.
    p->setValueAsync (0.5);
    // The value in use and the stored one can differ after a direct set: 0.5 against 0.75 here.
    // Code that reads the tree does not see the direct value.
    EXPECT_DOUBLE_EQ ((double) p->getTreeWithValue()[GraphIds::Value], 0.75);
    EXPECT_DOUBLE_EQ (p->getValue(), 0.5);
}

TEST (DspNetworkProcessing, WithoutChannelsTheNetworkStaysUninitialisedAndChannelsPrepareIt)
{
    NetworkRig rig (mathChain());
    // Rate and block size alone are not enough, as the channel count has not been given yet.
    rig.network->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (rig.network->isInitialised());

    auto b = rampBuffer (2, 64);
    auto copy = b;
    rig.network->process (b);
    EXPECT_EQ (b.getSample (0, 10), copy.getSample (0, 10));

    // Supplies the missing part. The rate of 44100 from the earlier call has been kept, so no
    // second prepareToPlay is needed.
    EXPECT_TRUE (rig.network->setNumChannels (2));
    EXPECT_TRUE (rig.network->isInitialised());
    EXPECT_EQ (rig.network->getRootNode()->getPreparedSpecs().numChannels, 2);
    EXPECT_EQ (rig.network->getRootNode()->getPreparedSpecs().sampleRate, 44100.0);
}

TEST (DspNetworkProcessing, MoreThanSixteenChannelsAreRefused)
{
    NetworkRig rig (mathChain());
    rig.prepare();

    EXPECT_FALSE (rig.network->setNumChannels (17));
    // A refused count leaves the previous one in place.
    EXPECT_EQ (rig.network->getCurrentSpecs().numChannels, 2);

    // The buffer is wider than the limit even though the network is still prepared for two
    // channels. It must come back unchanged in every channel.
    auto wide = rampBuffer (17, 32);
    auto copy = wide;
    rig.network->process (wide);

    for (int c = 0; c < 17; ++c)
        EXPECT_EQ (wide.getSample (c, 5), copy.getSample (c, 5));

    // Sixteen is the limit itself and is still accepted.
    EXPECT_TRUE (rig.network->setNumChannels (16));
}

TEST (DspNetworkProcessing, AStoredErrorStopsProcessingUntilItIsRemoved)
{
    NetworkRig rig (mathChain());
    rig.prepare();
    auto* half = rig.network->getNodeWithId ("half");

    // The leading 3 is the number that removeError gets below to find this entry again.
    rig.network->getExceptionHandler().addError (half, Error { 3, 2, 1 }, {});

    auto b = rampBuffer (2, 64);
    auto copy = b;
    rig.network->process (b);
    EXPECT_EQ (b.getSample (0, 20), copy.getSample (0, 20));

    rig.network->getExceptionHandler().removeError (half, 3);
    // The skipped pass left b as it was, so this result is that of a single pass.
    rig.network->process (b);
    EXPECT_EQ (b.getSample (0, 20), expectedMathChain (copy.getSample (0, 20)));
}

TEST (DspNetworkProcessing, ABlockIsSkippedWhileAnotherThreadWritesButNotOnTheWritersThread)
{
    NetworkRig rig (mathChain());
    rig.prepare();

    // Held by pointer so that reset() can end the write at a chosen point, before this thread
    // takes the same lock.
    auto writer = std::make_unique<WriterThread> (rig.holder.networkLock);

    auto b = rampBuffer (2, 64);
    auto copy = b;

    {
        // The call has to return without waiting for the writer, and the guard must have nothing
        // to report even when the block is skipped.
        mivo::test::RealtimeGuard guard;
        rig.network->process (b);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    EXPECT_EQ (b.getSample (1, 30), copy.getSample (1, 30));

    writer.reset();

    {
        // This thread now holds the write lock itself, and its own block is processed instead of
        // skipped.
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (rig.holder.networkLock);
        rig.network->process (b);
    }

    EXPECT_EQ (b.getSample (1, 30), expectedMathChain (copy.getSample (1, 30)));
}

TEST (DspNetworkProcessing, PostInitFunctionsStayUntilTheyReportDone)
{
    NetworkRig rig (mathChain());
    int calls = 0;
    // Returns false on the first call and true on the second, so it has to stay registered once
    // and then be removed.
    rig.network->addPostInitFunction ([&calls] { return ++calls == 2; });

    rig.network->prepareToPlay (0.0, 512);
    EXPECT_EQ (calls, 1);
    rig.network->prepareToPlay (0.0, 512);
    EXPECT_EQ (calls, 2);
    // The function has reported done, so a third prepare must not call it and the count stays at
    // 2.
    rig.network->prepareToPlay (0.0, 512);
    EXPECT_EQ (calls, 2);
}

TEST (DspNetworkProcessing, TreeEditsFromOtherThreadsArePostedToTheMessageThread)
{
    NetworkRig rig (mathChain());
    rig.prepare();
    auto* p = rig.network->getNodeWithId ("half")->getParameterFromName ("Value");

    std::thread worker ([p] { p->setValueSync (0.125); });
    // The worker has finished before the tree is read, so the old value below is no matter of
    // timing: the edit still waits for the message loop.
    worker.join();

    EXPECT_DOUBLE_EQ ((double) p->getTreeWithValue()[GraphIds::Value], 0.5);
    // Pumping the loop on this thread lets the posted edit run. Without it the tree would keep
    // 0.5.
    EXPECT_TRUE (mivo::test::pumpUntil ([p] { return (double) p->getTreeWithValue()[GraphIds::Value] == 0.125; }));
    EXPECT_DOUBLE_EQ (p->getValue(), 0.125);
}

TEST (DspNetworkProcessing, TheRootIdCheckStoresAndClearsTheMismatch)
{
    NetworkRig rig (mathChain());
    auto& errors = rig.network->getExceptionHandler();
    auto* root = rig.network->getRootNode();

    root->getValueTree().setProperty (GraphIds::ID, "other", nullptr);
    // The id check runs later than the edit itself, so the loop is pumped until the error appears.
    // The assert stops the test before it compares a message that does not exist.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return errors.getNumErrors() == 1; }));
    EXPECT_EQ (errors.getErrorMessage (nullptr),
               "other - ID mismatch between DSP network file and root container.  \n> Rename the root container back to `net` in order to clear this error.");

    // Restoring the id is enough to clear the error; the test makes no call to the handler for it.
    root->getValueTree().setProperty (GraphIds::ID, "net", nullptr);
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return errors.getNumErrors() == 0; }));
}

TEST (DspNetworkProcessing, APolyphonicNetworkRunsItsVoiceInstancesWithTheStoredValues)
{
    // The second argument makes the rig polyphonic. The tree is the one used for the monophonic
    // tests, so the same expected values apply.
    NetworkRig rig (mathChain(), true);
    rig.prepare();
    ASSERT_TRUE (rig.network->getNodeWithId ("half")->isPolyphonic());

    auto b = rampBuffer (2, 128);
    auto copy = b;

    {
        mivo::test::RealtimeGuard guard;
        rig.network->process (b);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (b.getSample (0, i), expectedMathChain (copy.getSample (0, i))) << i;
}

TEST (DspNetworkModel, TheNodeListFollowsTheSignalOrderAndMovesMarkEveryNodeInside)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { node ("container.chain", "inner", { mathNode ("mul", "deep", 1.0) }) })));
    auto& n = *rig.network;

    auto* late = n.create ("math.add", "late");
    auto rootNodes = n.getRootNode()->getValueTree().getChildWithName (GraphIds::Nodes);
    // The node is created outside the signal path and then placed in front of "inner", so its
    // place in the tree differs from the order of creation.
    rootNodes.addChild (late->getValueTree(), 0, nullptr);

    juce::StringArray order;
    for (auto* node : n.nodes)
        order.add (node->getId());

    // Each container comes before its children, and siblings follow the tree. "late" therefore
    // stands second although it was created last.
    EXPECT_EQ (order.joinIntoString (","), "net,late,inner,deep");

    auto* inner = n.getNodeWithId ("inner");
    auto* deep = n.getNodeWithId ("deep");

    {
        // Only "inner" is marked, and "deep" counts as moved through its parent. "late" is a
        // sibling, so the mark must not reach it.
        MoveGuard guard (inner);
        EXPECT_TRUE (isMovedWithParents (deep));
        EXPECT_FALSE (isMovedWithParents (late));
    }

    // The mark ends with the guard's scope, so the same node no longer counts as moved.
    EXPECT_FALSE (isMovedWithParents (deep));
}
