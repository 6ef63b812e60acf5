#pragma once

#include <juce_core/juce_core.h>

namespace mivo::test
{
/** A disk that holds up one read: from now on, the first pread of the file waits until it is let go (or
    10 s at most), through the test program's read hook. Needs the real-time guard's hooks. */
struct HeldRead
{
    explicit HeldRead (const juce::File& file);
    ~HeldRead(); // lets the read go and waits until it went

    /** True once a read of the file waits here. */
    bool waitUntilHeld (int timeoutMs = 5000) const;
    bool isHolding() const;

    void letGo();
};
} // namespace mivo::test
