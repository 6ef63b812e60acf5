#pragma once

#include "modules/core/Processor.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace mivo
{
class MainController;

namespace LockHelpers
{
/** The engine's lock types, in the order they must be taken: script, sample, iterator, audio.
    A request against that order is refused. */
enum Type
{
    MessageLock = 0,
    ScriptLock,
    SampleLock,
    IteratorLock,
    AudioLock,
    numLockTypes
};

/** Raised when a lock request would break the lock order. */
struct BadLockException
{
    explicit BadLockException(Type t) : type(t) {}
    Type type;
};

const char* getLockName(Type t) noexcept;

/** The critical section of the type, or throws BadLockException when this thread may not take it now. */
juce::CriticalSection& getLockChecked(MainController& mc, Type t);

/** Type 0: this is the message thread or it holds the message-manager lock. Others: this thread owns the lock. */
bool isLockedBySameThread(MainController& mc, Type t);

/** False only when a thread other than the message thread holds the message-manager lock. */
bool noMessageLockFromOtherThread();
} // namespace LockHelpers

/** Takes one of the controller's engine locks for a scope.

    Re-entry is by thread: a nested scope on the thread that already owns the lock does nothing.
    A request that breaks the lock order does not deadlock: the scope runs unlocked, but the
    refusal is asserted and reported to the kill-state handler (see getNumRefusedLocks()).
*/
class ScopedEngineLock
{
public:
    ScopedEngineLock(MainController& mc, LockHelpers::Type type, bool enabled = true);
    ~ScopedEngineLock();

    /** True when this object entered the section itself. */
    bool holdsLock() const noexcept { return holds; }

    ScopedEngineLock(const ScopedEngineLock&) = delete;
    ScopedEngineLock& operator=(const ScopedEngineLock&) = delete;

private:
    MainController& mc;
    const LockHelpers::Type type;
    bool holds = false;
    juce::CriticalSection* section = nullptr;
};

/** A deferred call bound to a module; it is skipped when the module died or is about to be removed. */
struct SafeFunctionCall
{
    enum Status
    {
        OK = 0,
        cancelled,
        processorWasDeleted,
        nullPointerCall
    };

    using Function = std::function<Status(Processor*)>;

    SafeFunctionCall() = default;
    SafeFunctionCall(Processor* p, Function f);

    Status call() const;

    Function function;
    juce::WeakReference<Dispatchable> target;
    Processor* processor = nullptr;
};

namespace SuspendHelpers
{
/** Holds one kill-state ticket: while any ticket is out, the audio thread fades the voices
    out and then renders silence. Movable, not copyable. */
class ScopedTicket
{
public:
    ScopedTicket() = default;
    explicit ScopedTicket(MainController* mc);
    ~ScopedTicket();

    ScopedTicket(ScopedTicket&& other) noexcept;
    ScopedTicket& operator=(ScopedTicket&& other) noexcept;
    ScopedTicket(const ScopedTicket&) = delete;
    ScopedTicket& operator=(const ScopedTicket&) = delete;

    void swapWith(ScopedTicket& other) noexcept;
    uint16_t getTicket() const noexcept { return ticket; }
    bool isValid() const noexcept { return ticket != 0; }

    /** Returns the ticket now instead of at destruction. */
    void release();

private:
    MainController* mc = nullptr;
    uint16_t ticket = 0;
};

/** The empty ticket of queued work that needs no silence. */
struct FreeTicket
{
    FreeTicket() = default;
    explicit FreeTicket(MainController*) {}
};
} // namespace SuspendHelpers
} // namespace mivo
