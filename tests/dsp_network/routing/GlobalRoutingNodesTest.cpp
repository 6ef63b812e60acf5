/*
 * Runs send, receive and cable nodes inside whole networks that meet through the slots of a shared
 * controller. Processing the sending network puts its block into the slot, and processing the
 * receiving one afterwards adds that block to its own audio, so the tests keep this order. A node
 * finds its slot by its connection id, and a refused or missing connection shows as an error text
 * on the node. The cable tests follow a value from node to cable and back, and the last test moves
 * connections while other threads process and send.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/network/NodeErrors.h"
#include "dsp_network/routing/RoutingTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** Two networks of one controller: one sends into a slot, the other receives from it. */
struct TwoNetworks
{
    TwoNetworks (const juce::String& sendSlot, const juce::String& receiveSlot, bool polyReceiver = false)
        : sender (new DspNetwork (&mc, &holderA, networkTree ("fx", node ("container.chain", "fx", { routingNode ("routing.global_send", "send1", sendSlot) })), false)),
          receiver (new DspNetwork (&mc, &holderB, networkTree ("rx", node ("container.chain", "rx", { routingNode ("routing.global_receive", "receive1", receiveSlot) })), polyReceiver))
    {
    }

    // A receiver argument of 0 means the same figure as the sender. The sender is prepared first,
    // since the receiver is checked against its specs.
    void prepare (double sr = 48000.0, int block = 512, int channels = 2, double receiverRate = 0.0, int receiverChannels = 0)
    {
        sender->setNumChannels (channels);
        sender->prepareToPlay (sr, block);
        receiver->setNumChannels (receiverChannels > 0 ? receiverChannels : channels);
        receiver->prepareToPlay (receiverRate > 0.0 ? receiverRate : sr, block);
    }

    routing::GlobalSendNode* send() { return dynamic_cast<routing::GlobalSendNode*> (sender->getNodeWithId ("send1")); }
    // Returns the base class because the concrete type depends on the voice count: a polyphonic
    // network makes a GlobalReceiveNode<256>.
    routing::GlobalRoutingNodeBase* receive() { return dynamic_cast<routing::GlobalRoutingNodeBase*> (receiver->getNodeWithId ("receive1")); }

    // The networks are built with the addresses of the controller and the holders. Members are
    // destroyed in reverse order, so the networks go first.
    NetworkController mc;
    TestHolder holderA, holderB;
    DspNetwork::Ptr sender, receiver;
};
} // namespace

TEST (GlobalRoutingNodes, ASignalSlotPassesAudioFromOneNetworkToAnother)
{
    TwoNetworks rig ("bus", "bus");
    rig.prepare();
    ASSERT_NE (rig.send(), nullptr);
    ASSERT_NE (rig.receive(), nullptr);
    EXPECT_EQ (rig.send()->getLastError(), "");
    EXPECT_EQ (rig.receive()->getLastError(), "");

    rig.send()->getParameterFromName ("Value")->setValueSync (0.5);
    rig.receive()->getParameterFromName ("Value")->setValueSync (0.25);

    auto in = rampBuffer (2, 512);
    // Processing works in place, so a copy goes through the sender and the original stays for
    // comparison.
    auto sent = in;
    // Starts above zero to tell adding from overwriting.
    auto out = constantBuffer (2, 512, 0.125f);

    {
        mivo::test::RealtimeGuard guard;
        rig.sender->process (sent);
        rig.receiver->process (out);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    // The send node is transparent; the receiver adds send gain x receive gain x the block.
    EXPECT_EQ (sent.getSample (1, 77), in.getSample (1, 77));

    for (int c : { 0, 1 })
        for (int i : { 0, 200, 511 })
            EXPECT_FLOAT_EQ (out.getSample (c, i), 0.125f + 0.5f * 0.25f * in.getSample (c, i));

    // Both nodes of one id share one colour.
    const auto colour = rig.send()->getValueTree()[GraphIds::NodeColour];
    EXPECT_EQ (colour, rig.receive()->getValueTree()[GraphIds::NodeColour]);
    EXPECT_EQ ((juce::int64) colour, (juce::int64) routing::getSlotColour ("bus"));
    EXPECT_EQ (rig.send()->getTargetId(), "fx.send1 (Node)");
    EXPECT_TRUE (NodeFlagRegistry::hasFlag ("global_send", NodeFlagRegistry::Flags::UncompileableNode));
}

TEST (GlobalRoutingNodes, AMismatchingReceiverKeepsItsSignalAndShowsTheText)
{
    struct Case
    {
        double receiverRate;
        int receiverChannels;
        const char* textStart;
    };

    for (auto c : { Case { 44100.0, 2, "Samplerate mismatch" }, Case { 48000.0, 1, "Channel amount mismatch" } })
    {
        TwoNetworks rig ("bus", "bus");
        rig.prepare (48000.0, 512, 2, c.receiverRate, c.receiverChannels);
        EXPECT_TRUE (rig.receive()->getLastError().contains (c.textStart)) << rig.receive()->getLastError();

        auto in = constantBuffer (2, 512, 1.0f);
        // Sent before the receiver runs, so that an unchanged receiver comes from the mismatch and
        // not from a slot nobody has written to.
        rig.sender->process (in);

        // The buffer has as many channels as the receiver was prepared for, which is one in the
        // second case.
        auto out = constantBuffer (c.receiverChannels, 512, 0.5f);
        rig.receiver->process (out);
        EXPECT_EQ (out.getSample (0, 100), 0.5f) << c.textStart;
    }
}

TEST (GlobalRoutingNodes, ABypassedOrSilentReceiverAddsNothing)
{
    TwoNetworks rig ("bus", "bus");
    rig.prepare();
    auto in = constantBuffer (2, 512, 1.0f);

    rig.receive()->getParameterFromName ("Value")->setValueSync (0.0);
    rig.sender->process (in);
    auto out = constantBuffer (2, 512, 0.5f);
    rig.receiver->process (out);
    EXPECT_EQ (out.getSample (0, 3), 0.5f);

    // The gain goes back up before the bypass is set, so the unchanged buffer in the second half
    // can only be due to the bypass.
    rig.receive()->getParameterFromName ("Value")->setValueSync (1.0);
    rig.receive()->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);
    rig.receiver->process (out);
    EXPECT_EQ (out.getSample (0, 3), 0.5f);
    EXPECT_NE (rig.receive()->getCurrentSlot(), nullptr); // still connected
}

TEST (GlobalRoutingNodes, ASecondSenderIsRefusedUntilTheFirstLeaves)
{
    TwoNetworks rig ("bus", "bus");
    rig.prepare();

    TestHolder holderC;
    // Built on the same controller as the rig, which is why its "bus" is the slot that the first
    // sender already holds.
    DspNetwork::Ptr other (new DspNetwork (&rig.mc, &holderC, networkTree ("other", node ("container.chain", "other", { routingNode ("routing.global_send", "send2", "bus") })), false));
    other->setNumChannels (2);
    other->prepareToPlay (48000.0, 512);
    auto* send2 = dynamic_cast<routing::GlobalRoutingNodeBase*> (other->getNodeWithId ("send2"));
    EXPECT_EQ (send2->getLastError(), "Slot already has a send node");

    // Its own chain still passes its audio.
    auto b = constantBuffer (2, 512, 0.75f);
    other->process (b);
    EXPECT_EQ (b.getSample (1, 511), 0.75f);

    // The first sender moves to another id: the old slot is free again.
    setConnection (rig.send(), "elsewhere");
    // This node has carried the id "bus" all along. It goes through the empty id so that setting
    // "bus" is a real change and makes it ask for the slot again.
    setConnection (send2, "");
    setConnection (send2, "bus");
    EXPECT_EQ (send2->getLastError(), "");
}

TEST (GlobalRoutingNodes, AnEmptyConnectionLeavesTheSlotWhichIsThenPruned)
{
    TwoNetworks rig ("only_rx", "only_rx");
    rig.prepare();
    auto& manager = rig.receive()->getManager();
    setConnection (rig.send(), "");
    // With the sender gone, the receiver alone keeps the slot listed.
    EXPECT_TRUE (manager.getIdList (SlotType::Signal).contains ("only_rx"));

    setConnection (rig.receive(), "");
    EXPECT_EQ (rig.receive()->getLastError(), "Unconnected");
    EXPECT_EQ (rig.receive()->getCurrentSlot(), nullptr);
    // The test never calls removeUnconnectedSlots itself: the last node to leave sets off the
    // pruning.
    EXPECT_FALSE (manager.getIdList (SlotType::Signal).contains ("only_rx"));
}

TEST (GlobalRoutingNodes, FrameProcessingIsRefused)
{
    TwoNetworks rig ("bus", "bus");
    rig.prepare();

    for (auto* n : { (NodeBase*) rig.send(), (NodeBase*) rig.receive() })
    {
        try
        {
            // A block size of 1 is what makes this a frame call; the same nodes accepted 512 in
            // prepare() above.
            n->prepare (specs (48000, 1, 2));
            FAIL() << "no error";
        }
        catch (Error& e)
        {
            EXPECT_EQ (e.error, (uint32_t) Error::IllegalFrameCall);
        }
    }
}

TEST (GlobalRoutingNodes, APolyphonicReceiverStartsEachVoiceAtItsNoteOnTime)
{
    TwoNetworks rig ("bus", "bus", true);
    // The controller runs at 44100 and both networks at 88200, so the receiver has to convert
    // event times from one rate to the other.
    rig.mc.root.prepareToPlay (44100.0, 512);
    rig.sender->setNumChannels (2);
    rig.sender->prepareToPlay (88200.0, 512);
    rig.receiver->setNumChannels (2);
    rig.receiver->prepareToPlay (88200.0, 512);

    auto* rx = dynamic_cast<routing::GlobalReceiveNode<256>*> (rig.receiver->getNodeWithId ("receive1"));
    ASSERT_NE (rx, nullptr);

    auto& handler = rig.receiver->getPolyHandler();
    {
        // Makes voice 3 the current one while the event is handled, so the start position belongs
        // to that voice alone.
        snex::Types::PolyHandler::ScopedVoiceSetter vs (handler, 3);
        auto e = mivo::MivoEvent (mivo::MivoEvent::Type::NoteOn, 60, 100, 1);
        e.setTimestamp (64);
        rx->handleMivoEvent (e);
    }

    // The timestamp of 64 counts samples at the controller's rate: 64 x 88200 / 44100 = 128 in the
    // network. Voice 0 saw no note and stays at the start.
    EXPECT_EQ (rx->getReadPosition (3), 128);
    EXPECT_EQ (rx->getReadPosition (0), 0);
}

TEST (GlobalRoutingNodes, ACableNodeSendsItsValueAndFollowsTheCable)
{
    TestHolder holder;
    NetworkController mc;
    DspNetwork::Ptr net (new DspNetwork (&mc, &holder, networkTree ("net", node ("container.chain", "net", { routingNode ("routing.global_cable", "c1", "") })), false));
    auto* cableNode = dynamic_cast<routing::GlobalCableNode*> (net->getNodeWithId ("c1"));
    ASSERT_NE (cableNode, nullptr);
    auto manager = Manager::getOrCreate (&mc);

    RecordingTarget output;
    // The lambda captures nothing; it gets the target back through the void pointer handed over
    // beside it.
    cableNode->getParameterHolder().setParameter (new parameter::dynamic_base (&output, [] (void* o, double v) { static_cast<RecordingTarget*> (o)->sendValue (v); }));

    // Joining an unused cable: the cable takes the node's value.
    cableNode->getParameterFromName ("Value")->setValueSync (0.3);
    // The connection was empty while the value was set to 0.3, so there was no cable to send it
    // to. Connecting has to carry it over.
    setConnection (cableNode, "level");
    auto* cable = cableNode->getCurrentCable();
    ASSERT_NE (cable, nullptr);
    EXPECT_DOUBLE_EQ (cable->getLastValue(), 0.3);
    EXPECT_DOUBLE_EQ (output.last.load(), 0.3);

    // Moving the slider reaches the other targets, not the node's own output.
    RecordingTarget script;
    cable->addTarget (&script);
    // Counts calls instead of comparing values, which also catches a call that repeats the old
    // value.
    const auto outputCount = output.count.load();
    cableNode->getParameterFromName ("Value")->setValueSync (0.6);
    EXPECT_DOUBLE_EQ (script.last.load(), 0.6);
    EXPECT_EQ (output.count.load(), outputCount);

    // Driven by modulation on the audio thread, the value reaches the cable without allocating.
    auto* valueTarget = cableNode->getParameterFromName ("Value")->getDynamicParameter();

    {
        // The lookup by name is done before the guard starts, so only the call itself is measured.
        mivo::test::RealtimeGuard guard;
        valueTarget->call (0.45);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    EXPECT_DOUBLE_EQ (script.last.load(), 0.45);
    // Gives the parameter a value different from the 0.8 sent next, so that a parameter which
    // followed the cable would be noticed.
    cableNode->getParameterFromName ("Value")->setValueSync (0.65);

    // A value from elsewhere drives the output but leaves the parameter.
    cable->sendValue (&script, 0.8);
    EXPECT_DOUBLE_EQ (output.last.load(), 0.8);
    EXPECT_DOUBLE_EQ (cableNode->getParameterFromName ("Value")->getValue(), 0.65);

    // Joining a cable already in use takes the cable's value.
    auto other = dynamic_cast<Manager::Cable*> (manager->getSlotBase ("busy", SlotType::Cable).get());
    RecordingTarget busyTarget;
    // This target puts "busy" in use before the node joins. Without it the cable would take the
    // node's 0.65, as "level" took 0.3 above.
    other->addTarget (&busyTarget);
    other->sendValue (nullptr, 0.9);
    setConnection (cableNode, "busy");
    EXPECT_DOUBLE_EQ (output.last.load(), 0.9);
    EXPECT_DOUBLE_EQ (other->getLastValue(), 0.9);

    // The plain pointer is still good although the node has moved on, because script has kept
    // "level" in use and so out of the pruning.
    cable->removeTarget (&script);
    other->removeTarget (&busyTarget);
    EXPECT_TRUE (NodeFlagRegistry::hasFlag ("global_cable", NodeFlagRegistry::Flags::UncompileableNode));
}

TEST (GlobalRoutingNodes, ACableNodeDrivesTheParametersInItsModulationTargets)
{
    TestHolder holder;
    NetworkController mc;
    auto cableTree = routingNode ("routing.global_cable", "c1", "level");
    juce::ValueTree targets (ConnectionIds::ModulationTargets);
    juce::ValueTree entry (ConnectionIds::Connection);
    entry.setProperty (ConnectionIds::NodeId, "a", nullptr);
    entry.setProperty (ConnectionIds::ParameterId, "Value", nullptr);
    targets.addChild (entry, -1, nullptr);
    // The connection has to be in the tree before the network is built from it.
    cableTree.addChild (targets, -1, nullptr);

    auto target = mathNode ("add", "a", 0.0);
    auto range = target.getChildWithName (GraphIds::Parameters).getChild (0);
    // A ValueTree is a handle to shared data, so this changes the parameter inside target and not
    // a copy.
    range.setProperty (GraphIds::MaxValue, 10.0, nullptr);

    // The cable node is listed ahead of "a", so its connection names a node that comes later in
    // the chain.
    DspNetwork::Ptr net (new DspNetwork (&mc, &holder, networkTree ("net", node ("container.chain", "net", { cableTree, target })), false));
    net->setNumChannels (2);
    net->prepareToPlay (48000.0, 512);

    auto* cableNode = dynamic_cast<routing::GlobalCableNode*> (net->getNodeWithId ("c1"));
    ASSERT_NE (cableNode, nullptr);
    auto* cable = cableNode->getCurrentCable();
    ASSERT_NE (cable, nullptr);

    // A value from another sender on the cable reaches "a", scaled into its 0..10 range.
    RecordingTarget other;
    cable->addTarget (&other);

    {
        mivo::test::RealtimeGuard guard;
        cable->sendValue (&other, 0.25);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    // 0.25 of the way from 0 to 10 is 2.5. The cable itself still carries 0.25, and the scaling
    // belongs to the connection's target.
    EXPECT_NEAR (net->getNodeWithId ("a")->getParameterFromName ("Value")->getValue(), 2.5, 1e-9);
    cable->removeTarget (&other);
}

TEST (GlobalRoutingNodes, ConnectionChangesWhileTheAudioThreadProcesses)
{
    // The audio thread renders both networks while this thread moves the nodes between slots
    // and a third thread sends cable values: blocks are skipped, never torn.
    TwoNetworks rig ("bus", "bus");
    rig.prepare (48000.0, 256, 2);
    auto manager = Manager::getOrCreate (&rig.mc);
    auto cable = dynamic_cast<Manager::Cable*> (manager->getSlotBase ("level", SlotType::Cable).get());
    RecordingTarget keep;
    // Keeps the cable in use throughout, as cable is a plain pointer and the targets of the loop
    // below come and go.
    cable->addTarget (&keep);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
                       {
                           auto a = constantBuffer (2, 256, 1.0f);
                           auto b = constantBuffer (2, 256, 0.0f);

                           while (! stop.load())
                           {
                               rig.sender->process (a);
                               rig.receiver->process (b);
                               // The receiver adds to what is in the buffer, so without clearing
                               // the samples would grow from block to block.
                               b.clear();
                               blocks.fetch_add (1);
                           }
                       });

    std::thread values ([&]
                        {
                            for (int i = 0; ! stop.load(); ++i)
                                cable->sendValue (nullptr, (i % 10) / 10.0);
                        });

    while (blocks.load() == 0)
        std::this_thread::yield();

    // Needs both 300 moves and 200 processed blocks, so a slow audio thread still gets to run
    // during the changes.
    for (int i = 0; i < 300 || blocks.load() < 200; ++i)
    {
        // Cycles through bus0, bus1 and bus2. The sender moves first, so for a moment the old slot
        // has a receiver but no sender and the new one the reverse, while the audio thread may be
        // in either network.
        const auto id = juce::String ("bus") + juce::String (i % 3);
        setConnection (rig.send(), id);
        setConnection (rig.receive(), id);

        // Freed at the end of the pass, so the thread that sends values must have let go of it
        // when removeTarget returns.
        auto t = std::make_unique<RecordingTarget>();
        cable->addTarget (t.get());
        cable->removeTarget (t.get());
    }

    // Both threads use the rig, the cable and the counters by reference and must be joined before
    // these go away.
    stop = true;
    audio.join();
    values.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_NE (rig.receive()->getCurrentSlot(), nullptr);
    cable->removeTarget (&keep);
}
