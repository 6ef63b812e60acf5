#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** Writes a value tree in JUCE's binary form (the bytes ValueTree::writeToStream writes), without a
    stream in between.

    The plug-in's state is written each time a host asks for it; through a stream every name, number
    and text is one virtual write, and every text value a heap copy of itself first. Here names and
    texts are copied straight from the strings, into a block that grows by doubling. Values other
    than numbers, flags and texts (arrays, binary data, objects) are rare in a state and written by
    JUCE itself.
*/
struct ValueTreeBytes
{
    /** Appends the tree's bytes to the block. */
    static void append(const juce::ValueTree& tree, juce::MemoryBlock& block);
};
} // namespace mivo
