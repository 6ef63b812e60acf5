/*
 * Tests a timer that separates what its owner asked for from whether it is suspended, and an
 * updater that turns many triggers into one callback. Starts and stops made during suspension
 * change only the remembered wish, which resuming then applies. Triggers set a pending mark that a
 * later tick consumes, and suspension holds that mark back without losing it. Callbacks arrive
 * while the tests pump the message loop, so a count stays still until the next pump.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <thread>
#include <vector>

namespace
{
struct CountingTimer : public mivo::SuspendableTimer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};

struct CountingUpdater : public mivo::LockfreeAsyncUpdater
{
    void handleAsyncUpdate() override
    {
        // Counted before the hook runs, so the hook can tell from the number which update it is
        // in.
        ++updates;
        if (onUpdate)
            onUpdate();
    }

    int updates = 0;
    std::function<void()> onUpdate;
};

// One step of a suspension scenario: what is called, and the expected state after it.
struct Step
{
    enum Action { start100, start40, stop, suspend, resume } action;
    bool running;
    int interval; // of the running timer, ignored when not running
};

void apply(mivo::SuspendableTimer& t, Step::Action a)
{
    switch (a)
    {
        case Step::start100: t.startTimer(100); break;
        case Step::start40: t.startTimer(40); break;
        case Step::stop: t.stopTimer(); break;
        case Step::suspend: t.setSuspended(true); break;
        case Step::resume: t.setSuspended(false); break;
    }
}
} // namespace

TEST(SuspendableTimer, SuspensionKeepsTheOwnersWish)
{
    // Each row gives an action and the state expected right after it. In the fourth scenario the
    // timer runs at 100, suspending stops it, the start at 40 is only remembered, and resuming
    // runs it at 40.
    const std::vector<std::vector<Step>> scenarios {
        // Started while suspended: runs only after resuming, at the asked interval.
        { { Step::suspend, false, 0 }, { Step::start100, false, 0 }, { Step::resume, true, 100 } },
        // Stopped while suspended: stays stopped on resumption.
        { { Step::start100, true, 100 }, { Step::suspend, false, 0 }, { Step::stop, false, 0 }, { Step::resume, false, 0 } },
        // Suspended twice, resumed once: runs again.
        { { Step::start100, true, 100 }, { Step::suspend, false, 0 }, { Step::suspend, false, 0 }, { Step::resume, true, 100 } },
        // Re-timed while suspended: resumes with the last interval.
        { { Step::start100, true, 100 }, { Step::suspend, false, 0 }, { Step::start40, false, 0 }, { Step::resume, true, 40 } },
        // Resume without suspension changes nothing.
        { { Step::resume, false, 0 }, { Step::start40, true, 40 }, { Step::resume, true, 40 } },
    };

    for (size_t s = 0; s < scenarios.size(); ++s)
    {
        // A fresh timer for each scenario, so no wish or suspension carries over from the previous
        // one.
        CountingTimer timer;
        for (size_t i = 0; i < scenarios[s].size(); ++i)
        {
            const auto& step = scenarios[s][i];
            apply(timer, step.action);
            SCOPED_TRACE("scenario " + std::to_string(s) + " step " + std::to_string(i));
            EXPECT_EQ(timer.isTimerRunning(), step.running);
            // The interval is compared only while the timer runs, because the idle rows carry 0 as
            // a filler.
            if (step.running)
                EXPECT_EQ(timer.getTimerInterval(), step.interval);
        }
    }
}

TEST(SuspendableTimer, SuspendedTimerIsSilentAndResumesTicking)
{
    CountingTimer timer;
    timer.startTimer(10);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return timer.calls >= 2; }));

    timer.setSuspended(true);
    mivo::test::pumpMessages(20); // let an already queued tick drain
    const int callsWhenSuspended = timer.calls;
    mivo::test::pumpMessages(100);
    EXPECT_EQ(timer.calls, callsWhenSuspended);
    // The requested interval survives the suspension; it is what the timer restarts with on
    // resuming.
    EXPECT_EQ(timer.getRequestedInterval(), 10);

    timer.setSuspended(false);
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return timer.calls >= callsWhenSuspended + 2; }));
}

TEST(LockfreeAsyncUpdater, ThousandTriggersFromAnotherThreadGiveOneUpdate)
{
    CountingUpdater updater;
    mivo::test::pumpMessages(40); // start right after a tick as often as possible

    std::thread audio([&] {
        for (int i = 0; i < 1000; ++i)
            updater.triggerAsyncUpdate();
    });
    // The loop is not pumped until the join returns, so no update can be delivered between two of
    // the thousand triggers.
    audio.join();

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return updater.updates == 1; }, 500));
    mivo::test::pumpMessages(100);
    EXPECT_EQ(updater.updates, 1);
    EXPECT_FALSE(updater.isUpdatePending());
}

TEST(LockfreeAsyncUpdater, CancelBeforeTheTickGivesNoUpdate)
{
    CountingUpdater updater;
    updater.triggerAsyncUpdate();
    updater.cancelPendingUpdate();
    mivo::test::pumpMessages(100);
    EXPECT_EQ(updater.updates, 0);
}

TEST(LockfreeAsyncUpdater, SuspendedUpdaterKeepsTheTriggerAndDeliversOnceAfterResuming)
{
    CountingUpdater updater;
    updater.setSuspended(true);
    // Two triggers, not one, to show that they still merge while suspended: a single update
    // follows the resumption.
    updater.triggerAsyncUpdate();
    updater.triggerAsyncUpdate();
    mivo::test::pumpMessages(100);
    EXPECT_EQ(updater.updates, 0);
    EXPECT_TRUE(updater.isUpdatePending());

    updater.setSuspended(false);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return updater.updates == 1; }, 500));
    mivo::test::pumpMessages(80);
    EXPECT_EQ(updater.updates, 1);
}

TEST(LockfreeAsyncUpdater, TriggerDuringTheUpdateGivesOneMore)
{
    CountingUpdater updater;
    updater.onUpdate = [&] {
        // Only the first update triggers again. Its two triggers merge into update 2, where the
        // condition is false, so the count ends at 2. The pending mark has to be cleared before
        // the handler runs, or these triggers would be lost.
        if (updater.updates == 1)
        {
            updater.triggerAsyncUpdate();
            updater.triggerAsyncUpdate();
        }
    };

    updater.triggerAsyncUpdate();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return updater.updates == 2; }, 500));
    mivo::test::pumpMessages(80);
    EXPECT_EQ(updater.updates, 2);
}

TEST(LockfreeAsyncUpdater, DestroyedWithAPendingTriggerNeverCallsBack)
{
    // Lives outside the inner scope because the hook refers to it and the check comes after the
    // updater has gone.
    bool called = false;
    {
        CountingUpdater updater;
        updater.onUpdate = [&] { called = true; };
        updater.triggerAsyncUpdate();
    }
    mivo::test::pumpMessages(80);
    EXPECT_FALSE(called);
}

TEST(SuspendableTimer, StartsAndStopsFromAnotherThreadWhileSuspendedLeaveItSilent)
{
    CountingTimer timer;
    std::atomic<bool> running { true };

    std::thread owner([&] {
        for (int i = 0; i < 2000; ++i)
        {
            // Intervals cycle through 5 to 11, for example 7 at i = 9. Even rounds stop the timer
            // again and odd ones leave it started, so suspending meets both states.
            timer.startTimer(5 + i % 7);

            if (i % 2 == 0)
                timer.stopTimer();
        }

        // The last wish, made after the loop, fixes the outcome: whatever the interleaving, 10
        // must be the interval that is remembered.
        timer.startTimer(10);
        running = false;
    });

    for (int i = 0; running.load(); ++i)
        timer.setSuspended(i % 2 == 0);

    owner.join();
    // The toggling loop may have ended in either state, so the timer is suspended explicitly
    // before its silence is checked.
    timer.setSuspended(true);

    EXPECT_FALSE(timer.isTimerRunning());
    EXPECT_EQ(timer.getRequestedInterval(), 10);

    timer.setSuspended(false);
    EXPECT_TRUE(timer.isTimerRunning());
    EXPECT_EQ(timer.getTimerInterval(), 10);
}
