/*
 * Hands out signal and cable slots from a manager by id and kind, then sends values and audio
 * blocks through them. A cable clamps a value and passes it to its targets except the source; a
 * signal slot keeps one sender's block, which receivers read with their own gain and offset. The
 * later tests change a cable's target list from another thread or from inside its own send. Those
 * that could wait forever are plain functions that return 0 on success and run in a child process.
 */
#include "common/HostileChild.h"
#include "common/RealtimeGuard.h"
#include "dsp_network/network/NodeErrors.h"
#include "dsp_network/routing/OSCRouting.h"
#include "dsp_network/routing/RoutingTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <utility>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** Listens to the slot broadcaster. */
struct Owner
{
    JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
};

/** A manager and a network whose nodes stand in as the send and receive nodes of a slot. */
struct SlotRig : public NetworkRig
{
    // Three sibling nodes give a test a sender, a second sender to be refused and a receiver at
    // the same time.
    SlotRig()
        : NetworkRig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "a", 1.0), mathNode ("mul", "b", 1.0), mathNode ("mul", "c", 1.0) })))
    {
    }

    NodeBase* n (const char* id) { return network->getNodeWithId (id); }
    // The cast result is dereferenced unchecked, so the slot must be of the kind asked for. The
    // reference does not own the slot: it is good only while the manager still lists it or a test
    // holds a pointer to it.
    Manager::Signal& signal (const juce::String& id) { return *dynamic_cast<Manager::Signal*> (manager->getSlotBase (id, SlotType::Signal).get()); }
    Manager::Cable& cable (const juce::String& id) { return *dynamic_cast<Manager::Cable*> (manager->getSlotBase (id, SlotType::Cable).get()); }

    Manager::Ptr manager { new Manager() };
};
} // namespace

TEST (GlobalRoutingManager, SlotsAreSharedByIdAndKindAndAnnouncedOnce)
{
    SlotRig rig;
    std::vector<std::pair<SlotType, juce::StringArray>> heard;
    Owner listenerOwner;
    rig.manager->slotBroadcaster.addListener (listenerOwner, [&heard] (Owner&, SlotType t, juce::StringArray ids) { heard.push_back ({ t, ids }); }, false);

    auto a1 = rig.manager->getSlotBase ("a", SlotType::Cable);
    auto a2 = rig.manager->getSlotBase ("a", SlotType::Cable);
    auto aSignal = rig.manager->getSlotBase ("a", SlotType::Signal);
    auto upper = rig.manager->getSlotBase ("A", SlotType::Cable);

    EXPECT_EQ (a1.get(), a2.get());
    EXPECT_NE (a1.get(), aSignal.get());
    EXPECT_NE (a1.get(), upper.get());

    ASSERT_EQ (heard.size(), 3u); // a (cable), a (signal), A (cable): the repeat is not announced
    EXPECT_EQ (heard[0].first, SlotType::Cable);
    EXPECT_EQ (heard[0].second, juce::StringArray ("a"));
    EXPECT_EQ (heard[1].first, SlotType::Signal);
    // An announcement carries the whole id list of its kind, not just the new id. "A" is the third
    // slot made but the second cable, because the signal "a" is listed apart.
    EXPECT_EQ (heard[2].second, juce::StringArray ("a", "A"));
    EXPECT_EQ (rig.manager->getIdList (SlotType::Cable), juce::StringArray ("a", "A"));

    rig.manager->slotBroadcaster.removeListener (listenerOwner);
}

TEST (GlobalRoutingManager, UnusedSlotsArePrunedAndTheNewListIsAnnounced)
{
    SlotRig rig;
    RecordingTarget t;
    // The target is what keeps this cable from being pruned; the next one gets none.
    rig.cable ("kept").addTarget (&t);
    rig.manager->getSlotBase ("unused", SlotType::Cable);

    std::vector<juce::StringArray> heard;
    Owner owner;
    // Two cables exist already, yet the first list expected in heard is the one from the pruning,
    // so registering must not deliver the current ids.
    rig.manager->slotBroadcaster.addListener (owner, [&heard] (Owner&, SlotType, juce::StringArray ids) { heard.push_back (ids); }, false);

    rig.manager->removeUnconnectedSlots (SlotType::Cable);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0], juce::StringArray ("kept"));

    // Nothing removed: nothing announced.
    rig.manager->removeUnconnectedSlots (SlotType::Cable);
    EXPECT_EQ (heard.size(), 1u);

    // A removed slot that is still held elsewhere is not the one a later request gets.
    auto old = rig.manager->getSlotBase ("kept", SlotType::Cable);
    rig.cable ("kept").removeTarget (&t);
    rig.manager->removeUnconnectedSlots (SlotType::Cable);
    EXPECT_NE (rig.manager->getSlotBase ("kept", SlotType::Cable).get(), old.get());

    rig.manager->slotBroadcaster.removeListener (owner);
}

TEST (GlobalRoutingManager, CableValuesAreClampedAndFannedOutToEveryOtherTarget)
{
    SlotRig rig;
    auto& c = rig.cable ("c");
    RecordingTarget a ("a"), b ("b");

    c.addTarget (&a);
    c.addTarget (&b);
    // Read after b has joined as well, so it also shows that the arrival of b sends nothing to a.
    EXPECT_EQ (a.count.load(), 1); // a new target hears the current value
    EXPECT_EQ (a.last.load(), 0.0);

    struct Case
    {
        double in, stored;
    };

    // The stored range is 0 to 1, and targets get the stored value, not the one passed in. NaN
    // comes after 0.25 on purpose: the expected 0.0 then has to be a new value, while an ignored
    // NaN would leave 0.25 in place.
    for (auto cs : { Case { 1.7, 1.0 }, Case { -3.0, 0.0 }, Case { 0.25, 0.25 }, Case { std::nan (""), 0.0 } })
    {
        c.sendValue (nullptr, cs.in);
        EXPECT_EQ (c.getLastValue(), cs.stored) << cs.in;
        EXPECT_EQ (a.last.load(), cs.stored) << cs.in;
        EXPECT_EQ (b.last.load(), cs.stored) << cs.in;
    }

    // The source of a value does not hear it back.
    const auto aCount = a.count.load();
    c.sendValue (&a, 0.5);
    EXPECT_EQ (a.count.load(), aCount);
    EXPECT_EQ (b.last.load(), 0.5);

    // Adding twice keeps one entry but sends again; removing a stranger changes nothing.
    c.addTarget (&a);
    EXPECT_EQ (a.count.load(), aCount + 1);
    EXPECT_EQ (c.getNumTargets(), 2);

    RecordingTarget stranger;
    c.removeTarget (&stranger);
    EXPECT_EQ (c.getNumTargets(), 2);
    c.removeTarget (&a);
    EXPECT_EQ (c.getNumTargets(), 1);
    EXPECT_FALSE (c.containsTarget (&a));
}

TEST (GlobalRoutingManager, InUseTestsOfBothSlotKinds)
{
    SlotRig rig;
    auto& c = rig.cable ("c");
    EXPECT_FALSE (c.isConnected());

    {
        RecordingTarget t;
        c.addTarget (&t);
        EXPECT_TRUE (c.isConnected());
        c.removeTarget (&t);
    }

    auto& s = rig.signal ("s");
    s.setSendNode (rig.n ("a"), specs (48000, 512, 2));
    s.addReceiveNode (rig.n ("b"), specs (48000, 512, 2));
    EXPECT_TRUE (s.isConnected());

    // Deleting the sender leaves the slot out of use although receivers remain.
    rig.network->getValueTree().getChild (0).getChildWithName (GraphIds::Nodes).removeChild (0, nullptr);
    // Child 0 of the chain's node list is "a", the send node, so the tree entry just removed and
    // the node deleted here belong together.
    rig.network->deleteIfUnused ("a");
    EXPECT_FALSE (s.isConnected());
    // Not being connected is not enough to be pruned: receiver "b" is still registered, so
    // cleanup() has to keep the slot.
    EXPECT_FALSE (s.cleanup());
}

TEST (GlobalRoutingManager, SignalSlotsTakeOneSendNodeAndReportMismatchTexts)
{
    SlotRig rig;
    auto& s = rig.signal ("s");

    EXPECT_EQ (s.addReceiveNode (rig.n ("c"), specs (48000, 512, 2)), "Unconnected");
    EXPECT_EQ (s.setSendNode (rig.n ("a"), specs (44100, 512, 2)), "");
    EXPECT_EQ (s.setSendNode (rig.n ("b"), specs (44100, 512, 2)), "Slot already has a send node");
    // The refused node must leave the first sender in place, not clear or replace it.
    EXPECT_EQ (s.getSendNode(), rig.n ("a"));

    struct Case
    {
        PrepareSpecs receiver;
        // The sender's figure comes first and the receiver's second: a sender at 44100 with a
        // receiver at 48000 gives { SampleRateMismatch, 44100, 48000 }. For block sizes the
        // receiver may be smaller if it divides the sender's block, as 512 / 256 = 2 does.
        Error expected;
    };

    const Case cases[] = {
        { specs (48000, 512, 2), { Error::SampleRateMismatch, 44100, 48000 } },
        { specs (44100, 512, 1), { Error::ChannelMismatch, 2, 1 } },
        { specs (48000, 512, 1), { Error::ChannelMismatch, 2, 1 } }, // the last failing rule decides
        { specs (44100, 1024, 2), { Error::BlockSizeMismatch, 512, 1024 } },
        { specs (44100, 384, 2), { Error::BlockSizeMismatch, 512, 384 } }, // does not divide the sender's block
        { specs (44100, 256, 2), { Error::OK, 0, 0 } },
        { specs (44100, 512, 2), { Error::OK, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (s.getMatchError (c.receiver), c.expected);
        EXPECT_EQ (s.addReceiveNode (rig.n ("c"), c.receiver), c.expected.error == Error::OK ? juce::String() : getErrorMessage (c.expected));
    }

    EXPECT_TRUE (s.addReceiveNode (rig.n ("c"), specs (48000, 512, 2)).contains ("Samplerate mismatch"));
    // Node "c" was added nine times: once before there was a sender, seven times in the loop and
    // once just now. It still has one entry, and it keeps that entry although its last specs do
    // not match.
    EXPECT_EQ (s.getNumReceivers(), 1);
}

TEST (GlobalRoutingManager, ASmallerReceiverReadsTheSendersBlockInPieces)
{
    SlotRig rig;
    auto& s = rig.signal ("s");
    ASSERT_EQ (s.setSendNode (rig.n ("a"), specs (44100, 512, 2)), "");

    auto in = rampBuffer (2, 512);
    s.push (ProcessDataDyn (in.getArrayOfWritePointers(), 512, 2), 0.5f);
    // The peak is measured after the send gain, so it is half the largest sample of the input
    // channel.
    EXPECT_FLOAT_EQ (s.getMaxValue (0), 0.5f * juce::FloatVectorOperations::findMaximum (in.getReadPointer (0), 512));

    int offset = 0;
    std::vector<int> offsets;

    // Two pieces of 256 use up the block of 512, so the second pop returns 0 instead of 512 and
    // the third reads the first half again. Nothing is pushed in between: reading must not consume
    // the block.
    for (int piece = 0; piece < 3; ++piece)
    {
        juce::AudioBuffer<float> out (2, 256);
        // A new AudioBuffer is not zeroed, and the values expected below leave no room for
        // anything that was in it before.
        out.clear();
        ProcessDataDyn d (out.getArrayOfWritePointers(), 256, 2);

        mivo::test::RealtimeGuard guard;
        // Remembers where this piece begins, since offset is overwritten with the place where the
        // next one begins.
        const auto start = offset;
        offset = s.pop (d, 1.0f, offset);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
        // Comes after the report has been taken, as push_back may allocate.
        offsets.push_back (offset);

        for (int i : { 0, 100, 255 })
            EXPECT_FLOAT_EQ (out.getSample (1, i), 0.5f * in.getSample (1, start + i));
    }

    EXPECT_EQ (offsets, (std::vector<int> { 256, 0, 256 }));

    // A receiver with the sender's block always reads from the start.
    juce::AudioBuffer<float> full (2, 512);
    full.clear();
    ProcessDataDyn d (full.getArrayOfWritePointers(), 512, 2);
    EXPECT_EQ (s.pop (d, 2.0f, 300), 0);
    // The send gain of 0.5 and the receive gain of 2.0 cancel out, so the output equals the input.
    // The offset of 300 passed in had no effect, or sample 10 would have come from further on.
    EXPECT_FLOAT_EQ (full.getSample (0, 10), in.getSample (0, 10));
}

TEST (GlobalRoutingManager, EveryChannelCountUpToSixteenGetsItsOwnLayout)
{
    SlotRig rig;
    auto& s = rig.signal ("s");

    for (int numChannels : { 7, 9, 16 })
    {
        // From the second pass on "a" is already the sender. Setting it again with another channel
        // count is accepted, while another node would be refused.
        ASSERT_EQ (s.setSendNode (rig.n ("a"), specs (48000, 64, numChannels)), "");
        juce::AudioBuffer<float> in (numChannels, 64);

        // Each channel gets its own constant, starting at 1 and not 0, so a swapped channel shows
        // up and so does one that was never copied.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (in.getWritePointer (c), (float) (c + 1), 64);

        s.push (ProcessDataDyn (in.getArrayOfWritePointers(), 64, numChannels), 1.0f);

        juce::AudioBuffer<float> out (numChannels, 64);
        out.clear();
        ProcessDataDyn d (out.getArrayOfWritePointers(), 64, numChannels);
        s.pop (d, 1.0f, 0);

        for (int c = 0; c < numChannels; ++c)
            EXPECT_EQ (out.getSample (c, 63), (float) (c + 1)) << numChannels << " channels, channel " << c;
    }

    // More than a network can have is refused and leaves the slot as it was.
    EXPECT_EQ (s.setSendNode (rig.n ("a"), specs (48000, 64, 17)), getErrorMessage (Error { Error::ChannelMismatch, 16, 17 }));
    // 16 is what the last pass of the loop left behind.
    EXPECT_EQ (s.getSpecs().numChannels, 16);
}

TEST (GlobalRoutingManager, AnOSCBaseWithoutManagerHoldsNothing)
{
    struct Probe : public Manager::OSCBase
    {
        using OSCBase::OSCBase;
        bool matches (const juce::String&, int) const override { return false; }
    };

    juce::ReferenceCountedObjectPtr<Probe> p (new Probe (nullptr));
    EXPECT_EQ (p->manager.get(), nullptr);

    Manager::Ptr m (new Manager());
    juce::ReferenceCountedObjectPtr<Probe> q (new Probe (m.get()));
    EXPECT_EQ (q->manager.get(), m.get());
    EXPECT_EQ (m->getReferenceCount(), 1); // a weak reference only
    q = nullptr;
    // Destroying q must not give back a reference it never took, which would delete the manager
    // under m.
    EXPECT_EQ (m->getReferenceCount(), 1);
}

TEST (GlobalRoutingManager, OneManagerPerControllerMadeOnFirstUse)
{
    NetworkController mc1, mc2;
    // The returned pointers are held until the comparison, so one manager cannot be freed and have
    // its address used again by the next.
    auto a = Manager::getOrCreate (&mc1);
    auto b = Manager::getOrCreate (&mc1);
    auto c = Manager::getOrCreate (&mc2);

    EXPECT_EQ (a.get(), b.get());
    EXPECT_NE (a.get(), c.get());
}

TEST (GlobalRoutingManager, CableTargetsChangeWhileAnotherThreadSendsValues)
{
    // The sending thread walks the target list while this thread adds and removes targets.
    SlotRig rig;
    auto& c = rig.cable ("c");
    RecordingTarget fixed;
    c.addTarget (&fixed);

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };

    std::thread sender ([&]
                        {
                            while (! stop.load())
                            {
                                // The counter goes up while the argument is worked out, so sent
                                // counts sends that have begun. The values run from 0.00 to 0.99
                                // and start over.
                                c.sendValue (nullptr, (double) (sent.fetch_add (1) % 100) / 100.0);
                            }
                        });

    // Without this wait the loop below could start its changes before the thread has sent
    // anything.
    while (sent.load() == 0)
        std::this_thread::yield();

    // Goes on until both limits are met: at least 2000 changes here and at least 1000 sends over
    // there, so that the two really overlap whichever thread is faster.
    for (int i = 0; i < 2000 || sent.load() < 1000; ++i)
    {
        auto t = std::make_unique<RecordingTarget>();
        // The target is freed at the end of each pass. Once removeTarget returns, the sending
        // thread must therefore be done with it, even if it was just about to call it.
        c.addTarget (t.get());
        c.removeTarget (t.get());
    }

    // The thread uses these locals by reference, so it has to be joined before they go out of
    // scope.
    stop = true;
    sender.join();

    EXPECT_GT (sent.load(), 0);
    EXPECT_EQ (c.getNumTargets(), 1);
    EXPECT_GE (fixed.count.load(), 1);
}

namespace
{
/** A target that writes its name into a log and may, on its first call, change its own cable. */
struct ReconnectingTarget : public Manager::CableTargetBase
{
    ReconnectingTarget (juce::String n, juce::String& l, std::set<const void*>& live) : name (n), log (l), alive (live) { alive.insert (this); }
    ~ReconnectingTarget() override { alive.erase (this); }

    void sendValue (double) override
    {
        log << (alive.count (this) != 0 ? name : juce::String ("!") + name);

        // The callback is taken out before it runs. A nested send that reaches this target again
        // then only logs, and the function being run no longer lives in a member that the change
        // could touch.
        if (onFirstCall != nullptr)
            std::exchange (onFirstCall, nullptr)();
    }

    juce::String getTargetId() const override { return name; }

    juce::String name;
    juce::String& log;
    // Kept outside the targets so that it outlasts them; an address is in it from the constructor
    // to the destructor.
    std::set<const void*>& alive;
    std::function<void()> onFirstCall;
};

/** 0 when a target that changes the cable calling it on the same thread, as each case asks, lets
    the send go on with the targets that are left, in order, and the change is in place after it.
    Runs in a child with a time limit: a send that waits for itself never ends. */
int reconnectFromInsideTheSend()
{
    mivo::test::limitHostileChild (size_t (512) << 20, 10);

    struct Case
    {
        const char* name;
        // Receives a, b, c and d in that order. The first three are on the cable by then, d is
        // not.
        std::function<void (Manager::Cable&, ReconnectingTarget&, ReconnectingTarget&, ReconnectingTarget&, ReconnectingTarget&)> arrange;
        const char* firstSend;  // after the targets' own values from addTarget
        const char* secondSend; // what the next send reaches
    };

    using C = Manager::Cable;
    using T = ReconnectingTarget;

    // A newly added target hears the current value at once from addTarget, and the running send
    // does not call it a second time. So when a adds d the log reads a, d, b, c, and the next send
    // gives a, b, c, d. When b leaves and joins again it is logged twice in a row, then comes last
    // in the next send because it joined at the end. A target removed before its turn is not
    // logged.
    const Case cases[] = {
        { "a target removes itself", [] (C& c, T&, T& b, T&, T&) { b.onFirstCall = [&] { c.removeTarget (&b); }; }, "abc", "ac" },
        { "a target removes a later one", [] (C& c, T& a, T&, T& cc, T&) { a.onFirstCall = [&] { c.removeTarget (&cc); }; }, "ab", "ab" },
        { "a target removes an earlier one", [] (C& c, T& a, T& b, T&, T&) { b.onFirstCall = [&] { c.removeTarget (&a); }; }, "abc", "bc" },
        { "a target adds one, which hears the value once", [] (C& c, T& a, T&, T&, T& d) { a.onFirstCall = [&] { c.addTarget (&d); }; }, "adbc", "abcd" },
        { "a target leaves and joins again", [] (C& c, T&, T& b, T&, T&) { b.onFirstCall = [&] { c.removeTarget (&b); c.addTarget (&b); }; }, "abbc", "acb" },
        { "a target sends into its cable, and a target of that send removes an earlier one",
          [] (C& c, T& a, T& b, T& cc, T&)
          {
              // The outer send logs a and b. The inner one skips b as its source and logs a and c,
              // where c removes a. The outer send then goes on with c, which makes "abacc", and
              // the next send finds only b and c.
              b.onFirstCall = [&] { c.sendValue (&b, 0.75); };
              cc.onFirstCall = [&] { c.removeTarget (&a); };
          },
          "abacc", "bc" },
    };

    for (const auto& cs : cases)
    {
        juce::String log;
        // Declared ahead of the targets, whose destructors still erase themselves from it.
        std::set<const void*> alive;
        Manager::Ptr manager (new Manager());
        auto& cable = *dynamic_cast<Manager::Cable*> (manager->getSlotBase ("c", SlotType::Cable).get());
        T a ("a", log, alive), b ("b", log, alive), c ("c", log, alive), d ("d", log, alive);

        for (auto* t : { &a, &b, &c })
            cable.addTarget (t);

        cs.arrange (cable, a, b, c, d);
        // Joining has already sent each target the current value, so the log holds "abc" at this
        // point.
        log.clear();
        cable.sendValue (nullptr, 0.5);
        const auto first = log;
        log.clear();
        cable.sendValue (nullptr, 0.25);

        if (first != cs.firstSend || log != cs.secondSend)
        {
            std::fprintf (stderr, "%s: %s then %s\n", cs.name, first.toRawUTF8(), log.toRawUTF8());
            return 1;
        }

        // Takes off whatever the case has left on the list; for a target that is not on it the
        // call changes nothing.
        for (auto* t : { &a, &b, &c, &d })
            cable.removeTarget (t);
    }

    // An owned target taken off and deleted by an earlier target is not called any more.
    {
        juce::String log;
        std::set<const void*> alive;
        Manager::Ptr manager (new Manager());
        auto& cable = *dynamic_cast<Manager::Cable*> (manager->getSlotBase ("c", SlotType::Cable).get());
        T a ("a", log, alive);
        cable.addTarget (&a);
        cable.addOwnedTarget (std::make_unique<T> ("o", log, alive));
        a.onFirstCall = [&] { cable.removeOwnedTargets ([] (Manager::CableTargetBase&) { return true; }); };
        log.clear();
        cable.sendValue (nullptr, 0.5);

        // The predicate accepts every owned target, but "a" was added without ownership, so it
        // stays as the only one. An "o" in the log would mean that the send still called the
        // deleted target.
        if (log != "a" || cable.getNumTargets() != 1)
        {
            std::fprintf (stderr, "owned target: %s\n", log.toRawUTF8());
            return 2;
        }
    }

    return 0;
}

/** 0 when targets that leave and join again from inside sends on two threads at once, while a
    third target hears every value, never wait for each other. */
int reconnectFromInsideSendsOnTwoThreads()
{
    mivo::test::limitHostileChild (size_t (512) << 20, 20);

    struct Hopper : public Manager::CableTargetBase
    {
        explicit Hopper (Manager::Cable& c) : cable (c) {}

        void sendValue (double) override
        {
            // addTarget sends the current value straight back to this object, which would remove
            // and add itself without end. The flag stops that call, and also one that arrives from
            // the other thread during a hop.
            if (busy.exchange (true))
                return;

            cable.removeTarget (this);
            cable.addTarget (this);
            hops.fetch_add (1);
            busy = false;
        }

        juce::String getTargetId() const override { return "hopper"; }

        Manager::Cable& cable;
        std::atomic<bool> busy { false };
        std::atomic<int> hops { 0 };
    };

    Manager::Ptr manager (new Manager());
    auto& cable = *dynamic_cast<Manager::Cable*> (manager->getSlotBase ("c", SlotType::Cable).get());
    RecordingTarget fixed;
    Hopper first (cable), second (cable);
    cable.addTarget (&fixed);
    cable.addTarget (&first);
    cable.addTarget (&second);

    std::atomic<int> sent { 0 };
    auto send = [&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            cable.sendValue (nullptr, (double) (i % 100) / 100.0);
            sent.fetch_add (1);
        }
    };

    std::thread other (send);
    send();
    other.join();

    // Each thread sends 20000 times, so fixed must have heard at least 40000 values; joining adds
    // one more, hence no test for equality. Both hoppers must have moved at least once, and three
    // targets at the end mean that none was lost or listed twice.
    if (fixed.count.load() < sent.load() || first.hops.load() == 0 || second.hops.load() == 0 || cable.getNumTargets() != 3)
        return 1;

    cable.removeTarget (&first);
    cable.removeTarget (&second);
    cable.removeTarget (&fixed);
    return 0;
}
} // namespace

TEST (GlobalRoutingManagerDeathTest, ATargetChangesItsOwnCableFromInsideTheSend)
{
    // EXPECT_EXIT runs the statement in a child process, and std::_Exit ends that process with the
    // function's result straight away. A return of 1 or 2 fails the test, and so does a child that
    // is stopped by its limit.
    EXPECT_EXIT (std::_Exit (reconnectFromInsideTheSend()), ::testing::ExitedWithCode (0), "");
}

TEST (GlobalRoutingManagerDeathTest, TargetsChangeTheirCableFromInsideSendsOnTwoThreads)
{
    EXPECT_EXIT (std::_Exit (reconnectFromInsideSendsOnTwoThreads()), ::testing::ExitedWithCode (0), "");
}
