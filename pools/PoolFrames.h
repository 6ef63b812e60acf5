#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo::PoolFrames
{
/** Expanded frames larger than this are refused before anything is allocated for them. */
constexpr juce::uint64 maxExpandedSize = juce::uint64(256) << 20;

/** Nesting deeper than this is refused, so reading cannot exhaust the stack. */
constexpr int maxTreeDepth = 128;

/** Compresses a tree in JUCE's binary value-tree form into one zstd frame (level 19, no dictionary). */
juce::Result compressValueTree(const juce::ValueTree& tree, juce::MemoryBlock& frame);

/** Expands one zstd frame holding a tree in binary form. Fails for a frame without a recorded
    content size, above maxExpandedSize, or whose content is not a complete, sane tree; the
    target is only replaced on success. */
juce::Result expandValueTree(const void* frame, size_t numBytes, juce::ValueTree& target);

/** True when juce::ValueTree::readFromStream can read these bytes without trusting counts the
    data cannot back (huge property or child counts, runaway nesting, truncated values). */
bool isSafeValueTreeData(const void* data, size_t numBytes);

/** Reads a tree in binary form after checking it; an invalid tree when the check fails. */
juce::ValueTree readValueTree(const void* data, size_t numBytes);
} // namespace mivo::PoolFrames
