#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo::PoolFrames
{
/** Compresses a tree in JUCE's binary value-tree form into one zstd frame (level 19, no dictionary). */
juce::Result compressValueTree(const juce::ValueTree& tree, juce::MemoryBlock& frame);

/** Expands one such frame. Fails for a frame without a recorded content size, a content above the
    compressor's limit, or content that is not a complete, sane tree; the target is only replaced on success. */
juce::Result expandValueTree(const void* frame, size_t numBytes, juce::ValueTree& target);

/** Sample-map chunks: the same with the engine's sample-map dictionary. */
juce::Result compressSampleMap(const juce::ValueTree& tree, juce::MemoryBlock& frame);
juce::Result expandSampleMap(const void* frame, size_t numBytes, juce::ValueTree& target);

/** Reads a tree in binary form after checking that its counts are backed by the data; an invalid tree otherwise. */
juce::ValueTree readValueTree(const void* data, size_t numBytes);
} // namespace mivo::PoolFrames
