/*
 * Checks script callbacks that are deferred: processing an event queues a copy and lets the event
 * go on, and the script runs when the queue is flushed or the deferred timer ticks. The first
 * tests feed and flush on one thread to pin down order, filtering and queue capacity. The later
 * ones add real threads, to show that callbacks keep their order, take the script lock beside
 * other callbacks, and do not stall the message thread while that lock is held elsewhere.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "common/RealtimeGuard.h"
#include "controller/ControllerTestHelpers.h"

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Records what it reads first, then tries to change the velocity and ignore the event. If a
// deferred callback worked on the real event instead of a copy, the comparison with the input
// would show it.
const juce::String readingScript = scriptText("var seen = [];",
                                              "seen.push([Message.getNoteNumber(), Message.getVelocity(), Message.getEventId()]);"
                                              "Message.setVelocity(1); Message.ignoreEvent(true);");
} // namespace

TEST(DeferredCallbacks, ReadTheEventsInOrderButChangeNothingAndSkipIgnoredAndArtificialOnes)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(readingScript).r.wasOk());
    rig.processor->setDeferred(true);

    auto ignored = noteOn(61, 80, 0, 2);
    ignored.ignoreEvent(true);
    auto artificial = noteOn(63, 80, 0, 3);
    artificial.setArtificialFlag();

    // Ids 2 and 3 are the ignored and the artificial event, so the script should see ids 1 and 4
    // alone.
    const MivoEvent in[] = { noteOn(60, 100, 0, 1), ignored, artificial, noteOn(62, 90, 0, 4) };

    for (auto& e : in)
        EXPECT_EQ(rig.process(e), e) << "the event goes on unchanged";

    EXPECT_EQ(rig.get("seen").size(), 0) << "nothing runs on the audio thread";

    rig.processor->flushDeferredEvents();
    EXPECT_EQ(juce::JSON::toString(rig.get("seen"), true), "[[60, 100, 1], [62, 90, 4]]");
    EXPECT_EQ(rig.processor->getMessageObject()->getBinding().current, nullptr) << "the copy is not referenced afterwards";
}

TEST(DeferredCallbacks, AFullQueueKeepsTheFirst1023EventsAndLosesTheNextWithoutAllocating)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(readingScript).r.wasOk());
    rig.processor->setDeferred(true);

    // Filled before the guard starts, since growing the vector allocates and would show up in its
    // report.
    std::vector<MivoEvent> events;
    for (int i = 0; i < 1024; ++i)
        events.push_back(noteOn(i % 128, 100, 0, uint16_t(i + 1)));

    {
        RealtimeGuard guard;

        for (auto& e : events)
            rig.processor->processMivoEvent(e);

        if (RealtimeGuard::isAvailable())
            EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    // Ids 1 to 1024 were sent with no flush in between. The queue takes ids 1 to 1023, and id 1024
    // is the one counted as lost.
    EXPECT_EQ(rig.processor->getNumLostDeferredEvents(), 1);
    rig.processor->flushDeferredEvents();

    const auto seen = rig.get("seen");
    ASSERT_EQ(seen.size(), 1023);

    for (int i = 0; i < 1023; ++i)
        ASSERT_EQ((int) seen[i][2], i + 1) << "in input order";
}

TEST(DeferredCallbacks, WithAudioRunningTheyRunOnTheScriptThreadInInputOrder)
{
    ScriptRig rig;
    RecordingErrorSink sink;
    // Adds an assertion that fails in each callback, so the error sink gets one report per event
    // and the test can count callbacks without reading the script's variables while they change.
    ASSERT_TRUE(rig.compile(readingScript.replace("Message.ignoreEvent(true);", "Message.ignoreEvent(true); 0 + Console.assertTrue(false);")).r.wasOk());
    sink.clear();
    rig.processor->setDeferred(true);

    auto& ksh = rig.mc.getKillStateHandler();
    // The kill state handler becomes active only once a thread calls it regularly, as a running
    // audio device would.
    CallbackThread audio("audio", [&]() { ksh.handleKillState(); });
    audio.startThread();
    ASSERT_TRUE(pumpUntil([&]() { return ksh.isActive(); }));

    // The host's thread feeds events while the message thread flushes them.
    CallbackThread host("host", [&, n = 0]() mutable {
        // The counter lives in the lambda and survives between calls. After 300 events further
        // calls do nothing, until the thread is stopped.
        if (n < 300)
        {
            auto e = noteOn(n % 128, 100, 0, uint16_t(n + 1));
            rig.processor->processMivoEvent(e);
            ++n;
        }
    }, 0);
    host.startThread();

    // Each callback forms one report, on its own thread: a count the test may read.
    ASSERT_TRUE(pumpUntil([&] {
        rig.processor->flushDeferredEvents();
        return sink.count("Assertion") == 300;
    }, 20000)) << sink.count("Assertion");

    host.stopThread(2000);
    audio.stopThread(2000);

    // Read after both helper threads have stopped and all 300 reports have arrived, so no callback
    // is still appending.
    const auto seen = rig.get("seen");
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ((int) seen[i][2], i + 1);
}

TEST(DeferredCallbacks, TheMessageThreadTimerTakesTheScriptLockBesideCallbacksOfOtherThreads)
{
    ScriptRig rig;
    const auto script = scriptText("Synth.deferCallbacks(true);\n"
                                   "const k = Content.addKnob(\"K\", 0, 0);\n"
                                   "var ticks = 0; var controls = 0; var log = [];\n"
                                   "Synth.startTimer(0.005);",
                                   {}, {}, {},
                                   "ticks++; log.push(0);",
                                   "controls++; log.push(1);");
    ASSERT_TRUE(rig.compile(script).r.wasOk());
    ASSERT_TRUE(rig.processor->isDeferred());
    ASSERT_GT(rig.processor->getDeferredTimerInterval(), 0);
    // The timer rests while the starting counts are taken, otherwise a tick between two reads
    // would make them disagree.
    rig.processor->stopDeferredTimer();
    pumpMessages(20);
    const int controlsBefore = (int) rig.get("controls");
    // The log holds one entry per tick and one per control callback, so taking off the ticks
    // leaves the control entries. With 3 entries and 2 ticks this gives 1; after 100 more controls
    // and 7 ticks in total, the log must hold 1 + 100 + 7 = 108.
    const int logBefore = rig.get("log").size() - (int) rig.get("ticks");
    rig.processor->startDeferredTimer(5);

    // Another thread runs the control callback at once, under the lock, while the timer ticks.
    constexpr int numControls = 100;
    std::atomic<bool> done { false };

    std::thread host([&] {
        for (int i = 0; i < numControls; ++i)
        {
            rig.processor->setAttribute(0, float(i % 10) / 10.0f, juce::dontSendNotification);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }

        done = true;
    });

    while (! done.load())
        pumpMessages(2);

    host.join();
    EXPECT_TRUE(pumpUntil([&] { return (int) rig.get("ticks") >= 1; }, 3000));
    rig.processor->stopDeferredTimer();

    EXPECT_EQ((int) rig.get("controls"), controlsBefore + numControls);
    // Two callbacks in the engine at once could lose an increment or a push, and this sum would no
    // longer match.
    EXPECT_EQ(rig.get("log").size(), logBefore + numControls + (int) rig.get("ticks"));
}

// A script holding the script lock may wait for the message thread (its questions about the
// desktop take the message manager's lock), so the timer there must never wait for that lock.
TEST(DeferredCallbacks, TheMessageThreadTimerNeverWaitsForAScriptLockAnotherThreadHolds)
{
    ScriptRig rig;
    const auto script = scriptText("Synth.deferCallbacks(true);\nvar ticks = 0;\nSynth.startTimer(0.005);", {}, {}, {}, "ticks++;");
    ASSERT_TRUE(rig.compile(script).r.wasOk());
    ASSERT_TRUE(rig.processor->isDeferred());
    rig.processor->startDeferredTimer(5);

    // Shared between the holder and the message thread, hence atomic.
    std::atomic<bool> holding { false }, messageHandled { false }, handledWhileHeld { false };
    int ticksWhileHeld = -1;

    std::thread holder([&] {
        ScopedEngineLock sl(rig.mc, LockHelpers::ScriptLock);
        holding = true;

        // Stands for a script waiting for the message thread; gives up after a while, so that a
        // message thread stuck in the timer ends the test instead of hanging it.
        for (int i = 0; i < 300 && ! messageHandled.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        handledWhileHeld = messageHandled.load();
    });

    // The timer must meet a lock that is already taken, so the test goes on only once the holder
    // has it.
    while (! holding.load())
        std::this_thread::yield();

    // Several timer ticks fall due while the lock is held; a message posted after them still runs.
    pumpMessages(50);
    // The tick count at this point is the baseline for the last check, which needs a higher one
    // after the release.
    ticksWhileHeld = (int) rig.get("ticks");
    juce::MessageManager::callAsync([&] { messageHandled = true; });
    EXPECT_TRUE(pumpUntil([&] { return messageHandled.load(); }, 5000));
    holder.join();

    // The holder gives up after 300 waits of 10 ms, about 3 seconds. Had the timer blocked on the
    // lock, the message would run only after that, and this flag would stay false.
    EXPECT_TRUE(handledWhileHeld.load()) << "the message thread waited for the script lock";
    EXPECT_TRUE(pumpUntil([&] { return (int) rig.get("ticks") > ticksWhileHeld; }, 3000)) << "the timer runs again once the lock is free";
    rig.processor->stopDeferredTimer();
}
