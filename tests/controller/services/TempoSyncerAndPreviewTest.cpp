/*
 * Exercises a tempo syncer that stores tempo and transport state and forwards changes to
 * registered nodes, and a preview handler that adds a buffer to the audio output. A node gets the
 * stored state on registration and afterwards hears only of changes, apart from resyncs, which are
 * passed on each time. The preview tests render blocks by hand with processPreview. The
 * notification that follows the end of a preview arrives later, so the tests pump messages until
 * it is there.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/TestSoundGenerator.h"
#include "controller/services/BufferPreview.h"
#include "controller/services/DllBoundaryTempoSyncer.h"

#include <cmath>
#include <thread>
#include <vector>

using namespace mivo;
using snex::Types::DllBoundaryTempoSyncer;
using KSH = MainController::KillStateHandler;

namespace
{
// Records the calls in the order they arrive. The vectors have no lock, so a node of this type
// must get its calls from one thread at a time.
struct Node : public TempoListener
{
    void tempoChanged(double t) override { tempos.push_back(t); }
    void onTransportChange(bool p, double ppq) override { transport.push_back({ p, ppq }); }
    void onResync(double ppq) override { resyncs.push_back(ppq); }

    std::vector<double> tempos;
    std::vector<std::pair<bool, double>> transport;
    std::vector<double> resyncs;
};

// Called from the audio thread and from the registering thread at once.
struct CountingNode : public TempoListener
{
    void tempoChanged(double) override { ++numTempoCalls; }
    std::atomic<int> numTempoCalls { 0 };
};

struct PreviewRecorder : public BufferPreviewListener
{
    void previewStateChanged(bool playing, const juce::AudioBuffer<float>& b) override
    {
        // Both lists grow by one per call, so the last state and the last length belong to the
        // same notification.
        states.push_back(playing);
        lengths.push_back(b.getNumSamples());
    }

    std::vector<bool> states;
    std::vector<int> lengths;
};

// Sample i holds the value i on each channel, so an output value shows the position it was read
// from: 1.5 means halfway between samples 1 and 2.
juce::AudioBuffer<float> ramp(int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> b(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(c, i, float(i));
    return b;
}
} // namespace

TEST(DllBoundaryTempoSyncer, RegistrationSendsTheStoredStateAndForwardsOnlyChanges)
{
    DllBoundaryTempoSyncer s;
    Node n;

    ASSERT_TRUE(s.registerItem(&n));
    ASSERT_TRUE(s.registerItem(&n)); // no second entry, but the initial calls again
    EXPECT_EQ(s.getNumRegistered(), 1);
    // A new syncer holds a tempo of 120 and a stopped transport, and each of the two registrations
    // sends both.
    EXPECT_EQ(n.tempos, (std::vector<double> { 120.0, 120.0 }));
    ASSERT_EQ(n.transport.size(), 2u);
    EXPECT_FALSE(n.transport[0].first);
    n.tempos.clear();
    n.transport.clear();

    // 120 equals the stored tempo and is not forwarded, 140 is. The second identical transport
    // call is dropped as well, while both resyncs arrive.
    s.tempoChanged(120.0);
    s.tempoChanged(140.0);
    s.onTransportChange(true, 4.0);
    s.onTransportChange(true, 4.0);
    s.onResync(4.0);
    s.onResync(4.0);
    EXPECT_EQ(n.tempos, (std::vector<double> { 140.0 }));
    EXPECT_EQ(n.transport.size(), 1u);
    EXPECT_EQ(n.resyncs.size(), 2u);

    s.deregisterItem(&n);
    EXPECT_EQ(s.getNumRegistered(), 0);
    s.tempoChanged(90.0);
    EXPECT_EQ(n.tempos.size(), 1u);
}

TEST(DllBoundaryTempoSyncer, RemovalMovesTheLastEntryAndTheTableRefusesPastItsLimit)
{
    DllBoundaryTempoSyncer s;
    std::vector<std::unique_ptr<Node>> nodes;
    // One node more than the table can hold; the last one is left over to be refused.
    for (int i = 0; i < DllBoundaryTempoSyncer::maxNumListeners + 1; ++i)
        nodes.push_back(std::make_unique<Node>());

    for (int i = 0; i < DllBoundaryTempoSyncer::maxNumListeners; ++i)
        ASSERT_TRUE(s.registerItem(nodes[size_t(i)].get()));

    auto& extra = *nodes.back();
    // A refused node gets no initial calls either, so its tempo list stays empty.
    EXPECT_FALSE(s.registerItem(&extra));
    EXPECT_TRUE(extra.tempos.empty());
    EXPECT_EQ(s.getNumRegistered(), 255);

    // The last entry, node 254, takes over slot 3 and the count drops from 255 to 254. Node 3
    // keeps the 120 from its registration because the change to 100 no longer reaches it, and the
    // free place lets the extra node in.
    s.deregisterItem(nodes[3].get());
    EXPECT_EQ(s.getNumRegistered(), 254);
    s.tempoChanged(100.0);
    EXPECT_EQ(nodes[3]->tempos.back(), 120.0);
    EXPECT_EQ(nodes[254]->tempos.back(), 100.0); // moved into the gap, still served
    EXPECT_TRUE(s.registerItem(&extra));
}

TEST(DllBoundaryTempoSyncer, ChangesBeforeAnyRegistrationAreKeptForTheFirstNode)
{
    DllBoundaryTempoSyncer s;
    Node n;

    // Without nodes these calls only update the stored state. The resync replaces position 8 with
    // 9, so the first node gets one transport call with true and 9 but no resync call.
    // Deregistering an unknown node changes nothing.
    s.tempoChanged(90.0);
    s.onTransportChange(true, 8.0);
    s.onResync(9.0);
    s.deregisterItem(&n);
    EXPECT_EQ(s.getNumRegistered(), 0);

    ASSERT_TRUE(s.registerItem(&n));
    EXPECT_EQ(n.tempos, (std::vector<double> { 90.0 }));
    ASSERT_EQ(n.transport.size(), 1u);
    EXPECT_TRUE(n.transport[0].first);
    EXPECT_EQ(n.transport[0].second, 9.0);
    EXPECT_TRUE(n.resyncs.empty());
}

// Two threads that register the first nodes at once: both nodes are kept and served.
TEST(DllBoundaryTempoSyncer, FirstRegistrationsFromTwoThreadsAtOnceAreBothKept)
{
    // Only the first registrations of a syncer are of interest here, so each round needs a new
    // one. The repetition gives the two threads more chances to overlap.
    for (int round = 0; round < 50; ++round)
    {
        DllBoundaryTempoSyncer s;
        Node a, b;
        std::atomic<int> ready { 0 };
        std::atomic<bool> go { false };

        // Each thread reports that it is running and then spins until go is set. Otherwise the
        // first thread could finish its registration before the second has even started.
        auto registerWhenBothRun = [&](Node& n) {
            ++ready;

            while (! go.load())
                std::this_thread::yield();

            EXPECT_TRUE(s.registerItem(&n));
        };

        std::thread first([&] { registerWhenBothRun(a); });
        std::thread second([&] { registerWhenBothRun(b); });

        while (ready.load() < 2)
            std::this_thread::yield();

        go.store(true);
        first.join();
        second.join();

        ASSERT_EQ(s.getNumRegistered(), 2) << round;
        // In round 20 this is 120, the tempo already stored, so nothing is forwarded. The checks
        // below still hold because the registration itself sent 120.
        s.tempoChanged(100.0 + round);
        EXPECT_EQ(a.tempos.back(), 100.0 + round) << round;
        EXPECT_EQ(b.tempos.back(), 100.0 + round) << round;
    }
}

TEST(DllBoundaryTempoSyncer, ForwardingOnAudioThreadWhileNodesRegister)
{
    DllBoundaryTempoSyncer s;
    std::vector<std::unique_ptr<CountingNode>> nodes;
    for (int i = 0; i < 100; ++i)
        nodes.push_back(std::make_unique<CountingNode>());

    std::atomic<int> ticks { 0 };
    // Switches between 100 and 101 on each tick, because a repeated tempo would not be forwarded
    // and the node table would not be walked.
    test::CallbackThread audio("audio", [&] { s.tempoChanged(100.0 + (ticks++ % 2)); }, 0);
    audio.startThread();
    // Waits for a first tick so that the registrations below really overlap with the forwarding.
    ASSERT_TRUE(test::pumpUntil([&] { return ticks.load() > 0; }));

    for (int round = 0; round < 20; ++round)
    {
        for (auto& n : nodes)
            s.registerItem(n.get());
        for (auto& n : nodes)
            s.deregisterItem(n.get());
    }

    audio.stopThread(2000);
    EXPECT_EQ(s.getNumRegistered(), 0);
    for (auto& n : nodes)
        EXPECT_GE(n->numTempoCalls.load(), 20); // at least the calls of its registrations
}

// ---------------------------------------------------------------------------------------------

struct BufferPreviewTest : public ::testing::Test
{
    // The sample rate set here is the one that preview speeds are measured against.
    BufferPreviewTest() { mc.updateBufferSpecs(44100.0, 512); }

    test::TestController mc;
    // Declared after the controller it refers to, so it is destroyed before it.
    BufferPreviewHandler preview { mc };
    PreviewRecorder listener;
};

TEST_F(BufferPreviewTest, ListenersAreKeptOnceAndToldTheStateOnEveryAdd)
{
    preview.addPreviewListener(&listener);
    preview.addPreviewListener(&listener);
    EXPECT_EQ(listener.states, (std::vector<bool> { false, false }));

    // Kept once: a change reaches the listener one time.
    preview.startBufferPreview(ramp(64), 44100.0);
    EXPECT_EQ(listener.states, (std::vector<bool> { false, false, true }));
    EXPECT_EQ(listener.lengths.back(), 64);

    preview.removePreviewListener(&listener);
    preview.stopBufferPreview();
    // Leaves time for a late notification, so an unchanged count shows that the removed listener
    // is not called at all.
    test::pumpMessages(50);
    EXPECT_EQ(listener.states.size(), 3u);
}

TEST_F(BufferPreviewTest, StartNotifiesAndPlaysTheInterpolatedBufferOnTopOfTheOutput)
{
    preview.addPreviewListener(&listener);
    EXPECT_EQ(listener.states, (std::vector<bool> { false }));

    // The speed is 22050 / 44100 = 0.5, so a block of 8 output samples uses up 4 samples of the
    // buffer.
    preview.startBufferPreview(ramp(8), 22050.0);
    EXPECT_EQ(preview.getPreviewPosition(), 0);
    EXPECT_DOUBLE_EQ(preview.getPreviewSpeed(), 0.5);
    EXPECT_EQ(listener.states, (std::vector<bool> { false, true }));
    EXPECT_EQ(listener.lengths.back(), 8);

    juce::AudioBuffer<float> out(2, 8);
    out.clear();
    out.applyGain(0.0f);
    // The output is filled with 10 to show that the preview is added and does not replace it:
    // sample 3 reads the ramp at 1.5 and becomes 11.5.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            out.setSample(c, i, 10.0f);

    preview.processPreview(out, 0, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(out.getSample(1, i), 10.0f + 0.5f * float(i)) << i;
    EXPECT_EQ(preview.getPreviewPosition(), 4);

    // Reaching the end stops the preview; the listeners hear of it on the message thread.
    preview.processPreview(out, 0, 8);
    EXPECT_EQ(preview.getPreviewPosition(), -1);
    ASSERT_TRUE(test::pumpUntil([&] { return listener.states.size() == 3; }));
    EXPECT_FALSE(listener.states.back());
    EXPECT_EQ(listener.lengths.back(), 0);
}

TEST_F(BufferPreviewTest, StopFadesOutOverTwentyFiveBlocksAndASecondStopNotifiesAtOnce)
{
    preview.stopBufferPreview(); // idle: nothing happens
    preview.addPreviewListener(&listener);
    listener.states.clear();

    // Far longer than the 25 * 64 = 1600 samples rendered below, so it is the fade that ends the
    // preview and not the end of the buffer.
    juce::AudioBuffer<float> ones(1, 100000);
    for (int i = 0; i < ones.getNumSamples(); ++i)
        ones.setSample(0, i, 1.0f);

    preview.startBufferPreview(ones, 44100.0);
    preview.stopBufferPreview();
    EXPECT_TRUE(preview.isFadingOut());
    EXPECT_EQ(listener.states, (std::vector<bool> { true }));

    // The listener is told now although the sound is still fading. The end of the fade sends false
    // once more, which makes three states in total.
    preview.stopBufferPreview();
    EXPECT_EQ(listener.states, (std::vector<bool> { true, false }));

    juce::AudioBuffer<float> out(2, 64);
    int blocks = 0;
    float lastEnd = 1.0f;
    // The block limit keeps the loop from running forever if the fade does not end.
    while (preview.isPreviewRunning() && blocks < 100)
    {
        out.clear();
        out.setSample(1, 63, 0.25f); // the instrument's own signal on a channel the preview does not use
        preview.processPreview(out, 0, 64);
        ++blocks;
        // The source is a constant 1, so the output equals the fade gain, which must not rise from
        // one block end to the next.
        EXPECT_LE(out.getSample(0, 63), lastEnd);
        lastEnd = out.getSample(0, 63);
        EXPECT_FLOAT_EQ(out.getSample(1, 63), 0.25f); // not faded with the preview
    }

    EXPECT_EQ(blocks, 25);
    ASSERT_TRUE(test::pumpUntil([&] { return listener.states.size() == 3; }));
    EXPECT_FALSE(listener.states.back());
}

TEST_F(BufferPreviewTest, LongBufferStartsOnTheLoadingThreadAfterTheVoicesWereKilled)
{
    auto& ksh = mc.getKillStateHandler();
    test::TestWorker loader(mc, "Sample Loading Thread");
    ksh.setWorkerQueue(KSH::SampleLoadingThread, &loader);
    // This thread keeps calling handleKillState in place of a host. The test goes on only when the
    // handler reports that it is active.
    test::CallbackThread audio("host audio", [&]() { ksh.handleKillState(); });
    audio.startThread();
    ASSERT_TRUE(test::pumpUntil([&]() { return ksh.isActive(); }));

    preview.addPreviewListener(&listener);
    listener.states.clear();
    listener.lengths.clear();

    preview.startBufferPreview(ramp(400000, 1), 44100.0);
    EXPECT_EQ(preview.getPreviewPosition(), 0); // at the limit: at once

    // One sample above the limit, so the start no longer happens within the call and has to be
    // awaited.
    preview.startBufferPreview(ramp(400001, 1), 44100.0);
    ASSERT_TRUE(test::pumpUntil([&] { return listener.lengths.size() == 2 && listener.lengths.back() == 400001; }, 5000));
    EXPECT_TRUE(listener.states.back());
    EXPECT_EQ(preview.getPreviewPosition(), 0);

    audio.stopThread(4000);
    // The loader is local to this test while the controller belongs to the fixture and lives
    // longer, so the pointer is cleared before the loader is destroyed.
    ksh.setWorkerQueue(KSH::SampleLoadingThread, nullptr);
}
