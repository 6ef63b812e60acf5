/*
 * Compares a one-pole smoother with its closed-form response, with passing values through and with
 * its own block version. Smoothing needs both a sample rate and a usable smoothing time; the tests
 * set them in either order.
 */
#include "toolkit/dsp/Smoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using mivo::Smoother;

namespace
{
/** Single-precision rounding stalls a slow one-pole short of its target by about an ulp / (1 - pole). */
double floatTolerance(float pole, double scale)
{
    // For a pole of 0.998576 and a scale of 1 this comes to about 0.00021, far above the fixed
    // 0.000001, which matters only for fast settings.
    return 1.0e-6 + 2.5 * std::numeric_limits<float>::epsilon() * scale / (1.0 - pole);
}
} // namespace

TEST(Smoother, StepResponseIsAOnePoleAtTheCutOff)
{
    Smoother s;
    s.prepareToPlay(44100.0);
    s.setSmoothingTime(100.0f);

    // 100 ms stand for a cut-off of 1000 / 100 = 10 Hz.
    const double x = std::exp(-2.0 * juce::MathConstants<double>::pi * 10.0 / 44100.0);
    EXPECT_NEAR(s.getPole(), 0.998576, 1.0e-6);
    EXPECT_NEAR(s.getPole(), x, 1.0e-6);

    // From a state of 0 the first output is 1 - pole.
    EXPECT_NEAR(s.smooth(1.0f), 0.0014237f, 1.0e-6f);

    for (int n = 2; n <= 20000; ++n)
    {
        const float y = s.smooth(1.0f);
        // 702 samples are about one time constant, 44100 / (2 * pi * 10), where the response
        // reaches 1 - 1/e, roughly 0.632.
        if (n == 10 || n == 702 || n == 4410 || n == 20000)
            EXPECT_NEAR(y, 1.0 - std::pow(x, n), floatTolerance(s.getPole(), 1.0)) << n;
    }

    const float last = s.smooth(0.5f);
    EXPECT_EQ(s.getCurrentValue(), last);
}

TEST(Smoother, TimeConstantsForSeveralSettings)
{
    for (float ms : { 1.0f, 20.0f, 250.0f })
        for (double sr : { 44100.0, 48000.0, 96000.0 })
        {
            Smoother s;
            s.setSmoothingTime(ms); // before the rate: stored, computed at prepare
            s.prepareToPlay(sr);
            const double x = std::exp(-2.0 * juce::MathConstants<double>::pi * (1000.0 / ms) / sr);
            EXPECT_NEAR(s.getPole(), x, 1.0e-6) << ms << " " << sr;

            // From 2 down to -1: y_n = -1 + 3 x^n.
            for (int i = 0; i < 100000; ++i)
                s.smooth(2.0f);
            float y = 0.0f;
            // Ten milliseconds, such as 441 samples at 44100 Hz, so the fall is measured while
            // slower settings are still on their way.
            const int n = (int) sr / 100;
            for (int i = 0; i < n; ++i)
                y = s.smooth(-1.0f);
            EXPECT_NEAR(y, -1.0 + 3.0 * std::pow(x, n), floatTolerance(s.getPole(), 2.0)) << ms << " " << sr;
        }
}

TEST(Smoother, OffPassesValuesThrough)
{
    // NaN and infinity count as off, like zero and negative times.
    for (float ms : { 0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        Smoother s;
        s.prepareToPlay(44100.0);
        s.setSmoothingTime(ms);
        EXPECT_FALSE(s.isActive()) << ms;
        EXPECT_EQ(s.smooth(0.75f), 0.75f);
        EXPECT_EQ(s.smooth(-3.0f), -3.0f);

        std::vector<float> block{ 1.0f, 2.0f, 3.0f };
        s.smoothBuffer(block.data(), 3);
        EXPECT_EQ(block, (std::vector<float>{ 1.0f, 2.0f, 3.0f }));
    }

    // Without a sample rate there are no coefficients yet: values pass instead of becoming 0.
    Smoother s;
    s.setSmoothingTime(50.0f);
    EXPECT_EQ(s.smooth(0.5f), 0.5f);
}

TEST(Smoother, BlockSmoothingEqualsSampleBySampleSmoothing)
{
    Smoother a, b;
    for (auto* s : { &a, &b })
    {
        s->prepareToPlay(48000.0);
        s->setSmoothingTime(5.0f);
    }

    // The fixed seed gives the same input on every run.
    juce::Random random(9);
    std::vector<float> block(1003);
    for (auto& v : block)
        v = random.nextFloat();

    auto expected = block;
    for (auto& v : expected)
        v = a.smooth(v);

    // Two calls of unequal length show that the state carries over from one block to the next; a
    // reset in between would change the values from index 500 on.
    b.smoothBuffer(block.data(), 500);
    b.smoothBuffer(block.data() + 500, 503);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(a.getCurrentValue(), b.getCurrentValue());
}
