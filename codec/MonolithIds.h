#pragma once

#include <juce_core/juce_core.h>

/** Identifiers of monolith data in sample maps and monolith metadata. */
namespace mlac::MonolithIds
{
inline const juce::Identifier MonolithSplitAmount ("MonolithSplitAmount");
inline const juce::Identifier MonolithSplitIndex ("MonolithSplitIndex");
inline const juce::Identifier MonolithReference ("MonolithReference");
inline const juce::Identifier MonolitSplitParts ("MonolitSplitParts"); // spelled as stored
inline const juce::Identifier MonolithLength ("MonolithLength");
inline const juce::Identifier MonolithOffset ("MonolithOffset");
inline const juce::Identifier FileName ("FileName");
inline const juce::Identifier SampleRate ("SampleRate");
} // namespace mlac::MonolithIds
