/*
 * Checks that value tree edits made while a network is built or changed off the message thread
 * happen only while that thread is held. A listener on the tree notes, at the moment of an edit,
 * whether the editing thread was allowed to make it. The threaded tests run the work on a
 * std::thread while the test thread keeps the message loop running, then join and inspect the
 * result. A build on the message thread and the recording of undo history are covered as well.
 */
#include "common/TestHelpers.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "dsp_network/network/NetworkTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** Counts the edits of a tree and those made where the message thread was not held. */
struct EditWatcher : public juce::ValueTree::Listener
{
    // Listener callbacks run synchronously on the thread that makes the edit, so the query judges
    // the editing thread. Both counters are atomic because two threads can edit the tree.
    void note()
    {
        ++edits;

        if (! mayEditSharedTrees())
            ++unheld;
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { note(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { note(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { note(); }

    std::atomic<int> edits { 0 }, unheld { 0 };
};

juce::ValueTree bareChain()
{
    // No defaults yet: building the network has to write them.
    return networkTree ("net", node ("container.chain", "net", { node ("math.mul", "a"), node ("container.chain", "inner", { node ("math.add", "b") }) }));
}
} // namespace

TEST (DspNetworkThreads, ABuildOnAnotherThreadEditsTheTreeOnlyWhileTheMessageThreadIsHeld)
{
    auto tree = bareChain();
    EditWatcher watcher;
    tree.addListener (&watcher);

    NetworkController mc;
    TestHolder holder;
    DspNetwork::Ptr network;
    std::atomic<bool> built { false };

    std::thread builder ([&]
    {
        network = new DspNetwork (&mc, &holder, tree, false);
        built = true;
    });

    // The message thread keeps editing the same tree meanwhile; the hold keeps the two apart.
    int ticks = 0;
    const bool finished = mivo::test::pumpUntil ([&]
    {
        // These edits reach the watcher too: ++ticks gives a new value each round, and setProperty
        // notifies only on a change. Edits beyond ticks must therefore come from the build.
        tree.setProperty ("Tick", ++ticks, nullptr);
        return built.load();
    }, 10000);

    // Joined before the ASSERT, since returning early with a joinable std::thread would terminate
    // the program.
    builder.join();
    tree.removeListener (&watcher);
    ASSERT_TRUE (finished);

    EXPECT_GT (watcher.edits.load(), ticks); // the build wrote defaults
    EXPECT_EQ (watcher.unheld.load(), 0);

    // The network is complete and runs.
    EXPECT_EQ ((int) tree[GraphIds::CompileChannelAmount], 2);
    EXPECT_TRUE (tree.getChild (0).getChildWithName (GraphIds::Nodes).getChild (0).hasProperty (GraphIds::Bypassed));
    ASSERT_NE (network->getNodeWithId ("b"), nullptr);
    EXPECT_TRUE (network->isInSignalPath (network->getNodeWithId ("b")));

    // mul runs before the nested add: 1 x 0.5 + 0.25 = 0.75 at sample 3, and 0 x 0.5 + 0.25 = 0.25
    // at a silent sample.
    network->getNodeWithId ("a")->getParameterFromName ("Value")->setValueSync (0.5);
    network->getNodeWithId ("b")->getParameterFromName ("Value")->setValueSync (0.25);
    network->setNumChannels (1);
    network->prepareToPlay (48000.0, 16);

    juce::AudioBuffer<float> b (1, 16);
    b.clear();
    b.setSample (0, 3, 1.0f);
    network->process (b);
    EXPECT_EQ (b.getSample (0, 3), 0.75f);
    EXPECT_EQ (b.getSample (0, 4), 0.25f);
}

TEST (DspNetworkThreads, OnTheMessageThreadTheBuildTakesNoLockAndTheResultIsTheSame)
{
    auto tree = bareChain();
    EditWatcher watcher;
    tree.addListener (&watcher);

    {
        ScopedMessageThreadHold hold;
        // False because the caller already is the message thread, which leaves nothing to lock.
        EXPECT_FALSE (hold.isHolding());
    }

    NetworkRig rig (tree);
    tree.removeListener (&watcher);

    EXPECT_GT (watcher.edits.load(), 0);
    EXPECT_EQ (watcher.unheld.load(), 0);
    EXPECT_NE (rig.network->getNodeWithId ("b"), nullptr);
}

TEST (DspNetworkThreads, TheUndoHistoryOnlyRecordsWhereTheMessageThreadIsHeld)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    auto& n = *rig.network;
    n.setUseUndoManager (true);
    ASSERT_NE (n.getUndoManager(), nullptr);

    // Starts non-null, so the null found later must have been written by the scripting thread.
    juce::UndoManager* plainThread = n.getUndoManager();
    std::atomic<bool> held { false }, done { false };

    std::thread scripting ([&]
    {
        // No hold yet, so this thread is given null instead of the manager.
        plainThread = n.getUndoManager();

        {
            ScopedMessageThreadHold hold;
            held = hold.isHolding();
            n.createAndAdd ("math.mul", "m", "net");
        }

        done = true;
    });

    const bool finished = mivo::test::pumpUntil ([&] { return done.load(); }, 10000);
    scripting.join();
    ASSERT_TRUE (finished);

    EXPECT_EQ (plainThread, nullptr);
    EXPECT_TRUE (held.load());

    // The attach was recorded (the message thread was held) and undoes on the message thread.
    auto nodesTree = n.getRootNode()->getValueTree().getChildWithName (GraphIds::Nodes);
    ASSERT_EQ (nodesTree.getNumChildren(), 1);
    n.getUndoManager()->beginNewTransaction();
    EXPECT_TRUE (n.getUndoManager()->undo());
    // nodesTree shares its data with the live tree, so it shows the undo without being fetched
    // again.
    EXPECT_EQ (nodesTree.getNumChildren(), 0);
    EXPECT_FALSE (n.isInSignalPath (n.getNodeWithId ("m")));
}
