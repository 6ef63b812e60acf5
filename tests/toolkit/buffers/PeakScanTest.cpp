#include "toolkit/buffers/PeakScan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <vector>

using namespace mivo;

// Every length around the vector widths and the short-run cut-over, at every start offset of a
// vector, with the extremes placed in the first, a middle and the last sample (the scalar tail).
TEST(PeakScan, GivesJucesMinimumMaximumAndMagnitudeForAnyLengthAlignmentAndPlace)
{
    juce::Random random(5);
    std::vector<float> storage(600);

    for (int length : { 0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 255, 512, 513 })
        for (int offset = 0; offset < 8; ++offset)
            for (int place : { 0, length / 2, length - 1 })
            {
                SCOPED_TRACE(testing::Message() << length << " samples from " << offset << ", extremes at " << place);

                for (auto& s : storage)
                    s = random.nextFloat() * 1.6f - 0.8f;

                float* d = storage.data() + offset;

                if (length > 0)
                {
                    d[place] = 0.95f;
                    d[(place + 1) % length] = length > 1 ? -0.97f : d[place];
                }

                const auto expected = juce::FloatVectorOperations::findMinAndMax(d, length);
                const auto range = peakScan::findMinAndMax(d, length);
                EXPECT_EQ(range.getStart(), expected.getStart());
                EXPECT_EQ(range.getEnd(), expected.getEnd());
                EXPECT_EQ(peakScan::findMaximum(d, length), juce::FloatVectorOperations::findMaximum(d, length));

                juce::AudioBuffer<float> b(1, juce::jmax(1, length));
                b.copyFrom(0, 0, d, juce::jmax(1, length));
                EXPECT_EQ(peakScan::findMagnitude(d, length), b.getMagnitude(0, 0, length));
            }
}
