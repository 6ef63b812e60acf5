/*
 * Tests a saturator by comparing its output with a reference curve, at first with fixed parameters
 * and then with a modulator scaling the amount. Blocks pass through renderNextBlock and then
 * applyEffect, which change the buffer in place, so a copy of the input is kept for the expected
 * values. One test uses the product's own curve functions to demand bit-exact results, while the
 * others use the local curve function and a tolerance. The remaining tests cover identity and
 * saved state.
 */
#include <gtest/gtest.h>

#include "modules/effects/Decibels.h"
#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/SaturatorEffect.h"
#include "modules/synths/TestSynthFixtures.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<SaturatorEffect> createSaturator(ModuleTestController& mc, const juce::String& id = "Saturator1")
{
    return createEffectByType<SaturatorEffect>(mc, "Saturator", id);
}

// Reference transfer curve. The cap at 0.999 keeps 1 - a above zero, so k ends at 1998 instead of
// dividing by zero. An amount of 0 gives k = 0 and returns x unchanged. For amount 0.4 and x =
// 0.5, k = 0.8 / 0.6 = 1.333 and the result is 1.1667 / 1.6667 = 0.7.
float curve(float amount, float x)
{
    const float a = std::min(0.999f, amount);
    const float k = 2.0f * a / (1.0f - a);
    return (1.0f + k) * x / (1.0f + k * std::abs(x));
}

// The left channel rises from -1 to just below 1 and so covers both signs and nearly the full
// range of the curve; the right is a sine of half that height, which makes swapped channels show.
juce::AudioSampleBuffer ramp(int numSamples)
{
    juce::AudioSampleBuffer b(2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        b.setSample(0, i, -1.0f + 2.0f * (float) i / (float) numSamples);
        b.setSample(1, i, 0.5f * std::sin((float) i * 0.1f));
    }

    return b;
}
} // namespace

TEST(SaturatorEffect, IdentityAttributesAndChain)
{
    ModuleTestController mc;
    auto s = createSaturator(mc);
    ASSERT_NE(s, nullptr);

    EXPECT_EQ(s->getType().toString(), "Saturator");
    EXPECT_EQ(s->getName(), "Saturator");
    EXPECT_EQ(s->getDescription(), "deprecated");
    ASSERT_EQ(s->getNumChildProcessors(), 1);
    EXPECT_EQ(s->getChildProcessor(0)->getId(), "Saturation Modulation");
    // An index past the single child still returns that child, not null.
    EXPECT_EQ(s->getChildProcessor(3), s->getChildProcessor(0));
    EXPECT_NE(dynamic_cast<TimeVariantModulatorFactoryType*>(s->getModulationChain(0)->getFactoryType()), nullptr);

    const juce::StringArray names { "Saturation", "WetAmount", "PreGain", "PostGain" };
    const float construction[] = { 0.0f, 1.0f, 0.0f, 0.0f };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(s->getAttribute(i), construction[i]);
        EXPECT_FLOAT_EQ(s->getDefaultValue(i), construction[i]);
    }
}

TEST(SaturatorEffect, ProcessingFollowsTheCurveWithGainsAndMix)
{
    struct Case
    {
        float saturation, wet, preDb, postDb;
    };

    for (auto c : { Case { 0.0f, 1.0f, 0.0f, 0.0f }, Case { 1.0f, 1.0f, 0.0f, 0.0f }, Case { 0.6f, 0.5f, 0.0f, 0.0f },
                    Case { 0.3f, 0.8f, 6.0f, -3.0f }, Case { 0.9f, 1.0f, -100.0f, 0.0f }, Case { 0.5f, 0.5f, -100.0f, 0.0f } })
    {
        ModuleTestController mc;
        auto s = createSaturator(mc);
        ASSERT_NE(s, nullptr);
        s->prepareToPlay(rate, blockSize);
        set(*s, SaturatorEffect::Saturation, c.saturation);
        set(*s, SaturatorEffect::WetAmount, c.wet);
        set(*s, SaturatorEffect::PreGain, c.preDb);
        set(*s, SaturatorEffect::PostGain, c.postDb);

        const auto input = ramp(blockSize);
        auto b = input;
        s->renderNextBlock(b, 0, blockSize);
        s->applyEffect(b, 0, blockSize);

        // A pre gain of -100 dB counts as silence, not as a factor of 0.00001. With wet at 1 the
        // output is then zero, and with wet at 0.5 it is half the dry input.
        const float pre = c.preDb > -100.0f ? std::pow(10.0f, c.preDb / 20.0f) : 0.0f;
        const float post = std::pow(10.0f, c.postDb / 20.0f);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; i += 7)
            {
                const float x = input.getSample(ch, i);
                // Pre and post gain act on the wet part alone; the dry part is the untouched
                // input. For saturation 0.6, wet 0.5 and x = 0.5, k is 3, the curve gives 2 / 2.5
                // = 0.8, and the mix is 0.4 + 0.25 = 0.65.
                const float expected = curve(c.saturation, x * pre) * post * c.wet + x * (1.0f - c.wet);
                ASSERT_NEAR(b.getSample(ch, i), expected, 2e-5f) << c.saturation << " " << ch << " " << i;
            }

        EXPECT_NEAR(s->getAttribute(SaturatorEffect::PreGain), std::max(c.preDb, -100.0f), 1e-4f);
    }
}

TEST(SaturatorEffect, UnmodulatedBlocksGiveTheCurvesNumbersBitForBitAtAnyLength)
{
    // The effect may run eight samples a vector: its numbers are the curve's sample by sample,
    // at unity pre gain and with one, for lengths around the vector width.
    for (float preDb : { 0.0f, 4.5f })
        for (int n : { 1, 7, 8, 9, 23, 100, blockSize })
        {
            ModuleTestController mc;
            auto s = createSaturator(mc);
            ASSERT_NE(s, nullptr);
            s->prepareToPlay(rate, blockSize);
            set(*s, SaturatorEffect::Saturation, 0.7f);
            set(*s, SaturatorEffect::WetAmount, 0.65f);
            set(*s, SaturatorEffect::PreGain, preDb);

            // Lengths 1 and 7 are all remainder, 8 is exactly one vector, 9 leaves one sample over
            // and 23 leaves seven after two vectors.
            const auto input = ramp(n);
            auto b = input;
            s->renderNextBlock(b, 0, n);
            s->applyEffect(b, 0, n);

            // The factors come from the product's functions, not from the local curve, because the
            // comparison below is exact and a differently rounded factor would break it.
            const float pre = decibels::toFactor(preDb);
            const float k = SaturationCurve::factorFor(SaturationCurve::limitAmount(0.7f));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = input.getSample(ch, i);
                    const float driven = preDb == 0.0f ? x : x * pre;
                    // The grouping matters for the last bit: post gain (1.0) times wet is formed
                    // first and then multiplied with the curve's result. Regrouping the terms can
                    // round differently.
                    ASSERT_EQ(b.getSample(ch, i), SaturationCurve::saturate(driven, k) * (1.0f * 0.65f) + x * (1.0f - 0.65f))
                        << preDb << " dB, " << n << " samples, channel " << ch << ", sample " << i;
                }
        }
}

TEST(SaturatorEffect, ModulationScalesTheAmountOnePerEightSamples)
{
    ModuleTestController mc;
    auto s = createSaturator(mc);
    ASSERT_NE(s, nullptr);

    auto* lfo = new SteppedLfo(&mc, "Lfo", Modulation::GainMode);
    lfo->table = { 0.5f };
    s->getModulationChain(0)->getHandler()->add(lfo, nullptr);
    s->prepareToPlay(rate, blockSize);
    set(*s, SaturatorEffect::Saturation, 0.8f);

    // A constant 0.5 from the chain: the amount is 0.4 everywhere.
    for (int block = 0; block < 2; ++block)
    {
        auto b = ramp(blockSize);
        const auto input = b;
        s->renderNextBlock(b, 0, blockSize);
        s->applyEffect(b, 0, blockSize);

        // The first block only lets the modulation settle; the comparison starts with the second.
        if (block == 1)
            for (int i = 0; i < blockSize; i += 5)
                ASSERT_NEAR(b.getSample(0, i), curve(0.4f, input.getSample(0, i)), 2e-5f) << i;
    }

    // The curve holds the amount after modulation, 0.8 x 0.5 = 0.4, and not the value of the
    // parameter.
    EXPECT_NEAR(s->getCurve().getAmount(), 0.4f, 1e-6f);

    // Stepping 0 / 1 every control value: the amount ramps within each step of eight samples.
    lfo->table = { 0.0f, 1.0f };
    auto b = ramp(blockSize);
    const auto input = b;
    s->renderNextBlock(b, 0, blockSize);
    s->applyEffect(b, 0, blockSize);

    // The chain's own values for the block just rendered serve as the reference, so the shape of
    // the ramp is not worked out a second time here.
    const float* m = s->getModulationValues(0, 0);
    ASSERT_NE(m, nullptr);

    // Within a group of eight, each sample uses its own modulation value, while samples 8, 16 and
    // so on are checked against the value before them: sample 8 uses m[7]. Sample 0 is left out,
    // as it has no earlier value in this block.
    for (int i = 1; i < blockSize; ++i)
        if ((i & 7) != 0)
            ASSERT_NEAR(b.getSample(0, i), curve(m[i] * 0.8f, input.getSample(0, i)), 2e-5f) << i;

    // Samples at multiples of 8 keep the amount of the sample before.
    for (int i = 8; i < blockSize; i += 8)
        ASSERT_NEAR(b.getSample(0, i), curve(m[i - 1] * 0.8f, input.getSample(0, i)), 2e-5f) << i;
}

TEST(SaturatorEffect, NegativeModulatedAmountsNeverBlowUp)
{
    ModuleTestController mc;
    auto s = createSaturator(mc);
    ASSERT_NE(s, nullptr);
    s->prepareToPlay(rate, blockSize);
    set(*s, SaturatorEffect::Saturation, -5.0f); // would put a pole at |x| = 0.6

    auto b = ramp(blockSize);
    const auto input = b;
    s->renderNextBlock(b, 0, blockSize);
    s->applyEffect(b, 0, blockSize);

    // Unlimited, -5 would give k = -10 / 6 = -1.667 and a zero divisor inside the range of the
    // ramp. The output equals the input instead, which is the curve at amount 0.
    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ(b.getSample(0, i), input.getSample(0, i)) << i;

    // The limit applies during processing only; the parameter still reads back as it was set.
    EXPECT_FLOAT_EQ(s->getAttribute(SaturatorEffect::Saturation), -5.0f);
}

TEST(SaturatorEffect, StateRoundTripAndMissingKeys)
{
    ModuleTestController mc;
    auto s = createSaturator(mc);
    ASSERT_NE(s, nullptr);
    set(*s, SaturatorEffect::Saturation, 0.4f);
    set(*s, SaturatorEffect::WetAmount, 0.7f);
    set(*s, SaturatorEffect::PreGain, 3.0f);
    set(*s, SaturatorEffect::PostGain, -6.0f);

    const auto v = s->exportAsValueTree();
    EXPECT_EQ(v.getProperty("Type").toString(), "Saturator");
    // Both gains are saved in decibels, not as linear factors.
    EXPECT_NEAR((double) v.getProperty("PreGain"), 3.0, 1e-5);
    EXPECT_NEAR((double) v.getProperty("PostGain"), -6.0, 1e-5);

    auto copy = createSaturator(mc, "Copy");
    copy->restoreFromValueTree(v);

    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(copy->getAttribute(i), s->getAttribute(i), 1e-5f) << i;

    auto partial = v.createCopy();
    partial.removeProperty("WetAmount", nullptr);
    copy->restoreFromValueTree(partial);
    // A missing WetAmount restores as 0, fully dry. The copy does not keep its 0.7, and the
    // default of 1 is not used either.
    EXPECT_EQ(copy->getAttribute(SaturatorEffect::WetAmount), 0.0f);
}
