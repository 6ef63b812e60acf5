/*
 * Drives the StereoFX effect through its two stages: a pan applied to single voices and a width
 * applied to the summed signal. Voice tests attach a modulator to chain 0, call prepareToPlay,
 * start a voice and then render it, so the position heard is the modulation value times the Pan
 * attribute. Most inputs are constant ones, which lets output samples be compared directly with
 * the gains that panLaw computes. Other tests cover attributes, saved state, the chain's value
 * text and the whole path inside a synth, where both stages act in turn.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/StereoEffect.h"
#include "modules/synths/TestSynthFixtures.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;
constexpr float sqrt2 = 1.41421356f;

// Tests that render voices call prepareToPlay themselves, after creation, because several of them
// first add a modulator to the pan chain.
std::unique_ptr<StereoEffect> createStereo(ModuleTestController& mc)
{
    return createEffectByType<StereoEffect>(mc, "StereoFX", "Stereo");
}

// With every input sample at 1, a rendered sample is the channel gain itself.
juce::AudioSampleBuffer ones(int numSamples = blockSize)
{
    return stereoConstant(1.0f, 1.0f, numSamples);
}

/** Renders one voice's buffer of ones through the pan stage as the effect chain does. */
juce::AudioSampleBuffer renderVoice(StereoEffect& s, int voiceIndex, int numSamples = blockSize)
{
    // The buffer starts as ones on both channels and is rendered in place; preRenderCallback
    // covers the same range as the renderVoice call that follows it.
    auto b = ones(numSamples);
    s.preRenderCallback(0, numSamples);
    s.renderVoice(voiceIndex, b, 0, numSamples);
    return b;
}

std::pair<float, float> panLaw(float p)
{
    // The centre is returned as exactly 1, where sqrt2 * cos(pi / 4) could be off by a rounding
    // error.
    if (p == 0.0f)
        return { 1.0f, 1.0f };

    // Positions past the ends are clamped, so Pan 300 at full velocity expects the same hard right
    // as Pan 100.
    const float c = juce::jlimit(-1.0f, 1.0f, p / 100.0f);
    const float angle = (c + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    return { sqrt2 * std::cos(angle), sqrt2 * std::sin(angle) };
}
} // namespace

TEST(StereoEffect, IdentityChainAndDefaults)
{
    ModuleTestController mc;
    auto s = createStereo(mc);
    ASSERT_NE(s, nullptr);

    EXPECT_EQ(s->getType().toString(), "StereoFX");
    EXPECT_EQ(s->getName(), "Stereo FX");
    EXPECT_EQ(s->getDescription(), "A polyphonic stereo panner.");

    ASSERT_EQ(s->getNumChildProcessors(), 1);
    EXPECT_EQ(s->getNumInternalChains(), 1);
    ASSERT_NE(s->getChildProcessor(0), nullptr);
    EXPECT_EQ(s->getChildProcessor(0)->getId(), "Pan Modulation");
    EXPECT_EQ(s->getChildProcessor(1), nullptr);
    EXPECT_TRUE(s->getModulationChain(0)->isAdditive());
    EXPECT_EQ(s->getEditorStateIdentifier(4).toString(), "PanChainShown");

    EXPECT_EQ(s->getIdentifierForParameterIndex(0).toString(), "Pan");
    EXPECT_EQ(s->getIdentifierForParameterIndex(1).toString(), "Width");
    EXPECT_FLOAT_EQ(s->getAttribute(StereoEffect::Pan), 100.0f);
    EXPECT_FLOAT_EQ(s->getAttribute(StereoEffect::Width), 100.0f);
    // Index 2 lies past the two named parameters; both its value and its default read as 1.
    EXPECT_FLOAT_EQ(s->getAttribute(2), 1.0f);
    EXPECT_FLOAT_EQ(s->getDefaultValue(0), 100.0f);
    EXPECT_FLOAT_EQ(s->getDefaultValue(1), 100.0f);
    EXPECT_FLOAT_EQ(s->getDefaultValue(2), 1.0f);

    set(*s, StereoEffect::Pan, -40.0f);
    set(*s, StereoEffect::Width, 35.0f);
    set(*s, 2, 5.0f);
    // The write to index 2 just before must leave Pan and Width as they were set.
    EXPECT_FLOAT_EQ(s->getAttribute(StereoEffect::Pan), -40.0f);
    EXPECT_FLOAT_EQ(s->getAttribute(StereoEffect::Width), 35.0f);
}

TEST(StereoEffect, EachVoiceIsPannedByItsOwnValueTimesPan)
{
    // Voice-start values from the velocity: each voice keeps its own pan position.
    struct Case
    {
        float pan;
        int velocity;
    };

    // Position is pan * velocity / 127: { 100, 64 } gives about 50.4, { 50, 32 } about 12.6, and {
    // 300, 127 } runs past the end of the range.
    const Case cases[] = { { 100.0f, 127 }, { 100.0f, 0 }, { 100.0f, 64 }, { -50.0f, 127 }, { 50.0f, 32 }, { 300.0f, 127 } };

    ModuleTestController mc;
    auto s = createStereo(mc);
    ASSERT_NE(s, nullptr);
    s->getModulationChain(0)->getHandler()->add(new VelocityMod(&mc, "Velocity", s->getVoiceAmount(), Modulation::PanMode),
                                                nullptr);
    s->prepareToPlay(rate, blockSize);

    for (const auto& k : cases)
    {
        set(*s, StereoEffect::Pan, k.pan);

        // Two voices at once: the second must not change the first one's position.
        s->startVoice(0, noteOn(60, k.velocity, 0, 1));
        // The complementary velocity puts the second voice elsewhere: velocity 127 on the first
        // voice means 0, the centre, on this one. Both voices start before either renders, so a
        // position shared between them would show up in the first voice's samples.
        s->startVoice(1, noteOn(62, 127 - k.velocity, 0, 2));

        const auto first = renderVoice(*s, 0);
        const auto second = renderVoice(*s, 1);

        const auto g0 = panLaw(k.pan * (float) k.velocity / 127.0f);
        const auto g1 = panLaw(k.pan * (float) (127 - k.velocity) / 127.0f);

        // The first, an inner and the last sample stand for the whole block, since a voice-start
        // value must hold steady across it.
        for (int i : { 0, 100, blockSize - 1 })
        {
            EXPECT_NEAR(first.getSample(0, i), g0.first, 1e-6f) << k.pan << " " << k.velocity;
            EXPECT_NEAR(first.getSample(1, i), g0.second, 1e-6f) << k.pan << " " << k.velocity;
            EXPECT_NEAR(second.getSample(0, i), g1.first, 1e-6f);
            EXPECT_NEAR(second.getSample(1, i), g1.second, 1e-6f);
        }

        // Both voice indices are started again in the next case.
        s->resetVoice(0);
        s->resetVoice(1);
    }
}

TEST(StereoEffect, AConstantPositionScalesEverySampleOfEveryPieceLength)
{
    // A voice's block arrives in pieces: every sample of lengths around the vector width is the
    // input times the pan law's gain for its side, exactly.
    ModuleTestController mc;
    auto s = createStereo(mc);
    ASSERT_NE(s, nullptr);
    s->getModulationChain(0)->getHandler()->add(new VelocityMod(&mc, "Velocity", s->getVoiceAmount(), Modulation::PanMode),
                                                nullptr);
    s->prepareToPlay(rate, blockSize);
    set(*s, StereoEffect::Pan, -70.0f);
    s->startVoice(0, noteOn(60, 90, 0, 1));
    // The checks below compare exactly, so the gains come from GainEffect::getPanGains; panLaw
    // does its own float arithmetic and might differ in the last bit. The position is about -49.6,
    // left of centre.
    const auto gains = GainEffect::getPanGains(-70.0f * 90.0f / 127.0f);

    // In groups of eight, these lengths are less than one group, exactly one, one plus a single
    // sample, and 61 = 7 * 8 + 5. The same voice renders them all without a restart.
    for (int n : { 1, 7, 8, 9, 61, blockSize })
    {
        juce::AudioSampleBuffer b(2, n);

        for (int i = 0; i < n; ++i)
        {
            // The channels carry different signals, so mixed-up sides or gains cannot cancel out
            // unnoticed.
            b.setSample(0, i, std::sin(0.3f * (float) i));
            b.setSample(1, i, -0.5f + (float) i / (float) n);
        }

        // Copying the buffer duplicates its samples, so the input survives the in-place rendering
        // of b.
        const auto input = b;
        s->preRenderCallback(0, n);
        s->renderVoice(0, b, 0, n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ(b.getSample(0, i), input.getSample(0, i) * gains.first) << n << " " << i;
            ASSERT_EQ(b.getSample(1, i), input.getSample(1, i) * gains.second) << n << " " << i;
        }
    }
}

TEST(StereoEffect, FullValueAtPanOneHundredIsHardRight)
{
    ModuleTestController mc;
    auto s = createStereo(mc);
    ASSERT_NE(s, nullptr);
    s->getModulationChain(0)->getHandler()->add(new FixedMod(&mc, "Right", s->getVoiceAmount(), Modulation::PanMode, 1.0f),
                                                nullptr);
    s->prepareToPlay(rate, blockSize);
    s->startVoice(3, noteOn(60, 100, 0, 1));

    const auto b = renderVoice(*s, 3);
    // The cosine of a float pi / 2 is not exactly zero, hence a tolerance on the silent side.
    EXPECT_NEAR(b.getMagnitude(0, 0, blockSize), 0.0f, 1e-6f);
    EXPECT_NEAR(b.getSample(1, 17), sqrt2, 1e-6f);

    // Pan 0 switches the voice panning off whatever the modulators say.
    set(*s, StereoEffect::Pan, 0.0f);
    // The voice is not restarted after Pan changes, which shows that Pan is applied while
    // rendering and not fixed at voice start.
    const auto off = renderVoice(*s, 3);
    EXPECT_FLOAT_EQ(off.getSample(0, 17), 1.0f);
    EXPECT_FLOAT_EQ(off.getSample(1, 17), 1.0f);
}

TEST(StereoEffect, AnEmptyOrBypassedChainLeavesVoicesUnpanned)
{
    ModuleTestController mc;
    auto s = createStereo(mc);
    ASSERT_NE(s, nullptr);
    s->prepareToPlay(rate, blockSize);
    s->startVoice(0, noteOn(60, 100, 0, 1));

    auto b = renderVoice(*s, 0);
    EXPECT_FLOAT_EQ(b.getSample(0, 5), 1.0f);
    EXPECT_FLOAT_EQ(b.getSample(1, 5), 1.0f);

    // A value of -1 at the default Pan of 100 would be hard left, gains sqrt2 and 0, so unit gain
    // on both sides can only mean that the bypassed chain is ignored.
    auto* mod = new FixedMod(&mc, "Left", s->getVoiceAmount(), Modulation::PanMode, -1.0f);
    s->getModulationChain(0)->getHandler()->add(mod, nullptr);
    s->getModulationChain(0)->setBypassed(true);
    // Restarting the voice gives it a start after the modulator was added, so the result rests on
    // the bypass and not on an older voice start.
    s->startVoice(0, noteOn(60, 100, 0, 1));

    b = renderVoice(*s, 0);
    EXPECT_FLOAT_EQ(b.getSample(0, 5), 1.0f);
    EXPECT_FLOAT_EQ(b.getSample(1, 5), 1.0f);
}

TEST(StereoEffect, TimeVariantValuesPanSampleBySample)
{
    // Control values alternate 0, 1, 0, ...; per sample they ramp over 8 samples, so sample 8k
    // holds control value k - 1 and sample 8k + 4 the midpoint 0.5.
    ModuleTestController mc;
    auto s = createStereo(mc);
    ASSERT_NE(s, nullptr);
    auto* lfo = new SteppedLfo(&mc, "Alternate", Modulation::PanMode);
    lfo->table = { 0.0f, 1.0f };
    s->getModulationChain(0)->getHandler()->add(lfo, nullptr);
    s->prepareToPlay(rate, blockSize);
    s->startVoice(0, noteOn(60, 100, 0, 1));

    const auto b = renderVoice(*s, 0);
    const auto half = panLaw(50.0f);

    // Starts at 1 because sample 8k holds control value k - 1, which does not exist in the table
    // for k = 0.
    for (int k = 1; k < blockSize / 8; ++k)
    {
        // For k = 1 the value is 0 and sample 8 is centred; for k = 2 it is 1 and sample 16 is
        // hard right.
        const auto g = panLaw(100.0f * (float) ((k - 1) % 2));
        ASSERT_NEAR(b.getSample(0, 8 * k), g.first, 1e-6f) << k;
        ASSERT_NEAR(b.getSample(1, 8 * k), g.second, 1e-6f) << k;
        // Halfway through a ramp the value is 0.5 whether it rises or falls, so one expected pair
        // serves every k.
        ASSERT_NEAR(b.getSample(0, 8 * k + 4), half.first, 1e-5f) << k;
        ASSERT_NEAR(b.getSample(1, 8 * k + 4), half.second, 1e-5f) << k;
    }
}

TEST(StereoEffect, WidthScalesTheSideOfTheSummedOutput)
{
    const float widths[] = { 0.0f, 50.0f, 100.0f, 200.0f };

    for (float w : widths)
    {
        ModuleTestController mc;
        auto s = createStereo(mc);
        ASSERT_NE(s, nullptr);
        set(*s, StereoEffect::Width, w);

        juce::AudioSampleBuffer b(2, 64);

        for (int i = 0; i < 64; ++i)
        {
            b.setSample(0, i, 0.8f - 0.01f * (float) i);
            b.setSample(1, i, -0.2f + 0.02f * (float) i);
        }

        const auto in = b;
        // Only samples 8 to 55 are processed; those on either side must come out unchanged.
        s->renderNextBlock(b, 8, 48);

        for (int i = 0; i < 64; ++i)
        {
            const float l = in.getSample(0, i), r = in.getSample(1, i);
            const float mid = (l + r) * 0.5f;
            // Worked through for sample 8 at width 200: l = 0.72 and r = -0.04 give mid 0.34 and
            // side -0.38, doubled to -0.76, so the output is 1.10 and -0.42. Width 0 leaves 0.34
            // on both channels, and width 100 returns the input.
            const float side = i < 8 || i >= 56 ? (r - l) * 0.5f : (r - l) * 0.5f * w / 100.0f;
            EXPECT_NEAR(b.getSample(0, i), mid - side, 1e-6f) << w << " " << i;
            EXPECT_NEAR(b.getSample(1, i), mid + side, 1e-6f) << w << " " << i;
        }
    }
}

TEST(StereoEffect, ConverterAndState)
{
    ModuleTestController mc;
    auto s = createStereo(mc);
    ASSERT_NE(s, nullptr);
    // The converter is held by value here because it is called once more after the effect is gone.
    auto converter = s->getModulationChain(0)->valueToTextConverter;
    ASSERT_TRUE(converter != nullptr);

    EXPECT_EQ(converter(0.0f), "C");
    EXPECT_EQ(converter(0.5f), "50 R");
    EXPECT_EQ(converter(-1.0f), "100 L");
    set(*s, StereoEffect::Pan, -20.0f);
    // The text follows the current Pan: 0.5 * -20 = -10, which reads as left although the
    // modulation value is positive.
    EXPECT_EQ(converter(0.5f), "10 L");

    set(*s, StereoEffect::Width, 140.0f);
    const auto v = s->exportAsValueTree();
    EXPECT_FLOAT_EQ((float) v.getProperty("Pan"), -20.0f);
    EXPECT_FLOAT_EQ((float) v.getProperty("Width"), 140.0f);

    auto restored = createStereo(mc);
    restored->restoreFromValueTree(v);
    EXPECT_FLOAT_EQ(restored->getAttribute(StereoEffect::Pan), -20.0f);
    EXPECT_FLOAT_EQ(restored->getAttribute(StereoEffect::Width), 140.0f);

    // Copying a ValueTree shares its data, so the removals below also change v, which is not read
    // again.
    auto partial = v;
    partial.removeProperty("Pan", nullptr);
    partial.removeProperty("Width", nullptr);
    restored->restoreFromValueTree(partial);
    // An absent property restores as 0, not as the default of 100.
    EXPECT_FLOAT_EQ(restored->getAttribute(StereoEffect::Pan), 0.0f);
    EXPECT_FLOAT_EQ(restored->getAttribute(StereoEffect::Width), 0.0f);

    s.reset();
    // With its effect destroyed, the converter must not reach into it and falls back to a plain
    // percentage.
    EXPECT_EQ(converter(0.42f), "42%");
}

TEST(StereoEffect, InAGeneratorEachVoiceIsPannedBeforeTheSumAndTheWidthShapesTheSum)
{
    RootController mc;
    auto* synth = new ProbeSynth(&mc, "Probe", 8);
    mc.root.getHandler()->add(synth, nullptr);

    auto* factory = synth->getEffectChain()->getFactoryType();
    auto* fx = dynamic_cast<StereoEffect*>(factory->createProcessor(factory->getProcessorTypeIndex("StereoFX"), "Stereo"));
    ASSERT_NE(fx, nullptr);
    synth->getEffectChain()->getHandler()->add(fx, nullptr);
    fx->getModulationChain(0)->getHandler()->add(new VelocityMod(&mc, "Velocity", fx->getVoiceAmount(), Modulation::PanMode),
                                                 nullptr);
    mc.root.prepareToPlay(rate, blockSize);

    auto render = [&](std::initializer_list<MivoEvent> events) { return renderRoot(mc.root, events); };

    // The probe voice writes 1 on both channels (no pitch modulation).
    auto out = render({ noteOn(60, 127, 0, 1), noteOn(64, 64, 32, 2) });
    // The second note starts at sample 32 with a position of about 50.4, so its gains are about
    // 0.537 and 1.308. Sample 10 holds the first voice alone; sample 40 holds the sum, about 0.537
    // left and 2.722 right.
    const auto second = panLaw(100.0f * 64.0f / 127.0f);

    EXPECT_NEAR(out.getSample(0, 10), 0.0f, 1e-6f);
    EXPECT_NEAR(out.getSample(1, 10), sqrt2, 1e-6f);
    EXPECT_NEAR(out.getSample(0, 40), second.first, 1e-5f);
    EXPECT_NEAR(out.getSample(1, 40), sqrt2 + second.second, 1e-5f);

    fx->setAttribute(StereoEffect::Width, 0.0f, juce::dontSendNotification);
    // No note-off was sent, so both voices still sound, now from the start of the block. Width 0
    // folds their sum to its mid, about 1.630, on both channels.
    out = render({});
    const float mid = (second.first + sqrt2 + second.second) * 0.5f;
    EXPECT_NEAR(out.getSample(0, 10), mid, 1e-5f);
    EXPECT_NEAR(out.getSample(1, 10), mid, 1e-5f);
}
