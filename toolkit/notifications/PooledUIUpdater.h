#pragma once

#include "toolkit/notifications/LockfreeQueue.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace mivo
{
/** The one shared interface clock: a 30 ms tick that runs the registered simple timers and then
    delivers the broadcasters posted since the last tick.

    Everything is held by weak reference in both directions, so broadcasters, listeners, timers
    and the updater may die in any order on the message thread. The updater itself must outlive
    the threads that post to it (the controller owns it for its whole life).
*/
class PooledUIUpdater : public SuspendableTimer
{
public:
    static constexpr int tickMilliseconds = 30;
    // One below a power of two: the ring keeps a slot free, so 8192 would take 16384 slots.
    // A broadcaster is queued once while pending, so at most one entry per broadcaster waits: as
    // many as a tree and its scripts make modules, tables, slider packs and audio files.
    static constexpr int queueCapacity = 8191;

    class Broadcaster;

    /** Receives the pooled messages of the broadcasters it is registered with, on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener();
        virtual void handlePooledMessage(Broadcaster* b) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** Posts itself to the updater from any thread; the next tick calls its pooled listeners once. */
    class Broadcaster
    {
    public:
        Broadcaster();
        virtual ~Broadcaster();

        /** Stores the updater that delivers for this broadcaster; nullptr clears it. */
        void setUpdater(PooledUIUpdater* updater);
        PooledUIUpdater* getUpdater() const;

        /** Lock-free and allocation-free; any thread, the audio thread too. Repeated posts before
            the delivery coalesce into one. */
        void postUpdate();

        /** Any thread but the audio thread; a listener may add and remove listeners from its hook. */
        void addPooledListener(Listener* l);
        void removePooledListener(Listener* l);

        bool isPending() const noexcept { return pending.load(std::memory_order_acquire); }
        int getNumPooledListeners() const;

    private:
        friend class PooledUIUpdater;
        friend class juce::WeakReference<Broadcaster>;

        void deliver();

        std::atomic<bool> pending { false };
        // Listeners register from the scripting thread as well while the message thread
        // delivers; the delivery walks a copy, so no hook runs under the lock.
        mutable juce::SpinLock listenerLock;
        juce::Array<juce::WeakReference<Listener>> pooledListeners;

        // Guards the handler reference, which posts read from other threads.
        mutable std::atomic_flag handlerFlag = ATOMIC_FLAG_INIT;
        juce::WeakReference<PooledUIUpdater> handler;

        juce::WeakReference<Broadcaster>::Master masterReference;

        JUCE_DECLARE_NON_COPYABLE(Broadcaster)
    };

    /** A timer that ticks with the updater instead of owning a timer of its own.

        It may be stopped and destroyed on any thread: once stop() or the destructor returns, no
        tick calls it any more, and a tick that is calling it is waited for. A subclass whose
        callback reaches its own members or its owner's stops the timer first in its destructor
        (the owner before it tears down what the callback reaches); the base stops it only after
        the subclass is gone. Do not hold a lock that the callback takes while stopping it.
    */
    class SimpleTimer
    {
    public:
        /** A derived timer that may be made off the message thread passes false and calls start()
            at the end of its own constructor: a tick may call a registered timer at once, before
            the derived part would otherwise be built. */
        explicit SimpleTimer(PooledUIUpdater* updater, bool shouldStart = true);
        virtual ~SimpleTimer();

        /** Called on the message thread on every tick while active. The base's is reached only by
            a tick that found the timer while it was being destroyed, and does nothing. */
        virtual void timerCallback() {}

        void start() { setActive(true); }
        void stop() { setActive(false); }

        /** Registers or unregisters the timer. Stopping takes effect at once on any thread;
            starting from another thread happens on the message thread with the updater's next
            tick (which then calls it), unless the timer was stopped again in between. */
        void setActive(bool shouldBeActive);
        bool isActive() const noexcept { return active.load(); }

    private:
        friend class PooledUIUpdater;

        // Shared with the ticks and posted calls that may reach the timer: they call it under
        // the slot's lock, which the timer takes to stop or die.
        struct Slot : public juce::ReferenceCountedObject
        {
            using Ptr = juce::ReferenceCountedObjectPtr<Slot>;

            juce::CriticalSection callLock;
            std::atomic<SimpleTimer*> timer { nullptr };
        };

        void apply(bool shouldBeActive);

        Slot::Ptr slot;
        std::atomic<bool> active { false };
        std::atomic<juce::uint32> numRequests { 0 };
        juce::WeakReference<PooledUIUpdater> updater;

        JUCE_DECLARE_NON_COPYABLE(SimpleTimer)
    };

    PooledUIUpdater();
    ~PooledUIUpdater() override;

    void timerCallback() override;

    int getNumSimpleTimers() const;
    bool isSimpleTimerRegistered(const SimpleTimer* t) const;
    int getNumQueuedBroadcasters() const noexcept { return (int) queue.size(); }
    int getQueueCapacity() const noexcept { return (int) queue.getCapacity(); }

private:
    friend class Broadcaster;

    juce::CriticalSection timerLock;
    juce::Array<SimpleTimer::Slot::Ptr> simpleTimers;
    juce::Array<SimpleTimer::Slot::Ptr> dueTimers; // message thread only, reused every tick

    // Starts asked for on other threads, applied by the next tick: a tick is the first moment a
    // started timer is called, and waiting for it posts no message.
    struct PendingStart
    {
        SimpleTimer::Slot::Ptr slot;
        juce::uint32 request = 0;
    };

    juce::Array<PendingStart> pendingStarts; // under timerLock
    juce::Array<PendingStart> startsToApply; // message thread only, reused every tick
    void queueStart(const SimpleTimer::Slot::Ptr& slot, juce::uint32 request);
    void applyPendingStarts();
    LockfreeQueue<juce::WeakReference<Broadcaster>> queue;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PooledUIUpdater)
    JUCE_DECLARE_NON_COPYABLE(PooledUIUpdater)
};
} // namespace mivo
