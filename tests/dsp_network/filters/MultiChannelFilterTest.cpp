/*
 * Checks MultiChannelFilter and its subtypes from the outside, against worked numbers, JUCE's own
 * coefficient designs, or a second filter fed the same input. The usual path is to set channels,
 * sample rate and mode, set the targets, process some audio, then read back the current values or
 * the samples. Targets can be read straight after a setter, whereas the current frequency moves as
 * blocks or frames are processed. Tests that compare two filters give both the same settings and
 * random input, so a mismatch can come only from the path through the code.
 */
#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
using Svf = MultiChannelFilter<StateVariableFilterSubType>;

/** A filter prepared as the node does at 44.1 kHz with the default 30 ms smoothing. */
void prepareSmoothed(Svf& filter, double sr = 44100.0)
{
    // Smoothing, frequency, Q and gain are left alone, so callers start from the filter's own 1000
    // Hz, and a smoothing time set before this call stays in force.
    filter.resetForChannels(1);
    filter.setSampleRate(sr);
    filter.setType(0);
}

// Processes silence, because callers look at the frequency and coefficients and not at the audio.
// The default modulation values 1.0 and 0.0 leave the frequency at its ramped value.
void renderBlock(Svf& filter, int numSamples = 16, double freqMod = 1.0, double bipolar = 0.0)
{
    std::vector<float> samples((size_t) numSamples, 0.0f);
    float* channels[] = { samples.data() };
    juce::AudioBuffer<float> buffer(channels, 1, numSamples);
    FilterRenderData data(buffer);
    data.freqModValue = freqMod;
    data.bipolarDelta = bipolar;
    filter.render(data);
}
} // namespace

TEST(MultiChannelFilter, SettersLimitTheirValues)
{
    struct Case
    {
        double frequency, q, gain;
        double expectedFrequency, expectedQ, expectedGain;
    };

    // One value below, above and inside the limits for each setter, with gain starting above its
    // range. NaN must land on the lower limit: a NaN that got through would spread into the
    // coefficients and the filter state.
    const Case cases[] = {
        { 5.0, 0.0, 25.0, 20.0, 0.3, 18.0 },
        { 30000.0, 50.0, -30.0, 20000.0, 9.999, -18.0 },
        { 440.0, 2.5, 0.5, 440.0, 2.5, 0.5 },
        { std::nan(""), std::nan(""), std::nan(""), 20.0, 0.3, -18.0 },
    };

    for (const auto& c : cases)
    {
        Svf filter;
        filter.setFrequency(c.frequency);
        filter.setQ(c.q);
        filter.setGain(c.gain);
        EXPECT_EQ(filter.getTargetFrequency(), c.expectedFrequency);
        EXPECT_EQ(filter.getTargetQ(), c.expectedQ);
        EXPECT_EQ(filter.getTargetGain(), c.expectedGain);
    }
}

TEST(MultiChannelFilter, BlockUpdatesTakeOneLinearRampStepEach)
{
    Svf filter;
    prepareSmoothed(filter);
    EXPECT_EQ(filter.getRampLengthInSteps(), 20); // floor(44100 / 64 * 0.03)

    renderBlock(filter);
    EXPECT_NEAR(filter.getCurrentFrequency(), 1000.0, 1.0e-9);

    // 1000 Hz of distance over 20 steps is 50 Hz a block: 1050 after the first, 1500 after the
    // tenth, 2000 after the twentieth.
    filter.setFrequency(2000.0);

    for (int step = 1; step <= 20; ++step)
    {
        renderBlock(filter, step % 2 ? 7 : 512); // the block length does not matter
        EXPECT_NEAR(filter.getCurrentFrequency(), 1000.0 + 50.0 * step, 1.0e-9) << step;
    }

    // One block past the end must hold the target and not run on to 2050.
    renderBlock(filter);
    EXPECT_NEAR(filter.getCurrentFrequency(), 2000.0, 1.0e-9);
}

TEST(MultiChannelFilter, SameTargetDoesNotRestartARamp)
{
    Svf filter;
    prepareSmoothed(filter);
    filter.setFrequency(3000.0);

    for (int i = 0; i < 5; ++i)
        renderBlock(filter);

    // From 1000 to 3000 Hz in 20 steps is 100 Hz a block, so five blocks have reached 1500. A ramp
    // restarted here would spread the remaining 1500 Hz over 20 new steps and move by 75, not 100.
    const double before = filter.getCurrentFrequency();
    filter.setFrequency(3000.0);
    renderBlock(filter);
    EXPECT_NEAR(filter.getCurrentFrequency() - before, 100.0, 1.0e-9);
}

TEST(MultiChannelFilter, FramePathUpdatesEvery64Frames)
{
    Svf filter;
    prepareSmoothed(filter);
    filter.setFrequency(2000.0);
    float frame[1] = { 0.0f };

    filter.processFrame(frame, 1); // a fresh filter updates at its first frame
    EXPECT_NEAR(filter.getCurrentFrequency(), 1050.0, 1.0e-9);

    // Frames 2 to 64 belong to the interval opened by the first frame and leave the value alone.
    // Frame 65 takes the second step.
    for (int i = 1; i < 64; ++i)
        filter.processFrame(frame, 1);

    EXPECT_NEAR(filter.getCurrentFrequency(), 1050.0, 1.0e-9);
    filter.processFrame(frame, 1);
    EXPECT_NEAR(filter.getCurrentFrequency(), 1100.0, 1.0e-9);

    // The whole ramp takes 20 × 64 frames.
    for (int i = 0; i < 18 * 64; ++i)
        filter.processFrame(frame, 1);

    // Two steps were done at frame 65 and the other 18 follow at intervals of 64 frames, the last
    // one on the final frame of the loop: 1100 + 18 · 50 = 2000.
    EXPECT_NEAR(filter.getCurrentFrequency(), 2000.0, 1.0e-9);
}

TEST(MultiChannelFilter, ZeroSmoothingJumpsAndSmoothingReprepares)
{
    Svf filter;
    filter.setSmoothing(0.0); // before any prepare: re-prepares at 44.1 kHz
    EXPECT_EQ(filter.getSampleRate(), 44100.0);
    EXPECT_EQ(filter.getRampLengthInSteps(), 0);

    filter.setType(0);
    filter.setFrequency(5000.0);
    renderBlock(filter);
    EXPECT_NEAR(filter.getCurrentFrequency(), 5000.0, 1.0e-9);

    // 44100 / 64 · 0.1 is 68.9, which is cut to 68 and not rounded to 69.
    filter.setSmoothing(0.1);
    EXPECT_EQ(filter.getRampLengthInSteps(), 68); // floor(44100 / 64 * 0.1)
}

TEST(MultiChannelFilter, ModulationChangesTheHandedValuesButNotTheTargets)
{
    Svf filter;
    // prepareSmoothed does not touch the smoothing time, so this zero still holds and a render
    // shows the modulated frequency at once.
    filter.setSmoothing(0.0);
    prepareSmoothed(filter);

    // The factor scales the distance above the 20 Hz limit, not the frequency itself: 20 + (1000 −
    // 20) · 0.5 = 510.
    renderBlock(filter, 16, 0.5, 0.0);
    EXPECT_NEAR(filter.getCurrentFrequency(), 510.0, 1.0e-9);

    // A bipolar offset of 2.0 pushes the value past the top, where it is held at 20000. The target
    // must not follow.
    renderBlock(filter, 16, 1.0, 2.0);
    EXPECT_EQ(filter.getCurrentFrequency(), 20000.0);
    EXPECT_EQ(filter.getTargetFrequency(), 1000.0);

    // Without modulation the frequency returns to 1000, which shows that the earlier modulation
    // was not stored in the ramp.
    renderBlock(filter);
    EXPECT_NEAR(filter.getCurrentFrequency(), 1000.0, 1.0e-9);
}

TEST(MultiChannelFilter, FrequenciesStayBelowNyquist)
{
    // 20 kHz is above Nyquist at 32 kHz and 22.05 kHz; the designs must get a usable frequency.
    for (double sr : { 22050.0, 32000.0 })
    {
        // The handed frequency is capped at 0.49 of the rate, 10804.5 Hz at 22.05 kHz and 15680 Hz
        // at 32 kHz, while the target keeps the 20000 that was set.
        Svf filter;
        prepare(filter, sr, 0, 20000.0, 9.999);
        renderBlock(filter);
        EXPECT_DOUBLE_EQ(filter.getCurrentFrequency(), 0.49 * sr);
        EXPECT_EQ(filter.getTargetFrequency(), 20000.0);

        const auto c = filter.getApproximateCoefficients();
        for (auto v : c.coefficients)
            EXPECT_TRUE(std::isfinite(v));
    }
}

namespace
{
// Takes the mode count from the subtype's own list, so a mode added there is tested without a
// change here. The settings are the hardest ones the setters let through for frequency and Q, with
// a gain of 4.
template <class SubType>
void expectStableAtLowRates()
{
    for (double sr : { 22050.0, 32000.0 })
        for (int mode = 0; mode < SubType::getModes().size(); ++mode)
        {
            MultiChannelFilter<SubType> filter;
            prepare(filter, sr, mode, 20000.0, 9.999, 4.0);
            // A fixed seed gives the same noise on each run, so a failure can be repeated.
            juce::Random random(7);
            std::vector<float> noise(1 << 16);
            for (auto& v : noise)
                v = random.nextFloat() * 2.0f - 1.0f;

            renderMono(filter, noise);
            float peak = 0.0f;
            // std::max keeps its first argument when the second is NaN, so a NaN sample would
            // vanish from the peak. Turning non-finite samples into infinity makes the limit check
            // fail for them.
            for (auto v : noise)
                peak = std::max(peak, std::isfinite(v) ? std::abs(v) : std::numeric_limits<float>::infinity());

            EXPECT_LT(peak, 1000.0f) << SubType::staticNodeId().toString() << " mode " << mode << " at " << sr;
        }
}
} // namespace

TEST(MultiChannelFilter, EverySubtypeStaysFiniteAtTheTopFrequencyOnLowRates)
{
    expectStableAtLowRates<SimpleOnePoleSubType>();
    expectStableAtLowRates<StaticBiquadSubType>();
    expectStableAtLowRates<StateVariableFilterSubType>();
    expectStableAtLowRates<StateVariableEqSubType>();
    expectStableAtLowRates<LinkwitzRiley>();
    expectStableAtLowRates<LadderSubType>();
    expectStableAtLowRates<PhaseAllpassSubType>();
    expectStableAtLowRates<RingmodFilterSubType>();
}

TEST(MultiChannelFilter, ChannelCountsAreClamped)
{
    Svf filter;
    filter.resetForChannels(20);
    EXPECT_EQ(filter.getNumChannels(), 16);
    filter.resetForChannels(-3);
    EXPECT_EQ(filter.getNumChannels(), 0);
}

TEST(MultiChannelFilter, EachChannelKeepsItsOwnState)
{
    // A stereo render equals two independent mono renders of the same filter settings.
    MultiChannelFilter<StaticBiquadSubType> stereo, mono;
    // The two filters differ in their channel count alone. Zero smoothing in prepare puts both at
    // their final coefficients from the first block, so the different block lengths below cannot
    // shift a ramp.
    prepare(stereo, 48000.0, StaticBiquadSubType::ResoLow, 900.0, 3.0, 1.0, 2);
    prepare(mono, 48000.0, StaticBiquadSubType::ResoLow, 900.0, 3.0, 1.0, 1);

    juce::Random random(3);
    std::vector<float> left(1000), right(1000, 0.0f);
    for (auto& v : left)
        v = random.nextFloat() - 0.5f;
    // Noise on the left and a single impulse on the right make any leak of state between the
    // channels visible.
    right[10] = 1.0f;

    // Rendering works in place, so the inputs are copied before the stereo filter overwrites them.
    auto expectedLeft = left, expectedRight = right;

    for (int pos = 0; pos < 1000; pos += 250)
    {
        float* channels[] = { left.data() + pos, right.data() + pos };
        juce::AudioBuffer<float> buffer(channels, 2, 250);
        FilterRenderData data(buffer);
        stereo.render(data);
    }

    renderMono(mono, expectedLeft);
    // Clears what the left channel left behind, so that the right one starts from silence as it
    // does in the stereo filter.
    mono.reset();
    renderMono(mono, expectedRight);

    EXPECT_EQ(left, expectedLeft);
    EXPECT_EQ(right, expectedRight);
}

TEST(MultiChannelFilter, ModeSwitchingChangesTheResponseAtTheNextBlock)
{
    const double sr = 48000.0, fc = 1000.0;
    Svf filter;
    prepare(filter, sr, StateVariableFilterSubType::LP, fc, 1.0);
    auto h = impulseResponse(filter, 1 << 14);
    // The probes lie a decade either side of the cutoff. A second-order slope leaves about (1000 /
    // 10000)² = 0.01 in the stop band, inside the 0.02 limit.
    EXPECT_NEAR(std::abs(dtft(h, 100.0, sr)), 1.0, 0.02);
    EXPECT_LT(std::abs(dtft(h, 10000.0, sr)), 0.02);

    filter.setType(StateVariableFilterSubType::HP);
    EXPECT_EQ(filter.getMode(), 1);
    // Without this the tail of the low-pass would be added to the new impulse response.
    filter.reset();
    h = impulseResponse(filter, 1 << 14);
    EXPECT_LT(std::abs(dtft(h, 100.0, sr)), 0.02);
    EXPECT_NEAR(std::abs(dtft(h, 10000.0, sr)), 1.0, 0.02);

    // Switching to the all-pass family recomputes its own coefficients.
    filter.setType(StateVariableFilterSubType::Allpass);
    filter.reset();
    h = impulseResponse(filter, 1 << 14);
    for (double f : { 100.0, 1000.0, 10000.0 })
        EXPECT_NEAR(std::abs(dtft(h, f, sr)), 1.0, 1.0e-3);
}

TEST(MultiChannelFilter, MoreThanSixteenChannelsPassTheExtraChannelsUnchanged)
{
    MultiChannelFilter<SimpleOnePoleSubType> wide, reference;
    prepare(wide, 44100.0, 0, 500.0, 1.0, 1.0, 18);
    prepare(reference, 44100.0, 0, 500.0, 1.0, 1.0, 1);

    // A constant 1.0 is visibly changed by the filter as it charges up from zero, so an untouched
    // channel cannot be mistaken for a filtered one.
    std::vector<std::vector<float>> data(18, std::vector<float>(200, 1.0f));
    std::vector<float> expected(200, 1.0f);

    for (int block = 0; block < 2; ++block)
    {
        float* channels[18];
        for (int c = 0; c < 18; ++c)
            channels[c] = data[(size_t) c].data() + block * 100;

        juce::AudioBuffer<float> buffer(channels, 18, 100);
        FilterRenderData render(buffer);
        wide.render(render);
    }

    renderMono(reference, expected);
    EXPECT_EQ(wide.getNumChannels(), 16);
    EXPECT_EQ(data[15], expected); // state carried across blocks: no reset every block
    EXPECT_EQ(data[16], std::vector<float>(200, 1.0f));
    EXPECT_EQ(data[17], std::vector<float>(200, 1.0f));
}

TEST(MultiChannelFilter, DisplayCoefficientsFollowTheModeDesign)
{
    const double sr = 44100.0;
    // Compares the five normalised coefficients with an absolute tolerance, as the two sides may
    // be computed in different precision.
    const auto same = [](const juce::IIRCoefficients& a, const juce::IIRCoefficients& b) {
        for (int i = 0; i < 5; ++i)
            if (std::abs(a.coefficients[i] - b.coefficients[i]) > 1.0e-6f)
                return false;
        return true;
    };

    Svf filter;
    // The filter is neither prepared nor rendered here, so the display coefficients must come from
    // the targets and from its initial 44.1 kHz rate.
    filter.setFrequency(2000.0);
    filter.setQ(3.0);
    // No mode set yet: a low-pass at the target frequency with Q 1/√2.
    EXPECT_TRUE(same(filter.getApproximateCoefficients(), juce::IIRCoefficients::makeLowPass(sr, 2000.0, 1.0 / std::sqrt(2.0))));

    // The all-pass uses the Q of 3 that was set, while the band-pass after it takes the fixed 1/√2
    // of the low-pass.
    filter.setType(StateVariableFilterSubType::Allpass);
    EXPECT_TRUE(same(filter.getApproximateCoefficients(), juce::IIRCoefficients::makeAllPass(sr, 2000.0, 3.0)));
    filter.setType(StateVariableFilterSubType::BP);
    EXPECT_TRUE(same(filter.getApproximateCoefficients(), juce::IIRCoefficients::makeBandPass(sr, 2000.0, 1.0 / std::sqrt(2.0))));

    MultiChannelFilter<StaticBiquadSubType> eq;
    eq.setFrequency(800.0);
    eq.setQ(2.0);
    eq.setGain(2.0);
    eq.setType(StaticBiquadSubType::Peak);
    EXPECT_TRUE(same(eq.getApproximateCoefficients(), juce::IIRCoefficients::makePeakFilter(sr, 800.0, 2.0, 2.0f)));
    eq.setType(StaticBiquadSubType::LowShelf);
    EXPECT_TRUE(same(eq.getApproximateCoefficients(), juce::IIRCoefficients::makeLowShelf(sr, 800.0, 2.0, 2.0f)));
}

TEST(MultiChannelFilter, NodeIdsAndModes)
{
    // Ids and mode names are compared as literal text. The order counts too, because the position
    // in the list is the number that setType takes.
    EXPECT_EQ(MultiChannelFilter<StaticBiquadSubType>::getFilterType().toString(), "biquad");
    EXPECT_EQ(MultiChannelFilter<StateVariableEqSubType>::getFilterType().toString(), "svf_eq");
    EXPECT_EQ(MultiChannelFilter<RingmodFilterSubType>::getFilterType().toString(), "ring_mod");
    EXPECT_EQ(MultiChannelFilter<StaticBiquadSubType>::getModes().joinIntoString(","),
              "LowPass,High Pass,Low Shelf,High Shelf,Peak,Reso Low");
    EXPECT_EQ(MultiChannelFilter<MoogFilterSubType>::getModes().joinIntoString(","), "One Pole,Two Poles,Four Poles");
}

TEST(MultiChannelFilter, StereoEqualiserBlocksMatchTheLoopOverAnyChannelCount)
{
    // The stereo loop keeps its states apart from the loop for other channel counts: both give the
    // same samples, while the coefficients glide and once they rest, in blocks of lengths that
    // four frames at a time do and do not divide.
    const int lengths[] = { 512, 7, 1, 130, 253 };

    for (int mode = 0; mode < 5; ++mode)
    {
        // The subtypes are driven directly, without MultiChannelFilter, so the test itself has to
        // set the mode, the channels and the coefficients.
        StateVariableEqSubType stereo, three;

        for (auto* f : { &stereo, &three })
        {
            f->setType(mode);
            // Both get three channels, even the one fed with stereo, so the channel count of the
            // buffer is what selects the loop.
            f->reset(3);
            f->updateCoefficients(48000.0, 1000.0, 0.7071, 2.0);
        }

        juce::Random random(mode + 1);
        juce::AudioBuffer<float> a(2, 512), b(3, 512);

        for (int block = 0; block < 48; ++block)
        {
            const int n = lengths[block % 5];

            // By now 4262 samples have passed, so the first glide is followed by a new one towards
            // clearly different settings.
            if (block == 24)
                for (auto* f : { &stereo, &three })
                    f->updateCoefficients(48000.0, 5000.0, 2.0, 0.5);

            for (int i = 0; i < n; ++i)
            {
                for (int c = 0; c < 2; ++c)
                {
                    const float x = random.nextFloat() * 2.0f - 1.0f;
                    a.setSample(c, i, x);
                    b.setSample(c, i, x);
                }

                // The third channel is there to force the general loop. Its output is not
                // compared.
                b.setSample(2, i, 0.25f);
            }

            stereo.processSamples(a, 0, n);
            three.processSamples(b, 0, n);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << "mode " << mode << " block " << block << " sample " << i;
        }
    }
}

TEST(MultiChannelFilter, StateVariableBlocksGiveTheFramesSamplesForEveryModeAndChannelCount)
{
    // The block form keeps its state in locals and runs channels in pairs: one, two and three
    // channels (a pair and a single one) against the frame form, across blocks of odd length and
    // a change of coefficients, including the all-pass and a mode outside the list (a pass-through).
    for (int mode : { 0, 1, 2, 3, 4, 7 })
        for (int numChannels : { 1, 2, 3 })
        {
            StateVariableFilterSubType blocks, frames;

            for (auto* f : { &blocks, &frames })
            {
                f->setType(mode);
                f->reset(numChannels);
                f->updateCoefficients(48000.0, 700.0, 3.0, 1.0);
            }

            juce::Random random(mode * 10 + numChannels);
            juce::AudioBuffer<float> a(numChannels, 300), b(numChannels, 300);

            for (int block = 0; block < 6; ++block)
            {
                // The lengths are 300, 263, 226, 189, 152 and finally 0, so an empty block is
                // covered as well.
                const int n = block == 5 ? 0 : 300 - 37 * block;

                if (block == 3)
                    for (auto* f : { &blocks, &frames })
                        f->updateCoefficients(48000.0, 9000.0, 0.5, 1.0);

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < n; ++i)
                        a.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);

                // The frame form needs the input, which processSamples overwrites in the next
                // step.
                b.makeCopyOf(a);
                blocks.processSamples(a, 0, n);

                for (int i = 0; i < n; ++i)
                {
                    float frame[3] = {};

                    for (int c = 0; c < numChannels; ++c)
                        frame[c] = b.getSample(c, i);

                    frames.processFrame(frame, numChannels);

                    for (int c = 0; c < numChannels; ++c)
                        ASSERT_EQ(a.getSample(c, i), frame[c]) << "mode " << mode << ", " << numChannels << " channels, block " << block << ", sample " << i;
                }
            }
        }
}

TEST(MultiChannelFilter, LadderBlocksGiveTheFramesSamplesExactly)
{
    // Pairs of frequency and Q, from a low, damped setting to a high, strongly resonant one.
    const double settings[][2] = { { 200.0, 0.7 }, { 1000.0, 2.0 }, { 8000.0, 8.0 } };

    for (const auto& s : settings)
    {
        LadderSubType blocks, frames;

        for (auto* f : { &blocks, &frames })
        {
            f->reset(2);
            f->updateCoefficients(48000.0, s[0], s[1], 1.0);
        }

        juce::Random random(7);
        juce::AudioBuffer<float> a(2, 256);

        // Neither filter is reset between blocks, so a state that was written back wrongly at the
        // end of one block shows up in the next.
        for (int block = 0; block < 8; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    a.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);

            auto b = a;
            blocks.processSamples(a, 0, 256);

            for (int i = 0; i < 256; ++i)
            {
                float frame[2] = { b.getSample(0, i), b.getSample(1, i) };
                frames.processFrame(frame, 2);

                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ(a.getSample(c, i), frame[c]) << s[0] << " block " << block << " sample " << i;
            }
        }
    }
}
