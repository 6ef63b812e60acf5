#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <functional>

namespace mivo::test
{
using Complex = std::complex<double>;

constexpr double pi = 3.141592653589793;

/** The DFT of a channel's samples at one frequency (an impulse response gives H(f)). */
inline Complex dftAt(const juce::AudioSampleBuffer& b, int channel, double frequency, double sampleRate)
{
    Complex sum;
    const double w = 2.0 * pi * frequency / sampleRate;

    for (int n = 0; n < b.getNumSamples(); ++n)
        sum += (double) b.getSample(channel, n) * std::polar(1.0, -w * n);

    return sum;
}

/** The bilinear map with prewarping at fc: the analogue s (normalised to fc) of a frequency f. */
inline Complex prewarpedS(double f, double fc, double sampleRate)
{
    return Complex(0.0, std::tan(pi * f / sampleRate) / std::tan(pi * fc / sampleRate));
}

inline juce::AudioSampleBuffer impulse(int numChannels, int numSamples)
{
    juce::AudioSampleBuffer b(numChannels, numSamples);
    b.clear();

    for (int c = 0; c < numChannels; ++c)
        b.setSample(c, 0, 1.0f);

    return b;
}

inline juce::AudioSampleBuffer sine(int numChannels, int numSamples, double frequency, double sampleRate)
{
    juce::AudioSampleBuffer b(numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(c, i, (float) std::sin(2.0 * pi * frequency * i / sampleRate));

    return b;
}

/** Amplitude of the sine component at the frequency over the range (a whole number of cycles
    keeps it exact; long ranges make the error small otherwise). */
inline double amplitudeAt(const juce::AudioSampleBuffer& b, int channel, int start, int num, double frequency,
                          double sampleRate)
{
    Complex sum;
    const double w = 2.0 * pi * frequency / sampleRate;

    for (int n = 0; n < num; ++n)
        sum += (double) b.getSample(channel, start + n) * std::polar(1.0, -w * (start + n));

    return 2.0 * std::abs(sum) / num;
}

inline double toDb(double gain) { return 20.0 * std::log10(gain); }
} // namespace mivo::test
