/*
 * Checks work that is postponed to the message thread: a dispatcher that queues a listener once
 * until it is delivered, a tree listener that replays property changes through it, and smaller
 * services for autosaving, keyboard colours and delayed calls. Tests either call
 * deliverPendingUpdates directly for an exact moment of delivery or pump messages to let it happen
 * by itself. To show that a call does not come, they pump for some time longer and then count.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/services/ControllerServices.h"
#include "controller/services/UpdateDispatcher.h"

#include <memory>
#include <thread>
#include <vector>

using namespace mivo;

namespace
{
struct CountingListener : public UpdateDispatcher::Listener
{
    using Listener::Listener;
    void handleUpdate() override { ++numUpdates; }
    // A plain int is enough because the tests deliver on their own thread, even when the requests
    // come from others.
    int numUpdates = 0;
};

struct RecordingTreeListener : public AsyncValueTreePropertyListener
{
    using AsyncValueTreePropertyListener::AsyncValueTreePropertyListener;

    void handleAsyncPropertyChange(juce::ValueTree& t, const juce::Identifier& id) override
    {
        // The value is read from the tree during the replay, so it is the one at delivery time and
        // not the one that caused the change. The record is added before onReplay runs, so changes
        // made there come after it.
        replayed.push_back({ t, id, t[id] });
        if (onReplay)
            onReplay(t, id);
    }

    struct Record
    {
        juce::ValueTree tree;
        juce::Identifier id;
        juce::var value;
    };

    std::vector<Record> replayed;
    std::function<void(juce::ValueTree&, const juce::Identifier&)> onReplay;
};

const juce::Identifier A("A"), B("B");
} // namespace

TEST(UpdateDispatcher, RequestsCoalesceUntilDelivered)
{
    UpdateDispatcher d(nullptr);
    CountingListener l(&d);

    l.requestUpdate();
    l.requestUpdate();
    EXPECT_EQ(d.getNumQueuedRequests(), 1);
    EXPECT_TRUE(test::pumpUntil([&] { return l.numUpdates > 0; }));
    // Pumps on after the first delivery, so a second one for the repeated request would be
    // counted.
    test::pumpMessages(80);
    EXPECT_EQ(l.numUpdates, 1);
    EXPECT_FALSE(l.isUpdatePending());

    l.requestUpdate();
    EXPECT_TRUE(test::pumpUntil([&] { return l.numUpdates == 2; }));
}

TEST(UpdateDispatcher, AFullQueueRefusesARequestWhichComesAgainLater)
{
    UpdateDispatcher d(nullptr);
    // Suspended so that no delivery empties the queue while the loop fills it.
    d.setSuspended(true);
    std::vector<std::unique_ptr<CountingListener>> listeners;

    for (int i = 0; i < UpdateDispatcher::queueSize + 1; ++i)
    {
        listeners.push_back(std::make_unique<CountingListener>(&d));
        listeners.back()->requestUpdate();
    }

    // The queue holds what it was made for and no more: the one past it is not left pending.
    EXPECT_EQ(d.getNumQueuedRequests(), UpdateDispatcher::queueSize);
    EXPECT_TRUE(listeners[(size_t) UpdateDispatcher::queueSize - 1]->isUpdatePending());
    auto& refused = *listeners.back();
    EXPECT_FALSE(refused.isUpdatePending());

    // A direct call delivers even while the dispatcher is suspended. The refused request was not
    // remembered, so its listener gets nothing until it asks again.
    d.deliverPendingUpdates();
    EXPECT_EQ(listeners.front()->numUpdates, 1);
    EXPECT_EQ(refused.numUpdates, 0);

    refused.requestUpdate();
    d.deliverPendingUpdates();
    EXPECT_EQ(refused.numUpdates, 1);
}

TEST(UpdateDispatcher, CancelSuppressesOneDelivery)
{
    UpdateDispatcher d(nullptr);
    CountingListener l(&d);

    EXPECT_FALSE(l.cancelUpdate()); // nothing pending: no effect
    l.requestUpdate();
    // The result tells whether a cancel was already in place, not whether this one worked: the
    // first cancel after a request returns false, the second true.
    EXPECT_FALSE(l.cancelUpdate());
    EXPECT_TRUE(l.cancelUpdate());
    d.deliverPendingUpdates();
    EXPECT_EQ(l.numUpdates, 0);
    EXPECT_FALSE(l.isUpdatePending());

    // The skipped delivery also cleared the cancel, so a new request is delivered normally.
    l.requestUpdate();
    d.deliverPendingUpdates();
    EXPECT_EQ(l.numUpdates, 1);
}

TEST(UpdateDispatcher, DeletedListenerIsSkippedAndSuspendStopsDelivery)
{
    UpdateDispatcher d(nullptr);
    auto dead = std::make_unique<CountingListener>(&d);
    CountingListener alive(&d);

    dead->requestUpdate();
    alive.requestUpdate();
    // Deleted while its request is still queued. The delivery must skip that entry, go on to the
    // next listener and leave the queue empty.
    dead.reset();
    d.deliverPendingUpdates();
    EXPECT_EQ(alive.numUpdates, 1);
    EXPECT_EQ(d.getNumQueuedRequests(), 0);

    d.setSuspended(true);
    // A request made while suspended stays queued and is delivered after resuming, without being
    // made again.
    alive.requestUpdate();
    test::pumpMessages(100);
    EXPECT_EQ(alive.numUpdates, 1);
    d.setSuspended(false);
    EXPECT_TRUE(test::pumpUntil([&] { return alive.numUpdates == 2; }));
}

TEST(UpdateDispatcher, RequestAfterDispatcherDiedIsLost)
{
    auto d = std::make_unique<UpdateDispatcher>(nullptr);
    CountingListener l(d.get());
    d.reset();

    // The listener is marked as pending although no dispatcher is left to deliver it. Nothing
    // clears that mark, so the next request counts as a repetition.
    l.requestUpdate();
    EXPECT_TRUE(l.isUpdatePending());
    l.requestUpdate(); // ignored, does not crash
}

TEST(UpdateDispatcher, RequestsFromManyThreadsAreDeliveredOncePerListener)
{
    UpdateDispatcher d(nullptr);
    std::vector<std::unique_ptr<CountingListener>> listeners;
    for (int i = 0; i < 64; ++i)
        listeners.push_back(std::make_unique<CountingListener>(&d));

    std::vector<std::thread> threads;
    // The threads make 4 * 100 * 64 = 25600 requests, but a listener that is already pending is
    // not queued again, so at most 64 entries remain.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 100; ++round)
                for (auto& l : listeners)
                    l->requestUpdate();
        });
    for (auto& t : threads)
        t.join();

    EXPECT_LE(d.getNumQueuedRequests(), int(listeners.size()));
    // The test thread only waited in join and pumped no messages, so this one call makes all the
    // deliveries and each count is exactly 1.
    d.deliverPendingUpdates();
    for (auto& l : listeners)
        EXPECT_EQ(l->numUpdates, 1);
}

TEST(AsyncValueTreePropertyListener, ReplaysOncePerPropertyInFirstChangeOrder)
{
    UpdateDispatcher d(nullptr);
    juce::ValueTree root("Root"), child("Child");
    root.appendChild(child, nullptr);
    // The child belongs to the root's tree, so its changes reach this listener too.
    RecordingTreeListener l(root, &d);

    // A is changed again after B but keeps its place from the first change, so the order is A, B
    // and then the child's A.
    root.setProperty(A, 1, nullptr);
    root.setProperty(B, 2, nullptr);
    root.setProperty(A, 3, nullptr);
    child.setProperty(A, 4, nullptr); // same id on another tree: its own record
    EXPECT_EQ(l.getNumPendingChanges(), 3);

    ASSERT_TRUE(test::pumpUntil([&] { return l.replayed.size() == 3; }));
    EXPECT_EQ(l.replayed[0].tree, root);
    EXPECT_EQ(l.replayed[0].id, A);
    EXPECT_EQ(int(l.replayed[0].value), 3); // the value at delivery time
    EXPECT_EQ(l.replayed[1].id, B);
    EXPECT_EQ(l.replayed[2].tree, child);
    EXPECT_EQ(int(l.replayed[2].value), 4);
    EXPECT_EQ(l.getNumPendingChanges(), 0);
}

TEST(AsyncValueTreePropertyListener, ChangesDuringReplayJoinTheSameDelivery)
{
    UpdateDispatcher d(nullptr);
    juce::ValueTree root("Root");
    RecordingTreeListener l(root, &d);
    // Replaying A sets B, and this new change is replayed by the same deliverPendingUpdates call.
    // Two records are therefore expected without another delivery.
    l.onReplay = [&](juce::ValueTree& t, const juce::Identifier& id) {
        if (id == A)
            t.setProperty(B, 9, nullptr);
    };

    root.setProperty(A, 1, nullptr);
    d.deliverPendingUpdates();
    ASSERT_EQ(l.replayed.size(), 2u);
    EXPECT_EQ(l.replayed[1].id, B);
}

TEST(AsyncValueTreePropertyListener, ChangesFromAnotherThreadReachTheMessageThread)
{
    UpdateDispatcher d(nullptr);
    juce::ValueTree root("Root");
    RecordingTreeListener l(root, &d);
    const auto messageThread = juce::Thread::getCurrentThreadId();
    juce::Thread::ThreadID replayThread = nullptr;
    l.onReplay = [&](juce::ValueTree&, const juce::Identifier&) { replayThread = juce::Thread::getCurrentThreadId(); };

    std::thread worker([&] { root.setProperty(A, 5, nullptr); });
    // A ValueTree has no locking of its own, so the worker has finished before this thread touches
    // the tree again.
    worker.join();

    ASSERT_TRUE(test::pumpUntil([&] { return ! l.replayed.empty(); }));
    EXPECT_EQ(replayThread, messageThread);
}

TEST(AsyncValueTreePropertyListener, DeletedListenerGetsNoReplay)
{
    UpdateDispatcher d(nullptr);
    juce::ValueTree root("Root");
    auto l = std::make_unique<RecordingTreeListener>(root, &d);
    RecordingTreeListener other(root, &d);
    root.setProperty(A, 1, nullptr);
    // Destroyed with a replay still pending. The other listener has merged both changes of A into
    // one record, which carries the later value 2.
    l.reset();
    root.setProperty(A, 2, nullptr); // only the live listener is left on the tree
    d.deliverPendingUpdates();
    ASSERT_EQ(other.replayed.size(), 1u);
    EXPECT_EQ(int(other.replayed[0].value), 2);
}

// ---------------------------------------------------------------------------------------------

TEST(AutoSaver, IntervalAndEnableFollowTheSettings)
{
    struct Case
    {
        juce::var enabled, interval;
        bool running;
        int intervalMs;
    };

    // The interval is given in minutes: 30 becomes 30 * 60000 = 1800000 ms, and the text "12" is
    // read as a number. The values 0 and 31 and a void interval fall back to 5 minutes, while 1
    // and 30 are still accepted. Autosaving can be enabled by "Yes" or by true.
    const Case cases[] = {
        { "Yes", 0, true, 300000 },  { "Yes", 31, true, 300000 }, { "Yes", 30, true, 1800000 },
        { "Yes", 1, true, 60000 },   { "Yes", {}, true, 300000 },  { "No", 10, false, 0 },
        { true, "12", true, 720000 }, { false, 12, false, 0 },
    };

    for (const auto& c : cases)
    {
        juce::NamedValueSet settings;
        settings.set("EnableAutosave", c.enabled);
        settings.set("AutosaveInterval", c.interval);
        // The lambda reads the settings by reference, so a later change is seen at the next
        // updateFromSettings. Building the saver does not start it.
        AutoSaver saver(nullptr, [&](const juce::Identifier& id) { return settings[id]; });

        EXPECT_FALSE(saver.isRunning());
        saver.updateFromSettings();
        EXPECT_EQ(saver.isRunning(), c.running) << c.enabled.toString() << " " << c.interval.toString();
        if (c.running)
            EXPECT_EQ(saver.getTimerIntervalMs(), c.intervalMs) << c.interval.toString();

        settings.set("EnableAutosave", "No");
        saver.updateFromSettings();
        EXPECT_FALSE(saver.isRunning());
    }
}

TEST(CustomKeyboardState, ColoursKeys0To126Only)
{
    CustomKeyboardState s;
    for (int k = 0; k < 128; ++k)
        EXPECT_FALSE(s.hasKeyColour(k)) << k;
    EXPECT_EQ(s.getStoredKeyNumber(), 40);

    s.setKeyColour(60, juce::Colours::red);
    // Keys 127 and -1 are outside the range that can be coloured and are ignored, so only key 60
    // counts below.
    s.setKeyColour(127, juce::Colours::blue);
    s.setKeyColour(-1, juce::Colours::blue);
    EXPECT_EQ(s.getKeyColour(60), juce::Colours::red);
    int numColoured = 0;
    for (int k = 0; k < 128; ++k)
        numColoured += s.hasKeyColour(k) ? 1 : 0;
    EXPECT_EQ(numColoured, 1);

    s.setStoredKeyNumber(64);
    EXPECT_EQ(s.getStoredKeyNumber(), 64);
}

TEST(CustomKeyboardState, ColourChangesCoalesceIntoOneMessage)
{
    struct Counter : public SafeChangeListener
    {
        void changeListenerCallback(SafeChangeBroadcaster*) override { ++n; }
        int n = 0;
    } counter;

    CustomKeyboardState s;
    s.addChangeListener(&counter);
    test::pumpMessages(50); // the construction's message
    counter.n = 0;

    // Three calls in a row must end in a single message, because no messages are pumped between
    // them.
    s.setKeyColour(1, juce::Colours::green);
    s.setKeyColour(2, juce::Colours::green);
    s.setKeyColour(127, juce::Colours::green); // ignored key still notifies
    ASSERT_TRUE(test::pumpUntil([&] { return counter.n > 0; }));
    test::pumpMessages(50);
    EXPECT_EQ(counter.n, 1);

    // A key number outside the keyboard stores nothing but still sends a message, like key 127
    // above.
    s.setKeyColour(200, juce::Colours::green);
    EXPECT_TRUE(test::pumpUntil([&] { return counter.n == 2; }));
}

TEST(DelayedFunctionCaller, CallsOnceAfterTheDelayAndHandlesEmptyFunctions)
{
    int calls = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    double calledAfter = 0.0;
    // The pointer is not kept because the object deletes itself. The lambda refers to locals of
    // this test, so the test must not end before the call has been made.
    new DelayedFunctionCaller([&] {
        ++calls;
        calledAfter = juce::Time::getMillisecondCounterHiRes() - start;
    }, 50);
    new DelayedFunctionCaller({}, 0); // deletes itself without calling (checked by the sanitizer build)

    test::pumpMessages(20);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(test::pumpUntil([&] { return calls > 0; }));
    // Asks for 45 ms rather than the full 50, so a timer that fires slightly early does not fail
    // the test.
    EXPECT_GE(calledAfter, 45.0);
    // More than twice the delay, so a timer that kept repeating would show up as a second call.
    test::pumpMessages(120);
    EXPECT_EQ(calls, 1);
}

TEST(DelayedFunctionCaller, GuardedCallIsSkippedWhenTheTargetDied)
{
    struct Target
    {
        int calls = 0;
        // Makes weak references to a Target become null when it is deleted, which lets a delayed
        // call notice that its target is gone.
        JUCE_DECLARE_WEAK_REFERENCEABLE(Target)
    };

    auto alive = std::make_unique<Target>();
    auto dead = std::make_unique<Target>();
    int deadCalls = 0;
    DelayedFunctionCaller::callIfAlive<Target>(alive.get(), [](Target& t) { ++t.calls; }, 10);
    DelayedFunctionCaller::callIfAlive<Target>(dead.get(), [&](Target&) { ++deadCalls; }, 10);
    // Deleted before any message is pumped, so the call cannot have run yet.
    dead.reset();

    ASSERT_TRUE(test::pumpUntil([&] { return alive->calls == 1; }));
    // The other call, made with the same delay, has already arrived; the extra time makes sure
    // that the skipped one is not just late.
    test::pumpMessages(50);
    EXPECT_EQ(deadCalls, 0);
}
