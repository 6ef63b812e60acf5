/*
 * Drives a timer object through scripts and checks its interval limit, callbacks, stopwatch and
 * shutdown. Each test builds a rig whose constructor creates the timer in script and exposes it,
 * together with a thread probe, under the names the script snippets use. Callbacks mark the probe,
 * and the tests pump until the probe or the timer reaches the wanted state before they read script
 * variables. The wrap of the millisecond counter is tested separately through a static function,
 * with fixed start and end values.
 */
#include "scripting/objects/ObjectScriptRig.h"

#include "scripting/objects/ScriptTimer.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::TimerObject;

namespace
{
struct TimerRig : public ActiveObjectScriptRig
{
    TimerRig()
    {
        // Made by the script, as the interface makes its timers.
        timer = dynamic_cast<TimerObject*>(eval("Engine.createTimerObject()").getObject());
        // The null check also covers the dynamic_cast, which gives null when the script returns an
        // object of another type.
        EXPECT_NE(timer, nullptr);
        expose("timer", timer.get());
        probe = new ThreadProbe(processor);
        expose("probe", probe.get());
    }

    juce::ReferenceCountedObjectPtr<TimerObject> timer;
    juce::ReferenceCountedObjectPtr<ThreadProbe> probe;
};
} // namespace

TEST(TimerObject, IntervalsOfTenMillisecondsOrLessAreRefusedAfterTheIntegerConversion)
{
    struct Case
    {
        const char* interval;
        bool refused;
    };

    // The limit applies to the converted integer: 10.9 becomes 10 and is refused, while 11 is the
    // smallest accepted value here.
    const Case cases[] = { { "10", true }, { "10.9", true }, { "0", true }, { "-100", true }, { "11", false }, { "250.5", false } };

    for (auto& c : cases)
    {
        TimerRig rig;
        const auto result = rig.run(juce::String("timer.startTimer(") + c.interval + ");");

        EXPECT_EQ(result.failed(), c.refused) << c.interval;
        EXPECT_EQ(result.getErrorMessage().contains("Go easy on the timer"), c.refused) << c.interval << ": " << result.getErrorMessage();
        EXPECT_EQ(rig.timer->isTimerRunning(), ! c.refused) << c.interval;
        // Accepted intervals leave the timer running, so it is stopped before the rig goes out of
        // scope at the end of the iteration.
        rig.timer->stopTimer();
    }
}

TEST(TimerObject, ARefusedIntervalKeepsTheRunningTimerAndItsCounter)
{
    TimerRig rig;
    ASSERT_TRUE(rig.run("timer.startTimer(500);").wasOk());
    juce::Thread::sleep(40);
    EXPECT_TRUE(rig.run("timer.startTimer(5);").failed());
    EXPECT_TRUE(rig.timer->isTimerRunning());
    // About 40 ms have passed since the first start, and the bound leaves 10 ms of slack. A
    // counter restarted by the refused call would read close to 0.
    EXPECT_GE((int) rig.eval("timer.getMilliSecondsSinceCounterReset()"), 30) << "the counter was not reset";
    rig.timer->stopTimer();
}

TEST(TimerObject, CallbacksRunOnTheScriptingThreadWithTheTimerAsThis)
{
    TimerRig rig;
    ASSERT_TRUE(rig.run("var ticks = 0; var sameThis = false;"
                        "timer.setTimerCallback(function() { ticks++; sameThis = (this == timer); probe.mark(); if (ticks == 3) this.stopTimer(); });"
                        "timer.startTimer(20);")
                    .wasOk());

    // The callback marks the probe before it calls stopTimer, so a third mark alone does not mean
    // that the timer has stopped. Waiting for both lets the exact count of 3 below show that no
    // tick followed the stop.
    EXPECT_TRUE(pumpUntil([&] { return rig.probe->calls.load() >= 3 && ! rig.timer->isTimerRunning(); }, 5000));
    EXPECT_EQ((int) rig.get("ticks"), 3);
    EXPECT_TRUE((bool) rig.get("sameThis"));
    EXPECT_FALSE(rig.probe->onMessageThread.load());
    EXPECT_EQ(rig.probe->lastThreadName, juce::String(JavascriptThreadPool::threadName));
}

TEST(TimerObject, ASecondCallbackReplacesTheFirst)
{
    TimerRig rig;
    ASSERT_TRUE(rig.run("var a = 0; var b = 0; timer.setTimerCallback(function() { a++; });"
                        "timer.setTimerCallback(function() { b++; probe.mark(); }); timer.startTimer(15);")
                    .wasOk());

    // The callback raises b before it marks the probe, so two marks guarantee that b is at least
    // 2. Another tick may still run before stopTimer, hence the lower bound instead of an exact
    // count.
    EXPECT_TRUE(pumpUntil([&] { return rig.probe->calls.load() >= 2; }, 5000));
    rig.timer->stopTimer();
    EXPECT_EQ((int) rig.get("a"), 0);
    EXPECT_GE((int) rig.get("b"), 2);
}

TEST(TimerObject, ATimerWithoutCallbackStopsAtItsFirstTick)
{
    TimerRig rig;
    EXPECT_FALSE((bool) rig.eval("timer.isTimerRunning()"));
    ASSERT_TRUE(rig.run("timer.startTimer(15);").wasOk());
    EXPECT_TRUE((bool) rig.eval("timer.isTimerRunning()"));
    EXPECT_TRUE(pumpUntil([&] { return ! rig.timer->isTimerRunning(); }, 3000));

    // Setting 42 as the callback raises no script error; it shows at the tick, where the timer
    // stops just as it does with no callback at all.
    ASSERT_TRUE(rig.run("timer.setTimerCallback(42); timer.startTimer(15);").wasOk());
    EXPECT_TRUE(pumpUntil([&] { return ! rig.timer->isTimerRunning(); }, 3000)) << "a value that is no function";

    ASSERT_TRUE(rig.run("timer.startTimer(100); timer.stopTimer();").wasOk());
    EXPECT_FALSE((bool) rig.eval("timer.isTimerRunning()"));
}

TEST(TimerObject, TheStopwatchCountsFromTheResetAndSurvivesTheCounterWrap)
{
    TimerRig rig;
    ASSERT_TRUE(rig.run("timer.resetCounter();").wasOk());
    EXPECT_LT((int) rig.eval("timer.getMilliSecondsSinceCounterReset()"), 20);
    juce::Thread::sleep(60);
    const int elapsed = (int) rig.eval("timer.getMilliSecondsSinceCounterReset()");
    EXPECT_GE(elapsed, 55);
    EXPECT_LT(elapsed, 2000);

    struct Case
    {
        juce::uint32 start, now;
        juce::int64 expected;
    };

    // The difference has to be taken in 32-bit unsigned arithmetic. From 0xFFFFFFF0 to 0x10 there
    // are 0x10 steps up to the wrap and 0x10 after it, giving 0x20; widening both values first
    // would give a large negative number.
    const Case cases[] = { { 100u, 150u, 50 }, { 0xFFFFFFF0u, 0x10u, 0x20 }, { 0xFFFFFFFFu, 0u, 1 }, { 5u, 5u, 0 } };

    for (auto& c : cases)
        EXPECT_EQ(TimerObject::millisecondsBetween(c.start, c.now), c.expected) << c.start << " -> " << c.now;
}

TEST(TimerObject, TheControllersShutdownStopsARunningTimer)
{
    TimerRig rig;
    ASSERT_TRUE(rig.run("timer.startTimer(50);").wasOk());
    ASSERT_TRUE(rig.timer->isTimerRunning());
    EXPECT_TRUE(rig.timer->isRegisteredAtController());
    // Called directly, without deleting the controller; the rig still holds a reference, so the
    // timer can be queried afterwards.
    rig.timer->controllerIsBeingDeleted();
    EXPECT_FALSE(rig.timer->isTimerRunning());
}
