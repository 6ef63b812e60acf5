/*
 * Lists the sample property ids in one shared array and singles out those that matter to a
 * streaming sound.
 */
#include "sampler/SamplePropertyIds.h"

namespace SamplePropertyIds
{
const juce::Array<juce::Identifier>& getAll()
{
    // Built on the first call and kept, so the returned reference stays valid; a new id must be
    // added here by hand.
    static const juce::Array<juce::Identifier> all {
        Unused, ID, FileName, Root, HiKey, LoKey, LoVel, HiVel, RRGroup, Volume, Pan, Normalized, NormalizedPeak,
        Pitch, SampleStart, SampleEnd, SampleStartMod, LoopStart, LoopEnd, LoopXFade, LoopEnabled,
        LowerVelocityXFade, UpperVelocityXFade, SampleState, Reversed, GainTable, PitchTable, LowPassTable, NumQuarters
    };
    return all;
}

bool isStreamingProperty (const juce::Identifier& id)
{
    return id == SampleStart || id == SampleEnd || id == LoopStart || id == LoopEnabled
        || id == SampleStartMod || id == LoopEnd || id == LoopXFade || id == SampleState;
}
} // namespace SamplePropertyIds
