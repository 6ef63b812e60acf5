/*
 * Checks how a data object reports changes to its listeners and how a broadcaster reports that one
 * data object was replaced by another. A send records an event type and value: synchronous sends
 * may deliver within the call, asynchronous ones wait for a tick of the PooledUIUpdater on the
 * message thread. A delivered event other than a display position is followed by the last display
 * position, which is why many tests expect two events for one change. Ticks need a running message
 * loop, so the tests pump it. Where an updater is used, it is declared before the data object and
 * so outlives it.
 */
#include "toolkit/complex_data/Table.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace mivo
{
namespace
{
using EventType = ComplexDataUIUpdaterBase::EventType;

// Keeps events in order of arrival. There is no lock, so delivery and the test's reads must happen
// on the same thread.
struct Recorder : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent(EventType t, juce::var v) override { events.emplace_back(t, v); }
    std::vector<std::pair<EventType, juce::var>> events;
};

// A concrete data object with stubs for the text functions; the tests use the event handling of
// its base.
struct PlainData : public ComplexDataUIBase
{
    bool restoreFromText(const juce::String&) override { return true; }
    juce::String exportAsText() const override { return {}; }
};
} // namespace

TEST(ComplexDataEvents, AsyncSendsCoalesceOnThePooledTickHigherTypeWins)
{
    PooledUIUpdater updater;
    PlainData data;
    Recorder a, b;
    data.setUpdater(&updater);
    data.addEventListener(&a);
    data.addEventListener(&b);

    // Three sends become two events. The 7 replaces the pending 4, and the display position sent
    // between them doesn't displace the content change: 0.5 is kept aside and follows it.
    data.sendUpdateEvent(EventType::ContentChange, 4, juce::sendNotificationAsync);
    data.sendUpdateEvent(EventType::DisplayPosition, 0.5, juce::sendNotificationAsync);
    data.sendUpdateEvent(EventType::ContentChange, 7, juce::sendNotification);
    EXPECT_TRUE(a.events.empty());

    ASSERT_TRUE(test::pumpUntil([&] { return ! b.events.empty(); }));
    test::pumpMessages(80); // further ticks deliver nothing more

    for (auto* r : { &a, &b })
    {
        ASSERT_EQ(r->events.size(), 2u);
        EXPECT_EQ(r->events[0].first, EventType::ContentChange);
        EXPECT_EQ((int) r->events[0].second, 7);
        EXPECT_EQ(r->events[1].first, EventType::DisplayPosition);
        EXPECT_DOUBLE_EQ((double) r->events[1].second, 0.5);
    }

    // Delivery resets the pending type, but the last display value stays, ready to follow a later
    // event.
    EXPECT_EQ(data.getPendingType(), EventType::Idle);
    EXPECT_FLOAT_EQ(data.getLastDisplayValue(), 0.5f);

    // A lone display position is delivered once, without a second display event.
    a.events.clear();
    data.postDisplayPosition(0.25f);
    data.postDisplayPosition(0.75f);
    ASSERT_TRUE(test::pumpUntil([&] { return ! a.events.empty(); }));
    test::pumpMessages(40);
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_DOUBLE_EQ((double) a.events[0].second, 0.75);

    data.removeEventListener(&a);
    data.removeEventListener(&b);
}

TEST(ComplexDataEvents, SynchronousSendsFollowTheDeliveryRule)
{
    PlainData data;
    Recorder r;
    data.addEventListener(&r);

    // Unforced display position while a content change is pending: nothing, and the pending one is dropped.
    data.postContentChange();
    // The last argument makes the send unforced. Nothing goes out, yet 0.3 is recorded as the
    // display position and turns up further down behind the content change.
    data.sendUpdateEvent(EventType::DisplayPosition, 0.3, juce::sendNotificationSync, false);
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(data.getPendingType(), EventType::Idle);

    // Unforced send with the value recorded last: nothing.
    data.sendUpdateEvent(EventType::ContentChange, 5, juce::sendNotificationAsync);
    // The asynchronous send has already recorded 5, so this one brings no new value. The 6 below
    // differs and goes out.
    data.sendUpdateEvent(EventType::ContentChange, 5, juce::sendNotificationSync, false);
    EXPECT_TRUE(r.events.empty());

    // A different value is delivered, followed by the last display position.
    data.sendUpdateEvent(EventType::ContentChange, 6, juce::sendNotificationSync, false);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ((int) r.events[0].second, 6);
    EXPECT_EQ(r.events[1].first, EventType::DisplayPosition);
    EXPECT_DOUBLE_EQ((double) r.events[1].second, 0.3f);

    // Forced redirect always goes out; dontSendNotification never does.
    r.events.clear();
    data.notifyRedirect();
    // The two events come from notifyRedirect, the redirect and its display position. This call
    // adds none, although it is forced.
    data.sendUpdateEvent(EventType::ContentRedirect, {}, juce::dontSendNotification, true);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].first, EventType::ContentRedirect);

    // Without a pooled updater an async record waits for the next synchronous send.
    r.events.clear();
    data.postContentChange();
    test::pumpMessages(60);
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(data.getPendingType(), EventType::ContentChange);
    data.removeEventListener(&r);
}

TEST(ComplexDataEvents, ListenersAreUniqueAndWeak)
{
    PooledUIUpdater updater, other;
    PlainData data;
    data.setUpdater(&updater);
    data.setUpdater(&other);
    // The first updater stays; a second call to setUpdater does not replace it.
    EXPECT_EQ(data.getUpdater(), &updater);

    Recorder a;
    // A pooled updater alone is not enough: the object's own updater is active while at least one
    // listener is registered, and goes with the last one.
    EXPECT_FALSE(data.hasActiveUpdater());
    data.addEventListener(&a);
    data.addEventListener(&a);
    EXPECT_EQ(data.getNumEventListeners(), 1);
    EXPECT_TRUE(data.hasActiveUpdater());
    data.removeEventListener(&a);
    EXPECT_EQ(data.getNumEventListeners(), 0);
    EXPECT_FALSE(data.hasActiveUpdater());

    {
        Recorder gone;
        // The recorder is destroyed at the end of this block while still registered, so the send
        // below must skip it.
        data.addEventListener(&gone);
    }

    Recorder alive;
    data.addEventListener(&alive);
    data.notifyContentChange(juce::sendNotificationSync, 2);
    // The content change and the display position after it; the dead listener does not stop
    // delivery to the live one.
    EXPECT_EQ(alive.events.size(), 2u);

    data.removeEventListener(nullptr); // drops the dead reference
    EXPECT_EQ(data.getNumEventListeners(), 1);
    data.removeEventListener(&alive);
}

TEST(ComplexDataEvents, ListenerMayUnregisterItselfDuringDelivery)
{
    PooledUIUpdater updater;
    PlainData data;
    data.setUpdater(&updater);

    struct SelfRemover : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent(EventType, juce::var) override
        {
            ++calls;
            // This runs for both events, so the second call removes a listener that is already
            // gone and must have no effect.
            owner->removeEventListener(this);
        }

        ComplexDataUIBase* owner = nullptr;
        int calls = 0;
    };

    // Both leave during one tick, so the updater that runs the tick is deleted inside it.
    SelfRemover s, t;
    s.owner = t.owner = &data;
    data.addEventListener(&s);
    data.addEventListener(&t);
    data.postContentChange();

    ASSERT_TRUE(test::pumpUntil([&] { return t.calls > 0; }));
    test::pumpMessages(60);
    EXPECT_EQ(s.calls, 2); // the walk runs over a copy: the display follow-up still arrives
    EXPECT_EQ(t.calls, 2);
    EXPECT_EQ(data.getNumEventListeners(), 0);
    EXPECT_FALSE(data.hasActiveUpdater());
}

TEST(ComplexDataEvents, RecordedValuesAreNeverTornAcrossThreads)
{
    PooledUIUpdater updater;
    PlainData data;
    data.setUpdater(&updater);

    // Text values make a torn copy visible (and fatal under the sanitizers).
    struct Checker : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent(EventType t, juce::var v) override
        {
            // The display position that follows carries a number, so text is expected for content
            // changes only.
            if (t == EventType::ContentChange)
            {
                ++delivered;
                if (! v.isString() || ! v.toString().startsWith("value "))
                    ++bad;
            }
        }

        int delivered = 0, bad = 0;
    };

    Checker c;
    data.addEventListener(&c);

    // The flag is shared between threads and must be atomic. The counters in Checker are changed
    // during ticks on the message thread and read there, so plain integers do.
    std::atomic<bool> stop { false };
    std::thread writer([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            data.sendUpdateEvent(EventType::ContentChange, juce::String("value ") + juce::String(i) + " with some length", juce::sendNotificationAsync);
            data.postDisplayPosition((float) (i % 100) / 100.0f);
        }
    });

    // One tick merges many sends into one event, so the wait counts deliveries. If the time runs
    // out first, the check for at least 10 fails.
    test::pumpUntil([&] { return c.delivered >= 10; }, 3000);
    stop = true;
    // The writer uses data until it ends, so it is joined before the checks and before data is
    // destroyed.
    writer.join();

    EXPECT_GE(c.delivered, 10);
    EXPECT_EQ(c.bad, 0);
    data.removeEventListener(&c);
}

TEST(ComplexDataEvents, AnObjectMadeOnAnotherThreadDeliversOnTheMessageThread)
{
    PooledUIUpdater updater;

    struct ThreadRecorder : public Recorder
    {
        void onComplexDataEvent(EventType t, juce::var v) override
        {
            // Each event overwrites the flag, so it describes the last one delivered.
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            Recorder::onComplexDataEvent(t, v);
        }

        bool onMessageThread = false;
    };

    ThreadRecorder r;
    std::unique_ptr<PlainData> data;
    std::atomic<bool> done { false };

    // The maker lives on while the message thread ticks: the object's updater is started from that
    // thread and must be whole before a tick calls it.
    std::thread maker([&]
    {
        data = std::make_unique<PlainData>();
        data->setUpdater(&updater);
        data->addEventListener(&r);
        data->sendUpdateEvent(EventType::ContentChange, 3, juce::sendNotificationAsync);

        while (! done.load())
            juce::Thread::sleep(1);
    });

    // The result is kept and asserted after the join. A failed assertion returns from the test,
    // and destroying a std::thread that is still joinable ends the program.
    const bool delivered = test::pumpUntil([&] { return ! r.events.empty(); }, 3000);
    done = true;
    // The maker thread assigns data; the join orders that write before the uses below.
    maker.join();

    ASSERT_TRUE(delivered);
    EXPECT_TRUE(r.onMessageThread);
    // The change, then the display position that follows every other event.
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].first, EventType::ContentChange);
    EXPECT_EQ((int) r.events[0].second, 3);
    EXPECT_EQ(r.events[1].first, EventType::DisplayPosition);
    EXPECT_TRUE(data->hasActiveUpdater());
    data->removeEventListener(&r);
}

TEST(ComplexDataSource, ReplaceSourceTellsLiveListenersInOrder)
{
    // The listeners share one log, so it shows the order of calls across them as well as their
    // number.
    struct SourceRecorder : public ComplexDataUIBase::SourceListener
    {
        explicit SourceRecorder(std::vector<int>& l, int i) : log(l), id(i) {}
        void dataSourceReplaced(ComplexDataUIBase* o, ComplexDataUIBase* n) override
        {
            log.push_back(id);
            lastOld = o;
            lastNew = n;
        }

        std::vector<int>& log;
        int id;
        ComplexDataUIBase* lastOld = nullptr;
        ComplexDataUIBase* lastNew = nullptr;
    };

    std::vector<int> log;
    ComplexDataUIBase::SourceBroadcaster notifier;
    // The notifier is handed raw pointers; these Ptrs keep both tables alive throughout the test.
    SampleLookupTable::Ptr first = new SampleLookupTable(), second = new SampleLookupTable();

    SourceRecorder a(log, 1), b(log, 2);
    notifier.registerSourceListener(&a);
    notifier.registerSourceListener(&b);
    // Registering a second time adds no entry, so listener 1 is told once per change and keeps its
    // place.
    notifier.registerSourceListener(&a);
    EXPECT_EQ(notifier.getNumSourceListeners(), 2);

    notifier.replaceSource(first.get());
    EXPECT_EQ(log, (std::vector<int>{ 1, 2 }));
    EXPECT_EQ(a.lastOld, nullptr);
    EXPECT_EQ(a.lastNew, first.get());

    // Replacing a source by itself is no change, and the log does not grow.
    notifier.replaceSource(first.get());
    EXPECT_EQ(log.size(), 2u);

    {
        SourceRecorder temporary(log, 3);
        // This listener dies while registered, so its id 3 must not appear in the log.
        notifier.registerSourceListener(&temporary);
    }

    notifier.unregisterSourceListener(&a);
    notifier.replaceSource(second.get());
    // With listener 1 gone, the second replacement adds a single 2 to the earlier {1, 2}.
    EXPECT_EQ(log, (std::vector<int>{ 1, 2, 2 }));
    EXPECT_EQ(b.lastOld, first.get());
    EXPECT_EQ(notifier.getCurrentSource(), second.get());
}
} // namespace mivo
