/*
 * Returns a fixed string and needs nothing beyond juce_core.
 */
#pragma once

#include <juce_core/juce_core.h>

inline juce::String name() { return "name"; }
