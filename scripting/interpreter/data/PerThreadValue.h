#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

#include <pthread.h>

namespace mivo
{
/** A value of its own for each thread, as juce::ThreadLocalValue keeps it, with the first thread
    that asks served from a slot inside the object: no list walk and no holder from the heap for
    it. An inline function's locals, running call and return value are asked for at nearly every
    node of its body, and nearly always on one thread (the one that compiles the script, or the
    audio thread for a control callback); the others are kept by a juce::ThreadLocalValue.

    Each thread starts with a default-constructed value and keeps it until the object goes, as
    the JUCE class does (a thread id the system hands out again finds the value it had). Not
    copyable.
*/
template <typename Type>
class PerThreadValue
{
public:
    PerThreadValue() = default;

    /** The calling thread's value. */
    [[gnu::always_inline]] Type& get() const noexcept
    {
        const auto self = currentThread();

        // Only the owner ever finds its own id here: the slot is never shared.
        if (owner.load(std::memory_order_relaxed) == self)
            return ownerValue;

        return getOther(self);
    }

private:
    static std::uintptr_t currentThread() noexcept { return static_cast<std::uintptr_t>(pthread_self()); }

    Type& getOther(std::uintptr_t self) const noexcept
    {
        std::uintptr_t none = 0;

        if (owner.compare_exchange_strong(none, self, std::memory_order_relaxed))
            return ownerValue;

        return others.get();
    }

    mutable std::atomic<std::uintptr_t> owner { 0 };
    mutable Type ownerValue {};
    juce::ThreadLocalValue<Type> others;

    JUCE_DECLARE_NON_COPYABLE(PerThreadValue)
};
} // namespace mivo
