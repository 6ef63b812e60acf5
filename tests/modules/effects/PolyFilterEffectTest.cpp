/*
 * Exercises a filter effect that works in one of two modes: one filter for the whole buffer, or
 * one per voice as soon as a chain holds a modulator with a value for each voice. Tests add
 * modulators through the chain handlers, start voices, call renderVoice or renderNextBlock, and
 * then read the filter inside the matching bank or measure the output. Parameters written before
 * prepareToPlay apply at once, while later ones may ramp, so the order of these calls is part of
 * each setup. Further tests cover parameter limits, the tail after the last voice, display
 * coefficients and saved state.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/FilterResponseHelpers.h"
#include "modules/effects/PolyFilterEffect.h"
#include "modules/synths/TestSynthFixtures.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<PolyFilterEffect> createFilter(ModuleTestController& mc)
{
    return createEffectByType<PolyFilterEffect>(mc, "PolyphonicFilter", "Filter");
}

template <class S>
MultiChannelFilter<S>& voiceFilter(const PolyFilterEffect& e, int voice)
{
    // The cast succeeds only while the bank holds filters of type S, so S has to fit the mode that
    // is set.
    auto poly = dynamic_cast<FilterBank::InternalPolyBank<S>*>(e.getPerVoiceBank().getInternalBank());
    EXPECT_NE(poly, nullptr);
    return poly->get(voice);
}

template <class S>
MultiChannelFilter<S>& wholeBufferFilter(const PolyFilterEffect& e)
{
    // As with the voice filters, S has to fit the current mode; here the bank has a single filter
    // and needs no voice index.
    auto mono = dynamic_cast<FilterBank::InternalMonoBank<S>*>(e.getWholeBufferBank().getInternalBank());
    EXPECT_NE(mono, nullptr);
    return mono->filter;
}

ModulatorChain::ModulatorChainHandler& handler(PolyFilterEffect& e, int chain)
{
    return e.getModulationChain(chain)->getModulatorHandler();
}

using SVF = StateVariableFilterSubType;
} // namespace

TEST(PolyFilterEffect, FreshInstanceDefaultsChainsAndNames)
{
    ModuleTestController mc;
    auto e = createFilter(mc);
    ASSERT_NE(e, nullptr);

    EXPECT_EQ(e->getName(), "Filter");
    EXPECT_EQ(e->getDescription(), "The filter module of MIVO.");
    const float defaults[] = { 0.0f, 20000.0f, 1.0f, 6.0f, 256.0f, 0.0f };
    const juce::StringArray names { "Gain", "Frequency", "Q", "Mode", "Quality", "BipolarIntensity" };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(e->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_EQ(e->getAttribute(i), defaults[i]) << i;
        EXPECT_EQ(e->getDefaultValue(i), defaults[i]) << i;
    }

    // An index without a parameter reads as 1.
    EXPECT_EQ(e->getAttribute(9), 1.0f);
    // With empty chains all voices would be filtered alike, so the effect starts with the single
    // whole-buffer filter.
    EXPECT_FALSE(e->isUsingPerVoiceMode());
    EXPECT_FALSE(e->hasTail());

    const juce::StringArray chains { "Frequency Modulation", "Gain Modulation", "Bipolar Freq Modulation", "Q Modulation" };
    ASSERT_EQ(e->getNumChildProcessors(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e->getChildProcessor(i)->getId(), chains[i]);

    // The offset chain has to deliver negative values as well, hence pan mode instead of gain
    // mode.
    EXPECT_EQ(e->getModulationChain(2)->getMode(), Modulation::PanMode);

    // Chain texts: frequency of the scaled range, gain of the scaled decibels.
    set(*e, PolyFilterEffect::Frequency, 1020.0f);
    set(*e, PolyFilterEffect::Gain, 12.0f);
    // The range begins at 20 Hz and ends at the set frequency: 0.5 * (1020 - 20) + 20 = 520, and
    // 0.005 * 1000 + 20 = 25.
    EXPECT_EQ(e->getModulationChain(0)->valueToTextConverter(0.5f), "520 Hz");
    EXPECT_EQ(e->getModulationChain(0)->valueToTextConverter(0.005f), "25.0 Hz");
    EXPECT_EQ(e->getModulationChain(1)->valueToTextConverter(0.75f), "6.0 dB");
    set(*e, PolyFilterEffect::Frequency, 20000.0f);
    EXPECT_EQ(e->getModulationChain(2)->valueToTextConverter(1.0f), "20.0 kHz");

    // The copy outlives the effect, so after the reset it must fall back to a percentage without
    // reaching for the destroyed object.
    auto converter = e->getModulationChain(0)->valueToTextConverter;
    e.reset();
    EXPECT_EQ(converter(0.25f), "25%");
}

TEST(PolyFilterEffect, AttributeLimits)
{
    ModuleTestController mc;
    auto e = createFilter(mc);
    ASSERT_NE(e, nullptr);

    set(*e, PolyFilterEffect::Gain, -100.0f);
    // -100 dB counts as silence and becomes a gain of exactly 0, not 0.00001.
    EXPECT_EQ(e->getWholeBufferBank().getGain(), 0.0f);
    set(*e, PolyFilterEffect::Gain, 6.0f);
    // The bank stores linear gain: 6 dB is 10^(6 / 20), about 1.995.
    EXPECT_NEAR(e->getWholeBufferBank().getGain(), std::pow(10.0f, 0.3f), 1e-5f);

    set(*e, PolyFilterEffect::BipolarIntensity, 3.0f);
    // The intensity is limited to -1..1 when it is written, so reading it back gives the limited
    // value.
    EXPECT_EQ(e->getAttribute(PolyFilterEffect::BipolarIntensity), 1.0f);
    EXPECT_EQ(e->getCurrentIntensity(), 1.0f); // no ramp before the first preparation
    set(*e, PolyFilterEffect::BipolarIntensity, -2.0f);
    EXPECT_EQ(e->getAttribute(PolyFilterEffect::BipolarIntensity), -1.0f);

    set(*e, PolyFilterEffect::Quality, 100.0f);
    // Quality 100 comes back as 256, while 512 is accepted as it is.
    EXPECT_EQ(e->getQuality(), 256);
    set(*e, PolyFilterEffect::Quality, 512.0f);
    EXPECT_EQ(e->getQuality(), 512);

    set(*e, PolyFilterEffect::Mode, 1.7f);
    // The fraction is cut off, not rounded: 1.7 selects mode 1.
    EXPECT_EQ(e->getAttribute(PolyFilterEffect::Mode), 1.0f);
    EXPECT_EQ(e->getWholeBufferBank().getMode(), 1);
    EXPECT_EQ(e->getPerVoiceBank().getMode(), 6); // the inactive bank waits for the next flip
}

TEST(PolyFilterEffect, EnvelopeInAChainSwitchesToPerVoiceModeAndBack)
{
    ModuleTestController mc;
    auto e = createFilter(mc);
    ASSERT_NE(e, nullptr);
    set(*e, PolyFilterEffect::Frequency, 500.0f);
    set(*e, PolyFilterEffect::Q, 2.0f);
    set(*e, PolyFilterEffect::Gain, 6.0f);
    set(*e, PolyFilterEffect::Mode, 0.0f);

    // All four parameters were written in whole-buffer mode, so the per-voice bank has not
    // received them yet. The flip caused by this envelope has to hand them over, which the checks
    // below read from the bank.
    auto env = new LinearEnvelope(&mc, "Env", e->getVoiceAmount(), Modulation::GainMode, 4, 4);
    handler(*e, PolyFilterEffect::ResonanceChain).add(env, nullptr);
    EXPECT_TRUE(e->isUsingPerVoiceMode());

    const auto& bank = e->getPerVoiceBank();
    EXPECT_EQ(bank.getMode(), 0);
    EXPECT_EQ(bank.getFrequency(), 500.0);
    EXPECT_EQ(bank.getQ(), 2.0);
    EXPECT_NEAR(bank.getGain(), std::pow(10.0f, 0.3f), 1e-5f);

    // Takes away the last modulator that needs separate voices; env is not used after this call.
    handler(*e, PolyFilterEffect::ResonanceChain).remove(env);
    EXPECT_FALSE(e->isUsingPerVoiceMode());

    // Clearing a chain that holds the only voice-start modulator switches back as well.
    handler(*e, PolyFilterEffect::GainChain).add(new FixedMod(&mc, "Fixed", e->getVoiceAmount(), Modulation::GainMode, 1.0f), nullptr);
    EXPECT_TRUE(e->isUsingPerVoiceMode());
    handler(*e, PolyFilterEffect::GainChain).clear();
    EXPECT_FALSE(e->isUsingPerVoiceMode());

    // A time-variant modulator alone keeps whole-buffer mode.
    handler(*e, PolyFilterEffect::FrequencyChain).add(new SteppedLfo(&mc, "Lfo", Modulation::GainMode), nullptr);
    // Its value is the same for all voices at any moment, so one shared filter is enough.
    EXPECT_FALSE(e->isUsingPerVoiceMode());
}

TEST(PolyFilterEffect, FrequencyEnvelopeMovesEachVoiceOncePerChunkAtOneValuePerEightSamples)
{
    ModuleTestController mc;
    auto e = createFilter(mc);
    ASSERT_NE(e, nullptr);
    e->prepareToPlay(rate, blockSize);
    handler(*e, PolyFilterEffect::FrequencyChain)
        .add(new LinearEnvelope(&mc, "Env", e->getVoiceAmount(), Modulation::GainMode, 64, 64), nullptr);
    ASSERT_TRUE(e->isUsingPerVoiceMode());

    e->startVoice(1, noteOn(60, 100, 0, 1));
    // Silence is enough here, since the test reads the filter's frequency and not the audio.
    juce::AudioSampleBuffer b(2, blockSize);
    b.clear();

    // The chunk at sample s uses control value s / 8; the envelope reaches (k + 1) / 64 at value k.
    for (int s = 0; s < blockSize; s += 64)
    {
        e->renderVoice(1, b, s, 64);
        // Worked through for s = 64: control value 8 gives (8 + 1) / 64 = 0.1406, so the filter
        // moves to 19980 * 0.1406 + 20, about 2830 Hz, and stays there for the chunk.
        const double v = (s / 8 + 1) / 64.0;
        EXPECT_NEAR(voiceFilter<SVF>(*e, 1).getCurrentFrequency(), 19980.0 * v + 20.0, 0.02) << s;
    }

    // Voice 0 has not rendered: nothing moved its filter.
    EXPECT_EQ(voiceFilter<SVF>(*e, 0).getTargetFrequency(), 20000.0);
    EXPECT_NE(voiceFilter<SVF>(*e, 0).getCurrentFrequency(), voiceFilter<SVF>(*e, 1).getCurrentFrequency());
}

TEST(PolyFilterEffect, VelocityScalesTheCutoffOfEachVoiceAndTheOutputFollowsIt)
{
    ModuleTestController mc;
    auto e = createFilter(mc);
    ASSERT_NE(e, nullptr);
    set(*e, PolyFilterEffect::Q, 4.0f);
    e->prepareToPlay(rate, blockSize);
    handler(*e, PolyFilterEffect::FrequencyChain)
        .add(new VelocityMod(&mc, "Velocity", e->getVoiceAmount(), Modulation::GainMode), nullptr);

    // Velocity 127 gives a factor of 1 and leaves the cutoff at 20 kHz; velocity 16 gives 16 / 127
    // = 0.126. Two voices that are not neighbours also show that each index reaches its own
    // filter.
    e->startVoice(0, noteOn(60, 127, 0, 1));
    e->startVoice(2, noteOn(64, 16, 0, 2));

    const double f = 3000.0;
    const int length = 9600;
    auto a = sine(2, length, f, rate);
    auto c = sine(2, length, f, rate);

    for (int s = 0; s < length; s += blockSize)
    {
        const int n = juce::jmin(blockSize, length - s);
        // The views refer to the memory of a and c, so the voices are filtered in place and the
        // results are read from those buffers afterwards.
        juce::AudioSampleBuffer viewA(a.getArrayOfWritePointers(), 2, s, n);
        juce::AudioSampleBuffer viewC(c.getArrayOfWritePointers(), 2, s, n);
        e->renderVoice(0, viewA, 0, n);
        e->renderVoice(2, viewC, 0, n);
    }

    // Comes to 19980 * 0.126 + 20, about 2537 Hz, below the 3 kHz test tone, so voice 2 is clearly
    // damped and voice 0 hardly changes.
    const double cutoff = 19980.0 * (16.0 / 127.0) + 20.0;
    EXPECT_NEAR(voiceFilter<SVF>(*e, 0).getCurrentFrequency(), 20000.0, 0.05);
    EXPECT_NEAR(voiceFilter<SVF>(*e, 2).getCurrentFrequency(), cutoff, 0.05);

    // Gain of a second-order low-pass at the test tone. For Q 4 the damping term is 1 - 0.99 * 0.4
    // = 0.604, so right at the cutoff the gain would be 1 / 0.604, about 4.4 dB.
    auto expectedDb = [&](double fc)
    {
        const auto s = prewarpedS(f, fc, rate);
        return toDb(std::abs(1.0 / (s * s + (1.0 - 0.99 * 0.4) * s + 1.0)));
    };

    // The first 4800 samples are left out so that the filter has settled; at 48 kHz the other 4800
    // hold exactly 300 periods of 3 kHz.
    EXPECT_NEAR(toDb(amplitudeAt(a, 0, 4800, 4800, f, rate)), expectedDb(20000.0), 0.05);
    EXPECT_NEAR(toDb(amplitudeAt(c, 0, 4800, 4800, f, rate)), expectedDb(cutoff), 0.05);
    EXPECT_NEAR(toDb(amplitudeAt(c, 1, 4800, 4800, f, rate)), expectedDb(cutoff), 0.05);
}

TEST(PolyFilterEffect, GainChainScalesTheDecibelsOfGain)
{
    for (float chainValue : { 0.0f, 1.0f, 0.5f })
    {
        ModuleTestController mc;
        auto e = createFilter(mc);
        ASSERT_NE(e, nullptr);
        set(*e, PolyFilterEffect::Gain, 12.0f);
        e->prepareToPlay(rate, blockSize);
        handler(*e, PolyFilterEffect::GainChain)
            .add(new FixedMod(&mc, "Fixed", e->getVoiceAmount(), Modulation::GainMode, chainValue), nullptr);

        e->startVoice(0, noteOn(60, 127, 0, 1));
        // 64 samples are a single chunk, so the modulated gain has to be in place after the first
        // one.
        juce::AudioSampleBuffer b(2, 64);
        b.clear();
        e->renderVoice(0, b, 0, 64);

        // 12 dB x (m - 1) on top of the 12 dB base: m 0 gives 0 dB, m 1 exactly 12 dB.
        const double expected = std::pow(10.0, 12.0 * chainValue / 20.0);
        EXPECT_NEAR(voiceFilter<SVF>(*e, 0).getCurrentGain(), expected, 1e-5) << chainValue;
    }
}

TEST(PolyFilterEffect, BipolarChainOffsetsTheFrequencyUnlessBypassed)
{
    for (bool bypassed : { false, true })
    {
        ModuleTestController mc;
        auto e = createFilter(mc);
        ASSERT_NE(e, nullptr);
        set(*e, PolyFilterEffect::Frequency, 1000.0f);
        set(*e, PolyFilterEffect::BipolarIntensity, 0.25f);
        e->prepareToPlay(rate, blockSize);
        handler(*e, PolyFilterEffect::BipolarFrequencyChain)
            .add(new FixedMod(&mc, "Offset", e->getVoiceAmount(), Modulation::PanMode, 0.4f), nullptr);
        // Keeps a per-voice modulator in a chain that is never bypassed, so voice 0 is filtered by
        // its own filter in both runs. Its value of 1 leaves Q unchanged.
        handler(*e, PolyFilterEffect::ResonanceChain)
            .add(new FixedMod(&mc, "Q", e->getVoiceAmount(), Modulation::GainMode, 1.0f), nullptr);
        e->getModulationChain(PolyFilterEffect::BipolarFrequencyChain)->setBypassed(bypassed);

        e->startVoice(0, noteOn(60, 127, 0, 1));
        juce::AudioSampleBuffer b(2, 64);
        b.clear();
        e->renderVoice(0, b, 0, 64);

        // The offset is added on the 0..1 scale of the 20 to 20000 Hz range: 0.4 * 0.25 = 0.1 adds
        // 1998 Hz, so 1000 Hz becomes 2998 Hz. With the chain bypassed it stays at 1000 Hz.
        const double offset = bypassed ? 0.0 : 0.4 * 0.25;
        EXPECT_NEAR(voiceFilter<SVF>(*e, 0).getCurrentFrequency(), ((1000.0 - 20.0) / 19980.0 + offset) * 19980.0 + 20.0,
                    0.05)
            << bypassed;
    }
}

TEST(PolyFilterEffect, WholeBufferRenderKeepsASixtyFourSampleRaster)
{
    ModuleTestController mc;
    auto e = createFilter(mc);
    ASSERT_NE(e, nullptr);
    e->prepareToPlay(rate, blockSize);
    set(*e, PolyFilterEffect::BipolarIntensity, 0.5f); // ramps one step per chunk over 37 steps

    // Without an active voice the whole-buffer filter would not run and the raster would not move.
    e->startVoice(0, noteOn(60, 127, 0, 1));
    juce::AudioSampleBuffer b(2, 100);
    b.clear();

    e->renderNextBlock(b, 0, 40);
    // The block ends inside a chunk; the position is kept so that the next call first completes
    // the remaining 24 samples.
    EXPECT_EQ(e->getRasterPosition(), 40);
    EXPECT_NEAR(e->getCurrentIntensity(), 0.5f / 37.0f, 1e-6f);

    e->renderNextBlock(b, 0, 100); // 24 + 64 + 12
    // 140 samples in total, less two full chunks of 64, leave 12.
    EXPECT_EQ(e->getRasterPosition(), 12);
    // The ramp moves once for each piece rendered, whole or partial: 40, 24, 64 and 12 samples are
    // four steps, so the intensity is 4 * 0.5 / 37, about 0.054.
    EXPECT_NEAR(e->getCurrentIntensity(), 4.0f * 0.5f / 37.0f, 1e-6f);
}

TEST(PolyFilterEffect, WholeBufferFilterRunsThirtyOneBlocksPastTheLastVoiceBlock)
{
    ModuleTestController mc;
    auto e = createFilter(mc);
    ASSERT_NE(e, nullptr);
    set(*e, PolyFilterEffect::Mode, 0.0f);
    set(*e, PolyFilterEffect::Frequency, 200.0f);
    e->prepareToPlay(rate, blockSize);

    // Samples alternating between 1 and -1 form the highest frequency the rate can hold. A 200 Hz
    // low-pass almost removes it, so the level alone tells whether a block was filtered.
    auto nyquist = []()
    {
        juce::AudioSampleBuffer b(2, blockSize);

        for (int i = 0; i < blockSize; ++i)
            b.setSample(0, i, (i & 1) ? -1.0f : 1.0f), b.setSample(1, i, (i & 1) ? -1.0f : 1.0f);

        return b;
    };

    e->startVoice(0, noteOn(60, 127, 0, 1));
    auto voice = nyquist();
    e->renderVoice(0, voice, 0, blockSize); // whole-buffer mode: the voice passes unfiltered
    EXPECT_EQ(voice.getSample(0, 10), 1.0f);

    int filtered = 0;

    // 40 blocks go past the end of the tail, so the last 8 must come out untouched.
    for (int block = 0; block < 40; ++block)
    {
        auto b = nyquist();
        e->renderNextBlock(b, 0, blockSize);

        if (b.getMagnitude(0, 0, blockSize) < 0.5f)
            ++filtered;
        else
            EXPECT_EQ(b.getSample(0, 11), -1.0f);
    }

    EXPECT_EQ(filtered, 32); // the voice's block and the 31 after it
    EXPECT_FALSE(e->areVoicesActive());

    e->startVoice(1, noteOn(62, 127, 0, 2));
    // Starting a voice is enough to refill the count, even before anything is rendered: one block
    // for the voice and 31 for the tail.
    EXPECT_EQ(e->getTailCount(), 32);
    EXPECT_TRUE(e->areVoicesActive());
}

TEST(PolyFilterEffect, DisplayCoefficientsFollowTheWholeBufferBank)
{
    ModuleTestController mc;
    auto e = createFilter(mc);
    ASSERT_NE(e, nullptr);
    set(*e, PolyFilterEffect::Frequency, 1000.0f);
    set(*e, PolyFilterEffect::Q, 2.0f);
    e->prepareToPlay(rate, blockSize);

    juce::AudioSampleBuffer b(2, blockSize);
    b.clear();
    // One block has to be enough to bring the display values to the parameters, so that an editor
    // shows the right curve while nothing plays.
    e->renderNextBlock(b, 0, blockSize); // no voice: only the display values move

    const auto c = e->getCurrentCoefficients();
    const auto expected = juce::IIRCoefficients::makeLowPass(rate, 1000.0, 2.0);

    // juce divides all coefficients by the first feedback one and does not store it, so five
    // values describe the filter.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(c.coefficients[i], expected.coefficients[i], 1e-5f);
}

TEST(PolyFilterEffect, StateRoundTripAndMissingKeys)
{
    ModuleTestController mc;
    auto e = createFilter(mc);
    ASSERT_NE(e, nullptr);
    set(*e, PolyFilterEffect::Gain, -3.0f);
    set(*e, PolyFilterEffect::Frequency, 777.0f);
    set(*e, PolyFilterEffect::Q, 2.5f);
    set(*e, PolyFilterEffect::Mode, 13.0f);
    set(*e, PolyFilterEffect::Quality, 1024.0f);
    set(*e, PolyFilterEffect::BipolarIntensity, -0.5f);

    const auto v = e->exportAsValueTree();
    // The stored values are read by key as well, because a round trip alone would still pass if a
    // key were renamed on both sides.
    EXPECT_EQ((float) v["Gain"], -3.0f);
    EXPECT_EQ((float) v["Frequency"], 777.0f);
    EXPECT_EQ((float) v["Q"], 2.5f);
    EXPECT_EQ((int) v["Mode"], 13);
    EXPECT_EQ((int) v["Quality"], 1024);
    EXPECT_EQ((float) v["BipolarIntensity"], -0.5f);

    auto copy = createFilter(mc);
    copy->restoreFromValueTree(v);

    for (int i = 0; i < PolyFilterEffect::numAttributes; ++i)
        EXPECT_EQ(copy->getAttribute(i), e->getAttribute(i)) << i;

    // Without "Frequency" the filter sits at its lowest frequency; without "Quality" it keeps its own.
    auto partial = v.createCopy();
    // createCopy makes an independent tree, so these removals leave v intact.
    partial.removeProperty("Frequency", nullptr);
    partial.removeProperty("Quality", nullptr);
    copy->restoreFromValueTree(partial);
    EXPECT_EQ(copy->getAttribute(PolyFilterEffect::Frequency), 0.0f);
    // The attribute itself reads 0, but the filter does not go below 20 Hz, so the two differ
    // here.
    EXPECT_EQ(wholeBufferFilter<SVF>(*copy).getTargetFrequency(), 20.0);
    // Unlike Frequency, a missing Quality is not read as 0: that would have been raised to 256,
    // while the 1024 from the first restore remains.
    EXPECT_EQ(copy->getQuality(), 1024);
}
