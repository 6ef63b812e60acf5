#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The text form of stored trees: the binary stream, zlib-compressed, in JUCE's base-64 text with
    its length prefix. Module states and the scripts' tree converters share it. */
namespace mivo::ValueTreeBase64
{
/** Largest decoded or decompressed tree accepted from text (bytes). */
constexpr int maxStateBytes = 64 * 1024 * 1024;

/** The tree as its binary stream, zlib-compressed at level 9, in JUCE's base-64 text. */
juce::String encode(const juce::ValueTree& v);

/** The tree from its text form; an invalid tree for text that does not decode, claims or
    decompresses to more than maxStateBytes, or is not a well-formed tree stream. */
juce::ValueTree decode(const juce::String& state, int maxBytes = maxStateBytes);
} // namespace mivo::ValueTreeBase64
