/*
 * Records known signals with the recorder node and checks its state, its write position and what
 * ends up in the bound audio-file slot. Processing a block writes samples and moves the state from
 * Recording to Finished, while a tick of the UI updater resizes the buffer, copies a finished
 * recording into the slot and returns the state to Idle. A test therefore has to tick after
 * changing the length and again before it reads the file. RecorderRig does the setup and the first
 * tick, and Counter supplies samples that identify themselves.
 */
#include "DataNodeTestHelpers.h"
#include "dsp_network/nodes/file/RecorderNode.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
/** A recorder bound to an empty audio-file object with a UI updater, as a network sets it up. */
struct RecorderRig
{
    // A new length takes effect at the next tick, hence the tick at the end. The buffer gets
    // sampleRate * lengthMs / 1000 samples, for example 10000 * 10 / 1000 = 100.
    RecorderRig(double sampleRate, int numChannels, double lengthMs)
    {
        file->setUpdater(&updater);
        bindData(rig.node, file.get());
        rig.prepare(sampleRate, 512, numChannels);
        rig.set("RecordingLength", lengthMs);
        tick();
    }

    /** One tick of the UI updater: the recorder resizes and hands over there. */
    void tick() { updater.timerCallback(); }

    core::recorder& obj() { return rig.obj(); }

    // Members are destroyed in reverse order: the node goes first, then this reference to the
    // file, and the updater they use goes last.
    mivo::PooledUIUpdater updater;
    mivo::MultiChannelAudioBuffer::Ptr file { new mivo::MultiChannelAudioBuffer() };
    NodeRig<core::recorder> rig;
};

/** Consecutive sample numbers (scaled), so a recording shows exactly which samples it kept. */
struct Counter
{
    void fill(Block& b)
    {
        // next runs on across calls, so consecutive blocks join without a gap. Dividing by 65536,
        // a power of two, is exact in float for these counts, and each further channel lies 1.0
        // lower.
        for (int i = 0; i < b.numSamples; ++i, ++next)
            for (int c = 0; c < b.numChannels; ++c)
                b.at(c, i) = (float) next / 65536.0f - (float) c;
    }

    int next = 0;
};
} // namespace

TEST(FileRecorder, OneSecondAtFortyEightKiloHertzIsHandedOverAsTheInternalRecording)
{
    RecorderRig r(48000.0, 2, 1000.0);
    ASSERT_EQ(r.obj().getBufferLength(), 48000);

    r.rig.set("State", 1.0);
    Counter counter;
    Block b(2, 512);
    int blocks = 0;

    {
        RealtimeGuard guard;

        // The limit of 200 blocks ends the loop if the state does not leave Recording.
        while (r.obj().getState() == core::recorder::Recording && blocks < 200)
        {
            counter.fill(b);
            b.processWith(r.rig.node);
            ++blocks;
        }

        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    EXPECT_EQ(r.obj().getState(), core::recorder::Finished);
    // Rounded up: 48000 / 512 = 93.75, so 94 blocks are needed, and the last 128 samples of the
    // 94th no longer fit.
    EXPECT_EQ(blocks, (48000 + 511) / 512);
    // Finished only marks the recording as complete; the slot stays empty until the tick.
    EXPECT_EQ(r.file->toBase64String(), "");

    r.tick();

    EXPECT_EQ(r.obj().getState(), core::recorder::Idle);
    EXPECT_EQ(r.file->toBase64String(), "{INTERNAL}");
    EXPECT_EQ(r.file->getSampleRate(), 48000.0);
    EXPECT_EQ(r.file->getCurrentRange(), juce::Range<int>(0, 48000));

    const auto& recorded = r.file->getWholeBuffer();
    ASSERT_EQ(recorded.getNumSamples(), 48000);
    ASSERT_EQ(recorded.getNumChannels(), 2);
    EXPECT_FLOAT_EQ(recorded.getSample(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(recorded.getSample(0, 47999), 47999.0f / 65536.0f);
    // Index 12345 falls inside the 25th block, so this also shows that blocks are joined in order
    // and channels kept apart.
    EXPECT_FLOAT_EQ(recorded.getSample(1, 12345), 12345.0f / 65536.0f - 1.0f);
}

TEST(FileRecorder, RecordingNeitherAllocatesNorLocks)
{
    RecorderRig r(48000.0, 2, 100.0);
    r.rig.set("State", 1.0);
    Block b(2, 512, 0.25f);

    RealtimeGuard guard;

    // 100 ms are 4800 samples and four blocks are 2048, so the guard sees plain recording without
    // the finish.
    for (int i = 0; i < 4; ++i)
        b.processWith(r.rig.node);

    EXPECT_EQ(guard.report(), RealtimeReport {});
}

TEST(FileRecorder, AHundredSampleRecordingFinishesInTheSecondBlockOfSixtyFour)
{
    RecorderRig r(10000.0, 1, 10.0);
    ASSERT_EQ(r.obj().getBufferLength(), 100);
    r.rig.set("State", 1.0);

    Block b(1, 64, 0.5f);
    b.processWith(r.rig.node);
    EXPECT_EQ(r.obj().getState(), core::recorder::Recording);
    EXPECT_EQ(r.obj().getPosition(), 64);

    // 64 + 64 passes 100, so the first 36 samples of this block complete the recording.
    b.processWith(r.rig.node);
    EXPECT_EQ(r.obj().getState(), core::recorder::Finished);
    EXPECT_EQ(b.at(0, 63), 0.5f); // the signal passes

    // Further blocks are not recorded until the hand-over.
    b.processWith(r.rig.node);
    EXPECT_EQ(r.obj().getState(), core::recorder::Finished);

    r.tick();
    EXPECT_EQ(r.file->getWholeBuffer().getNumSamples(), 100);
    EXPECT_EQ(r.obj().getState(), core::recorder::Idle);
}

TEST(FileRecorder, StoppingDuringARecordingRewindsWithoutTouchingTheSlot)
{
    RecorderRig r(10000.0, 2, 10.0);
    r.rig.set("State", 1.0);

    Block b(2, 64, 0.5f);
    b.processWith(r.rig.node);
    r.rig.set("State", 0.0);

    EXPECT_EQ(r.obj().getState(), core::recorder::Idle);
    EXPECT_EQ(r.obj().getPosition(), 0);

    // Processed while Idle, so neither this block nor the 64 samples recorded before reach the
    // slot at the tick.
    b.processWith(r.rig.node);
    r.tick();
    EXPECT_EQ(r.file->toBase64String(), "");
    EXPECT_EQ(r.file->getWholeBuffer().getNumSamples(), 0);
}

TEST(FileRecorder, AFinishedRecordingIsHandedOverBeforeANewOneMayStart)
{
    RecorderRig r(10000.0, 1, 10.0);
    r.rig.set("State", 1.0);

    // One block of 100 samples fills the 10 ms buffer exactly. The values 0.25 and 0.75 tell which
    // take was handed over.
    Block first(1, 100, 0.25f);
    first.processWith(r.rig.node);
    ASSERT_EQ(r.obj().getState(), core::recorder::Finished);

    // Re-arming before the hand-over is ignored, so the copy reads a buffer nobody writes.
    r.rig.set("State", 0.0);
    r.rig.set("State", 1.0);
    Block second(1, 100, 0.75f);
    second.processWith(r.rig.node);

    r.tick();
    EXPECT_FLOAT_EQ(r.file->getWholeBuffer().getSample(0, 99), 0.25f);
    EXPECT_EQ(r.obj().getState(), core::recorder::Idle);

    // Now a new recording starts and is handed over in its turn.
    r.rig.set("State", 1.0);
    second.processWith(r.rig.node);
    r.tick();
    EXPECT_FLOAT_EQ(r.file->getWholeBuffer().getSample(0, 99), 0.75f);
}

TEST(FileRecorder, ResizingWhileTheAudioThreadRecordsNeverWritesOutsideTheBuffer)
{
    RecorderRig r(48000.0, 2, 50.0);
    std::atomic<bool> running { true };
    std::atomic<int> finished { 0 };

    // This thread is the audio side: it starts a recording whenever it finds the state Idle, while
    // the main thread changes the length and ticks. A block of 480 samples is longer than some of
    // the buffers (1 ms is 48 samples) and shorter than others, so the end of the buffer falls at
    // different places in a block.
    std::thread audio([&]
    {
        Block b(2, 480, 0.5f);

        while (running)
        {
            if (r.obj().getState() == core::recorder::Idle)
                r.rig.set("State", 1.0);

            b.processWith(r.rig.node);

            // Counts blocks that end in Finished, so a recording that waits for its tick can count
            // more than once.
            if (r.obj().getState() == core::recorder::Finished)
                ++finished;
        }
    });

    const double lengths[] = { 5.0, 200.0, 1.0, 0.0, 33.3, 2000.0, 10.0 };

    // Until the audio thread has finished a few recordings (at most five seconds); ends on 10 ms.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    // Runs at least 42 rounds, six passes over the seven lengths. After that it leaves at a
    // multiple of 7, when the last length used was 10 ms, or at the deadline.
    for (int round = 0; round < 42 || ((finished < 3 || round % 7 != 0) && juce::Time::getMillisecondCounter() < deadline); ++round)
    {
        r.rig.set("RecordingLength", lengths[round % 7]);
        r.tick();
        EXPECT_LE(r.obj().getPosition(), r.obj().getBufferLength());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // The deadline can end the loop on another length, so 10 ms is set again: 48000 * 0.010 = 480
    // samples.
    r.rig.set("RecordingLength", 10.0);
    r.tick();

    running = false;
    // Joined before the last tick, so no block is recorded during it, and before the locals that
    // the lambda refers to go away.
    audio.join();
    r.tick();

    EXPECT_GT(finished.load(), 0);
    EXPECT_EQ(r.obj().getBufferLength(), 480);
}

TEST(FileRecorder, WithoutAnUpdaterNothingIsSizedOrHandedOver)
{
    NodeRig<core::recorder> rig;
    mivo::MultiChannelAudioBuffer::Ptr file = new mivo::MultiChannelAudioBuffer();
    bindData(rig.node, file.get());
    rig.prepare(48000.0, 512, 2);
    rig.set("RecordingLength", 10.0);
    rig.set("State", 1.0);

    EXPECT_FALSE(rig.obj().hasUpdater());
    Block b(2, 512, 0.5f);
    b.processWith(rig.node);

    // The tick that sizes the buffer does not come, so the length stays 0. The state stays
    // Recording, as the block could not complete anything.
    EXPECT_EQ(rig.obj().getBufferLength(), 0);
    EXPECT_EQ(rig.obj().getState(), core::recorder::Recording);
    EXPECT_EQ(file->toBase64String(), "");
}

TEST(FileRecorder, RecordingSlotsDoNotOfferMultiSampleSources)
{
    RecorderRig r(48000.0, 2, 10.0);
    const auto disabled = r.file->getDisabledXYZProviders();
    EXPECT_TRUE(disabled.contains("SampleMap"));
    EXPECT_TRUE(disabled.contains("SFZ"));
}
