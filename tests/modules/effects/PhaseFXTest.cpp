/*
 * Checks the phaser effect mostly by sound: sines or noise go through it block by block, and the
 * output is compared with a formula for its frequency response, with the dry input, or with a
 * second render. Each test builds its own effect on its own controller, writes parameters,
 * optionally adds a stepped modulator to the sweep chain and prepares the effect. Every block then
 * runs renderNextBlock before applyEffect. The remaining tests cover the things a render does not
 * show: defaults and names, the ramp of a changed frequency, the chain's value text and saved
 * state.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/PhaseFX.h"
#include "modules/synths/TestSynthFixtures.h"

#include <cmath>
#include <complex>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<PhaseFX> createPhaser(ModuleTestController& mc)
{
    return createEffectByType<PhaseFX>(mc, "PhaseFX", "Phaser");
}

/** Magnitude of the phaser's response x + mix x y at a frequency: six first-order all-passes
    (z^-1 - a) / (1 - a z^-1) with the last output fed back one sample later. */
double expectedGain(double f1, double f2, double m, double fb, double mix, double frequency)
{
    // Sorting the two frequencies makes their order irrelevant, and dividing by half the sample
    // rate puts them on the scale the coefficient needs. For example, 400 Hz at 48 kHz gives d =
    // 400 / 24000 = 0.0167 and a = 0.9833 / 1.0167 = 0.967.
    const double lower = std::min(f1, f2) / (rate / 2.0);
    const double upper = std::max(f1, f2) / (rate / 2.0);
    const double d = lower + (upper - lower) * m;
    const double a = (1.0 - d) / (1.0 + d);

    const auto zInv = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * frequency / rate);
    const auto stage = (zInv - a) / (1.0 - a * zInv);
    const auto chain = std::pow(stage, 6);
    // Solves the loop y = chain * (x + fb * z^-1 * y) for y; the extra zInv is the one-sample
    // delay of the feedback. At 0 Hz each stage is 1, so with fb 0.693 and mix 1 the gain is 1 + 1
    // / 0.307, about 4.26.
    const auto y = chain / (1.0 - fb * zInv * chain);
    return std::abs(1.0 + mix * y);
}

/** Amplitude of the sine component at the frequency in a range (a whole number of periods). */
double amplitudeAt(const float* data, int numSamples, double frequency)
{
    // Correlates with both a sine and a cosine, so the result does not depend on the phase and
    // data may start anywhere in a render. Over a fraction of a period the cross terms would no
    // longer cancel and the amplitude would be off.
    double s = 0.0, c = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
        s += data[i] * std::sin(w);
        c += data[i] * std::cos(w);
    }

    return 2.0 * std::sqrt(s * s + c * c) / numSamples;
}

/** A sine through the effect in blocks, with the modulation computed per block as the chain does. */
juce::AudioSampleBuffer renderSine(PhaseFX& p, double frequency, int numSamples, int blockSize)
{
    juce::AudioSampleBuffer b(2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = (float) std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
        b.setSample(0, i, v);
        b.setSample(1, i, v);
    }

    forEachBlock(b, blockSize, [&](juce::AudioSampleBuffer& view, int n)
    {
        // The modulation values of a block must exist before the audio is processed, so this order
        // matters, and both calls get the same range.
        p.renderNextBlock(view, 0, n);
        p.applyEffect(view, 0, n);
    });

    return b;
}
} // namespace

TEST(PhaseFX, IdentityChainAndDefaults)
{
    ModuleTestController mc;
    auto p = createPhaser(mc);
    ASSERT_NE(p, nullptr);

    EXPECT_EQ(p->getType().toString(), "PhaseFX");
    EXPECT_EQ(p->getName(), "Phase FX");
    EXPECT_EQ(p->getDescription(), "A general purpose phase effect used for phasers.");
    EXPECT_TRUE(p->isSuspendedOnSilence());
    EXPECT_FALSE(p->hasTail());

    ASSERT_EQ(p->getNumChildProcessors(), 1);
    EXPECT_EQ(p->getNumInternalChains(), 1);
    ASSERT_NE(p->getChildProcessor(0), nullptr);
    EXPECT_EQ(p->getChildProcessor(0)->getId(), "Phase Modulation");
    // An index past the last chain falls back to the only chain instead of returning null.
    EXPECT_EQ(p->getChildProcessor(3), p->getChildProcessor(0));
    EXPECT_EQ(p->getEditorStateIdentifier(4).toString(), "PhaseModulationChainShown"); // after the four common states

    const juce::StringArray names { "Frequency1", "Frequency2", "Feedback", "Mix" };
    const float values[] = { 400.0f, 1600.0f, 0.7f, 1.0f };

    // The default value is 1 for all four parameters and differs from the starting value of the
    // first three, so the two must not be swapped for each other.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(p->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(p->getAttribute(i), values[i]);
        EXPECT_FLOAT_EQ(p->getDefaultValue(i), 1.0f);
    }

    EXPECT_FLOAT_EQ(p->getAttribute(9), 1.0f);

    // Until "Feedback" is written the phasers use their own 0.7; a write scales by 0.99.
    EXPECT_FLOAT_EQ(p->getPhaser(0).getFeedback(), 0.7f);
    set(*p, PhaseFX::Feedback, 1.0f);
    // The factor keeps the loop gain below 1 even at full feedback. It also means that writing the
    // starting value 0.7 again would change the sound, from 0.7 to 0.693.
    EXPECT_FLOAT_EQ(p->getPhaser(0).getFeedback(), 0.99f);
    EXPECT_FLOAT_EQ(p->getPhaser(1).getFeedback(), 0.99f);
}

TEST(PhaseFX, SteadyStateResponseFollowsTheAllPassChain)
{
    struct Case
    {
        float f1, f2, sweep, feedback, mix;
        bool withModulator;
    };

    // The sweep value runs linearly from the lower to the higher frequency: the fourth row sits at
    // 400 + 1200 * 0.25 = 700 Hz although its frequencies are reversed, the fifth at 200 + 4800 *
    // 0.8 = 4040 Hz. The last row has mix 0, where the expected gain is exactly 1 whatever the
    // other values are.
    const Case cases[] = {
        { 400.0f, 1600.0f, 1.0f, 0.7f, 1.0f, false },  // an empty chain parks the sweep at the upper frequency
        { 400.0f, 1600.0f, 0.0f, 0.7f, 1.0f, true },
        { 400.0f, 1600.0f, 0.5f, 0.0f, 1.0f, true },
        { 1600.0f, 400.0f, 0.25f, 0.5f, 0.6f, true },  // the frequencies in either order
        { 200.0f, 5000.0f, 0.8f, 1.0f, 1.0f, true },   // feedback 1 runs at 0.99
        { 200.0f, 5000.0f, 0.8f, 0.3f, 0.0f, true },
    };

    // Each of these must fit a whole number of periods into the measured half; at 48 kHz, 24000
    // samples hold 150 periods of 300 Hz and 1200 of 2400 Hz.
    const double frequencies[] = { 300.0, 750.0, 1200.0, 2400.0 };
    constexpr int numSamples = 48000;

    for (const auto& k : cases)
    {
        for (double f : frequencies)
        {
            // A new controller and effect for every combination, so no filter memory or ramp
            // carries over from the previous sine.
            ModuleTestController mc;
            auto p = createPhaser(mc);
            ASSERT_NE(p, nullptr);
            set(*p, PhaseFX::Frequency1, k.f1);
            set(*p, PhaseFX::Frequency2, k.f2);
            set(*p, PhaseFX::Feedback, k.feedback);
            set(*p, PhaseFX::Mix, k.mix);

            if (k.withModulator)
            {
                auto* lfo = new SteppedLfo(&mc, "Sweep", Modulation::GainMode);
                // A table with a single entry holds the sweep still, which the steady-state
                // formula requires.
                lfo->table = { k.sweep };
                p->getModulationChain(PhaseFX::PhaseModulationChain)->getHandler()->add(lfo, nullptr);
            }

            p->prepareToPlay(rate, 512);
            const auto out = renderSine(*p, f, numSamples, 512);

            // Feedback was written explicitly above, so the 0.99 scaling applies here, unlike in
            // tests that leave the parameter alone.
            const double expected = expectedGain(k.f1, k.f2, k.sweep, k.feedback * 0.99, k.mix, f);
            // Only the second half is measured, after the start-up transient of the feedback loop
            // has died away; at feedback 0.99 it rings longest.
            const double measured = amplitudeAt(out.getReadPointer(0, numSamples / 2), numSamples / 2, f);
            EXPECT_NEAR(measured, expected, 1e-3) << k.f1 << ".." << k.f2 << " m " << k.sweep << " at " << f;
            EXPECT_NEAR(amplitudeAt(out.getReadPointer(1, numSamples / 2), numSamples / 2, f), measured, 1e-6);
        }
    }
}

TEST(PhaseFX, MixZeroPassesTheInputUnchanged)
{
    ModuleTestController mc;
    auto p = createPhaser(mc);
    ASSERT_NE(p, nullptr);
    set(*p, PhaseFX::Mix, 0.0f);
    p->prepareToPlay(rate, 256);

    const auto out = renderSine(*p, 440.0, 2048, 256);

    // Exact equality, not a tolerance: with mix 0 the dry signal must come through bit for bit, so
    // the expected value repeats the expression and float cast of renderSine.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(out.getSample(0, i), (float) std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
}

TEST(PhaseFX, ReversedFrequenciesSweepTheSameRange)
{
    // The lambda returns a buffer, and gtest's ASSERT macros only work in functions returning
    // void, so the pointer is not asserted here.
    auto render = [](float f1, float f2)
    {
        ModuleTestController mc;
        auto p = createPhaser(mc);
        set(*p, PhaseFX::Frequency1, f1);
        set(*p, PhaseFX::Frequency2, f2);
        auto* lfo = new SteppedLfo(&mc, "Sweep", Modulation::GainMode);
        lfo->table = { 0.0f, 0.3f, 0.9f, 0.5f };
        p->getModulationChain(0)->getHandler()->add(lfo, nullptr);
        p->prepareToPlay(rate, 512);
        return renderSine(*p, 900.0, 4096, 512);
    };

    const auto a = render(300.0f, 3000.0f);
    const auto b = render(3000.0f, 300.0f);

    // Compared exactly, because sorted frequencies must lead to the very same arithmetic in both
    // renders.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(a.getSample(0, i), b.getSample(0, i));
}

TEST(PhaseFX, ModulationMovesTheSweepWithinTheBlock)
{
    // One block of 4096 samples: the chain's value is 0 for its first 256 control values, then 1.
    constexpr int numSamples = 4096;
    constexpr double f = 600.0;

    ModuleTestController mc;
    auto p = createPhaser(mc);
    ASSERT_NE(p, nullptr);
    auto* lfo = new SteppedLfo(&mc, "Step", Modulation::GainMode);
    // 4096 samples over 512 control values make 8 samples per value, so the jump after 256 values
    // falls at sample 2048.
    lfo->table.assign(512, 0.0f);
    std::fill(lfo->table.begin() + 256, lfo->table.end(), 1.0f);
    p->getModulationChain(0)->getHandler()->add(lfo, nullptr);
    p->prepareToPlay(rate, numSamples);

    const auto out = renderSine(*p, f, numSamples, numSamples);

    // Windows of 960 samples (12 periods) that end before the step and start well after it.
    const double before = amplitudeAt(out.getReadPointer(0, 1040), 960, f);
    const double after = amplitudeAt(out.getReadPointer(0, 3040), 960, f);

    // Feedback is never written in this test, so the model takes the unscaled 0.7. It gives about
    // 0.93 with the sweep at 400 Hz and 3.87 at 1600 Hz, hence the required gap of more than 2.
    EXPECT_NEAR(before, expectedGain(400.0, 1600.0, 0.0, 0.7, 1.0, f), 0.01);
    EXPECT_NEAR(after, expectedGain(400.0, 1600.0, 1.0, 0.7, 1.0, f), 0.01);
    EXPECT_GT(after - before, 2.0);
}

TEST(PhaseFX, FrequencyChangesRampPerBlockAndAPreparationAtTheSameRateKeepsTheRamp)
{
    ModuleTestController mc;
    auto p = createPhaser(mc);
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(rate, 512); // 50 ms of 512-sample blocks: 4 steps

    auto block = [&]
    {
        juce::AudioSampleBuffer b(2, 512);
        b.clear();
        p->renderNextBlock(b, 0, 512);
        p->applyEffect(b, 0, 512);
        // The phaser holds its lower limit as a fraction of half the sample rate; the factor turns
        // it back into Hz, for example 0.0167 into 400 at 48 kHz.
        return p->getPhaser(0).getMinDelay() * (float) rate / 2.0f;
    };

    EXPECT_NEAR(block(), 400.0f, 1e-3f);

    set(*p, PhaseFX::Frequency1, 800.0f);
    // Four steps from 400 to 800 Hz are 100 Hz each, and the first is taken in the block right
    // after the write.
    EXPECT_NEAR(block(), 500.0f, 1e-3f);

    // Preparing again in the middle of the ramp must neither jump to the target nor start over:
    // the remaining three steps keep their size although the block size passed here differs.
    p->prepareToPlay(rate, 256);
    EXPECT_NEAR(block(), 600.0f, 1e-3f);
    EXPECT_NEAR(block(), 700.0f, 1e-3f);
    EXPECT_NEAR(block(), 800.0f, 1e-3f);
    // One block beyond the end shows that the ramp stops at its target.
    EXPECT_NEAR(block(), 800.0f, 1e-3f);
}

TEST(PhaseFX, ChainTextShowsTheSweptFrequency)
{
    ModuleTestController mc;
    auto p = createPhaser(mc);
    ASSERT_NE(p, nullptr);
    // Copies the function object, so it can still be called after the effect is gone.
    auto converter = p->getModulationChain(0)->valueToTextConverter;
    ASSERT_TRUE(converter != nullptr);

    EXPECT_EQ(converter(0.0f), "400 Hz");
    EXPECT_EQ(converter(1.0f), "1.6 kHz");
    set(*p, PhaseFX::Frequency1, 20.0f);
    set(*p, PhaseFX::Frequency2, 30.0f);
    EXPECT_EQ(converter(0.0f), "20.0 Hz");

    p.reset();
    // With the effect destroyed there are no frequencies to read, so the converter has to notice
    // that and show a plain percentage.
    EXPECT_EQ(converter(0.42f), "42%");
}

TEST(PhaseFX, StateRoundTripAndMissingKeysRestoreAsZero)
{
    ModuleTestController mc;
    auto p = createPhaser(mc);
    ASSERT_NE(p, nullptr);
    set(*p, PhaseFX::Frequency1, 250.0f);
    set(*p, PhaseFX::Frequency2, 4000.0f);
    set(*p, PhaseFX::Feedback, 0.2f);
    set(*p, PhaseFX::Mix, 0.8f);

    const auto v = p->exportAsValueTree();
    auto restored = createPhaser(mc);
    restored->restoreFromValueTree(v);

    for (int i = 0; i < PhaseFX::numAttributes; ++i)
        EXPECT_FLOAT_EQ(restored->getAttribute(i), p->getAttribute(i));

    // Copies of a juce::ValueTree share their data, so the removal also shows in v, which is not
    // used after this point.
    auto partial = v;
    partial.removeProperty("Feedback", nullptr);
    restored->restoreFromValueTree(partial);
    // A missing key reads as 0 and overwrites the 0.2 restored before; neither the starting value
    // nor the previous one survives.
    EXPECT_FLOAT_EQ(restored->getAttribute(PhaseFX::Feedback), 0.0f);
    EXPECT_FLOAT_EQ(restored->getPhaser(0).getFeedback(), 0.0f);
}

TEST(PhaseFX, NegativeFrequenciesKeepTheStagesStable)
{
    ModuleTestController mc;
    auto p = createPhaser(mc);
    ASSERT_NE(p, nullptr);
    set(*p, PhaseFX::Frequency1, -30000.0f);
    set(*p, PhaseFX::Frequency2, -20000.0f);
    // Used as they are, these values would give d = -20000 / 24000 = -0.833 and a = 1.833 / 0.167
    // = 11 at 48 kHz. A stage is stable only while a stays between -1 and 1, so its output would
    // explode.
    p->prepareToPlay(rate, 512);

    const auto out = renderSine(*p, 500.0, 48000, 512);
    // An all-pass chain has gain 1, so with feedback 0.7 and mix 1 the steady gain cannot exceed 1
    // + 1 / 0.3, about 4.3. The limit of 10 leaves room for the transient but catches growth.
    EXPECT_LT(out.getMagnitude(0, 0, 48000), 10.0f);
}

// Two channels run side by side; each must give what a single routed channel gives for its input
// (the one-channel path runs its phaser one sample at a time), with and without a sweep that
// moves within the block.
TEST(PhaseFX, EachOfTwoChannelsGivesWhatOneChannelGivesForItsInput)
{
    constexpr int numSamples = 3000, blockSize = 500;
    // Noise in one channel and a sine in the other, so that any mixing or swapping of channels
    // shows up; the fixed seed makes each run repeat the same noise.
    std::vector<float> inputs[2] = { std::vector<float>(numSamples), std::vector<float>(numSamples) };
    juce::Random random(5);

    for (int i = 0; i < numSamples; ++i)
    {
        inputs[0][(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        inputs[1][(size_t) i] = 0.7f * (float) std::sin(0.02 * i);
    }

    for (const bool modulated : { false, true })
    {
        auto render = [&](int numChannels, int firstInput)
        {
            ModuleTestController mc;
            auto p = createPhaser(mc);

            if (modulated)
            {
                auto* lfo = new SteppedLfo(&mc, "Step", Modulation::GainMode);
                lfo->table.resize(97);

                for (size_t i = 0; i < lfo->table.size(); ++i)
                    lfo->table[i] = (float) i / 96.0f;

                p->getModulationChain(0)->getHandler()->add(lfo, nullptr);
            }

            // The parameters are written after the preparation, so the change of Frequency1 from
            // 400 to 300 Hz ramps during the first blocks and both paths are compared while it
            // moves.
            p->prepareToPlay(rate, blockSize);
            set(*p, PhaseFX::Mix, 0.6f);
            set(*p, PhaseFX::Feedback, 0.5f);
            set(*p, PhaseFX::Frequency1, 300.0f);

            juce::AudioSampleBuffer b(numChannels, numSamples);

            for (int c = 0; c < numChannels; ++c)
                b.copyFrom(c, 0, inputs[firstInput + c].data(), numSamples);

            for (int pos = 0; pos < numSamples; pos += blockSize)
            {
                // With one channel both pointers refer to channel 0, and the view reads just the
                // first. The loop needs numSamples to be a multiple of blockSize, here 6 * 500.
                float* channels[2] = { b.getWritePointer(0, pos), b.getWritePointer(numChannels - 1, pos) };
                juce::AudioSampleBuffer view(channels, numChannels, blockSize);
                p->renderNextBlock(view, 0, blockSize);
                p->applyEffect(view, 0, blockSize);
            }

            return b;
        };

        const auto both = render(2, 0), left = render(1, 0), right = render(1, 1);

        for (int i = 0; i < numSamples; ++i)
        {
            ASSERT_EQ(both.getSample(0, i), left.getSample(0, i)) << "modulated " << modulated << " at " << i;
            ASSERT_EQ(both.getSample(1, i), right.getSample(0, i)) << "modulated " << modulated << " at " << i;
        }

        // Guards against a hollow pass: two paths that both left the input untouched would also
        // agree with each other.
        EXPECT_NE(both.getSample(0, numSamples - 1), inputs[0][numSamples - 1]);
    }
}
