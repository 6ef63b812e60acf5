/*
 * Compares the table-based level, gain and power functions with the standard library's. Random
 * inputs in the working range may differ by a tiny error, a few chosen points must be met exactly
 * or nearly so, and powers outside what the tables cover must equal std::pow's result.
 */
#include "toolkit/dsp/DecibelTables.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

using namespace mivo::decibel_tables;

TEST(DecibelTables, LevelGainAndPowerStayWithinTheirBoundsOfTheLibraryFunctions)
{
    juce::Random random(5);

    for (int i = 0; i < 200000; ++i)
    {
        // Levels from -120 dB to +60 dB and float magnitudes among them, gains of 0 to -100 dB
        // (a compressor's), and the powers a bent modulation takes of 0..1.
        const double x = std::pow(10.0, random.nextDouble() * 9.0 - 6.0);
        // nextFloat can return 0, whose logarithm is minus infinity; the added term makes that
        // case -500 dB.
        const double key = (double) random.nextFloat() + 1.0e-25;
        ASSERT_NEAR(levelDb(x), 20.0 * std::log10(x), 3.0e-14) << x;
        ASSERT_NEAR(levelDb(key), 20.0 * std::log10(key), 3.0e-14) << key;

        const double dB = -100.0 * random.nextDouble();
        // The ratio bounds the relative error: gains here fall to 0.00001, where a fixed absolute
        // bound would say little.
        ASSERT_NEAR(gainOf(dB) / std::pow(10.0, dB / 20.0), 1.0, 4.0e-15) << dB;

        const double base = random.nextDouble(), p = 0.5 + 1.5 * random.nextDouble();
        ASSERT_NEAR(power(base, p) / std::pow(base, p), 1.0, 2.0e-14) << base << " " << p;
    }

    EXPECT_EQ(gainOf(0.0), 1.0);
    EXPECT_EQ(gainOf(-0.0), 1.0);
    EXPECT_NEAR(gainOf(6000.0) / std::pow(10.0, 300.0), 1.0, 1.0e-12);
    EXPECT_NEAR(gainOf(-6000.0) / std::pow(10.0, -300.0), 1.0, 1.0e-12);
    EXPECT_EQ(levelDb(1.0), 0.0);
    EXPECT_EQ(levelDb(0.25), -2.0 * Tables::dbPerOctave);
    EXPECT_EQ(power(1.0, 1.39), 1.0);
    EXPECT_DOUBLE_EQ(power(0.5, 2.0), 0.25);
}

TEST(DecibelTables, PowerLeavesWhatTheTablesDoNotCoverToTheLibrary)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const double tiny = std::numeric_limits<double>::denorm_min();

    // The last two rows leave the range of a double: the first underflows to 0, the second
    // overflows to infinity.
    const std::pair<double, double> cases[] = { { 0.0, 2.0 }, { 0.0, 0.0 }, { 0.0, -1.0 }, { -0.5, 2.0 }, { -0.5, 0.5 },
                                                { nan, 2.0 }, { 0.5, nan }, { inf, 0.5 }, { 0.5, inf }, { tiny, 0.5 },
                                                { 1.0e-300, 30.0 }, { 1.0e300, 2.0 } };

    for (auto [x, p] : cases)
    {
        const double expected = std::pow(x, p), actual = power(x, p);

        // NaN is unequal to itself, so EXPECT_EQ could not match it.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(actual)) << x << " " << p;
        else
            EXPECT_EQ(actual, expected) << x << " " << p;
    }
}
