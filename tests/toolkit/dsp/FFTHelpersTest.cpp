/*
 * Checks the window catalogue, the conversions between complex values and magnitude and phase, the
 * scaling of spectra and the logarithmic frequency axis. Windows are compared with closed forms
 * computed here in double precision, the other helpers with small buffers worked out by hand. Many
 * cases probe the edges: unknown types, empty or short buffers, and lengths at which a formula
 * would divide by zero.
 */
#include <gtest/gtest.h>

#include "toolkit/dsp/FFTHelpers.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace mivo;

namespace
{
// Sums the power series of the modified Bessel function of order zero. Each term is the one before
// times (x / 2k) squared: for x = 2 the sum starts 1 + 1 + 0.25. At the 15 used below the terms
// grow until k = 7 and then shrink fast, so 199 rounds leave no visible remainder.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; k < 200; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }

    return sum;
}

// The closed forms of the catalogue, in double precision.
double closedForm(int type, int i, int n)
{
    const double pi = 3.14159265358979323846;
    // Dividing by n - 1 puts the first and last samples on the window's two ends. A length of 1
    // would divide by zero, so this reference serves longer windows only.
    const double m = n - 1;
    // The order counts half turns across the window, so c(2) is one full cosine cycle: 1 at both
    // ends and -1 in the middle, which makes Hann 0 at the ends and 1 at the centre.
    auto c = [&](int order) { return std::cos(order * pi * i / m); };
    const double half = 0.5 * m;

    switch (type)
    {
        case WindowType::Triangle:       return 1.0 - std::abs((i - half) / half);
        case WindowType::Hamming:        return 0.54 - 0.46 * c(2);
        case WindowType::Hann:           return 0.5 - 0.5 * c(2);
        case WindowType::BlackmanHarris: return 0.35875 - 0.48829 * c(2) + 0.14128 * c(4) - 0.01168 * c(6);
        case WindowType::Kaiser:
        {
            // Runs from -1 at the first sample to 1 at the last, so the root below never gets a
            // negative argument.
            const double r = (i - half) / half;
            return besselI0(15.0 * std::sqrt(1.0 - r * r)) / besselI0(15.0);
        }
        case WindowType::FlatTop:        return 1.0 - 1.93 * c(2) + 1.29 * c(4) - 0.388 * c(6) + 0.028 * c(8);
        default:                         return 1.0;
    }
}

// Fills a single channel in the order given. Where a test treats the buffer as complex, the values
// are pairs of real and imaginary part.
juce::AudioBuffer<float> makeBuffer(std::initializer_list<float> values)
{
    juce::AudioBuffer<float> buffer(1, static_cast<int>(values.size()));
    int i = 0;

    for (auto v : values)
        buffer.setSample(0, i++, v);

    return buffer;
}
} // namespace

TEST(FFTHelpers, CatalogueNamesAndOrder)
{
    // The position in this list is the type number, so inserting a name in the middle would shift
    // the numbers of those after it.
    const char* expected[] = { "Rectangle", "Triangle", "Hamming", "Hann", "Blackman Harris", "Kaiser", "FlatTop" };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(getWindowTypeName(i), expected[i]);

    EXPECT_EQ(getWindowTypeName(7), "");
    EXPECT_EQ(getWindowTypeName(-1), "");
    EXPECT_EQ(getAvailableWindowTypes(), juce::Array<int>({ 0, 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(WindowType::Hamming, 2);
    EXPECT_EQ(WindowType::Hann, 3);
}

TEST(FFTHelpers, WindowsMatchClosedForms)
{
    // An odd and an even length: 15 has a sample exactly at the centre, index 7, while the centre
    // of 64 falls between two samples.
    for (int n : { 15, 64 })
    {
        for (int type = 1; type <= 6; ++type)
        {
            std::vector<float> data(static_cast<size_t>(n));

            // A ramp instead of a constant shows that the window multiplies the data at the right
            // index. The tolerance below grows with it: the last sample of 64 is 8.3 and may be
            // off by 0.000166.
            for (int i = 0; i < n; ++i)
                data[static_cast<size_t>(i)] = 2.0f + 0.1f * static_cast<float>(i);

            applyWindow(type, data.data(), n, false);

            for (int i = 0; i < n; ++i)
            {
                const double expected = (2.0 + 0.1 * i) * closedForm(type, i, n);
                EXPECT_NEAR(data[static_cast<size_t>(i)], expected, 2e-5 * (2.0 + 0.1 * i))
                    << getWindowTypeName(type) << " n=" << n << " i=" << i;
            }
        }
    }
}

TEST(FFTHelpers, NormalisedWindowsSumToTheirLength)
{
    const int n = 256;

    for (int type = 1; type <= 6; ++type)
    {
        // Windowing ones leaves the window's own coefficients in the buffer, so their sum can be
        // checked directly.
        std::vector<float> ones(n, 1.0f);
        applyWindow(type, ones.data(), n, true);

        double sum = 0.0;
        for (auto v : ones)
            sum += v;

        EXPECT_NEAR(sum, n, 1e-3 * n) << getWindowTypeName(type);
        // Normalising only scales the window: the shape stays.
        EXPECT_NEAR(ones[n / 4] / ones[n / 2], closedForm(type, n / 4, n) / closedForm(type, n / 2, n), 1e-4)
            << getWindowTypeName(type);
    }
}

TEST(FFTHelpers, RectangleKeepsDataAndUnknownTypesZeroIt)
{
    // The subnormal 1.0e-40 and the negative zero are there to reveal samples that were flushed or
    // rewritten on the way.
    const std::vector<float> original = { 1.5f, -2.0f, 1.0e-40f, 3.25f, -0.0f };

    auto data = original;
    applyWindow(WindowType::Rectangle, data.data(), static_cast<int>(data.size()), true);
    // Compares bytes because == takes -0.0 and 0.0 as equal.
    EXPECT_EQ(0, std::memcmp(data.data(), original.data(), original.size() * sizeof(float)));

    for (int type : { 7, 9, -1 })
    {
        data = original;
        applyWindow(type, data.data(), static_cast<int>(data.size()), false);

        for (auto v : data)
            EXPECT_EQ(v, 0.0f) << type;
    }
}

TEST(FFTHelpers, DegenerateWindowLengthsNeverProduceNaN)
{
    // JUCE's closed forms divide by (length - 1); a single sample passes through.
    for (int type = 1; type <= 6; ++type)
    {
        for (bool normalise : { false, true })
        {
            float one = 0.75f;
            applyWindow(type, &one, 1, normalise);
            EXPECT_EQ(one, 0.75f) << getWindowTypeName(type);

            float two[2] = { 1.0f, 1.0f };
            // With two samples both lie on the window's ends, where Hann is 0. The coefficients
            // then sum to 0 and length divided by sum has no finite value, so the result is only
            // asked to be finite.
            applyWindow(type, two, 2, normalise);
            EXPECT_TRUE(std::isfinite(two[0]) && std::isfinite(two[1])) << getWindowTypeName(type);
        }
    }

    // A null pointer with a length, then a valid pointer with no length: both calls must return
    // without touching memory.
    applyWindow(WindowType::Hann, nullptr, 16, true);
    float untouched = 3.0f;
    applyWindow(WindowType::Hann, &untouched, 0, true);
    EXPECT_EQ(untouched, 3.0f);
}

TEST(FFTHelpers, BufferWindowCoversTheFirstHalfAndMarksData)
{
    // Half of 9 rounds down to 4, so the window spans four samples and the remaining five keep
    // their value.
    juce::AudioBuffer<float> buffer(2, 9);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0f, 9);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(1), 1.0f, 9);

    applyWindowToBuffer(WindowType::Hann, buffer, false);

    // Hann over 4 samples: 0, 0.75, 0.75, 0.
    const float expected[] = { 0.0f, 0.75f, 0.75f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_NEAR(buffer.getSample(0, i), expected[i], 1e-6f) << i;
        EXPECT_EQ(buffer.getSample(1, i), 1.0f) << "only channel 0 is windowed";
    }

    juce::AudioBuffer<float> empty;
    // There is no channel 0 to window here; returning normally is the whole check.
    applyWindowToBuffer(WindowType::Hann, empty, true);
}

TEST(FFTHelpers, ComplexConversions)
{
    auto complex = makeBuffer({ 3.0f, 4.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, -2.0f });
    juce::AudioBuffer<float> magnitudes(1, 4), phases(1, 4);
    // clear() also sets JUCE's flag that marks a buffer as silent. A conversion that left it set
    // would let later buffer operations skip the new data, hence the hasBeenCleared checks.
    magnitudes.clear();
    phases.clear();

    toMagnitudes(complex, magnitudes);
    toPhases(complex, phases);

    // The pairs are (3, 4), (0, 1), (-1, 0) and (0, -2); the last three lie on the axes, where the
    // phase is a multiple of a quarter turn.
    const float expectedMagnitudes[] = { 5.0f, 1.0f, 1.0f, 2.0f };
    const float pi = juce::MathConstants<float>::pi;
    const float expectedPhases[] = { std::atan2(4.0f, 3.0f), pi / 2, pi, -pi / 2 };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(magnitudes.getSample(0, i), expectedMagnitudes[i], 1e-6f);
        EXPECT_NEAR(phases.getSample(0, i), expectedPhases[i], 1e-6f);
    }

    EXPECT_FALSE(magnitudes.hasBeenCleared());
    EXPECT_FALSE(phases.hasBeenCleared());

    juce::AudioBuffer<float> back(1, 8);
    back.clear();
    // Phases come first and magnitudes second. Both are float buffers, so swapped arguments would
    // still compile.
    toComplex(phases, magnitudes, back);
    EXPECT_FALSE(back.hasBeenCleared());

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(back.getSample(0, i), complex.getSample(0, i), 1e-5f) << i;
}

TEST(FFTHelpers, ConversionsStayInsideShortBuffers)
{
    // Two complex values, four requested: the rest of the destination is left alone.
    auto complex = makeBuffer({ 3.0f, 4.0f, 6.0f, 8.0f });
    // No magnitude is negative, so a -1 that remains proves the sample was not written.
    auto magnitudes = makeBuffer({ -1.0f, -1.0f, -1.0f, -1.0f });
    toMagnitudes(complex, magnitudes);
    EXPECT_FLOAT_EQ(magnitudes.getSample(0, 0), 5.0f);
    EXPECT_FLOAT_EQ(magnitudes.getSample(0, 1), 10.0f);
    EXPECT_FLOAT_EQ(magnitudes.getSample(0, 2), -1.0f);
    EXPECT_FLOAT_EQ(magnitudes.getSample(0, 3), -1.0f);

    // Three phases but only two magnitudes and room for one complex value.
    auto phases = makeBuffer({ 0.0f, 0.0f, 0.0f });
    auto twoMagnitudes = makeBuffer({ 2.0f, 3.0f });
    auto destination = makeBuffer({ 9.0f, 9.0f, 9.0f });
    // The shortest buffer decides: three phases, two magnitudes and room for one pair give one
    // value, 2 at phase 0, written as (2, 0). The odd third sample stays 9.
    toComplex(phases, twoMagnitudes, destination);
    EXPECT_FLOAT_EQ(destination.getSample(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(destination.getSample(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(destination.getSample(0, 2), 9.0f);
}

TEST(FFTHelpers, ScalesSpectraToDecibelsAndBack)
{
    // N = 8: forward factor 2/8, inverse factor 8/4.
    auto forward = makeBuffer({ 4.0f, 0.0f, -3.0f, 1.0e-7f, 40.0f, 2.0f, 4.0f, 4.0f });
    // The factor 0.25 turns 4 into 1, which is 0 dB, 40 into 10, which is 20 dB, and 2 into 0.5,
    // about -6 dB. Zero, negative and tiny values end exactly at the floor of -100 dB.
    scaleFrequencyOutput(forward, true, false);
    EXPECT_NEAR(forward.getSample(0, 0), 0.0f, 1e-5f);
    EXPECT_EQ(forward.getSample(0, 1), -100.0f);
    EXPECT_EQ(forward.getSample(0, 2), -100.0f);
    EXPECT_EQ(forward.getSample(0, 3), -100.0f);
    EXPECT_NEAR(forward.getSample(0, 4), 20.0f, 1e-4f);
    EXPECT_NEAR(forward.getSample(0, 5), -6.0206f, 1e-3f);

    auto linear = makeBuffer({ 4.0f, 8.0f, 0.0f, 1.0f });
    // Four samples make the factor 2/4, so each value is halved and no decibels are involved.
    scaleFrequencyOutput(linear, false, false);
    EXPECT_FLOAT_EQ(linear.getSample(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(linear.getSample(0, 1), 4.0f);
    EXPECT_FLOAT_EQ(linear.getSample(0, 3), 0.5f);

    auto inverse = makeBuffer({ -100.0f, -120.0f, 0.0f, 20.0f, -6.0206f, -99.0f, 0.0f, 0.0f });
    // Levels at or below -100 dB become exactly 0, while -99 dB still gives a small gain. With the
    // factor 2, 20 dB becomes 10 x 2 = 20.
    scaleFrequencyOutput(inverse, true, true);
    EXPECT_EQ(inverse.getSample(0, 0), 0.0f);
    EXPECT_EQ(inverse.getSample(0, 1), 0.0f);
    EXPECT_NEAR(inverse.getSample(0, 2), 2.0f, 1e-6f);
    EXPECT_NEAR(inverse.getSample(0, 3), 20.0f, 1e-4f);
    EXPECT_NEAR(inverse.getSample(0, 4), 1.0f, 1e-4f);
    EXPECT_NEAR(inverse.getSample(0, 5), 2.0f * std::pow(10.0f, -99.0f * 0.05f), 1e-9f);

    // Two samples make the inverse factor 2/4. Without decibels the sign is kept.
    auto inverseLinear = makeBuffer({ 1.0f, -3.0f });
    scaleFrequencyOutput(inverseLinear, false, true);
    EXPECT_FLOAT_EQ(inverseLinear.getSample(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(inverseLinear.getSample(0, 1), -1.5f);

    // A length of zero would put a zero into the forward factor's divisor.
    juce::AudioBuffer<float> empty(1, 0);
    scaleFrequencyOutput(empty, true, false);
}

TEST(FFTHelpers, LogarithmicFrequencyAxis)
{
    // The axis leaves 2.5 pixels free on each side and spreads the three decades from 20 Hz to 20
    // kHz evenly between: at width 305 a decade takes 100 pixels, so 200 Hz lies at 102.5. The
    // geometric mean of the limits falls in the middle.
    EXPECT_NEAR(getXForFrequency(20.0f, 505.0f), 2.5f, 1e-4f);
    EXPECT_NEAR(getXForFrequency(20000.0f, 505.0f), 502.5f, 1e-3f);
    EXPECT_NEAR(getXForFrequency(std::sqrt(20.0f * 20000.0f), 505.0f), 252.5f, 1e-3f);
    EXPECT_NEAR(getXForFrequency(200.0f, 305.0f), 102.5f, 1e-3f);

    EXPECT_NEAR(getFrequencyForX(2.5f, 505.0f), 20.0f, 1e-4f);
    EXPECT_NEAR(getFrequencyForX(502.5f, 505.0f), 20000.0f, 0.05f);

    for (float f : { 31.5f, 440.0f, 1000.0f, 12345.0f })
        EXPECT_NEAR(getFrequencyForX(getXForFrequency(f, 800.0f), 800.0f), f, f * 1e-5f);
}
