/*
 * Checks how a send node's cable finds its receivers and passes audio to them. Some tests build a
 * small network with LocalRig, prepare it, let it process blocks and then look at the receivers,
 * the stored connection text and the pending jobs. Others drive a cable::dynamic directly with
 * prepare, then write, then read, to reach sizes and channel counts that the rig does not offer.
 * In both, a receiver adds the cable's signal, scaled by its feedback, to what is already in the
 * buffer.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/network/NodeErrors.h"
#include "dsp_network/routing/LocalCables.h"
#include "dsp_network/routing/RoutingTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
using Receive = routing::receive<cable::dynamic>;
using Send = routing::send<cable::dynamic>;

// The Feedback parameter is written into the tree, so the value is there when the network is built
// from it.
juce::ValueTree receiveNode (const juce::String& id, double feedback)
{
    auto t = node ("routing.receive", id);
    juce::ValueTree params (GraphIds::Parameters);
    juce::ValueTree p (GraphIds::Parameter);
    p.setProperty (GraphIds::ID, "Feedback", nullptr);
    p.setProperty (GraphIds::MinValue, 0.0, nullptr);
    p.setProperty (GraphIds::MaxValue, 1.0, nullptr);
    p.setProperty (GraphIds::Value, feedback, nullptr);
    params.addChild (p, -1, nullptr);
    t.addChild (params, -1, nullptr);
    return t;
}

/** A chain: receive r1, a multiplier, send s1 (listing the given ids), receive r2. */
struct LocalRig : public NetworkRig
{
    // The order of the nodes matters: r1 runs before s1 and so can only hear the block before,
    // while r2 runs after it and hears the current one.
    explicit LocalRig (const juce::String& connection, double feedback = 1.0)
        : NetworkRig (networkTree ("net", node ("container.chain", "net", { receiveNode ("r1", feedback), mathNode ("mul", "m", 1.0), routingNode ("routing.send", "s1", connection), receiveNode ("r2", feedback) })))
    {
    }

    // Nothing checks T at run time. The id must exist and T must be the exact type the node wraps,
    // otherwise the cast gives a reference to the wrong object.
    template <typename T>
    T& object (const char* id)
    {
        return *static_cast<T*> (dynamic_cast<InterpretedNode*> (network->getNodeWithId (id))->obj.getObjectPtr());
    }

    cable::dynamic& cable() { return object<Send> ("s1").cable; }
    // Reads the text from the node's property tree and not from the cable, so the tests see what
    // is stored with the network.
    juce::String connectionText() { return network->getNodeWithId ("s1")->getPropertyTree().getChildWithProperty (GraphIds::ID, "Connection")[GraphIds::Value].toString(); }
};
} // namespace

TEST (LocalCables, ListedReceiversAreConnectedAfterInitialisation)
{
    LocalRig rig ("r2");
    rig.prepare (48000.0, 128, 2);

    EXPECT_TRUE (rig.object<Receive> ("r2").isConnected());
    EXPECT_FALSE (rig.object<Receive> ("r1").isConnected());
    EXPECT_EQ (rig.connectionText(), "r2");
    EXPECT_TRUE (NodeFlagRegistry::hasFlag ("send", NodeFlagRegistry::Flags::IsRoutingNode));
    EXPECT_EQ (rig.network->getNodeWithId ("r2")->getNodeDescription(), "A signal target for a send node with adjustable feedback");

    // r2 after the send: the block it adds is the one just sent, times its feedback.
    rig.network->getNodeWithId ("r2")->getParameterFromName ("Feedback")->setValueSync (0.5);
    auto b = rampBuffer (2, 128);
    // A copy from before the call, because process overwrites b.
    const auto in = b;

    {
        // The guard lives only in this block, so that building the buffers and the checks further
        // down are not counted.
        mivo::test::RealtimeGuard guard;
        rig.network->process (b);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    // First, middle and last sample of the block in both channels. With feedback 0.5 the result is
    // in + 0.5 * in = 1.5 * in.
    for (int c : { 0, 1 })
        for (int i : { 0, 64, 127 })
            EXPECT_FLOAT_EQ (b.getSample (c, i), 1.5f * in.getSample (c, i));
}

TEST (LocalCables, AReceiverBeforeItsSenderIsAOneBlockFeedbackPath)
{
    // With feedback 0.5 the first block leaves as 1.0 and is sent as 1.0. The second becomes 1.0 +
    // 0.5 * 1.0 = 1.5.
    LocalRig rig ("r1", 0.5);
    rig.prepare (48000.0, 64, 1);
    ASSERT_TRUE (rig.object<Receive> ("r1").isConnected());

    auto b = constantBuffer (1, 64, 1.0f);
    rig.network->process (b);
    EXPECT_EQ (b.getSample (0, 10), 1.0f); // nothing sent yet

    // A fresh buffer, so that the 0.5 on top can only come from the cable.
    auto b2 = constantBuffer (1, 64, 1.0f);
    rig.network->process (b2);
    EXPECT_EQ (b2.getSample (0, 10), 1.5f); // last block x 0.5 added
}

TEST (LocalCables, ConnectingKeepsTheListSortedAndUnique)
{
    LocalRig rig ("");
    rig.prepare (48000.0, 128, 2);
    auto& c = rig.cable();

    // Connected in reverse order and r1 twice, so that "r1;r2" shows both the sorting and the
    // dropped duplicate.
    c.connect (rig.object<Receive> ("r2"), true);
    c.connect (rig.object<Receive> ("r1"), true);
    c.connect (rig.object<Receive> ("r1"), true);
    EXPECT_EQ (rig.connectionText(), "r1;r2");

    c.connect (rig.object<Receive> ("r2"), false);
    EXPECT_EQ (rig.connectionText(), "r1");
    EXPECT_FALSE (rig.object<Receive> ("r2").isConnected());
    // A receiver without a connection falls back to colour 0, the one still connected keeps its
    // own.
    EXPECT_EQ (rig.object<Receive> ("r2").getColour(), 0u);
    EXPECT_EQ (rig.object<Receive> ("r1").getColour(), 0xFF0000FFu);
}

TEST (LocalCables, AListedIdWithoutReceiverIsKeptAndTheJobEnds)
{
    // The unknown id comes first, so it must not stop the search for r2 behind it.
    LocalRig rig ("ghost;r2");
    rig.prepare (48000.0, 128, 2);

    EXPECT_TRUE (rig.object<Receive> ("r2").isConnected());
    EXPECT_EQ (rig.connectionText(), "ghost;r2");

    // Once the network runs, a missing id is not looked for again.
    rig.network->runPostInitFunctions();
    EXPECT_FALSE (rig.cable().isConnectionPending());

    // A send node with nothing listed leaves no job behind either; an edit schedules one again.
    LocalRig empty ("");
    empty.prepare();
    EXPECT_FALSE (empty.cable().isConnectionPending());
    auto* s1 = empty.network->getNodeWithId ("s1");
    // The edit only marks the connection as pending. It is made when the post init functions run.
    setConnection (s1, "r1");
    EXPECT_TRUE (empty.cable().isConnectionPending());
    empty.network->runPostInitFunctions();
    EXPECT_TRUE (empty.object<Receive> ("r1").isConnected());
    EXPECT_FALSE (empty.cable().isConnectionPending());
}

TEST (LocalCables, ASpecificationMismatchBecomesTheSendNodesError)
{
    // The receiver sits in a one-channel branch of a multi container would be the real case; the
    // cable sees the receiver's specs directly here.
    LocalRig rig ("r2");
    rig.prepare (48000.0, 128, 2);
    auto& r2 = rig.object<Receive> ("r2");
    // Prepared behind the network's back with one channel instead of two. The connection already
    // exists, so the mismatch is only noticed when the post init functions run the check.
    r2.prepare (specs (48000.0, 128, 1));
    rig.network->runPostInitFunctions();

    auto& errors = rig.network->getExceptionHandler();
    EXPECT_EQ (errors.getNumErrors(), 1);
    EXPECT_TRUE (errors.getErrorMessage (rig.network->getNodeWithId ("s1")).contains ("Channel amount mismatch"));
    // A failed check stays pending.
    EXPECT_TRUE (rig.cable().isCheckPending());
}

TEST (LocalCables, ASmallerPrepareBringsThePositionsBackIntoTheBlock)
{
    cable::dynamic c;
    c.prepare (specs (48000.0, 512, 2));

    // 300 samples fit into the block of 512 but leave the write position beyond the 64 samples
    // prepared next.
    auto big = constantBuffer (2, 300, 1.0f);
    c.write (ProcessDataDyn (big.getArrayOfWritePointers(), 300, 2));

    c.prepare (specs (48000.0, 64, 2));
    auto small = constantBuffer (2, 64, 2.0f);

    {
        mivo::test::RealtimeGuard guard;
        c.write (ProcessDataDyn (small.getArrayOfWritePointers(), 64, 2));
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    auto out = constantBuffer (2, 64, 0.0f);
    ProcessDataDyn d (out.getArrayOfWritePointers(), 64, 2);
    // Reading all 64 samples from position 0 wraps around, so the position handed back is 0 again.
    EXPECT_EQ (c.read (d, 1.0f, 0), 0);
    // 2.0 and not 1.0: the block written after the second prepare is read, not the rest of the
    // first.
    EXPECT_EQ (out.getSample (1, 63), 2.0f);
}

TEST (LocalCables, AWiderReceiverReadsOnlyTheCablesChannels)
{
    cable::dynamic c;
    c.prepare (specs (48000.0, 32, 4));
    // Prepared with four channels first and then with one, so that a channel count left over from
    // the first call would show up as a change in channels 1 to 3.
    c.prepare (specs (48000.0, 32, 1));

    auto in = constantBuffer (1, 32, 1.0f);
    c.write (ProcessDataDyn (in.getArrayOfWritePointers(), 32, 1));

    auto out = constantBuffer (4, 32, 0.25f);
    ProcessDataDyn d (out.getArrayOfWritePointers(), 32, 4);
    c.read (d, 1.0f, 0);

    // 0.25 already in the buffer plus 1.0 from the cable. The channels the cable does not have
    // keep their 0.25.
    EXPECT_EQ (out.getSample (0, 5), 1.25f);

    for (int ch : { 1, 2, 3 })
        EXPECT_EQ (out.getSample (ch, 5), 0.25f);

    EXPECT_THROW (c.prepare (specs (48000.0, 32, 17)), Error);
}

TEST (LocalCables, FrameProcessingUsesTheFrame)
{
    cable::dynamic c;
    // A block size of 1 is what switches the cable to frames.
    c.prepare (specs (48000.0, 1, 2));
    EXPECT_TRUE (c.isFrameProcessing());

    float f[2] = { 0.5f, -0.5f };
    c.writeFrame (f, 2);

    float g[2] = { 1.0f, 1.0f };
    c.readFrame (g, 2, 0.5f);
    // 1.0 + 0.5 * 0.5 = 1.25, and in the other channel 1.0 - 0.5 * 0.5 = 0.75.
    EXPECT_EQ (g[0], 1.25f);
    EXPECT_EQ (g[1], 0.75f);

    // A block receiver gets nothing while the send side runs frames.
    auto out = constantBuffer (2, 16, 0.0f);
    ProcessDataDyn d (out.getArrayOfWritePointers(), 16, 2);
    c.read (d, 1.0f, 0);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
}

TEST (LocalCables, ReconnectingWhileTheAudioThreadProcesses)
{
    LocalRig rig ("r2");
    rig.prepare (48000.0, 64, 2);
    std::atomic<bool> stop { false };

    // The lambda holds rig and stop by reference, so the thread must be joined before they go out
    // of scope.
    std::thread audio ([&]
                       {
                           auto b = constantBuffer (2, 64, 0.0f);

                           while (! stop.load())
                           {
                               rig.network->process (b);
                               b.clear();
                           }
                       });

    // The different periods go through all combinations of the two receivers. The last round is i
    // = 499, and 499 % 2 = 1 leaves r1 disconnected.
    for (int i = 0; i < 500; ++i)
    {
        rig.cable().connect (rig.object<Receive> ("r1"), (i % 2) == 0);
        rig.cable().connect (rig.object<Receive> ("r2"), (i % 3) == 0);
    }

    stop = true;
    audio.join();
    EXPECT_FALSE (rig.object<Receive> ("r1").isConnected());
}
