/*
 * Checks the degrade effect from two sides: the coefficients it derives from its attributes, and
 * the audio that comes out for a constant input. filterOut and heldValue are an independent model
 * of the post filter and of the quantiser with its power curve and clip, and the tests compare the
 * effect with them. runConstant drives the audio path, calling renderNextBlock and then
 * applyEffect on the same range for every block. Filter and hold counter carry over from block to
 * block, so a level is compared after several blocks, once the filter has settled. Each test
 * builds its own controller and effect, so nothing passes between tests.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/MdaDegradeEffect.h"
#include "modules/synths/TestSynthFixtures.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

std::unique_ptr<MdaDegradeEffect> createDegrade(ModuleTestController& mc, const juce::String& id = "Degrade1")
{
    return createEffectByType<MdaDegradeEffect>(mc, "Degrade", id);
}

// Expected feedback coefficient of the post filter. The frequency is exponential in postFilt: 0
// gives about 200 Hz, 0.9 about 12.6 kHz and 1 about 20 kHz. The sample rate enters through a
// cosine, which is even, so a negative rate gives the same finite result as its positive
// counterpart.
float filterOut(double sr, float postFilt)
{
    const float hz = std::pow(10.0f, 2.0f * postFilt + 2.30104f);
    const float a = 2.0f - (float) std::cos(hz * 0.647f / (float) sr) * 1.9960020780563354f;
    const float b = a * a - 1.598338e-5f;
    return (std::sqrt(b) - a) / -0.003997922f;
}

/** Runs a constant input for numBlocks; returns the last block. */
juce::AudioSampleBuffer runConstant(MdaDegradeEffect& fx, float value, int numBlocks, int size = blockSize)
{
    juce::AudioSampleBuffer b(2, size);

    for (int i = 0; i < numBlocks; ++i)
    {
        // Refilled for every block because applyEffect writes its output over the input; otherwise
        // the second block would process the result of the first.
        juce::FloatVectorOperations::fill(b.getWritePointer(0), value, size);
        juce::FloatVectorOperations::fill(b.getWritePointer(1), value, size);
        fx.renderNextBlock(b, 0, size);
        fx.applyEffect(b, 0, size);
    }

    return b;
}

/** The held value of a constant input after quantisation and the power curve. */
float heldValue(float x, float g1, float clp, float lin, float lin2)
{
    // The negative gain inverts the signal, and the division by twice the gain halves it. With x =
    // 0.3 and g1 = 4, trunc(-1.2) = -1 and -1 / 8 = -0.125. Truncation goes toward zero, so inputs
    // smaller than 1 / g1 give 0.
    const float q = std::trunc(x * -g1) / (2.0f * g1);
    // Each sign has its own exponent, lin2 above zero and lin below. The negative side is raised
    // as a magnitude and negated afterwards, since pow of a negative base with a fractional
    // exponent is NaN.
    return q > 0.0f ? std::min(clp, std::pow(q, lin2)) : std::max(-clp, -std::pow(-q, lin));
}
} // namespace

TEST(DegradeEffect, IdentityParametersAndTexts)
{
    ModuleTestController mc;
    auto fx = createDegrade(mc);
    ASSERT_NE(fx, nullptr);

    EXPECT_EQ(fx->getType().toString(), "Degrade");
    EXPECT_EQ(fx->getName(), "Degrade");
    EXPECT_EQ(fx->getDescription(), "deprecated");
    ASSERT_EQ(fx->getNumChildProcessors(), 1);
    EXPECT_EQ(fx->getChildProcessor(0)->getId(), "FX Modulation");

    const juce::StringArray names { "Headroom", "Quant", "Rate", "PostFilt", "NonLin", "DryWet" };
    const float construction[] = { 0.8f, 0.5f, 0.5f, 0.9f, 0.58f, 1.0f };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(fx->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(fx->getAttribute(i), construction[i]) << i;
        // The reported default is 1 for all six attributes, whatever they are constructed with:
        // Quant starts at 0.5 and still reports 1.
        EXPECT_FLOAT_EQ(fx->getDefaultValue(i), 1.0f);
    }

    auto* d = fx->getDegrade();
    // These follow from the construction values. Headroom 0.8 gives a clip of 10^(1.5 * 0.8 - 1.5)
    // = 10^-0.3, about 0.5. Quant 0.5 gives a gain of 2^(6 + 2) = 256, and NonLin 0.58 an exponent
    // of 10^(0.3 * -0.08) = 10^-0.024. NonLin lies above 0.5, so both signs share that exponent.
    EXPECT_EQ(d->getHoldLength(), 1);
    EXPECT_FLOAT_EQ(d->getClipLevel(), std::pow(10.0f, -0.3f));
    EXPECT_FLOAT_EQ(d->getQuantiserInputGain(), -256.0f);
    EXPECT_FLOAT_EQ(d->getQuantiserOutputGain(), 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(d->getOutputGain(), 1.0f);
    EXPECT_FLOAT_EQ(d->getLin(), std::pow(10.0f, -0.024f));
    EXPECT_FLOAT_EQ(d->getLin2(), d->getLin());

    // The Rate text shows the sample rate divided by a hold of 1, so the effect has to be prepared
    // before the texts are read. In float, (1 - 0.8) * -30 lands just short of -6 and shows as -5;
    // in the same way NonLin shows 15 and not 16.
    fx->prepareToPlay(rate, blockSize);
    // Truncated toward zero, so the float rounding of the construction values shows.
    const juce::StringArray texts { juce::String((int) ((1.0f - 0.8f) * -30.0f)), "10", "44100",
                                    juce::String((int) std::pow(10.0f, 2.0f * 0.9f + 2.30104f)),
                                    juce::String((int) (std::abs(0.58f - 0.5f) * 200.0f)), "0" };
    const juce::StringArray units { "dB", "bits", "Hz", "Hz", "Odd<>Eve", "" };
    // The algorithm's own parameter names differ from the attribute identifiers checked above:
    // NonLin appears as Non-Lin and DryWet as Output.
    const juce::StringArray keys { "Headroom", "Quant", "Rate", "PostFilt", "Non-Lin", "Output" };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(d->getParameterDisplayAsString(i), texts[i]) << i;
        EXPECT_EQ(d->getParameterLabelAsString(i), units[i]) << i;
        EXPECT_EQ(d->getParameterNameAsString(i), keys[i]) << i;
    }
}

TEST(DegradeEffect, RateAndQuantSetTheHoldAndTheGrid)
{
    struct Case
    {
        float rateValue;
        int tn;
        float mode;
    };

    // The hold lengths match e^(18 * |rate - 0.5|) cut to an integer: e^0 = 1, e^4.5 = 90.02 and
    // e^9 = 8103.08. Values on either side of 0.5 mirror each other in length and differ in mode;
    // 0.5 itself belongs to mode 0.
    for (auto c : { Case { 0.5f, 1, 0.0f }, Case { 1.0f, 8103, 1.0f }, Case { 0.0f, 8103, 0.0f }, Case { 0.75f, 90, 1.0f },
                    Case { 0.25f, 90, 0.0f } })
    {
        ModuleTestController mc;
        auto fx = createDegrade(mc);
        ASSERT_NE(fx, nullptr);
        set(*fx, MdaDegradeEffect::Rate, c.rateValue);
        auto* d = fx->getDegrade();
        EXPECT_EQ(d->getHoldLength(), c.tn) << c.rateValue;
        EXPECT_EQ(d->getMode(), c.mode) << c.rateValue;
        // Above 0.5 the gain is divided by the hold length, because that many inputs are summed
        // before quantising. At 0.75 it is -256 / 90, about -2.84.
        EXPECT_FLOAT_EQ(d->getQuantiserInputGain(), c.rateValue > 0.5f ? -256.0f / (float) c.tn : -256.0f);
    }

    // The ends of the Quant range: 2^(12 + 2) = 16384 at 1 and 2^(0 + 2) = 4 at 0.
    ModuleTestController mc;
    auto fx = createDegrade(mc);
    set(*fx, MdaDegradeEffect::Quant, 1.0f);
    EXPECT_FLOAT_EQ(fx->getDegrade()->getQuantiserInputGain(), -16384.0f);
    set(*fx, MdaDegradeEffect::Quant, 0.0f);
    EXPECT_FLOAT_EQ(fx->getDegrade()->getQuantiserInputGain(), -4.0f);
}

TEST(DegradeEffect, ConstantInputSettlesOnTheInvertedQuantisedCurve)
{
    struct Case
    {
        float quant, headroom, nonLin, input;
    };

    // The cases cover both signs and the clip. In the last one 0.9 quantises to about -0.45, while
    // headroom 0.5 clips at 10^-0.75, about 0.178, so the output is -0.178.
    for (auto c : { Case { 0.5f, 0.8f, 0.58f, 0.3f }, Case { 0.0f, 1.0f, 0.5f, 0.3f }, Case { 0.0f, 1.0f, 0.5f, -0.6f },
                    Case { 0.5f, 0.8f, 0.2f, -0.45f }, Case { 1.0f, 0.5f, 0.5f, 0.9f } })
    {
        ModuleTestController mc;
        auto fx = createDegrade(mc);
        ASSERT_NE(fx, nullptr);
        fx->prepareToPlay(rate, blockSize);
        set(*fx, MdaDegradeEffect::Quant, c.quant);
        set(*fx, MdaDegradeEffect::Headroom, c.headroom);
        set(*fx, MdaDegradeEffect::NonLin, c.nonLin);

        // Eight blocks, of which the last sample is compared, give the post filter time to settle
        // on the held value.
        auto out = runConstant(*fx, c.input, 8);

        const float g1 = std::pow(2.0f, (float) (int) (12.0f * c.quant) + 2.0f);
        const float clp = std::pow(10.0f, 1.5f * c.headroom - 1.5f);
        const float lin = c.nonLin > 0.5f ? std::pow(10.0f, 0.3f * (0.5f - c.nonLin)) : std::pow(10.0f, 0.3f * (c.nonLin - 0.5f));
        // Below 0.5 only the negative side is bent. The case with NonLin 0.2 and input -0.45 comes
        // out positive, so it stays at 115 / 512, about 0.225.
        const float lin2 = c.nonLin > 0.5f ? lin : 1.0f;
        const float expected = heldValue(c.input, g1, clp, lin, lin2);

        EXPECT_NEAR(out.getSample(0, blockSize - 1), expected, 1e-4f) << c.quant << " " << c.input;
        EXPECT_NEAR(out.getSample(1, blockSize - 1), expected, 1e-4f);
    }
}

TEST(DegradeEffect, RateReductionHoldsAndAveragesWhenSumming)
{
    for (float rateValue : { 0.75f, 0.25f }) // both hold 90 samples; 0.75 sums, 0.25 keeps the newest
    {
        ModuleTestController mc;
        auto fx = createDegrade(mc);
        ASSERT_NE(fx, nullptr);
        fx->prepareToPlay(rate, blockSize);
        set(*fx, MdaDegradeEffect::Quant, 0.0f);
        set(*fx, MdaDegradeEffect::Headroom, 1.0f);
        set(*fx, MdaDegradeEffect::NonLin, 0.5f);
        set(*fx, MdaDegradeEffect::Rate, rateValue);

        juce::AudioSampleBuffer b(2, blockSize);
        juce::FloatVectorOperations::fill(b.getWritePointer(0), 0.3f, blockSize);
        juce::FloatVectorOperations::fill(b.getWritePointer(1), 0.3f, blockSize);
        fx->renderNextBlock(b, 0, blockSize);
        fx->applyEffect(b, 0, blockSize);

        // Nothing is held before the 90th sample.
        for (int i = 0; i < 89; ++i)
            ASSERT_EQ(b.getSample(0, i), 0.0f) << i;

        // The hold of 90 ends on index 89. The filter has just begun to rise there, so the test
        // asks for a non-zero sample and leaves the level to the check below.
        EXPECT_NE(b.getSample(0, 89), 0.0f);

        // The summing mode divides by the hold length, so both quantise 0.3 alike: trunc(-1.2) / 8.
        auto out = runConstant(*fx, 0.3f, 10);
        // Summing gives 90 * 0.3 * (-4 / 90) = -1.2, the same as a single sample at gain -4. Since
        // -1.2 is far from a whole number, rounding in the sum cannot move it to another step.
        EXPECT_NEAR(out.getSample(0, blockSize - 1), -0.125f, 1e-4f) << rateValue;
    }
}

TEST(DegradeEffect, PreparationRecomputesThePostFilter)
{
    ModuleTestController mc;
    auto fx = createDegrade(mc);
    ASSERT_NE(fx, nullptr);
    auto* d = fx->getDegrade();

    // A restored state sets its values while the rate is still unknown.
    fx->restoreFromValueTree(fx->exportAsValueTree());
    // The sample rate reads -1 before the first preparation, and the coefficient is worked out
    // with it all the same.
    EXPECT_FLOAT_EQ(d->getFilterOutCoefficient(), filterOut(-1.0, 0.9f));

    // No attribute is set after this call, so the new coefficient can come only from the
    // preparation itself.
    fx->prepareToPlay(48000.0, blockSize);
    EXPECT_FLOAT_EQ(d->getFilterOutCoefficient(), filterOut(48000.0, 0.9f));
    EXPECT_FLOAT_EQ(d->getFilterInCoefficient(), std::pow(1.0f - filterOut(48000.0, 0.9f), 4.0f));
}

TEST(DegradeEffect, DryWetAndItsModulationMix)
{
    struct Case
    {
        float dryWet, modulation; // modulation < 0: no modulator
    };

    // With Quant 0 the wet level is -0.125 against a dry 0.3. A DryWet of 0.5, or a DryWet of 1
    // modulated by 0.5, gives -0.0625 + 0.15 = 0.0875; a factor of 0 leaves the plain 0.3.
    for (auto c : { Case { 1.0f, 0.0f }, Case { 0.5f, -1.0f }, Case { 1.0f, 0.5f }, Case { 0.0f, -1.0f } })
    {
        ModuleTestController mc;
        auto fx = createDegrade(mc);
        ASSERT_NE(fx, nullptr);

        if (c.modulation >= 0.0f)
        {
            auto* lfo = new SteppedLfo(&mc, "Lfo", Modulation::GainMode);
            // A table with a single entry keeps the modulation constant, so the last sample can be
            // compared with one fixed mix.
            lfo->table = { c.modulation };
            fx->getModulationChain(0)->getHandler()->add(lfo, nullptr);
        }

        fx->prepareToPlay(rate, blockSize);
        set(*fx, MdaDegradeEffect::Quant, 0.0f);
        set(*fx, MdaDegradeEffect::Headroom, 1.0f);
        set(*fx, MdaDegradeEffect::NonLin, 0.5f);
        set(*fx, MdaDegradeEffect::DryWet, c.dryWet);

        auto out = runConstant(*fx, 0.3f, 8);
        const float f = (c.modulation >= 0.0f ? c.modulation : 1.0f) * c.dryWet;
        EXPECT_NEAR(out.getSample(0, blockSize - 1), -0.125f * f + 0.3f * (1.0f - f), 1e-4f) << c.dryWet << " " << c.modulation;
    }
}

TEST(DegradeEffect, SilenceClearsTheStateAndKeepsTheHoldCounter)
{
    ModuleTestController mc;
    auto fx = createDegrade(mc);
    ASSERT_NE(fx, nullptr);
    fx->prepareToPlay(rate, blockSize);
    set(*fx, MdaDegradeEffect::Rate, 0.75f);

    runConstant(*fx, 0.3f, 1, 100); // 100 samples: counter at 11 after one hold
    // The hold falls on the 90th sample and ten more follow, so 11 means that the count resumes at
    // 1 and not at 0.
    const int counter = fx->getDegrade()->getHoldCounter();
    EXPECT_EQ(counter, 11);

    // The filter still rings after the input stops; once it decays the state is cleared and the
    // counter is left where it was before that block.
    for (int i = 0; i < 40; ++i)
        runConstant(*fx, 0.0f, 1, 64);

    auto silent = runConstant(*fx, 0.0f, 1, 64);
    EXPECT_EQ(silent.getMagnitude(0, 64), 0.0f);
    const int frozen = fx->getDegrade()->getHoldCounter();
    // A block of 64 is no multiple of the 90-sample hold, so a counter that still ran would show
    // another value after it.
    runConstant(*fx, 0.0f, 1, 64);
    EXPECT_EQ(fx->getDegrade()->getHoldCounter(), frozen);
}

// A deactivation (a new preparation) or a reset of the instance starts the filter and the hold
// from where a new effect's start: the same input then gives the same output, to the bit.
TEST(DegradeEffect, APreparationOrAResetStartsAsANewEffectDoes)
{
    for (const bool prepared : { true, false })
    {
        SCOPED_TRACE(prepared ? "prepared again" : "reset");
        ModuleTestController playedController, freshController;
        auto played = createDegrade(playedController);
        auto fresh = createDegrade(freshController);
        ASSERT_NE(played, nullptr);
        ASSERT_NE(fresh, nullptr);

        for (auto* fx : { played.get(), fresh.get() })
        {
            fx->prepareToPlay(rate, blockSize);
            set(*fx, MdaDegradeEffect::Rate, 0.75f);
        }

        // Stopped in the middle of a hold, with the filter ringing.
        runConstant(*played, 0.3f, 1, 100);
        // Makes sure the played effect really differs from the fresh one; if both counters agreed,
        // the comparison below would prove nothing about the restart.
        ASSERT_NE(played->getDegrade()->getHoldCounter(), fresh->getDegrade()->getHoldCounter());

        if (prepared)
            played->prepareToPlay(rate, blockSize);
        else
            played->resetEffectState();

        // One block of 512 spans five holds of 90, so a counter left over from before would shift
        // the steps and fail the exact comparison.
        const auto again = runConstant(*played, 0.3f, 1);
        const auto first = runConstant(*fresh, 0.3f, 1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ(again.getSample(c, i), first.getSample(c, i)) << "channel " << c << ", sample " << i;
    }
}

TEST(DegradeEffect, StateCarriesTheDryWetUnderOutput)
{
    ModuleTestController mc;
    auto fx = createDegrade(mc);
    ASSERT_NE(fx, nullptr);
    set(*fx, MdaDegradeEffect::DryWet, 0.4f);
    set(*fx, MdaDegradeEffect::NonLin, 0.3f);

    const auto v = fx->exportAsValueTree();
    // The saved tree uses the algorithm's names as keys. Renaming a parameter there would change
    // the saved format, even with the attribute identifiers untouched.
    EXPECT_NEAR((double) v.getProperty("Output"), 0.4, 1e-6);
    EXPECT_NEAR((double) v.getProperty("Non-Lin"), 0.3, 1e-6);
    EXPECT_FALSE(v.hasProperty("DryWet"));

    auto copy = createDegrade(mc, "Copy");
    copy->restoreFromValueTree(v);
    EXPECT_FLOAT_EQ(copy->getAttribute(MdaDegradeEffect::DryWet), 0.4f);
    EXPECT_FLOAT_EQ(copy->getAttribute(MdaDegradeEffect::NonLin), 0.3f);
    EXPECT_FLOAT_EQ(copy->getDegrade()->getOutputGain(), 1.0f); // the algorithm's own output stays at 0.5
}
