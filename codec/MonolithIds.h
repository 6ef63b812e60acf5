/*
 * Creates the identifiers once for the whole program, as inline constants that each take their
 * value from the identifier table during static initialisation. Other static initialisers in
 * separate source files must not rely on them being ready. The quoted strings are the lookup keys,
 * so changing one changes which stored property is matched.
 */
#pragma once

#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

/** Identifiers of monolith data in sample maps and monolith metadata. */
namespace mlac::MonolithIds
{
inline const juce::Identifier MonolithSplitAmount = ::mivo::IdentifierTable::get("MonolithSplitAmount");
inline const juce::Identifier MonolithSplitIndex = ::mivo::IdentifierTable::get("MonolithSplitIndex");
inline const juce::Identifier MonolithReference = ::mivo::IdentifierTable::get("MonolithReference");
inline const juce::Identifier MonolitSplitParts = ::mivo::IdentifierTable::get("MonolitSplitParts"); // spelled as stored
inline const juce::Identifier MonolithLength = ::mivo::IdentifierTable::get("MonolithLength");
inline const juce::Identifier MonolithOffset = ::mivo::IdentifierTable::get("MonolithOffset");
inline const juce::Identifier FileName = ::mivo::IdentifierTable::get("FileName");
inline const juce::Identifier SampleRate = ::mivo::IdentifierTable::get("SampleRate");
} // namespace mlac::MonolithIds
