/*
 * Exercises the pooled updater from the message thread, which runs the test bodies and pumps the
 * loop by hand. Broadcasters mark themselves pending and enter the updater's queue; a tick drains
 * that queue into the listeners and also calls the registered simple timers. Ticks run only while
 * a test pumps or calls timerCallback() itself, so posts made between two pumps collect
 * undisturbed. Worker threads post, start, stop and destroy, while the plain counters are changed
 * by deliveries on the message thread and read there afterwards. Listeners and timers count their
 * calls, and the expectations compare those counts with ticks, queue length and pending flags.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using mivo::PooledUIUpdater;

namespace
{
struct CountingListener : public PooledUIUpdater::Listener
{
    void handlePooledMessage(PooledUIUpdater::Broadcaster* b) override
    {
        ++calls;
        lastBroadcaster = b;
        if (onMessage)
            onMessage(b);
    }

    int calls = 0;
    PooledUIUpdater::Broadcaster* lastBroadcaster = nullptr;
    // Optional. It runs after the count and the broadcaster have been recorded, so a callback may
    // post again and still leave both fields describing the current delivery.
    std::function<void(PooledUIUpdater::Broadcaster*)> onMessage;
};

// The inherited constructor takes the updater and an optional flag. Without the flag the timer is
// active from construction; with false it stays idle until it is started.
struct CountingTimer : public PooledUIUpdater::SimpleTimer
{
    using SimpleTimer::SimpleTimer;
    void timerCallback() override { ++calls; }
    int calls = 0;
};

// Pumps until the updater has ticked at least once more.
void waitForTicks(PooledUIUpdater& updater, int numTicks = 1)
{
    // The probe starts counting at zero here, so ticks that ran earlier do not satisfy the wait,
    // and it unregisters when it leaves scope. A failed ASSERT returns from this helper only; the
    // calling test carries on.
    CountingTimer probe(&updater);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return probe.calls >= numTicks; }, 2000));
}
} // namespace

TEST(PooledUIUpdater, ThousandPostsBetweenTwoTicksGiveOneDeliveryPerListener)
{
    PooledUIUpdater updater;
    PooledUIUpdater::Broadcaster b;
    b.setUpdater(&updater);
    CountingListener l1, l2;
    b.addPooledListener(&l1);
    b.addPooledListener(&l2);
    b.addPooledListener(&l1); // registered once only

    // 500 posts here and 500 on the worker make the thousand. The message thread is either posting
    // or blocked in join(), so no tick can split them, and they share a single queue entry.
    for (int i = 0; i < 500; ++i)
        b.postUpdate();
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i)
            b.postUpdate();
    });
    worker.join();

    EXPECT_TRUE(b.isPending());
    EXPECT_EQ(updater.getNumQueuedBroadcasters(), 1);
    waitForTicks(updater);

    EXPECT_EQ(l1.calls, 1);
    EXPECT_EQ(l2.calls, 1);
    EXPECT_EQ(l1.lastBroadcaster, &b);
    EXPECT_FALSE(b.isPending());

    // Two further ticks without a post must deliver nothing, which shows that the first tick
    // consumed the queue entry.
    waitForTicks(updater, 2);
    EXPECT_EQ(l1.calls, 1);
}

TEST(PooledUIUpdater, DeadListenersAndBroadcastersAreSkipped)
{
    PooledUIUpdater updater;
    CountingListener alive;
    auto dead = std::make_unique<CountingListener>();

    PooledUIUpdater::Broadcaster b;
    b.setUpdater(&updater);
    // The listener that will die is registered ahead of the live one, so the delivery has to get
    // past its entry to reach the other.
    b.addPooledListener(dead.get());
    b.addPooledListener(&alive);
    b.postUpdate();

    auto gone = std::make_unique<PooledUIUpdater::Broadcaster>();
    gone->setUpdater(&updater);
    gone->addPooledListener(&alive);
    gone->postUpdate();

    // Both die after the posts and before any tick, while the queue still has an entry for each
    // broadcaster. A count of 1 below can only come from b; a delivery for the destroyed
    // broadcaster would make it 2.
    dead.reset();
    gone.reset();
    waitForTicks(updater);

    EXPECT_EQ(alive.calls, 1);
    EXPECT_EQ(alive.lastBroadcaster, &b);
    EXPECT_EQ(b.getNumPooledListeners(), 1); // the dead one was dropped
}

TEST(PooledUIUpdater, PostsWithoutALiveUpdaterAreDroppedAndLeaveTheBroadcasterIdle)
{
    CountingListener l;
    PooledUIUpdater::Broadcaster noHandler;
    noHandler.addPooledListener(&l);
    noHandler.postUpdate();
    EXPECT_FALSE(noHandler.isPending());

    PooledUIUpdater::Broadcaster orphan;
    orphan.addPooledListener(&l);
    {
        // The updater dies at the closing brace while the broadcaster is still attached to it.
        // Afterwards getUpdater() must give null, not the old address.
        PooledUIUpdater shortLived;
        orphan.setUpdater(&shortLived);
    }
    orphan.postUpdate();
    EXPECT_FALSE(orphan.isPending());
    EXPECT_EQ(orphan.getUpdater(), nullptr);

    mivo::test::pumpMessages(80);
    EXPECT_EQ(l.calls, 0);
}

TEST(PooledUIUpdater, AListenerThatPostsAgainIsServedOnTheNextTick)
{
    PooledUIUpdater updater;
    PooledUIUpdater::Broadcaster b;
    b.setUpdater(&updater);
    CountingListener l;
    // Posting from inside the delivery makes the broadcaster pending again before the callback
    // returns, which is why it is still pending when the test ends.
    l.onMessage = [](PooledUIUpdater::Broadcaster* from) { from->postUpdate(); };
    b.addPooledListener(&l);

    // Registered before the first post, so it counts the ticks that can deliver. The comparison
    // below leaves a margin of one for a delivery whose tick this timer has not counted yet.
    CountingTimer ticks(&updater);
    b.postUpdate();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return l.calls >= 3; }, 2000));

    // One delivery per tick: the re-post never keeps the drain going within a tick.
    EXPECT_LE(l.calls, ticks.calls + 1);
    EXPECT_TRUE(b.isPending());
}

TEST(PooledUIUpdater, AFullQueueNeverLeavesABroadcasterStuck)
{
    PooledUIUpdater updater;
    const int capacity = updater.getQueueCapacity();
    // The reported capacity may be larger than the constant, so the loop below is sized by the
    // reported value; otherwise the queue might never fill.
    ASSERT_GE(capacity, PooledUIUpdater::queueCapacity);

    CountingListener l;
    std::vector<std::unique_ptr<PooledUIUpdater::Broadcaster>> broadcasters;
    // With a capacity of N, broadcasters 0 to N-1 fill the queue and N, N+1 and N+2 are refused.
    // The last of these is the one examined below.
    for (int i = 0; i < capacity + 3; ++i)
    {
        broadcasters.push_back(std::make_unique<PooledUIUpdater::Broadcaster>());
        broadcasters.back()->setUpdater(&updater);
        broadcasters.back()->addPooledListener(&l);
        broadcasters.back()->postUpdate(); // no tick runs here: we are the message thread
    }

    auto& refused = *broadcasters.back();
    EXPECT_EQ(updater.getNumQueuedBroadcasters(), capacity);
    // A refused post has to leave the pending flag clear. If it stayed set, the later post would
    // count as already queued and the broadcaster would stay silent for good.
    EXPECT_FALSE(refused.isPending());

    waitForTicks(updater);
    // The three refused posts are dropped, not deferred: the tick delivers exactly the queued
    // ones. Only the broadcaster that posts again adds one more.
    EXPECT_EQ(l.calls, capacity);

    refused.postUpdate();
    EXPECT_TRUE(refused.isPending());
    waitForTicks(updater);
    EXPECT_EQ(l.calls, capacity + 1);
    EXPECT_EQ(l.lastBroadcaster, &refused);
}

TEST(PooledUIUpdater, ManyThreadsPostingAtOnceKeepTheQueueSound)
{
    PooledUIUpdater updater;
    constexpr int numBroadcasters = 64;
    constexpr int numThreads = 4;

    std::vector<std::unique_ptr<PooledUIUpdater::Broadcaster>> broadcasters;
    // Sized once and never grown, because the broadcasters keep pointers to the elements and a
    // reallocation would move them.
    std::vector<CountingListener> listeners(numBroadcasters);
    for (int i = 0; i < numBroadcasters; ++i)
    {
        broadcasters.push_back(std::make_unique<PooledUIUpdater::Broadcaster>());
        broadcasters.back()->setUpdater(&updater);
        broadcasters.back()->addPooledListener(&listeners[(size_t) i]);
    }

    // Created before the posting threads, so no tick that can deliver goes uncounted in the upper
    // bound below.
    CountingTimer ticks(&updater);
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back([&] {
            while (! stop.load())
                for (auto& b : broadcasters)
                    b->postUpdate();
        });

    // The result is deliberately not asserted: an early return would destroy joinable threads,
    // which terminates the program. The loop has to reach the stop and the joins even after a
    // timeout.
    mivo::test::pumpUntil([&] { return ticks.calls >= 8; }, 3000);
    stop = true;
    for (auto& t : threads)
        t.join();
    // With the posters joined nothing new can arrive, so one more full tick must empty the queue
    // and clear the pending flags.
    waitForTicks(updater);

    // Nothing was lost (each broadcaster kept being delivered) and nothing was duplicated
    // (at most one delivery per broadcaster and tick).
    for (int i = 0; i < numBroadcasters; ++i)
    {
        EXPECT_GE(listeners[(size_t) i].calls, 2) << i;
        EXPECT_LE(listeners[(size_t) i].calls, ticks.calls + 1) << i;
        EXPECT_FALSE(broadcasters[(size_t) i]->isPending()) << i;
    }
    EXPECT_EQ(updater.getNumQueuedBroadcasters(), 0);
}

TEST(PooledUIUpdater, SimpleTimersTickUntilStoppedOrDestroyed)
{
    PooledUIUpdater updater;
    CountingTimer stopped(&updater), running(&updater), notStarted(&updater, false);
    auto destroyed = std::make_unique<CountingTimer>(&updater);

    EXPECT_TRUE(running.isActive());
    EXPECT_FALSE(notStarted.isActive());
    // Three of the four timers start in their constructors. The stop and the destruction below
    // take away two of them, which leaves 1.
    EXPECT_EQ(updater.getNumSimpleTimers(), 3);

    running.start(); // twice: still registered once
    stopped.stop();
    destroyed.reset();
    EXPECT_EQ(updater.getNumSimpleTimers(), 1);

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return running.calls >= 3; }));
    EXPECT_EQ(stopped.calls, 0);
    EXPECT_EQ(notStarted.calls, 0);
}

TEST(PooledUIUpdater, StartsFromAWorkerHappenOnTheMessageThreadAndStopsAtOnce)
{
    PooledUIUpdater updater;
    CountingTimer timer(&updater, false);

    std::thread worker([&] {
        // Away from the message thread this is only a request: the timer is not in the list when
        // the worker ends, and a later tick registers it.
        timer.setActive(true);
        timer.setActive(true);
    });
    worker.join();

    EXPECT_FALSE(updater.isSimpleTimerRegistered(&timer));
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return timer.calls >= 1; }));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(updater.getNumSimpleTimers(), 1);

    // Stopped on a worker: unregistered before the call returns.
    std::thread stopper([&] { timer.stop(); });
    stopper.join();
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(updater.getNumSimpleTimers(), 0);

    // A start posted from a worker and overtaken by a stop does not start the timer later.
    std::thread both([&] {
        timer.start();
        timer.stop();
    });
    both.join();
    const int callsBefore = timer.calls;
    waitForTicks(updater, 3);
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(updater.isSimpleTimerRegistered(&timer));
    EXPECT_EQ(timer.calls, callsBefore);

    // Destroyed on a worker: gone from the list at once, uncalled.
    auto other = std::make_unique<CountingTimer>(&updater);
    // Constructed on the message thread, so it is registered immediately, unlike a start requested
    // by a worker.
    EXPECT_EQ(updater.getNumSimpleTimers(), 1);
    std::thread destroyer([&] { other.reset(); });
    destroyer.join();
    EXPECT_EQ(updater.getNumSimpleTimers(), 0);
}

TEST(PooledUIUpdater, AStartFromAWorkerWaitsForTheNextTickAndPostsNothing)
{
    PooledUIUpdater updater;
    updater.setSuspended(true); // ticks only when called here
    CountingTimer timer(&updater, false), stoppedAgain(&updater, false);

    std::thread worker([&] {
        timer.start();
        timer.start(); // asked twice: registered once
        stoppedAgain.start();
        stoppedAgain.stop();
    });
    worker.join();

    // The message loop alone registers nothing: no message was posted for the starts.
    mivo::test::pumpMessages(100);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(updater.getNumSimpleTimers(), 0);

    // The tick registers the timer and calls it at once.
    updater.timerCallback();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.calls, 1);
    EXPECT_EQ(updater.getNumSimpleTimers(), 1);
    EXPECT_FALSE(stoppedAgain.isActive());
    EXPECT_EQ(stoppedAgain.calls, 0);

    // A timer destroyed after its start was asked for is dropped by the tick.
    auto doomed = std::make_unique<CountingTimer>(&updater, false);
    std::thread starter([&] { doomed->start(); });
    starter.join();
    doomed.reset();
    updater.timerCallback();
    // The second call proves that the tick ran and served the surviving timer, so the unchanged
    // count of 1 means the destroyed one was left out.
    EXPECT_EQ(timer.calls, 2);
    EXPECT_EQ(updater.getNumSimpleTimers(), 1);
}

namespace
{
// Stops itself first in its destructor, as a subclass must, then takes a moment to tear down its
// own parts; a call that reaches it after the stop is counted.
struct TearingDownTimer : public PooledUIUpdater::SimpleTimer
{
    // The base constructor registers the timer before the members here are initialised. The timers
    // are therefore built on the message thread, where no tick can run in between.
    TearingDownTimer(PooledUIUpdater* u, std::atomic<int>& late) : SimpleTimer(u), lateCalls(late) {}

    ~TearingDownTimer() override
    {
        // The flag may be set only after stop() has returned. Set earlier, it would count a call
        // that was already running, and still allowed, as a late one.
        stop();
        stopped = true;
        // Keeps the object half destroyed for a while, so that a tick still holding a pointer to
        // it would have time to be noticed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);

        while (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }

    void timerCallback() override
    {
        if (stopped)
            ++lateCalls;
    }

    std::atomic<bool> stopped { false };
    std::atomic<int>& lateCalls;
};
} // namespace

TEST(PooledUIUpdater, TimersDestroyedOnAnotherThreadWhileTheUpdaterTicksAreNeverCalledOnceStopped)
{
    PooledUIUpdater updater;
    std::atomic<int> lateCalls { 0 };
    // 2000 timers spending at least 50 microseconds each keep the destroyer busy for 100
    // milliseconds or more, during which the loop below ticks.
    constexpr int numTimers = 2000;
    std::vector<std::unique_ptr<TearingDownTimer>> timers;

    for (int i = 0; i < numTimers; ++i)
        timers.push_back(std::make_unique<TearingDownTimer>(&updater, lateCalls));

    ASSERT_EQ(updater.getNumSimpleTimers(), numTimers);

    // The host's thread destroys them while the message thread ticks as fast as it can.
    std::atomic<bool> done { false };
    std::thread destroyer([&] {
        for (auto& t : timers)
            t.reset();

        done = true;
    });

    int ticks = 0;

    while (! done)
    {
        updater.timerCallback();
        ++ticks;
    }

    destroyer.join();
    // One tick after the last destruction would still reach a timer left behind in the list.
    updater.timerCallback();

    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_EQ(updater.getNumSimpleTimers(), 0);
    // Guards the test itself: with hardly any ticks during the destruction, zero late calls would
    // prove nothing.
    EXPECT_GT(ticks, 10);
}

TEST(PooledUIUpdater, AnUpdaterDestroyedOnAnotherThreadWaitsForItsRunningTick)
{
    // A slow timer on the updater's own clock: the destruction starts while its tick runs.
    struct SlowTimer : public PooledUIUpdater::SimpleTimer
    {
        using SimpleTimer::SimpleTimer;
        ~SlowTimer() override { stop(); }

        void timerCallback() override
        {
            // The two flags bracket the sleep. The host thread waits for the first, so its reset()
            // begins while this call is still running.
            entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            left = true;
        }

        std::atomic<bool> entered { false }, left { false };
    };

    for (int round = 0; round < 3; ++round)
    {
        auto updater = std::make_unique<PooledUIUpdater>();
        // This timer is destroyed after its updater, so the stop() in its destructor also runs
        // with no updater left.
        auto timer = std::make_unique<SlowTimer>(updater.get());
        std::atomic<bool> destroyed { false }, tickHadEnded { false };

        std::thread host([&] {
            while (! timer->entered)
                std::this_thread::yield();

            updater.reset();
            // Read directly after reset() returns. Had the destruction not waited for the tick,
            // the callback would still be asleep and this would be false.
            tickHadEnded = timer->left.load();
            destroyed = true;
        });

        // Pumping runs the tick that the host thread waits for. An EXPECT is used so that a
        // timeout still reaches the join.
        EXPECT_TRUE(mivo::test::pumpUntil([&] { return destroyed.load(); }, 5000));
        host.join();
        EXPECT_TRUE(tickHadEnded.load()) << "round " << round;

        // The timer outlives its updater and is never called again.
        timer->left = false;
        mivo::test::pumpMessages(100);
        EXPECT_FALSE(timer->left.load());
    }
}

TEST(PooledUIUpdater, SuspendedUpdaterHoldsDeliveriesUntilResumed)
{
    PooledUIUpdater updater;
    PooledUIUpdater::Broadcaster b;
    b.setUpdater(&updater);
    CountingListener l;
    b.addPooledListener(&l);

    updater.setSuspended(true);
    b.postUpdate();
    mivo::test::pumpMessages(100);
    EXPECT_EQ(l.calls, 0);

    // Nothing is posted again: the post made during suspension has to be kept and delivered by the
    // first tick after resuming.
    updater.setSuspended(false);
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return l.calls == 1; }));
}
