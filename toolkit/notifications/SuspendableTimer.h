#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace mivo
{
/** A message-thread timer that can be suspended from outside without its owner noticing.

    The owner starts and stops it as usual; while it is suspended those calls only change
    what the owner wants, and resuming restarts the timer with the interval asked for last.
*/
class SuspendableTimer
{
public:
    /** Implemented by owners of suspendable timers, so the frontend can suspend them all. */
    struct Manager
    {
        virtual ~Manager() = default;
        virtual void setTimersSuspended(bool shouldBeSuspended) = 0;
    };

    SuspendableTimer();
    virtual ~SuspendableTimer();

    virtual void timerCallback() = 0;

    void startTimer(int milliseconds);
    void stopTimer();
    void setSuspended(bool shouldBeSuspended);

    bool isSuspended() const noexcept { return suspended.load(); }

    /** The owner's wish: the interval asked for, or -1 when the owner wants the timer stopped. */
    int getRequestedInterval() const noexcept { return requestedInterval.load(); }

    /** True when the underlying timer actually runs (wanted and not suspended). */
    bool isTimerRunning() const noexcept { return internal->isTimerRunning(); }
    int getTimerInterval() const noexcept { return internal->getTimerInterval(); }

protected:
    /** Waits for a callback that runs on the message thread and lets no later one through; any
        thread. The base destructor does it too late for a subclass whose callback reaches its own
        members or its owner's: such a subclass calls it first in its destructor. */
    void closeTimer();

private:
    // JUCE calls its timers with its own lock released, so a timer destroyed on another thread
    // may still be called. The callback passes this gate, and the JUCE timer itself is deleted on
    // the message thread.
    struct Gate
    {
        juce::CriticalSection lock;
        SuspendableTimer* owner = nullptr;
    };

    struct Internal : public juce::Timer
    {
        explicit Internal(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
        void timerCallback() override;
        std::shared_ptr<Gate> gate;
    };

    std::shared_ptr<Gate> gate;
    Internal* internal;
    // The owner starts and stops from its threads while the frontend suspends from the message
    // thread: each change and the JUCE timer call that follows it are one step under this lock
    // (never the gate's, which a running callback holds).
    juce::CriticalSection stateLock;
    std::atomic<bool> suspended { false };
    std::atomic<int> requestedInterval { -1 };

    JUCE_DECLARE_NON_COPYABLE(SuspendableTimer)
};

/** An asynchronous trigger that any thread (the audio thread too) may fire with one atomic exchange.

    The message thread polls the flag on a 30 ms timer and calls handleAsyncUpdate() once for
    any number of triggers between two ticks. Unlike juce::AsyncUpdater it never posts a message,
    which on Linux would take a lock and write to a socket.
*/
class LockfreeAsyncUpdater
{
public:
    static constexpr int tickMilliseconds = 30;

    LockfreeAsyncUpdater();
    virtual ~LockfreeAsyncUpdater();

    virtual void handleAsyncUpdate() = 0;

    // Sequentially consistent: an owner that suspends the updater and then looks for a pending
    // update, and a writer that triggers and then looks whether it is suspended, see each other.
    void triggerAsyncUpdate() noexcept { pimpl.dirty.exchange(true); }
    void cancelPendingUpdate() noexcept { pimpl.dirty.exchange(false, std::memory_order_acq_rel); }
    bool isUpdatePending() const noexcept { return pimpl.dirty.load(); }

    void setSuspended(bool shouldBeSuspended) { pimpl.setSuspended(shouldBeSuspended); }
    bool isSuspended() const noexcept { return pimpl.isSuspended(); }

private:
    struct TimerPimpl : public SuspendableTimer
    {
        explicit TimerPimpl(LockfreeAsyncUpdater& p) : parent(p) {}
        void timerCallback() override;

        LockfreeAsyncUpdater& parent;
        std::atomic<bool> dirty { false };
    };

    TimerPimpl pimpl;

    JUCE_DECLARE_NON_COPYABLE(LockfreeAsyncUpdater)
};
} // namespace mivo
