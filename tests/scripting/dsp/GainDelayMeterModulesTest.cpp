/*
 * Runs the gain, smoothing, delay and peak meter modules on known blocks of samples and compares
 * the results with values worked out in the test. Most tests build a ModuleRig from a module id,
 * write parameters with set, send one or two channels through process and look at the returned
 * channels or at get. A rig's module keeps its running state (gain, filter memory, delay line,
 * levels) between process calls, so the order of blocks is part of what is expected, and a case
 * that needs a clean start builds its own rig. SignalSmoother and the delay's value conversion are
 * also called directly, without a rig.
 */
#include "tests/scripting/dsp/DspModuleRig.h"

#include "scripting/dsp/modules/Delay.h"
#include "scripting/dsp/modules/PeakMeter.h"
#include "scripting/dsp/modules/SignalSmoother.h"
#include "scripting/dsp/modules/SmoothedGainer.h"

#include <limits>

using namespace mivo;
using namespace mivo::test;
using namespace mivo::ScriptingDsp;

namespace
{
Samples sine1k(int n, double sampleRate = 44100.0)
{
    return generate(n, [=](int i) { return (float) std::sin(juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate); });
}

/** The one-pole of the engine's smoother, in its own single-precision steps. */
Samples referenceSmoothing(const Samples& input, float milliseconds, float sampleRate, float start)
{
    // At 50 ms and 44100 Hz the exponent is -6.2831855 * 20 / 44100 = -0.0028495, so x is about
    // 0.99715 and a0 about 0.00285. The time must be positive here: a negative one would make x
    // greater than 1 and the output would grow.
    const float x = std::exp(-6.2831855f * (1000.0f / milliseconds) / sampleRate);
    // b0 carries the minus sign, so the loop's y * b0 is subtracted and the step amounts to v * a0
    // + y * x.
    const float a0 = 1.0f - x, b0 = -x;
    float y = start;
    Samples out;

    for (float v : input)
        out.push_back(y = v * a0 - y * b0);

    return out;
}
} // namespace

TEST(SmoothedGainerModule, FastModeRisesFromZeroByAFixedOnePole)
{
    ModuleRig rig("smoothed_gainer");
    const auto out = rig.process(constant(512, 1.0f), constant(512, 1.0f));

    // The gain starts at 0, so the first output is the bare coefficient. It is 1 - 0.99f in single
    // precision, which is not the same float as 0.01f; the comparison is exact and would notice
    // the difference.
    EXPECT_EQ((double) out[0][0], 0.009999990463256836);

    float g = 0.0f;
    // The lambda carries the running gain in g, so each value depends on the one before it and
    // generate has to call it in index order.
    const auto expected = generate(512, [&](int) { return g = 0.99f * g + 0.009999990463256836f * 1.0f; });
    expectSamples(out[0], expected, "left");
    expectSamples(out[1], expected, "right");

    // The running gain goes on from block to block.
    const auto next = rig.process(constant(4, 1.0f))[0];
    EXPECT_EQ(next[0], 0.99f * expected.back() + 0.009999990463256836f);
}

TEST(SmoothedGainerModule, WithoutFastModeTheSmootherOrTheGainApplies)
{
    {
        // No smoothing: exactly half of a 1 kHz sine.
        ModuleRig rig("smoothed_gainer");
        rig.set(SmoothedGainer::FastMode, 0.0);
        rig.set(SmoothedGainer::SmoothingTime, 0.0);
        rig.set(SmoothedGainer::Gain, 0.5);
        EXPECT_EQ(rig.get(SmoothedGainer::FastMode), 0.0);

        const auto input = sine1k(512);
        const auto out = rig.process(input, input);
        // Halving a float of this size loses no bits, so the expected samples can be compared with
        // the module's without a rounding allowance.
        const auto expected = generate(512, [&](int i) { return input[(size_t) i] * 0.5f; });
        expectSamples(out[0], expected, "left");
        expectSamples(out[1], expected, "right");

        // Three channels are left alone.
        const auto a = makeBuffer(input), b = makeBuffer(input), c = makeBuffer(input);
        const juce::var three(juce::Array<juce::var> { a, b, c });
        // Gain is still 0.5, so a third channel that had been processed would come back at half
        // its level. Equality with the input shows that it was not.
        expectRealtimeSafe([&] { rig.instance->processBlock(three); });
        expectSamples(samplesOf(c), input, "third channel");
    }

    {
        // 50 ms: from the smoother's running value 1 towards 0.5.
        ModuleRig rig("smoothed_gainer");
        rig.set(SmoothedGainer::FastMode, 0.0);
        rig.set(SmoothedGainer::SmoothingTime, 50.0);
        rig.set(SmoothedGainer::Gain, 0.5);
        const auto out = rig.process(constant(512, 1.0f))[0];
        // The input signal is a constant 1, so the output is the gain itself. That is why the
        // reference smooths a constant 0.5, the target gain, and not the signal; its first value
        // is 0.5 * 0.00285 + 0.99715, about 0.9986.
        expectSamples(out, referenceSmoothing(constant(512, 0.5f), 50.0f, 44100.0f, 1.0f), "smoothed gain");

        // TargetValue sets the running value: the gain starts again from there.
        rig.set(SmoothedGainer::TargetValue, 0.0);
        EXPECT_EQ(rig.get(SmoothedGainer::TargetValue), 0.0);
        // The gain still heads for 0.5, only its starting point has moved to 0. Without the write
        // it would have gone on from about 0.616, where the previous 512 samples left it.
        const auto restarted = rig.process(constant(512, 1.0f))[0];
        expectSamples(restarted, referenceSmoothing(constant(512, 0.5f), 50.0f, 44100.0f, 0.0f), "from the target value");
    }
}

TEST(SmootherModule, FiltersEachChannelWithItsTime)
{
    struct Case
    {
        const char* what;
        float milliseconds;
        // False where the output has to equal the input because the time is zero or negative.
        bool changes;
    };

    const Case cases[] = {
        { "100 ms", 100.0f, true },        { "5 ms", 5.0f, true },
        { "0 leaves the signal", 0.0f, false }, { "negative leaves the signal", -20.0f, false },
    };

    for (const auto& c : cases)
    {
        // A new rig for each time, because the reference starts its filter memory at 0.
        ModuleRig rig("smoother");
        rig.set(0, c.milliseconds);
        // The time reads back as it was written, even -20; switching the filter off does not alter
        // the stored value.
        EXPECT_EQ(rig.get(0), c.milliseconds);

        const auto left = constant(512, 1.0f);
        const auto right = sine1k(512);
        const auto out = rig.process(left, right);

        // The two channels carry different signals and each must match a reference run on its own
        // input, so filter memory shared between them would show up here.
        expectSamples(out[0], c.changes ? referenceSmoothing(left, c.milliseconds, 44100.0f, 0.0f) : left, c.what);
        expectSamples(out[1], c.changes ? referenceSmoothing(right, c.milliseconds, 44100.0f, 0.0f) : right, c.what);
    }

    ModuleRig rig("smoother");
    rig.set(0, 100.0);
    // The first output for an input of 1 is a0 itself: 1 - exp(-6.2831855 * 10 / 44100) =
    // 0.0014237.
    EXPECT_NEAR(rig.process(constant(4, 1.0f))[0][0], 0.0014237, 1.0e-6);

    // A time that is no number switches the module's smoothing off rather than making it NaN.
    SignalSmoother direct;
    direct.prepareToPlay(44100.0, 512);
    direct.setParameter(0, std::numeric_limits<float>::quiet_NaN());
    Samples data = constant(16, 0.75f);
    float* channels[] = { data.data() };
    // The block is filtered in place, so data holds the result; a NaN coefficient would have
    // spread to all of its samples.
    direct.processBlock(channels, 1, 16);
    expectSamples(data, constant(16, 0.75f), "NaN time");
}

TEST(DelayModule, DelaysTheChannelsInPlaceByWholeSamples)
{
    struct Case
    {
        float value;
        int samples;
    };

    // The fraction is cut off (3.9 gives 3) and the result stays within 0 to 65535. NaN and
    // infinity need an answer before the cast, since converting them to int is undefined in C++.
    const Case cases[] = {
        { 3.0f, 3 },      { 3.9f, 3 },        { 0.0f, 0 },     { -5.0f, 0 }, { 70000.0f, 65535 }, { 65535.0f, 65535 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 65535 },
    };

    for (const auto& c : cases)
        EXPECT_EQ(Delay::toDelaySamples(c.value), c.samples) << c.value;

    ModuleRig rig("delay");
    rig.set(0, 3.0);
    EXPECT_EQ(rig.get(0), 3.0);

    // Past the crossfade to the new delay, 1 2 3 4 5 come out three samples later.
    for (int i = 0; i < 4; ++i)
        rig.process(constant(512, 0.0f), constant(512, 0.0f));

    // Five samples go in and only 1 and 2 come out; 3, 4 and 5 stay in the delay line and are the
    // first output of the next block.
    const auto out = rig.process({ 1, 2, 3, 4, 5 }, { -1, -2, -3, -4, -5 });
    expectSamples(out[0], { 0, 0, 0, 1, 2 }, "left");
    expectSamples(out[1], { 0, 0, 0, -1, -2 }, "right");

    // A block longer than the prepared size is delayed whole: nothing is sized by the block.
    const auto ramp = generate(2048, [](int i) { return (float) i; });
    const auto longer = rig.process(ramp)[0];
    // Samples 0 to 2 are the 3, 4 and 5 left over from the block before, then the ramp follows
    // three samples late: index 3 gives 0, index 4 gives 1.
    expectSamples(longer, generate(2048, [](int i) { return i < 3 ? (float) (3 + i) : (float) (i - 3); }), "longer block");
}

TEST(DelayModule, SeventyThousandSamplesAreClampedToTheLongestDelay)
{
    ModuleRig rig("delay", 44100.0, 4096);
    rig.set(0, 70000.0);
    // The parameter reads back unclamped; the limit acts only on the delay length derived from it.
    EXPECT_EQ(rig.get(0), 70000.0);

    // Past the crossfade of 1024 samples an impulse comes out 65,535 samples later.
    for (int i = 0; i < 2; ++i)
        rig.process(constant(4096, 0.0f));

    int found = -1;

    // 17 blocks are 69632 samples. The impulse is due at 15 * 4096 + 4095 = 65535, the last sample
    // of the sixteenth block, and the seventeenth shows that nothing follows it.
    for (int block = 0; block < 17; ++block)
    {
        const auto out = rig.process(block == 0 ? generate(4096, [](int i) { return i == 0 ? 1.0f : 0.0f; }) : constant(4096, 0.0f))[0];

        for (int i = 0; i < 4096; ++i)
            if (out[(size_t) i] != 0.0f)
            {
                // Fails on a second non-zero sample, so the impulse may come out only once; the
                // next check wants it at full level.
                EXPECT_EQ(found, -1);
                EXPECT_EQ(out[(size_t) i], 1.0f);
                found = block * 4096 + i;
            }
    }

    EXPECT_EQ(found, 65535);
}

TEST(PeakMeterModule, LevelsFollowPeaksAndReleaseByBlock)
{
    ModuleRig rig("peak_meter");
    // The peak is a single negative sample inside the block, so the meter has to use absolute
    // values and look at more than the block's ends.
    const auto half = generate(512, [](int i) { return i == 100 ? -0.5f : 0.25f * (float) std::sin(i * 0.1); });

    struct Step
    {
        const char* what;
        Samples left, right;
        float peakLeft, peakRight;
    };

    // The steps share one rig and build on each other. In the third, the left level would have
    // released to 0.15 * 0.3 = 0.045, so the new peak 0.1 wins, while the silent right falls to
    // 0.0375 * 0.3 = 0.01125. The fourth shows that levels above 1 are not clipped.
    const Step steps[] = {
        { "a peak of 0.5", half, constant(512, 0.125f), 0.5f, 0.125f },
        { "a silent block releases by 0.3", constant(512, 0.0f), constant(512, 0.0f), 0.15f, 0.0375f },
        { "a lower peak above the release", constant(512, 0.1f), constant(512, 0.0f), 0.1f, 0.01125f },
        { "a higher peak at once", constant(512, 0.75f), constant(512, 1.5f), 0.75f, 1.5f },
    };

    for (const auto& s : steps)
    {
        const auto out = rig.process(s.left, s.right);
        expectSamples(out[0], s.left, "the signal is not changed");
        EXPECT_FLOAT_EQ((float) rig.get(PeakMeter::PeakLevelLeft), s.peakLeft) << s.what;
        EXPECT_FLOAT_EQ((float) rig.get(PeakMeter::PeakLevelRight), s.peakRight) << s.what;
        EXPECT_EQ(rig.get(PeakMeter::RMSLevelLeft), 0.0) << "RMS is off";
    }

    // Stereo mode off: the right levels keep their values.
    rig.set(PeakMeter::StereoMode, 0.0);
    // Both channels are silent, but only the left releases: 0.75 * 0.3 = 0.225.
    rig.process(constant(512, 0.0f), constant(512, 0.0f));
    EXPECT_FLOAT_EQ((float) rig.get(PeakMeter::PeakLevelLeft), 0.225f);
    EXPECT_FLOAT_EQ((float) rig.get(PeakMeter::PeakLevelRight), 1.5f);

    // Enabling RMS clears its levels; a constant 0.5 has an RMS of 0.5, released by 0.5 per block.
    rig.set(PeakMeter::StereoMode, 1.0);
    rig.set(PeakMeter::EnableRMS, 1.0);
    rig.process(constant(512, 0.5f), constant(512, -0.25f));
    EXPECT_FLOAT_EQ((float) rig.get(PeakMeter::RMSLevelLeft), 0.5f);
    EXPECT_FLOAT_EQ((float) rig.get(PeakMeter::RMSLevelRight), 0.25f);
    rig.process(constant(512, 0.0f), constant(512, 0.0f));
    EXPECT_FLOAT_EQ((float) rig.get(PeakMeter::RMSLevelLeft), 0.25f);

    // Setting EnablePeak clears the peak levels.
    rig.set(PeakMeter::EnablePeak, 1.0);
    // Peaks were already being measured before this write, so it is the write itself that clears
    // the levels.
    EXPECT_EQ(rig.get(PeakMeter::PeakLevelLeft), 0.0);
    EXPECT_EQ(rig.get(PeakMeter::EnablePeak), 1.0);
    EXPECT_EQ(rig.get(PeakMeter::EnableRMS), 1.0);
}

TEST(PeakMeterModule, ReleaseScalesWithTheBlockAndDecayFactorsStayInRange)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        float decay;
        double expectedMultiplier;
    };

    // The decay factor applies to 512 samples at 44100 Hz and is raised to the power (blockSize /
    // 512) * (44100 / sampleRate) for other blocks. Half a block gives the square root of 0.3,
    // about 0.548, and 48000 Hz gives 0.3 to the power 0.91875, about 0.331.
    const Case cases[] = {
        { 44100.0, 512, 0.3f, 0.3 },
        { 44100.0, 256, 0.3f, std::sqrt(0.3) },
        { 48000.0, 512, 0.3f, std::pow(0.3, 44100.0 / 48000.0) },
        { 44100.0, 512, 2.0f, 1.0 },  // above 1 the level would grow
        { 44100.0, 512, -1.0f, 0.0 }, // below 0 the release is no number
    };

    for (const auto& c : cases)
    {
        ModuleRig rig("peak_meter", c.sampleRate, c.blockSize);
        rig.set(PeakMeter::PeakDecayFactor, c.decay);
        // The first block sets the level to 0.8 and the silent one releases it exactly once, so
        // the reading is 0.8 times the multiplier.
        rig.process(constant(c.blockSize, 0.8f));
        rig.process(constant(c.blockSize, 0.0f));
        EXPECT_NEAR(rig.get(PeakMeter::PeakLevelLeft), 0.8 * c.expectedMultiplier, 1.0e-6) << c.sampleRate << " " << c.decay;
    }
}
