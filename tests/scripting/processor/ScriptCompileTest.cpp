/*
 * Checks where script compilations run, how they end and what they leave behind. A text is split
 * into snippets, one per callback, which are compiled in order until one fails; the result carries
 * the index reached. Without running audio a compilation runs at once on the caller. Once a thread
 * drives the kill state handler, it is queued for the scripting thread, runs with the voices
 * suspended and completes on the message thread, so those tests must pump messages to see a
 * result. Further tests cover timeouts, the shared last result and the choice of the interface
 * processor.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "controller/ControllerTestHelpers.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;
using KSH = MainController::KillStateHandler;

namespace
{
/** Where and in which kill state the compilation ran, seen from its snippets. */
struct CompileProbe
{
    // The callback keeps this and mc by reference, so both must outlive any compilation of the
    // processor. It runs once per snippet, and the check for onInit limits it to one recording per
    // compilation.
    void attach(JavascriptProcessor& p, MainController& mc)
    {
        p.addPreprocessor([this, &mc](const juce::Identifier& id, juce::String&) {
            if (id.toString() != "onInit")
                return;

            // With audio running this executes on the scripting thread, while the probe belongs to
            // the test's thread.
            std::lock_guard<std::mutex> sl(lock);
            // Null on threads that were not started through juce::Thread, such as the message
            // thread.
            auto* t = juce::Thread::getCurrentThread();
            threadName = t != nullptr ? t->getThreadName() : juce::String("(no juce thread)");
            stateDuringCompile = mc.getKillStateHandler().getState();
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
    }

    std::mutex lock;
    juce::String threadName;
    KSH::State stateDuringCompile = KSH::Uninitialised;
    bool onMessageThread = false;
};
} // namespace

TEST(ScriptCompile, BeforeAudioRunsTheCompilationRunsOnTheCallerAndReportsAllSnippets)
{
    ScriptRig rig;
    CompileProbe probe;
    probe.attach(*rig.processor, rig.mc);

    const auto r = rig.compile(scriptText("var x = 2 + 3;"));
    EXPECT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
    // Indexes 0 to 5 name the snippet that failed; 6 means that the six snippets went through.
    EXPECT_EQ(r.index, 6);
    EXPECT_TRUE(probe.onMessageThread) << "the kill state is not active yet: nothing is deferred";
    EXPECT_EQ((int) rig.get("x"), 5);
    EXPECT_TRUE(rig.processor->wasLastCompileOk());
}

TEST(ScriptCompile, AFailingSnippetReportsItsIndexAndKeepsTheEarlierDefinitions)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int index;
        const char* messagePart;
    };

    // The failing snippets sit at the start, near the start and at the end of the order, with
    // index 0, 1 and 5. The first fails when it is run, the other two already when they are
    // parsed.
    const Case cases[] = {
        { "onInit", scriptText("var a = 1; undefinedFunction();"), 0, "not a function" },
        { "onNoteOn", scriptText("var a = 1;", "x = ;"), 1, "" },
        { "onControl", scriptText("var a = 1;", "", "", "", "", "local = ;"), 5, "" },
    };

    for (auto& c : cases)
    {
        ScriptRig rig;
        const auto r = rig.compile(c.text);
        EXPECT_TRUE(r.r.failed()) << c.what;
        EXPECT_EQ(r.index, c.index) << c.what;
        EXPECT_TRUE(r.r.getErrorMessage().contains(c.messagePart)) << c.what << ": " << r.r.getErrorMessage();
        EXPECT_EQ(rig.processor->getLastErrorMessage(), r.r.getErrorMessage()) << c.what;
        EXPECT_FALSE(rig.processor->wasLastCompileOk()) << c.what;

        // A failure does not roll back the snippets before it. Case 0 is left out because there
        // the first snippet is the one that fails.
        if (c.index > 0)
            EXPECT_EQ((int) rig.get("a"), 1) << c.what << ": the first snippet's definitions stay";
    }
}

TEST(ScriptCompile, WithAudioRunningTheCompilationRunsOnTheScriptThreadWhileTheVoicesAreHeld)
{
    ScriptRig rig;
    auto& ksh = rig.mc.getKillStateHandler();
    // Stands in for the audio callback: calling handleKillState again and again is what makes the
    // handler active and lets it suspend and resume voices.
    CallbackThread audio("audio", [&]() { ksh.handleKillState(); });
    audio.startThread();
    ASSERT_TRUE(pumpUntil([&]() { return ksh.isActive(); }));

    CompileProbe probe;
    probe.attach(*rig.processor, rig.mc);

    std::optional<JavascriptProcessor::SnippetResult> result;
    bool completionOnMessageThread = false;
    rig.processor->splitScriptIntoSnippets(scriptText("var x = 7;"));
    rig.processor->compileScript([&](const JavascriptProcessor::SnippetResult& r) {
        completionOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        result = r;
    });

    // This test occupies the message thread, and the completion arrives there, so it cannot slip
    // in before the loop is pumped below.
    EXPECT_FALSE(result.has_value()) << "the request returns at once";
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }, 10000));

    EXPECT_TRUE(result->r.wasOk()) << result->r.getErrorMessage();
    EXPECT_EQ(result->index, 6);
    EXPECT_TRUE(completionOnMessageThread);
    EXPECT_EQ(probe.threadName, "Javascript Thread");
    EXPECT_EQ(probe.stateDuringCompile, KSH::VoicesSuspended);
    EXPECT_FALSE(probe.onMessageThread);
    // The voices must be released again: the state returns to Clear and no ticket is left pending.
    EXPECT_TRUE(pumpUntil([&] { return ksh.getState() == KSH::Clear && ksh.getNumPendingTickets() == 0; }, 5000));
    audio.stopThread(2000);
}

TEST(ScriptCompile, TwoRequestsInARowBothRunAndEachCompletes)
{
    ScriptRig rig;
    auto& ksh = rig.mc.getKillStateHandler();
    CallbackThread audio("audio", [&]() { ksh.handleKillState(); });
    audio.startThread();
    ASSERT_TRUE(pumpUntil([&]() { return ksh.isActive(); }));

    // Globals belongs to the main controller and outlives an engine, so it counts the runs of
    // onInit: undefined gives 0 + 1 = 1, and the second run makes it 2.
    rig.processor->splitScriptIntoSnippets(scriptText("reg n = 0; Globals.count = (Globals.count == undefined ? 0 : Globals.count) + 1;"));
    int completions = 0;
    // A failure adds 100, so one failed request would give 101 and could not pass for two
    // completions.
    rig.processor->compileScript([&](const JavascriptProcessor::SnippetResult& r) { completions += r.r.wasOk() ? 1 : 100; });
    rig.processor->compileScript([&](const JavascriptProcessor::SnippetResult& r) { completions += r.r.wasOk() ? 1 : 100; });

    ASSERT_TRUE(pumpUntil([&] { return completions >= 2; }, 10000));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ((int) rig.mc.getGlobalVariableObject()->getProperty("count"), 2);
    audio.stopThread(2000);
}

TEST(ScriptCompile, ARequestLostToAFullQueueStillCompletesWithAFailure)
{
    ScriptRig rig;
    auto& ksh = rig.mc.getKillStateHandler();
    CallbackThread audio("audio", [&]() { ksh.handleKillState(); });
    audio.startThread();
    ASSERT_TRUE(pumpUntil([&]() { return ksh.isActive(); }));

    auto& pool = JavascriptThreadPool::getFor(rig.mc);
    juce::WaitableEvent entered, release;

    // Holds the scripting thread, so that the requests below pile up in its queue.
    pool.pushTask(JavascriptThreadPool::Kind::Compilation, rig.processor, [&](Processor*) {
        entered.signal();
        release.wait(20000);
        return juce::Result::ok();
    });
    // The blocking task must be running, not merely queued, or the number of requests that fit in
    // the queue would vary.
    ASSERT_TRUE(entered.wait(5000));

    rig.processor->splitScriptIntoSnippets(scriptText("var x = 1;"));
    // Three times the capacity makes sure that the queue overflows while its thread is held.
    const int numRequests = JavascriptThreadPool::compilationQueueSize * 3;
    int ok = 0, failed = 0;
    juce::String failureText;

    for (int i = 0; i < numRequests; ++i)
        rig.processor->compileScript([&](const JavascriptProcessor::SnippetResult& r) {
            if (r.r.wasOk())
                ++ok;
            else
            {
                ++failed;
                failureText = r.r.getErrorMessage();
            }
        });

    release.signal();
    // Requests that found no room have to call back as well, so both counters together must reach
    // the total.
    ASSERT_TRUE(pumpUntil([&] { return ok + failed == numRequests; }, 60000)) << ok << " + " << failed;
    EXPECT_GT(failed, 0) << "the queue is bounded";
    EXPECT_GE(ok, 1);
    EXPECT_TRUE(failureText.contains("not started")) << failureText;
    EXPECT_TRUE(pumpUntil([&] { return ksh.getNumPendingTickets() == 0; }, 5000)) << "lost requests hold no ticket";
    audio.stopThread(2000);
}

TEST(ScriptCompile, CompilationsStopAtTheCompileTimeoutOfAtLeastTwoSeconds)
{
    ScriptRig rig;
    EXPECT_GE(rig.mc.getCompileTimeout(), 2.0);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The endless loop sits in onInit, so index 0 fails. The 30000 ms are just the rig's own limit
    // for waiting and lie well above the expected timeout.
    const auto r = rig.compile(scriptText("var i = 0; while(true) { i++; }"), 30000);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE(r.r.failed());
    EXPECT_EQ(r.index, 0);
    EXPECT_TRUE(r.r.getErrorMessage().contains("timed-out")) << r.r.getErrorMessage();
    // Allows 100 ms below the two seconds for differences between clocks; the upper bound is loose
    // so that a slow machine still passes.
    EXPECT_GE(elapsed, 1900.0);
    EXPECT_LT(elapsed, 20000.0);
}

TEST(ScriptCompile, CallbacksRunWithTheirOwnTimeoutAndTheNextEventRunsAgain)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("reg n = 0; var endless = false;",
                                       "n++; if (endless) { while(true) {} }")).r.wasOk());

    auto* engine = rig.processor->getScriptEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->callbackTimeoutSeconds, 5.0);

    // Switched on after the compile, so the loop is met by a callback under its own limit of five
    // seconds and not by the compile timeout.
    engine->getRootObject()->setProperty("endless", true);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.process(noteOn(60, 100, 0, 1));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE(rig.processor->lastResultFailed());
    EXPECT_TRUE(rig.processor->getLastErrorMessage().contains("timed-out")) << rig.processor->getLastErrorMessage();
    EXPECT_GE(elapsed, 4900.0);

    engine->getRootObject()->setProperty("endless", false);
    rig.process(noteOn(61, 100, 0, 2));
    EXPECT_FALSE(rig.processor->lastResultFailed()) << "a callback that completes clears the error";
}

TEST(ScriptCompile, TheLastResultIsSafeToWriteAndReadFromSeveralThreads)
{
    ScriptRig rig;
    // Odd note numbers fail and even ones succeed, so the events below switch the last result back
    // and forth between an error message and ok.
    ASSERT_TRUE(rig.compile(scriptText("var fail = false;", "if (Message.getNoteNumber() % 2 == 1) { undefinedCall(); }")).r.wasOk());

    std::atomic<bool> done { false };
    std::thread reader([&] {
        int n = 0;
        // Reads the message while two other threads replace it; the count merely gives the reads a
        // use.
        while (! done.load())
            n += rig.processor->getLastErrorMessage().length() > 0 ? 1 : 0;
    });

    std::thread audioLike([&] {
        for (int i = 0; i < 2000; ++i)
            rig.process(noteOn(60 + (i % 2), 100, 0, uint16_t(i + 1)));
        done.store(true);
    });

    // The message thread writes too: a compile result.
    for (int i = 0; i < 200; ++i)
        rig.processor->setLastResult(i % 2 == 0 ? juce::Result::ok() : juce::Result::fail("from the message thread"));

    // The event thread is joined first because it sets done, without which the reader would not
    // stop.
    audioLike.join();
    reader.join();
    // The writers have finished, so this even note decides the final state.
    rig.process(noteOn(60, 100, 0, 9999));
    EXPECT_FALSE(rig.processor->lastResultFailed());
}

TEST(ScriptCompile, TheInterfaceProcessorIsTheFirstInTreeOrderWithTheFrontFlagAndEveryCompileClearsIt)
{
    ScriptRig rig;
    auto* second = new JavascriptMidiProcessor(&rig.mc, "Second");
    // The chain takes ownership of the new processor and places it after the rig's own.
    rig.synth->getMidiChain()->getHandler()->add(second, nullptr);

    EXPECT_EQ(rig.mc.getInterfaceScriptProcessor(), nullptr);

    second->setFront(true);
    EXPECT_EQ(rig.mc.getInterfaceScriptProcessor(), static_cast<ScriptProcessorSeam*>(second));

    rig.processor->setFront(true);
    EXPECT_EQ(rig.mc.getInterfaceScriptProcessor(), static_cast<ScriptProcessorSeam*>(rig.processor)) << "tree order";

    // Compiling clears the flag of the compiled processor, so the choice falls back to the second
    // one, which is still flagged.
    ASSERT_TRUE(rig.compile(scriptText("var x = 1;")).r.wasOk());
    EXPECT_FALSE(rig.processor->isFrontInterface());
    EXPECT_EQ(rig.mc.getInterfaceScriptProcessor(), static_cast<ScriptProcessorSeam*>(second));
}
