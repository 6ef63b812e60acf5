/*
 * Turns value trees into zstd frames and back, with or without the sample-map dictionary, and
 * reads trees in plain binary form. Both expanders run through one template, which checks the
 * input and replaces the target after a valid tree came out. A frame has to be expanded with the
 * dictionary setting it was compressed with.
 */
#include "pools/PoolFrames.h"

#include "toolkit/compression/DictionaryProviders.h"
#include "toolkit/compression/ZCompressor.h"

#include <mutex>

namespace mivo::PoolFrames
{
namespace
{
template <typename CompressorType>
juce::Result expandWith(CompressorType& compressor, const void* frame, size_t numBytes, juce::ValueTree& target)
{
    if (frame == nullptr || numBytes == 0)
        return juce::Result::fail("No compressed data");

    // The compressor expands from a memory block, so the caller's bytes are copied into one.
    juce::MemoryBlock compressed(frame, numBytes);
    juce::ValueTree tree;
    auto result = compressor.expand(compressed, tree);

    if (result.failed())
        return result;

    // An ok result without a tree still counts as a failure, so success implies a valid target.
    if (!tree.isValid())
        return juce::Result::fail("Creation from memory failed");

    target = tree;
    return juce::Result::ok();
}
} // namespace

juce::Result compressValueTree(const juce::ValueTree& tree, juce::MemoryBlock& frame)
{
    zstd::ZCompressor<> compressor;
    return compressor.compress(tree, frame);
}

juce::Result expandValueTree(const void* frame, size_t numBytes, juce::ValueTree& target)
{
    zstd::ZCompressor<> compressor;
    return expandWith(compressor, frame, numBytes, target);
}

juce::Result compressSampleMap(const juce::ValueTree& tree, juce::MemoryBlock& frame)
{
    zstd::ZCompressor<SampleMapDictionaryProvider> compressor;
    return compressor.compress(tree, frame);
}

juce::Result expandSampleMap(const void* frame, size_t numBytes, juce::ValueTree& target)
{
    // Building the dictionary contexts is costly, so one expander serves every read;
    // its work buffer is shared, hence the lock.
    static std::mutex lock;
    static zstd::ZCompressor<SampleMapDictionaryProvider> expander;

    std::lock_guard<std::mutex> sl(lock);
    return expandWith(expander, frame, numBytes, target);
}

juce::ValueTree readValueTree(const void* data, size_t numBytes)
{
    // Failure shows as an invalid tree, so callers test isValid().
    juce::ValueTree tree;
    zstd::ZCompressorBase::createFromMemory(data, numBytes, tree);
    return tree;
}
} // namespace mivo::PoolFrames
