/*
 * Tests the effect chain and the MIDI chain of one root generator: the order of their modules,
 * effect tails, rendering, bypass and events that have to wait for a later block. Small test
 * modules record what they receive and can be told to refuse blocks, so a test reads the chain's
 * behaviour from them and from the processed buffers. Time passes only through calls to the
 * chains, each for one block, so the number of calls and the block size decide when a tail ends or
 * an event appears. Two tests add threads, for changes during rendering and for the registration
 * of listeners.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "modules/ModuleTestHelpers.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;
using EventType = Chain::Handler::Listener::EventType;

namespace
{
// Stores the id at the moment of the call instead of the pointer, because a removed processor may
// be gone when the test looks at the list. A null processor is recorded as an empty id.
struct RecordingChainListener : public Chain::Handler::Listener
{
    void chainChanged(EventType e, Processor* p) override { events.add({ e, p != nullptr ? p->getId() : "" }); }
    juce::Array<std::pair<EventType, juce::String>> events;
};

class Chains : public ::testing::Test
{
protected:
    juce::StringArray idsOf(const juce::Array<Processor*>& list)
    {
        juce::StringArray s;
        for (auto p : list)
            s.add(p->getId());
        return s;
    }

    // Reads the order through the handler's indices, which can differ from the order in which the
    // modules were added.
    juce::StringArray handlerOrder(Chain::Handler& h)
    {
        juce::StringArray s;
        for (int i = 0; i < h.getNumProcessors(); ++i)
            s.add(h.getProcessor(i)->getId());
        return s;
    }

    TestModuleRegistrations registrations;
    ModuleTestController mc;
    // Both references point into the controller's root generator, so the controller has to be
    // declared before them.
    EffectProcessorChain& fx = mc.root.chains.fxChain;
    MidiProcessorChain& midi = mc.root.chains.midiChain;
};

void fill(juce::AudioSampleBuffer& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), 0.5f, b.getNumSamples());
}

// The timestamp counts samples from the start of the block the event is handed to, and may lie
// beyond its end.
MivoEvent note(int number, int timestamp)
{
    MivoEvent e(MivoEvent::Type::NoteOn, (uint8_t) number, 100, 1);
    e.setTimestamp(timestamp);
    return e;
}
} // namespace

TEST_F(Chains, EffectChainKeepsEachKindInOrderAndIndexesVoiceMonoMaster)
{
    auto& h = *fx.getHandler();
    RecordingChainListener l;
    h.addListener(&l);

    auto v1 = new TestVoiceFx(&mc, "V1", 4);
    auto m1 = new TestGain(&mc, "M1");
    auto v2 = new TestVoiceFx(&mc, "V2", 4);
    auto mono = new TestMonoFx(&mc, "Mono");
    h.add(v1, nullptr);
    h.add(m1, nullptr);
    h.add(v2, nullptr);
    h.add(mono, nullptr);

    // The handler groups by kind, voice before mono before master, and keeps the order of adding
    // within each group. The list of all effects is not grouped and shows the plain order of
    // adding.
    EXPECT_EQ(handlerOrder(h), juce::StringArray({ "V1", "V2", "Mono", "M1" }));
    EXPECT_EQ(idsOf(fx.getAllEffects()), juce::StringArray({ "V1", "M1", "V2", "Mono" }));

    // Out-of-range indices give null instead of reading past the lists.
    EXPECT_EQ(h.getProcessor(4), nullptr);
    EXPECT_EQ(h.getProcessor(-1), nullptr);
    EXPECT_EQ(fx.getChildProcessor(100), nullptr);

    // A master effect inserted before a voice effect goes to the end of the master list.
    auto m2 = new TestGain(&mc, "M2");
    // The sibling only counts when it is in the list of the new effect's own kind. V1 is not a
    // master effect, so M2 is appended; M1 is one, so M0 lands directly in front of it.
    h.add(m2, v1);
    auto m0 = new TestGain(&mc, "M0");
    h.add(m0, m1);
    EXPECT_EQ(handlerOrder(h), juce::StringArray({ "V1", "V2", "Mono", "M0", "M1", "M2" }));

    EXPECT_EQ(l.events.size(), 6);
    EXPECT_EQ(l.events[0].first, EventType::ProcessorAdded);

    h.remove(v2, true);
    EXPECT_EQ(l.events.getLast().first, EventType::ProcessorRemoved);
    // The listener asks the processor for its id, so the effect must still exist when the removal
    // is announced.
    EXPECT_EQ(l.events.getLast().second, "V2");
    EXPECT_EQ(handlerOrder(h), juce::StringArray({ "V1", "Mono", "M0", "M1", "M2" }));

    h.clear();
    EXPECT_EQ(l.events.getLast().first, EventType::ChainCleared);
    EXPECT_EQ(h.getNumProcessors(), 0);

    // The modules are still the test's to delete after a clear. V2 is not among them because its
    // removal with true already deleted it. The casts give the list one common pointer type.
    for (auto p : { (Processor*) v1, (Processor*) mono, (Processor*) m0, (Processor*) m1, (Processor*) m2 })
        delete p;
}

TEST_F(Chains, OnlyMasterEffectsMoveAndNeverPastTheEnd)
{
    auto& h = *fx.getHandler();
    auto v = new TestVoiceFx(&mc, "V", 4);
    auto a = new TestGain(&mc, "A");
    auto b = new TestGain(&mc, "B");
    h.add(v, nullptr);
    h.add(a, nullptr);
    h.add(b, nullptr);

    // B is already the last master effect and V is a voice effect, so neither request changes the
    // order.
    h.moveProcessor(b, 1);
    h.moveProcessor(v, -1);
    EXPECT_EQ(handlerOrder(h), juce::StringArray({ "V", "A", "B" }));

    h.moveProcessor(b, -1);
    EXPECT_EQ(handlerOrder(h), juce::StringArray({ "V", "B", "A" }));
}

TEST_F(Chains, MasterTailCountsDownAndFinishes)
{
    auto g = new TestGain(&mc, "Reverb");
    fx.getHandler()->add(g, nullptr);
    fx.prepareToPlay(48000.0, 64);
    // 5760 samples are 0.12 seconds at 48 kHz, or exactly 90 blocks of 64.
    ASSERT_EQ(fx.getTailLength(), 5760);

    juce::AudioSampleBuffer buffer(2, 64);
    buffer.clear();

    fx.fadeOutMasterEffects();
    EXPECT_TRUE(fx.isTailing());
    EXPECT_TRUE(g->isFadingOut());

    int blocks = 0;
    // The limit turns a tail that never ends into a failed check instead of an endless loop.
    while (fx.isTailing() && blocks < 1000)
    {
        fx.renderMasterEffects(buffer);
        ++blocks;
    }

    EXPECT_EQ(blocks, 90);
    // A countdown of -1 means that no tail is running; 0 would not say so.
    EXPECT_EQ(fx.getTailCountdown(), -1);
    EXPECT_GE(g->numResets, 1);
    // Re-synced with its own (active) bypass state: it fades back in.
    EXPECT_FALSE(g->isFadingOut());
    EXPECT_NE(g->getSoftBypassState(), MasterEffectProcessor::Bypassed);
}

TEST_F(Chains, FadeOutWithoutTailsLeavesEverythingIdle)
{
    auto g = new TestGain(&mc, "Dry");
    // Has to be set before the fade out, which decides by it whether there is a tail to wait for.
    g->tail = false;
    fx.getHandler()->add(g, nullptr);
    fx.prepareToPlay(48000.0, 64);

    fx.fadeOutMasterEffects();
    EXPECT_FALSE(fx.isTailing());
    // Without a tail the request does not even start a fade, so the effect stays fully active.
    EXPECT_EQ(g->getSoftBypassState(), MasterEffectProcessor::Active);
}

TEST_F(Chains, EffectChainRendersKindsAtTheirStages)
{
    auto v = new TestVoiceFx(&mc, "V", 4);
    auto mono = new TestMonoFx(&mc, "Mono");
    auto m = new TestGain(&mc, "M");
    m->gain = 0.5f;
    fx.getHandler()->add(v, nullptr);
    fx.getHandler()->add(mono, nullptr);
    fx.getHandler()->add(m, nullptr);
    fx.prepareToPlay(44100.0, 200);

    juce::AudioSampleBuffer b(2, 200);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), 1.0f, 200);

    // The level goes from 1.0 to 0.5 after the voice effect, back to 1.0 after the mono effect and
    // to 0.5 after the master effect. A stage that was skipped or run twice would change the final
    // value.
    fx.renderVoice(0, b, 0, 200); // voice effect halves
    fx.renderNextBlock(b, 0, 200); // mono doubles, in 64-sample slices
    fx.renderMasterEffects(b);     // master halves

    // 200 samples make three full slices of 64 and a rest of 8.
    EXPECT_EQ(mono->slices, juce::Array<int>({ 64, 64, 64, 8 }));
    EXPECT_FLOAT_EQ(b.getSample(0, 199), 0.5f);
    EXPECT_FLOAT_EQ(b.getSample(1, 0), 0.5f);
    // The mono effect shows the level after its own stage, the chain the level after the master
    // effects.
    EXPECT_FLOAT_EQ(mono->getDisplayValues().outL, 1.0f);
    EXPECT_FLOAT_EQ(fx.getDisplayValues().outR, 0.5f);

    // A master stage that still ran would halve the buffer again, to 0.25.
    fx.setBypassed(true);
    fx.renderMasterEffects(b);
    EXPECT_FLOAT_EQ(b.getSample(0, 0), 0.5f);
}

TEST_F(Chains, AddingARoutableEffectTakesTheGeneratorsChannelCount)
{
    // Set before the effect is added, since the count is taken over at that moment.
    mc.root.getMatrix().setNumSourceChannels(6);
    auto g = new TestGain(&mc, "G");
    fx.getHandler()->add(g, nullptr);

    EXPECT_EQ(g->getMatrix().getNumSourceChannels(), 6);
    EXPECT_EQ(g->getMatrix().getNumDestinationChannels(), 6);
    EXPECT_EQ(g->getMatrix().getTargetProcessor(), &mc.root);
    // Compares pointers: the effect has to use the generator's own event buffer, not a copy.
    EXPECT_EQ(g->getOwnerEventBuffer(), mc.root.getEventBufferForMasterEffects());
}

TEST_F(Chains, WholeBlockProcessorsStayInFrontInTheirOrder)
{
    auto& h = *midi.getHandler();
    h.add(new TestTranspose(&mc, "W1", true), nullptr);
    h.add(new TestTranspose(&mc, "A"), nullptr);
    h.add(new TestTranspose(&mc, "B"), nullptr);
    h.add(new TestTranspose(&mc, "W2", true), nullptr);
    // W2 was added last but joins W1 in front, while A and B keep their order behind them.
    EXPECT_EQ(handlerOrder(h), juce::StringArray({ "W1", "W2", "A", "B" }));
    EXPECT_EQ(h.getProcessor(4), nullptr);

    // Removing and deleting leaves no stale whole-block entry: the next block runs fine.
    auto w2 = h.getProcessor(1);
    h.remove(w2, true);

    // The pointers are collected before the clear, because the handler cannot name its processors
    // afterwards and they still have to be deleted.
    juce::Array<Processor*> rest;
    for (int i = 0; i < h.getNumProcessors(); ++i)
        rest.add(h.getProcessor(i));

    h.clear();

    for (auto p : rest)
        delete p;

    MivoEventBuffer events;
    events.addEvent(note(60, 0));
    midi.processEventBuffer(events, 64);
    // With no processor left, the note passes through the chain.
    EXPECT_EQ(events.getNumEvents(), 1);
}

TEST_F(Chains, BypassedMidiChainPassesNotesAndIgnoresTimers)
{
    auto t = new TestTranspose(&mc, "T");
    // With this amount a processed note would come out as 72, so the 60 below proves that the
    // module was skipped.
    t->amount = 12;
    midi.getHandler()->add(t, nullptr);
    midi.setBypassed(true);

    MivoEventBuffer events;
    events.addEvent(note(60, 0));
    events.addEvent(MivoEvent::createTimerEvent(0, 8));
    midi.processEventBuffer(events, 64);

    // The note stays usable, but the timer event is marked as ignored, since no processor of a
    // bypassed chain may answer it.
    EXPECT_EQ(events[0].getNoteNumber(), 60);
    EXPECT_FALSE(events[0].isIgnored());
    EXPECT_TRUE(events[1].isIgnored());
    EXPECT_TRUE(t->seen.isEmpty());
}

TEST_F(Chains, TimerEventsOfBypassedProcessorsAreHiddenFromLaterOnes)
{
    auto owner = new TestTranspose(&mc, "TimerOwner");
    // The slot ties the module to the timer events created with the same number.
    owner->setTimerSlot(1);
    owner->setBypassed(true);
    auto later = new TestTranspose(&mc, "Later");
    midi.getHandler()->add(owner, nullptr);
    midi.getHandler()->add(later, nullptr);

    MivoEventBuffer events;
    events.addEvent(MivoEvent::createTimerEvent(1, 0));
    events.addEvent(MivoEvent::createTimerEvent(2, 8));
    midi.processEventBuffer(events, 64);

    EXPECT_TRUE(events[0].isIgnored());
    EXPECT_FALSE(events[1].isIgnored());
    // Slot 1 belongs to the bypassed owner, so its event never reaches the later module. Slot 2
    // has no bypassed owner and comes through; a timer event carries its slot as the channel.
    ASSERT_EQ(later->seen.size(), 1);
    EXPECT_EQ(later->seen[0].getChannel(), 2);
}

TEST_F(Chains, FutureEventsArriveInTheirBlockAndAreNotProcessedAgain)
{
    auto producer = new TestTranspose(&mc, "Producer");
    auto next = new TestTranspose(&mc, "Next");
    producer->setOwnerSynth(&mc.root); // what the MIDI factory does for the modules it creates
    midi.getHandler()->add(producer, nullptr);
    midi.getHandler()->add(next, nullptr);

    // On the first note the producer adds one 1.5 blocks ahead.
    producer->onEvent = [](TestTranspose& self, MivoEvent& e)
    {
        if (e.getNoteNumber() == 60)
        {
            auto later = note(72, 96);
            // The id shares nothing with those used below, so the later changes by id cannot hit
            // this note.
            later.setEventId(77);
            self.addEventToOwnerSynth(later);
        }
    };

    MivoEventBuffer block1;
    block1.addEvent(note(60, 0));
    midi.processEventBuffer(block1, 64);
    ASSERT_EQ(block1.getNumEvents(), 1);
    // The note at 96 lies beyond the 64 samples of this block and is kept by the chain, not put
    // into the block.
    EXPECT_EQ(midi.getFutureEvents().getNumEvents(), 1);

    MivoEventBuffer block2;
    midi.processEventBuffer(block2, 64);
    ASSERT_EQ(block2.getNumEvents(), 1);
    EXPECT_EQ(block2[0].getNoteNumber(), 72);
    // The first block used up 64 of the 96 samples, which leaves 32.
    EXPECT_EQ(block2[0].getTimestamp(), 32);
    // Both modules have seen only the first note. The deferred one enters its block without
    // passing through the processors again, otherwise the producer could defer it anew.
    EXPECT_EQ(producer->seen.size(), 1);
    EXPECT_EQ(next->seen.size(), 1);

    // A pending event can be moved; clamped at 0 with its flags kept.
    auto pending = note(50, 500);
    pending.setEventId(9);
    pending.setArtificialFlag();
    producer->addEventToOwnerSynth(pending);
    EXPECT_TRUE(producer->setPendingEventTimestamp(9, -5));
    // No pending event has the id 10, so nothing is moved and the call says so.
    EXPECT_FALSE(producer->setPendingEventTimestamp(10, 5));
    EXPECT_EQ(midi.getFutureEvents()[0].getTimestamp(), 0);
    EXPECT_TRUE(midi.getFutureEvents()[0].isArtificial());
}

TEST_F(Chains, ABlockAProcessorCannotTakeWaitsWholeForTheNextAndGoesFirstInItsOrder)
{
    auto whole = new TestTranspose(&mc, "Whole", true);
    auto first = new TestTranspose(&mc, "First");
    auto busy = new TestTranspose(&mc, "Busy");
    first->amount = 12;
    // The number of blocks the module will turn down before it accepts one.
    busy->refuseBlocks = 1;
    midi.getHandler()->add(whole, nullptr);
    midi.getHandler()->add(first, nullptr);
    midi.getHandler()->add(busy, nullptr);

    MivoEventBuffer block1;
    block1.addEvent(note(60, 10));
    block1.addEvent(note(62, 20));
    midi.processEventBuffer(block1, 64);

    // The chain asks its processors before it hands out events. First had accepted when Busy
    // refused, so First is ended again, no module sees a note, and both events are taken out of
    // the block and held.
    EXPECT_TRUE(block1.isEmpty()) << "nothing of the block sounds yet";
    EXPECT_EQ(midi.getNumHeldEvents(), 2);
    EXPECT_TRUE(first->seen.isEmpty());
    EXPECT_TRUE(busy->seen.isEmpty());
    EXPECT_EQ(first->numEnded, 1) << "a processor that had begun is ended again";
    EXPECT_EQ(busy->numEnded, 0);

    MivoEventBuffer block2;
    block2.addEvent(note(64, 0));
    block2.addEvent(note(65, 32));
    midi.processEventBuffer(block2, 64);

    // The late events come first, at the block's start, and every processor sees each once.
    ASSERT_EQ(block2.getNumEvents(), 4);
    // All four notes are transposed once by 12: 60, 62, 64 and 65 become 72, 74, 76 and 77. The
    // two held ones lose their times 10 and 20 and move to 0, while the block's own keep 0 and 32.
    const int expectedNotes[] = { 72, 74, 76, 77 };
    const int expectedTimes[] = { 0, 0, 0, 32 };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(block2[i].getNoteNumber(), expectedNotes[i]) << i;
        EXPECT_EQ(block2[i].getTimestamp(), expectedTimes[i]) << i;
    }

    EXPECT_EQ(first->seen.size(), 4);
    ASSERT_EQ(busy->seen.size(), 4);
    EXPECT_EQ(busy->seen[0].getNoteNumber(), 72);
    EXPECT_EQ(busy->seen[3].getNoteNumber(), 77);
    EXPECT_EQ(whole->seen.size(), 4);
    EXPECT_EQ(midi.getNumHeldEvents(), 0);
    EXPECT_EQ(first->numBegun, first->numEnded);
    // The refused attempt counts as begun but was never ended, hence the difference of one. First
    // was ended in both blocks, so its counts match.
    EXPECT_EQ(busy->numBegun, busy->numEnded + 1);
}

// Refused blocks pile up more events than a block holds: they wait, in order, and go out with the
// next blocks a share at a time; the blocks' own events never pass them.
TEST_F(Chains, HeldEventsBeyondABlocksRoomWaitForTheNextBlocksInTheirOrder)
{
    auto busy = new TestTranspose(&mc, "Busy");
    midi.getHandler()->add(busy, nullptr);

    // Runs on through all blocks of this test, so an id is also the event's place in the order of
    // arrival. Note numbers repeat after 128 events and could not serve for that.
    uint16_t nextId = 1;
    auto blockOf = [&nextId](int numEvents) {
        MivoEventBuffer b;

        for (int i = 0; i < numEvents; ++i)
        {
            auto e = note(nextId % 128, i * 64 / numEvents); // in time order, as a block holds them
            e.setEventId(nextId++);
            b.addEvent(e);
        }

        return b;
    };

    // The second refused block finds the first one's events all taken and its own behind them;
    // the third meets more held events than go out at once.
    busy->refuseBlocks = 3;

    // Each refused block comes back empty and its events join the store behind those already
    // waiting: 50, then 70, then 70 plus a full block.
    for (int n : { 50, 20, MivoEventBuffer::capacity })
    {
        auto block = blockOf(n);
        midi.processEventBuffer(block, 64);
        EXPECT_TRUE(block.isEmpty());
    }

    const int numHeld = 50 + 20 + MivoEventBuffer::capacity;
    EXPECT_EQ(midi.getNumHeldEvents(), numHeld);
    EXPECT_TRUE(busy->seen.isEmpty());

    int numBlocks = 0, numOut = 0;

    // Every block brings 10 new events that queue behind the held ones, so the store shrinks only
    // by the released share less those 10. The limit stops the loop if it does not shrink at all.
    while (midi.getNumHeldEvents() > 0 && numBlocks < 100)
    {
        auto block = blockOf(10);
        midi.processEventBuffer(block, 64);
        ++numBlocks;
        numOut += block.getNumEvents();

        // The largest possible output is a full share of held events together with the block's own
        // 10.
        EXPECT_LE(block.getNumEvents(), MidiProcessorChain::maxReleasedPerBlock + 10);

        if (numBlocks == 1)
        {
            ASSERT_EQ(block.getNumEvents(), MidiProcessorChain::maxReleasedPerBlock) << "the rest waits";
            EXPECT_EQ(block[0].getTimestamp(), 0);
            EXPECT_EQ(block[MidiProcessorChain::maxReleasedPerBlock - 1].getTimestamp(), 0);
        }
    }

    auto last = blockOf(3);
    midi.processEventBuffer(last, 64);
    numOut += last.getNumEvents();
    ASSERT_EQ(last.getNumEvents(), 3) << "nothing waits any more: the block's own events keep their times";
    // The second of three events sits at 1 * 64 / 3 = 21; a held event would have been moved to 0.
    EXPECT_EQ(last[1].getTimestamp(), 21);

    // The counter already points at the next free id, so one less is the number of events made.
    const int total = nextId - 1;
    EXPECT_EQ(numOut, total);
    EXPECT_EQ(midi.getNumLostHeldEvents(), 0);
    ASSERT_EQ(busy->seen.size(), total);

    for (int i = 0; i < total; ++i)
        ASSERT_EQ(busy->seen[i].getEventId(), i + 1) << "in the order of arrival";
}

TEST_F(Chains, AFullHeldStoreLosesTheNewestEventsAndCountsThem)
{
    auto busy = new TestTranspose(&mc, "Busy");
    midi.getHandler()->add(busy, nullptr);

    // The division rounds down, and the extra block makes sure the store overflows. If the store
    // took 1000 events and a block 256, this would give 4 blocks with 1024 events, of which 24 are
    // lost.
    const int numBlocks = MidiProcessorChain::heldEventCapacity / MivoEventBuffer::capacity + 1;
    busy->refuseBlocks = numBlocks;
    int id = 1;

    for (int b = 0; b < numBlocks; ++b)
    {
        MivoEventBuffer block;

        for (int i = 0; i < MivoEventBuffer::capacity; ++i)
        {
            auto e = note(60, i % 64);
            e.setEventId(uint16_t(id++));
            block.addEvent(e);
        }

        midi.processEventBuffer(block, 64);
    }

    EXPECT_EQ(midi.getNumHeldEvents(), MidiProcessorChain::heldEventCapacity);
    EXPECT_EQ(midi.getNumLostHeldEvents(), numBlocks * MivoEventBuffer::capacity - MidiProcessorChain::heldEventCapacity);

    // Empty blocks let the store drain without adding anything to it.
    for (int i = 0; i < 100 && midi.getNumHeldEvents() > 0; ++i)
    {
        MivoEventBuffer empty;
        midi.processEventBuffer(empty, 64);
    }

    ASSERT_EQ(busy->seen.size(), MidiProcessorChain::heldEventCapacity);
    EXPECT_EQ(busy->seen.getFirst().getEventId(), 1) << "the oldest are kept";
    // The ids start at 1, so the last one kept equals the capacity and everything after it was
    // dropped.
    EXPECT_EQ(busy->seen.getLast().getEventId(), MidiProcessorChain::heldEventCapacity);
}

// The future and held events of a prepared chain need no allocation on the audio thread; before
// preparation the chain answers as an empty one.
TEST_F(Chains, APreparedChainDefersAndHoldsEventsWithoutAllocating)
{
    auto producer = new TestTranspose(&mc, "Producer");
    auto busy = new TestTranspose(&mc, "Busy");
    producer->setOwnerSynth(&mc.root);
    // The modules note down each event they see. Room for that is reserved here, since growing the
    // arrays during the guarded blocks would count as an allocation of the chain.
    producer->seen.ensureStorageAllocated(8);
    busy->seen.ensureStorageAllocated(8);
    midi.getHandler()->add(producer, nullptr);
    midi.getHandler()->add(busy, nullptr);

    producer->onEvent = [](TestTranspose& self, MivoEvent& e)
    {
        if (e.getNoteNumber() == 60)
            self.addEventToOwnerSynth(note(72, 96));
    };

    EXPECT_EQ(midi.getNumHeldEvents(), 0);
    EXPECT_EQ(midi.getNumLostHeldEvents(), 0);
    EXPECT_FALSE(producer->setPendingEventTimestamp(1, 5)) << "nothing is pending";

    // Preparation has to come before the guarded part, as this is where the chain may allocate its
    // event stores.
    midi.prepareToPlay(48000.0, 64);
    // The buffers are built and filled before the guard starts, so it watches little more than the
    // processing itself.
    MivoEventBuffer block1, block2, block3;
    block1.addEvent(note(60, 0));
    block2.addEvent(note(62, 10));

    {
        RealtimeGuard guard;
        midi.processEventBuffer(block1, 64);
        // Set only after the first block, so that the producer gets note 60 and defers its event
        // before the refusal.
        busy->refuseBlocks = 1;
        midi.processEventBuffer(block2, 64);
        midi.processEventBuffer(block3, 64);

        // The report is compared only where the guard can work; the checks of the events below run
        // in any case.
        if (RealtimeGuard::isAvailable())
            EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    ASSERT_EQ(block1.getNumEvents(), 1);
    EXPECT_EQ(block1[0].getNoteNumber(), 60);

    // The refused block's own note waits; the deferred one still arrives in its block.
    ASSERT_EQ(block2.getNumEvents(), 1);
    EXPECT_EQ(block2[0].getNoteNumber(), 72);
    // Refusing a block holds back what still has to go through the processors. The deferred note
    // does not, so it arrives on time at 96 - 64 = 32.
    EXPECT_EQ(block2[0].getTimestamp(), 96 - 64);

    ASSERT_EQ(block3.getNumEvents(), 1);
    EXPECT_EQ(block3[0].getNoteNumber(), 62);
    // The note was at 10 in the refused block and now goes out late, at the start of this one.
    EXPECT_EQ(block3[0].getTimestamp(), 0);
    EXPECT_EQ(midi.getNumHeldEvents(), 0);
    EXPECT_EQ(midi.getFutureEvents().getNumEvents(), 0);
}

TEST_F(Chains, EmptyBufferWithoutFutureEventsReturnsAfterWholeBlockStep)
{
    auto w = new TestTranspose(&mc, "W", true);
    midi.getHandler()->add(w, nullptr);
    MivoEventBuffer events;
    midi.processEventBuffer(events, 64);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(w->seen.isEmpty());
    // No timer slot was set, and the empty run must not assign one.
    EXPECT_EQ(w->getTimerSlot(), -1);
}

TEST_F(Chains, LiveChainChangesNeverMeetTheRenderMidway)
{
    // Puts the generator on air first, so that every change below is made to a chain that counts
    // as playing.
    mc.root.setIsOnAir(true);
    fx.prepareToPlay(44100.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // The audio callback renders only while it holds the processing lock, as the controller's does.
    std::thread audio([&]()
    {
        juce::AudioSampleBuffer b(2, 256);

        while (! stop.load())
        {
            // Only tries the lock: while the chain is being changed the block is skipped, so the
            // audio thread never waits for the other one.
            const juce::ScopedTryLock sl(mc.getLock());

            if (! sl.isLocked())
                continue;

            fill(b);
            fx.renderNextBlock(b, 0, 256);
            fx.renderMasterEffects(b);
            ++blocks;
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        auto g = new TestGain(&mc, "G" + juce::String(i));
        fx.getHandler()->add(g, nullptr);
        // The sibling is a master effect and the new one a mono effect, so the insertion also runs
        // with a sibling from another list.
        fx.getHandler()->add(new TestMonoFx(&mc, "M" + juce::String(i)), g);

        // Keeps the chain at 6 modules and deletes from the front while audio runs. Mono effects
        // are listed before master effects, so they go first; once none is left, the oldest master
        // effect follows.
        while (fx.getHandler()->getNumProcessors() > 6)
            fx.getHandler()->remove(fx.getHandler()->getProcessor(0), true);
    }

    // Without this wait the changes could be over before the other thread has rendered, and the
    // test would prove nothing.
    while (blocks.load() < 10)
        juce::Thread::sleep(1);

    // The flag has to be set before the join, as the thread's loop ends only by it.
    stop = true;
    audio.join();
    EXPECT_EQ(fx.getHandler()->getNumProcessors(), 6);
    // A module added to a playing chain has to take over the on-air state.
    EXPECT_TRUE(fx.getAllEffects().getFirst()->isOnAir());
}

// A handler's listener lists are made by their first listener: changes before then reach nobody,
// first listeners added by several threads at once all stay, and each list hears only its own.
TEST_F(Chains, ListenersAddedFirstByManyThreadsAllHearTheChangesAfter)
{
    auto& h = *fx.getHandler();
    auto* early = new TestGain(&mc, "Early");
    h.add(early, nullptr);
    // Announces a change while neither kind of listener exists, which has to pass without effect.
    h.notifyPostEventListeners(EventType::ProcessorsReordered, nullptr);
    EXPECT_EQ(h.getNumListeners(), 0);

    constexpr int numThreads = 4;
    RecordingChainListener listeners[numThreads], post;
    std::vector<std::thread> threads;

    // The index is captured by value because it changes while the threads start. Each thread
    // registers its own listener, so they compete only for the handler's list.
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back([&h, &listeners, t] { EXPECT_TRUE(h.addListener(&listeners[t])); });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(h.getNumListeners(), numThreads);
    EXPECT_FALSE(h.addListener(&listeners[0])) << "a listener is listed once";
    EXPECT_TRUE(h.addPostEventListener(&post));

    auto* late = new TestGain(&mc, "Late");
    h.add(late, nullptr);
    h.notifyPostEventListeners(EventType::ProcessorsReordered, nullptr);

    for (const auto& l : listeners)
    {
        // A single event means that neither the early effect nor the reordering got here. The
        // reordering went to the post-event listeners, which in turn hear nothing of the added
        // effect.
        ASSERT_EQ(l.events.size(), 1);
        EXPECT_EQ(l.events[0], std::make_pair(EventType::ProcessorAdded, juce::String("Late")));
    }

    ASSERT_EQ(post.events.size(), 1);
    EXPECT_EQ(post.events[0].first, EventType::ProcessorsReordered);

    h.removeListener(&listeners[1]);
    EXPECT_EQ(h.getNumListeners(), numThreads - 1);
    h.clear();
    EXPECT_EQ(listeners[0].events.getLast().first, EventType::ChainCleared);
    // This listener was removed before the clear and still has only the event for "Late".
    EXPECT_EQ(listeners[1].events.size(), 1);

    delete early;
    delete late;
}
