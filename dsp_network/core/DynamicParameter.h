#pragma once

#include "dsp_network/core/ParameterDescription.h"
#include "toolkit/ReadWriteSpinLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace scriptnode::parameter
{
/** The run-time, type-erased target of a parameter value: a function, the object it is called
    with, the range the value is meant for and the last value sent. Values pass unchanged. */
class dynamic_base : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<dynamic_base>;

    dynamic_base() = default;
    dynamic_base(void* targetObject, callback::Function f) : callbackFunction(f), target(targetObject) {}
    explicit dynamic_base(const callback& c) : callbackFunction(c.func), target(c.obj) {}

    ~dynamic_base() override { masterReference.clear(); }

    /** Stores the value and calls the target when there is one. */
    virtual void call(double v)
    {
        lastValue.store(v, std::memory_order_relaxed);

        if (target != nullptr && callbackFunction != nullptr)
            callbackFunction(target, v);
    }

    virtual double getLastValue() const { return lastValue.load(std::memory_order_relaxed); }
    virtual ParameterRange getRange() const { return range; }

    /** Reads the range from the "MinValue" properties of the tree (inverted when min > max). */
    virtual void updateRange(const juce::ValueTree& t)
    {
        range = ParameterRange::fromValueTree(t, ParameterRange::ValueTreeScheme);
        range.updateIdentityFlag();
    }

    void* getTargetObject() const noexcept { return target; }
    callback::Function getFunction() const noexcept { return callbackFunction; }

protected:
    callback::Function callbackFunction = nullptr;
    void* target = nullptr;
    ParameterRange range;
    /** Written by the sending thread, read by any: atomic, so no thread ever reads a torn value. */
    std::atomic<double> lastValue { 0.0 };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(dynamic_base)
};

/** A replaceable target: control nodes and modulation outputs send through it while the message
    thread may swap what it points to. Calls take the read side of its lock, a swap the write side,
    and a thread that holds the write side passes through. */
class dynamic_base_holder : public dynamic_base
{
public:
    dynamic_base_holder() = default;
    ~dynamic_base_holder() override = default;

    void call(double v) override;
    double getLastValue() const override;
    ParameterRange getRange() const override;
    void updateRange(const juce::ValueTree& t) override;

    /** Holds the new target (a holder whose own flag is set is replaced by its target) and sends
        it the last value. */
    virtual void setParameter(dynamic_base::Ptr newTarget);

    dynamic_base::Ptr getTarget() const noexcept { return base; }

    /** Keeps range updates from reaching the target. */
    void setIgnoreRangeUpdates(bool shouldIgnore) noexcept { ignoreRangeUpdates = shouldIgnore; }
    bool isIgnoringRangeUpdates() const noexcept { return ignoreRangeUpdates; }

    mivo::ReadWriteSpinLock& getLock() noexcept { return lock; }

protected:
    dynamic_base::Ptr base;
    mutable mivo::ReadWriteSpinLock lock;
    bool ignoreRangeUpdates = false;
};
} // namespace scriptnode::parameter
