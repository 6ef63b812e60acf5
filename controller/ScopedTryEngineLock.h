#pragma once

#include "controller/EngineLocks.h"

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
} // namespace mivo
