/*
 * Drives a controller from outside and checks tempo choice, transport callbacks, job dispatch and
 * console output by their visible results. The tempo and transport tests set a play head position,
 * run one audio block and compare what a listener recorded, since a new position takes effect when
 * a block runs. The dispatcher tests queue jobs from a worker thread, then pump messages or start
 * a dispatch round directly. The console test overfills the message queue before draining it.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/TestSoundGenerator.h"

using namespace mivo;
using test::TestController;
using KSH = MainController::KillStateHandler;

namespace
{
// Keeps the arguments of each callback in order of arrival, so a test can compare whole histories,
// including unwanted repeats.
struct RecordingListener : public TempoListener
{
    void tempoChanged(double t) override { tempos.push_back(t); }
    void onTransportChange(bool p, double ppq) override { transport.push_back({ p, ppq }); }
    void onSignatureChange(int n, int d) override { signatures.push_back({ n, d }); }
    void onBeatChange(int beat, bool newBar) override { beats.push_back({ beat, newBar }); }

    std::vector<double> tempos;
    std::vector<std::pair<bool, double>> transport;
    std::vector<std::pair<int, int>> signatures;
    std::vector<std::pair<int, bool>> beats;
};

// A negative bpm leaves the tempo out of the position altogether, which is a different case from a
// bpm of 0: that one is set and reaches the controller as a value it has to reject.
juce::AudioPlayHead::PositionInfo hostPosition(double bpm, bool playing, double ppq = 0.0, int num = 4, int den = 4)
{
    juce::AudioPlayHead::PositionInfo p;
    if (bpm >= 0.0)
        p.setBpm(bpm);
    p.setIsPlaying(playing);
    p.setPpqPosition(ppq);
    p.setTimeSignature(juce::AudioPlayHead::TimeSignature { num, den });
    return p;
}

void runBlock(TestController& mc, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    juce::MidiBuffer midi;
    mc.processBlockCommon(buffer, midi);
}
} // namespace

TEST(Tempo, HostGlobalAndLinkRules)
{
    struct Case
    {
        double host; // −1: no play head; −2: a play head without tempo
        double global;
        // Off, a valid global tempo beats the host; on, the sync mode decides. With host 140 and
        // global 90, ExternalOnly gives 140 and InternalOnly gives 90.
        bool link;
        MasterClock::SyncMode mode;
        double expected;
    };

    using M = MasterClock::SyncMode;
    const Case cases[] = {
        { -1.0, -1.0, false, M::Inactive, 120.0 },
        { 0.0, -1.0, false, M::Inactive, 120.0 },
        { -2.0, -1.0, false, M::Inactive, 120.0 },
        { -1.0, 90.0, false, M::Inactive, 90.0 },
        { 140.0, -1.0, false, M::Inactive, 140.0 },
        { 140.0, 90.0, false, M::Inactive, 90.0 },
        { 140.0, 90.0, true, M::Inactive, 140.0 },
        { 140.0, 90.0, true, M::ExternalOnly, 140.0 },
        { 140.0, 90.0, true, M::PreferExternal, 140.0 },
        { 140.0, 90.0, true, M::InternalOnly, 90.0 },
        { 140.0, 90.0, true, M::PreferInternal, 90.0 },
        { 140.0, 90.0, true, M::SyncInternal, 90.0 },
    };

    for (const auto& c : cases)
    {
        TestController mc;
        test::TestPlayHead playHead;
        double global = c.global;
        mc.setGlobalTempoSource(&global);
        mc.setLinkTempoToSyncMode(c.link);
        mc.getMasterClock().setSyncMode(c.mode);

        if (c.host != -1.0)
        {
            // The marker −2 becomes a negative bpm here, so the position carries play state and
            // signature but no tempo.
            playHead.set(hostPosition(c.host == -2.0 ? -1.0 : c.host, false));
            mc.playHead = &playHead;
        }

        RecordingListener listener;
        mc.addTempoListener(&listener);
        mc.getBlockSizeAdapter().prepareToPlay(48000.0, 64);
        runBlock(mc);

        EXPECT_EQ(mc.getBpm(), c.expected) << c.host << " " << c.global << " " << c.link << " " << int(c.mode);
        // The first entry is the initial call of addTempoListener.
        const auto expectedTempos =
            c.expected == 120.0 ? std::vector<double> { 120.0 } : std::vector<double> { 120.0, c.expected };
        // A tempo equal to the current one is not reported again: a result of 120 leaves one
        // entry, while 90 leaves 120 followed by 90.
        EXPECT_EQ(listener.tempos, expectedTempos);
        mc.removeTempoListener(&listener);
    }
}

TEST(Transport, HostPlayStateSignatureAndBeatsReachListeners)
{
    TestController mc;
    test::TestPlayHead playHead;
    mc.playHead = &playHead;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 64);

    RecordingListener tempo, beats;
    mc.addTempoListener(&tempo);
    mc.addBeatListener(&beats);

    // Adding told the listener the state it starts from; a stopped host changes nothing.
    playHead.set(hostPosition(120.0, false));
    runBlock(mc);
    EXPECT_EQ(tempo.transport, (std::vector<std::pair<bool, double>> { { false, 0.0 } }));
    EXPECT_FALSE(mc.isPlaying());

    playHead.set(hostPosition(120.0, true, 0.5));
    // At 120 BPM and 48 kHz, 64 samples cover about 0.0027 quarter notes, so the block at 0.5
    // contains no beat and the recorded beats start with 1 further down.
    runBlock(mc);
    ASSERT_EQ(tempo.transport.size(), 2u);
    EXPECT_TRUE(tempo.transport[1].first);
    EXPECT_DOUBLE_EQ(tempo.transport[1].second, 0.5);
    EXPECT_TRUE(mc.isPlaying());

    // Beat 1 in 3/4 (bar start unknown): not a new bar; beat 3 is.
    playHead.set(hostPosition(120.0, true, 1.0, 3, 4));
    runBlock(mc);
    EXPECT_EQ(tempo.signatures, (std::vector<std::pair<int, int>> { { 4, 4 }, { 3, 4 } }));
    playHead.set(hostPosition(120.0, true, 3.0, 3, 4));
    runBlock(mc);
    EXPECT_EQ(beats.beats, (std::vector<std::pair<int, bool>> { { 1, false }, { 3, true } }));

    playHead.set(hostPosition(120.0, false, 3.0, 3, 4));
    runBlock(mc);
    ASSERT_EQ(tempo.transport.size(), 3u);
    EXPECT_FALSE(tempo.transport[2].first);

    // A listener that died is skipped.
    {
        RecordingListener shortLived;
        mc.addTempoListener(&shortLived);
    }
    // The tempo moves to 100 so there is a change to send past the dead listener; the earlier
    // positions all had 120, hence just two entries for the survivor.
    playHead.set(hostPosition(100.0, true, 3.0, 3, 4));
    runBlock(mc);
    EXPECT_EQ(tempo.tempos, (std::vector<double> { 120.0, 100.0 }));
}

TEST(Dispatcher, RunsOnTheMessageThreadOnlyWhileNotSuspended)
{
    TestController mc;
    auto& d = mc.getLockFreeDispatcher();
    auto& ksh = mc.getKillStateHandler();
    ksh.handleKillState(); // active and clear

    struct Target : public Dispatchable
    {
    } target;

    // Needs no lock because the jobs run on the message thread, which is also where the test reads
    // it; the atomic counter records a job that breaks this.
    std::vector<int> order;
    std::atomic<int> wrongThread { 0 };
    auto job = [&](int id) {
        // The id is copied because a queued job runs after this call has returned; the other
        // captures refer to locals of the test.
        return [&, id](Dispatchable* t) {
            EXPECT_EQ(t, &target);
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++wrongThread;
            order.push_back(id);
            return Dispatchable::Status::OK;
        };
    };

    // On the message thread it runs at once.
    EXPECT_TRUE(d.callOnMessageThreadAfterSuspension(&target, job(0)));
    EXPECT_EQ(order, std::vector<int> { 0 });

    // From a worker it is queued once and runs on a later tick.
    test::TestWorker worker(mc, "worker");
    bool answer = true;
    worker.runHere([&]() { answer = d.callOnMessageThreadAfterSuspension(&target, job(1)); });
    EXPECT_FALSE(answer);
    ASSERT_TRUE(test::pumpUntil([&]() { return order.size() == 2; }));

    // Suspended: queued, and held back until the voices resume.
    SuspendHelpers::ScopedTicket ticket(&mc);
    // No voice is sounding, so a single call after taking the ticket reaches VoicesSuspended.
    ksh.handleKillState();
    ASSERT_EQ(ksh.getState(), KSH::VoicesSuspended);
    EXPECT_FALSE(d.canDispatch());
    // While suspended, even a call from the message thread is queued, so job 2 sits in front of
    // the worker's job 3 and that order must survive the wait.
    EXPECT_FALSE(d.callOnMessageThreadAfterSuspension(&target, job(2)));
    worker.runHere([&]() { d.callOnMessageThreadAfterSuspension(&target, job(3)); });
    test::pumpMessages(100);
    EXPECT_EQ(order.size(), 2u);

    ticket.release();
    ksh.handleKillState();
    ASSERT_TRUE(test::pumpUntil([&]() { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(wrongThread.load(), 0);
}

TEST(Dispatcher, DeadTargetsAreSkippedAndAbortEndsTheRound)
{
    TestController mc;
    auto& d = mc.getLockFreeDispatcher();
    test::TestWorker worker(mc, "worker");

    struct Target : public Dispatchable
    {
    };

    auto alive = std::make_unique<Target>();
    auto doomed = std::make_unique<Target>();
    std::vector<int> ran;

    worker.runHere([&]() {
        d.callOnMessageThreadAfterSuspension(doomed.get(), [&](Dispatchable*) { ran.push_back(0); return Dispatchable::Status::OK; });
        d.callOnMessageThreadAfterSuspension(alive.get(), [&](Dispatchable*) { ran.push_back(1); return Dispatchable::Status::abortIteration; });
        d.callOnMessageThreadAfterSuspension(alive.get(), [&](Dispatchable*) { ran.push_back(2); return Dispatchable::Status::OK; });
    });
    // Dies with its job still queued, so the check for a live target has to happen when the job is
    // dispatched, not when it is added.
    doomed.reset();

    // One round skips job 0, runs job 1 and stops at its abortIteration; job 2 stays queued for
    // the next round instead of being lost.
    d.dispatchPendingJobs();
    EXPECT_EQ(ran, std::vector<int> { 1 });
    d.dispatchPendingJobs();
    EXPECT_EQ(ran, (std::vector<int> { 1, 2 }));
}

TEST(Dispatcher, QueueNeverRefusesAJob)
{
    TestController mc;
    auto& d = mc.getLockFreeDispatcher();
    test::TestWorker worker(mc, "worker");

    struct Target : public Dispatchable
    {
    } target;

    const int total = MainController::LockFreeDispatcher::queueSize * 3;
    int ran = 0, lastId = -1;
    bool inOrder = true;

    worker.runHere([&]() {
        for (int i = 0; i < total; ++i)
            d.callOnMessageThreadAfterSuspension(&target, [&, i](Dispatchable*) {
                // Starting from −1, job 0 passes as −1 + 1; one gap, repeat or swap makes the flag
                // false for good.
                inOrder = inOrder && i == lastId + 1;
                lastId = i;
                ++ran;
                return Dispatchable::Status::OK;
            });
    });

    d.dispatchPendingJobs();
    EXPECT_EQ(ran, total);
    EXPECT_TRUE(inOrder);
}

TEST(Console, MessagesFromAnyThreadAreDrainedAndBounded)
{
    TestController mc;
    auto& console = mc.getConsoleHandler();

    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 256);
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, 256); // unchanged: no second line
    mc.getBlockSizeAdapter().prepareToPlay(44100.0, 256);

    test::TestWorker worker(mc, "worker");
    worker.runHere([&]() { mc.writeToConsole("from a worker", 1, &mc.chain); });

    ASSERT_TRUE(test::pumpUntil([&]() { return console.getConsoleLines().size() == 3; }));
    EXPECT_EQ(console.getConsoleLines()[0], "Test Root: New Buffer Specifications: Samplerate: 48000, Buffersize: 256");
    EXPECT_EQ(console.getConsoleLines()[1], "Test Root: New Buffer Specifications: Samplerate: 44100, Buffersize: 256");
    // The chain's name prefixes a message sent with a processor, and the level 1 of the worker's
    // message appears as the leading exclamation mark.
    EXPECT_EQ(console.getConsoleLines()[2], "! Test Root: from a worker");
    EXPECT_EQ(console.getNumQueuedMessages(), 0);

    // A flood neither grows the queue beyond its room nor the console beyond its lines.
    const int room = console.getQueueCapacity();
    EXPECT_GE(room, MainController::CodeHandler::queueSize);

    // The queue is empty at this point and nothing drains it during the loop, so the first
    // messages fill the room and the last 100 are dropped. The newest line kept is therefore
    // number room − 1.
    for (int i = 0; i < room + 100; ++i)
        mc.writeToConsole("line " + juce::String(i));

    EXPECT_EQ(console.getNumDroppedMessages(), 100);
    console.drainQueue();
    EXPECT_EQ(console.getConsoleLines().size(), MainController::CodeHandler::maxConsoleLines);
    EXPECT_EQ(console.getConsoleLines()[MainController::CodeHandler::maxConsoleLines - 1], "line " + juce::String(room - 1));
}
