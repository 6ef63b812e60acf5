#pragma once

#include "toolkit/dsp/MultiChannelFilter.h"

#include <complex>
#include <vector>

namespace mivo::test
{
using Complex = std::complex<double>;

/** The Laplace variable on the unit circle for a bilinear design prewarped at fc: j·tan(πf/sr)/tan(πfc/sr). */
inline Complex prewarpedS(double f, double fc, double sr)
{
    return { 0.0, std::tan(juce::MathConstants<double>::pi * f / sr) / std::tan(juce::MathConstants<double>::pi * fc / sr) };
}

/** z^-1 on the unit circle at frequency f. */
inline Complex zInv(double f, double sr)
{
    return std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * f / sr);
}

/** Discrete-time Fourier transform of a (decayed) impulse response at one frequency. */
inline Complex dtft(const std::vector<float>& h, double f, double sr)
{
    Complex sum = 0.0;
    const Complex step = zInv(f, sr);
    Complex z = 1.0;

    for (auto v : h)
    {
        sum += (double) v * z;
        z *= step;
    }

    return sum;
}

inline double toDb(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

/** Prepares a filter the way the filter node does: channels, rate, then the settings jump (no ramp). */
template <class SubType>
void prepare(MultiChannelFilter<SubType>& filter, double sr, int mode, double frequency, double q = 1.0,
             double gain = 1.0, int numChannels = 1)
{
    filter.setSmoothing(0.0);
    filter.resetForChannels(numChannels);
    filter.setSampleRate(sr);
    filter.setType(mode);
    filter.setFrequency(frequency);
    filter.setQ(q);
    filter.setGain(gain);
}

/** Impulse response through the block path (mono), in blocks of the given size. */
template <class SubType>
std::vector<float> impulseResponse(MultiChannelFilter<SubType>& filter, int length, int blockSize = 512)
{
    std::vector<float> out((size_t) length, 0.0f);
    out[0] = 1.0f;

    for (int pos = 0; pos < length; pos += blockSize)
    {
        const int n = juce::jmin(blockSize, length - pos);
        float* channels[] = { out.data() + pos };
        juce::AudioBuffer<float> buffer(channels, 1, n);
        FilterRenderData data(buffer);
        filter.render(data);
    }

    return out;
}

/** Runs a mono block through the filter in place. */
template <class SubType>
void renderMono(MultiChannelFilter<SubType>& filter, std::vector<float>& samples)
{
    float* channels[] = { samples.data() };
    juce::AudioBuffer<float> buffer(channels, 1, (int) samples.size());
    FilterRenderData data(buffer);
    filter.render(data);
}
} // namespace mivo::test
