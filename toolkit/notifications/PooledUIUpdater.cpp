#include "toolkit/notifications/PooledUIUpdater.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace mivo
{
namespace
{
bool isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager());
}

struct ScopedSpinFlag
{
    explicit ScopedSpinFlag(std::atomic_flag& f) : flag(f)
    {
        while (flag.test_and_set(std::memory_order_acquire))
        {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
    }

    ~ScopedSpinFlag() { flag.clear(std::memory_order_release); }

    std::atomic_flag& flag;
};
} // namespace

//==============================================================================
PooledUIUpdater::Listener::~Listener() = default;

//==============================================================================
PooledUIUpdater::Broadcaster::Broadcaster()
{
    // The shared pointer of the master is made now, so that posts from other threads
    // only count references and never allocate or race to create it.
    masterReference.getSharedPointer(this);
}

PooledUIUpdater::Broadcaster::~Broadcaster()
{
    masterReference.clear();
    ScopedSpinFlag sf(handlerFlag);
    handler = nullptr;
}

void PooledUIUpdater::Broadcaster::setUpdater(PooledUIUpdater* newUpdater)
{
    juce::WeakReference<PooledUIUpdater> newHandler(newUpdater);
    ScopedSpinFlag sf(handlerFlag);
    std::swap(handler, newHandler);
    // the old reference is released after the flag, in newHandler's destructor
}

PooledUIUpdater* PooledUIUpdater::Broadcaster::getUpdater() const
{
    ScopedSpinFlag sf(handlerFlag);
    return handler.get();
}

void PooledUIUpdater::Broadcaster::postUpdate()
{
    if (pending.load(std::memory_order_acquire))
        return;

    auto* u = getUpdater();

    if (u == nullptr)
        return;

    // Two threads posting at the same moment: only one of them queues the broadcaster.
    if (pending.exchange(true, std::memory_order_acq_rel))
        return;

    // A full queue must not leave the broadcaster pending for ever, or it would never post again.
    if (! u->queue.push(juce::WeakReference<Broadcaster>(this)))
        pending.store(false, std::memory_order_release);
}

void PooledUIUpdater::Broadcaster::addPooledListener(Listener* l)
{
    const juce::SpinLock::ScopedLockType sl(listenerLock);
    pooledListeners.removeIf([](auto& w) { return w.get() == nullptr; });

    if (l != nullptr && ! pooledListeners.contains(l))
        pooledListeners.add(l);
}

void PooledUIUpdater::Broadcaster::removePooledListener(Listener* l)
{
    const juce::SpinLock::ScopedLockType sl(listenerLock);
    pooledListeners.removeAllInstancesOf(l);
}

int PooledUIUpdater::Broadcaster::getNumPooledListeners() const
{
    const juce::SpinLock::ScopedLockType sl(listenerLock);
    return pooledListeners.size();
}

void PooledUIUpdater::Broadcaster::deliver()
{
    // Cleared first, so that a listener may post again from its hook.
    pending.store(false, std::memory_order_release);

    juce::Array<juce::WeakReference<Listener>> toCall;

    {
        const juce::SpinLock::ScopedLockType sl(listenerLock);
        toCall = pooledListeners;
    }

    juce::WeakReference<Broadcaster> self(this);
    bool anyGone = false;

    for (auto& entry : toCall)
    {
        auto* l = entry.get();

        if (l == nullptr)
        {
            anyGone = true;
            continue;
        }

        // One removed by an earlier hook of this delivery is not called.
        {
            const juce::SpinLock::ScopedLockType sl(listenerLock);

            if (! pooledListeners.contains(l))
                continue;
        }

        l->handlePooledMessage(this);

        if (self == nullptr)
            return; // a listener deleted the broadcaster
    }

    // Listeners that died are dropped, so the array does not grow with views that come and go.
    if (anyGone)
    {
        const juce::SpinLock::ScopedLockType sl(listenerLock);
        pooledListeners.removeIf([](auto& w) { return w.get() == nullptr; });
    }
}

//==============================================================================
PooledUIUpdater::SimpleTimer::SimpleTimer(PooledUIUpdater* u, bool shouldStart) : slot(new Slot()), updater(u)
{
    slot->timer = this;

    if (shouldStart)
        setActive(true);
}

PooledUIUpdater::SimpleTimer::~SimpleTimer()
{
    const juce::ScopedLock sl(slot->callLock);
    slot->timer = nullptr;
    apply(false);
}

void PooledUIUpdater::SimpleTimer::setActive(bool shouldBeActive)
{
    const auto request = ++numRequests;

    if (shouldBeActive && ! isOnMessageThread())
    {
        if (auto* u = updater.get())
        {
            u->queueStart(slot, request);
            return;
        }

        // No updater to tick: the start still happens on the message thread.
        juce::MessageManager::callAsync([s = slot, request]
        {
            const juce::ScopedLock sl(s->callLock);

            if (auto* t = s->timer.load(); t != nullptr && t->numRequests.load() == request)
                t->apply(true);
        });
        return;
    }

    // Waits for a tick that is calling this timer (not on the thread that runs the tick).
    const juce::ScopedLock sl(slot->callLock);
    apply(shouldBeActive);
}

void PooledUIUpdater::SimpleTimer::apply(bool shouldBeActive)
{
    active = shouldBeActive;

    if (auto* u = updater.get())
    {
        const juce::ScopedLock sl(u->timerLock);

        if (shouldBeActive)
        {
            if (! u->simpleTimers.contains(slot))
                u->simpleTimers.add(slot);
        }
        else
        {
            u->simpleTimers.removeAllInstancesOf(slot);
        }
    }
}

//==============================================================================
PooledUIUpdater::PooledUIUpdater()
    : queue(queueCapacity, LockfreeQueue<juce::WeakReference<Broadcaster>>::Producers::many,
            LockfreeQueue<juce::WeakReference<Broadcaster>>::Pages::touchedAtCreation)
{
    // Made now: timers registered from other threads and the tick each take a weak reference, and
    // JUCE makes the shared pointer of the first one without a lock.
    masterReference.getSharedPointer(this);
    startTimer(tickMilliseconds);
}

PooledUIUpdater::~PooledUIUpdater()
{
    // Before anything a tick reaches goes: the owner may destroy the updater on another thread.
    closeTimer();
    masterReference.clear();
    stopTimer();
}

int PooledUIUpdater::getNumSimpleTimers() const
{
    const juce::ScopedLock sl(timerLock);
    return simpleTimers.size();
}

bool PooledUIUpdater::isSimpleTimerRegistered(const SimpleTimer* t) const
{
    const juce::ScopedLock sl(timerLock);

    for (auto& s : simpleTimers)
        if (s->timer.load() == t)
            return true;

    return false;
}

void PooledUIUpdater::queueStart(const SimpleTimer::Slot::Ptr& slot, juce::uint32 request)
{
    const juce::ScopedLock sl(timerLock);

    for (auto& p : pendingStarts)
    {
        if (p.slot == slot)
        {
            p.request = request;
            return;
        }
    }

    pendingStarts.add({ slot, request });
}

void PooledUIUpdater::applyPendingStarts()
{
    {
        const juce::ScopedLock sl(timerLock);

        if (pendingStarts.isEmpty())
            return;

        startsToApply.swapWith(pendingStarts);
    }

    // The slot's lock before the list's, as a stop takes them.
    for (auto& p : startsToApply)
    {
        const juce::ScopedLock cl(p.slot->callLock);

        // A timer stopped, started again or destroyed since its request stays as that left it.
        if (auto* t = p.slot->timer.load(); t != nullptr && t->numRequests.load() == p.request)
            t->apply(true);
    }

    startsToApply.clearQuick();
}

void PooledUIUpdater::timerCallback()
{
    juce::WeakReference<PooledUIUpdater> self(this);

    applyPendingStarts();

    // The timers run outside the list's lock: a timer's owner may hold a lock of its own while
    // it registers a timer (a data object adding a listener), so calling under this one would
    // take the two in both orders. Each is called under its own slot's lock instead, which a
    // timer stopped or destroyed on another thread waits for.
    {
        const juce::ScopedLock sl(timerLock);
        simpleTimers.removeIf([](auto& s) { return s->timer.load() == nullptr; });
        dueTimers.clearQuick();
        dueTimers.addArray(simpleTimers);
    }

    for (int i = 0; i < dueTimers.size(); ++i)
    {
        // Held here: a callback may delete the updater and with it this list.
        const auto slot = dueTimers.getUnchecked(i);

        {
            const juce::ScopedLock cl(slot->callLock);

            // A timer stopped or deleted by an earlier one this tick is skipped.
            if (auto* t = slot->timer.load(); t != nullptr && t->isActive())
                t->timerCallback();
        }

        if (self == nullptr)
            return;
    }

    // Only what was queued when the drain began: a listener that posts again on every
    // delivery is served on the next tick instead of holding the message thread here.
    auto numToDeliver = queue.size();
    juce::WeakReference<Broadcaster> next;

    while (numToDeliver-- > 0 && queue.pop(next))
    {
        if (auto* b = next.get())
        {
            b->deliver();

            if (self == nullptr)
                return;
        }

        next = nullptr;
    }
}
} // namespace mivo
