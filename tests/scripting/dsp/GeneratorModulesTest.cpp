/*
 * Checks the modules that make or damage a signal: sine, noise, additive synthesiser and glitch.
 * The sine and additive outputs are compared sample by sample with references computed here in the
 * same order of operations, while the random noise and glitch outputs are judged by bounds, counts
 * and sums that hold whatever is drawn. Phases, ramps and smoothed gains run on from one process
 * call to the next, so earlier blocks in a test decide what later ones must contain.
 */
#include "tests/scripting/dsp/DspModuleRig.h"

#include "scripting/dsp/modules/AdditiveSynthesiser.h"
#include "scripting/dsp/modules/GlitchCreator.h"
#include "scripting/dsp/modules/NoiseGenerator.h"
#include "scripting/dsp/modules/SineGenerator.h"

#include <limits>

using namespace mivo;
using namespace mivo::test;
using namespace mivo::ScriptingDsp;

namespace
{
/** The sine the module adds, with the phase accumulated in double as the module does. */
Samples referenceSine(int n, double increment, float amplitude, float offset = 0.0f)
{
    double p = 0.0;
    return generate(n, [&](int) {
        // The sample is taken before the phase advances, so the first one is sin(0) plus the
        // offset. Rounding to float comes after the sine and does not reach p.
        const float s = offset + (float) std::sin(p) * amplitude;
        p += increment;
        return s;
    });
}
} // namespace

TEST(SineModule, AddsASineToTheLeftChannelAndCopiesItToTheRight)
{
    ModuleRig rig("sine", 48000.0, 256);
    rig.set(SineGenerator::Frequency, 1000.0);

    const double increment = juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
    const auto out = rig.process(constant(256, 0.5f), constant(256, 0.25f));
    // The increment is constant from the first sample: with no glide time set, the new frequency
    // applies at once. The offset 0.5 is the left input; the right input of 0.25 must leave no
    // trace.
    const auto expected = referenceSine(256, increment, 1.0f, 0.5f);
    expectSamples(out[0], expected, "left: input plus sine");
    expectSamples(out[1], expected, "right: a copy of the left");

    // ResetPhase restarts the waveform at sin(Phase).
    rig.set(SineGenerator::Phase, juce::MathConstants<double>::halfPi);
    // The write is the trigger, even with the value 0. Phase is written first so that the restart
    // finds it: sin(pi / 2) = 1.
    rig.set(SineGenerator::ResetPhase, 0.0);
    EXPECT_EQ(rig.process(constant(4, 0.0f))[0][0], 1.0f);

    // Parameters of this module cannot be read back; even those written above give -1.
    for (int i = 0; i < SineGenerator::numParameters; ++i)
        EXPECT_EQ(rig.get(i), -1.0) << i;
}

TEST(SineModule, AmplitudeRampsOverTwoHundredthsOfASecond)
{
    struct Case
    {
        double sampleRate;
        int rampLength;
    };

    // The single-precision 0.02 lies below 0.02: one sample less than 0.02 x rate.
    const Case cases[] = { { 44100.0, 881 }, { 48000.0, 959 }, { 96000.0, 1919 } };

    for (const auto& c : cases)
    {
        // 0.02f is about 0.01999999955, so at 44100 Hz the product is 881.99998 and cutting off
        // the fraction gives 881, not 882.
        EXPECT_EQ(SineGenerator::getAmplitudeRampLength(c.sampleRate), c.rampLength) << c.sampleRate;

        // The block of 2048 is longer than the longest ramp, 1919, so each ramp ends inside one
        // block and the rest shows the target being held.
        ModuleRig rig("sine", c.sampleRate, 2048);
        // The ramp also runs when the amplitude is changed before the first block; it starts from
        // the initial amplitude 1.
        rig.set(SineGenerator::Amplitude, 0.0);
        const auto out = rig.process(constant(2048, 0.0f))[0];

        const double increment = juce::MathConstants<double>::twoPi * 220.0 / c.sampleRate;
        const auto amplitude = linearRamp(1.0f, 0.0f, c.rampLength, 2048);
        double p = 0.0;
        const auto expected = generate(2048, [&](int i) {
            const float v = (float) std::sin(p) * amplitude[(size_t) i];
            p += increment;
            return v;
        });

        expectSamples(out, expected, "amplitude ramp");
        // The last two samples of the ramp pin its length: the one before the end is still audible
        // and the end is exactly 0. One sample more or less would fail here.
        EXPECT_NE(out[(size_t) c.rampLength - 2], 0.0f);
        EXPECT_EQ(out[(size_t) c.rampLength - 1], 0.0f) << "the ramp ends on its target";
    }
}

TEST(SineModule, FrequencyChangesGlideOverTheGlideTime)
{
    ModuleRig rig("sine", 48000.0, 512);
    // The glide time is written before the frequency, so that it is in force when the change
    // arrives.
    rig.set(SineGenerator::GlideTime, 0.5);
    rig.set(SineGenerator::Frequency, 440.0);

    const double from = juce::MathConstants<double>::twoPi * 220.0 / 48000.0;
    const double to = juce::MathConstants<double>::twoPi * 440.0 / 48000.0;
    // 0.5 s at 48000 Hz.
    const int glide = 24000;

    // The phase increment is what moves linearly, from the initial 220 Hz to 440 Hz. The 30720
    // samples are 60 blocks of 512, so the last 6720 run at the final frequency.
    const auto increments = linearRamp(from, to, glide, 30720);
    double p = 0.0;
    Samples expected;

    for (int i = 0; i < 30720; ++i)
    {
        expected.push_back((float) std::sin(p));
        p += increments[(size_t) i];
    }

    Samples actual;

    // The glide spans almost 47 blocks, so its position has to survive the block borders for the
    // joined output to match.
    for (int block = 0; block < 60; ++block)
    {
        const auto out = rig.process(constant(512, 0.0f))[0];
        actual.insert(actual.end(), out.begin(), out.end());
    }

    expectSamples(actual, expected, "glide");
}

TEST(NoiseModule, ReplacesOrAddsNoiseWithARampedGain)
{
    // 0.2 s at 44100 Hz.
    EXPECT_EQ(NoiseGenerator::getGainRampLength(44100.0), 8820);

    // The first block already has the full gain.
    ModuleRig rig("noise", 44100.0, 8820);
    // An input of 5 lies far outside the noise. Had the noise been added, the samples would be
    // above 4, so values below 1 prove that the input was replaced.
    const auto first = rig.process(constant(8820, 5.0f))[0];
    float peak = 0.0f;

    for (float v : first)
    {
        ASSERT_LT(std::abs(v), 1.0f) << "one channel is replaced";
        peak = juce::jmax(peak, std::abs(v));
    }

    // With 8820 uniform draws about 88 lie above 0.99, so a full-scale block practically cannot
    // miss this bound, while one that ramped up from 0 would have far fewer chances.
    EXPECT_GT(peak, 0.99f);

    // A new gain ramps linearly over 8820 samples: the noise stays below the ramp and fills it.
    rig.set(0, 0.0);
    EXPECT_EQ(rig.get(0), 0.0);
    const auto ramp = rig.process(constant(8820, 0.0f))[0];
    const auto gains = linearRamp(1.0f, 0.0f, 8820, 8820);
    int nearEnvelope = 0;

    for (int i = 0; i < 8820; ++i)
    {
        const float g = gains[(size_t) i];
        ASSERT_LE(std::abs(ramp[(size_t) i]), g) << i;
        nearEnvelope += std::abs(ramp[(size_t) i]) > 0.9f * g ? 1 : 0;
    }

    // A tenth of 8820 is 882, so 400 leaves wide room for chance and still fails if the noise
    // fades much faster than the ramp.
    EXPECT_GT(nearEnvelope, 400) << "about a tenth of uniform noise lies within 10 % of its bound";
    EXPECT_EQ(ramp.back(), 0.0f);

    // Two channels get the same noise added.
    rig.set(0, 1.0);
    // This block is thrown away: it carries the gain from 0 back to 1, so that the stereo block
    // below runs at a settled gain.
    rig.process(constant(8820, 0.0f));
    const auto stereo = rig.process(constant(512, 0.25f), constant(512, -0.25f));

    // Noise common to both channels cancels in the difference and leaves 0.25 - (-0.25) = 0.5. The
    // tolerance covers the rounding of the two additions.
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(stereo[0][(size_t) i] - stereo[1][(size_t) i], 0.5f, 1.0e-6f) << i;
}

TEST(AdditiveSynthModule, HarmonicsFadeInWithTheirOwnSmoothing)
{
    ModuleRig rig("additive_synth", 44100.0, 1024);
    EXPECT_EQ(rig.instance->getNumPublishedConstants(), 0);

    // All gains 0: silence replaces the input.
    const auto silent = rig.process(constant(1024, 1.0f), constant(1024, 0.5f));
    expectSamples(silent[0], constant(1024, 0.0f), "left");
    expectSamples(silent[1], constant(1024, 0.0f), "right");

    // Parameter k is the gain of harmonic k + 1, so these two writes switch on the fundamental and
    // the third harmonic.
    rig.set(0, 1.0);
    rig.set(2, 0.5);
    EXPECT_EQ(rig.get(0), 1.0);
    EXPECT_EQ(rig.get(2), 0.5);

    // The phase went on over the silent block; the gains rise by 0.999 s + 0.001 target per sample.
    double phase = 1024 * AdditiveSynthesiser::phaseIncrement;
    float g1 = 0.0f, g3 = 0.0f;
    Samples expected;

    for (int i = 0; i < 1024; ++i)
    {
        float sum = 0.0f;

        for (int k = 0; k < AdditiveSynthesiser::numHarmonics; ++k)
        {
            // Binds g3 for each k except 0, but only k = 2 goes on to change it; the other
            // harmonics take the else branch.
            float& g = k == 0 ? g1 : g3;
            const float target = k == 0 ? 1.0f : 0.5f;

            if (k == 0 || k == 2)
            {
                // The gain moves before it is used, so the first sample already has 0.001 of the
                // fundamental and 0.0005 of the third harmonic. After 1024 samples the fundamental
                // has reached about 0.64.
                g = 0.999f * g + 0.001f * target;
                // The product is formed in double and rounded to float just before the sine.
                // Rounding the phase earlier would give different samples.
                sum += std::sin((float) ((k + 1) * phase)) * g;
            }
            else
            {
                sum += std::sin((float) ((k + 1) * phase)) * 0.0f;
            }
        }

        expected.push_back(sum);
        phase += AdditiveSynthesiser::phaseIncrement;
    }

    const auto out = rig.process(constant(1024, 0.0f), constant(1024, 0.0f));
    expectSamples(out[0], expected, "left");
    expectSamples(out[1], expected, "right");
}

TEST(GlitchModule, DrawsDecideTheDamageOfAChannel)
{
    constexpr float largest = std::numeric_limits<float>::max();

    struct Case
    {
        float r1, r2, r3, r4;
        int damage;
    };

    // The draws are tested in order and the first one high enough decides: with all four at 0.999
    // the result is 1. For the first draw the limit lies between 0.992, which does nothing, and
    // 0.993.
    const Case cases[] = {
        { 0.5f, 0.5f, 0.5f, 0.5f, 0 }, { 0.992f, 0.992f, 0.992f, 0.992f, 0 }, { 0.993f, 0.0f, 0.0f, 0.0f, 1 },
        { 0.0f, 0.999f, 0.0f, 0.0f, 2 }, { 0.0f, 0.0f, 0.995f, 0.0f, 3 },      { 0.0f, 0.0f, 0.0f, 0.9999f, 4 },
        { 0.999f, 0.999f, 0.999f, 0.999f, 1 },
    };

    for (const auto& c : cases)
    {
        GlitchCreator g;
        Samples data = constant(64, 0.25f);
        EXPECT_EQ(g.damageChannel(data.data(), 64, c.r1, c.r2, c.r3, c.r4), c.damage);

        switch (c.damage)
        {
            case 0: expectSamples(data, constant(64, 0.25f), "untouched"); break;
            case 1:
                for (float v : data)
                    EXPECT_TRUE(std::isfinite(v) && std::abs(v) <= largest);
                // Damage 1 makes the samples huge but keeps them finite; damage 2 does so to the
                // first sample only.
                EXPECT_GT(std::abs(data[5]), 1.0e30f);
                break;
            case 2:
                EXPECT_TRUE(std::isfinite(data[0]));
                EXPECT_GT(std::abs(data[0]), 1.0e30f);
                expectSamples(Samples(data.begin() + 1, data.end()), constant(63, 0.25f), "rest");
                break;
            // At this level infinity and NaN do get into the data. The next test checks that an
            // instance does not pass them on.
            case 3: EXPECT_EQ(data[0], std::numeric_limits<float>::infinity()); break;
            case 4: EXPECT_TRUE(std::isnan(data[0])); break;
            default: break;
        }
    }
}

TEST(GlitchModule, TheInstanceLetsNoInfinityOrNaNOut)
{
    ModuleRig rig("glitch_creator", 44100.0, 8);

    for (int i = 0; i < GlitchCreator::numParameters; ++i)
        EXPECT_EQ(rig.get(i), -1.0);

    int damagedBlocks = 0;

    // Each channel of a block is damaged with a chance of about 3 %.
    for (int block = 0; block < 3000; ++block)
    {
        const auto out = rig.process(constant(8, 0.25f), constant(8, 0.25f));

        for (const auto& channel : out)
        {
            for (float v : channel)
                ASSERT_TRUE(std::isfinite(v));

            // Counts channels, not blocks. 3000 blocks of two channels at 3 % give about 180, so
            // the bound of 20 is far below what chance would produce.
            damagedBlocks += channel != constant(8, 0.25f) ? 1 : 0;
        }
    }

    EXPECT_GT(damagedBlocks, 20);

    rig.set(GlitchCreator::EnableGlitches, 0.0);
    rig.set(GlitchCreator::SlowParameter, 1.0);

    // Were glitches still on, about 30 of these 1000 left channels would differ from the input.
    for (int block = 0; block < 1000; ++block)
        ASSERT_EQ(rig.process(constant(8, 0.25f), constant(8, 0.25f))[0], constant(8, 0.25f)) << block;
}
