#pragma once

#include <juce_core/juce_core.h>

namespace mivo::test
{
/** Waits until the times of the file or folder lie behind the clock they are taken from: only then
    does the product trust them to show the next change (a change within the clock's tick may
    leave them as they were). */
void waitUntilSettled(const juce::File& f);
} // namespace mivo::test
