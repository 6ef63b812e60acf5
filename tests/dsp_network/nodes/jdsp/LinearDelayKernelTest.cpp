#include "common/RealtimeGuard.h"
#include "dsp_network/nodes/jdsp/LinearDelayKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using scriptnode::jdsp::LinearDelayKernel;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace linear_delay_kernel_test
{
using JuceLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

struct DelayCase
{
    int maxDelay, numChannels, numSamples;
    bool moving;       // a new delay every sample, else one per block
    float lowest, highest; // the swing of the delay (past 0 and the maximum it is held)
};

std::vector<std::vector<float>> delayNoise(int numChannels, int numSamples)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<std::vector<float>> d((size_t) numChannels, std::vector<float>((size_t) numSamples));

    for (auto& ch : d)
        for (auto& s : ch)
            s = dist(rng);

    return d;
}

float delayAt(const DelayCase& c, int i)
{
    const auto t = 0.5f + 0.5f * std::sin(0.013f * (float) i);
    return c.lowest + (c.highest - c.lowest) * t;
}
} // namespace linear_delay_kernel_test

using linear_delay_kernel_test::DelayCase;
using linear_delay_kernel_test::JuceLine;
using linear_delay_kernel_test::delayAt;
using linear_delay_kernel_test::delayNoise;

// The kernel gives juce::dsp::DelayLine<float, Linear>'s samples with the delay moved every sample
// (push and pop per channel, as the node's frames run) and per block (process, as its blocks
// run), through the ring's wrap, at whole and fractional delays, at 0 and at the maximum, and
// with delays outside the line held at its ends; a reset and a new maximum clear both alike.
TEST(LinearDelayKernel, GivesTheSamplesOfJucesLinearDelayLine)
{
    const std::vector<DelayCase> cases {
        { 3, 1, 200, true, 0.0f, 3.0f },        // the smallest ring JUCE makes (4 samples)
        { 100, 2, 3000, true, 0.0f, 100.0f },   // 0 to the maximum, wrapping often
        { 100, 2, 3000, true, -20.0f, 130.0f }, // held at both ends
        { 2400, 2, 20000, true, 862.5f, 1537.25f },
        { 2400, 3, 20000, false, 10.0f, 2000.0f },
        { 47, 2, 5000, false, -5.0f, 60.0f },
        { 5, 3, 500, true, -1.0f, 6.0f },
    };

    constexpr int blockSize = 64;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "maximum " << c.maxDelay << ", " << c.numChannels << " channels, "
                                        << (c.moving ? "moving" : "per block") << ", " << c.lowest << " .. " << c.highest);
        const auto input = delayNoise(c.numChannels, c.numSamples);
        const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) blockSize, (juce::uint32) c.numChannels };

        JuceLine reference(c.maxDelay);
        reference.prepare(spec);
        LinearDelayKernel kernel, framed;

        for (auto* k : { &kernel, &framed })
        {
            k->setMaximumDelayInSamples(c.maxDelay);
            k->prepare(spec);
        }

        ASSERT_EQ(kernel.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());

        // Moving delays also run whole frames through pushAndPopFrame, as the node's frames do.
        auto expected = input, actual = input, actualFrames = input;

        for (int pass = 0; pass < 2; ++pass)
        {
            RealtimeGuard guard;

            for (int start = 0; start < c.numSamples; start += blockSize)
            {
                const int len = juce::jmin(blockSize, c.numSamples - start);

                if (c.moving)
                {
                    for (int i = start; i < start + len; ++i)
                    {
                        reference.setDelay(delayAt(c, i));
                        kernel.setDelay(delayAt(c, i));
                        framed.setDelay(delayAt(c, i));
                        ASSERT_EQ(kernel.getDelay(), reference.getDelay()) << i;

                        float frame[3] {};

                        for (int ch = 0; ch < c.numChannels; ++ch)
                            frame[ch] = actualFrames[(size_t) ch][(size_t) i];

                        if (c.numChannels == 1)
                            framed.pushAndPopFrame<1>(frame);
                        else if (c.numChannels == 2)
                            framed.pushAndPopFrame<2>(frame);
                        else
                            framed.pushAndPopFrame<3>(frame);

                        for (int ch = 0; ch < c.numChannels; ++ch)
                            actualFrames[(size_t) ch][(size_t) i] = frame[ch];

                        for (int ch = 0; ch < c.numChannels; ++ch)
                        {
                            reference.pushSample(ch, expected[(size_t) ch][(size_t) i]);
                            expected[(size_t) ch][(size_t) i] = reference.popSample(ch);
                            kernel.pushSample(ch, actual[(size_t) ch][(size_t) i]);
                            actual[(size_t) ch][(size_t) i] = kernel.popSample(ch);
                        }
                    }
                }
                else
                {
                    reference.setDelay(delayAt(c, start));
                    kernel.setDelay(delayAt(c, start));

                    for (auto* d : { &expected, &actual })
                    {
                        float* ptrs[4] {};

                        for (int ch = 0; ch < c.numChannels; ++ch)
                            ptrs[ch] = (*d)[(size_t) ch].data() + start;

                        juce::dsp::AudioBlock<float> block(ptrs, (size_t) c.numChannels, (size_t) len);
                        const juce::dsp::ProcessContextReplacing<float> context(block);

                        if (d == &expected)
                            reference.process(context);
                        else
                            kernel.process(context);
                    }
                }
            }

            EXPECT_EQ(guard.report(), RealtimeReport {});

            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < c.numSamples; ++i)
                {
                    ASSERT_EQ(actual[(size_t) ch][(size_t) i], expected[(size_t) ch][(size_t) i]) << "pass " << pass << ", channel " << ch << ", sample " << i;

                    if (c.moving)
                        ASSERT_EQ(actualFrames[(size_t) ch][(size_t) i], expected[(size_t) ch][(size_t) i]) << "frames, pass " << pass << ", channel " << ch << ", sample " << i;
                }

            // The second pass starts from cleared lines: a reset, or a new maximum, clears them.
            if (c.maxDelay % 2 == 0)
            {
                reference.reset();
                kernel.reset();
                framed.reset();
            }
            else
            {
                reference.setMaximumDelayInSamples(c.maxDelay);
                kernel.setMaximumDelayInSamples(c.maxDelay);
                framed.setMaximumDelayInSamples(c.maxDelay);
            }

            expected = actual = actualFrames = input;
        }
    }
}

// JUCE's line reads outside its buffer at a NaN delay; the kernel takes it as 0.
TEST(LinearDelayKernel, TakesANaNDelayAsZero)
{
    LinearDelayKernel kernel;
    kernel.setMaximumDelayInSamples(10);
    kernel.prepare({ 48000.0, 16, 1 });
    kernel.setDelay(4.0f);
    kernel.setDelay(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(kernel.getDelay(), 0.0f);
    kernel.pushSample(0, 0.75f);
    EXPECT_EQ(kernel.popSample(0), 0.75f);
}
