/*
 * Prepares sample blocks for a Fourier transform and reshapes its results: windowing, splitting
 * interleaved complex values into magnitudes and phases, joining them again, and scaling to or
 * from decibels. The buffer functions work on channel 0 alone and do nothing when a buffer has no
 * channels. Complex data lies as real and imaginary floats in turn, so a buffer holds half as many
 * complex values as samples. Two further functions map frequencies to horizontal positions on a
 * logarithmic axis and back.
 */
#include "toolkit/dsp/FFTHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace mivo
{
namespace
{
using Windowing = juce::dsp::WindowingFunction<float>;

struct WindowInfo
{
    const char* name;
    Windowing::WindowingMethod method;
    // Shape parameter handed to JUCE with the method; only the Kaiser row sets one.
    float beta;
};

// Indexed by WindowType; Rectangle's method is never used.
const WindowInfo windowTable[WindowType::numWindowTypes] = {
    { "Rectangle", Windowing::rectangular, 0.0f },
    { "Triangle", Windowing::triangular, 0.0f },
    { "Hamming", Windowing::hamming, 0.0f },
    { "Hann", Windowing::hann, 0.0f },
    { "Blackman Harris", Windowing::blackmanHarris, 0.0f },
    { "Kaiser", Windowing::kaiser, 15.0f },
    { "FlatTop", Windowing::flatTop, 0.0f },
};

// Guards each lookup in windowTable, as window types arrive as plain ints.
bool isValidWindowType(int windowType)
{
    return windowType >= 0 && windowType < WindowType::numWindowTypes;
}

int numComplexValues(const juce::AudioBuffer<float>& buffer)
{
    // Two floats make one value, so 1024 samples give 512, and an odd last sample is ignored.
    return buffer.getNumChannels() > 0 ? buffer.getNumSamples() / 2 : 0;
}

int numValues(const juce::AudioBuffer<float>& buffer)
{
    return buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0;
}
} // namespace

juce::String getWindowTypeName(int windowType)
{
    return isValidWindowType(windowType) ? juce::String(windowTable[windowType].name) : juce::String();
}

juce::Array<int> getAvailableWindowTypes()
{
    juce::Array<int> types;

    for (int i = 0; i < WindowType::numWindowTypes; ++i)
        types.add(i);

    return types;
}

void applyWindow(int windowType, float* data, int numSamples, bool normalise)
{
    // A rectangular window would multiply by 1, so the data stays as it is, with or without
    // normalising.
    if (data == nullptr || numSamples <= 0 || windowType == WindowType::Rectangle)
        return;

    // An unknown type silences the block. This stands before the one-sample case, so a single
    // sample is cleared as well.
    if (!isValidWindowType(windowType))
    {
        juce::FloatVectorOperations::clear(data, numSamples);
        return;
    }

    // JUCE's closed forms divide by (size - 1): a one-sample window would be 0 / 0.
    // A single sample passes through, as a window of one point is 1.
    if (numSamples == 1)
        return;

    // Reused per thread: the spectrogram windows every frame with the same size.
    thread_local std::vector<float> table;
    table.resize(static_cast<size_t>(numSamples));

    const auto& info = windowTable[windowType];
    // JUCE's own normalising is switched off here because the step below does it with a check for
    // a zero sum.
    Windowing::fillWindowingTables(table.data(), table.size(), info.method, false, info.beta);

    if (normalise)
    {
        // As JUCE normalises, but a window that sums to zero (a two-point triangle)
        // stays as it is instead of turning into NaN.
        float sum = 0.0f;

        for (auto v : table)
            sum += v;

        // Scales the window to an average of 1. A three-point Hann window 0, 1, 0 sums to 1, so
        // the factor is 3 and the table becomes 0, 3, 0.
        const auto factor = static_cast<float>(numSamples) / sum;

        if (sum != 0.0f && std::isfinite(factor))
            juce::FloatVectorOperations::multiply(table.data(), factor, numSamples);
    }

    juce::FloatVectorOperations::multiply(data, table.data(), numSamples);
}

void applyWindowToBuffer(int windowType, juce::AudioBuffer<float>& buffer, bool normalise)
{
    if (buffer.getNumChannels() == 0)
        return;

    // Only the first half is windowed: in a buffer of 2048 samples, the first 1024 are changed and
    // the rest is left alone.
    applyWindow(windowType, buffer.getWritePointer(0), buffer.getNumSamples() / 2, normalise);
}

void toMagnitudes(const juce::AudioBuffer<float>& complexSource, juce::AudioBuffer<float>& destination)
{
    // Only as many values as the source holds pairs for; the rest stay as they were.
    const int n = juce::jmin(numValues(destination), numComplexValues(complexSource));

    if (n <= 0)
        return;

    const auto* src = complexSource.getReadPointer(0);
    auto* dst = destination.getWritePointer(0);

    for (int i = 0; i < n; ++i)
    {
        // Both parts are read before index i is written, and later pairs lie beyond it, so the
        // destination may be the source buffer itself.
        const auto re = src[2 * i];
        const auto im = src[2 * i + 1];
        dst[i] = std::sqrt(re * re + im * im);
    }
}

void toPhases(const juce::AudioBuffer<float>& complexSource, juce::AudioBuffer<float>& destination)
{
    const int n = juce::jmin(numValues(destination), numComplexValues(complexSource));

    if (n <= 0)
        return;

    const auto* src = complexSource.getReadPointer(0);
    auto* dst = destination.getWritePointer(0);

    // The imaginary part comes first in atan2, giving angles from -pi to pi: a pair (0, 1) becomes
    // pi / 2.
    for (int i = 0; i < n; ++i)
        dst[i] = std::atan2(src[2 * i + 1], src[2 * i]);
}

void toComplex(const juce::AudioBuffer<float>& phases, const juce::AudioBuffer<float>& magnitudes,
               juce::AudioBuffer<float>& complexDestination)
{
    // The shortest of the three limits the loop, and later values in the destination stay
    // untouched.
    const int n = juce::jmin(numValues(phases), numValues(magnitudes), numComplexValues(complexDestination));

    if (n <= 0)
        return;

    const auto* phase = phases.getReadPointer(0);
    const auto* magnitude = magnitudes.getReadPointer(0);
    auto* dst = complexDestination.getWritePointer(0);

    for (int i = 0; i < n; ++i)
    {
        // Magnitude 2 with phase 0 becomes the pair (2, 0). Writing runs ahead of reading, so the
        // destination must not be one of the sources.
        dst[2 * i] = magnitude[i] * std::cos(phase[i]);
        dst[2 * i + 1] = magnitude[i] * std::sin(phase[i]);
    }
}

void scaleFrequencyOutput(juce::AudioBuffer<float>& buffer, bool convertToDecibels, bool inverse)
{
    const int n = numValues(buffer);

    if (n == 0)
        return;

    auto* data = buffer.getWritePointer(0);
    constexpr float floorDb = -100.0f;

    if (!inverse)
    {
        // Scaling comes before the logarithm, since a factor on the linear values would be wrong
        // on decibels; the inverse branch converts first for the same reason.
        juce::FloatVectorOperations::multiply(data, 2.0f / static_cast<float>(n), n);

        if (convertToDecibels)
        {
            // Zero and negative values have no usable logarithm and go to the floor. 0.1 becomes
            // -20 dB, and 0.000001 would be -120 dB but is held at -100.
            for (int i = 0; i < n; ++i)
                data[i] = data[i] > 0.0f ? juce::jmax(floorDb, 20.0f * std::log10(data[i])) : floorDb;
        }
    }
    else
    {
        if (convertToDecibels)
        {
            // A value at the floor becomes exactly 0 and not 0.00001, so silence comes back as
            // silence; -20 dB gives 0.1.
            for (int i = 0; i < n; ++i)
                data[i] = data[i] > floorDb ? std::pow(10.0f, data[i] * 0.05f) : 0.0f;
        }

        juce::FloatVectorOperations::multiply(data, static_cast<float>(n) / 4.0f, n);
    }
}

float getXForFrequency(float frequency, float width)
{
    // Places 20 Hz to 20 kHz, a ratio of 1000, between margins of 2.5 on each side. At width 505,
    // 20 Hz lands on 2.5 and 20 kHz on 502.5. The frequency must be above 0; values outside the
    // range are not clamped.
    const float lnRatio = std::log(frequency / 20.0f);
    return static_cast<float>(static_cast<double>(lnRatio) / std::log(1000.0) * static_cast<double>(width - 5.0f) + 2.5);
}

float getFrequencyForX(float x, float width)
{
    // Undoes getXForFrequency(): at width 505, x = 252.5 gives an exponent of 0.5 and about 632
    // Hz. The width must not be 5, which would make the divisor 0.
    const float exponent = (x - 2.5f) / (width - 5.0f);
    return static_cast<float>(20.0 * std::pow(1000.0, static_cast<double>(exponent)));
}
} // namespace mivo
