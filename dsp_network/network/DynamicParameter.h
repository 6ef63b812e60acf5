#pragma once

#include "dsp_network/network/CoreTypesInterim.h"

#include <juce_data_structures/juce_data_structures.h>

namespace scriptnode::parameter
{
/** The run-time target of a parameter value: a plain function and the object it is called with,
    the range the value is meant for and the last value sent. The value is passed on unchanged.
*/
class dynamic_base : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<dynamic_base>;
    using Callback = void (*) (void*, double);

    dynamic_base() = default;
    dynamic_base (void* targetObject, Callback f) : callback (f), target (targetObject) {}
    ~dynamic_base() override { masterReference.clear(); }

    virtual void call (double v)
    {
        lastValue = v;

        if (target != nullptr && callback != nullptr)
            callback (target, v);
    }

    virtual double getLastValue() const { return lastValue; }
    virtual ParameterRange getRange() const { return range; }

    /** Re-reads the whole range from a parameter tree; an inverted range is stored min above max. */
    virtual void updateRange (const juce::ValueTree& t)
    {
        range = ParameterRange::fromTree (t);
        identity = range.isIdentity();
    }

    bool isIdentity() const noexcept { return identity; }

protected:
    Callback callback = nullptr;
    void* target = nullptr;
    ParameterRange range;
    bool identity = false;
    double lastValue = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
};
} // namespace scriptnode::parameter
