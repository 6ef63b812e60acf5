/*
 * Checks the block, frame and specs records that processing code receives, and how the shared
 * filter deals with more channels than it has states for. Block and frame records are views: they
 * hold pointers to the caller's samples, and writing through them changes those samples. The limit
 * of 16 channels is tested on two sides, as an error when specs are checked and as channels left
 * unfiltered when a wide block is rendered.
 */
#include "dsp_network/core/ProcessData.h"
#include "toolkit/dsp/MultiChannelFilter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scriptnode;

TEST(ProcessDataTest, BlockRecordReportsItsCountsAndChannels)
{
    float a[3] = { 1, 2, 3 }, b[3] = { 4, 5, 6 };
    float* channels[] = { a, b };
    ProcessDataDyn d(channels, 3, 2);

    EXPECT_EQ(d.getNumSamples(), 3);
    EXPECT_EQ(d.getNumChannels(), 2);
    EXPECT_EQ(d.getNumEvents(), 0);
    EXPECT_EQ(d.getChannel(1)[2], 6.0f);

    int visited = 0;
    d.forEachChannel([&](float* ch, int n) { visited += n; ch[0] = 0.0f; });
    // Two channels of three samples each: the callback gets the sample count per channel, not the
    // total.
    EXPECT_EQ(visited, 6);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(b[0], 0.0f);

    // A count without events is no count.
    d.setEvents(nullptr, 5);
    EXPECT_EQ(d.getNumEvents(), 0);
}

TEST(ProcessDataTest, FramesAreViewsOfTheirValues)
{
    float values[2] = { 0.5f, -0.5f };
    auto& frame = snex::Types::span<float, 2>::fromPointer(values);
    EXPECT_EQ(frame.size(), 2);

    for (auto& s : frame)
        s *= 2.0f;

    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], -1.0f);
}

TEST(ProcessDataTest, SpecsChecks)
{
    PrepareSpecs ps { 48000.0, 256, 2, nullptr };
    EXPECT_TRUE(ps.isValid());
    // The with functions return a changed copy. ps itself keeps its values, which the last check
    // relies on.
    EXPECT_FALSE(ps.withNumChannels(0).isValid());
    EXPECT_FALSE(ps.withBlockSize(0).isValid());
    EXPECT_EQ(ps.withNumChannels(4).numChannels, 4);
    EXPECT_EQ(ps.withNumChannels(2), ps);
}

TEST(ProcessDataTest, MoreThanSixteenChannelsAreRefusedAtPrepare)
{
    EXPECT_NO_THROW(snex::Types::throwIfTooManyChannels({ 48000.0, 256, 16, nullptr }));

    try
    {
        snex::Types::throwIfTooManyChannels({ 48000.0, 256, 17, nullptr });
        FAIL() << "17 channels must be refused";
    }
    catch (const Error& e)
    {
        // The error carries the limit and the requested count, so a message can name both.
        EXPECT_EQ(e, (Error { Error::ChannelMismatch, 16, 17 }));
    }
}

TEST(ProcessDataTest, WideBlocksKeepTheFilterStateOfTheFirstSixteenChannels)
{
    // The shared filter never indexes past its 16 channel states and does not reset itself on
    // every wide block: a filter that ran on 20 channels goes on smoothly.
    mivo::MultiChannelFilter<mivo::SimpleOnePoleSubType> filter;
    filter.setSampleRate(48000.0);
    filter.setFrequency(200.0);
    // Without smoothing the cutoff is fixed from the first sample, so the rise seen below comes
    // from the filter state alone.
    filter.setSmoothing(0.0);
    filter.reset();

    // Filters a block of ones and returns it. The filter is captured by reference, so two calls
    // act like two consecutive blocks of one signal.
    auto render = [&](int channels, int samples)
    {
        juce::AudioBuffer<float> buffer(channels, samples);

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, samples);

        mivo::FilterRenderData data(buffer);
        data.numSamples = samples;
        filter.render(data);
        return buffer;
    };

    const auto first = render(20, 64);
    const auto second = render(20, 64);

    // A one-pole low pass on a constant rises monotonically across blocks when nothing resets it.
    EXPECT_GT(second.getSample(0, 0), first.getSample(0, 63));
    // Channel 17 is past the 16 states, so it passes through unchanged and still holds the 1.0 it
    // was filled with.
    EXPECT_EQ(second.getSample(17, 10), 1.0f);
    EXPECT_EQ(filter.getNumChannels(), 16);
}
