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
    static constexpr int queueCapacity = 8192;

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

        /** Message thread only. */
        void addPooledListener(Listener* l);
        void removePooledListener(Listener* l);

        bool isPending() const noexcept { return pending.load(std::memory_order_acquire); }
        int getNumPooledListeners() const noexcept { return pooledListeners.size(); }

    private:
        friend class PooledUIUpdater;
        friend class juce::WeakReference<Broadcaster>;

        void deliver();

        std::atomic<bool> pending { false };
        juce::Array<juce::WeakReference<Listener>> pooledListeners;

        // Guards the handler reference, which posts read from other threads.
        mutable std::atomic_flag handlerFlag = ATOMIC_FLAG_INIT;
        juce::WeakReference<PooledUIUpdater> handler;

        juce::WeakReference<Broadcaster>::Master masterReference;

        JUCE_DECLARE_NON_COPYABLE(Broadcaster)
    };

    /** A timer that ticks with the updater instead of owning a timer of its own. */
    class SimpleTimer
    {
    public:
        explicit SimpleTimer(PooledUIUpdater* updater, bool shouldStart = true);
        virtual ~SimpleTimer();

        virtual void timerCallback() = 0;

        void start() { setActive(true); }
        void stop() { setActive(false); }

        /** Registers or unregisters the timer; from another thread the change happens later on the message thread. */
        void setActive(bool shouldBeActive);
        bool isActive() const noexcept { return active.load(); }

    private:
        friend class juce::WeakReference<SimpleTimer>;
        juce::WeakReference<SimpleTimer>::Master masterReference;

        std::atomic<bool> active { false };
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
    juce::Array<juce::WeakReference<SimpleTimer>> simpleTimers;
    juce::Array<juce::WeakReference<SimpleTimer>> dueTimers; // message thread only, reused every tick
    LockfreeQueue<juce::WeakReference<Broadcaster>> queue;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PooledUIUpdater)
    JUCE_DECLARE_NON_COPYABLE(PooledUIUpdater)
};
} // namespace mivo
