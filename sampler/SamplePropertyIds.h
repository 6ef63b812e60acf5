#pragma once

#include <juce_core/juce_core.h>

/** The properties of one sample zone: attribute names of "sample" elements and sound property keys. */
namespace SamplePropertyIds
{
inline const juce::Identifier Unused ("Unused");
inline const juce::Identifier ID ("ID");
inline const juce::Identifier FileName ("FileName");
inline const juce::Identifier Root ("Root");
inline const juce::Identifier HiKey ("HiKey");
inline const juce::Identifier LoKey ("LoKey");
inline const juce::Identifier LoVel ("LoVel");
inline const juce::Identifier HiVel ("HiVel");
inline const juce::Identifier RRGroup ("RRGroup");
inline const juce::Identifier Volume ("Volume");
inline const juce::Identifier Pan ("Pan");
inline const juce::Identifier Normalized ("Normalized");
inline const juce::Identifier NormalizedPeak ("NormalizedPeak");
inline const juce::Identifier Pitch ("Pitch");
inline const juce::Identifier SampleStart ("SampleStart");
inline const juce::Identifier SampleEnd ("SampleEnd");
inline const juce::Identifier SampleStartMod ("SampleStartMod");
inline const juce::Identifier LoopStart ("LoopStart");
inline const juce::Identifier LoopEnd ("LoopEnd");
inline const juce::Identifier LoopXFade ("LoopXFade");
inline const juce::Identifier LoopEnabled ("LoopEnabled");
inline const juce::Identifier LowerVelocityXFade ("LowerVelocityXFade");
inline const juce::Identifier UpperVelocityXFade ("UpperVelocityXFade");
inline const juce::Identifier SampleState ("SampleState");
inline const juce::Identifier Reversed ("Reversed");
inline const juce::Identifier GainTable ("GainTable");
inline const juce::Identifier PitchTable ("PitchTable");
inline const juce::Identifier LowPassTable ("LowPassTable");
inline const juce::Identifier NumQuarters ("NumQuarters");

/** All of them in declaration order. */
const juce::Array<juce::Identifier>& getAll();

/** True for the properties that change what a streaming sound preloads. */
bool isStreamingProperty (const juce::Identifier& id);
} // namespace SamplePropertyIds
