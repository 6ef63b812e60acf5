#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** The engine's thread priorities are numbers from 0 (lowest) to 10 (highest); JUCE 7 threads
    take one of five levels. This is the one place where a number becomes a level. */
inline juce::Thread::Priority threadPriorityFor(int priority) noexcept
{
    if (priority >= 10)
        return juce::Thread::Priority::highest;

    if (priority >= 8)
        return juce::Thread::Priority::high;

    if (priority >= 5)
        return juce::Thread::Priority::normal;

    if (priority >= 3)
        return juce::Thread::Priority::low;

    return juce::Thread::Priority::background;
}
} // namespace mivo
