#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <functional>

namespace mivo::ValueTreeConverters
{
/** True when JUCE's binary value-tree reader can read the bytes without trusting a size in them:
    every count must be backed by the bytes that follow, nesting is bounded and texts are valid
    UTF-8. Empty data counts as safe (it reads as an invalid tree). With requireCompleteStream,
    a stream that was cut short or whose sizes disagree with the bytes is refused as well. */
bool isSafeBinaryValueTree(const void* data, size_t numBytes, bool requireCompleteStream = false);

/** Checks and reads in one pass: false, with an invalid result, for the bytes isSafeBinaryValueTree
    refuses in the same mode; otherwise the tree juce::ValueTree::readFromStream reads from them
    (invalid for empty data or a stream without a type). */
bool readBinaryValueTreeIfSafe(const void* data, size_t numBytes, juce::ValueTree& result,
                               bool requireCompleteStream = false);

/** As readBinaryValueTreeIfSafe (not requiring a complete stream), except that below the root
    every node of the type is left out with all it holds; its bytes are checked as the rest. */
bool readBinaryValueTreeLeavingOut(const void* data, size_t numBytes, juce::ValueTree& result,
                                   const juce::Identifier& leftOutType);

/** Reads JUCE's binary value-tree form from outside data; an invalid tree when the bytes are not
    safe to read or not complete. */
juce::ValueTree readBinaryValueTree(const void* data, size_t numBytes);

/** The tree juce::ValueTree::readFromStream reads from the bytes, for bytes isSafeBinaryValueTree
    accepted (in either mode); faster than JUCE's reader on trees that repeat their names. */
juce::ValueTree readSafeBinaryValueTree(const void* data, size_t numBytes);

/** The bytes juce::ValueTree::writeToStream writes for the tree, written straight into one block. */
juce::MemoryBlock writeBinaryValueTree(const juce::ValueTree& tree);

/** The same bytes, handed to the sink in chunks of about chunkSize bytes as they are written (a
    chunk ends after the node that reached the size; the last one is shorter), so a consumer can
    work on the start of a large tree while the rest is written. */
void writeBinaryValueTree(const juce::ValueTree& tree, const std::function<void(const void*, size_t)>& sink,
                          size_t chunkSize);

/** The bytes juce::ValueTree::writeToStream writes for juce::ValueTree::fromXml(xml), written
    from the element without building the tree; whole, or in chunks as above. */
juce::MemoryBlock writeBinaryValueTree(const juce::XmlElement& xml);
void writeBinaryValueTree(const juce::XmlElement& xml, const std::function<void(const void*, size_t)>& sink,
                          size_t chunkSize);
} // namespace mivo::ValueTreeConverters
