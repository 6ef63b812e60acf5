#include "dsp_network/core/DynamicParameter.h"

namespace scriptnode::parameter
{
void dynamic_base_holder::call(double v)
{
    lastValue = v;

    mivo::ReadWriteSpinLock::ScopedReadLock sl(lock);

    if (base != nullptr)
        base->call(v);
}

double dynamic_base_holder::getLastValue() const
{
    return base != nullptr ? base->getLastValue() : lastValue;
}

ParameterRange dynamic_base_holder::getRange() const
{
    if (base != nullptr)
        return base->getRange();

    return ParameterRange(0.0, 1.0);
}

void dynamic_base_holder::updateRange(const juce::ValueTree& t)
{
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
