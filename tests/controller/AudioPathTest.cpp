/*
 * Drives a test controller block by block as a plug-in host would, and checks the audio that comes
 * out, the MIDI that reaches the engine and the MIDI handed back. Blocks go through the
 * controller's block size adapter on a worker thread, while the chain logs the block lengths and
 * events it gets. The tests read those logs with take calls that also empty them, so a take
 * between two blocks decides what a later check sees. The later tests add a ticket or a held lock
 * to see what a block does while the engine is suspended or busy.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/TestSoundGenerator.h"
#include "controller/samples/SampleManager.h"

#include <thread>

using namespace mivo;
using test::TestController;
using test::TestSoundGenerator;
using KSH = MainController::KillStateHandler;

namespace
{
/** Plays the host: runs blocks through the adapter on its own thread. */
struct Host
{
    // Keeps a reference to the controller and hands it to the worker too, so the controller must
    // be declared before the host and outlive it.
    explicit Host(TestController& c) : mc(c), thread(c, "host audio") {}

    /** Runs one block of the given length; answers channel 0 of the output. */
    std::vector<float> block(int numSamples, juce::MidiBuffer midi = {})
    {
        std::vector<float> out;
        // The lambda works on locals by reference and the result is returned right after, so this
        // relies on runHere finishing the block before it returns.
        thread.runHere([&]() {
            juce::AudioBuffer<float> buffer(2, numSamples);
            // Input must not survive: the engine is an instrument.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 9.0f, numSamples);

            // The adapter also writes outgoing MIDI into the buffer it is given. Here that is the
            // by-value copy, which is dropped, so the tests of outgoing MIDI call process
            // themselves.
            mc.getBlockSizeAdapter().process(buffer, midi);
            out.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + numSamples);
            // Sticky: once one block has differing channels, the flag stays false for the rest of
            // the test, so a single check at the end covers every block.
            channelsMatch = channelsMatch && std::equal(out.begin(), out.end(), buffer.getReadPointer(1));
        });
        return out;
    }

    TestController& mc;
    test::TestWorker thread;
    bool channelsMatch = true;
};

// The list may be in any order: MidiBuffer sorts by position as events are added, and events at
// the same position keep the order they were listed in.
juce::MidiBuffer midiOf(std::initializer_list<std::pair<juce::MidiMessage, int>> list)
{
    juce::MidiBuffer m;
    for (auto& [msg, pos] : list)
        m.addEvent(msg, pos);
    return m;
}

// Compares exactly, without a tolerance, so even a very quiet remainder of a fade counts as sound.
// An empty vector passes.
bool allZero(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}
} // namespace

TEST(BlockSizeAdapter, HostBlocksBecomeEngineBlocksOfEightWithContiguousOutput)
{
    struct Case
    {
        int hostBlock;
        int numBlocks;
        std::vector<int> engineBlocks;
    };

    // An engine block covers what the leftover can't, rounded up to a multiple of 8. With 100: 104
    // are rendered and 4 left over, then the next block needs 96 and leaves none. With 5: 8 leaves
    // 3, the next needs 2 and renders 8, leaving 6; the third takes 5 of those, and the fourth
    // needs 4 more, so it renders 8 again.
    const Case cases[] = {
        { 100, 4, { 104, 96, 104, 96 } },
        { 1024, 1, { 512, 512 } },
        { 64, 2, { 64, 64 } },
        { 1001, 1, { 512, 496 } }, // split, then the odd tail renders ahead
        { 5, 4, { 8, 8, 8 } },     // the third block is served from leftover samples
    };

    for (const auto& c : cases)
    {
        // A new controller for each case, so that the pilot signal starts at sample 0 and no
        // leftover carries over.
        TestController mc;
        mc.chain.pilot = true;
        mc.getBlockSizeAdapter().prepareToPlay(48000.0, c.hostBlock);
        EXPECT_EQ(mc.getBlockSizeAdapter().wasBlockSizeRounded(), c.hostBlock % 8 != 0);

        Host host(mc);
        std::vector<float> all;

        for (int i = 0; i < c.numBlocks; ++i)
        {
            auto out = host.block(c.hostBlock);
            all.insert(all.end(), out.begin(), out.end());
        }

        EXPECT_EQ(mc.chain.takeBlockLengths(), c.engineBlocks) << "host block " << c.hostBlock;
        EXPECT_TRUE(host.channelsMatch);

        // The pilot's value depends on the running sample index, so a sample that is lost,
        // repeated or swapped at a block border shows up at its exact position. The assert stops
        // at the first one, as all later samples would probably differ too.
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(all[i], TestSoundGenerator::pilotValue(int64_t(i))) << "host block " << c.hostBlock << ", sample " << i;
    }
}

TEST(BlockSizeAdapter, MidiArrivesSortedOnTheRasterInsideTheRenderedBlock)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 1024);
    Host host(mc);

    // A long block is split: the event at 700 arrives in the second half at 188, aligned to 184.
    host.block(1024, midiOf({ { juce::MidiMessage::noteOn(1, 60, 1.0f), 700 },
                              { juce::MidiMessage::noteOn(1, 61, 1.0f), 13 },
                              { juce::MidiMessage::noteOn(1, 62, 1.0f), 3 } }));

    auto received = mc.chain.takeReceived();
    ASSERT_EQ(received.size(), 3u);
    // The events were passed in as 700, 13, 3 and must arrive by time. On the raster of 8,
    // position 3 becomes 0 while 13 becomes 16, so the alignment is not a plain rounding down.
    EXPECT_EQ(received[0].block, 0);
    EXPECT_EQ(received[0].event.getNoteNumber(), 62);
    EXPECT_EQ(received[0].event.getTimestamp(), 0);
    EXPECT_EQ(received[1].event.getNoteNumber(), 61);
    EXPECT_EQ(received[1].event.getTimestamp(), 16);
    EXPECT_EQ(received[2].block, 1);
    EXPECT_EQ(received[2].event.getTimestamp(), 184);

    // Odd host blocks: every event stays on the raster, inside the block and in time order.
    TestController odd;
    odd.getBlockSizeAdapter().prepareToPlay(44100.0, 100);
    Host oddHost(odd);
    // The fixed seed gives the same events on every run, so a failure can be repeated.
    juce::Random rng(42);

    for (int b = 0; b < 20; ++b)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < 6; ++i)
            midi.addEvent(juce::MidiMessage::noteOn(1, 40 + rng.nextInt(40), 0.5f), rng.nextInt(100));
        oddHost.block(100, midi);
    }

    const auto events = odd.chain.takeReceived();
    // 20 blocks of 6 events each: none may be dropped or doubled when it is moved to the raster.
    EXPECT_EQ(events.size(), 120u);

    for (size_t i = 0; i < events.size(); ++i)
    {
        const int t = events[i].event.getTimestamp();
        EXPECT_EQ(t % 8, 0);
        // Host blocks of 100 render 104 and 96 samples in turn. An event at host position 99 that
        // lands in a block of 96 must therefore end up at 88 or earlier.
        EXPECT_LT(t, events[i].blockLength);

        // Timestamps count from the start of their engine block, so the order can only be compared
        // within one block.
        if (i > 0 && events[i - 1].block == events[i].block)
            EXPECT_LE(events[i - 1].event.getTimestamp(), t);
    }
}

TEST(BlockSizeAdapter, MidiOfBlocksServedFromLeftoverIsRenderedNext)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 5);
    Host host(mc);

    host.block(5);
    host.block(5);
    // Two engine blocks of 8 make 16 samples, of which the host took 10.
    EXPECT_EQ(mc.getBlockSizeAdapter().getNumLeftoverSamples(), 6);

    // Served wholly from the leftover: nothing renders, the note waits.
    host.block(5, midiOf({ { juce::MidiMessage::noteOn(1, 64, 1.0f), 2 } }));
    EXPECT_EQ(mc.chain.takeBlockLengths().size(), 2u);
    EXPECT_TRUE(mc.chain.takeReceived().empty());

    host.block(5);
    const auto received = mc.chain.takeReceived();
    ASSERT_EQ(received.size(), 1u);
    // The index is 0 although this is the third engine block, because the logs were emptied after
    // the first two.
    EXPECT_EQ(received[0].block, 0);
    EXPECT_TRUE(received[0].event.isNoteOn());
    EXPECT_EQ(received[0].event.getNoteNumber(), 64);
}

TEST(BlockSizeAdapter, UnpreparedControllerOutputsSilence)
{
    TestController mc;
    Host host(mc);
    auto out = host.block(128, midiOf({ { juce::MidiMessage::noteOn(1, 60, 1.0f), 0 } }));
    // The host fills its buffer with 9.0 beforehand, so zeros prove that the buffer was cleared
    // and not just left alone.
    EXPECT_TRUE(allZero(out));
    EXPECT_TRUE(mc.chain.takeBlockLengths().empty());
}

// A worker's ticket fades the voices out and silences the output until it is returned;
// note-offs that came in meanwhile are played afterwards.
TEST(AudioPath, TicketSilencesOutputAndKeepsNoteOffs)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 64);
    Host host(mc);
    test::TestWorker worker(mc, "Sample Loading Thread");
    // Registers the worker as the sample loading thread, the role in which it takes and returns
    // the ticket below.
    mc.getKillStateHandler().setWorkerQueue(KSH::SampleLoadingThread, &worker);

    auto first = host.block(64, midiOf({ { juce::MidiMessage::noteOn(1, 60, 1.0f), 0 },
                                         { juce::MidiMessage::noteOn(1, 67, 1.0f), 0 } }));
    // Two held notes, each adding one voice level.
    EXPECT_FLOAT_EQ(first[10], 2 * TestSoundGenerator::voiceLevel);

    SuspendHelpers::ScopedTicket ticket;
    worker.runHere([&]() { ticket = SuspendHelpers::ScopedTicket(&mc); });
    ASSERT_TRUE(ticket.isValid());

    // The voices release over 64 samples, then the output is silent.
    auto fading = host.block(64);
    EXPECT_GT(fading[0], 0.0f);
    EXPECT_EQ(mc.chain.numKills.load(), 1);
    host.block(64);
    EXPECT_EQ(mc.getKillStateHandler().getState(), KSH::VoicesSuspended);

    // With the pilot on, the generator sounds without any voice. The silence below thus comes from
    // the suspended engine and not from the voices having ended.
    mc.chain.pilot = true;
    auto silent = host.block(64, midiOf({ { juce::MidiMessage::noteOff(1, 60), 10 },
                                          { juce::MidiMessage::noteOn(1, 72, 1.0f), 20 },
                                          { juce::MidiMessage::noteOn(1, 67, 0.0f), 30 } }));
    EXPECT_TRUE(allZero(silent));
    EXPECT_TRUE(allZero(host.block(64)));
    // Drops the note-ons logged by the first block, so that the list read after the resume holds
    // only what was kept back.
    mc.chain.takeReceived();

    worker.runHere([&]() { ticket.release(); });
    auto resumed = host.block(64);
    EXPECT_EQ(mc.chain.numResets.load(), 1);
    EXPECT_FALSE(allZero(resumed));

    const auto received = mc.chain.takeReceived();
    // The note-on with velocity 0 counts as a note-off and is kept, while the real note-on for 72
    // is dropped: a note started during the silence doesn't sound late.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].event.isNoteOff());
    EXPECT_EQ(received[0].event.getNoteNumber(), 60);
    EXPECT_TRUE(received[1].event.isNoteOff());
    EXPECT_EQ(received[1].event.getNoteNumber(), 67);

    // The worker is declared after the controller and so destroyed first; without this the
    // controller would keep a pointer to a dead worker.
    mc.getKillStateHandler().setWorkerQueue(KSH::SampleLoadingThread, nullptr);
}

// A block that meets a busy processing lock is silent, but its note-offs are not lost.
TEST(AudioPath, BusyProcessingLockKeepsNoteOffs)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 64);
    Host host(mc);

    host.block(64, midiOf({ { juce::MidiMessage::noteOn(1, 60, 1.0f), 0 } }));
    mc.chain.takeReceived();

    {
        // Held by the test thread while the block runs on the host's own thread, which is what
        // makes the lock busy for it.
        ScopedEngineLock sl(mc, LockHelpers::AudioLock);
        auto out = host.block(64, midiOf({ { juce::MidiMessage::noteOff(1, 60), 8 } }));
        EXPECT_TRUE(allZero(out));
        EXPECT_EQ(mc.getCpuUsage(), 0.0f);
    }

    auto out = host.block(64);
    const auto received = mc.chain.takeReceived();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].event.isNoteOff());
    // The note-off came at 8 in the silent block. That time has passed, so it is played at the
    // very start of the next one.
    EXPECT_EQ(received[0].event.getTimestamp(), 0);
    EXPECT_FLOAT_EQ(out[0], TestSoundGenerator::voiceLevel); // the release starts at once
    EXPECT_LT(out[32], out[0]);
}

// Another thread holds the processing lock for a moment while a block is asked for (the message thread
// deleting a replaced tree's modules, say): real time renders that block silent and goes on; an offline
// bounce waits for the lock and plays the block's note.
TEST(AudioPath, AnOfflineBlockWaitsOutAShortHoldOfTheProcessingLock)
{
    for (const bool offline : { false, true })
    {
        TestController mc;
        mc.getBlockSizeAdapter().prepareToPlay(48000.0, 64);
        mc.getSampleManager().setNonRealtime(offline);
        Host host(mc);

        std::atomic<bool> held { false };
        std::atomic<double> releasing { 0.0 };
        std::thread holder([&]() {
            ScopedEngineLock sl(mc, LockHelpers::AudioLock);
            held = true;
            juce::Thread::sleep(50);
            // Taken while the lock is still held, since the scoped lock ends after this statement.
            // A block that waited for the lock can't finish before this time.
            releasing = juce::Time::getMillisecondCounterHiRes();
        });

        // The block must not start before the holder really has the lock, or it would meet a free
        // lock and prove nothing.
        while (! held.load())
            juce::Thread::sleep(1);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto out = host.block(64, midiOf({ { juce::MidiMessage::noteOn(1, 60, 1.0f), 0 } }));
        const auto end = juce::Time::getMillisecondCounterHiRes();
        const auto waited = end - start;
        // Joined before the checks, so that the releasing time has its final value when it is
        // read.
        holder.join();

        if (offline)
        {
            EXPECT_FLOAT_EQ(out[0], TestSoundGenerator::voiceLevel);
            EXPECT_FLOAT_EQ(out[63], TestSoundGenerator::voiceLevel);
            // However late this thread saw the hold begin, the block ended only after the lock was given back.
            EXPECT_GE(end, releasing.load());
        }
        else
        {
            EXPECT_TRUE(allZero(out)) << "a real-time block never waits for the lock";
            // The lock is held for 50 ms, so a block that sat out the hold would normally take
            // longer than this limit.
            EXPECT_LT(waited, 40.0);
        }

        EXPECT_EQ(mc.getKillStateHandler().getNumRefusedLocks(), 0) << offline;
    }
}

TEST(AudioPath, AllNotesOffEndsThePastAndKeepsTheBlocksOwnNotes)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 480);
    Host host(mc);

    // As after a state restore: the request is served by the first block, whose notes still play.
    mc.allNotesOff();
    host.block(480, midiOf({ { juce::MidiMessage::noteOn(1, 60, 1.0f), 0 }, { juce::MidiMessage::noteOn(1, 62, 1.0f), 104 } }));

    const auto received = mc.chain.takeReceived();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_TRUE(received[0].event.isAllNotesOff()) << "first, before the note at the same time";
    EXPECT_EQ(received[0].event.getChannel(), 1);
    EXPECT_EQ(received[0].event.getTimestamp(), 0);
    EXPECT_TRUE(received[1].event.isNoteOn());
    EXPECT_EQ(received[1].event.getNoteNumber(), 60);
    EXPECT_EQ(received[1].event.getTimestamp(), 0);
    EXPECT_TRUE(received[2].event.isNoteOn());
    EXPECT_EQ(received[2].event.getNoteNumber(), 62);
    EXPECT_EQ(received[2].event.getTimestamp(), 104);
    EXPECT_TRUE(mc.takeMidiInputSeen());
    // Asking clears the flag, so a second call without a new block answers false.
    EXPECT_FALSE(mc.takeMidiInputSeen());

    host.block(480);
    EXPECT_FALSE(mc.takeMidiInputSeen());
    EXPECT_TRUE(mc.chain.takeReceived().empty());
    // Two blocks of 480 samples at 48000 Hz: 960 / 48000 = 0.02 seconds.
    EXPECT_NEAR(mc.getUptime(), 0.02, 1e-9);
    EXPECT_EQ(mc.getCurrentBlockLength(), 480);
}

TEST(AudioPath, OutgoingMidiReachesTheHostInItsBlock)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 64);

    auto e = MivoEvent(juce::MidiMessage::noteOn(2, 50, uint8_t(100)));
    // Beyond the first block of 64, so the event has to wait for the second and comes out at 80 -
    // 64 = 16.
    e.setTimestamp(80);
    mc.addOutgoingMidiEvent(e);

    juce::MidiBuffer collected[2];
    test::TestWorker host(mc, "host audio");
    // The same buffer is input and output: it goes in empty and holds the outgoing events
    // afterwards.
    for (auto& m : collected)
        host.runHere([&]() {
            juce::AudioBuffer<float> buffer(2, 64);
            mc.getBlockSizeAdapter().process(buffer, m);
        });

    EXPECT_TRUE(collected[0].isEmpty());
    ASSERT_EQ(collected[1].getNumEvents(), 1);
    const auto meta = *collected[1].begin();
    EXPECT_EQ(meta.samplePosition, 16);
    EXPECT_TRUE(meta.getMessage().isNoteOn());
    EXPECT_EQ(meta.getMessage().getChannel(), 2);
}

TEST(AudioPath, SplitHostBlocksReturnTheOutgoingMidiOfEveryPartAndNotTheInput)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 512);

    // One event for each half of a 1024-sample host block that is rendered as 512 + 512.
    for (const int time : { 100, 600 })
    {
        auto e = MivoEvent(juce::MidiMessage::controllerEvent(1, 7, 64));
        e.setTimestamp(time);
        mc.addOutgoingMidiEvent(e);
    }

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, uint8_t(100)), 10);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 700);

    test::TestWorker host(mc, "host audio");
    host.runHere([&]() {
        juce::AudioBuffer<float> buffer(2, 1024);
        mc.getBlockSizeAdapter().process(buffer, midi);
    });

    std::vector<int> positions;
    for (const auto meta : midi)
    {
        EXPECT_TRUE(meta.getMessage().isController()) << "the host's own input came back";
        positions.push_back(meta.samplePosition);
    }

    // The event at 600 belongs to the second half, 88 samples in, and must be given back at its
    // position in the whole host block. The input notes at 10 and 700 must be gone.
    EXPECT_EQ(positions, (std::vector<int> { 100, 600 }));
}
