#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The product's data blocks, linked into the module as read-only data. The index is the file
    handler's sub-directory type of the data: 0 audio files, 1 images, 2 sample maps, 3 MIDI
    files (pool streams), 4 user presets, 6 external files, 8 the module tree (zstd frames). */
struct EmbeddedData
{
    /** A stream that reads the block where it lies (nothing is copied); null for an index
        without a block. The caller owns it. */
    static juce::MemoryInputStream* createStream(int index);

    /** The block's bytes in place; {nullptr, 0} for an index without a block. */
    static std::pair<const void*, size_t> getBlock(int index);
};

namespace mivo
{
/** The four dictionaries of the product, in the order preset, script, sample map, user preset. */
struct EmbeddedDictionaries
{
    static juce::MemoryBlock get(int kind);

    /** Hands every dictionary to CompressionDictionaries; the first failure is returned. */
    static juce::Result install();
};
} // namespace mivo
