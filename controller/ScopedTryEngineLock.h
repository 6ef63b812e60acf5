#pragma once

#include "controller/EngineLocks.h"

#include <optional>

namespace mivo
{
class MainController;

/** Takes one of the controller's engine locks for a scope only if that needs no waiting: the
    audio thread's way to the script lock, which another thread may hold for as long as a
    script runs. A try cannot deadlock, so the lock order is not checked; the thread that
    already holds the lock enters again. While held, the lock is recorded as this thread's, so
    scoped locks of the same type inside pass through. */
class ScopedTryEngineLock
{
public:
    ScopedTryEngineLock(MainController& mc, LockHelpers::Type type) noexcept;
    ~ScopedTryEngineLock();

    /** True when the lock is held for the scope. */
    bool ok() const noexcept { return entered; }
    explicit operator bool() const noexcept { return entered; }

    ScopedTryEngineLock(const ScopedTryEngineLock&) = delete;
    ScopedTryEngineLock& operator=(const ScopedTryEngineLock&) = delete;

private:
    MainController& mc;
    const LockHelpers::Type type;
    bool entered = false;
    bool recordedOwner = false;
};

/** The try for code that may run before its object joins an engine: without a controller there is
    no lock to take and nothing refuses. With several attempts it sleeps a millisecond between them,
    for the few places that cannot leave the work to a later tick. */
class ScopedTryEngineLockIfAny
{
public:
    ScopedTryEngineLockIfAny(MainController* mc, LockHelpers::Type type, int attempts = 1);

    /** True when a controller's lock was wanted and not had. */
    bool wasRefused() const noexcept { return refused; }

    ScopedTryEngineLockIfAny(const ScopedTryEngineLockIfAny&) = delete;
    ScopedTryEngineLockIfAny& operator=(const ScopedTryEngineLockIfAny&) = delete;

private:
    std::optional<ScopedTryEngineLock> lock;
    bool refused = false;
};
} // namespace mivo
