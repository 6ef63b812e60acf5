/*
 * Feeds sines and constant blocks through SamplerEnvelopeFilter and judges it by levels and sample
 * comparisons rather than by coefficients. The filter is prepared first, then given a stage count
 * or voice index, and process works in place on a start and a count. Which history a call
 * continues depends on the voice index set before it. The last test reaches the low-pass through
 * SamplerEnvelopeTable, where a curve supplies the cutoff.
 */
#include "sampler/sound/SamplerEnvelopeFilter.h"
#include "sampler/sound/SamplerEnvelopeTable.h"

#include "common/RealtimeGuard.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Peak 1, so an unfiltered sine has an RMS of about 0.707; the limits of 0.55 to 0.75 further down
// bracket that value.
juce::AudioSampleBuffer makeSine (double frequency, int numSamples, int numChannels = 2)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 44100.0));

    return b;
}

/** RMS of the second half, after the filter settled. */
float tailRms (const juce::AudioSampleBuffer& b)
{
    // With 8192 samples this measures 4096 to 8191, which keeps the start-up transient out of the
    // level.
    const int half = b.getNumSamples() / 2;
    // Reads channel 0 only; makeSine writes the same signal to each channel.
    return b.getRMSLevel (0, half, b.getNumSamples() - half);
}
} // namespace

TEST (SamplerEnvelopeFilter, CutsHighFrequenciesMoreWithEveryStage)
{
    struct Case { double cutoff; int stages; float minRms, maxRms; };
    // If one stage falls by 6 dB per octave, a 200 Hz cutoff leaves about 0.707 * 200 / 5000 =
    // 0.028 of the 5 kHz sine, and three stages leave about 0.00005.
    const Case cases[] = {
        { 20000.0, 1, 0.55f, 0.75f },  // a 5 kHz sine passes nearly untouched
        { 200.0, 1, 0.01f, 0.05f },
        { 200.0, 3, 0.0f, 0.0005f },
        { 1e9, 1, 0.55f, 0.75f },      // limited to 20 kHz
        { -5.0, 1, 0.0f, 0.005f },     // limited to 20 Hz
    };

    for (const auto& c : cases)
    {
        // A new filter for each case, so no history from the previous cutoff leaks into the level.
        SamplerEnvelopeFilter filter;
        filter.prepare (44100.0, 512, 2);
        filter.setNumActiveStages (c.stages);
        auto buffer = makeSine (5000.0, 8192);
        // The count of 0 has to stand for the whole buffer: with nothing filtered, the 200 Hz
        // cases would stay near 0.707 and break their upper limits.
        filter.process (c.cutoff, buffer, 0, 0);

        const float rms = tailRms (buffer);
        EXPECT_GE (rms, c.minRms) << c.cutoff << " Hz, " << c.stages;
        EXPECT_LE (rms, c.maxRms) << c.cutoff << " Hz, " << c.stages;
    }
}

TEST (SamplerEnvelopeFilter, VoicesKeepTheirOwnHistory)
{
    SamplerEnvelopeFilter filter;
    filter.prepare (44100.0, 64, 1);

    // A constant 1 is a step for a low-pass: from silence the output climbs towards 1, so the
    // first output sample shows how much history the voice had.
    juce::AudioSampleBuffer ones (1, 64);
    ones.clear();
    for (int i = 0; i < 64; ++i)
        ones.setSample (0, i, 1.0f);

    auto first = ones;
    filter.setVoiceIndex (3);
    filter.process (100.0, first, 0, 64);

    // Voice 7 starts from silence: its first block equals voice 3's first block.
    auto other = ones;
    filter.setVoiceIndex (7);
    filter.process (100.0, other, 0, 64);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (other.getSample (0, i), first.getSample (0, i)) << i;

    // Voice 3 goes on from where it stopped; after a reset of voice 3 it starts over.
    auto again = ones;
    filter.setVoiceIndex (3);
    filter.process (100.0, again, 0, 64);
    EXPECT_GT (again.getSample (0, 0), first.getSample (0, 0));

    // Voice 3 is still selected here, so the next block must start as low as its very first one.
    filter.reset();
    auto fresh = ones;
    filter.process (100.0, fresh, 0, 64);
    EXPECT_EQ (fresh.getSample (0, 0), first.getSample (0, 0));

    // Unprepared filters and ranges past the end leave the buffer alone.
    SamplerEnvelopeFilter unprepared;
    auto untouched = ones;
    unprepared.process (100.0, untouched, 0, 0);
    // Start 64 is the first index after the 64 samples, so there is nothing to process.
    filter.process (100.0, untouched, 64, 10);
    EXPECT_EQ (untouched.getSample (0, 10), 1.0f);
}

TEST (SamplerEnvelopeFilter, ProcessingNeitherAllocatesNorLocks)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the guard's hooks are not built into sanitizer builds";

    SamplerEnvelopeFilter filter;
    filter.prepare (44100.0, 512, 2);
    filter.setNumActiveStages (5);
    auto buffer = makeSine (3000.0, 512);

    {
        // The guard lives in its own scope after prepare and makeSine, because those may allocate;
        // voice changes and resets are inside, since they are checked too.
        RealtimeGuard guard;

        for (int voice = 0; voice < 8; ++voice)
        {
            filter.setVoiceIndex (voice);
            filter.reset();
            filter.process (500.0 + voice * 100.0, buffer, 0, 512);
            filter.setVoiceIndex (-1);
        }

        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    EXPECT_LT (buffer.getMagnitude (0, 512), 1.0f);
}

TEST (SamplerEnvelopeFilter, ALowPassEnvelopeFiltersABufferOffline)
{
    struct Host : public SamplerEnvelopeTable::Host
    {
        int getEnvelopeFileLength() const override { return 8192; }
        juce::Range<int> getEnvelopeSampleRange() const override { return { 0, 8192 }; }
        juce::Range<int> getEnvelopeLoopRange() const override { return {}; }
        void storeEnvelopeText (SamplerEnvelopeTable::Type, const juce::String&) override {}
    };

    auto text = [] (float y)
    {
        SampleLookupTable t;
        // Equal y at both ends makes a flat curve, so the cutoff stays constant and tailRms sees a
        // settled level.
        t.replaceCurvePoints (juce::Array<Table::CurvePoint> { Table::CurvePoint { 0.0f, y, 0.5f }, Table::CurvePoint { 1.0f, y, 0.5f } });
        return t.exportAsText();
    };

    Host host;
    SamplerEnvelopeTable closed (host, SamplerEnvelopeTable::LowPass, text (0.01f));
    SamplerEnvelopeTable open (host, SamplerEnvelopeTable::LowPass, text (1.0f));

    auto a = makeSine (6000.0, 8192);
    auto b = a;
    closed.processBuffer (a, 0);
    open.processBuffer (b, 0);

    EXPECT_LT (tailRms (a), 0.05f);
    EXPECT_GT (tailRms (b), 0.55f);
}
