/*
 * Exercises the scripting thread's pool: which thread a task runs on, in which order waiting tasks
 * run, and what a stop, a failure, a deleted processor or a paused script does to them. ScriptRig
 * gives a controller without running audio, where the message thread runs its own requests at
 * once; ActiveRig adds a thread that keeps the kill state active, so the same requests are queued.
 * Most ordering tests occupy the scripting thread with block(), queue their tasks, call release()
 * and then settle() before they read the log. The last tests cover MultithreadedQueue on its own,
 * first from one thread and then with several producers.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "controller/ControllerTestHelpers.h"
#include "controller/EngineLocks.h"

#include <memory>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace mivo;
using namespace mivo::test;
using Kind = JavascriptThreadPool::Kind;

namespace
{
/** A rig whose kill state is active: a host thread advances it. */
struct ActiveRig : public ScriptRig
{
    // The thread's function uses the controller, which belongs to the base class and is therefore
    // complete before this member is built.
    ActiveRig() : audio("audio", [this]() { mc.getKillStateHandler().handleKillState(); })
    {
        audio.startThread();
        // Returning before the kill state is active would let the first jobs of a test run at once
        // on the message thread instead of being queued.
        EXPECT_TRUE(pumpUntil([this]() { return mc.getKillStateHandler().isActive(); }));
    }

    // Runs before the base destructor, so the audio thread has ended by the time the scripting
    // thread is stopped and the controller goes.
    ~ActiveRig() { audio.stopThread(2000); }

    JavascriptThreadPool& pool() { return JavascriptThreadPool::getFor(mc); }

    /** Occupies the scripting thread until release() (a compilation-kind task). */
    void block()
    {
        // The task signals that it has started and then waits, which keeps the thread busy while a
        // test fills the queues. The 20 seconds are a limit, so that a test that ends without
        // release() cannot hang for good.
        pool().pushTask(Kind::Compilation, processor, [this](Processor*) {
            entered.signal();
            released.wait(20000);
            return juce::Result::ok();
        });
        // Only when the task is known to be running is everything pushed afterwards sure to be
        // waiting behind it.
        EXPECT_TRUE(entered.wait(5000));
    }

    void release() { released.signal(); }

    /** A task that appends its name to the log. */
    JavascriptThreadPool::Function record(const juce::String& name, bool fail = false)
    {
        // The name is captured by value because the task runs after record() has returned. The log
        // is locked since tasks write to it on one thread while the test reads it on another.
        return [this, name, fail](Processor*) {
            std::lock_guard<std::mutex> sl(logLock);
            // Null on a thread that juce::Thread did not start, which is the case for the message
            // thread.
            auto* t = juce::Thread::getCurrentThread();
            log.add(name + "@" + (t != nullptr ? t->getThreadName() : juce::String("message")));
            return fail ? juce::Result::fail(name + " failed") : juce::Result::ok();
        };
    }

    juce::StringArray getLog()
    {
        std::lock_guard<std::mutex> sl(logLock);
        return log;
    }

    /** Waits until the thread has run everything queued before (as a compilation, which no
        later compilation drops). */
    void settle()
    {
        juce::WaitableEvent done;
        // As a compilation it also drops callbacks that are still waiting, so a test that wants to
        // see a callback run has to wait for it in the log before it settles.
        pool().pushTask(Kind::Compilation, processor, [&](Processor*) {
            done.signal();
            return juce::Result::ok();
        });
        EXPECT_TRUE(done.wait(5000));
    }

    CallbackThread audio;
    juce::WaitableEvent entered, released;
    std::mutex logLock;
    juce::StringArray log;
};
} // namespace

TEST(ScriptThreadPool, AControlCallbackFromTheMessageThreadIsQueuedOnceAudioRunsAndRunsAtOnceBefore)
{
    {
        ScriptRig rig;
        std::atomic<bool> onMessageThread { false };
        // No pumping and no waiting between this call and the check: the job has to be finished
        // when addJob returns.
        JavascriptThreadPool::getFor(rig.mc).addJob(Kind::HighPriorityCallback, rig.processor, [&](Processor*) {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            return juce::Result::ok();
        });
        EXPECT_TRUE(onMessageThread.load()) << "before audio runs: at once";
    }

    ActiveRig rig;
    EXPECT_TRUE(rig.pool().addJob(Kind::HighPriorityCallback, rig.processor, rig.record("control")));
    EXPECT_TRUE(pumpUntil([&] { return rig.getLog().size() == 1; }, 2000));
    EXPECT_EQ(rig.getLog()[0], "control@Javascript Thread");
}

TEST(ScriptThreadPool, TheThreadStartsWithItsFirstWorkAndTheKillStateKnowsItBeforeItRuns)
{
    ScriptRig rig;
    auto& pool = JavascriptThreadPool::getFor(rig.mc);
    const auto& ksh = rig.mc.getKillStateHandler();

    // Leaves time for a thread that would be started too early. The worker's id is still null at
    // this point, as there is nothing it could name.
    pumpMessages(50);
    EXPECT_FALSE(pool.hasStartedThread());
    EXPECT_FALSE(pool.isThreadRunning()) << "no thread before there is work";
    EXPECT_EQ(pool.getWorkerThreadId(), nullptr);

    std::atomic<int> seenType { -1 };
    juce::WaitableEvent done;
    ASSERT_TRUE(pool.pushTask(Kind::Compilation, rig.processor, [&](Processor*) {
        seenType = (int) ksh.getCurrentThreadType();
        done.signal();
        return juce::Result::ok();
    }));
    // Checked before waiting for the task: the push itself starts the thread.
    EXPECT_TRUE(pool.hasStartedThread());

    // Queued before the thread ran, and run by it as the scripting thread.
    ASSERT_TRUE(done.wait(5000));
    // The type was asked for inside the first task, so the thread had to be registered as the
    // scripting thread before it took any work.
    EXPECT_EQ(seenType.load(), (int) MainController::KillStateHandler::JavascriptThread);
    EXPECT_EQ(pool.getWorkerThreadId(), pool.getThreadId());
}

TEST(ScriptThreadPool, PreparingTheEngineStartsTheThreadAndAStoppedPoolNeverStarts)
{
    {
        ScriptRig rig;
        auto& pool = JavascriptThreadPool::getFor(rig.mc);
        ASSERT_FALSE(pool.hasStartedThread());

        // Audio threads may queue work from now on, and they cannot start a thread.
        rig.mc.updateBufferSpecs(48000.0, 512);
        EXPECT_TRUE(pool.hasStartedThread());
        EXPECT_TRUE(pool.isThreadRunning());
    }

    ScriptRig rig;
    auto& pool = JavascriptThreadPool::getFor(rig.mc);
    pool.stop();
    pool.pushTask(Kind::Compilation, rig.processor, [](Processor*) { return juce::Result::ok(); });
    rig.mc.updateBufferSpecs(48000.0, 512);
    // Neither the push nor the preparation may start the thread after a stop. The long pump also
    // covers anything on the message thread that would start it later.
    pumpMessages(600);
    EXPECT_FALSE(pool.hasStartedThread());
    EXPECT_FALSE(pool.isThreadRunning());
}

TEST(ScriptThreadPool, ARepaintAnAudioThreadQueuedBeforeAnyPreparationRunsWithoutBeingAskedAgain)
{
    ScriptRig rig;
    auto& pool = JavascriptThreadPool::getFor(rig.mc);

    struct Probe : public JavascriptThreadPool::RepaintTarget
    {
        // Has to be called in the destructor of the derived class. Once the base destructor runs,
        // the override is gone and a repaint could no longer reach it.
        ~Probe() override { stopQueuedRepaints(); }
        void repaintOnScriptingThread() override { ++numRepaints; }
        std::atomic<int> numRepaints { 0 };
    };

    Probe probe;
    const juce::WeakReference<JavascriptThreadPool::RepaintTarget> target(&probe);

    std::thread fakeAudio([&] {
        auto& ksh = rig.mc.getKillStateHandler();
        // The kill state handler knows audio threads by registration, so this makes the pool treat
        // a plain std::thread as one. It is taken back before the thread ends.
        ksh.addCurrentThreadAsAudioThread();
        EXPECT_TRUE(pool.deferRepaint(target));
        EXPECT_FALSE(pool.hasStartedThread()) << "an audio thread starts no thread";
        ksh.removeCurrentThreadAsAudioThread();
    });
    fakeAudio.join();

    // The controller's timer on the message thread finds the waiting repaint.
    ASSERT_TRUE(pumpUntil([&] { return probe.numRepaints.load() == 1; }, 5000));
    EXPECT_TRUE(pool.hasStartedThread());
}

TEST(ScriptThreadPool, AStopWaitsForTheRunningTaskInsteadOfKillingTheThread)
{
    ScriptRig rig;
    auto& pool = JavascriptThreadPool::getFor(rig.mc);
    juce::WaitableEvent entered;
    std::atomic<bool> finished { false };

    // Longer than a second (a slow compile on a loaded machine), shorter than a run's deadline.
    ASSERT_TRUE(pool.pushTask(Kind::Compilation, rig.processor, [&](Processor*) {
        entered.signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        finished = true;
        return juce::Result::ok();
    }));
    pool.notify();
    // The stop must come while the task is running. Called earlier, it could find the task still
    // waiting and leave it unrun.
    ASSERT_TRUE(entered.wait(5000));

    pool.stop();
    // Read directly after stop() returns, so it can only be true if the stop waited through the
    // whole 1.5 seconds.
    EXPECT_TRUE(finished.load()) << "the task ran to its end";
    EXPECT_FALSE(pool.isThreadRunning());
}

TEST(ScriptThreadPool, AStopEndsARunOfQueuedRepaintsAfterTheOneThatPaints)
{
    ActiveRig rig;

    struct SlowPanel : public JavascriptThreadPool::RepaintTarget
    {
        ~SlowPanel() override { stopQueuedRepaints(); }

        void repaintOnScriptingThread() override
        {
            // All panels signal the same event and count into the same number. Both are declared
            // before the vector of panels and so outlive it.
            started->signal();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ++*numRepaints;
        }

        juce::WaitableEvent* started = nullptr;
        std::atomic<int>* numRepaints = nullptr;
    };

    // Together far longer than the stop waits for one running task.
    juce::WaitableEvent started;
    std::atomic<int> numRepaints { 0 };
    std::vector<std::unique_ptr<SlowPanel>> panels;

    // 40 panels of 200 ms each make 8 seconds of painting, against the 3 seconds the stop is
    // allowed below.
    for (int i = 0; i < 40; ++i)
    {
        panels.push_back(std::make_unique<SlowPanel>());
        panels.back()->started = &started;
        panels.back()->numRepaints = &numRepaints;
    }

    // Deferred from another thread, so that the repaints are queued for the scripting thread.
    std::thread other([&] {
        for (auto& p : panels)
            EXPECT_TRUE(rig.pool().deferRepaint(juce::WeakReference<JavascriptThreadPool::RepaintTarget>(p.get())));
    });
    other.join();
    rig.pool().notify();
    ASSERT_TRUE(started.wait(5000));

    const auto before = std::chrono::steady_clock::now();
    rig.pool().stop();
    const auto waited = std::chrono::steady_clock::now() - before;

    EXPECT_FALSE(rig.pool().isThreadRunning());
    // A few repaints may finish between the first signal and the stop, so the limit is not 1. Five
    // of them would already take a full second.
    EXPECT_LT(numRepaints.load(), 5) << "the queued repaints stayed unrun";
    EXPECT_LT(waited, std::chrono::seconds(3)) << "the stop waited for the running repaint only";
}

// An instance being taken apart stops its pool first: from then on no task of its scripts runs on
// any thread, neither one asked for later nor one that waited for the script lock meanwhile.
TEST(ScriptThreadPool, AStoppedPoolRunsNoTaskOnAnyThread)
{
    ScriptRig rig;
    auto& pool = JavascriptThreadPool::getFor(rig.mc);
    std::atomic<int> ran { 0 };
    const JavascriptThreadPool::Function count = [&](Processor*) {
        ++ran;
        return juce::Result::ok();
    };

    // Another thread asks while this one holds the script lock, and waits for it in the task.
    std::optional<ScopedEngineLock> held;
    // Kept in an optional so that the lock can be given back in the middle of the test, by the
    // same thread that took it.
    held.emplace(rig.mc, LockHelpers::ScriptLock);
    std::atomic<bool> asked { false };
    std::thread other([&] {
        asked = true;
        pool.runNow(Kind::HighPriorityCallback, rig.processor, count);
    });

    while (! asked)
        std::this_thread::yield();

    // "asked" is set just before runNow is called, so the pause gives the other thread time to get
    // from there to the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The order is the point: the pool stops while the other thread still waits, and the lock is
    // released only afterwards. The task then gets the lock, but must notice the stop and not run.
    pool.stop();
    held.reset();
    other.join();
    EXPECT_EQ(ran.load(), 0) << "the task that waited for the lock";

    // Before anything prepared the engine, the message thread's requests run where they are made.
    EXPECT_FALSE(pool.addJob(Kind::HighPriorityCallback, rig.processor, count));
    EXPECT_FALSE(pool.pushTask(Kind::LowPriorityCallback, rig.processor, count));
    EXPECT_TRUE(pool.runNow(Kind::HighPriorityCallback, rig.processor, count).failed());
    pumpMessages(50);
    EXPECT_EQ(ran.load(), 0) << "the tasks asked for after the stop";
}

TEST(ScriptThreadPool, ACompilationDropsTheCallbacksThatWereWaiting)
{
    ActiveRig rig;
    rig.block();
    rig.pool().pushTask(Kind::HighPriorityCallback, rig.processor, rig.record("high"));
    rig.pool().pushTask(Kind::LowPriorityCallback, rig.processor, rig.record("low"));
    // Pushed last, and still the only one to run: the callbacks in front of it belong to the
    // script that is about to be replaced. The blocked thread ensures that they were waiting and
    // had not run already.
    rig.pool().pushTask(Kind::Compilation, rig.processor, rig.record("compile"));
    rig.release();
    rig.settle();

    EXPECT_EQ(rig.getLog().joinIntoString(","), "compile@Javascript Thread");
}

TEST(ScriptThreadPool, AFailedCallbackEndsItsLevelAndDropsTheLowPriorityWork)
{
    ActiveRig rig;
    rig.block();
    // The first pass runs high1, which fails. That ends the level with high2 still queued and
    // throws the low-priority task away. The next pass runs high2, and "low" never appears.
    rig.pool().pushTask(Kind::HighPriorityCallback, rig.processor, rig.record("high1", true));
    rig.pool().pushTask(Kind::HighPriorityCallback, rig.processor, rig.record("high2"));
    rig.pool().pushTask(Kind::LowPriorityCallback, rig.processor, rig.record("low"));
    rig.release();

    // The remaining high-priority task waits for the next pass.
    EXPECT_TRUE(pumpUntil([&] { return rig.getLog().contains("high2@Javascript Thread"); }, 3000));
    // Without this the comparison could pass merely because "low" had not had its turn yet.
    rig.settle();
    EXPECT_EQ(rig.getLog().joinIntoString(","), "high1@Javascript Thread,high2@Javascript Thread");
}

TEST(ScriptThreadPool, LowPriorityWorkAddedByARunningCallbackIsQueuedNotRun)
{
    ActiveRig rig;
    rig.pool().pushTask(Kind::HighPriorityCallback, rig.processor, [&](Processor* p) {
        // Calls the recorder directly, inside the running task, to mark its start. The matching
        // call at the end shows what ran in between.
        rig.record("high start")(p);
        EXPECT_TRUE(rig.pool().addJob(Kind::LowPriorityCallback, p, rig.record("low")));
        // A high-priority job added from the scripting thread runs inside this call, before addJob
        // returns. The low-priority one before it only gets queued, hence the order start, nested,
        // end, low.
        EXPECT_TRUE(rig.pool().addJob(Kind::HighPriorityCallback, p, rig.record("nested high")));
        return rig.record("high end")(p);
    });

    EXPECT_TRUE(pumpUntil([&] { return rig.getLog().size() == 4; }, 3000));
    EXPECT_EQ(rig.getLog().joinIntoString(",").replace("@Javascript Thread", ""), "high start,nested high,high end,low");
}

TEST(ScriptThreadPool, ATaskOfADeletedProcessorFailsAndTheNextStillRuns)
{
    ActiveRig rig;
    // Not added to the tree, so the test owns it and can delete it while its task is waiting.
    auto doomed = std::make_unique<JavascriptMidiProcessor>(&rig.mc, "Doomed");

    rig.block();
    rig.pool().pushTask(Kind::Compilation, doomed.get(), rig.record("doomed"));
    rig.pool().pushTask(Kind::Compilation, rig.processor, rig.record("alive"));
    // The thread is still blocked here, so the task is sure to find its processor gone. It leaves
    // no log entry and does not keep the next task from running.
    doomed.reset();
    rig.release();
    rig.settle();

    EXPECT_EQ(rig.getLog().joinIntoString(","), "alive@Javascript Thread");

    // A task without a function fails before it reaches anything.
    EXPECT_EQ(rig.pool().runNow(Kind::HighPriorityCallback, rig.processor, {}).getErrorMessage(), "invalid function");
}

TEST(ScriptThreadPool, TheAudioThreadQueuesAndRunsNothing)
{
    ActiveRig rig;
    // Starts as true, so that the false expected below must come from addJob.
    std::atomic<bool> added { true };

    std::thread fakeAudio([&] {
        auto& ksh = rig.mc.getKillStateHandler();
        ksh.addCurrentThreadAsAudioThread();
        added = rig.pool().addJob(Kind::HighPriorityCallback, rig.processor, rig.record("from audio"));
        ksh.removeCurrentThreadAsAudioThread();
    });
    fakeAudio.join();

    rig.settle();
    EXPECT_FALSE(added.load());
    EXPECT_TRUE(rig.getLog().isEmpty());
}

TEST(ScriptThreadPool, AQueuedRepaintRunsUnderTheScriptLockWithThePoolBusy)
{
    ActiveRig rig;

    struct Probe : public JavascriptThreadPool::RepaintTarget
    {
        Probe(MainController& c, JavascriptThreadPool& p) : mc(c), pool(p) {}
        ~Probe() override { stopQueuedRepaints(); }

        void repaintOnScriptingThread() override
        {
            // Lock and busy state are recorded during the repaint, because they hold only while it
            // runs.
            heldLock = mc.getKillStateHandler().currentThreadHoldsLock(LockHelpers::ScriptLock);
            wasBusy = pool.isBusy();
            ++numRepaints;
        }

        MainController& mc;
        JavascriptThreadPool& pool;
        std::atomic<bool> heldLock { false }, wasBusy { false };
        std::atomic<int> numRepaints { 0 };
    };

    Probe probe(rig.mc, rig.pool());
    const juce::WeakReference<JavascriptThreadPool::RepaintTarget> target(&probe);

    // Asked from a thread that may not paint (an audio thread would), it runs on the scripting thread.
    std::thread other([&] { EXPECT_TRUE(rig.pool().deferRepaint(target)); });
    other.join();
    rig.pool().notify();

    ASSERT_TRUE(pumpUntil([&] { return probe.numRepaints.load() == 1; }, 3000));
    EXPECT_TRUE(probe.heldLock.load()) << "a paint routine runs script code";
    EXPECT_TRUE(probe.wasBusy.load());

    // And gives it back afterwards.
    auto& scriptLock = rig.mc.getLockForType(LockHelpers::ScriptLock);
    // The counter goes up inside the repaint, before the lock is released, so a single attempt
    // could come too early. Each successful attempt gives the lock back at once.
    EXPECT_TRUE(pumpUntil([&] {
        const bool free = scriptLock.tryEnter();
        if (free)
            scriptLock.exit();
        return free;
    }, 3000));
}

TEST(ScriptThreadPool, ConsoleStopPausesTheScriptThreadUntilResumeOrTheNextCompileRequest)
{
    ActiveRig rig;
    RecordingErrorSink sink;
    rig.processor->splitScriptIntoSnippets(scriptText("var before = 1; 0 + Console.stop(true); var after = 2;"));

    std::atomic<int> completions { 0 };
    rig.processor->compileScript([&](const JavascriptProcessor::SnippetResult&) { ++completions; });
    // The pause happens on the scripting thread, so the message thread keeps running and can poll
    // for it.
    ASSERT_TRUE(pumpUntil([&] { return rig.pool().isPausing(); }, 5000));
    pumpMessages(300);
    // The completion arrives on the message thread. After 300 ms of pumping, a count of 0 shows
    // that the script is held and not just that its message has not been delivered.
    EXPECT_EQ(completions.load(), 0) << "paused";

    rig.pool().resume();
    ASSERT_TRUE(pumpUntil([&] { return completions.load() == 1; }, 5000));
    EXPECT_EQ((int) rig.get("after"), 2);

    // A compile request ends a pause too; its own compilation then runs.
    rig.processor->compileScript([&](const JavascriptProcessor::SnippetResult&) { ++completions; });
    ASSERT_TRUE(pumpUntil([&] { return rig.pool().isPausing(); }, 5000));
    rig.processor->splitScriptIntoSnippets(scriptText("var plain = 3;"));
    rig.processor->compileScript([&](const JavascriptProcessor::SnippetResult&) { ++completions; });
    // One completion came from the first run. The new request lets the paused compilation finish
    // as well as its own, which makes 3: no caller is left without an answer.
    ASSERT_TRUE(pumpUntil([&] { return completions.load() == 3; }, 5000));
    EXPECT_EQ((int) rig.get("plain"), 3);

    // On the message thread the pause never waits.
    EXPECT_TRUE(rig.processor->getScriptEngine()->execute("0 + Console.stop(true); var done = 1;", false, "onControl").wasOk());
    EXPECT_TRUE(sink.contains("Breakpoint in UI Thread"));
}

TEST(ScriptThreadPool, SleepListenersHearWhereAStopWaitsAndWhenItGoesOn)
{
    struct Recorder : public JavascriptSleepListener
    {
        void sleepStateChanged(const juce::Identifier& id, int line, bool isSleeping) override
        {
            EXPECT_TRUE(JavascriptProcessor::isMessageThread());
            events.add(id.toString() + ":" + juce::String(line) + (isSleeping ? ":on" : ":off"));
        }

        juce::StringArray events;
    };

    ActiveRig rig;
    Recorder recorder, gone;
    rig.pool().addSleepListener(&recorder);
    // Added twice on purpose: each change must still be recorded once, as the sizes below count
    // single events.
    rig.pool().addSleepListener(&recorder);
    auto removed = std::make_unique<Recorder>();
    rig.pool().addSleepListener(removed.get());
    // Deleted without being removed first. The pool has to cope with a listener that is gone when
    // it reports the next pause.
    removed.reset();

    // A stop in onInit's third line and one inside a callback's body, each reported with its row.
    rig.processor->splitScriptIntoSnippets(scriptText("var a = 1;\nvar b = 2;\n0 + Console.stop(true); var c = 3;",
                                                      "var x = 0;\n    0 + Console.stop(x == 0);"));
    std::atomic<int> completions { 0 };
    rig.processor->compileScript([&](const JavascriptProcessor::SnippetResult&) { ++completions; });
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.size() == 1; }, 5000));
    EXPECT_EQ(recorder.events[0], "onInit:3:on");
    EXPECT_TRUE(rig.pool().isPausing());

    rig.pool().resume();
    // Waits for both, since the completion and the "off" event are separate messages and the test
    // does not depend on which comes first.
    ASSERT_TRUE(pumpUntil([&] { return completions.load() == 1 && recorder.events.size() == 2; }, 5000));
    EXPECT_EQ(recorder.events[1], "onInit:3:off");

    // The note callback runs on the scripting thread when deferred there; it stops in its body's second row.
    ASSERT_TRUE(rig.pool().addJob(Kind::HighPriorityCallback, rig.processor, [](Processor* p) {
        juce::Result r = juce::Result::ok();
        // Index 1 is onNoteOn, the first callback after onInit.
        dynamic_cast<JavascriptProcessor*>(p)->getScriptEngine()->executeCallback(1, &r);
        return r;
    }));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.size() == 3; }, 5000));
    // Rows count from the start of the callback's snippet: "function onNoteOn()" is 1, the brace
    // 2, "var x = 0;" 3 and the stop 4.
    EXPECT_EQ(recorder.events[2], "onNoteOn:4:on");
    rig.pool().resume();
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.size() == 4; }, 5000));
    EXPECT_EQ(recorder.events[3], "onNoteOn:4:off");

    // A removed listener hears nothing more; a stop that may not pause tells nobody.
    rig.pool().removeSleepListener(&recorder);
    rig.pool().addSleepListener(&gone);
    // With the permission taken away, the pause object below must neither wait nor tell the new
    // listener about its beginning or end.
    rig.pool().clearPausePermission();
    {
        JavascriptThreadPool::ScriptPause pause(rig.pool(), "onInit", 1);
    }
    pumpMessages(200);
    EXPECT_EQ(recorder.events.size(), 4);
    EXPECT_TRUE(gone.events.isEmpty());
}

TEST(MultithreadedQueue, ProcessingFollowsTheAnswersOfTheFunction)
{
    using Status = MultithreadedQueueHelpers::ReturnStatus;
    // Each queued element holds a copy of this pointer, so its use count minus one is the number
    // of elements still alive.
    auto alive = std::make_shared<int>(0);

    struct Element
    {
        int id = 0;
        std::shared_ptr<int> token;
    };

    MultithreadedQueue<Element> q(32);
    int calls = 0;
    q.processAllElements([&](Element&) { ++calls; return Status::Continue; });
    EXPECT_EQ(calls, 0) << "never pushed: nothing to do";

    auto fill = [&] {
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(q.push({ i, alive }));
    };

    fill();
    // The function sees element 1 only. Elements 2 and 3 are removed without a call, and the count
    // back at 1 proves that they were destroyed and not just hidden.
    q.processAllElements([&](Element& e) { ++calls; return e.id == 1 ? Status::SkipRemaining : Status::Continue; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(q.size(), 0u);
    EXPECT_EQ(alive.use_count(), 1) << "skipped elements are destroyed";

    fill();
    juce::Array<int> seen;
    q.processAllElements([&](Element& e) { seen.add(e.id); return Status::Stop; });
    EXPECT_EQ(seen, juce::Array<int>({ 1 }));
    // One reference here plus elements 2 and 3. The next run therefore continues with 2, and
    // "seen" ends as 1, 2, 3 without a repeat.
    EXPECT_EQ(alive.use_count(), 3) << "the stopping element goes, the others stay";

    q.processAllElements([&](Element& e) { seen.add(e.id); return Status::Continue; });
    EXPECT_EQ(seen, juce::Array<int>({ 1, 2, 3 }));

    fill();
    q.clear();
    EXPECT_EQ(alive.use_count(), 1);
}

TEST(MultithreadedQueue, HoldsExactlyItsCapacityAcrossManyBlocksAndTakesMoreOnceProcessed)
{
    // Includes the smallest capacity and the values just below, at and just above 32, where an
    // error of one in the storage would show.
    for (const int capacity : { 1, 31, 32, 33, 100, 2048 })
    {
        MultithreadedQueue<int> q(capacity);
        EXPECT_EQ(q.getCapacity(), capacity);

        for (int i = 0; i < capacity; ++i)
            ASSERT_TRUE(q.push(i)) << capacity << ": " << i;

        // The refused push must not change the size, and the value -1 must not turn up in the
        // ordered run below.
        EXPECT_FALSE(q.push(-1)) << capacity << ": one past the capacity";
        EXPECT_EQ(q.size(), (size_t) capacity);

        // In order, every one of them.
        int next = 0;
        q.processAllElements([&](int& v) {
            EXPECT_EQ(v, next);
            ++next;
            return MultithreadedQueueHelpers::ReturnStatus::Continue;
        });
        EXPECT_EQ(next, capacity);

        // Fills the queue completely a second time, which shows that processing has given back
        // every place and not just some.
        for (int i = 0; i < capacity; ++i)
            ASSERT_TRUE(q.push(i)) << capacity << ": room again after processing";

        EXPECT_FALSE(q.push(-1));
        q.clear();
        EXPECT_TRUE(q.push(7)) << "a cleared queue takes pushes";
    }
}

TEST(MultithreadedQueue, RacingPushesNeverPassTheCapacity)
{
    constexpr int capacity = 300;
    MultithreadedQueue<int> q(capacity);
    std::atomic<int> accepted { 0 };
    std::vector<std::thread> producers;

    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (q.push(i))
                    ++accepted;
        });

    for (auto& p : producers)
        p.join();

    // The threads try 4 * 200 = 800 pushes for 300 places, so exactly 500 must be refused. A check
    // of the size separate from the insertion could let two threads take the last place together.
    EXPECT_EQ(accepted.load(), capacity);
    int processed = 0;
    q.processAllElements([&](int&) { ++processed; return MultithreadedQueueHelpers::ReturnStatus::Continue; });
    // Every push that reported success must also be found in the queue.
    EXPECT_EQ(processed, capacity);
}

TEST(MultithreadedQueue, ManyThreadsPushWhileOneProcesses)
{
    MultithreadedQueue<int> q(4096);
    std::atomic<int> sum { 0 }, processed { 0 };
    std::vector<std::thread> producers;

    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&q, t] {
            for (int i = 0; i < 500; ++i)
                while (! q.push(t * 1000 + i))
                    std::this_thread::yield();
        });

    std::thread consumer([&] {
        // Ends after 2000 elements, which is 4 producers times 500 values, so the three numbers
        // have to be changed together. A lost element would keep this loop running.
        while (processed.load() < 2000)
            q.processAllElements([&](int& v) {
                sum += v;
                ++processed;
                return MultithreadedQueueHelpers::ReturnStatus::Continue;
            });
    });

    for (auto& p : producers)
        p.join();
    consumer.join();

    // The same formula without threads: 500 * (0 + 1000 + 2000 + 3000) plus 4 * 124750 gives
    // 3499000, well within an int.
    int expected = 0;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 500; ++i)
            expected += t * 1000 + i;

    EXPECT_EQ(sum.load(), expected);
}
