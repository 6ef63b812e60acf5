#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace mivo::test
{
/** A sine of the frequency at the rate, the signal the pitch detector's tests measure. */
inline std::vector<float> makeSine(double frequency, double sampleRate, int numSamples, float gain = 0.8f)
{
    std::vector<float> v((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = gain * (float) std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);

    return v;
}
} // namespace mivo::test
