/*
 * Exercises SampleBuffer in its float and 16-bit forms, mainly the right shifts that stay pending
 * beside 16-bit words until they are applied. A shift covers a quarter of 1024 samples, and
 * neighbouring quarters are gathered into ranges of left shift, right shift, start and exclusive
 * end. The tests follow these ranges through clearing, copying, reversing and conversion, then
 * check saturation and gain. withShifts prepares the buffers, and rangesOf turns their ranges into
 * a vector that the assertions can compare.
 */
#include "codec/SampleBuffer.h"

#include <gtest/gtest.h>

using mivo::SampleBuffer;

namespace
{
std::vector<mivo::NormalisationRange> rangesOf (const SampleBuffer& b)
{
    return { b.getNormalisationRanges().begin(), b.getNormalisationRanges().end() };
}

// A 16-bit buffer whose quarters carry the given left shifts (map offset 0).
SampleBuffer withShifts (int numChannels, int size, std::vector<juce::uint8> shifts, bool oneMap = false)
{
    SampleBuffer b (false, numChannels, size);
    b.setUseOneMap (oneMap);
    b.prepareNormalisationMaps (0);

    // One entry covers 1024 samples, so the list may hold at most size / 1024 shifts: four for a
    // size of 4096.
    for (size_t q = 0; q < shifts.size(); ++q)
    {
        b.getInt16Channel (0).map.getShifts()[q] = shifts[q];
        // Both channels get the same shift, so the stereo ranges expected below have equal first
        // and second numbers.
        if (numChannels > 1)
            b.getInt16Channel (1).map.getShifts()[q] = shifts[q];
    }

    // The shifts must be in the map before this call reads them. The words stay as they are, so a
    // test can write raw words afterwards and still have their shift pending.
    b.buildNormalisationRanges (0, size);
    return b;
}
} // namespace

TEST (SampleBuffer, RangesAreBuiltMergedAndCutByClear)
{
    auto b = withShifts (1, 4096, { 3, 3, 3, 3 }, true);
    ASSERT_EQ (rangesOf (b), (std::vector<mivo::NormalisationRange> { { 3, 3, 0, 4096 } }));
    EXPECT_TRUE (b.hasNormalisationPending());

    b.clear (100, 100);
    // Clearing 100 samples from 100 cuts out 100 to 199, and the rest of the range survives as two
    // pieces.
    EXPECT_EQ (rangesOf (b), (std::vector<mivo::NormalisationRange> { { 3, 3, 0, 100 }, { 3, 3, 200, 4096 } }));

    auto mixed = withShifts (2, 4096, { 0, 2, 2, 5 });
    // The first quarter has shift 0 and gets no range; the two quarters with shift 2 merge into
    // one, while shift 5 starts another.
    EXPECT_EQ (rangesOf (mixed), (std::vector<mivo::NormalisationRange> { { 2, 2, 1024, 3072 }, { 5, 5, 3072, 4096 } }));
}

TEST (SampleBuffer, ConvertToFloatDividesByTheShift)
{
    auto b = withShifts (1, 2048, { 8, 0 }, true);
    b.getInt16Channel (0).getData()[10] = 16384;
    b.getInt16Channel (0).getData()[1500] = 16384;

    juce::AudioBuffer<float> out (2, 2048);
    b.convertToFloat (out.getArrayOfWritePointers(), 2, 0, 2048);
    // Shift 8 divides by 2^8 = 256 on top of the scaling by 32767. Sample 1500 lies in the second
    // quarter, whose shift is 0, so it is only scaled.
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 16384.0f / 32767.0f / 256.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 1500), 16384.0f / 32767.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 10), out.getSample (0, 10)); // one map: copied to the right

    b.applyNormalisation();
    EXPECT_TRUE (b.getNormalisationRanges().isEmpty());
    // Applying writes the shift into the words, 16384 / 256 = 64, and leaves no range behind, so a
    // later conversion can't divide again.
    EXPECT_EQ (b.getInt16Channel (0).getData()[10], 64);
    EXPECT_EQ (b.getInt16Channel (0).getData()[1500], 16384);
}

TEST (SampleBuffer, CopyOnlyBetweenBuffersOfTheSameForm)
{
    SampleBuffer floats (2, 100);
    SampleBuffer words (false, 1, 100);
    words.getInt16Channel (0).getData()[5] = 1234;

    floats.copyFrom (words, 0, 0, 100);
    // Copying words into a float buffer does nothing, so the destination keeps its silence.
    EXPECT_EQ (floats.getFloatBuffer().getMagnitude (0, 100), 0.0f);

    SampleBuffer stereo (false, 2, 100);
    stereo.copyFrom (words, 10, 0, 50);
    // Word 5 lands at 10 + 5 = 15, and the mono source fills both channels.
    EXPECT_EQ (stereo.getInt16Channel (0).getData()[15], 1234);
    EXPECT_EQ (stereo.getInt16Channel (1).getData()[15], 1234);

    SampleBuffer monoFloat (1, 10);
    monoFloat.getFloatBuffer().setSample (0, 3, 0.5f);
    floats.copyFrom (monoFloat, 0, 0, 10);
    EXPECT_EQ (floats.getFloatBuffer().getSample (1, 3), 0.5f);

    // Ranges move with the copied words.
    auto source = withShifts (1, 4096, { 4, 0, 0, 0 }, true);
    SampleBuffer target (false, 1, 4096);
    target.setUseOneMap (true);
    target.copyFrom (source, 2000, 1000, 100);
    // The copy reads samples 1000 to 1099, but the source range ends at 1024. Only 24 samples
    // carry shift 4, and they move to 2000 to 2023.
    EXPECT_EQ (rangesOf (target), (std::vector<mivo::NormalisationRange> { { 4, 4, 2000, 2024 } }));
}

TEST (SampleBuffer, SixteenBitAddSaturatesInsteadOfWrapping)
{
    SampleBuffer a (false, 2, 4), b (false, 1, 4);
    const juce::int16 av[] = { 30000, -30000, 100, 32767 };
    const juce::int16 bv[] = { 10000, -10000, -50, 1 };

    for (int i = 0; i < 4; ++i)
    {
        a.getInt16Channel (0).getData()[i] = av[i];
        a.getInt16Channel (1).getData()[i] = av[i];
        b.getInt16Channel (0).getData()[i] = bv[i];
    }

    a.addFrom (b, 4);

    for (int c = 0; c < 2; ++c)
    {
        const auto* d = a.getInt16Channel (c).getData();
        // The sums 40000, -40000 and 32768 don't fit 16 bits and stop at the limits, while 100 -
        // 50 passes unchanged. The mono source is added to both channels.
        EXPECT_EQ (d[0], 32767);
        EXPECT_EQ (d[1], -32768);
        EXPECT_EQ (d[2], 50);
        EXPECT_EQ (d[3], 32767);
    }
}

TEST (SampleBuffer, GainRampTruncatesAndReverseAppliesNormalisation)
{
    SampleBuffer a (false, 1, 5);
    for (int i = 0; i < 5; ++i)
        a.getInt16Channel (0).getData()[i] = 1001;

    a.applyGainRamp (0, 5, 0.0f, 1.0f);
    const auto* d = a.getInt16Channel (0).getData();
    EXPECT_EQ (d[0], 0);
    // The ramp reaches its end gain on the last sample, so the step is 0.25: 1001 * 0.25 = 250.25
    // gives 250, and 500.5 gives 500.
    EXPECT_EQ (d[1], 250);
    EXPECT_EQ (d[2], 500);
    EXPECT_EQ (d[4], 1001);

    auto b = withShifts (1, 2048, { 1, 0 }, true);
    b.getInt16Channel (0).getData()[0] = 1000;
    b.reverse (0, 2048);
    EXPECT_TRUE (b.getNormalisationRanges().isEmpty());
    // The word's shift of 1 is applied as part of the reversal, so 1000 arrives at the far end as
    // 500.
    EXPECT_EQ (b.getInt16Channel (0).getData()[2047], 500);
}

TEST (SampleBuffer, EveryWordConvertsToExactlyItsQuotient)
{
    // Every word once per shift 0 to 16: quarters 64 s to 64 s + 63 carry shift s.
    constexpr int numWords = 65536;
    constexpr int numShifts = 17;
    std::vector<juce::uint8> shifts;

    for (int s = 0; s < numShifts; ++s)
        shifts.insert (shifts.end(), numWords / 1024, (juce::uint8) s);

    auto b = withShifts (1, numWords * numShifts, shifts, true);
    auto* words = b.getInt16Channel (0).getData();

    for (int i = 0; i < numWords * numShifts; ++i)
        words[i] = (juce::int16) (i % numWords - 32768);

    std::vector<float> out ((size_t) (numWords * numShifts));
    float* dest[] = { out.data() };
    b.convertToFloat (dest, 1, 0, numWords * numShifts);

    int wrong = 0;

    for (int i = 0; i < numWords * numShifts; ++i)
    {
        // The quotient is formed in double and rounded to float once, and the comparison below
        // allows no tolerance.
        const auto expected = (float) ((double) words[i] / (32767.0 * std::ldexp (1.0, i / numWords)));

        // The count goes up only on a mismatch, and just the first five are printed, so a broken
        // conversion doesn't flood the log with over a million lines.
        if (out[(size_t) i] != expected && ++wrong <= 5)
            ADD_FAILURE() << "word " << words[i] << " shift " << i / numWords << ": " << out[(size_t) i] << " instead of " << expected;
    }

    EXPECT_EQ (wrong, 0);

    // The same in runs too short for the eight-word steps.
    std::vector<float> shortRuns ((size_t) (numWords * numShifts));

    for (int shift = 0; shift < numShifts; ++shift)
        for (int start = shift * numWords; start < (shift + 1) * numWords; start += 7)
            mivo::convertWordsToFloat (words + start, shortRuns.data() + start, juce::jmin (7, (shift + 1) * numWords - start), shift);

    EXPECT_EQ (shortRuns, out);
}
