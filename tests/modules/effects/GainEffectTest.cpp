/*
 * Checks a gain effect that also offers delay, width, balance and polarity, by feeding it
 * constants and impulses and comparing the output with each formula. Parameters do not all take
 * hold in the same way: gain ramps over 50 ms, balance drifts over about a second, a new delay
 * fades in over one block, and width and polarity apply from the first block. Whether a value is
 * set before or after prepareToPlay therefore decides between a jump and a ramp for the gain.
 * Further tests cover saved state, the texts of the modulation chains, and modulators acting on
 * the gain.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/GainEffect.h"
#include "modules/synths/TestSynthFixtures.h"

#include <cmath>
#include <limits>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double rate = 48000.0;
// 10 ms at 48 kHz, so the block counts below read as time: five blocks are the gain ramp and 600
// are six seconds.
constexpr int blockSize = 480;

// Returns the effect unprepared, and null if the type is missing. Each test that renders calls
// prepareToPlay itself, because its place relative to the settings matters.
std::unique_ptr<GainEffect> createGain(ModuleTestController& mc, const juce::String& id = "Master Gain")
{
    return createEffectByType<GainEffect>(mc, "SimpleGain", id);
}

juce::AudioSampleBuffer constant(float l, float r, int numSamples = blockSize)
{
    return stereoConstant(l, r, numSamples);
}

} // namespace

TEST(GainEffect, IdentityChainsAndDefaults)
{
    ModuleTestController mc;
    auto g = createGain(mc);
    ASSERT_NE(g, nullptr);

    EXPECT_EQ(g->getType().toString(), "SimpleGain");
    EXPECT_EQ(g->getName(), "Simple Gain");
    EXPECT_EQ(g->getDescription(), "A utility effect that allows smooth gain changes, static delays and panning.");
    // Asserted, because the loop below reads four children and would otherwise run into missing
    // ones.
    ASSERT_EQ(g->getNumChildProcessors(), 4);

    const juce::StringArray chainIds { "Gain Modulation", "Delay Modulation", "Width Modulation", "Pan Modulation" };

    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(g->getChildProcessor(i), nullptr);
        EXPECT_EQ(g->getChildProcessor(i)->getId(), chainIds[i]);
        // Each chain must point back to the effect that owns it.
        EXPECT_EQ(g->getChildProcessor(i)->getParentProcessorLink(), g.get());
    }

    // One past the last chain gives null instead of reading out of range.
    EXPECT_EQ(g->getChildProcessor(4), nullptr);

    const juce::StringArray names { "Gain", "Delay", "Width", "Balance", "InvertPolarity" };
    const float defaults[] = { 0.0f, 0.0f, 100.0f, 0.0f, 0.0f };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(g->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(g->getAttribute(i), defaults[i]) << i;
        // The default value is 0 for every parameter, even for Width, which starts at 100. The two
        // must not be taken for each other.
        EXPECT_FLOAT_EQ(g->getDefaultValue(i), 0.0f);
    }

    // An index beyond the parameters listed above reads as 1.
    EXPECT_FLOAT_EQ(g->getAttribute(7), 1.0f);
}

TEST(GainEffect, GainRampsOverFiftyMillisecondsToTheDecibelFactor)
{
    ModuleTestController mc;
    auto g = createGain(mc);
    ASSERT_NE(g, nullptr);
    // Prepared before the gain is set, so the change has to ramp from 1 instead of jumping.
    g->prepareToPlay(rate, blockSize);

    set(*g, GainEffect::Gain, -6.0f);
    const float target = std::pow(10.0f, -6.0f / 20.0f);

    // 50 ms = 2400 samples = 5 blocks of a linear ramp from 1 to the target.
    const int rampLength = 2400;
    int sampleIndex = 0;

    for (int block = 0; block < 6; ++block)
    {
        auto b = constant(1.0f, 1.0f);
        g->applyEffect(b, 0, blockSize);

        for (int i = 0; i < blockSize; i += 97)
        {
            // The first output sample is already one step along the ramp, hence the + 1. In the
            // third block at i = 97, n is 960 + 97 + 1 = 1058 and the expected factor is about
            // 0.780.
            const int n = sampleIndex + i + 1;
            const float expected = n >= rampLength ? target : 1.0f + (target - 1.0f) * (float) n / (float) rampLength;
            ASSERT_NEAR(b.getSample(0, i), expected, 1e-4f) << n;
            ASSERT_NEAR(b.getSample(1, i), expected, 1e-4f) << n;
        }

        sampleIndex += blockSize;
    }

    // The attribute reports the target in decibels, not the momentary value of the ramp.
    EXPECT_NEAR(g->getAttribute(GainEffect::Gain), -6.0f, 1e-4f);
}

TEST(GainEffect, SteadyGainScalesEverySampleOfBothChannelsByTheSameFactor)
{
    // Once the ramp has settled, both channels take the one factor in a single pass: every sample
    // of any run length, vectors and the samples left after them alike.
    ModuleTestController mc;
    auto g = createGain(mc);
    ASSERT_NE(g, nullptr);
    g->prepareToPlay(rate, blockSize);
    set(*g, GainEffect::Gain, -7.5f);

    // Eight blocks are 3840 samples, well past the 2400 of the ramp, so the factor is constant
    // from here on.
    for (int block = 0; block < 8; ++block)
    {
        auto settle = constant(1.0f, 1.0f);
        g->applyEffect(settle, 0, blockSize);
    }

    // A single sample of 1 reveals the exact float factor in use. A factor computed in the test
    // could differ in the last bit and break the exact comparison below.
    auto reference = constant(1.0f, 1.0f, 1);
    g->applyEffect(reference, 0, 1);
    const float factor = reference.getSample(0, 0);
    EXPECT_NEAR(factor, std::pow(10.0f, -7.5f / 20.0f), 1e-6f);

    // Lengths from one sample to the full block, several of them odd, so that a remainder is left
    // over after processing in groups.
    for (int length : { 1, 7, 13, 64, 479, blockSize })
    {
        SCOPED_TRACE(length);
        juce::AudioSampleBuffer b(2, length);

        for (int i = 0; i < length; ++i)
        {
            // The channels get different signals, so mixing or swapping them would show.
            b.setSample(0, i, std::sin(0.37f * (float) i));
            b.setSample(1, i, -0.5f * std::cos(0.11f * (float) i));
        }

        const auto input = b;
        g->applyEffect(b, 0, length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(b.getSample(c, i), input.getSample(c, i) * factor) << c << " " << i;
    }
}

TEST(GainEffect, GainAtMinusOneHundredMutesAndReadsMinusOneHundred)
{
    // -100 is the floor: -140 has to behave the same and read back as -100.
    for (float dB : { -100.0f, -140.0f })
    {
        ModuleTestController mc;
        auto g = createGain(mc);
        ASSERT_NE(g, nullptr);
        set(*g, GainEffect::Gain, dB);
        g->prepareToPlay(rate, blockSize); // jumps the ramps to the factor

        auto b = constant(0.8f, -0.3f);
        g->applyEffect(b, 0, blockSize);
        // Exactly 0 is required. Converting -100 dB literally would give a factor of 0.00001 and
        // leave a faint signal.
        EXPECT_EQ(b.getMagnitude(0, blockSize), 0.0f);
        EXPECT_FLOAT_EQ(g->getAttribute(GainEffect::Gain), -100.0f);
    }
}

TEST(GainEffect, WidthFollowsTheMidSideFormula)
{
    // A width in percent with the constant left and right input it is applied to.
    struct Case
    {
        float widthPercent, l, r;
    };

    // 100 leaves the input as it is and 0 puts the mean, 0.25, on both sides. At 50, 0.6 and 0.2
    // become 0.5 and 0.3; at 200, 0.5 and 0.1 become 0.7 and -0.1.
    for (auto c : { Case { 100.0f, 0.7f, -0.2f }, Case { 0.0f, 0.7f, -0.2f }, Case { 50.0f, 0.6f, 0.2f },
                    Case { 200.0f, 0.5f, 0.1f } })
    {
        ModuleTestController mc;
        auto g = createGain(mc);
        ASSERT_NE(g, nullptr);
        g->prepareToPlay(rate, blockSize);
        set(*g, GainEffect::Width, c.widthPercent);

        auto b = constant(c.l, c.r);
        g->applyEffect(b, 0, blockSize);

        const float w = c.widthPercent / 100.0f;
        const float mid = (c.l + c.r) * 0.5f, side = (c.r - c.l) * w * 0.5f;
        // Sample 10 of the first block already has the full width, so this parameter may not ramp.
        EXPECT_NEAR(b.getSample(0, 10), mid - side, 1e-6f) << c.widthPercent;
        EXPECT_NEAR(b.getSample(1, 10), mid + side, 1e-6f) << c.widthPercent;
    }
}

TEST(GainEffect, AValueThatIsNoNumberKeepsTheLastAndTheOutputStaysFinite)
{
    for (int index : { (int) GainEffect::Gain, (int) GainEffect::Width, (int) GainEffect::Balance, (int) GainEffect::Delay })
    {
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
        {
            // A new effect for each combination, so a bad value that did get in could not affect
            // the next case.
            ModuleTestController mc;
            auto g = createGain(mc);
            ASSERT_NE(g, nullptr);
            g->prepareToPlay(rate, blockSize);
            // The value to be kept is read from the effect, as it differs between parameters.
            const float before = g->getAttribute(index);
            set(*g, index, bad);

            EXPECT_FLOAT_EQ(g->getAttribute(index), before) << index << " " << bad;

            auto b = constant(0.7f, -0.2f);
            g->applyEffect(b, 0, blockSize);

            // Every sample is tested, since a NaN that entered a smoother or a delay line might
            // only appear later in the block.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE(std::isfinite(b.getSample(c, i))) << index << " " << bad;
        }
    }
}

TEST(GainEffect, BalanceUsesTheConstantPowerLawAndSmoothsOverOneSecond)
{
    const float sqrt2 = std::sqrt(2.0f);
    // Fully left gives the left channel sqrt(2), not 1: the gains are scaled so that the centre is
    // 1 on both sides.
    auto full = GainEffect::getPanGains(-100.0f);
    EXPECT_NEAR(full.first, sqrt2, 1e-6f);
    EXPECT_NEAR(full.second, 0.0f, 1e-6f);

    auto right = GainEffect::getPanGains(500.0f); // beyond the range acts as the limit
    EXPECT_NEAR(right.first, 0.0f, 1e-6f);
    EXPECT_NEAR(right.second, sqrt2, 1e-6f);

    auto half = GainEffect::getPanGains(50.0f);
    // The range -100 to 100 maps to angles from 0 to pi/2, so 50 gives 1.5 * pi/4, or 67.5
    // degrees, and gains of about 0.541 and 1.307.
    const float angle = 1.5f * juce::MathConstants<float>::pi / 4.0f;
    EXPECT_NEAR(half.first, sqrt2 * std::cos(angle), 1e-6f);
    EXPECT_NEAR(half.second, sqrt2 * std::sin(angle), 1e-6f);
    EXPECT_NEAR(half.first * half.first + half.second * half.second, 2.0f, 1e-5f); // constant power

    // Compared exactly, because a centred balance must leave the signal untouched and sqrt(2) *
    // cos(pi/4) may round to something other than 1.
    EXPECT_EQ(GainEffect::getPanGains(0.0f), std::make_pair(1.0f, 1.0f));

    // In the effect the balance approaches its target block by block and arrives within a few seconds.
    ModuleTestController mc;
    auto g = createGain(mc);
    ASSERT_NE(g, nullptr);
    g->prepareToPlay(rate, blockSize);
    set(*g, GainEffect::Balance, -100.0f);

    auto first = constant(1.0f, 1.0f);
    g->applyEffect(first, 0, blockSize);
    // Above 1 shows that the left side has begun to rise towards sqrt(2) within the very first
    // block.
    EXPECT_GT(first.getSample(0, 0), 1.0f);
    EXPECT_LT(first.getSample(0, 0), 1.2f); // one block of a one-second smoothing moves only a little

    juce::AudioSampleBuffer b;

    for (int i = 0; i < 600; ++i) // six seconds
    {
        // Refilled each time, since applyEffect works in place and would otherwise pan its own
        // output again.
        b = constant(1.0f, 1.0f);
        g->applyEffect(b, 0, blockSize);
    }

    EXPECT_NEAR(b.getSample(0, 0), sqrt2, 1e-3f);
    EXPECT_NEAR(b.getSample(1, 0), 0.0f, 1e-3f);
}

TEST(GainEffect, PolarityIsOnForAnyNonZeroValue)
{
    ModuleTestController mc;
    auto g = createGain(mc);
    ASSERT_NE(g, nullptr);
    g->prepareToPlay(rate, blockSize);
    set(*g, GainEffect::InvertPolarity, 0.5f);
    // The value is stored as a switch, so 0.5 reads back as 1.
    EXPECT_FLOAT_EQ(g->getAttribute(GainEffect::InvertPolarity), 1.0f);

    auto b = constant(0.25f, -0.5f);
    g->applyEffect(b, 0, blockSize);
    // The sign flips in the first block without any fade.
    EXPECT_FLOAT_EQ(b.getSample(0, 5), -0.25f);
    EXPECT_FLOAT_EQ(b.getSample(1, 5), 0.5f);
}

TEST(GainEffect, DelayShiftsBothChannelsAndZeroSkipsTheLines)
{
    ModuleTestController mc;
    auto g = createGain(mc);
    ASSERT_NE(g, nullptr);
    g->prepareToPlay(rate, blockSize);
    set(*g, GainEffect::Delay, 2.0f); // 96 samples at 48 kHz
    // The getter gives the new delay straight away, before a block has been rendered.
    EXPECT_EQ(g->getCurrentDelaySamples(0), 96);
    EXPECT_EQ(g->getCurrentDelaySamples(1), 96);

    // The first block crossfades from the old delay 0 to 96 samples over one block's length.
    juce::AudioSampleBuffer b(2, blockSize);
    b.clear();
    b.setSample(0, 0, 1.0f);
    b.setSample(1, 0, 0.5f);
    g->applyEffect(b, 0, blockSize);
    // At the start of the fade the undelayed path still has full weight, so the impulse passes
    // unchanged.
    EXPECT_FLOAT_EQ(b.getSample(0, 0), 1.0f);
    // The delayed copy arrives 96 samples into a fade of 480 and so has a weight of 0.2, which
    // gives 0.2 on the left and 0.1 on the right.
    EXPECT_NEAR(b.getSample(0, 96), 96.0f / 480.0f, 1e-6f);
    EXPECT_NEAR(b.getSample(1, 96), 0.5f * 96.0f / 480.0f, 1e-6f);

    // Afterwards an impulse comes out 96 samples later on both channels.
    b.clear();
    b.setSample(0, 0, 1.0f);
    b.setSample(1, 0, 0.5f);
    g->applyEffect(b, 0, blockSize);
    EXPECT_FLOAT_EQ(b.getSample(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(b.getSample(0, 96), 1.0f);
    EXPECT_FLOAT_EQ(b.getSample(1, 96), 0.5f);
    // Nothing may precede the delayed impulse; any remains of the undelayed path would appear in
    // these 96 samples.
    EXPECT_FLOAT_EQ(b.getMagnitude(0, 0, 96), 0.0f);

    // With Delay 0 the signal passes unchanged.
    set(*g, GainEffect::Delay, 0.0f);
    auto c = constant(0.3f, 0.3f);
    g->applyEffect(c, 0, blockSize);
    // The first sample is 0.3 at once. The delay lines hold zeros from the last block, so a fade
    // that started from the delayed signal would begin near 0.
    EXPECT_FLOAT_EQ(c.getSample(0, 0), 0.3f);
}

TEST(GainEffect, StateUsesDecibelsAndPercentAndMissingKeysRestoreAsZero)
{
    ModuleTestController mc;
    auto g = createGain(mc);
    ASSERT_NE(g, nullptr);
    set(*g, GainEffect::Gain, -2.5f);
    set(*g, GainEffect::Width, 80.0f);
    set(*g, GainEffect::Balance, 30.0f);
    set(*g, GainEffect::InvertPolarity, 1.0f);

    const auto v = g->exportAsValueTree();
    EXPECT_EQ(v.getProperty("Type").toString(), "SimpleGain");
    // The state holds the value in decibels as the user sets it, not the linear factor used for
    // rendering.
    EXPECT_NEAR((double) v.getProperty("Gain"), -2.5, 1e-5);
    EXPECT_NEAR((double) v.getProperty("Width"), 80.0, 1e-5);
    EXPECT_EQ(v.getChildWithName("ChildProcessors").getNumChildren(), 4);

    auto copy = createGain(mc, "Copy");
    // The copy has another ID than the exported effect, and its parameters still have to be taken
    // over.
    copy->restoreFromValueTree(v);

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(copy->getAttribute(i), g->getAttribute(i), 1e-5f) << i;

    // The stored -2.5 dB gives the factor 10^(-2.5/20), about 0.7499.
    copy->prepareToPlay(rate, blockSize);
    set(*copy, GainEffect::Width, 100.0f);
    set(*copy, GainEffect::Balance, 0.0f);
    set(*copy, GainEffect::InvertPolarity, 0.0f);
    // Width, balance and polarity were made neutral above, so the first sample shows the restored
    // gain alone.
    auto b = constant(1.0f, 1.0f);
    copy->applyEffect(b, 0, blockSize);
    EXPECT_NEAR(b.getSample(0, 0), 0.7499f, 1e-4f);

    // A state with type and ID but no parameters.
    juce::ValueTree bare("Processor");
    bare.setProperty("Type", "SimpleGain", nullptr);
    bare.setProperty("ID", "Copy", nullptr);
    copy->restoreFromValueTree(bare);
    EXPECT_FLOAT_EQ(copy->getAttribute(GainEffect::Gain), 0.0f);
    // A missing Width restores as 0, which is mono, and not as the 100 of a new effect.
    EXPECT_FLOAT_EQ(copy->getAttribute(GainEffect::Width), 0.0f);
    EXPECT_FLOAT_EQ(copy->getAttribute(GainEffect::InvertPolarity), 0.0f);
}

TEST(GainEffect, ChainConvertersDescribeTheModulatedValue)
{
    ModuleTestController mc;
    auto g = createGain(mc);
    ASSERT_NE(g, nullptr);
    set(*g, GainEffect::Gain, -6.0f);
    set(*g, GainEffect::Delay, 100.0f);
    set(*g, GainEffect::Width, 50.0f);
    set(*g, GainEffect::Balance, -40.0f);

    // Each converter combines the chain's value with the current attribute, so the texts depend on
    // the four settings above.
    auto text = [&](int chain, float v) { return g->getModulationChain(chain)->valueToTextConverter(v); };

    // The factor for -6 dB, about 0.501, is halved to 0.251, which reads as -12.0 dB.
    EXPECT_EQ(text(GainEffect::GainChain, 0.5f), juce::String(20.0f * std::log10(std::pow(10.0f, -0.3f) * 0.5f), 1) + " dB");
    // A modulation of 0 has no finite decibel value, so the text stops at the floor of -100.
    EXPECT_EQ(text(GainEffect::GainChain, 0.0f), "-100.0 dB");
    EXPECT_EQ(text(GainEffect::DelayChain, 0.25f), "25 ms");
    // Width is modulated from 100 towards the set value, not from 0: half way from 100 to 50 is
    // 75.
    EXPECT_EQ(text(GainEffect::WidthChain, 0.5f), "75%");
    // -40 times 0.5 is -20, shown as an amount and a side; 0 reads as the centre.
    EXPECT_EQ(text(GainEffect::BalanceChain, 0.5f), "20 L");
    EXPECT_EQ(text(GainEffect::BalanceChain, 0.0f), "C");

    // Copied out so that it outlives the effect. Once the effect is gone, the converter must
    // notice this and fall back to a plain percentage instead of reading the delay from it.
    auto converter = g->getModulationChain(GainEffect::DelayChain)->valueToTextConverter;
    g.reset();
    EXPECT_EQ(converter(0.42f), "42%");
}

TEST(GainEffect, TheGainChainScalesTheGainAndAPanChainWithoutBalancePansNothing)
{
    ModuleTestController mc;
    auto g = createGain(mc);
    ASSERT_NE(g, nullptr);

    auto* lfo = new SteppedLfo(&mc, "Half", Modulation::GainMode);
    lfo->table = { 0.5f };
    // Added before prepareToPlay, so the modulators are already in their chains when the effect is
    // prepared.
    g->getModulationChain(GainEffect::GainChain)->getHandler()->add(lfo, nullptr);

    auto* pan = new SteppedLfo(&mc, "Pan", Modulation::PanMode);
    pan->table = { 1.0f };
    g->getModulationChain(GainEffect::BalanceChain)->getHandler()->add(pan, nullptr);

    g->prepareToPlay(rate, blockSize);

    juce::AudioSampleBuffer b;

    for (int block = 0; block < 8; ++block) // past the 50 ms ramp
    {
        b = constant(1.0f, 1.0f);
        // The only test with modulators, and the only one that calls renderNextBlock ahead of
        // applyEffect, in the same order for every block.
        g->renderNextBlock(b, 0, blockSize);
        g->applyEffect(b, 0, blockSize);
    }

    // Gain stays at 0 dB, a factor of 1, so the 0.5 comes from the modulator alone. The last
    // sample is read, where the ramp has long settled.
    EXPECT_NEAR(b.getSample(0, blockSize - 1), 0.5f, 1e-5f);
    EXPECT_NEAR(b.getSample(1, blockSize - 1), 0.5f, 1e-5f); // Balance 0 times the pan value is still centre
}
