#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace scriptnode
{
/** A node colour from its stored form: an integer, or hexadecimal text with or without "0x".
    Anything else is 0 (no colour of its own). */
juce::uint32 getColourFromVar (const juce::var& v);

/** The first "NodeColour" with a non-zero alpha from the tree upwards; the top-level tree (the
    one without parent) is never asked. 0 when none. */
juce::uint32 findNodeColour (juce::ValueTree tree);
} // namespace scriptnode
