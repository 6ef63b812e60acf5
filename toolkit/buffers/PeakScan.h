#pragma once

#include <juce_core/juce_core.h>

namespace mivo::peakScan
{
/** juce::FloatVectorOperations::findMinAndMax() with the machine's widest vectors where it has
    them: meters and silence checks read every block of every master effect this way. The same
    result for samples that are not NaN. */
juce::Range<float> findMinAndMax(const float* samples, int numSamples) noexcept;

/** juce::FloatVectorOperations::findMaximum() in the same way. */
float findMaximum(const float* samples, int numSamples) noexcept;

/** The largest magnitude, as juce::AudioBuffer::getMagnitude() of one channel: 0 for no samples. */
inline float findMagnitude(const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    const auto r = findMinAndMax(samples, numSamples);
    return juce::jmax(r.getStart(), -r.getStart(), r.getEnd(), -r.getEnd());
}
} // namespace mivo::peakScan
