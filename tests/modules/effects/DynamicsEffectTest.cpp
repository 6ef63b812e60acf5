/*
 * Checks a gate, a compressor and a limiter in one effect by rendering short test signals and
 * comparing the samples, meters and makeup gains with values worked out by hand. Tests build a
 * prepared effect through the factory, set attributes without notification and then render in
 * place, one block of at most 512 samples after another. The effect keeps its envelopes, lookahead
 * and pending switch between renders, so within a test the order of settings and buffers matters.
 * Exact comparisons are used where a path must not alter a sample, tolerances where an envelope
 * only approaches its target.
 */
#include <gtest/gtest.h>

#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/EffectTestHelpers.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
// The limiter test depends on this rate: one millisecond is 44.1 samples here, which gives the
// latency of 44 it expects.
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

using D = DynamicsEffect;

std::unique_ptr<D> createDynamics(ModuleTestController& mc)
{
    return createPreparedEffect<D>(mc, "Dynamics", "Dynamics1", rate, blockSize);
}

juce::AudioSampleBuffer constant(float value, int numSamples)
{
    return stereoConstant(value, value, numSamples);
}

juce::AudioSampleBuffer sine(float amplitude, float freq, int numSamples)
{
    return stereoSine(amplitude, freq, numSamples, rate);
}

/** Runs the effect through the master-effect block processing, block by block. */
void render(D& d, juce::AudioSampleBuffer& b)
{
    // Each view points into b, so the result replaces the input. The last view may be shorter than
    // a block: 44100 samples make 86 full blocks and one of 68.
    forEachBlock(b, blockSize, [&](juce::AudioSampleBuffer& view, int) { renderMaster(d, view); });
}

bool allFinite(const juce::AudioSampleBuffer& b)
{
    // A single infinity or NaN in either channel fails the buffer. A peak or magnitude check could
    // miss a NaN, because comparisons with NaN are false.
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite(b.getSample(c, i)))
                return false;

    return true;
}
} // namespace

TEST(DynamicsEffect, IsCreatedByTypeNameWithItsAttributesAndPassesAudioWhenNew)
{
    ModuleTestController mc;
    auto d = createDynamics(mc);
    // The factory helper returns null for an unknown type or a wrong class, so the test has to
    // stop here before d is dereferenced.
    ASSERT_NE(d, nullptr);

    EXPECT_EQ(d->getType().toString(), "Dynamics");
    EXPECT_EQ(d->getName(), "Dynamics");
    EXPECT_EQ(d->getNumParameters(), (int) D::numParameters);
    EXPECT_EQ(d->getIdentifierForParameterIndex(D::CompressorRatio).toString(), "CompressorRatio");
    EXPECT_EQ(d->getIdentifierForParameterIndex(D::LimiterMakeup).toString(), "LimiterMakeup");

    // Construction values of the sections, and the separate reset defaults.
    EXPECT_FLOAT_EQ(d->getAttribute(D::GateRelease), 100.0f);
    EXPECT_FLOAT_EQ(d->getDefaultValue(D::GateRelease), 40.0f);
    EXPECT_FLOAT_EQ(d->getAttribute(D::CompressorRatio), 1.0f);
    EXPECT_FLOAT_EQ(d->getAttribute(D::LimiterAttack), 1.0f);
    EXPECT_FLOAT_EQ(d->getDefaultValue(D::GateThreshold), -100.0f);

    auto input = sine(0.9f, 440.0f, 4096);
    auto b = input;
    render(*d, b);

    // Compared without a tolerance: a new effect may not even round a sample, so multiplying by a
    // gain that is merely close to 1 would fail.
    for (int i = 0; i < b.getNumSamples(); ++i)
        ASSERT_EQ(b.getSample(0, i), input.getSample(0, i));
}

TEST(DynamicsEffect, CompressorReachesItsStaticCurveAndMakeupFollowsThresholdAndRatio)
{
    ModuleTestController mc;
    auto d = createDynamics(mc);

    set(*d, D::CompressorEnabled, 1.0f);
    set(*d, D::CompressorThreshold, -20.0f);
    set(*d, D::CompressorRatio, 4.0f);

    // 20 dB over the threshold at 4:1 leaves 5 dB over: 15 dB of reduction.
    auto b = constant(1.0f, 44100);
    // One second of constant input gives the envelope time to settle; only the last sample is
    // compared with the static curve.
    render(*d, b);
    EXPECT_NEAR(b.getSample(0, 44099), std::pow(10.0f, -15.0f / 20.0f), 1e-3f);
    // The meter reads as a linear gain, not in decibels: 15 dB of reduction shows as about 0.178.
    EXPECT_NEAR(d->getAttribute(D::CompressorReduction), std::pow(10.0f, -15.0f / 20.0f), 2e-3f);

    set(*d, D::CompressorMakeup, 1.0f);
    // The makeup undoes the reduction of a full-scale signal: -20 dB at 4:1 loses 20 * (1 - 1/4) =
    // 15 dB, so the gain is about 5.62.
    EXPECT_NEAR(d->getCompressorMakeupGain(), std::pow(10.0f, 15.0f / 20.0f), 1e-4f);

    auto c = constant(1.0f, 4096);
    render(*d, c);
    // 0.178 of reduction times 5.62 of makeup brings full scale back to 1. The right channel is
    // read here, where the check before makeup read the left.
    EXPECT_NEAR(c.getSample(1, 4095), 1.0f, 2e-3f);

    // Ratio 1 never changes the signal, and its makeup is exactly 1 whatever the threshold.
    set(*d, D::CompressorRatio, 1.0f);
    EXPECT_EQ(d->getCompressorMakeupGain(), 1.0f);
}

TEST(DynamicsEffect, CompressorMeterFollowsEverySampleAtOneToOne)
{
    // At 1:1 every gain is 1, which the meter takes in sample by sample: up to 1, then its decay
    // and back, so an odd or even count of samples leaves it at 1 or at the decayed value.
    ModuleTestController mc;
    auto d = createDynamics(mc);
    set(*d, D::CompressorEnabled, 1.0f);
    set(*d, D::CompressorThreshold, -32.8f);
    set(*d, D::CompressorRatio, 1.0f);

    // The model starts from the effect's own reading, so the test does not depend on the meter's
    // initial value.
    float meter = d->getAttribute(D::CompressorReduction);

    // Odd and even lengths are mixed, all within the prepared 512 samples, and each is rendered as
    // a single block. The meter must carry over from one length to the next.
    for (int n : { 511, 1, 64, 300, 129, 2 })
    {
        auto b = sine(0.7f, 330.0f, n);
        const auto input = b;
        renderMaster(*d, b);

        // From 1, two samples give 0.9999 and then 1 again. The model repeats the same float steps
        // in the same order, which is what lets the next check demand equality.
        for (int i = 0; i < n; ++i)
            meter = meter < 1.0f ? 1.0f : meter * 0.9999f;

        EXPECT_EQ(d->getAttribute(D::CompressorReduction), meter) << n;

        for (int i = 0; i < n; ++i)
            ASSERT_EQ(b.getSample(0, i), input.getSample(0, i)) << n << " " << i;
    }
}

TEST(DynamicsEffect, StoredRatiosAndThresholdsNeverGiveInfOrNaN)
{
    ModuleTestController mc;

    // One stored state and the ratio expected after restoring it. With dropRatio set the key is
    // removed again after being written, so ratio has no effect in that case.
    struct Case
    {
        const char* what;
        bool dropRatio;
        float ratio;
        float limiterThreshold;
        float expectedRatio;
    };

    const Case cases[] = {
        { "state without the ratio key", true, 0.0f, -6.0f, 1.0f },
        { "ratio 0", false, 0.0f, -6.0f, 1.0f },
        { "negative ratio", false, -3.0f, -6.0f, 1.0f },
        { "limiter at -100 dB", false, 4.0f, -100.0f, 4.0f },
        { "limiter far below -100 dB", false, 4.0f, -1000.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto source = createDynamics(mc);
        set(*source, D::CompressorEnabled, 1.0f);
        set(*source, D::CompressorThreshold, -30.0f);
        set(*source, D::CompressorMakeup, 1.0f);
        set(*source, D::LimiterEnabled, 1.0f);
        set(*source, D::LimiterMakeup, 1.0f);

        // The odd values are written into the exported tree instead of being set as attributes, so
        // they reach the effect only through the restore.
        auto state = source->exportAsValueTree();
        state.setProperty("CompressorRatio", c.ratio, nullptr);
        state.setProperty("LimiterThreshold", c.limiterThreshold, nullptr);

        if (c.dropRatio)
            state.removeProperty("CompressorRatio", nullptr);

        // A second effect receives the state, so nothing left in the source can hide a value that
        // was not restored.
        auto d = createDynamics(mc);
        d->restoreFromValueTree(state);
        // A missing ratio, 0 and -3 all read back as 1, while a valid 4 is kept.
        EXPECT_FLOAT_EQ(d->getAttribute(D::CompressorRatio), c.expectedRatio);
        EXPECT_TRUE(std::isfinite(d->getCompressorMakeupGain()));
        EXPECT_TRUE(std::isfinite(d->getLimiterMakeupGain()));

        auto b = sine(0.8f, 200.0f, 8192);
        // Zeroes samples 4096 to 6143, so the level falls to exactly 0 and rises again during one
        // render. The magnitude checks further down stop at 4096 to stay clear of this gap.
        juce::FloatVectorOperations::clear(b.getWritePointer(0, 4096), 2048); // silence inside
        juce::FloatVectorOperations::clear(b.getWritePointer(1, 4096), 2048);
        render(*d, b);
        EXPECT_TRUE(allFinite(b));

        // After the restore's switching block: a limiter to nothing passes silence.
        if (c.limiterThreshold <= -100.0f)
            EXPECT_EQ(b.getMagnitude(0, blockSize, 4096 - blockSize), 0.0f);
        else
            EXPECT_GT(b.getMagnitude(0, blockSize, 4096 - blockSize), 0.01f);
    }
}

TEST(DynamicsEffect, LimiterHoldsTheThresholdWithItsLookaheadAndMakeup)
{
    ModuleTestController mc;
    auto d = createDynamics(mc);

    set(*d, D::LimiterThreshold, -6.0f);
    set(*d, D::LimiterEnabled, 1.0f);
    // Changing the switch only marks it as pending; the next rendered block does the crossfade and
    // clears the mark.
    EXPECT_TRUE(d->isLimiterSwitchPending());

    // The switching block crossfades; afterwards the limiter alone runs.
    auto first = constant(0.0f, 8 * blockSize);
    render(*d, first);
    EXPECT_FALSE(d->isLimiterSwitchPending());

    // A sample below the threshold comes out unchanged, one lookahead (1 ms) later.
    const int latency = d->getLimiterLatency();
    EXPECT_EQ(latency, 44);

    auto impulse = constant(0.0f, blockSize);
    impulse.setSample(0, 0, 0.25f);
    impulse.setSample(1, 0, 0.25f);
    // 0.25 lies below the threshold of about 0.501, so the limiter has no gain to take away and
    // the impulse shows the delay alone.
    render(*d, impulse);
    EXPECT_NEAR(impulse.getSample(0, latency), 0.25f, 1e-6f);
    // Nothing may appear at the input position, which would mean that undelayed signal is still
    // mixed in after the crossfade.
    EXPECT_EQ(impulse.getSample(0, 0), 0.0f);

    // A full-scale signal settles at the threshold; makeup lifts it back by 6 dB.
    auto loud = constant(1.0f, 8192);
    render(*d, loud);
    const float threshold = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR(loud.getSample(0, 8191), threshold, 1e-4f);
    // Covers samples 1024 to 8023, after the onset, and bounds the peak there, so an overshoot
    // between start and end would be caught too.
    EXPECT_LE(loud.getMagnitude(0, 1024, 7000), threshold + 1e-4f);

    set(*d, D::LimiterMakeup, 1.0f);
    EXPECT_NEAR(d->getLimiterMakeupGain(), std::pow(10.0f, 6.0f / 20.0f), 1e-5f);
    auto made = constant(1.0f, 4096);
    render(*d, made);
    // The limited level of about 0.501 times the makeup of about 1.995 gives 1.
    EXPECT_NEAR(made.getSample(0, 4095), 1.0f, 1e-3f);
}

TEST(DynamicsEffect, LimiterSwitchCrossfadesOnlyWhenTheSwitchReallyChanged)
{
    ModuleTestController mc;
    auto d = createDynamics(mc);

    // On and back on before a block: the second set clears the pending flag.
    set(*d, D::LimiterEnabled, 1.0f);
    set(*d, D::LimiterEnabled, 1.0f);
    EXPECT_FALSE(d->isLimiterSwitchPending());

    // Switching off crossfades the delayed limited signal into the dry one across one block.
    auto warm = constant(0.5f, 2048);
    render(*d, warm);
    set(*d, D::LimiterEnabled, 0.0f);
    ASSERT_TRUE(d->isLimiterSwitchPending());

    auto b = constant(0.5f, blockSize);
    render(*d, b);
    // The delayed and the dry signal are both 0.5 here, so a dip at either end of the block would
    // show that one side of the fade is missing or silent.
    EXPECT_NEAR(b.getSample(0, 0), 0.5f, 1e-3f);
    EXPECT_NEAR(b.getSample(0, blockSize - 1), 0.5f, 1e-3f);

    // Later blocks pass undelayed and untouched.
    auto after = sine(0.5f, 300.0f, blockSize);
    auto expected = after;
    render(*d, after);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(after.getSample(0, i), expected.getSample(0, i));
}

TEST(DynamicsEffect, GateAtItsConstructionValuesClosesBelowFullScaleAndOpensWithAttack)
{
    ModuleTestController mc;
    auto d = createDynamics(mc);
    set(*d, D::GateEnabled, 1.0f);

    auto quiet = sine(0.5f, 440.0f, 4096);
    render(*d, quiet);
    // The whole buffer is measured from its first sample, so the gate has to start closed and may
    // not let the onset through. The tiny bound leaves room for a residue that is not exactly 0.
    EXPECT_LT(quiet.getMagnitude(0, 4096), 1e-20f);

    // -100 dB makes the threshold 0: any non-zero sample opens the gate, from 0 along the attack.
    set(*d, D::GateThreshold, -100.0f);
    auto open = constant(0.5f, 4096);
    render(*d, open);
    // Below 0.05 from an input of 0.5 means a gain under 0.1 on the first sample, so the gate may
    // not jump open.
    EXPECT_LT(open.getSample(0, 0), 0.05f);
    EXPECT_NEAR(open.getSample(0, 4095), 0.5f, 1e-4f);
    // The gate's meter is a gain as well: 1 stands for fully open, not for full reduction.
    EXPECT_NEAR(d->getAttribute(D::GateReduction), 1.0f, 2e-4f);
}

TEST(DynamicsEffect, StateRoundTripKeepsEverySavedKey)
{
    ModuleTestController mc;
    auto d = createDynamics(mc);

    // Only settable parameters are listed. The reduction readings are results of rendering, and
    // the check on GateReduction below makes sure that one does not enter the state.
    const std::pair<int, float> values[] = {
        { D::GateEnabled, 1.0f },        { D::GateThreshold, -40.0f },    { D::GateAttack, 3.0f },
        { D::GateRelease, 70.0f },       { D::CompressorEnabled, 1.0f },  { D::CompressorThreshold, -32.8f },
        { D::CompressorRatio, 2.5f },    { D::CompressorAttack, 12.0f },  { D::CompressorRelease, 90.0f },
        { D::LimiterEnabled, 1.0f },     { D::LimiterThreshold, -10.9f }, { D::LimiterAttack, 2.0f },
        { D::LimiterRelease, 30.0f },    { D::CompressorMakeup, 1.0f },   { D::LimiterMakeup, 1.0f },
    };

    for (auto [i, v] : values)
        set(*d, i, v);

    const auto state = d->exportAsValueTree();
    EXPECT_FALSE(state.hasProperty("GateReduction"));

    auto copy = createDynamics(mc);
    copy->restoreFromValueTree(state);

    for (auto [i, v] : values)
    {
        // Checking the key as well as the value catches a parameter that was never saved but
        // happens to match in the new effect.
        EXPECT_TRUE(state.hasProperty(d->getIdentifierForParameterIndex(i)));
        EXPECT_NEAR(copy->getAttribute(i), v, 1e-4f) << d->getIdentifierForParameterIndex(i).toString();
    }
}
