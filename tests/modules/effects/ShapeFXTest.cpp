/*
 * Drives a waveshaping effect with known signals and compares its last output block with a formula
 * worked out in the test. The run helper renders several blocks in a row and hands back only the
 * last, so filters and gain ramps have settled before anything is measured. Tests that process
 * audio call prepareToPlay first, and switch off the filters, the limiter or the autogain where
 * these would blur the stage under test. The others need no audio and look at attributes, the
 * autogain value, the display curve or the saved state.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/ShapeFX.h"

#include <cmath>
#include <functional>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<ShapeFX> createShape(ModuleTestController& mc, const juce::String& id = "Shape1")
{
    return createEffectByType<ShapeFX>(mc, "ShapeFX", id);
}

/** Feeds numBlocks blocks of f(sampleIndex) on both channels; returns input and output of the last one. */
std::pair<juce::AudioSampleBuffer, juce::AudioSampleBuffer> run(ShapeFX& fx, int numBlocks,
                                                                const std::function<float(int)>& f,
                                                                int size = blockSize)
{
    // The input buffer is refilled on each pass and so ends up holding the input of the last
    // block, matching the output in time when the effect has no latency.
    juce::AudioSampleBuffer in(2, size), out(2, size);

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < size; ++i)
        {
            // The index runs on across blocks, so a sine has no phase jump at a block border: with
            // 512 samples, block 3 starts at 1536. A second call to run starts again at 0, while
            // the effect keeps its state from the first.
            const float x = f(block * size + i);
            in.setSample(0, i, x);
            in.setSample(1, i, x);
        }

        // The effect works in place, so it gets a copy and the input stays intact for the
        // comparison.
        out.makeCopyOf(in);
        fx.applyEffect(out, 0, size);
    }

    return { in, out };
}

// The arguments are captured by value because the returned function outlives them. The sample rate
// has to match the one given to prepareToPlay, or the tone has another frequency than the effect
// assumes.
std::function<float(int)> sine(float amplitude, double freq, double sr = rate)
{
    return [=](int n) { return amplitude * (float) std::sin(juce::MathConstants<double>::twoPi * freq * n / sr); };
}

float peak(const juce::AudioSampleBuffer& b, int channel = 0)
{
    return b.getMagnitude(channel, 0, b.getNumSamples());
}
} // namespace

TEST(ShapeFX, IdentityAttributesAndModes)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);

    EXPECT_EQ(fx->getType().toString(), "ShapeFX");
    EXPECT_EQ(fx->getName(), "Shape FX");
    EXPECT_EQ(fx->getDescription(), "A general purpose waveshaper effect. ");
    EXPECT_EQ(fx->getNumChildProcessors(), 0);

    const juce::StringArray names { "BiasLeft", "BiasRight", "HighPass", "LowPass", "Mode", "Oversampling", "Gain",
                                    "Reduce", "Autogain", "LimitInput", "Drive", "Mix", "BypassFilters" };
    // Ordered by attribute index, like the names. Both lists need an entry for each index below
    // numAttributes, as the loop reads this plain array without a bounds check.
    const float construction[] = { 0, 0, 20, 20000, 1, 1, 0, 0, 1, 1, 0, 1, 0 };

    for (int i = 0; i < ShapeFX::numAttributes; ++i)
    {
        EXPECT_EQ(fx->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(fx->getAttribute(i), construction[i]) << i;
        EXPECT_FLOAT_EQ(fx->getDefaultValue(i), construction[i]) << i;
    }

    const auto& modes = fx->getModeNames();
    // Mode is stored as an index into this list, so the unused entries hold the later ones in
    // place: Curve stays at 32.
    ASSERT_EQ(modes.size(), 34);
    EXPECT_EQ(modes[6], "Saturate");
    EXPECT_EQ(modes[32], "Curve");
    EXPECT_EQ(modes[0], "unused");
    EXPECT_EQ(modes[20], "unused");
    EXPECT_FLOAT_EQ(fx->getAutogainValue(), 1.0f);
}

TEST(ShapeFX, ConstructionValuesPassASignalThrough)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);
    fx->prepareToPlay(rate, blockSize);

    // Past the 40 ms gain smoothing the 1 kHz sine keeps its level through the 20 Hz / 20 kHz filters.
    auto [in, out] = run(*fx, 20, sine(0.5f, 1000.0));
    // A 0.5 sine stays below the limiter's threshold of about 0.944, so the ratio shows the
    // filters and the gain stages alone.
    EXPECT_NEAR(out.getRMSLevel(0, 0, blockSize) / in.getRMSLevel(0, 0, blockSize), 1.0f, 0.01f);
    EXPECT_NEAR(peak(out, 1), 0.5f, 0.01f);

    // The limiter (threshold -0.5 dB) holds a full-scale sine below 0.944 plus a small overshoot.
    auto loud = run(*fx, 20, sine(1.0f, 1000.0)).second;
    EXPECT_LT(peak(loud), 0.96f);
    // The lower bound makes sure that the limiter holds the peak near its threshold and does not
    // pull it down much further.
    EXPECT_GT(peak(loud), 0.9f);
}

TEST(ShapeFX, InputFiltersFollowTheButterworthResponse)
{
    struct Case
    {
        int attribute;
        float corner, probe;
    };

    // Each filter is probed at its corner, where the level is 0.707, and two octaves into the
    // range it cuts. The other filter keeps its default corner, far enough away to disappear in
    // the 0.01 tolerance.
    for (auto c : { Case { ShapeFX::LowPass, 1000.0f, 1000.0f }, Case { ShapeFX::LowPass, 1000.0f, 4000.0f },
                    Case { ShapeFX::HighPass, 2000.0f, 2000.0f }, Case { ShapeFX::HighPass, 2000.0f, 500.0f } })
    {
        ModuleTestController mc;
        auto fx = createShape(mc);
        ASSERT_NE(fx, nullptr);
        fx->prepareToPlay(rate, blockSize);
        set(*fx, ShapeFX::LimitInput, 0.0f);
        set(*fx, c.attribute, c.corner);

        auto [in, out] = run(*fx, 40, sine(0.25f, c.probe));

        // |H| of a second-order Butterworth: 1 / sqrt(1 + (f/fc)^4) for the low-pass, (f/fc)^2 times that for the high-pass.
        const double w = std::tan(juce::MathConstants<double>::pi * c.probe / rate)
                         / std::tan(juce::MathConstants<double>::pi * c.corner / rate);
        // The ratio of tangents allows for the frequency warping of a digital filter. At 48 kHz
        // the 4000 Hz probe against a 1000 Hz corner gives w = 4.09 instead of 4, and so a level
        // of about 0.060.
        const double lp = 1.0 / std::sqrt(1.0 + std::pow(w, 4.0));
        const double expected = c.attribute == ShapeFX::LowPass ? lp : lp * w * w;
        const float ratio = out.getRMSLevel(0, 0, blockSize) / in.getRMSLevel(0, 0, blockSize);
        EXPECT_NEAR(ratio, expected, 0.01) << c.attribute << " " << c.probe;
    }
}

TEST(ShapeFX, FilterCornersStayBelowNyquist)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);

    // At 32 kHz the default 20 kHz low-pass is above Nyquist: the corner is held at 0.45 x the rate.
    fx->prepareToPlay(32000.0, blockSize);
    set(*fx, ShapeFX::LimitInput, 0.0f);
    auto [in, out] = run(*fx, 40, sine(0.25f, 1000.0, 32000.0));

    // Nyquist is 16 kHz here and the corner is held at 14400 Hz. An unstable filter would grow
    // without limit over the 40 blocks, so the samples are tested for being finite before the
    // level is compared.
    for (int i = 0; i < blockSize; ++i)
        ASSERT_TRUE(std::isfinite(out.getSample(0, i)));

    EXPECT_NEAR(out.getRMSLevel(0, 0, blockSize) / in.getRMSLevel(0, 0, blockSize), 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(fx->getAttribute(ShapeFX::LowPass), 20000.0f); // the stored value is kept

    set(*fx, ShapeFX::HighPass, 5.0f);
    // Unlike the rate limit above, the lower end of the range changes the stored value itself: 5
    // Hz reads back as 20 Hz.
    EXPECT_FLOAT_EQ(fx->getAttribute(ShapeFX::HighPass), 20.0f);
}

TEST(ShapeFX, AutogainAndSaturateAmountFollowTheGain)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);

    set(*fx, ShapeFX::Gain, 20.0f * std::log10(2.0f));
    // The mode set at construction passes values unchanged. The sum of i / 127 over 128 values is
    // 64, so the factor 1/64 makes the autogain the inverse of the gain: 6.02 dB doubles the level
    // and gives 0.5.
    EXPECT_NEAR(fx->getAutogainValue(), 0.5f, 1e-5f);

    set(*fx, ShapeFX::Autogain, 0.0f);
    EXPECT_FLOAT_EQ(fx->getAutogainValue(), 1.0f);
    set(*fx, ShapeFX::Autogain, 1.0f);

    // The cast is unchecked, so index 6 has to stay the saturator. The pointer is fetched once and
    // read after later attribute writes, which requires the effect to keep using the same shaper
    // object.
    auto* saturator = static_cast<ShapeFX::InternalSaturator*>(fx->getShaper(6));
    set(*fx, ShapeFX::Mode, 6.0f);
    set(*fx, ShapeFX::Gain, 0.0f);
    EXPECT_EQ(saturator->curve.getAmount(), 0.0f);
    EXPECT_NEAR(fx->getAutogainValue(), 1.0f, 1e-5f);

    set(*fx, ShapeFX::Gain, 60.0f);
    EXPECT_NEAR(saturator->curve.getAmount(), 0.99f, 1e-5f);
    // The factor is 2 x amount / (1 - amount), here 1.98 / 0.01 = 198.
    EXPECT_NEAR(saturator->curve.getFactor(), 198.0f, 0.01f);

    // Autogain = 1 / (sum of |shape(i / 127 x gain)| over 128 values x 1/64).
    float sum = 0.0f;
    // The shaper takes values that already carry the gain, and 60 dB is a factor of 1000, so the
    // inputs run from 0 to 1000.
    for (int i = 0; i < 128; ++i)
        sum += std::abs(saturator->getSingleValue((float) i / 127.0f * 1000.0f));
    EXPECT_NEAR(fx->getAutogainValue(), 64.0f / sum, 1e-4f);

    set(*fx, ShapeFX::Gain, 200.0f);
    // The amount stops just short of 1, where the factor would divide by zero.
    EXPECT_FLOAT_EQ(saturator->curve.getAmount(), 0.999f);

    // Far below 0 dB the amount would turn negative and put a pole into the curve.
    set(*fx, ShapeFX::Gain, -70.0f);
    EXPECT_EQ(saturator->curve.getAmount(), 0.0f);
    EXPECT_TRUE(std::isfinite(fx->getAutogainValue()));
    // With an amount of 0 the curve is the identity, so the autogain is the inverse of the gain
    // again: 70 dB is a factor of about 3162. The tolerance of 10 is roughly 0.3 percent of that.
    EXPECT_NEAR(fx->getAutogainValue(), std::pow(10.0f, 70.0f / 20.0f), 10.0f);
}

TEST(ShapeFX, MuteGainMutesAndReductionNeverDividesByZero)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);
    fx->prepareToPlay(rate, blockSize);
    set(*fx, ShapeFX::Gain, -100.0f); // autogain sum 0: the autogain value is sanitised to 0
    set(*fx, ShapeFX::Reduce, 8.0f);
    EXPECT_EQ(fx->getAutogainValue(), 0.0f);

    // Bit reduction divides by the autogain value, which is 0 here, so a plain division would fill
    // the output with infinities or NaN.
    auto out = run(*fx, 20, sine(0.5f, 300.0)).second;

    for (int i = 0; i < blockSize; ++i)
        ASSERT_TRUE(std::isfinite(out.getSample(0, i))) << i;

    EXPECT_LT(peak(out), 1e-3f);
}

TEST(ShapeFX, BitReductionQuantisesAtTheAutogainLevel)
{
    struct Case
    {
        float reduce, gainDb, input;
    };

    for (auto c : { Case { 16.0f, 0.0f, 0.3f }, Case { 16.0f, 0.0f, -0.3f }, Case { 12.0f, 0.0f, 0.3f },
                    Case { 14.0f, 6.0206f, 0.2f } })
    {
        ModuleTestController mc;
        auto fx = createShape(mc);
        ASSERT_NE(fx, nullptr);
        fx->prepareToPlay(rate, blockSize);
        set(*fx, ShapeFX::BypassFilters, 1.0f);
        set(*fx, ShapeFX::LimitInput, 0.0f);
        set(*fx, ShapeFX::Gain, c.gainDb);
        set(*fx, ShapeFX::Reduce, c.reduce);

        // The input is a constant, which the high-pass would remove; this is why the filters are
        // bypassed. Thirty blocks let the gain ramps end before the last sample is read.
        auto out = run(*fx, 30, [&](int) { return c.input; }).second;

        const float gain = std::pow(10.0f, c.gainDb / 20.0f);
        const float g = fx->getAutogainValue();
        const float d = std::pow(2.0f, 16.0f - c.reduce);
        const float shaped = c.input * gain;
        // Rounding up and then stepping back half a step puts the result in the middle of its
        // step. Reduce 12 gives d = 16, so 0.3 becomes 5/16 - 1/32 = 0.28125. At Reduce 16, d is 1
        // and the inputs 0.3 and -0.3 become 0.5 and -0.5. The level is scaled by g before
        // rounding, so the step size relates to the autogained signal.
        const float quantised = (std::ceil(g * shaped * d) / d - 0.5f / d) / g;
        EXPECT_NEAR(out.getSample(0, blockSize - 1), quantised * g, 1e-4f) << c.reduce << " " << c.input;
    }
}

TEST(ShapeFX, OversamplingAcceptsOnlyBuildableFactors)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);
    fx->prepareToPlay(rate, blockSize);
    EXPECT_EQ(fx->getOversamplingLatency(), 0);

    // Covers zero, a negative value, a factor that is no power of two, one that is too large, one
    // far out of range and NaN. A NaN that got stored would fail the comparison too, since it
    // equals nothing.
    for (float bad : { 0.0f, -2.0f, 3.0f, 32.0f, 1.0e9f, std::nanf("") })
    {
        set(*fx, ShapeFX::Oversampling, bad);
        EXPECT_FLOAT_EQ(fx->getAttribute(ShapeFX::Oversampling), 1.0f) << bad;
    }

    set(*fx, ShapeFX::Oversampling, 4.0f);
    EXPECT_FLOAT_EQ(fx->getAttribute(ShapeFX::Oversampling), 4.0f);
    const int latency = fx->getOversamplingLatency();
    EXPECT_GT(latency, 0);

    // Fully dry: the dry signal is delayed by the oversampler's latency, so both paths stay aligned.
    set(*fx, ShapeFX::Mix, 0.0f);
    fx->prepareToPlay(rate, blockSize); // jumps the mix ramps
    // The multiplication modulo 1000 makes neighbouring samples jump, -0.5, 0.419, 0.338 and so
    // on, so a delay that is off by one sample shows at once. The int product holds up to about
    // 271000 samples, far more than four blocks need.
    auto [in, out] = run(*fx, 4, [](int n) { return (float) ((n * 7919) % 1000) / 1000.0f - 0.5f; });

    // The first samples of the output belong to the end of the previous block, which the input
    // buffer no longer holds, so the comparison starts at the latency.
    for (int i = latency; i < blockSize; ++i)
        ASSERT_NEAR(out.getSample(0, i), in.getSample(0, i - latency), 1e-6f) << i;

    // The wet path through the oversampler keeps a low sine's level.
    set(*fx, ShapeFX::Mix, 1.0f);
    // Preparing again takes the mix straight from dry to wet, so that no dry signal is left in the
    // measurement.
    fx->prepareToPlay(rate, blockSize);
    set(*fx, ShapeFX::LimitInput, 0.0f);
    auto [in2, out2] = run(*fx, 20, sine(0.5f, 500.0));
    EXPECT_NEAR(out2.getRMSLevel(0, 0, blockSize) / in2.getRMSLevel(0, 0, blockSize), 1.0f, 0.02f);
}

TEST(ShapeFX, ModeOutsideTheListIsRefused)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);
    set(*fx, ShapeFX::Mode, 2.0f);

    // The list has 34 entries, so 34 is the first index past its end. A refused value leaves the
    // current mode in place: 2 is kept, not replaced by the default of 1.
    for (float bad : { -1.0f, 34.0f, 1000.0f })
    {
        set(*fx, ShapeFX::Mode, bad);
        EXPECT_FLOAT_EQ(fx->getAttribute(ShapeFX::Mode), 2.0f);
    }

    set(*fx, ShapeFX::Mode, 33.0f); // an "unused" identity entry is a valid index
    EXPECT_FLOAT_EQ(fx->getAttribute(ShapeFX::Mode), 33.0f);
}

TEST(ShapeFX, ShapesTheSignalWithTheSelectedCurve)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);
    fx->prepareToPlay(rate, blockSize);
    set(*fx, ShapeFX::BypassFilters, 1.0f);
    set(*fx, ShapeFX::LimitInput, 0.0f);
    set(*fx, ShapeFX::Autogain, 0.0f);
    set(*fx, ShapeFX::Mode, 3.0f); // tanh
    set(*fx, ShapeFX::Gain, 20.0f);
    set(*fx, ShapeFX::BiasLeft, 0.1f);

    auto out = run(*fx, 20, [](int) { return 0.05f; }).second;
    // The gain of 20 dB is a factor of 10 and the bias is added after it: tanh(0.5 + 0.1) = 0.537
    // on the left. The right channel has no bias and gives tanh(0.5) = 0.462.
    EXPECT_NEAR(out.getSample(0, blockSize - 1), std::tanh(0.05f * 10.0f + 0.1f), 1e-4f);
    EXPECT_NEAR(out.getSample(1, blockSize - 1), std::tanh(0.05f * 10.0f), 1e-4f);
}

TEST(ShapeFX, StateRoundTripAndMissingKeys)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);
    set(*fx, ShapeFX::Mode, 6.0f);
    set(*fx, ShapeFX::Gain, 12.0f);
    set(*fx, ShapeFX::Oversampling, 2.0f);
    set(*fx, ShapeFX::Mix, 0.6f);
    set(*fx, ShapeFX::Drive, 3.0f);
    set(*fx, ShapeFX::BypassFilters, 1.0f);
    // The extra point moves the table away from its initial shape, so the comparison of the
    // exported data below can tell a restored table from a new one.
    fx->getTable()->addTablePoint(0.5f, 0.2f);

    const auto v = fx->exportAsValueTree();
    EXPECT_EQ(v.getProperty("Type").toString(), "ShapeFX");
    EXPECT_NEAR((double) v.getProperty("Gain"), 12.0, 1e-4);
    EXPECT_TRUE(v.hasProperty("Curve"));

    auto copy = createShape(mc, "Copy");
    copy->restoreFromValueTree(v);

    for (int i = 0; i < ShapeFX::numAttributes; ++i)
        EXPECT_NEAR(copy->getAttribute(i), fx->getAttribute(i), 1e-4f) << i;

    EXPECT_EQ(copy->getTable()->exportData(), fx->getTable()->exportData());

    // Without "Mix" the effect is fully dry; without "Oversampling" it does not oversample;
    // without "BypassFilters" the filters stay on.
    auto partial = v.createCopy();
    // The keys are removed from a deep copy, because a plain ValueTree assignment shares its data
    // and would change v as well.
    for (auto key : { "Mix", "Oversampling", "BypassFilters" })
        partial.removeProperty(key, nullptr);

    // The copy still holds a mix of 0.6, oversampling 2 and bypassed filters, so the values below
    // come from the missing keys. A missing Mix gives 0, although a new effect starts at 1.
    copy->restoreFromValueTree(partial);
    EXPECT_EQ(copy->getAttribute(ShapeFX::Mix), 0.0f);
    EXPECT_EQ(copy->getAttribute(ShapeFX::Oversampling), 1.0f);
    EXPECT_EQ(copy->getAttribute(ShapeFX::BypassFilters), 0.0f);
}

TEST(ShapeFX, DisplayCurveFollowsTheTableOnly)
{
    ModuleTestController mc;
    auto fx = createShape(mc);
    ASSERT_NE(fx, nullptr);
    set(*fx, ShapeFX::Mode, 2.0f);
    set(*fx, ShapeFX::Gain, 6.0f);

    const float* values = nullptr;
    int num = 0;
    float normaliser = -1.0f;
    fx->getWaveformTableValues(0, &values, num, normaliser);
    EXPECT_EQ(num, 512);
    EXPECT_EQ(values[100], 0.0f); // nothing published yet

    fx->updateDisplayCurve();
    EXPECT_TRUE(fx->getAndClearUpdatePending());
    // Fetched again after the update, so the test does not depend on the first pointer still being
    // the current one.
    fx->getWaveformTableValues(0, &values, num, normaliser);
    const float g = std::pow(10.0f, 6.0f / 20.0f);
    // Entry i stands for the input i / 256 - 1, so entry 100 is about -0.609. With the gain of
    // 1.995 the arctangent gives about -0.88.
    EXPECT_NEAR(values[100], std::atan((100.0f / 512.0f * 2.0f - 1.0f) * g), 1e-5f);
    // The autogain is handed over separately and is not contained in the values.
    EXPECT_FLOAT_EQ(normaliser, fx->getAutogainValue());
}
