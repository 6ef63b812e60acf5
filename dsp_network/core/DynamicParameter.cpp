#include "dsp_network/core/DynamicParameter.h"

namespace scriptnode::parameter
{
namespace
{
/** The holders that send a value on this thread, innermost first; lives on the stack, so the
    audio thread asks it without allocating. */
struct HolderSendingScope
{
    explicit HolderSendingScope(const dynamic_base_holder* h) : holder(h), outer(innermost) { innermost = this; }
    ~HolderSendingScope() { innermost = outer; }

    static bool isSending(const dynamic_base_holder* h) noexcept
    {
        for (auto* scope = innermost; scope != nullptr; scope = scope->outer)
            if (scope->holder == h)
                return true;

        return false;
    }

    const dynamic_base_holder* const holder;
    const HolderSendingScope* const outer;
    static thread_local const HolderSendingScope* innermost;

    JUCE_DECLARE_NON_COPYABLE(HolderSendingScope)
};

thread_local const HolderSendingScope* HolderSendingScope::innermost = nullptr;
} // namespace

void dynamic_base_holder::call(double v)
{
    // Sources can drive each other in a circle (two modulation sources targeting each other's
    // value, a macro reaching its own container): a value that comes back to a holder while it
    // is still sending is dropped instead of going round until the stack ends.
    if (HolderSendingScope::isSending(this))
        return;

    lastValue.store(v, std::memory_order_relaxed);

    mivo::ReadWriteSpinLock::ScopedReadLock sl(lock);

    if (base != nullptr)
    {
        const HolderSendingScope scope(this);
        base->call(v);
    }
}

// The queries read the held target under the read side too: a swap may run on another thread.
double dynamic_base_holder::getLastValue() const
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl(lock);
    return base != nullptr ? base->getLastValue() : lastValue.load(std::memory_order_relaxed);
}

ParameterRange dynamic_base_holder::getRange() const
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl(lock);

    if (base != nullptr)
        return base->getRange();

    return ParameterRange(0.0, 1.0);
}

void dynamic_base_holder::updateRange(const juce::ValueTree& t)
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl(lock);

    if (! ignoreRangeUpdates && base != nullptr)
        base->updateRange(t);
}

void dynamic_base_holder::setParameter(dynamic_base::Ptr newTarget)
{
    if (auto* h = dynamic_cast<dynamic_base_holder*>(newTarget.get()))
        if (h->ignoreRangeUpdates)
            newTarget = h->base;

    const auto value = getLastValue();
    dynamic_base::Ptr old;

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl(lock);

        if (newTarget != base)
        {
            old = base;
            base = newTarget;
        }
    }

    // The old target is released outside the lock.
    old = nullptr;
    call(value);
}
} // namespace scriptnode::parameter
