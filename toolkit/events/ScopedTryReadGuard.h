#pragma once

#include "toolkit/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

namespace mivo
{
/** Tries once, without waiting, to enter the read side of the lock of an object reached through a
    weak reference (a sampler, for example). Callers skip their work when it does not hold.

    A dead object, or a lock that a writer holds, gives a guard that does not hold. A disabled lock
    guards nothing, so the guard holds without counting a reader.
*/
template <typename ObjectType>
class ScopedTryReadGuard
{
public:
    ScopedTryReadGuard(juce::WeakReference<ObjectType> o, ReadWriteSpinLock ObjectType::*lockMember) noexcept
        : object(std::move(o))
    {
        if (auto* target = object.get())
        {
            auto& l = target->*lockMember;

            if (! l.isEnabled())
                held = true;
            else if (l.tryEnterRead())
            {
                lock = &l;
                held = true;
            }
        }
    }

    ~ScopedTryReadGuard()
    {
        if (lock != nullptr)
            lock->exitRead();
    }

    bool holds() const noexcept { return held; }
    explicit operator bool() const noexcept { return held; }

    ObjectType* get() const noexcept { return held ? object.get() : nullptr; }

private:
    juce::WeakReference<ObjectType> object;
    ReadWriteSpinLock* lock = nullptr;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE(ScopedTryReadGuard)
};
} // namespace mivo
