/*
 * Checks that a parameter value turns into display text and back. Tables of cases drive fromValue,
 * whose number and unit are compared apart and joined, and toValue, which must recover the number
 * from either form. A last table pins how the step size sets the count of decimals, which the
 * written texts rely on.
 */
#include "toolkit/text/DisplayModeText.h"

#include <gtest/gtest.h>

#include <limits>

using mivo::DisplayModeText;

TEST(DisplayModeText, EachModeWritesItsValueAndItsUnitApart)
{
    struct Case
    {
        int mode;
        double value, interval;
        // Passed in as the wanted unit, yet Frequency and Pan expect an empty unit because their
        // text already carries it: 440 gives "440 Hz", so joined() must not add " Hz" again.
        const char* suffix;
        const char* text;
        const char* unit;
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Fractions are cut, not rounded: 0.999 shows "99" and tempo index 8.7 still reads "1/8". NaN
    // becomes "0" as a percentage but "Invalid" as a tempo, like the out-of-range index 40.
    for (auto c : { Case { DisplayModeText::NormalizedPercentage, 0.35, 0.01, "%", "35", "%" },
                    Case { DisplayModeText::NormalizedPercentage, 0.999, 0.001, "%", "99", "%" },
                    Case { DisplayModeText::NormalizedPercentage, nan, 0.01, "%", "0", "%" },
                    Case { DisplayModeText::Time, 250.0, 0.01, " ms", "250.00", " ms" },
                    Case { DisplayModeText::Decibel, -12.0, 0.1, " dB", "-12.0", " dB" },
                    Case { DisplayModeText::Frequency, 1240.0, 1.0, " Hz", "1.2 kHz", "" },
                    Case { DisplayModeText::Frequency, 440.0, 1.0, " Hz", "440 Hz", "" },
                    Case { DisplayModeText::TempoSync, 8.0, 1.0, "", "1/8", "" },
                    Case { DisplayModeText::TempoSync, 8.7, 1.0, "", "1/8", "" },
                    Case { DisplayModeText::TempoSync, 40.0, 1.0, "", "Invalid", "" },
                    Case { DisplayModeText::TempoSync, nan, 1.0, "", "Invalid", "" },
                    Case { DisplayModeText::Linear, 0.45, 0.01, " Hz", "0.45", " Hz" },
                    Case { DisplayModeText::Linear, 3.0, 1.0, "", "3", "" },
                    Case { DisplayModeText::Discrete, 1.0, 1.0, "", "1", "" },
                    Case { DisplayModeText::Pan, 20.0, 1.0, "R", "20R", "" },
                    Case { DisplayModeText::numModes, 0.125, 0.0, "", "0.1250000", "" } })
    {
        SCOPED_TRACE(juce::String(c.mode) + " " + juce::String(c.value));
        const auto t = DisplayModeText::fromValue(c.mode, c.value, c.interval, c.suffix);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.unit, c.unit);
        EXPECT_EQ(t.joined(), juce::String(c.text) + c.unit);
    }
}

TEST(DisplayModeText, ATextWrittenInAModeReadsBackAsItsValue)
{
    struct Case
    {
        int mode;
        double value, interval;
        const char* suffix;
    };

    // Values here survive their own formatting. 1240 Hz would not, since it is written "1.2 kHz"
    // and reads back as 1200.
    for (auto c : { Case { DisplayModeText::NormalizedPercentage, 0.35, 0.01, "%" }, Case { DisplayModeText::Time, 36.6, 0.1, " ms" },
                    Case { DisplayModeText::Frequency, 440.0, 1.0, " Hz" }, Case { DisplayModeText::TempoSync, 11.0, 1.0, "" },
                    Case { DisplayModeText::Linear, 0.45, 0.01, " Hz" } })
    {
        SCOPED_TRACE(c.mode);
        const auto text = DisplayModeText::fromValue(c.mode, c.value, c.interval, c.suffix);
        EXPECT_NEAR(DisplayModeText::toValue(c.mode, text.text), c.value, 1.0e-9) << text.text;
        EXPECT_NEAR(DisplayModeText::toValue(c.mode, text.joined()), c.value, 1.0e-9) << text.joined();
    }

    EXPECT_EQ(DisplayModeText::toValue(DisplayModeText::Frequency, "1.2 kHz"), 1200.0);
    EXPECT_EQ(DisplayModeText::toValue(DisplayModeText::Linear, "no number"), 0.0);
}

TEST(DisplayModeText, AStepShowsItsOwnDecimals)
{
    // A step of 0 or infinity has no decimals of its own and falls back to 7, which is why 0.125
    // with interval 0 appears as "0.1250000" above.
    for (auto c : { std::pair<double, int> { 1.0, 0 }, { 0.5, 1 }, { 0.01, 2 }, { 0.001, 3 }, { 0.0, 7 }, { 25.0, 0 },
                    { std::numeric_limits<double>::infinity(), 7 } })
        EXPECT_EQ(DisplayModeText::getDecimalsForInterval(c.first), c.second) << c.first;
}
