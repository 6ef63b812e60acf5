#include "toolkit/notifications/SuspendableTimer.h"

namespace mivo
{
namespace
{
bool mayDeleteJuceTimers()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
}
} // namespace

SuspendableTimer::SuspendableTimer() : gate(std::make_shared<Gate>()), internal(new Internal(gate))
{
    gate->owner = this;
}

SuspendableTimer::~SuspendableTimer()
{
    closeTimer();

    {
        const juce::ScopedLock sl(stateLock);
        internal->stopTimer();
    }

    if (mayDeleteJuceTimers())
    {
        delete internal;
        return;
    }

    // The message thread may be about to call it; it is deleted there, after that call.
    std::shared_ptr<Internal> late(internal);

    if (! juce::MessageManager::callAsync([late] {}))
        late.reset(); // no message loop any more: nobody can be calling it
}

void SuspendableTimer::closeTimer()
{
    const juce::ScopedLock sl(gate->lock);
    gate->owner = nullptr;
}

void SuspendableTimer::Internal::timerCallback()
{
    // Held locally: the owner may delete this timer from its callback.
    auto g = gate;
    const juce::ScopedLock sl(g->lock);

    if (auto* o = g->owner)
        o->timerCallback();
}

void SuspendableTimer::startTimer(int milliseconds)
{
    const juce::ScopedLock sl(stateLock);

    // Kept as JUCE would run it, so that -1 stays reserved for "stopped".
    requestedInterval = juce::jmax(1, milliseconds);

    if (! suspended)
        internal->startTimer(requestedInterval);
}

void SuspendableTimer::stopTimer()
{
    const juce::ScopedLock sl(stateLock);
    requestedInterval = -1;

    if (! suspended)
        internal->stopTimer();
}

void SuspendableTimer::setSuspended(bool shouldBeSuspended)
{
    const juce::ScopedLock sl(stateLock);

    if (suspended == shouldBeSuspended)
        return;

    suspended = shouldBeSuspended;

    if (suspended)
        internal->stopTimer();
    else if (requestedInterval != -1)
        internal->startTimer(requestedInterval);
}

LockfreeAsyncUpdater::LockfreeAsyncUpdater() : pimpl(*this)
{
    pimpl.startTimer(tickMilliseconds);
}

LockfreeAsyncUpdater::~LockfreeAsyncUpdater()
{
    pimpl.dirty.store(false);
    pimpl.stopTimer();
}

void LockfreeAsyncUpdater::TimerPimpl::timerCallback()
{
    bool expected = true;

    if (dirty.compare_exchange_strong(expected, false, std::memory_order_acq_rel))
        parent.handleAsyncUpdate();
}
} // namespace mivo
