/*
 * Builds an empty value tree, which takes juce_data_structures to compile.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

inline juce::ValueTree tree() { return juce::ValueTree ("Tree"); }
