/*
 * Checks how change messages travel from a broadcaster to its listeners, directly, through the
 * message loop or through a pooled updater. An asynchronous send sets one pending change that
 * later sends join; it is delivered on the message thread, or waits there until a first listener
 * registers. A synchronous send delivers within the call on the message thread. Listeners are held
 * weakly, so they may die without unregistering and are pruned by a later delivery. The recorders
 * note call count, sender, thread and order, and most tests pump once more after the expected call
 * to catch a duplicate.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"

#include <memory>
#include <thread>
#include <vector>

using mivo::SafeChangeBroadcaster;
using mivo::SafeChangeListener;

namespace
{
struct Recorder : public SafeChangeListener
{
    // The log is optional and shared between recorders: each call appends the recorder's name, so
    // the log shows the calling order across listeners.
    Recorder(std::vector<std::string>* log_ = nullptr, std::string n = {}) : log(log_), name(std::move(n)) {}

    void changeListenerCallback(SafeChangeBroadcaster* b) override
    {
        ++calls;
        last = b;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        if (log != nullptr)
            log->push_back(name);
        if (onCall)
            onCall();
    }

    std::vector<std::string>* log;
    std::string name;
    int calls = 0;
    // Starts as a marker address that is never dereferenced. It lets a test tell a callback that
    // passed null from no callback at all.
    SafeChangeBroadcaster* last = reinterpret_cast<SafeChangeBroadcaster*>(1);
    bool onMessageThread = false;
    std::function<void()> onCall;
};
} // namespace

TEST(SafeChangeBroadcaster, RepeatedAsyncMessagesCoalesce)
{
    SafeChangeBroadcaster b("test");
    Recorder l1, l2;
    b.addChangeListener(&l1);
    b.addChangeListener(&l1);
    b.addChangeListener(&l2);
    EXPECT_EQ(b.getNumChangeListeners(), 2);

    for (int i = 0; i < 10; ++i)
        b.sendChangeMessage();

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return l2.calls == 1; }));
    // The wait ends at the first delivery, so this extra pumping is what would expose a second
    // one.
    mivo::test::pumpMessages(50);
    EXPECT_EQ(l1.calls, 1);
    EXPECT_EQ(l2.calls, 1);
    EXPECT_EQ(l1.last, &b);
    EXPECT_EQ(b.getBroadcasterName(), "test");
}

TEST(SafeChangeBroadcaster, SynchronousMessageFromAWorkerArrivesOnTheMessageThread)
{
    SafeChangeBroadcaster b;
    Recorder l;
    b.addChangeListener(&l);

    // On a worker the synchronous send cannot call the listeners itself. The count is still 0
    // after the join, and the call arrives once the message loop is pumped.
    std::thread worker([&] { b.sendSynchronousChangeMessage(); });
    worker.join();
    EXPECT_EQ(l.calls, 0);

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return l.calls == 1; }));
    EXPECT_TRUE(l.onMessageThread);
}

TEST(SafeChangeBroadcaster, DeadListenersAreSkippedAndPruned)
{
    std::vector<std::string> log;
    SafeChangeBroadcaster b;
    Recorder a(&log, "A"), c(&log, "C");
    auto bListener = std::make_unique<Recorder>(&log, "B");

    b.addChangeListener(&a);
    b.addChangeListener(bListener.get());
    b.addChangeListener(&c);
    // Dies between two live neighbours without unregistering. The dispatch must step over it and
    // still reach C, and afterwards the list has shrunk from 3 to 2.
    bListener.reset();

    b.sendSynchronousChangeMessage();
    EXPECT_EQ(log, (std::vector<std::string> { "A", "C" }));
    EXPECT_EQ(b.getNumChangeListeners(), 2);
}

TEST(SafeChangeBroadcaster, ListenersChangedDuringADispatchAreNeitherSkippedNorCalledAfterRemoval)
{
    std::vector<std::string> log;
    SafeChangeBroadcaster b;
    Recorder a(&log, "A"), l2(&log, "B"), c(&log, "C"), d(&log, "D"), added(&log, "E");

    a.onCall = [&] { b.removeChangeListener(&a); };       // removes itself: B must still be called
    l2.onCall = [&] { b.removeChangeListener(&c); b.addChangeListener(&added); };

    // E is left out here, since B adds it during the dispatch. The first pass gives A, B, D: C was
    // removed before its turn and E joined too late. The second gives B, D, E, because A removed
    // itself.
    for (auto* l : { &a, &l2, &c, &d })
        b.addChangeListener(l);

    b.sendSynchronousChangeMessage();
    EXPECT_EQ(log, (std::vector<std::string> { "A", "B", "D" }));

    log.clear();
    b.sendSynchronousChangeMessage();
    EXPECT_EQ(log, (std::vector<std::string> { "B", "D", "E" }));
}

TEST(SafeChangeBroadcaster, NoCallbackAfterRemovingAllOrDestroying)
{
    Recorder l;
    SafeChangeBroadcaster kept;
    kept.addChangeListener(&l);
    kept.sendChangeMessage();
    EXPECT_TRUE(kept.isChangeMessagePending());
    kept.removeAllChangeListeners();
    EXPECT_FALSE(kept.isChangeMessagePending());

    {
        // Destroyed with its message still pending. The message must die with it, as the listener
        // lives on and would otherwise be called with a dangling sender.
        SafeChangeBroadcaster destroyed;
        destroyed.addChangeListener(&l);
        destroyed.sendChangeMessage();
    }

    mivo::test::pumpMessages(60);
    EXPECT_EQ(l.calls, 0);

    // The earlier cancellation must not block later sends. This one is made with no listener
    // registered and waits for the one added next.
    kept.sendChangeMessage(); // tries again after the cancellation
    kept.addChangeListener(&l);
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return l.calls == 1; }));
}

TEST(SafeChangeBroadcaster, AChangeSentWhileNobodyListensReachesTheFirstListenerOnce)
{
    SafeChangeBroadcaster b;

    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            b.sendChangeMessage();
    });
    worker.join();
    // Five sends on the worker and this one make six, all before any listener exists; they are
    // kept as a single waiting change.
    b.sendChangeMessage();

    // Waiting, not lost, however long the message loop has run meanwhile.
    mivo::test::pumpMessages(50);
    EXPECT_TRUE(b.isChangeMessagePending());

    Recorder first, second;
    b.addChangeListener(&first);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return first.calls == 1; }));
    EXPECT_TRUE(first.onMessageThread);
    EXPECT_FALSE(b.isChangeMessagePending());

    // Registers after the waiting change was delivered, so it must hear nothing: the change goes
    // to the first listener and is not replayed.
    b.addChangeListener(&second);
    mivo::test::pumpMessages(50);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
}

TEST(SafeChangeBroadcaster, RemovingAllListenersDropsAWaitingChange)
{
    SafeChangeBroadcaster b;
    b.sendChangeMessage();
    // The list is already empty here, yet the call still has to cancel the waiting change;
    // otherwise the next listener would receive it.
    b.removeAllChangeListeners();
    EXPECT_FALSE(b.isChangeMessagePending());

    Recorder l;
    b.addChangeListener(&l);
    mivo::test::pumpMessages(50);
    EXPECT_EQ(l.calls, 0);
}

TEST(SafeChangeBroadcaster, AChangeSentWhileTheFirstListenerRegistersIsHeardOnce)
{
    constexpr int rounds = 200;
    std::vector<std::unique_ptr<SafeChangeBroadcaster>> broadcasters;
    std::vector<std::unique_ptr<Recorder>> listeners;

    for (int i = 0; i < rounds; ++i)
    {
        broadcasters.push_back(std::make_unique<SafeChangeBroadcaster>());
        listeners.push_back(std::make_unique<Recorder>());

        auto& b = *broadcasters.back();
        // The send races with the registration below. If it comes first, the change waits for the
        // listener; if second, it is delivered normally. Both orders must end in exactly one call,
        // and 200 rounds give the threads a chance to meet in either.
        std::thread worker([&b] { b.sendChangeMessage(); });
        b.addChangeListener(listeners.back().get());
        worker.join();
    }

    auto allHeard = [&] {
        for (auto& l : listeners)
            if (l->calls == 0)
                return false;
        return true;
    };

    ASSERT_TRUE(mivo::test::pumpUntil(allHeard));
    mivo::test::pumpMessages(50);

    for (int i = 0; i < rounds; ++i)
        EXPECT_EQ(listeners[(size_t) i]->calls, 1) << i;
}

TEST(SafeChangeBroadcaster, PooledUpdatesReachTheChangeListeners)
{
    // Declared before the broadcasters, so it is destroyed after them.
    mivo::PooledUIUpdater updater;
    SafeChangeBroadcaster safe;
    safe.setUpdater(&updater);
    mivo::PooledUIUpdater::Broadcaster plain;
    plain.setUpdater(&updater);

    // A change listener can also be registered as a pooled listener. Its callback then gets the
    // sender only if that is a SafeChangeBroadcaster, and null otherwise.
    Recorder fromSafe, fromPlain;
    safe.addChangeListener(&fromSafe);
    plain.addPooledListener(&fromPlain);

    std::thread audio([&] {
        for (int i = 0; i < 100; ++i)
        {
            safe.postUpdate();
            plain.postUpdate();
        }
    });
    audio.join();

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return fromSafe.calls == 1 && fromPlain.calls == 1; }));
    EXPECT_EQ(fromSafe.last, &safe);
    EXPECT_EQ(fromPlain.last, nullptr); // not a SafeChangeBroadcaster

    // Removing the change listener also ends its pooled deliveries.
    safe.removeChangeListener(&fromSafe);
    safe.postUpdate();
    mivo::test::pumpMessages(80);
    EXPECT_EQ(fromSafe.calls, 1);
}

TEST(SafeChangeBroadcaster, ABroadcasterNobodyListensToCostsNoMoreThanItsPooledBase)
{
    if (! mivo::test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built in";

    // Modules and components each own one, and most never get a listener: beyond what the pooled
    // base needs, neither building it nor sending to it may allocate.
    const auto allocationsOf = [](auto&& use) {
        // The object under test is created and destroyed inside use(), so the count covers its
        // construction, its sends and its destruction.
        mivo::test::RealtimeGuard guard;
        use();
        return guard.report().allocations;
    };

    // The base class is measured, not assumed to allocate nothing, so the comparison holds
    // whatever the base needs.
    const int base = allocationsOf([] { mivo::PooledUIUpdater::Broadcaster plain; });
    // Carried out of the lambda so that the expectation is evaluated outside the measured stretch
    // and cannot add allocations to it.
    bool pending = false;
    const int safe = allocationsOf([&] {
        SafeChangeBroadcaster b;
        b.sendChangeMessage();
        b.sendChangeMessage();
        pending = b.isChangeMessagePending();
    });

    EXPECT_EQ(safe, base);
    EXPECT_TRUE(pending);

    // The first listener still hears what was sent before it came.
    SafeChangeBroadcaster b;
    b.sendChangeMessage();
    Recorder l;
    b.addChangeListener(&l);
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return l.calls == 1; }));
}

TEST(SafeChangeBroadcaster, ListenersRegisteringFromAWorkerWhileTheMessageThreadDeliversAreHeardSafely)
{
    mivo::PooledUIUpdater updater;
    SafeChangeBroadcaster b;
    b.setUpdater(&updater);
    Recorder steady;
    b.addChangeListener(&steady);

    // Works in both directions: the worker sets it when its loop is finished, then spins until the
    // message thread clears it. That keeps the recorders alive while the deliveries below still
    // reach them.
    std::atomic<bool> done { false };
    std::thread scripting([&] {
        std::vector<std::unique_ptr<Recorder>> recorders;

        for (int i = 0; i < 400; ++i)
        {
            recorders.push_back(std::make_unique<Recorder>());
            b.addChangeListener(recorders.back().get());
            b.postUpdate();

            // For i = 0, 3, 6, 9 this removes recorders 0, 1, 3 and 4, so none is removed twice.
            // Of the 400, 134 are removed and 266 stay registered.
            if (i % 3 == 0)
                b.removeChangeListener(recorders[(size_t) i / 2].get());
        }

        // The rest stay registered until they die: the broadcaster holds them weakly.
        done = true;
        while (done.load())
            std::this_thread::yield();
    });

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return done.load(); }));
    const int heard = steady.calls;
    b.postUpdate();
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return steady.calls > heard; }));
    done = false;
    scripting.join();

    // The remaining recorders died when the worker ended. Dead entries are dropped during a
    // delivery, so one more post is needed before the list is counted.
    b.postUpdate();
    mivo::test::pumpMessages(80);
    EXPECT_GE(steady.calls, 2);
    EXPECT_EQ(b.getNumPooledListeners(), 1); // the dead ones were dropped at the last delivery
}
