#pragma once

#include <juce_core/juce_core.h>

namespace mivo::CompressedText
{
/** The text of JUCE's memory-block base-64 of a zstd frame without dictionary, the form in
    which scripts embed SVG drawings and shader code; empty when the data is not of that form. */
juce::String decode(const juce::String& base64Data);

/** The same form of a text (zstd level 19); empty when compression fails. */
juce::String encode(const juce::String& text);
} // namespace mivo::CompressedText
