#pragma once

#include <juce_core/juce_core.h>

// Uses a value tree with juce_core alone: a batch after Tree.h would hide it.
inline juce::String typeOf (const juce::ValueTree& tree) { return tree.getType().toString(); }
