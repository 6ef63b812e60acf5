#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/TestSoundGenerator.h"
#include "controller/EngineLocks.h"
#include "controller/samples/SampleManager.h"

#include <thread>

using namespace mivo;
using KSH = MainController::KillStateHandler;
using SM = MainController::SampleManager;

namespace
{
/** A root chain that is also a streaming sampler and an offline-aware module, so the manager
    finds it when it walks the tree. */
struct SamplerChain : public ModulatorSynthChain, public SamplerSeam, public NonRealtimeProcessor
{
    explicit SamplerChain(MainController* mc, const juce::String& id = "Root") : ModulatorSynthChain(mc, id) {}

    void renderNextBlock(juce::AudioBuffer<float>&, const MivoEventBuffer&) override {}
    bool areVoicesActive() const override { return voicesActive.load(); }
    void killAllVoices() override { voicesActive = false; }
    void resetAllVoices() override { voicesActive = false; }
    void prepareToPlay(double, int) override {}

    bool hasSounds() const override { return true; }
    bool isPreloadRefreshPending() const override { return refreshPending.load(); }
    bool refreshPreloadSizes() override
    {
        refreshPending = false;
        ++numRefreshes;
        return true;
    }
    void requestPreloadSizeRefresh() override { ++numRefreshRequests; }
    int getStoredDiskMode() const override { return diskMode; }
    void setStoredDiskMode(int m) override { diskMode = m; }
    void resetStreamingVoices() override { ++numStreamingResets; }
    void refreshStreamingBuffers() override {}
    void nonRealtimeModeChanged(bool isNonRealtime) override
    {
        auto& ksh = getMainController()->getKillStateHandler();
        nonRealtimeCalls.push_back(isNonRealtime);
        toldOnAudioThread = toldOnAudioThread || ksh.getCurrentThreadType() == KSH::AudioThread;
        toldWithoutLocks = toldWithoutLocks || ! ksh.currentThreadHoldsLock(LockHelpers::IteratorLock)
                           || ! ksh.currentThreadHoldsLock(LockHelpers::AudioLock);
    }

    std::atomic<bool> voicesActive { false }, refreshPending { false };
    std::atomic<int> numRefreshes { 0 }, numRefreshRequests { 0 };
    int diskMode = 1, numStreamingResets = 0;
    std::vector<bool> nonRealtimeCalls;
    bool toldOnAudioThread = false, toldWithoutLocks = false;
};

struct SamplerController : public MainController
{
    SamplerController() : chain(this) {}
    ~SamplerController() override
    {
        getKillStateHandler().setState(KSH::ShutDown);
        getSampleManager().cancelAllJobs();
    }

    ModulatorSynthChain* getMainSynthChain() override { return &chain; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &chain; }

    SamplerChain chain;
};

struct RecordingListener : public SM::PreloadListener
{
    using SM::PreloadListener::PreloadListener;
    void preloadStateChanged(bool isPreloading) override { states.push_back(isPreloading); }
    std::vector<bool> states;
};

/** Blocks the loading thread inside a deferred call until released. */
struct Gate
{
    SafeFunctionCall::Function blocker()
    {
        return [this](Processor*) {
            entered.signal();
            release.wait(10000);
            return SafeFunctionCall::OK;
        };
    }

    juce::WaitableEvent entered, release;
};
} // namespace

TEST(SampleManager, InactiveKillStateRunsCallsOnTheLoadingThreadWithoutTickets)
{
    SamplerController mc;
    auto& sm = mc.getSampleManager();
    RecordingListener listener(sm);

    std::atomic<int> threadType { -1 };
    juce::String threadName;
    std::atomic<bool> done { false };

    sm.addDeferredFunction(&mc.chain, [&](Processor*) {
        threadType = mc.getKillStateHandler().getCurrentThreadType();
        threadName = juce::Thread::getCurrentThread()->getThreadName();
        done = true;
        return SafeFunctionCall::OK;
    });

    ASSERT_TRUE(test::pumpUntil([&]() { return done.load() && ! sm.isPreloading(); }));
    EXPECT_EQ(threadType.load(), KSH::SampleLoadingThread);
    EXPECT_EQ(threadName, "Sample Loading Thread");
    EXPECT_EQ(mc.getKillStateHandler().getNumPendingTickets(), 0);
    EXPECT_FALSE(sm.hasPendingFunction(&mc.chain));

    // The listener hears the end of the run from the 30 ms timer.
    ASSERT_TRUE(test::pumpUntil([&]() { return ! listener.states.empty() && ! listener.states.back(); }));
}

TEST(SampleManager, QueuedCallsHoldTicketsRunInOrderAndDropDeletedTargets)
{
    SamplerController mc;
    auto& sm = mc.getSampleManager();
    auto& ksh = mc.getKillStateHandler();

    // A host thread that advances the kill state, so the voices really fall silent.
    test::CallbackThread audio("audio", [&]() { ksh.handleKillState(); });
    audio.startThread();
    ASSERT_TRUE(test::pumpUntil([&]() { return ksh.isActive(); }));

    Gate gate;
    std::vector<int> order;
    std::mutex orderLock;
    auto record = [&](int n) {
        return [&, n](Processor*) {
            std::lock_guard<std::mutex> sl(orderLock);
            order.push_back(n);
            return SafeFunctionCall::OK;
        };
    };

    auto doomed = std::make_unique<SamplerChain>(&mc, "Doomed");

    sm.addDeferredFunction(&mc.chain, gate.blocker());
    ASSERT_TRUE(gate.entered.wait(5000));

    sm.addDeferredFunction(&mc.chain, record(1));
    sm.addDeferredFunction(doomed.get(), record(2));
    sm.addDeferredFunction(&mc.chain, record(3));

    EXPECT_EQ(ksh.getNumPendingTickets(), 4) << "every queued call holds its ticket";
    EXPECT_TRUE(sm.hasPendingFunction(doomed.get()));
    EXPECT_TRUE(ksh.getState() == KSH::VoicesSuspended || ksh.getState() == KSH::PendingSilence);

    doomed.reset();
    gate.release.signal();

    ASSERT_TRUE(test::pumpUntil([&]() { return sm.getNumPendingFunctions() == 0 && ! sm.isPreloading(); }, 5000));
    ASSERT_TRUE(test::pumpUntil([&]() { return ksh.getState() == KSH::Clear; }, 5000));

    EXPECT_EQ(order, (std::vector<int> { 1, 3 })) << "the deleted target's call is skipped";
    EXPECT_EQ(ksh.getNumPendingTickets(), 0);
    EXPECT_FALSE(sm.hasPendingFunction(nullptr)) << "its waiting entry is gone too";
    audio.stopThread(2000);
}

TEST(SampleManager, CancelledCallLeavesTheRestQueuedUntilTheNextTrigger)
{
    SamplerController mc;
    auto& sm = mc.getSampleManager();
    Gate gate;
    std::atomic<int> ran { 0 };

    sm.addDeferredFunction(&mc.chain, gate.blocker());
    ASSERT_TRUE(gate.entered.wait(5000));
    sm.addDeferredFunction(&mc.chain, [](Processor*) { return SafeFunctionCall::cancelled; });
    sm.addDeferredFunction(&mc.chain, [&](Processor*) { ++ran; return SafeFunctionCall::OK; });
    gate.release.signal();

    ASSERT_TRUE(test::pumpUntil([&]() { return ! sm.isPreloading() && sm.getNumPendingFunctions() == 1; }));
    juce::Thread::sleep(50);
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(sm.hasPendingFunction(&mc.chain));

    sm.triggerPreloading();
    ASSERT_TRUE(test::pumpUntil([&]() { return ran.load() == 1; }));
    ASSERT_TRUE(test::pumpUntil([&]() { return ! sm.isPreloading(); }));
}

// The voices never fall silent (no host calls the audio callback): the call still runs, but
// under the audio lock instead of alongside a rendering block.
TEST(SampleManager, TimedOutWaitRunsTheCallUnderTheAudioLock)
{
    SamplerController mc;
    auto& ksh = mc.getKillStateHandler();
    ksh.handleKillState();
    mc.chain.voicesActive = true;

    std::atomic<bool> ran { false }, held { false };
    mc.getSampleManager().addDeferredFunction(&mc.chain, [&](Processor*) {
        held = ksh.currentThreadHoldsLock(LockHelpers::AudioLock);
        ran = true;
        return SafeFunctionCall::OK;
    });

    ASSERT_TRUE(test::pumpUntil([&]() { return ran.load(); }, 5000));
    EXPECT_TRUE(held.load());
}

TEST(SampleManager, DiskModeAndDeferredPreloadsReachTheSamplers)
{
    SamplerController mc;
    auto& sm = mc.getSampleManager();

    sm.setDiskMode(0);
    EXPECT_EQ(mc.chain.numRefreshRequests.load(), 0) << "the current mode changes nothing";

    sm.setDiskMode(1);
    EXPECT_TRUE(sm.isUsingHddMode());
    EXPECT_EQ(mc.chain.diskMode, 2);
    sm.setDiskMode(0);
    EXPECT_EQ(mc.chain.diskMode, 1);
    EXPECT_EQ(mc.chain.numRefreshRequests.load(), 2);
    EXPECT_EQ(mc.chain.numStreamingResets, 2);

    mc.chain.refreshPending = true;
    sm.preloadEverything();
    EXPECT_EQ(mc.chain.numRefreshes.load(), 0) << "nothing was skipped, so nothing is caught up";

    sm.setShouldSkipPreloading(true);
    sm.preloadEverything();
    EXPECT_FALSE(sm.isPreloadingSkipped());
    EXPECT_EQ(mc.chain.numRefreshes.load(), 1);
}

// The switch to offline rendering is prepared off the audio thread: the modules hear of it at
// once, under the engine locks, so the next block needs no lock for it.
TEST(SampleManager, OfflineModeReachesTheModulesOnceOffTheAudioThread)
{
    SamplerController mc;
    auto& sm = mc.getSampleManager();
    auto& ksh = mc.getKillStateHandler();
    ksh.handleKillState(); // the engine runs: the locks are real

    sm.setNonRealtime(true);
    sm.setNonRealtime(true);
    EXPECT_EQ(mc.chain.nonRealtimeCalls, (std::vector<bool> { true })) << "told before any block, once per change";
    sm.setNonRealtime(false);
    EXPECT_EQ(mc.chain.nonRealtimeCalls, (std::vector<bool> { true, false }));

    // A host that switches on its audio thread: that thread only records it, and the message
    // thread hands it on.
    std::thread audio([&] {
        ksh.addCurrentThreadAsAudioThread();
        sm.setNonRealtime(true);
        ksh.removeCurrentThreadAsAudioThread();
    });
    audio.join();
    EXPECT_EQ(mc.chain.nonRealtimeCalls.size(), 2u);
    EXPECT_TRUE(sm.isNonRealtime());
    EXPECT_TRUE(test::pumpUntil([&] { return mc.chain.nonRealtimeCalls.size() == 3; }, 2000));
    EXPECT_EQ(mc.chain.nonRealtimeCalls, (std::vector<bool> { true, false, true }));

    // A thread the engine does not know yet, as a host's new processing thread is when the
    // wrapper asks before its first block: the same, and not a lock taken, nor when it asks again.
    test::RealtimeReport report;
    std::thread unknown([&] {
        test::RealtimeGuard guard;
        sm.setNonRealtime(false);
        sm.setNonRealtime(false);
        report = guard.report();
    });
    unknown.join();
    EXPECT_EQ(mc.chain.nonRealtimeCalls.size(), 3u);
    EXPECT_FALSE(sm.isNonRealtime());
    EXPECT_TRUE(test::pumpUntil([&] { return mc.chain.nonRealtimeCalls.size() == 4; }, 2000));
    EXPECT_EQ(mc.chain.nonRealtimeCalls, (std::vector<bool> { true, false, true, false }));

    if (test::RealtimeGuard::isAvailable())
        EXPECT_EQ(report, test::RealtimeReport {});

    // An unchanged mode asked for again on a known thread takes nothing either.
    {
        test::RealtimeGuard guard;
        sm.setNonRealtime(false);

        if (test::RealtimeGuard::isAvailable())
            MIVO_EXPECT_REALTIME_SAFE(guard);
    }

    EXPECT_EQ(mc.chain.nonRealtimeCalls.size(), 4u);

    EXPECT_FALSE(mc.chain.toldOnAudioThread);
    EXPECT_FALSE(mc.chain.toldWithoutLocks);
}

// A host's bounce right after a state restore: the restore started the map's load, and the first
// block the host asks for carries a note. Offline the block waits for the load and plays the note;
// in real time it never waits (that block is silent). The load is queued for the loading thread,
// or runs elsewhere (a call for the message or scripting thread, a loading job that runs one
// inline) holding a ticket.
TEST(SampleManager, AnOfflineBlockWaitsForTheQueuedLoadAndPlaysItsNote)
{
    struct Case
    {
        bool offline, queued;
    };

    for (const auto c : { Case { true, true }, Case { false, true }, Case { true, false }, Case { false, false } })
    {
        SCOPED_TRACE(juce::String(c.offline ? "offline" : "real time") + (c.queued ? ", queued" : ", on another thread"));
        test::TestController mc;
        mc.updateBufferSpecs(48000.0, 512);
        auto& sm = mc.getSampleManager();
        sm.setNonRealtime(c.offline);

        juce::AudioBuffer<float> buffer(2, 512);
        juce::WaitableEvent blockDone;
        std::atomic<int> blocksToRun { 1 };

        // One host thread for both blocks: the first starts the engine, the second holds the note.
        std::thread host([&]() {
            for (int block = 0; block < 2; ++block)
            {
                while (blocksToRun.load() <= block)
                    juce::Thread::sleep(1);

                juce::MidiBuffer midi;

                if (block == 1)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);

                buffer.clear();
                mc.processBlockCommon(buffer, midi);
                blockDone.signal();
            }
        });

        ASSERT_TRUE(blockDone.wait(5000));
        ASSERT_TRUE(mc.getKillStateHandler().isActive());

        Gate load;
        std::thread elsewhere;

        // A queued call runs once a block has silenced the voices; a ticket is held at once.
        if (c.queued)
        {
            sm.addDeferredFunction(&mc.chain, load.blocker());
            blocksToRun = 2;
            ASSERT_TRUE(load.entered.wait(5000));
        }
        else
        {
            elsewhere = std::thread([&]() {
                SuspendHelpers::ScopedTicket ticket(&mc);
                load.blocker()(&mc.chain);
            });

            ASSERT_TRUE(load.entered.wait(5000));
            blocksToRun = 2;
        }

        if (! c.offline)
            EXPECT_TRUE(blockDone.wait(5000)) << "a real-time block never waits for the load";
        else
            EXPECT_FALSE(blockDone.wait(100)) << "an offline block waits for the load";

        load.release.signal();
        host.join();

        if (elsewhere.joinable())
            elsewhere.join();

        EXPECT_TRUE(test::pumpUntil([&]() { return sm.getNumPendingFunctions() == 0 && ! sm.isPreloading(); }, 5000));
        EXPECT_EQ(buffer.getSample(0, 0), c.offline ? test::TestSoundGenerator::voiceLevel : 0.0f);
        EXPECT_EQ(buffer.getSample(1, 511), c.offline ? test::TestSoundGenerator::voiceLevel : 0.0f);
    }
}

TEST(SampleManager, OwnsTheProductFileHandler)
{
    SamplerController mc;
    EXPECT_EQ(&mc.getProjectHandler(), &mc.getSampleManager().getProjectHandler());
    EXPECT_EQ(mc.getSampleManager().getSampleClipboard().getType().toString(), "clipboard");
}

// An instance's tear-down cancels the jobs before its voices and sounds go: a stream refill running on a
// streaming thread has returned when the cancel does.
TEST(SampleManager, CancellingEveryJobWaitsForARunningStreamRefill)
{
    struct Refill : public SampleThreadPool::Job
    {
        Refill() : SampleThreadPool::Job("Refill") {}

        int runJob() override
        {
            entered.signal();
            release.wait(5000);
            returned = true;
            return jobHasFinished;
        }

        juce::WaitableEvent entered, release;
        std::atomic<bool> returned { false };
    };

    SamplerController mc;
    auto& pool = *mc.getSampleManager().getGlobalSampleThreadPool();
    SampleThreadPool::StreamingToken token(pool);
    Refill refill;
    pool.addStreamingJob(&refill, token, 0.0);
    ASSERT_TRUE(refill.entered.wait(5000));

    std::atomic<bool> cancelled { false }, refillHadReturned { false };
    std::thread teardown([&] {
        mc.getSampleManager().cancelAllJobs();
        refillHadReturned = refill.returned.load();
        cancelled = true;
    });

    juce::Thread::sleep(50);
    EXPECT_FALSE(cancelled.load()) << "the cancel returned while a refill ran";
    refill.release.signal();
    teardown.join();
    EXPECT_TRUE(refillHadReturned.load());
}
