/*
 * Turns a loaded audio buffer into an impulse fit for convolution. copyAndResample() makes a new
 * stereo buffer at the target rate, and the other functions then change such a buffer in place
 * without allocating a new one for the samples. They share no state, and each accepts an empty
 * buffer.
 */
#include "dsp_network/nodes/convolution/ImpulseResponse.h"

#include "toolkit/dsp/MultiChannelFilter.h"

#include <cmath>

namespace mivo
{
namespace ImpulseResponse
{
juce::AudioBuffer<float> copyAndResample(const juce::AudioBuffer<float>& source, double sourceRate, double targetRate)
{
    const int numChannels = source.getNumChannels();
    const int length = source.getNumSamples();

    if (numChannels == 0 || length == 0)
        return {};

    double ratio = 1.0;

    if (sourceRate > 0.0 && targetRate > 0.0 && std::isfinite(sourceRate) && std::isfinite(targetRate))
        ratio = targetRate / sourceRate;

    // Kept as a double until the range check has passed, so a huge ratio cannot overflow the int
    // below. For example, 44100 samples going from 44100 to 48000 Hz give 48000.
    const double newLength = std::round((double) length * ratio);

    if (newLength < 1.0 || newLength > (double) maxLength)
        return {};

    const int n = (int) newLength;
    juce::AudioBuffer<float> result(2, n);

    for (int c = 0; c < 2; ++c)
    {
        const float* in = source.getReadPointer(juce::jmin(c, numChannels - 1));

        if (ratio == 1.0)
        {
            result.copyFrom(c, 0, in, n);
            continue;
        }

        // The interpolator carries history from sample to sample, so each channel starts with a
        // new one. It takes the input step per output sample, hence 1 / ratio, and feeds zeros
        // once the length input samples are used up.
        juce::LagrangeInterpolator interpolator;
        const int produced = interpolator.process(1.0 / ratio, in, result.getWritePointer(c), n, length, 0);
        juce::ignoreUnused(produced);
    }

    return result;
}

void applyDamping(juce::AudioBuffer<float>& buffer, float gain) noexcept
{
    if (gain == 1.0f)
        return;

    const int n = buffer.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* d = buffer.getWritePointer(c);

        // With gain 0.1 the multiplier is 1 at the start, about 0.22 halfway and just under 0.12
        // at the end, so it nears gain without reaching it.
        for (int i = 0; i < n; ++i)
            d[i] *= (1.0f - gain) * std::exp(-4.0f * (float) i / (float) n) + gain;
    }
}

void applyHighCut(juce::AudioBuffer<float>& buffer, double highCut, double sampleRate) noexcept
{
    constexpr double fullRange = 20000.0;
    constexpr int chunk = 64;

    // Written as a negation so that a NaN cutoff also returns here.
    if (! (highCut < fullRange) || buffer.getNumSamples() == 0)
        return;

    const double h = juce::jmax(0.0, highCut) / fullRange;
    const int n = buffer.getNumSamples();
    MultiChannelFilter<SimpleOnePoleSubType> stages[2];

    for (auto& f : stages)
    {
        f.setSampleRate(sampleRate > 0.0 ? sampleRate : 44100.0);
        f.setSmoothing(0.0);
        f.setType(0); // low-pass
        f.setFrequency(fullRange);
        f.resetForChannels(buffer.getNumChannels());
    }

    for (int k = 0; k < n; k += chunk)
    {
        FilterRenderData data(buffer);
        data.startSample = k;
        data.numSamples = juce::jmin(chunk, n - k);
        // For highCut 1000, h is 0.05, and halfway through the buffer the multiplier is about
        // 0.067. Both stages keep their state from chunk to chunk, so the sweep has no restarts.
        data.freqModValue = std::exp(-8.0 * (double) k / (double) n) * (1.0 - h) + h;

        for (auto& f : stages)
            f.render(data);
    }
}

void sanitise(juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* d = buffer.getWritePointer(c);

        for (int i = 0; i < n; ++i)
        {
            // Denormals go exactly; normal samples keep every bit.
            if (! std::isfinite(d[i]) || std::fpclassify(d[i]) == FP_SUBNORMAL)
                d[i] = 0.0f;
        }
    }
}
} // namespace ImpulseResponse
} // namespace mivo
