#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Turns a position inside a sample into text: samples, milliseconds or "mm:ss:mmm". */
struct TimeDisplayFormat
{
    enum Mode
    {
        Samples = 0,
        Milliseconds = 1,
        Seconds = 2
    };

    /** Position 0..1 of the sample; empty without a sample rate. */
    juce::String getText(double position) const;

    float numSamples = 0.0f;
    double sampleRate = 0.0;
    juce::int32 mode = Seconds;
};
} // namespace mivo
