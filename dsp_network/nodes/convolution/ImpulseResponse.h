#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo
{
/** Preparation of an impulse response for the convolvers; all of it runs off the audio thread. */
namespace ImpulseResponse
{
/** The longest impulse accepted, in samples after resampling (60 s at 192 kHz). */
constexpr int maxLength = 60 * 192000;

/** A two-channel copy of source (a mono source fills both channels) resampled from sourceRate to
    targetRate with Lagrange interpolation: round(length * targetRate / sourceRate) samples. A
    rate that is not positive counts as equal to the other one. Returns an empty buffer when the
    source is empty or the result would be longer than maxLength. */
juce::AudioBuffer<float> copyAndResample(const juce::AudioBuffer<float>& source, double sourceRate, double targetRate);

/** Shapes the decay: sample i of N is multiplied by (1 - g) * exp(-4i / N) + g. Gain 1 leaves the
    buffer as it is. */
void applyDamping(juce::AudioBuffer<float>& buffer, float gain) noexcept;

/** A high cut that closes over the impulse: two cascaded one-pole low-passes whose cutoff sweeps
    from 20 kHz at the start towards highCut (multiplier exp(-8k/N) * (1 - h) + h for the 64-sample
    block at k, h = highCut / 20000). 20 kHz or more leaves the buffer as it is. sampleRate not
    positive counts as 44100. */
void applyHighCut(juce::AudioBuffer<float>& buffer, double highCut, double sampleRate) noexcept;

/** Replaces NaN and infinite samples by 0 and flushes denormals. */
void sanitise(juce::AudioBuffer<float>& buffer) noexcept;
} // namespace ImpulseResponse
} // namespace mivo
