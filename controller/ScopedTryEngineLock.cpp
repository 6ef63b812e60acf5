/*
 * Tries an engine lock without waiting and, on success, has the calling thread recorded as its
 * owner until the scope ends; the second class retries, sleeping between tries.
 */
#include "controller/ScopedTryEngineLock.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"

namespace mivo
{
ScopedTryEngineLock::ScopedTryEngineLock(MainController& controller, LockHelpers::Type t) noexcept
    : mc(controller), type(t)
{
    // Types outside this range, the message lock included, are never entered.
    if (type <= LockHelpers::MessageLock || type >= LockHelpers::numLockTypes)
        return;

    if (! mc.getLockForType(type).tryEnter())
        return;

    entered = true;

    // A nested try on the owning thread leaves the record to the outer scope.
    auto& ksh = mc.getKillStateHandler();

    if (! ksh.currentThreadHoldsLock(type))
    {
        ksh.setLockOwner(type, true);
        recordedOwner = true;
    }
}

ScopedTryEngineLock::~ScopedTryEngineLock()
{
    if (! entered)
        return;

    // Cleared before the exit, as afterwards it could wipe the next owner's record.
    if (recordedOwner)
        mc.getKillStateHandler().setLockOwner(type, false);

    mc.getLockForType(type).exit();
}

ScopedTryEngineLockIfAny::ScopedTryEngineLockIfAny(MainController* mc, LockHelpers::Type type, int attempts)
{
    if (mc == nullptr)
        return;

    for (int i = 0; i < attempts; ++i)
    {
        // Three attempts sleep twice, 1 ms each.
        if (i > 0)
            juce::Thread::sleep(1);

        lock.emplace(*mc, type);

        if (*lock)
            return;

        lock.reset();
    }

    refused = true;
}
} // namespace mivo
