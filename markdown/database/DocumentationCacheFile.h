#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** "content.dat" and "images.dat": one zstd frame at level 19 with its content size in the frame
    header, holding one value tree in JUCE's binary stream form. */
struct DocumentationCacheFile
{
    static constexpr const char* contentFileName = "content.dat";
    static constexpr const char* imageFileName = "images.dat";

    /** Fails with the expander's text for a frame that states no size, one that states more
        than the cap, or bytes that are no value tree; the target is left as it was then. */
    static juce::Result readTree(const juce::MemoryBlock& fileData, juce::ValueTree& target);
    static juce::Result readFile(const juce::File& file, juce::ValueTree& target);

    /** Fails exactly where readTree fails, without building the tree: for a check of downloaded
        bytes that are only stored. */
    static juce::Result checkData(const juce::MemoryBlock& fileData);

    /** The steps of readTree and checkData after the expansion, for bytes expanded elsewhere
        (while a download arrived): the same answers for the same bytes. */
    static juce::Result readExpandedTree(const void* data, size_t numBytes, juce::ValueTree& target);
    static juce::Result checkExpandedData(const void* data, size_t numBytes);

    static juce::Result writeTree(const juce::ValueTree& tree, juce::MemoryBlock& target);

    /** Written beside the target and moved over it only when complete. */
    static juce::Result writeFile(const juce::ValueTree& tree, const juce::File& file);
};
} // namespace mivo
