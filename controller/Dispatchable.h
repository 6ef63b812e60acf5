#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace mivo
{
/** Base of everything that can receive a call through the controller's dispatcher.

    The dispatcher keeps only a weak reference to the target, so a call whose target died
    before it ran is dropped instead of touching freed memory.
*/
class Dispatchable
{
public:
    /** What a dispatched function answers. Only abortIteration is special: it ends the
        current drain of the dispatcher's queue. */
    enum class Status
    {
        OK = 0,
        notExecuted = 1,
        abortIteration = 2,
        cancelled = 3
    };

    /** Thrown by a dispatched function to abort; the dispatcher counts it as abortIteration. */
    struct AbortSignal
    {
    };

    using Function = std::function<Status(Dispatchable*)>;

    Dispatchable() = default;
    virtual ~Dispatchable() { masterReference.clear(); }

    Dispatchable(const Dispatchable&) = delete;
    Dispatchable& operator=(const Dispatchable&) = delete;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(Dispatchable)
};
} // namespace mivo
