/*
 * Exercises LambdaBroadcaster, which keeps a last value and a list of weakly held objects, each
 * with a lambda to call. Sends may store the value only, deliver at once, or leave the delivery to
 * the message thread, where several sends merge into one. The cases follow values through these
 * paths, change the list before, during and between deliveries, and let threads compete for the
 * value and the list. Deferred deliveries need the message loop, so those tests pump it before
 * they judge. SafeAsyncCall and SafeLambda, which also skip dead objects, are covered as well.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using mivo::LambdaBroadcaster;

namespace
{
// Stands in for an object that listens. The two vectors grow together, so entry i of one belongs
// to entry i of the other. Neither is locked, so a test must not read them while another thread
// may still deliver. The weak reference support lets a broadcaster notice that an object has died.
struct Owner
{
    std::vector<int> received;
    std::vector<bool> onMessageThread;

    void record(int v)
    {
        received.push_back(v);
        onMessageThread.push_back(juce::MessageManager::getInstance()->isThisTheMessageThread());
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE(Owner)
};

auto recordInt = [](Owner& o, int v) { o.record(v); };

// Counts the ticks of the updater it shares with a broadcaster, which lets a test wait in ticks
// instead of in milliseconds.
struct Ticker : public mivo::PooledUIUpdater::SimpleTimer
{
    using SimpleTimer::SimpleTimer;
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};
} // namespace

TEST(LambdaBroadcaster, InitialValuesAndUnsentValues)
{
    LambdaBroadcaster<int, bool, juce::String> b;
    Owner o;
    std::vector<std::tuple<int, bool, juce::String>> got;

    // A new listener is called at once with the last value; before any send, that is the default
    // of each type.
    b.addListener(o, [&](Owner&, int i, bool f, juce::String s) { got.emplace_back(i, f, s); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_tuple(0, false, juce::String()));

    // Nobody is called, but the values are stored, and the listener added next receives them.
    b.sendMessage(juce::dontSendNotification, 5, true, "five");
    EXPECT_EQ(got.size(), 1u);

    Owner late;
    b.addListener(late, [&](Owner&, int i, bool f, juce::String s) { got.emplace_back(i, f, s); });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], std::make_tuple(5, true, juce::String("five")));

    Owner quiet;
    // The final false turns off the first call with the current value.
    b.addListener(quiet, [&](Owner&, int i, bool f, juce::String s) { got.emplace_back(i, f, s); }, false);
    EXPECT_EQ(got.size(), 2u);
}

TEST(LambdaBroadcaster, AsyncSendsCoalesceToTheLastValue)
{
    for (const bool lockFree : { false, true })
    {
        SCOPED_TRACE(lockFree ? "lock-free updater" : "JUCE updater");
        // Declared before the broadcaster and so destroyed after it, since the broadcaster is
        // given a pointer to it.
        mivo::PooledUIUpdater pooled;
        LambdaBroadcaster<int> b;
        if (lockFree)
            b.enableLockFreeUpdate(&pooled);
        EXPECT_EQ(b.hasLockFreeUpdater(), lockFree);

        Owner o1, o2;
        b.addListener(o1, recordInt, false);
        b.addListener(o2, recordInt, false);

        std::thread sender([&] {
            b.sendMessage(juce::sendNotificationAsync, 1);
            b.sendMessage(juce::sendNotificationAsync, 2);
            b.sendMessage(juce::sendNotificationAsync, 3);
        });
        sender.join();
        // The sends are done, but this thread has not run its message loop since, so nothing can
        // have arrived.
        EXPECT_TRUE(o1.received.empty());

        ASSERT_TRUE(mivo::test::pumpUntil([&] { return o2.received.size() == 1; }));
        // The extra time would let a second delivery show up; the lists below must hold one entry,
        // the last of the three values.
        mivo::test::pumpMessages(70);
        EXPECT_EQ(o1.received, std::vector<int> { 3 });
        EXPECT_EQ(o2.received, std::vector<int> { 3 });
        EXPECT_TRUE(o1.onMessageThread[0]);
    }
}

TEST(LambdaBroadcaster, ThousandAudioThreadSendsGiveOneDeliveryOnTheTick)
{
    mivo::PooledUIUpdater pooled;
    LambdaBroadcaster<int, float> b;
    b.enableLockFreeUpdate(&pooled);
    Owner o;
    b.addListener(o, [](Owner& ow, int i, float) { ow.record(i); }, false);

    Ticker ticker(&pooled);
    // Waiting for a tick first makes the sends start soon after one. This thread then blocks in
    // join(), so no tick can come between the thousand sends.
    mivo::test::pumpUntil([&] { return ticker.ticks >= 1; });
    std::thread audio([&] {
        for (int i = 1; i <= 1000; ++i)
            b.sendMessage(juce::sendNotificationAsync, i, (float) i);
    });
    audio.join();

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! o.received.empty(); }));
    const int ticksAtDelivery = ticker.ticks;
    // Two more ticks give a wrongly repeated delivery the chance to add a second entry.
    mivo::test::pumpUntil([&] { return ticker.ticks >= ticksAtDelivery + 2; });
    EXPECT_EQ(o.received, std::vector<int> { 1000 });
}

TEST(LambdaBroadcaster, NoListenersMeansNothingIsTriggered)
{
    LambdaBroadcaster<int> b;
    b.sendMessage(juce::sendNotificationAsync, 4);
    // Added after the send and without a first call, so any value it received would come from a
    // delivery that the send should not have left pending.
    Owner o;
    b.addListener(o, recordInt, false);
    mivo::test::pumpMessages(50);
    EXPECT_TRUE(o.received.empty());
    EXPECT_EQ(std::get<0>(b.getLastValue()), 4);
}

TEST(LambdaBroadcaster, SameObjectTwiceAndDeadObjects)
{
    LambdaBroadcaster<int> b;
    Owner twice, other;
    auto dying = std::make_unique<Owner>();

    b.addListener(twice, recordInt, false);
    // Adding an object again makes a second entry, so it is called twice per send. The count goes
    // from 4 to 3 when the dead listener is dropped during the next send, and to 1 when
    // removeListener() takes out both entries of twice.
    b.addListener(twice, recordInt, false);
    b.addListener(*dying, recordInt, false);
    b.addListener(other, recordInt, false);
    EXPECT_EQ(b.getNumListeners(), 4);

    b.sendMessage(juce::sendNotificationSync, 1);
    EXPECT_EQ(twice.received, (std::vector<int> { 1, 1 }));
    EXPECT_EQ(dying->received, std::vector<int> { 1 });

    dying.reset();
    // Sent from this thread, plain sendNotification has delivered by the time it returns, just as
    // the sync kind does.
    b.sendMessage(juce::sendNotification, 2);
    EXPECT_EQ(other.received, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(b.getNumListeners(), 3);

    EXPECT_TRUE(b.removeListener(twice));
    b.sendMessage(juce::sendNotificationSync, 3);
    EXPECT_EQ(twice.received, (std::vector<int> { 1, 1, 2, 2 }));
    EXPECT_EQ(other.received, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(b.getNumListeners(), 1);
}

TEST(LambdaBroadcaster, SyncSendThatMeetsAWriterIsDeliveredLaterWithTheNewestValue)
{
    LambdaBroadcaster<int> b;
    Owner o;
    b.addListener(o, recordInt, false);

    // The two flags fix the order: the writer holds the lock before the send starts, and keeps it
    // until the checks after the send are done.
    std::atomic<bool> writerIn { false }, release { false };
    std::thread writer([&] {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl(b.getListenerLock());
        writerIn = true;
        while (! release.load())
            std::this_thread::yield();
    });
    while (! writerIn.load())
        std::this_thread::yield();

    std::thread sender([&] { b.sendMessage(juce::sendNotificationSync, 5); });
    sender.join(); // returned without waiting for the writer
    EXPECT_TRUE(o.received.empty());

    // Replaces the stored value while the delivery of 5 is still pending. The delivery reads the
    // value when it runs, so the listener gets 7 and does not see 5.
    b.sendMessage(juce::dontSendNotification, 7);
    release = true;
    writer.join();

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! o.received.empty(); }));
    EXPECT_EQ(o.received, std::vector<int> { 7 });
    EXPECT_TRUE(o.onMessageThread[0]);
}

TEST(LambdaBroadcaster, DestroyedWithAPendingDeliveryCallsNobody)
{
    // The listener outlives the broadcaster, so an empty list can only mean that the pending
    // delivery went away with the broadcaster.
    Owner o;
    {
        LambdaBroadcaster<int> b;
        b.addListener(o, recordInt, false);
        b.sendMessage(juce::sendNotificationAsync, 1);
    }
    mivo::test::pumpMessages(60);
    EXPECT_TRUE(o.received.empty());
}

TEST(LambdaBroadcaster, LockFreeUpdaterStopsWithoutListenersAndRestarts)
{
    mivo::PooledUIUpdater pooled;
    LambdaBroadcaster<int> b;
    b.enableLockFreeUpdate(&pooled);
    b.enableLockFreeUpdate(&pooled); // a second call keeps the first updater
    // The updater runs as soon as it is enabled, even before there is a listener. Afterwards it
    // stops when the last listener goes and starts again with the next one.
    EXPECT_TRUE(b.isLockFreeUpdaterActive());

    Owner o;
    b.addListener(o, recordInt, false);
    b.removeListener(o);
    EXPECT_FALSE(b.isLockFreeUpdaterActive());
    b.addListener(o, recordInt, false);
    EXPECT_TRUE(b.isLockFreeUpdaterActive());
    b.removeAllListeners();
    EXPECT_FALSE(b.isLockFreeUpdaterActive());
}

TEST(LambdaBroadcaster, ListenersMayChangeTheListInCopyBeforeSendMode)
{
    LambdaBroadcaster<int> b;
    b.setCopyBeforeSend(true);
    Owner a, c, added;

    // This runs in both sends. In the first, the pass goes over its copy of a and c while the list
    // becomes a and added. In the second, the copy holds a and added, and the new entry for added
    // comes too late for it, so added gets 2 once.
    b.addListener(a, [&](Owner& self, int v) {
        self.record(v);
        b.removeListener(c);
        b.addListener(added, recordInt, false);
    }, false);
    b.addListener(c, recordInt, false);

    b.sendMessage(juce::sendNotificationSync, 1);
    EXPECT_EQ(a.received, std::vector<int> { 1 });
    EXPECT_EQ(c.received, std::vector<int> { 1 }); // copied before the removal: this pass still calls it
    EXPECT_TRUE(added.received.empty());

    b.sendMessage(juce::sendNotificationSync, 2);
    EXPECT_EQ(c.received.size(), 1u);
    EXPECT_EQ(added.received, std::vector<int> { 2 });
}

TEST(LambdaBroadcaster, NestedSendWithADeadListenerDoesNotDeadlock)
{
    LambdaBroadcaster<int> b;
    Owner outer;
    auto dying = std::make_unique<Owner>();
    int depth = 0;

    // Only the first call nests, or the sends would recurse without end. The outer pass delivers
    // 1, destroys the second listener and sends 2, which calls this lambda again. The dead entry
    // can't be taken out while the outer pass is reading the list, so the nested send has to skip
    // it and not wait.
    b.addListener(outer, [&](Owner& self, int v) {
        self.record(v);
        if (depth++ == 0)
        {
            dying.reset();
            b.sendMessage(juce::sendNotificationSync, v + 1); // scans while the outer pass reads
        }
    }, false);
    b.addListener(*dying, recordInt, false);

    b.sendMessage(juce::sendNotificationSync, 1);
    EXPECT_EQ(outer.received, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(b.getNumListeners(), 2); // left for the next scan

    b.sendMessage(juce::sendNotificationSync, 3);
    EXPECT_EQ(b.getNumListeners(), 1);
}

TEST(LambdaBroadcaster, ValuesSentFromSeveralThreadsAreNeverTorn)
{
    LambdaBroadcaster<juce::String, int> strings;
    LambdaBroadcaster<double, double> numbers;
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, reads { 0 };

    std::vector<std::thread> senders;
    for (int t = 0; t < 2; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; ! stop.load(); ++i)
            {
                // One sender uses even numbers and the other odd ones, and both parts of each pair
                // come from n. A mix of two sends therefore shows up as parts that don't match.
                const int n = i * 2 + t;
                strings.sendMessage(juce::dontSendNotification, juce::String(n) + " items", n);
                numbers.sendMessage(juce::dontSendNotification, (double) n, -(double) n);
            }
        });

    std::thread reader([&] {
        for (int i = 0; i < 200000; ++i)
        {
            const auto [s, n] = strings.getLastValue();
            const auto [x, y] = numbers.getLastValue();
            // Before the first send the pair is an empty string and 0, which counts as whole;
            // after it, 0 has to come with "0 items". The pair of doubles starts as two zeros,
            // which also passes.
            if (s != (n == 0 && s.isEmpty() ? juce::String() : juce::String(n) + " items") || x != -y)
                ++torn;
            ++reads;
        }
    });

    // The reader is joined before stop is set, so the senders keep writing during all of its
    // reads.
    reader.join();
    stop = true;
    for (auto& s : senders)
        s.join();

    EXPECT_EQ(reads.load(), 200000);
    EXPECT_EQ(torn.load(), 0);
}

TEST(LambdaBroadcaster, ListenersRemovedDuringACopyBeforeSendPassStayAlive)
{
    LambdaBroadcaster<int> b;
    b.setCopyBeforeSend(true);
    std::vector<std::unique_ptr<Owner>> owners;
    for (int i = 0; i < 8; ++i)
        owners.push_back(std::make_unique<Owner>());

    std::atomic<bool> stop { false };
    std::atomic<long> calls { 0 };
    // Touches the atomic counter only, since it runs on the sender's thread while this thread
    // changes the list.
    auto count = [&](Owner&, int) { ++calls; };

    std::thread sender([&] {
        while (! stop.load())
            b.sendMessage(juce::sendNotificationSync, 1);
    });

    // Runs at least 2000 rounds, then goes on until 1000 calls were made, with an upper bound so
    // that the test ends even if the sender hardly gets to run. Every third round removes the
    // owner it has just added, and every fiftieth empties the list, which also keeps it short.
    for (int round = 0; round < 2000 || (calls.load() < 1000 && round < 2000000); ++round)
    {
        auto& o = *owners[(size_t) (round % 8)];
        b.addListener(o, count, false);
        if (round % 3 == 0)
            b.removeListener(o);
        if (round % 50 == 0)
            b.removeAllListeners();
    }

    stop = true;
    sender.join();
    EXPECT_GT(calls.load(), 0);
    mivo::test::pumpMessages(10); // deferred deliveries of sends that met a writer
}

TEST(SafeAsyncCall, CallsOnlyLiveObjects)
{
    auto gone = std::make_unique<Owner>();
    Owner kept;

    mivo::SafeAsyncCall::call(gone.get(), [](Owner& o) { o.record(1); });
    mivo::SafeAsyncCall::call(&kept, [](Owner& o) { o.record(2); });
    EXPECT_TRUE(kept.received.empty()); // always posted, even on the message thread

    auto* raw = gone.get();
    // Destroyed after its call was posted but before the message loop runs. That call was posted
    // first, so its turn has passed once kept has its value.
    gone.reset();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! kept.received.empty(); }));
    EXPECT_EQ(kept.received, std::vector<int> { 2 });
    (void) raw;

    // (JUCE 7.0.5's timer thread may fire a first timer early after idling, so no timing check.)
    auto delayedGone = std::make_unique<Owner>();
    bool ran = false, ranForGone = false;
    mivo::SafeAsyncCall::callWithDelay(&kept, [&](Owner&) { ran = true; }, 60);
    // Due before the 60 ms call, so waiting for ran normally covers the moment at which this one
    // would have fired.
    mivo::SafeAsyncCall::callWithDelay(delayedGone.get(), [&](Owner&) { ranForGone = true; }, 30);
    EXPECT_FALSE(ran);
    delayedGone.reset();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ran; }));
    EXPECT_FALSE(ranForGone);
}

TEST(LambdaBroadcaster, ListenersMayChangeTheListWhileTheyAreCalledWithoutCopying)
{
    // Without copy-before-send the delivery holds the read side; a change of the list from a
    // listener waits until that delivery is over instead of waiting for its own thread.
    LambdaBroadcaster<int> b;
    Owner a, removed, added;

    b.addListener(a, [&](Owner& self, int v) {
        self.record(v);

        if (v == 1)
        {
            EXPECT_TRUE(b.removeListener(removed));
            // The first call comes at once, with the current 1, but the entry joins the list only
            // after this pass. That is why added ends with a single 1 and not two.
            b.addListener(added, recordInt, true);
        }
    }, false);
    b.addListener(removed, recordInt, false);

    b.sendMessage(juce::sendNotificationSync, 1);
    EXPECT_EQ(a.received, std::vector<int> { 1 });
    EXPECT_EQ(added.received, std::vector<int> { 1 }); // the initial value, at once
    EXPECT_EQ(removed.received, std::vector<int> { 1 }); // this pass still reached it
    EXPECT_EQ(b.getNumListeners(), 2);

    b.sendMessage(juce::sendNotificationSync, 2);
    EXPECT_EQ(a.received, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(added.received, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(removed.received, std::vector<int> { 1 });
}

TEST(LambdaBroadcaster, RemovingAllListenersFromAListenerTakesEffectAfterTheDelivery)
{
    LambdaBroadcaster<int> b;
    Owner a, c;

    b.addListener(a, [&](Owner& self, int v) {
        self.record(v);
        // The removal waits for the end of the pass, so c still gets 1. After that the list is
        // empty and the second send reaches nobody.
        b.removeAllListeners();
    }, false);
    b.addListener(c, recordInt, false);

    b.sendMessage(juce::sendNotificationSync, 1);
    EXPECT_EQ(b.getNumListeners(), 0);
    b.sendMessage(juce::sendNotificationSync, 2);
    EXPECT_EQ(a.received, std::vector<int> { 1 });
    EXPECT_EQ(c.received, std::vector<int> { 1 });
}

TEST(SafeLambda, OwnersAreMatchedWhileTheyLive)
{
    auto owner = std::make_unique<Owner>();
    mivo::SafeLambda<Owner, void, int> first(*owner, recordInt), second(*owner, recordInt);

    EXPECT_TRUE(first.isOwner(owner.get()));
    EXPECT_TRUE(second.isOwner(owner.get()));
    EXPECT_FALSE(first.isOwner(nullptr));

    owner.reset();
    EXPECT_FALSE(first.isValid());
    // The weak reference to the dead owner reads as null, so a null pointer now matches, while it
    // did not as long as the owner lived.
    EXPECT_TRUE(first.isOwner(nullptr));
    first.call(5); // does nothing
}
