/*
 * Defines the ids under which a sample zone's values are stored, taken from a shared identifier
 * table. The variables are inline, so the translation units that include this header share one
 * object per id instead of having their own copies. The importers write these ids into their
 * trees, and the quoted text, not the variable name, is what ends up as the property name there.
 */
#pragma once

#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

/** The properties of one sample zone: attribute names of "sample" elements and sound property keys. */
namespace SamplePropertyIds
{
inline const juce::Identifier Unused = ::mivo::IdentifierTable::get("Unused");
// The SFZ import numbers its samples from 1 in the order it converts them.
inline const juce::Identifier ID = ::mivo::IdentifierTable::get("ID");
// Holds a reference string after a metadata import and a full path after an SFZ import, where the
// map itself carries one too.
inline const juce::Identifier FileName = ::mivo::IdentifierTable::get("FileName");
inline const juce::Identifier Root = ::mivo::IdentifierTable::get("Root");
inline const juce::Identifier HiKey = ::mivo::IdentifierTable::get("HiKey");
inline const juce::Identifier LoKey = ::mivo::IdentifierTable::get("LoKey");
inline const juce::Identifier LoVel = ::mivo::IdentifierTable::get("LoVel");
inline const juce::Identifier HiVel = ::mivo::IdentifierTable::get("HiVel");
// The SFZ import counts groups from 1; a region without a usable group of its own gets the
// position of its SFZ group.
inline const juce::Identifier RRGroup = ::mivo::IdentifierTable::get("RRGroup");
inline const juce::Identifier Volume = ::mivo::IdentifierTable::get("Volume");
inline const juce::Identifier Pan = ::mivo::IdentifierTable::get("Pan");
inline const juce::Identifier Normalized = ::mivo::IdentifierTable::get("Normalized");
inline const juce::Identifier NormalizedPeak = ::mivo::IdentifierTable::get("NormalizedPeak");
inline const juce::Identifier Pitch = ::mivo::IdentifierTable::get("Pitch");
inline const juce::Identifier SampleStart = ::mivo::IdentifierTable::get("SampleStart");
inline const juce::Identifier SampleEnd = ::mivo::IdentifierTable::get("SampleEnd");
inline const juce::Identifier SampleStartMod = ::mivo::IdentifierTable::get("SampleStartMod");
inline const juce::Identifier LoopStart = ::mivo::IdentifierTable::get("LoopStart");
inline const juce::Identifier LoopEnd = ::mivo::IdentifierTable::get("LoopEnd");
inline const juce::Identifier LoopXFade = ::mivo::IdentifierTable::get("LoopXFade");
// The SFZ import stores 0 or 1; a WAV metadata import leaves the property out unless the loop
// counts as enabled.
inline const juce::Identifier LoopEnabled = ::mivo::IdentifierTable::get("LoopEnabled");
inline const juce::Identifier LowerVelocityXFade = ::mivo::IdentifierTable::get("LowerVelocityXFade");
inline const juce::Identifier UpperVelocityXFade = ::mivo::IdentifierTable::get("UpperVelocityXFade");
inline const juce::Identifier SampleState = ::mivo::IdentifierTable::get("SampleState");
inline const juce::Identifier Reversed = ::mivo::IdentifierTable::get("Reversed");
inline const juce::Identifier GainTable = ::mivo::IdentifierTable::get("GainTable");
inline const juce::Identifier PitchTable = ::mivo::IdentifierTable::get("PitchTable");
inline const juce::Identifier LowPassTable = ::mivo::IdentifierTable::get("LowPassTable");
inline const juce::Identifier NumQuarters = ::mivo::IdentifierTable::get("NumQuarters");

/** All of them in declaration order. */
const juce::Array<juce::Identifier>& getAll();

/** True for the properties that change what a streaming sound preloads. */
bool isStreamingProperty (const juce::Identifier& id);
} // namespace SamplePropertyIds
