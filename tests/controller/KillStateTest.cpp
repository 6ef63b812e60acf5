/*
 * Drives a controller's kill-state handler and its engine locks by hand, with a root chain whose
 * voices sound or fall silent when a test says so. A call to handleKillState() stands for one
 * audio block: its result says whether the block may render, and it carries the state from Clear
 * through PendingSilence to VoicesSuspended while a ticket is pending, then back to Clear with a
 * voice reset once the tickets are returned. Calls handed to killVoicesAndCall() rely on that
 * cycle, or on the audio lock when silence cannot be reached. Where several threads take part,
 * atomics fix the order of their steps. Worker queues are locals of a test, so they are taken off
 * the handler again at its end.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "controller/ControllerTestHelpers.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

using namespace mivo;
using KSH = MainController::KillStateHandler;

namespace
{
/** A root chain whose voices the test switches on and off by hand. */
struct ManualChain : public ModulatorSynthChain
{
    explicit ManualChain(MainController* mc) : ModulatorSynthChain(mc, "Root") {}

    void renderNextBlock(juce::AudioBuffer<float>&, const MivoEventBuffer&) override {}
    // Counting the queries lets a test prove that a block did not even look at the voices. The
    // counter is mutable because this method is const.
    bool areVoicesActive() const override
    {
        ++numActiveChecks;
        return voicesActive.load();
    }
    // A kill leaves voicesActive set, so the fade lasts until the test clears the flag. That is
    // how a test can hold the handler in PendingSilence for as many blocks as it wants.
    void killAllVoices() override { ++numKills; }
    // Unlike a kill, a reset silences the voices at once, with no fade.
    void resetAllVoices() override { ++numResets; voicesActive = false; }
    void prepareToPlay(double, int) override {}

    // Atomic because a test sets the flag and reads the counters on its own thread while a worker
    // or a callback thread may be using the chain.
    std::atomic<bool> voicesActive { false };
    std::atomic<int> numKills { 0 }, numResets { 0 };
    mutable std::atomic<int> numActiveChecks { 0 };
};

// Hands out its own ManualChain as the main chain. The destructor body runs before the member is
// destroyed, so the handler has reached ShutDown while the chain still exists.
struct ManualController : public MainController
{
    ManualController() : chain(this) {}
    ~ManualController() override { getKillStateHandler().setState(KSH::ShutDown); }

    ModulatorSynthChain* getMainSynthChain() override { return &chain; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &chain; }

    ManualChain chain;
};

// Runs f once on a new thread of the given name and blocks until its result is there. The result
// type must be default-constructible and assignable, so f cannot return void.
template <typename F>
auto runOnThread(const juce::String& name, F&& f)
{
    using R = decltype(f());
    R result {};
    test::CallbackThread* self = nullptr;
    // The callback is called over and over; the exchange lets the first call through to f and
    // turns the later ones away. The flag is set before f runs, so it does not by itself mean that
    // the result is ready: the loop below also waits for a counted call, and the thread is stopped
    // before the result is read.
    std::atomic<bool> done { false };
    test::CallbackThread t(name, [&]() {
        if (! done.exchange(true))
            result = f();
    });
    juce::ignoreUnused(self);
    t.startThread();
    while (! done.load() || t.numCalls.load() == 0)
        juce::Thread::sleep(1);
    t.stopThread(4000);
    return result;
}
} // namespace

// A thread's type comes from how it is known to the handler: a strange thread is unknown, a block
// makes it an audio thread, and a worker gets the type of the target its queue was set for.
TEST(KillState, ThreadTypesFollowRegistration)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();

    EXPECT_EQ(ksh.getCurrentThreadType(), KSH::MessageThread);
    EXPECT_EQ(runOnThread("other", [&]() { return int(ksh.getCurrentThreadType()); }), int(KSH::UnknownThread));

    // A processing thread becomes an audio thread on its first block; the message thread never does.
    EXPECT_EQ(runOnThread("host audio", [&]() {
                  ksh.handleKillState();
                  const auto type = int(ksh.getCurrentThreadType());
                  // Thread ids are reused by the system: a finished host thread leaves the list.
                  ksh.removeCurrentThreadAsAudioThread();
                  return type;
              }),
              int(KSH::AudioThread));
    // Because this thread keeps its type, the other tests can play the audio callback from it
    // without having to unregister afterwards.
    ksh.handleKillState();
    EXPECT_EQ(ksh.getCurrentThreadType(), KSH::MessageThread);

    test::TestWorker loader(mc, "Sample Loading Thread");
    test::TestWorker scripts(mc, "Javascript Thread");
    ksh.setWorkerQueue(KSH::SampleLoadingThread, &loader);
    ksh.setWorkerQueue(KSH::JavascriptThread, &scripts);

    int loaderType = -1, scriptType = -1;
    bool loaderIsWorker = false;
    // The function has finished when runHere() returns, so plain locals are enough for the
    // results.
    loader.runHere([&]() { loaderType = ksh.getCurrentThreadType(); loaderIsWorker = ksh.isOnWorkerThread(); });
    scripts.runHere([&]() { scriptType = ksh.getCurrentThreadType(); });
    EXPECT_EQ(loaderType, KSH::SampleLoadingThread);
    EXPECT_EQ(scriptType, KSH::JavascriptThread);
    EXPECT_TRUE(loaderIsWorker);

    // The handler holds pointers to two locals that are destroyed before the controller, so both
    // are taken back first.
    ksh.setWorkerQueue(KSH::SampleLoadingThread, nullptr);
    ksh.setWorkerQueue(KSH::JavascriptThread, nullptr);
}

TEST(KillState, AudioThreadsAreKnownWhicheverSlotTheyTookAndAnExportThreadNamedFromElsewhere)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();
    // A baton that fixes the interleaving: first enters (1), second enters (2), first leaves (3),
    // second checks itself (4), third enters, checks itself and leaves (5), then second leaves.
    // Without it the hole in the list might not exist when it matters.
    std::atomic<int> step { 0 };
    const auto waitFor = [&step](int s) {
        while (step.load() < s)
            std::this_thread::yield();
    };

    // Plain bools suffice: each is written by one thread and read after that thread has been
    // joined.
    bool secondKnown = false, thirdKnown = false, exporterKnown = false, exporterIsAudio = false;

    // The first thread leaves a hole below the second; a third fills it again.
    std::thread first([&] {
        ksh.addCurrentThreadAsAudioThread();
        step = 1;
        waitFor(2);
        ksh.removeCurrentThreadAsAudioThread();
        step = 3;
    });
    std::thread second([&] {
        waitFor(1);
        ksh.addCurrentThreadAsAudioThread();
        step = 2;
        waitFor(3);
        // The list now has an empty place before this thread's entry. A search that stopped at the
        // first gap, or that looked at as many places as there are threads, would miss it.
        secondKnown = ksh.getCurrentThreadType() == KSH::AudioThread && ksh.isAudioThread();
        step = 4;
        waitFor(5);
        ksh.removeCurrentThreadAsAudioThread();
    });
    std::thread third([&] {
        // The second thread is still entered here and waits for step 5, so two audio threads are
        // known at once.
        waitFor(4);
        ksh.addCurrentThreadAsAudioThread();
        thirdKnown = ksh.getCurrentThreadType() == KSH::AudioThread && ksh.isAudioThread();
        ksh.removeCurrentThreadAsAudioThread();
        step = 5;
    });
    first.join();
    second.join();
    third.join();

    EXPECT_TRUE(secondKnown);
    EXPECT_TRUE(thirdKnown);
    EXPECT_EQ(ksh.getNumAudioThreads(), 0);

    // The message thread names the export thread, which has never asked before.
    std::atomic<juce::Thread::ThreadID> exporterId { nullptr };
    std::thread exporter([&] {
        exporterId = juce::Thread::getCurrentThreadId();
        // The step still stands at 5, so this thread does not ask for its type until the message
        // thread has named it and moved on to 6.
        waitFor(6);
        exporterKnown = ksh.getCurrentThreadType() == KSH::AudioThread;
        exporterIsAudio = ksh.isAudioThread();
    });

    while (exporterId.load() == nullptr)
        std::this_thread::yield();

    // The id must have been published before it can be named, which the loop above waits for.
    ksh.setAudioExportThread(exporterId.load());
    step = 6;
    exporter.join();
    ksh.setAudioExportThread(nullptr);

    EXPECT_TRUE(exporterKnown);
    EXPECT_TRUE(exporterIsAudio);
    // Naming an export thread does not turn the naming thread into an audio thread, and it leaves
    // no entry behind in the list of audio threads.
    EXPECT_FALSE(ksh.isAudioThread());
    EXPECT_EQ(ksh.getNumAudioThreads(), 0);
}

// Two threads of the same type must not share a lock: re-entry is by thread, not by type.
// Hosts build plug-ins on threads that are not the message thread, and start new audio
// threads at will: the first block of such a thread must still neither lock nor allocate.
TEST(KillState, FirstBlockOfANewAudioThreadNeitherLocksNorAllocates)
{
    if (! test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built into sanitizer builds";

    ManualController mc;
    std::unique_ptr<KSH> handler;
    // The thread that builds the handler has ended before the handler is used, so nothing can
    // depend on the constructor having run on the message thread or on an audio thread.
    std::thread([&] { handler = std::make_unique<KSH>(mc); }).join();

    // The second round brings another new thread after the first has been entered and removed, so
    // a place that was used before is covered as well as an untouched list.
    for (int round = 0; round < 2; ++round)
    {
        test::RealtimeReport report;
        int rendered = -1, type = -1;

        std::thread([&] {
            {
                // The inner scope limits the guard to the two calls under test. Starting the
                // thread and taking it off the list again lie outside the measurement.
                test::RealtimeGuard guard;
                rendered = handler->handleKillState() ? 1 : 0;
                type = int(handler->getCurrentThreadType());
                report = guard.report();
            }

            // The next round's thread may be given the same id by the system. Left in the list, it
            // would count as known already and its first block would not be tested.
            handler->removeCurrentThreadAsAudioThread();
        }).join();

        EXPECT_EQ(report, test::RealtimeReport {});
        // No ticket is pending, so the block renders. The initial -1 would mean that the thread
        // did not get that far.
        EXPECT_EQ(rendered, 1);
        EXPECT_EQ(type, int(KSH::AudioThread));
    }

    EXPECT_EQ(handler->getCurrentThreadType(), KSH::MessageThread);
    EXPECT_EQ(handler->getNumAudioThreads(), 0);
    // This handler is a second one beside the controller's own, so the controller's destructor
    // does not shut it down.
    handler->setState(KSH::ShutDown);
}

// Both threads are unregistered and so share the unknown type. If ownership went by type, the
// second would pass as a re-entry while the first is still inside.
TEST(EngineLocks, SecondThreadOfSameTypeWaitsForTheLock)
{
    ManualController mc;
    std::atomic<bool> firstInside { false }, firstLeft { false }, secondSawFirstLeft { false };
    std::atomic<bool> secondDone { false };

    test::CallbackThread first("first unknown", [&]() {
        // The callback repeats, so the flag keeps this thread from taking the lock a second time.
        if (firstInside.load())
            return;
        ScopedEngineLock sl(mc, LockHelpers::IteratorLock);
        firstInside = true;
        // Holds the lock long enough for the second thread to arrive and have to wait. It has been
        // free to try since firstInside was set, which happened under the lock.
        juce::Thread::sleep(100);
        // Set before the scope ends, so a thread that really waited for the lock finds it true. A
        // false value seen from inside the lock means that both were in at once.
        firstLeft = true;
    });

    test::CallbackThread second("second unknown", [&]() {
        if (! firstInside.load() || secondDone.load())
            return;
        ScopedEngineLock sl(mc, LockHelpers::IteratorLock);
        secondSawFirstLeft = firstLeft.load() && sl.holdsLock();
        secondDone = true;
    });

    first.startThread();
    second.startThread();
    ASSERT_TRUE(test::pumpUntil([&]() { return secondDone.load(); }, 5000));
    EXPECT_TRUE(secondSawFirstLeft.load());
    EXPECT_EQ(mc.getKillStateHandler().getNumRefusedLocks(), 0);
}

TEST(EngineLocks, NestedScopeOnSameThreadKeepsTheOuterLock)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();

    ScopedEngineLock outer(mc, LockHelpers::AudioLock);
    ASSERT_TRUE(outer.holdsLock());

    {
        ScopedEngineLock inner(mc, LockHelpers::AudioLock);
        // The thread has the lock already, so the inner scope takes nothing and has nothing to
        // give back. Otherwise its end would let go of the lock under the outer scope.
        EXPECT_FALSE(inner.holdsLock());
    }

    EXPECT_TRUE(ksh.currentThreadHoldsLock(LockHelpers::AudioLock));
    EXPECT_EQ(ksh.getLockOwnerType(LockHelpers::AudioLock), KSH::MessageThread);
    // The probe needs another thread because a juce::CriticalSection can be entered again by its
    // owner: tryEnter() here would succeed and prove nothing.
    EXPECT_FALSE(runOnThread("probe", [&]() {
        const bool entered = mc.getLock().tryEnter();
        if (entered)
            mc.getLock().exit();
        return entered;
    }));
    EXPECT_EQ(ksh.getNumRefusedLocks(), 0);
}

// Each row takes the first lock, then asks for the second. For example, audio then iterator is
// against the order and counts one refusal, yet the scope still takes the lock because nobody else
// has it. Audio then message counts no refusal and takes nothing.
TEST(EngineLocks, LockOrderTable)
{
    struct Case
    {
        LockHelpers::Type held, requested;
        bool refused; // against the order: reported
        bool entered; // the scope took the lock itself
    };

    // One order everywhere: script < sample < iterator < audio (the iterator lock inside the
    // audio lock is refused too). A refused lock that is free is taken without waiting, which
    // cannot deadlock; the message thread has the message lock already, which is never taken
    // this way.
    const Case cases[] = {
        { LockHelpers::IteratorLock, LockHelpers::AudioLock, false, true },
        { LockHelpers::AudioLock, LockHelpers::IteratorLock, true, true },
        { LockHelpers::ScriptLock, LockHelpers::SampleLock, false, true },
        { LockHelpers::ScriptLock, LockHelpers::AudioLock, false, true },
        { LockHelpers::AudioLock, LockHelpers::ScriptLock, true, true },
        { LockHelpers::AudioLock, LockHelpers::SampleLock, true, true },
        { LockHelpers::IteratorLock, LockHelpers::SampleLock, true, true },
        { LockHelpers::SampleLock, LockHelpers::IteratorLock, true, true },
        { LockHelpers::AudioLock, LockHelpers::MessageLock, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.held) + " then " + juce::String(c.requested));
        // A new controller for each row starts the refusal count at zero, so the expected 0 or 1
        // belongs to this row alone.
        ManualController mc;
        auto& ksh = mc.getKillStateHandler();

        // Tries the lock from another thread, since the owner could enter it again, and leaves it
        // as it was found.
        const auto freeOnAnotherThread = [&mc](LockHelpers::Type t) {
            return runOnThread("probe", [&]() {
                auto& section = mc.getLockForType(t);
                const bool entered = section.tryEnter();
                if (entered)
                    section.exit();
                return entered;
            });
        };

        ScopedEngineLock outer(mc, c.held);
        ASSERT_TRUE(outer.holdsLock());

        {
            ScopedEngineLock inner(mc, c.requested);
            EXPECT_EQ(inner.holdsLock(), c.entered);

            if (c.entered)
            {
                EXPECT_TRUE(ksh.currentThreadHoldsLock(c.requested));
                EXPECT_FALSE(freeOnAnotherThread(c.requested)) << "the scope is protected";
            }
        }

        // A refusal is reported, never silent.
        EXPECT_EQ(ksh.getNumRefusedLocks(), c.refused ? 1 : 0);

        // The last refused lock is compared only after a refusal, as without one there is nothing
        // to name.
        if (c.refused)
            EXPECT_EQ(ksh.getLastRefusedLock(), c.requested);

        if (c.entered)
        {
            EXPECT_FALSE(ksh.currentThreadHoldsLock(c.requested));
            EXPECT_TRUE(freeOnAnotherThread(c.requested)) << "let go with the scope";
        }

        // The end of the inner scope must let go of its own lock and leave the outer one alone.
        EXPECT_TRUE(ksh.currentThreadHoldsLock(c.held));
    }
}

// Changing the oversampling follows the order of updateBufferSpecs: while another thread
// holds the iterator lock, it waits without holding the audio lock (the other order deadlocks).
TEST(EngineLocks, OversamplingChangeTakesTheIteratorLockFirst)
{
    ManualController mc;
    mc.updateBufferSpecs(48000.0, 256);
    // Twice 48000 is 96000, so the factor is 2 before the other thread starts.
    mc.setMinimumProcessingSampleRate(96000.0); // so the check after the change keeps the factor 2
    ASSERT_EQ(mc.getOversamplingFactor(), 2);
    auto& ksh = mc.getKillStateHandler();
    std::atomic<bool> changed { false };
    // Declared outside the scope below because it is joined after the iterator lock has been let
    // go. Joining inside would wait for a thread that is itself waiting for that lock.
    std::thread loader;

    {
        ScopedEngineLock il(mc, LockHelpers::IteratorLock);
        ASSERT_TRUE(il.holdsLock());

        loader = std::thread([&]() {
            // This asks for the factor already in force, and the call must still wait for the
            // iterator lock.
            mc.setOversamplingFactor(2.0);
            changed = true;
        });

        // Gives the thread time to reach its lock. The probe that follows is meaningful while it
        // is waiting there.
        juce::Thread::sleep(100);
        EXPECT_FALSE(changed.load());

        const bool audioLockFree = runOnThread("audio probe", [&]() {
            const bool entered = mc.getLock().tryEnter();
            if (entered)
                mc.getLock().exit();
            return entered;
        });

        EXPECT_TRUE(audioLockFree) << "the loading thread holds the audio lock while it waits for the iterator lock";
    }

    loader.join();
    EXPECT_TRUE(changed.load());
    EXPECT_EQ(mc.getOversamplingFactor(), 2);
    EXPECT_EQ(ksh.getNumRefusedLocks(), 0);
}

TEST(KillState, TicketIdsWrapAndNeverAreZero)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();

    uint16_t last = 0;
    // Ids have 16 bits. Starting at 1, the loop uses up 1 to 65535; the next step would wrap to 0,
    // which is skipped, so the following ticket is 1 again. Each ticket is returned at once, so no
    // id is still pending when the numbers start over.
    for (int i = 0; i < 65535; ++i)
    {
        last = ksh.requestNewTicket();
        ASSERT_TRUE(ksh.invalidateTicket(last));
    }

    EXPECT_EQ(last, 65535);
    EXPECT_EQ(ksh.requestNewTicket(), 1);
    EXPECT_EQ(ksh.requestNewTicket(), 2);
    EXPECT_EQ(ksh.getNumPendingTickets(), 2);
    // Id 77 was handed out and returned during the loop. It is not pending now, so it is refused
    // and the two open tickets are unaffected.
    EXPECT_FALSE(ksh.invalidateTicket(77));
    EXPECT_TRUE(ksh.invalidateTicket(1));
    // One of the two tickets is still out: the voices may not come back until the last one has
    // been returned.
    EXPECT_FALSE(ksh.hasNoPendingTickets());
    EXPECT_TRUE(ksh.invalidateTicket(2));
    EXPECT_TRUE(ksh.hasNoPendingTickets());
}

TEST(KillState, TicketFadesOutSilencesAndResumesWithReset)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();

    // The handler is inactive until a first block arrives; until then there is no audio to
    // silence.
    EXPECT_FALSE(ksh.isActive());
    EXPECT_TRUE(ksh.handleKillState());
    EXPECT_EQ(ksh.getState(), KSH::Clear);
    EXPECT_TRUE(ksh.isActive());

    mc.chain.voicesActive = true;
    SuspendHelpers::ScopedTicket ticket(&mc);
    ASSERT_TRUE(ticket.isValid());

    // Voices still ring: the block renders while they fade.
    EXPECT_TRUE(ksh.handleKillState());
    // The first block that sees the ticket starts the fade: it kills the voices, moves to
    // PendingSilence and still renders, so that the fade can be heard.
    EXPECT_EQ(ksh.getState(), KSH::PendingSilence);
    EXPECT_EQ(mc.chain.numKills.load(), 1);
    EXPECT_TRUE(ksh.handleKillState());
    EXPECT_TRUE(ksh.voicesNotYetSilent());

    mc.chain.voicesActive = false;
    // The block that finds the voices quiet is itself the first silent one. It moves to
    // VoicesSuspended, and later blocks stay there while the ticket is out.
    EXPECT_FALSE(ksh.handleKillState());
    EXPECT_EQ(ksh.getState(), KSH::VoicesSuspended);
    EXPECT_FALSE(ksh.handleKillState());
    EXPECT_EQ(mc.chain.numResets.load(), 0);

    // Returning the ticket allows the resume; here the next block carries it out, resetting the
    // voices before it renders again.
    ticket.release();
    EXPECT_TRUE(ksh.handleKillState());
    EXPECT_EQ(ksh.getState(), KSH::Clear);
    EXPECT_EQ(mc.chain.numResets.load(), 1);
}

TEST(KillState, ExportThreadRendersWhileSuspended)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();
    ksh.handleKillState();

    SuspendHelpers::ScopedTicket ticket(&mc);
    // No voice sounds, so one block goes straight from Clear to VoicesSuspended with no fade in
    // between.
    EXPECT_FALSE(ksh.handleKillState());
    ASSERT_EQ(ksh.getState(), KSH::VoicesSuspended);

    const bool exporterRenders = runOnThread("AudioExportThread", [&]() {
        ksh.setAudioExportThread(juce::Thread::getCurrentThreadId());
        const bool r = ksh.handleKillState();
        ksh.setAudioExportThread(nullptr);
        return r;
    });
    // The counterpart: an ordinary audio thread meets the same ticket and the same state, and gets
    // a silent block.
    const bool otherRenders = runOnThread("host audio", [&]() {
        const bool r = ksh.handleKillState();
        ksh.removeCurrentThreadAsAudioThread();
        return r;
    });

    EXPECT_TRUE(exporterRenders);
    EXPECT_FALSE(otherRenders);
}

TEST(KillState, InactiveHandlerOrStateRestoreRunsCallsAtOnce)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();
    int calls = 0;
    auto f = [&](Processor* p) { EXPECT_EQ(p, &mc.chain); ++calls; return SafeFunctionCall::OK; };

    // No block has come yet, so the handler is inactive and the call runs before this returns,
    // whichever thread it was meant for. The result true says so.
    EXPECT_TRUE(ksh.killVoicesAndCall(&mc.chain, f, KSH::SampleLoadingThread));
    EXPECT_EQ(calls, 1);

    // Makes the handler active, so that the next call runs at once because of the restore override
    // and not because no audio is running.
    ksh.handleKillState();
    ksh.setStateRestoreOverride(true);
    EXPECT_TRUE(ksh.killVoicesAndCall(&mc.chain, f, KSH::JavascriptThread));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ksh.getNumPendingTickets(), 0);
}

// A host restores its state while a worker's queued call still holds its ticket.
TEST(KillState, ATicketReturnedDuringAStateRestoreLetsTheVoicesResume)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();
    ksh.handleKillState();

    // Held by pointer so that the ticket can be returned at a chosen moment, in the middle of the
    // restore.
    auto ticket = std::make_unique<SuspendHelpers::ScopedTicket>(&mc);
    ASSERT_TRUE(ticket->isValid());
    EXPECT_FALSE(ksh.handleKillState());
    ASSERT_EQ(ksh.getState(), KSH::VoicesSuspended);

    // Returned while the restore changes the modules, the voices stay as they are until it ends.
    ksh.setStateRestoreOverride(true);
    ticket.reset();
    EXPECT_EQ(ksh.getNumPendingTickets(), 0);
    EXPECT_EQ(mc.chain.numResets.load(), 0);
    ksh.setStateRestoreOverride(false);

    // With the override gone, an ordinary block finds no ticket pending and makes up for the
    // resume, with exactly one reset.
    EXPECT_TRUE(ksh.handleKillState());
    EXPECT_EQ(ksh.getState(), KSH::Clear);
    EXPECT_EQ(mc.chain.numResets.load(), 1);
}

// The audio thread cannot wait for its own voices: a call meant for it goes to the loading thread,
// which silences them for every other caller too.
TEST(KillState, DeferredCallRunsOnWorkerWhileVoicesAreSilent)
{
    for (const auto target : { KSH::SampleLoadingThread, KSH::AudioThread })
    {
        SCOPED_TRACE(target);
        ManualController mc;
        auto& ksh = mc.getKillStateHandler();
        test::TestWorker loader(mc, "Sample Loading Thread");
        ksh.setWorkerQueue(KSH::SampleLoadingThread, &loader);

        std::atomic<int> renderedBlocks { 0 };
        // The repeated callback supplies the blocks that move the state along. Its first one makes
        // the handler active and its thread an audio thread.
        test::CallbackThread audio("host audio", [&]() { renderedBlocks += ksh.handleKillState() ? 1 : 0; });
        audio.startThread();
        ASSERT_TRUE(test::pumpUntil([&]() { return ksh.isActive(); }));

        // The -1 stands for a call that has not happened yet, which is what the wait below tests
        // for.
        std::atomic<int> stateDuringCall { -1 }, typeDuringCall { -1 };
        const bool ranAtOnce = ksh.killVoicesAndCall(&mc.chain, [&](Processor*) {
            stateDuringCall = ksh.getState();
            typeDuringCall = ksh.getCurrentThreadType();
            return SafeFunctionCall::OK;
        }, target);

        EXPECT_FALSE(ranAtOnce);
        ASSERT_TRUE(test::pumpUntil([&]() { return stateDuringCall.load() != -1; }, 5000));
        EXPECT_EQ(stateDuringCall.load(), KSH::VoicesSuspended);
        EXPECT_EQ(typeDuringCall.load(), KSH::SampleLoadingThread);
        // Zero shows that the call ran in real silence and not by way of the fallback under the
        // audio lock.
        EXPECT_EQ(ksh.getNumCallsRunUnderAudioLock(), 0);

        // The ticket went back with the call: audio resumes.
        ASSERT_TRUE(test::pumpUntil([&]() { return ksh.getState() == KSH::Clear; }, 5000));
        EXPECT_GE(mc.chain.numResets.load(), 1);

        audio.stopThread(4000);
        ksh.setWorkerQueue(KSH::SampleLoadingThread, nullptr);
    }
}

// Blocks far apart (a host with long buffers, or one that paused): a worker that finds nothing
// sounding does not wait for the next block, neither to suspend the voices nor to bring them back.
TEST(KillState, AWorkerSuspendsAndResumesBetweenBlocksWhenNothingSounds)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();
    ksh.handleKillState(); // active, then no block comes during the call

    test::TestWorker loader(mc, "Sample Loading Thread");
    ksh.setWorkerQueue(KSH::SampleLoadingThread, &loader);

    std::atomic<int> stateDuringCall { -1 };
    std::atomic<bool> blockMayRenderDuringCall { true };
    ksh.killVoicesAndCall(&mc.chain, [&](Processor*) {
        stateDuringCall = ksh.getState();
        blockMayRenderDuringCall = ksh.mayRenderLockedBlock();
        return SafeFunctionCall::OK;
    }, KSH::SampleLoadingThread);

    // The state is Clear before the worker has started, too, so that alone would end the wait
    // early. The second condition makes sure that the call has been run.
    ASSERT_TRUE(test::pumpUntil([&]() { return ksh.getState() == KSH::Clear && stateDuringCall.load() != -1; }, 5000));
    EXPECT_EQ(stateDuringCall.load(), KSH::VoicesSuspended);
    // A block that took the lock after the suspension would have stayed silent.
    EXPECT_FALSE(blockMayRenderDuringCall.load());
    EXPECT_EQ(ksh.getNumCallsRunUnderAudioLock(), 0);
    EXPECT_EQ(mc.chain.numResets.load(), 1);
    // Nothing was sounding, so the worker suspended the voices without having to kill any.
    EXPECT_EQ(mc.chain.numKills.load(), 0);

    // A voice sounds: the worker leaves the fade to the next block.
    mc.chain.voicesActive = true;
    std::atomic<int> calls { 0 };
    ksh.killVoicesAndCall(&mc.chain, [&](Processor*) { ++calls; return SafeFunctionCall::OK; }, KSH::SampleLoadingThread);
    ASSERT_TRUE(test::pumpUntil([&]() { return ksh.getNumPendingTickets() == 1; }, 2000));
    // The ticket is pending, but no block comes. The pause gives the worker a chance to go ahead
    // wrongly; the state must stay Clear and the call must not run.
    test::pumpMessages(20);
    EXPECT_EQ(ksh.getState(), KSH::Clear);
    EXPECT_EQ(calls.load(), 0);

    // The test thread now supplies the missing blocks: the first starts the fade and still
    // renders, the second finds silence and suspends the voices, which lets the waiting worker run
    // its call. The worker then brings the state back to Clear without a further block.
    EXPECT_TRUE(ksh.handleKillState());
    EXPECT_EQ(ksh.getState(), KSH::PendingSilence);
    EXPECT_EQ(mc.chain.numKills.load(), 1);
    mc.chain.voicesActive = false;
    EXPECT_FALSE(ksh.handleKillState());
    ASSERT_TRUE(test::pumpUntil([&]() { return calls.load() == 1 && ksh.getState() == KSH::Clear; }, 5000));
    EXPECT_EQ(ksh.getNumCallsRunUnderAudioLock(), 0);
    ksh.setWorkerQueue(KSH::SampleLoadingThread, nullptr);
}

// A worker whose wait for silence times out (no audio callback comes) still runs its call,
// but under the blocking audio lock, and does not report work that never happened.
TEST(KillState, TimedOutWaitRunsTheCallUnderTheAudioLock)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();
    ksh.handleKillState(); // active, then the host stops calling
    // A sounding voice and no blocks to fade it: the worker cannot suspend the voices itself, as
    // it may when nothing sounds, so its wait has to run out.
    mc.chain.voicesActive = true;

    test::TestWorker loader(mc, "Sample Loading Thread");
    ksh.setWorkerQueue(KSH::SampleLoadingThread, &loader);

    bool returned = false, held = false;
    int calls = 0;
    loader.runHere([&]() {
        returned = ksh.killVoicesAndCall(&mc.chain, [&](Processor*) {
            ++calls;
            held = ksh.currentThreadHoldsLock(LockHelpers::AudioLock);
            return SafeFunctionCall::OK;
        }, KSH::SampleLoadingThread);
    });

    // The call is made on its own target thread, so it runs before killVoicesAndCall() returns,
    // even after the timeout. The ticket has gone back by then as well.
    EXPECT_TRUE(returned);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(held);
    EXPECT_EQ(ksh.getNumCallsRunUnderAudioLock(), 1);
    EXPECT_EQ(ksh.getNumPendingTickets(), 0);
    ksh.setWorkerQueue(KSH::SampleLoadingThread, nullptr);
}

TEST(KillState, WhileAWorkerRunsUnderTheAudioLockTheAudioThreadLeavesTheVoicesAlone)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();
    ksh.handleKillState();
    mc.chain.voicesActive = true;
    SuspendHelpers::ScopedTicket ticket(&mc);
    ASSERT_TRUE(ticket.isValid());

    // As a worker whose wait for silence ran out: its call runs under the audio lock and may
    // rebuild the voices meanwhile.
    std::atomic<bool> held { false }, release { false };
    std::thread worker([&] {
        const juce::ScopedLock sl(mc.getLock());
        held = true;
        while (! release.load())
            juce::Thread::sleep(1);
    });

    while (! held.load())
        juce::Thread::sleep(1);

    // Earlier blocks may have asked about the voices already, so the test compares with this count
    // instead of zero.
    const auto checksBefore = mc.chain.numActiveChecks.load();

    // The worker holds the lock until this thread sets release, so a block that waited for the
    // lock would hang here for good.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ksh.handleKillState()) << "a silent block, without waiting for the lock";

    EXPECT_EQ(mc.chain.numKills.load(), 0);
    EXPECT_EQ(mc.chain.numActiveChecks.load(), checksBefore);
    // The request for silence is noted in the state even though the voices have not been touched;
    // the kill follows once the lock can be taken.
    EXPECT_EQ(ksh.getState(), KSH::PendingSilence);

    release = true;
    worker.join();

    // The lock free again, the voices fade out as usual.
    EXPECT_TRUE(ksh.handleKillState());
    EXPECT_GE(mc.chain.numKills.load(), 1);
    mc.chain.voicesActive = false;
    EXPECT_FALSE(ksh.handleKillState());
    EXPECT_EQ(ksh.getState(), KSH::VoicesSuspended);
    ticket.release();
    EXPECT_TRUE(ksh.handleKillState());
}

TEST(KillState, TargetsWithoutAQueueAreNotDropped)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();
    // The controller's own loading thread serves target 1: take it away for this test.
    ksh.setWorkerQueue(KSH::SampleLoadingThread, nullptr);
    // An active handler, a sounding voice and no further blocks: the calls can neither run as if
    // audio were off nor reach silence.
    ksh.handleKillState();
    mc.chain.voicesActive = true;

    struct Case
    {
        KSH::TargetThread target;
    };

    for (auto target : { KSH::SampleLoadingThread, KSH::JavascriptThread, KSH::MessageThread, KSH::AudioThread })
    {
        std::atomic<int> calls { 0 };
        std::atomic<bool> held { false };
        const bool sync = ksh.killVoicesAndCall(&mc.chain, [&](Processor*) {
            // Stored before the counter goes up, so whoever sees the call counted also sees
            // whether the audio lock was held.
            held = ksh.currentThreadHoldsLock(LockHelpers::AudioLock);
            ++calls;
            return SafeFunctionCall::OK;
        }, target);

        ASSERT_TRUE(test::pumpUntil([&]() { return calls.load() == 1; }, 2000)) << target;
        // With no queue to take it, the call runs on the calling thread before the function
        // returns, protected by the audio lock in place of silence.
        EXPECT_TRUE(sync) << target;
        EXPECT_TRUE(held.load()) << target;
    }
}

TEST(KillState, ShutdownEndsSilentlyWithoutStoppingTheMessageLoop)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();
    ksh.handleKillState();

    mc.chain.voicesActive = true;
    // A shutdown fades like a ticket does: one block still renders while the voice rings, and the
    // next finds silence, resets the voices once and ends in ShutDown. From there blocks stay
    // silent and the handler is inactive.
    ksh.setState(KSH::ShuttingDown);
    EXPECT_TRUE(ksh.handleKillState());
    mc.chain.voicesActive = false;
    EXPECT_FALSE(ksh.handleKillState());
    EXPECT_EQ(ksh.getState(), KSH::ShutDown);
    EXPECT_EQ(mc.chain.numResets.load(), 1);
    EXPECT_FALSE(ksh.handleKillState());
    EXPECT_FALSE(ksh.isActive());

    // Runs the message loop for a while, so that a quit request posted during the shutdown would
    // have been delivered before the check.
    test::pumpMessages(50);
    EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

TEST(KillState, GuardHookComposesItsWarning)
{
    ManualController mc;
    auto& ksh = mc.getKillStateHandler();

    // The warning is a fixed first line followed by the name of the operation, here number 13. A
    // number without a name, such as 42, gives an empty one.
    EXPECT_EQ(ksh.warn(13), "Illegal call in audio thread detected: \nScript compilation");
    EXPECT_EQ(KSH::getOperationName(42), "");
    ksh.setWarningsEnabled(false);
    EXPECT_EQ(ksh.warn(7), "");

    EXPECT_FALSE(ksh.test());
    mc.chain.setReadyToProcess(true);
    // The hook answers true here with the chain ready and the caller entered as an audio thread,
    // so the block has to come before the question. The same question on the message thread, with
    // the chain not yet ready, gave false.
    EXPECT_TRUE(runOnThread("host audio", [&]() {
        ksh.handleKillState();
        const bool running = ksh.test();
        ksh.removeCurrentThreadAsAudioThread();
        return running;
    }));
}
