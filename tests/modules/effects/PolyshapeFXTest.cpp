/*
 * GoogleTest cases that feed a polyphonic wave shaper blocks of a constant value and compare the
 * output with a formula worked out in the test. An instance comes from a ModuleTestController, its
 * attributes are set, then prepareToPlay and startVoice run before renderVoice shapes a 64-sample
 * block in place. A constant input turns the expected output into one number and also exposes a
 * high-pass, which lets it decay to zero. The first and last tests render no audio and cover
 * identity, parameters, the display table and saved state.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/PolyshapeFX.h"
#include "modules/synths/TestSynthFixtures.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<PolyshapeFX> createPolyshape(ModuleTestController& mc, const juce::String& id = "Polyshape1")
{
    return createEffectByType<PolyshapeFX>(mc, "PolyshapeFX", id);
}

juce::AudioSampleBuffer constant(float value, int numSamples = 64)
{
    return stereoConstant(value, value, numSamples);
}

/** Starts voice 0 and renders one 64-sample block of a constant through it. */
juce::AudioSampleBuffer renderVoice(PolyshapeFX& fx, float value, int voice = 0)
{
    auto b = constant(value);
    // Shapes b in place. startVoice is left to the caller, so repeated calls continue the same
    // voice and its filter state carries over from block to block.
    fx.renderVoice(voice, b, 0, 64);
    return b;
}
} // namespace

TEST(PolyshapeFX, IdentityAttributesAndModes)
{
    ModuleTestController mc;
    auto fx = createPolyshape(mc);
    ASSERT_NE(fx, nullptr);

    EXPECT_EQ(fx->getType().toString(), "PolyshapeFX");
    EXPECT_EQ(fx->getName(), "Polyshape FX");
    EXPECT_EQ(fx->getDescription(), "A polyphonic wave shaper.");
    ASSERT_EQ(fx->getNumChildProcessors(), 1);
    EXPECT_EQ(fx->getChildProcessor(0)->getId(), "Drive Modulation");

    const juce::StringArray names { "Drive", "Mode", "Oversampling", "Bias" };
    // A new instance starts with Drive at 0, while getDefaultValue reports 1 for it; the two lists
    // are kept apart for that one difference.
    const float construction[] = { 0.0f, 1.0f, 0.0f, 0.0f };
    const float defaults[] = { 1.0f, 1.0f, 0.0f, 0.0f };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(fx->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(fx->getAttribute(i), construction[i]);
        EXPECT_FLOAT_EQ(fx->getDefaultValue(i), defaults[i]);
    }

    EXPECT_EQ(fx->getModeNames()[9], "TanCos");
    EXPECT_EQ(fx->getModeNames()[33], "Asymetrical Curve");
    EXPECT_EQ(fx->getModeNames()[3], "unused");

    set(*fx, PolyshapeFX::Mode, 2.0f);
    // Mode accepts 0 to 33. The values just outside, -1 and 34, must be ignored rather than
    // clamped, so the 2 set before stays; 2 also differs from the construction value 1, which
    // rules out a reset.
    for (float bad : { -1.0f, 34.0f, 500.0f })
    {
        set(*fx, PolyshapeFX::Mode, bad);
        EXPECT_FLOAT_EQ(fx->getAttribute(PolyshapeFX::Mode), 2.0f);
    }
}

TEST(PolyshapeFX, DriveBiasAndCompensationFollowTheFormula)
{
    struct Case
    {
        int mode;
        float driveDb, bias, input;
        float (*shape)(float);
    };

    // Row two traced: 20 dB gives d = 10, so x = 0.1 x 10 = 1, atan(1) = 0.7854, and dividing by
    // 10 x 0.03162 + 1 = 1.3162 gives about 0.597.
    const Case cases[] = {
        { 1, 0.0f, 0.0f, 0.4f, [](float x) { return x; } },
        { 2, 20.0f, 0.0f, 0.1f, [](float x) { return std::atan(x); } },
        { 4, 6.0f, 0.5f, 0.2f, [](float x) { return std::sin(x); } },
        { 10, 12.0f, 0.0f, 0.3f, [](float x) { const float u = x / 4.0f; return 4.0f * u * u * u - 3.0f * u; } },
    };

    for (const auto& c : cases)
    {
        ModuleTestController mc;
        auto fx = createPolyshape(mc);
        ASSERT_NE(fx, nullptr);
        set(*fx, PolyshapeFX::Mode, (float) c.mode);
        set(*fx, PolyshapeFX::Drive, c.driveDb);
        set(*fx, PolyshapeFX::Bias, c.bias);
        fx->prepareToPlay(rate, blockSize);
        fx->startVoice(0, MivoEvent(MivoEvent::Type::NoteOn, 60, 100, 1));

        const float d = std::pow(10.0f, c.driveDb / 20.0f);
        // Mode 4 adds the bias after the drive, the other branch before it. The rows for the other
        // modes have a bias of zero, where both orders give the same x.
        const float x = c.mode == 4 ? c.input * d + c.bias : (c.input + c.bias) * d;
        const float expected = c.shape(x) / (d * 0.03162f + 1.0f);

        if (c.bias == 0.0f)
        {
            auto out = renderVoice(*fx, c.input);
            EXPECT_NEAR(out.getSample(0, 10), expected, 1e-5f) << c.mode;
            EXPECT_NEAR(out.getSample(1, 63), expected, 1e-5f) << c.mode;
        }
        else
        {
            // With a bias the 20 Hz high-pass follows; its first sample passes almost unchanged.
            auto out = renderVoice(*fx, c.input);
            EXPECT_NEAR(out.getSample(0, 0), expected, 0.01f) << c.mode;
        }
    }
}

TEST(PolyshapeFX, TheDriveChainScalesTheDriveAboveOne)
{
    for (float modulation : { 0.0f, 1.0f, 0.5f })
    {
        ModuleTestController mc;
        auto fx = createPolyshape(mc);
        ASSERT_NE(fx, nullptr);
        auto* lfo = new SteppedLfo(&mc, "Lfo", Modulation::GainMode);
        lfo->table = { modulation };
        fx->getModulationChain(0)->getHandler()->add(lfo, nullptr);
        set(*fx, PolyshapeFX::Drive, 20.0f);
        fx->prepareToPlay(rate, blockSize);
        fx->startVoice(0, MivoEvent(MivoEvent::Type::NoteOn, 60, 100, 1));

        juce::AudioSampleBuffer out;
        // Only the last of the four blocks is compared, so the check concerns the settled level
        // and not how the voice gets there.
        for (int block = 0; block < 4; ++block)
        {
            fx->preRenderCallback(0, 64);
            out = renderVoice(*fx, 0.05f);
        }

        // 20 dB is a factor of 10, and the chain scales only the 9 above unity: modulation 0 gives
        // d = 1, 0.5 gives 5.5 and 1 gives 10. Silencing the chain therefore leaves the signal
        // undriven instead of muting it.
        const float d = 1.0f + modulation * 9.0f;
        EXPECT_NEAR(out.getSample(0, 63), 0.05f * d / (d * 0.03162f + 1.0f), 1e-4f) << modulation;
    }
}

TEST(PolyshapeFX, OversamplingKeepsTheLinearLevelAndHighVoicesPass)
{
    ModuleTestController mc;
    auto fx = createPolyshape(mc);
    ASSERT_NE(fx, nullptr);
    set(*fx, PolyshapeFX::Oversampling, 1.0f);
    fx->prepareToPlay(rate, blockSize);
    fx->startVoice(0, MivoEvent(MivoEvent::Type::NoteOn, 60, 100, 1));

    juce::AudioSampleBuffer out;
    for (int i = 0; i < 20; ++i)
        out = renderVoice(*fx, 0.5f);

    // Drive is still 0 dB and the mode still the linear one, so only the compensation acts: 0.5 /
    // 1.03162 is about 0.485. The 20 blocks before give the oversampled path time to settle.
    EXPECT_NEAR(out.getSample(0, 63), 0.5f / 1.03162f, 1e-3f);

    auto untouched = constant(0.3f);
    // Voice index 256 must leave the buffer alone, hence the exact comparison: even a linear pass
    // would turn 0.3 into about 0.291 through the compensation.
    fx->renderVoice(256, untouched, 0, 64);
    EXPECT_EQ(untouched.getSample(0, 5), 0.3f);
}

TEST(PolyshapeFX, AsymmetricCurveIsDcFilteredAndTheCurveModeIsNot)
{
    for (int mode : { 32, 33 })
    {
        ModuleTestController mc;
        auto fx = createPolyshape(mc);
        ASSERT_NE(fx, nullptr);
        set(*fx, PolyshapeFX::Mode, (float) mode);
        fx->prepareToPlay(rate, blockSize);
        fx->startVoice(0, MivoEvent(MivoEvent::Type::NoteOn, 60, 100, 1));

        juce::AudioSampleBuffer out;
        for (int i = 0; i < 400; ++i) // 0.5 s of a constant: the 20 Hz high-pass removes it
            out = renderVoice(*fx, 0.5f);

        // The bias is zero for both modes, so it is mode 33 itself that switches the high-pass on.
        // Mode 32 must hold its level for the whole run.
        if (mode == 33)
            EXPECT_LT(std::abs(out.getSample(0, 63)), 0.01f);
        else
            EXPECT_GT(std::abs(out.getSample(0, 63)), 0.3f); // the default table is a rising line
    }
}

TEST(PolyshapeFX, DisplayAndStateLeaveTheBiasOut)
{
    ModuleTestController mc;
    auto fx = createPolyshape(mc);
    ASSERT_NE(fx, nullptr);
    set(*fx, PolyshapeFX::Mode, 2.0f);

    const float* values = nullptr;
    int num = 0;
    float normaliser = 0.0f;
    fx->getWaveformTableValues(0, &values, num, normaliser);
    EXPECT_EQ(num, 512);
    // The normaliser is the reciprocal of the table's peak: atan(1) = 0.7854, and 1 / 0.7854 =
    // 1.2732. The table spans inputs from -1, which is why its first entry is atan(-1).
    EXPECT_NEAR(normaliser, 1.2732f, 1e-4f);
    EXPECT_NEAR(values[0], std::atan(-1.0f), 1e-6f);

    set(*fx, PolyshapeFX::Drive, 6.0f);
    set(*fx, PolyshapeFX::Oversampling, 1.0f);
    set(*fx, PolyshapeFX::Bias, 0.3f);

    const auto v = fx->exportAsValueTree();
    EXPECT_TRUE(v.hasProperty("Curve"));
    EXPECT_TRUE(v.hasProperty("AsymetricalCurve"));
    EXPECT_FALSE(v.hasProperty("Bias"));

    auto copy = createPolyshape(mc, "Copy");
    // The tree carries no Bias, so the copy keeps its own construction value of 0 and does not
    // take over the 0.3.
    copy->restoreFromValueTree(v);
    EXPECT_NEAR(copy->getAttribute(PolyshapeFX::Drive), 6.0f, 1e-4f);
    EXPECT_EQ(copy->getAttribute(PolyshapeFX::Mode), 2.0f);
    EXPECT_EQ(copy->getAttribute(PolyshapeFX::Oversampling), 1.0f);
    EXPECT_EQ(copy->getAttribute(PolyshapeFX::Bias), 0.0f);

    auto partial = v.createCopy();
    partial.removeProperty("Drive", nullptr);
    // The copy holds a Drive of 6 at this point. A missing key sets it to 0; it neither keeps the
    // old value nor falls back to the 1 that getDefaultValue reports.
    copy->restoreFromValueTree(partial);
    EXPECT_FLOAT_EQ(copy->getAttribute(PolyshapeFX::Drive), 0.0f);
}
