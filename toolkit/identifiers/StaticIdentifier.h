#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** An identifier made once where it is used: code that runs for every object of a kind (script
    components come by the hundred) asks the string pool only for the first object. */
#define MIVO_STATIC_ID(text) \
    ([]() -> const juce::Identifier& { static const juce::Identifier staticId { text }; return staticId; }())

/** A list of such identifiers, in the given order. */
#define MIVO_STATIC_ID_LIST(...) \
    ([]() -> const std::vector<juce::Identifier>& { static const std::vector<juce::Identifier> staticIds { __VA_ARGS__ }; return staticIds; }())
