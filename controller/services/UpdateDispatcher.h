#pragma once

#include "toolkit/notifications/LockfreeQueue.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace mivo
{
class MainController;

/** Delivers coalesced update requests of its listeners on the message thread, every 30 ms.

    Requests may come from any thread, the audio thread included: a request is two atomic
    flags and one push onto a preallocated queue.
*/
class UpdateDispatcher : private juce::Timer
{
public:
    // One below a power of two: the ring keeps a slot free, so 8192 would take and touch 16384 slots.
    // A listener is queued once while pending, so at most one entry per listener waits (a dead one's
    // until the next tick): as many as a script makes components, which no smaller room bounds.
    static constexpr int queueSize = 8191;
    static constexpr int timerIntervalMs = 30;

    class Listener
    {
    public:
        explicit Listener(UpdateDispatcher* dispatcher);
        virtual ~Listener();

        /** Any thread. Requests made while one is pending are merged with it. */
        void requestUpdate();

        /** Suppresses the pending delivery; returns the previous cancelled flag (false when none is pending). */
        bool cancelUpdate();

        bool isUpdatePending() const noexcept { return pending.load(); }

        /** The delivery, on the message thread. */
        virtual void handleUpdate() = 0;

    private:
        friend class UpdateDispatcher;

        std::atomic<bool> cancelled { false };
        std::atomic<bool> pending { false };
        juce::WeakReference<UpdateDispatcher> dispatcher;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
        JUCE_DECLARE_NON_COPYABLE(Listener)
    };

    explicit UpdateDispatcher(MainController* mc);
    ~UpdateDispatcher() override;

    /** Queues a weak reference to the listener; false when the queue had no room. */
    bool enqueue(Listener* l);

    /** True stops the timer, false restarts it (message thread). */
    void setSuspended(bool shouldBeSuspended);

    /** What the timer runs; exposed so that the message thread may flush at once. */
    void deliverPendingUpdates() { timerCallback(); }

    int getNumQueuedRequests() const noexcept { return int(queue.size()); }
    MainController* getMainController() const noexcept { return mc; }

private:
    void timerCallback() override;

    using Queue = LockfreeQueue<juce::WeakReference<Listener>>;
    Queue queue { queueSize, Queue::Producers::many, Queue::Pages::touchedAtCreation };
    MainController* mc;

    JUCE_DECLARE_WEAK_REFERENCEABLE(UpdateDispatcher)
    JUCE_DECLARE_NON_COPYABLE(UpdateDispatcher)
};

/** Collects property changes of a value tree on any thread and replays them on the message thread,
    once per (tree, property), in the order of the first change and with the value current at delivery. */
class AsyncValueTreePropertyListener : public juce::ValueTree::Listener
{
public:
    static constexpr int reservedRecords = 1024;

    /** Room for that many pending changes is made at once; more grow the list. */
    AsyncValueTreePropertyListener(juce::ValueTree state, UpdateDispatcher* dispatcher, int recordsToReserve = reservedRecords);
    ~AsyncValueTreePropertyListener() override;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}

    /** The replayed change, on the message thread. */
    virtual void handleAsyncPropertyChange(juce::ValueTree& tree, const juce::Identifier& property) = 0;

    int getNumPendingChanges() const;
    juce::ValueTree getWatchedTree() const { return state; }

    /** For trees that scripts write under the script lock: changes are replayed only while the
        message thread can take that lock without waiting, so the replay never reads a property
        a script is changing; a refused tick leaves them for the next one. */
    void deliverUnderScriptLock() noexcept { needsScriptLock = true; }

protected:
    juce::ValueTree state;
    juce::WeakReference<UpdateDispatcher> dispatcher;

private:
    struct AsyncHandler : public UpdateDispatcher::Listener
    {
        AsyncHandler(AsyncValueTreePropertyListener& o, UpdateDispatcher* d) : Listener(d), owner(o) {}
        void handleUpdate() override;
        AsyncValueTreePropertyListener& owner;
    };

    struct PendingPropertyChange
    {
        juce::ValueTree tree;
        juce::Identifier property;

        bool operator==(const PendingPropertyChange& other) const
        {
            return tree == other.tree && property == other.property;
        }
    };

    AsyncHandler asyncHandler;
    bool needsScriptLock = false;
    juce::CriticalSection pendingLock;
    juce::Array<PendingPropertyChange> pendingChanges;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AsyncValueTreePropertyListener)
    JUCE_DECLARE_NON_COPYABLE(AsyncValueTreePropertyListener)
};
} // namespace mivo
