/*
 * Checks the conversions between note values, tempo, time and samples against a table of exact
 * fractions kept here. The expected sample counts come from integer arithmetic, so they do not
 * share the rounding of the floating-point code under test. Further tests cover the fallbacks for
 * unknown indices and names, unusable tempos and sample rates, and the clamping of results that do
 * not fit an int.
 */
#include <gtest/gtest.h>

#include "toolkit/time/TempoTable.h"

#include <cmath>
#include <limits>

using namespace mivo;

namespace
{
struct NoteValue
{
    const char* name;
    int num; // length in quarters = num / den
    int den;
};

// The position in this list is the index the functions take. D lengthens a value by half and T
// shortens it to two thirds, so "1/4D" is 3/2 quarters and "1/4T" is 2/3. "1/2T" (1.33) stands
// before "1/4D" (1.5), so the order is not strictly by length.
const NoteValue noteValues[] = {
    { "1/1", 4, 1 },    { "1/2D", 3, 1 },    { "1/2", 2, 1 },     { "1/2T", 4, 3 },   { "1/4D", 3, 2 },
    { "1/4", 1, 1 },    { "1/4T", 2, 3 },    { "1/8D", 3, 4 },    { "1/8", 1, 2 },    { "1/8T", 1, 3 },
    { "1/16D", 3, 8 },  { "1/16", 1, 4 },    { "1/16T", 1, 6 },   { "1/32D", 3, 16 }, { "1/32", 1, 8 },
    { "1/32T", 1, 12 }, { "1/64D", 3, 32 },  { "1/64", 1, 16 },   { "1/64T", 1, 24 },
};

// Exact length in samples, truncated: 60 * num * sr / (bpm * den) in integers.
int64_t exactSamples(int bpm, int sampleRate, const NoteValue& v)
{
    // For a sixteenth at 174 BPM and 48 kHz this is 2880000 / 696 = 4137.9, cut to 4137.
    // Multiplying first and dividing once keeps the fraction from being lost early.
    return (int64_t(60) * v.num * sampleRate) / (int64_t(bpm) * v.den);
}
} // namespace

TEST(TempoTable, NamesAndFactorsInStoredOrder)
{
    const auto names = getTempoNames();
    ASSERT_EQ(names.size(), 19);

    for (int i = 0; i < 19; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(names[i], noteValues[i].name);
        EXPECT_EQ(getTempoName(i), noteValues[i].name);
        EXPECT_EQ(getTempoFactor(i), static_cast<float>(noteValues[i].num) / static_cast<float>(noteValues[i].den));
        EXPECT_EQ(getTempoIndex(noteValues[i].name), i);
    }

    // Not sorted by length.
    EXPECT_LT(getTempoFactor(3), getTempoFactor(4));
}

TEST(TempoTable, IndicesOutsideTheTableActAsQuarter)
{
    for (int index : { 19, 20, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(getTempoName(index), "Invalid");
        EXPECT_EQ(getTempoFactor(index), 1.0f);
        EXPECT_EQ(getTempoInSamples(120.0, 44100.0, index), 22050);
    }
}

TEST(TempoTable, NameLookupIsExact)
{
    EXPECT_EQ(getTempoIndex("1/8T"), 9);
    EXPECT_EQ(getTempoIndex("1/1"), 0);
    EXPECT_EQ(getTempoIndex("1/64T"), 18);
    // Case and spaces matter. A name that is not found gives 5, the quarter, so callers cannot
    // tell a failed lookup from a real "1/4".
    EXPECT_EQ(getTempoIndex("1/8t"), 5);
    EXPECT_EQ(getTempoIndex(" 1/8T"), 5);
    EXPECT_EQ(getTempoIndex(""), 5);
    EXPECT_EQ(getTempoIndex("Invalid"), 5);
}

TEST(TempoTable, LengthsAtSeveralTemposAndSampleRates)
{
    for (int bpm : { 60, 90, 120, 140, 174, 200 })
    {
        for (int sr : { 22050, 44100, 48000, 88200, 96000 })
        {
            for (int i = 0; i < 19; ++i)
            {
                SCOPED_TRACE(juce::String(bpm) + " bpm, " + juce::String(sr) + " Hz, index " + juce::String(i));
                const auto& v = noteValues[i];
                const double ms = 60000.0 * v.num / (double(bpm) * v.den);

                EXPECT_EQ(getTempoInSamples(bpm, sr, i), exactSamples(bpm, sr, v));
                // Milliseconds and Hertz come back as float, so they get a relative tolerance;
                // sample counts are whole numbers and must match exactly.
                EXPECT_NEAR(getTempoInMilliseconds(bpm, i), ms, ms * 1e-6);
                EXPECT_NEAR(getTempoInHertz(bpm, i), 1000.0 / ms, 1e-6 * 1000.0 / ms);
                EXPECT_EQ(getSamplesForQuarters(bpm, sr, double(v.num) / v.den), exactSamples(bpm, sr, v));
            }
        }
    }
}

TEST(TempoTable, KnownValues)
{
    EXPECT_EQ(getTempoInMilliseconds(120.0, 5), 500.0f);
    EXPECT_EQ(getTempoInMilliseconds(120.0, 0), 2000.0f);
    EXPECT_EQ(getTempoInHertz(120.0, 5), 2.0f);
    EXPECT_EQ(getTempoInSamples(120.0, 44100.0, 8), 11025);
    // A quarter is 22050 samples and a 24th of it 918.75, cut to 918.
    EXPECT_EQ(getTempoInSamples(120.0, 44100.0, 18), 918);
    EXPECT_EQ(getTempoInSamples(120.0, 44100.0, 3), 29400);
    EXPECT_EQ(getSamplesForQuarters(120.0, 48000.0, 2.5), 60000);
}

TEST(TempoTable, TempoZeroOrLessOrNotANumberReadsAs120)
{
    for (double bpm : { 0.0, -1.0, -120.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE(bpm);
        EXPECT_EQ(sanitizeTempo(bpm), 120.0);
        EXPECT_EQ(getTempoInMilliseconds(bpm, 5), 500.0f);
        EXPECT_EQ(getTempoInHertz(bpm, 5), 2.0f);
        EXPECT_EQ(getTempoInSamples(bpm, 44100.0, 8), 11025);
        // At the fallback of 120 BPM, 1000 ms is exactly two quarters, which is index 2.
        EXPECT_EQ(getTempoIndexForTime(bpm, 1000.0), 2);
    }
}

TEST(TempoTable, MissingOrAbsurdSampleRateNeverOverflows)
{
    EXPECT_EQ(getTempoInSamples(120.0, 0.0, 5), 0);
    EXPECT_EQ(getTempoInSamples(120.0, -44100.0, 5), 0);
    EXPECT_EQ(getTempoInSamples(120.0, std::numeric_limits<double>::quiet_NaN(), 5), 0);
    // An infinite sample rate counts as missing and gives 0, unlike an infinite number of
    // quarters, which is clamped to the largest int below.
    EXPECT_EQ(getTempoInSamples(120.0, std::numeric_limits<double>::infinity(), 5), 0);
    EXPECT_EQ(getSamplesForQuarters(120.0, 0.0, 4.0), 0);

    // Finite but far beyond int: clamped rather than undefined.
    EXPECT_EQ(getTempoInSamples(120.0, 1e30, 0), std::numeric_limits<int>::max());
    // A tiny tempo above zero is kept rather than replaced by 120, so the length grows enormous
    // and has to be clamped.
    EXPECT_EQ(getTempoInSamples(1e-30, 44100.0, 0), std::numeric_limits<int>::max());
    EXPECT_EQ(getSamplesForQuarters(120.0, 44100.0, -1e30), std::numeric_limits<int>::min());
    EXPECT_EQ(getSamplesForQuarters(120.0, 44100.0, std::numeric_limits<double>::infinity()),
              std::numeric_limits<int>::max());
    EXPECT_EQ(getSamplesForQuarters(120.0, 44100.0, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(TempoTable, IndexForTime)
{
    // The entry nearest in time wins, and on a tie the lower index. A distance must be below
    // 200000 ms to count; if none is, or the time is NaN, the result is 5.
    struct Case { double bpm; double ms; int expected; };
    const Case cases[] = {
        { 120.0, 1000.0, 2 },     // "1/2"
        { 120.0, 500.0, 5 },
        { 120.0, 240.0, 8 },      // 250 is nearest
        { 120.0, 0.0, 18 },       // the shortest entry
        { 60.0, 3500.0, 0 },      // tie between "1/1" (4000) and "1/2D" (3000): lowest index
        { 60.0, 1250.0, 3 },      // "1/2T" (1333) is nearer than "1/4" (1000) and "1/4D" (1500)
        { 120.0, 201999.0, 0 },   // 199999 ms away from "1/1": still counts
        { 120.0, 202000.0, 5 },   // every distance 200000 or more
        { 120.0, -500000.0, 5 },
        { 120.0, std::numeric_limits<double>::quiet_NaN(), 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.bpm) + " / " + juce::String(c.ms));
        EXPECT_EQ(getTempoIndexForTime(c.bpm, c.ms), c.expected);
    }
}

TEST(TempoTable, FacadeNamesAnswerTheSame)
{
    EXPECT_EQ(TempoTable::getIndexForTime(120.0, 1000.0), 2);
    // Index 4 is "1/4D", one and a half quarters; 19 is outside the table and reads as one
    // quarter.
    EXPECT_EQ(TempoTable::getQuarterLength(4), 1.5f);
    EXPECT_EQ(TempoTable::getQuarterLength(19), 1.0f);
    EXPECT_EQ(TempoTable::getIndexOfName("1/16T"), 12);
    EXPECT_EQ(TempoTable::getIndexOfName("nope"), 5);
    EXPECT_EQ(TempoSync::getTempoFactor(18), 1.0f / 24.0f);
}
