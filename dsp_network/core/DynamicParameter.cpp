#include "dsp_network/core/DynamicParameter.h"

namespace scriptnode::parameter
{
void dynamic_base_holder::call(double v)
{
    lastValue.store(v, std::memory_order_relaxed);

    mivo::ReadWriteSpinLock::ScopedReadLock sl(lock);

    if (base != nullptr)
        base->call(v);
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
