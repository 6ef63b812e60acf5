#pragma once

#include <juce_core/juce_core.h>

namespace mivo::ContentHelpers
{
/** The colour rule of every script function that takes a colour. An integer gives its low 32
    bits. A text that starts with "0x" is read as hexadecimal from its first character on, where
    any character that is no hexadecimal digit (the "x" too) counts as all bits set: "0xFF00FF00"
    gives 0xFF00FF00 and "0xFF0000" keeps the set bits in front, 0xFFFF0000. Any other text is
    a decimal integer; anything else (floats and booleans too) gives 0. */
juce::uint32 colourFromVar(const juce::var& value);
} // namespace mivo::ContentHelpers
