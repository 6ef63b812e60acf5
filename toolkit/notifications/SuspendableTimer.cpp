#include "toolkit/notifications/SuspendableTimer.h"

namespace mivo
{
SuspendableTimer::SuspendableTimer() : internal(*this) {}

SuspendableTimer::~SuspendableTimer()
{
    internal.stopTimer();
}

void SuspendableTimer::startTimer(int milliseconds)
{
    // Kept as JUCE would run it, so that -1 stays reserved for "stopped".
    requestedInterval = juce::jmax(1, milliseconds);

    if (! suspended)
        internal.startTimer(requestedInterval);
}

void SuspendableTimer::stopTimer()
{
    requestedInterval = -1;

    if (! suspended)
        internal.stopTimer();
}

void SuspendableTimer::setSuspended(bool shouldBeSuspended)
{
    if (suspended == shouldBeSuspended)
        return;

    suspended = shouldBeSuspended;

    if (suspended)
        internal.stopTimer();
    else if (requestedInterval != -1)
        internal.startTimer(requestedInterval);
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
