#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace mivo::test
{
/** Runs the message loop of the calling (message) thread for the given time. */
void pumpMessages(int milliseconds);

/** Runs the message loop until the predicate holds or the time-out passes; returns the predicate's last answer. */
bool pumpUntil(const std::function<bool()>& predicate, int timeoutMilliseconds = 2000);

/** The bytes JUCE's own writer gives for the tree. */
inline juce::MemoryBlock juceBytesOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

/** A fresh folder below the test's temporary HOME, removed when this object dies. */
struct ScopedTempFolder
{
    ScopedTempFolder();
    ~ScopedTempFolder();

    juce::File folder;
};
} // namespace mivo::test
