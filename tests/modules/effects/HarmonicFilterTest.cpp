/*
 * Checks a filter that boosts or cuts the harmonics of the played note, in a polyphonic and a
 * monophonic module. The note gives a fundamental, the bank tunes stage j to (j + 1) times it, and
 * the mix pack, blended from the left and right packs by the crossfade, supplies the stage gains
 * in dB. Some tests drive the bank alone against a sample-by-sample reference, others a whole
 * module against an analogue formula. Changing the band count resizes the packs, so the tests
 * choose it before they write slider values.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/FilterResponseHelpers.h"
#include "modules/effects/HarmonicFilter.h"
#include "modules/synths/TestSynthFixtures.h"

#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<HarmonicMonophonicFilter> createMono(ModuleTestController& mc)
{
    return createEffectByType<HarmonicMonophonicFilter>(mc, "HarmonicFilterMono", "Harmonics");
}

std::unique_ptr<HarmonicFilter> createPoly(ModuleTestController& mc)
{
    return createEffectByType<HarmonicFilter>(mc, "HarmonicFilter", "Harmonics");
}

/** The analogue bell each stage realises: (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1). */
Complex bell(double f, double fc, double q, double dB)
{
    // The root is split between numerator and denominator, so at the centre, where s = j, the bell
    // gives A * A = 10^(dB / 20). For 12 dB, A is about 1.995 and the peak about 3.98; a negative
    // dB value turns the same formula into a dip.
    const double A = std::pow(10.0, dB / 40.0);
    auto s = prewarpedS(f, fc, rate);
    return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
}
} // namespace

TEST(HarmonicFilter, IdentityDefaultsAndPacks)
{
    ModuleTestController mc;
    auto poly = createPoly(mc);
    auto mono = createMono(mc);
    ASSERT_NE(poly, nullptr);
    ASSERT_NE(mono, nullptr);

    EXPECT_EQ(poly->getName(), "Harmonic Filter");
    EXPECT_EQ(mono->getName(), "Harmonic Filter Monophonic");
    EXPECT_TRUE(poly->hasTail());
    EXPECT_TRUE(mono->hasTail());

    // Both pointers are cast to the shared base because a braced list in a range-for needs one
    // element type.
    for (BaseHarmonicFilter* f : { (BaseHarmonicFilter*) poly.get(), (BaseHarmonicFilter*) mono.get() })
    {
        EXPECT_EQ(f->getNumDataObjects(ExternalDataType::SliderPack), 3);

        for (auto* pack : { f->getLeftPack(), f->getRightPack(), f->getMixPack() })
            EXPECT_EQ(pack->getNumSliders(), 1);
    }

    const juce::StringArray names { "NumFilterBands", "QFactor", "Crossfade", "SemiToneTranspose" };
    const float defaults[] = { 1.0f, 12.0f, 0.5f, 0.0f };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(poly->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_EQ(poly->getAttribute(i), defaults[i]);
        EXPECT_EQ(mono->getAttribute(i), defaults[i]);
    }

    // Index 7 lies past the four parameters and reads as 1, not 0.
    EXPECT_EQ(poly->getAttribute(7), 1.0f);
    EXPECT_EQ(poly->getDefaultValue(0), 1.0f);
    EXPECT_EQ(poly->getChildProcessor(0)->getId(), "X-Fade Modulation");
    EXPECT_EQ(mono->getNumChildProcessors(), 1);
}

// The parameter is a choice, not a count: choices 1 to 5 stand for 2^(choice - 1) bands, so 3
// gives 4 and 5 gives 16. Packs and voice banks have to follow each valid change.
TEST(HarmonicFilter, BandCountChoice)
{
    ModuleTestController mc;
    auto poly = createPoly(mc);
    ASSERT_NE(poly, nullptr);

    set(*poly, BaseHarmonicFilter::NumFilterBands, 5.0f);
    EXPECT_EQ(poly->getNumBands(), 16);
    EXPECT_EQ(poly->getLeftPack()->getNumSliders(), 16);
    EXPECT_EQ(poly->getMixPack()->getNumSliders(), 16);
    EXPECT_EQ(poly->getBank(3).getMaxStages(), 16);
    EXPECT_EQ(poly->getBank(1000).getMaxStages(), 16); // the spare follows

    set(*poly, BaseHarmonicFilter::NumFilterBands, 3.0f);
    EXPECT_EQ(poly->getNumBands(), 4);
    EXPECT_EQ(poly->getRightPack()->getNumSliders(), 4);

    // The values just outside the valid choices give no bands, yet the attribute reads back as it
    // was set. The packs keep the 4 sliders of choice 3 before them, and a bank still has room for
    // one stage.
    for (float choice : { 0.0f, 6.0f })
    {
        set(*poly, BaseHarmonicFilter::NumFilterBands, choice);
        EXPECT_EQ(poly->getNumBands(), 0);
        EXPECT_EQ(poly->getAttribute(BaseHarmonicFilter::NumFilterBands), choice);
        EXPECT_EQ(poly->getLeftPack()->getNumSliders(), 4);
        EXPECT_EQ(poly->getBank(0).getMaxStages(), 1);
    }
}

TEST(HarmonicFilter, StageCountAndTuningForAFundamental)
{
    HarmonicPeakBank bank;
    bank.setSampleRate(44100.0);
    bank.setQ(12.0);

    // The ratio is not truncated: 8.82 gives 9 stages, so the ninth harmonic at 18000 Hz still
    // runs although it lies above 0.4 times the sample rate.
    bank.setFundamental(2000.0); // 44100 x 0.4 / 2000 = 8.82
    EXPECT_EQ(bank.getNumActiveStages(), 9);

    // 17640 / 10 would ask for 1764 stages; the bank's limit of 16 caps it.
    bank.setFundamental(10.0);
    EXPECT_EQ(bank.getNumActiveStages(), 16);

    // A whole ratio must not gain an extra stage: 17640 / 1764 is 10 and stays 10.
    bank.setFundamental(441.0 * 4.0); // 10 exactly
    EXPECT_EQ(bank.getNumActiveStages(), 10);

    // At 220 Hz all 16 stages are active, tuned from 220 Hz for stage 0 to 3520 Hz for stage 15.
    // They share one Q.
    bank.setFundamental(220.0);

    for (int j = 0; j < 16; ++j)
    {
        const auto& s = bank.getStage(j);
        EXPECT_FLOAT_EQ(s.g, std::tan(3.14159265358979f * (float) ((j + 1) * 220.0) / 44100.0f)) << j;
        EXPECT_FLOAT_EQ(s.Q, 12.0f);
    }

    // The fundamental is set again after the new limit, so the count read below comes from both:
    // 1764 wanted, 4 allowed.
    bank.setNumStages(4);
    bank.setFundamental(10.0);
    EXPECT_EQ(bank.getNumActiveStages(), 4);
}

TEST(HarmonicFilter, TheBankGivesTheSamplesOfItsStagesRunSampleBySample)
{
    // The stages' difference equations, all stages for one sample before the next sample.
    const auto reference = [](HarmonicPeakBank::Stage* stages, int numStages, std::vector<float>& data)
    {
        for (auto& sample : data)
        {
            float x = sample;

            for (int j = 0; j < numStages; ++j)
            {
                auto& s = stages[j];
                // One step of a trapezoidal state variable filter: ic1 and ic2 are the integrator
                // memories, and both outputs must be computed from the old values before either
                // memory is updated.
                const float d = x - s.ic2;
                const float band = s.a1 * s.ic1 + s.a2 * d;
                const float low = s.ic2 + s.a2 * s.ic1 + s.a3 * d;
                s.ic1 = 2.0f * band - s.ic1;
                s.ic2 = 2.0f * low - s.ic2;
                // The stage adds its scaled band output to its input, so m1 = 0 would pass the
                // signal unchanged. The sum is the input of the next stage, which makes the stages
                // a series.
                x += s.m1 * band;
            }

            sample = x;
        }
    };

    // With 19200 / f0 as the ratio, 110 and 700 Hz run all 16 stages, while 5000 Hz gives 3.84 and
    // so only 4. Both a full and a partly used bank are compared.
    for (const double f0 : { 110.0, 700.0, 5000.0 })
    {
        HarmonicPeakBank bank;
        bank.setSampleRate(48000.0);
        bank.setQ(12.0);
        bank.setFundamental(f0);

        // The gains cycle through -4, 0 and 4 dB, so cutting, neutral and boosting stages sit next
        // to each other.
        for (int j = 0; j < HarmonicPeakBank::maxStages; ++j)
            bank.getStage(j).setGain((float) (j % 3) * 4.0f - 4.0f);

        HarmonicPeakBank::Stage stages[HarmonicPeakBank::maxStages];

        // Copied after tuning and gains are set but before any audio runs, so the reference starts
        // with the same coefficients and the same filter memory as the bank.
        for (int j = 0; j < HarmonicPeakBank::maxStages; ++j)
            stages[j] = bank.getStage(j);

        juce::Random random(3);
        juce::AudioSampleBuffer b(2, 300);
        std::vector<float> expected(300);

        // Neither side is reset between blocks, so a bank that lost its filter memory at a block
        // boundary would differ from the second block on.
        for (int block = 0; block < 4; ++block)
        {
            for (int i = 0; i < 300; ++i)
            {
                expected[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
                b.setSample(0, i, expected[(size_t) i]);
                // The right input differs from the left on purpose: the bank reads the left
                // channel and writes its result to both, so none of this 0.5 may remain.
                b.setSample(1, i, 0.5f);
            }

            bank.process(b, 0, 300);
            reference(stages, bank.getNumActiveStages(), expected);

            for (int i = 0; i < 300; ++i)
            {
                // Compared for exact equality, not within a tolerance: a change to the order of
                // the float operations in the bank can fail here even if it sounds the same.
                ASSERT_EQ(b.getSample(0, i), expected[(size_t) i]) << f0 << " block " << block << " sample " << i;
                ASSERT_EQ(b.getSample(1, i), expected[(size_t) i]) << f0 << " block " << block << " sample " << i;
            }
        }
    }
}

TEST(HarmonicFilter, FundamentalOfANote)
{
    auto e = noteOn(60, 100, 0, 1);
    // Note 60 plus a transpose of 12 is 72, three semitones above A4 at 440 Hz, so about 523.25
    // Hz.
    EXPECT_NEAR(BaseHarmonicFilter::getFundamental(e, 12), 440.0 * std::pow(2.0, 3.0 / 12.0), 1e-9);

    e.setCoarseDetune(1);
    e.setFineDetune(50);
    // Coarse detune counts semitones and fine detune cents: 1 and 50 together raise the note by
    // 1.5 semitones.
    EXPECT_NEAR(BaseHarmonicFilter::getFundamental(e, 0), 440.0 * std::pow(2.0, -9.0 / 12.0) * std::pow(2.0, 1.5 / 12.0),
                1e-9);

    auto t = noteOn(69, 100, 0, 2);
    t.setTransposeAmount(-12);
    EXPECT_NEAR(BaseHarmonicFilter::getFundamental(t, 0), 220.0, 1e-9);

    // The note plus the module's transpose wraps as a signed byte.
    EXPECT_NEAR(BaseHarmonicFilter::getFundamental(noteOn(120, 100, 0, 3), 10),
                440.0 * std::pow(2.0, (-126 - 69) / 12.0), 1e-12);
}

TEST(HarmonicFilter, CrossfadeBlendsThePacksIntoTheMixPack)
{
    ModuleTestController mc;
    auto mono = createMono(mc);
    ASSERT_NE(mono, nullptr);
    set(*mono, BaseHarmonicFilter::NumFilterBands, 2.0f);
    mono->getLeftPack()->setValue(0, -6.0f);
    mono->getLeftPack()->setValue(1, 4.0f);
    mono->getRightPack()->setValue(0, 10.0f);
    mono->getRightPack()->setValue(1, -4.0f);

    // Each slider is left * (1 - x) + right * x. At x = 0.5 the first gives -3 + 5 = 2 and the
    // second 2 - 2 = 0.
    const float expected[3][2] = { { -6.0f, 4.0f }, { 10.0f, -4.0f }, { 2.0f, 0.0f } };
    const float values[] = { 0.0f, 1.0f, 0.5f };

    for (int k = 0; k < 3; ++k)
    {
        set(*mono, BaseHarmonicFilter::Crossfade, values[k]);

        for (int i = 0; i < 2; ++i)
            EXPECT_FLOAT_EQ(mono->getMixPack()->getValue(i), expected[k][i]);
    }
}

TEST(HarmonicFilter, HarmonicsGetThePackGainsOnBothChannels)
{
    ModuleTestController mc;
    auto mono = createMono(mc);
    ASSERT_NE(mono, nullptr);
    set(*mono, BaseHarmonicFilter::NumFilterBands, 3.0f); // 4 bands
    set(*mono, BaseHarmonicFilter::QFactor, 8.0f);
    set(*mono, BaseHarmonicFilter::Crossfade, 0.0f);
    const float gains[] = { 3.0f, 12.0f, -6.0f, -12.0f };

    for (int i = 0; i < 4; ++i)
    {
        mono->getLeftPack()->setValue(i, gains[i]);
        mono->getRightPack()->setValue(i, 0.0f);
    }

    mono->prepareToPlay(rate, 512);
    mono->startMonophonicVoice(noteOn(57, 100, 0, 1)); // 220 Hz
    EXPECT_EQ(mono->getBank().getNumActiveStages(), 4);
    EXPECT_DOUBLE_EQ(mono->getBank().getFundamental(), 220.0);

    auto h = impulse(2, 32768);
    h.setSample(1, 0, 0.0f); // the right input is not used

    // The blocks match the 512 samples given to prepareToPlay; 64 of them cover the whole impulse
    // response, with the filter memory carried across.
    for (int s = 0; s < h.getNumSamples(); s += 512)
        mono->renderNextBlock(h, s, 512);

    // The four harmonics, a point between two of them (550) and one above the last (1500), so the
    // skirts are checked as well as the peaks.
    for (double f : { 220.0, 440.0, 550.0, 660.0, 880.0, 1500.0 })
    {
        // The stages run in series, so their responses multiply. Neighbouring bells overlap, which
        // is why the level at 440 Hz is not simply its own 12 dB.
        Complex expected = 1.0;

        for (int j = 0; j < 4; ++j)
            expected *= bell(f, 220.0 * (j + 1), 8.0, gains[j]);

        EXPECT_NEAR(toDb(std::abs(dftAt(h, 0, f, rate))), toDb(std::abs(expected)), 0.05) << f;
    }

    for (int i = 0; i < h.getNumSamples(); i += 37)
        ASSERT_EQ(h.getSample(0, i), h.getSample(1, i));
}

// With 0 dB on the left and 12 dB on the right, a voice's gain is 12 times its crossfade, so the
// stage gain shows which modulation value the voice used. Velocity 127 gives 1 and 12 dB, velocity
// 32 gives about 0.252 and 3.02 dB.
TEST(HarmonicFilter, ChainDrivesTheCrossfadeOfTheLastStartedVoice)
{
    ModuleTestController mc;
    auto poly = createPoly(mc);
    ASSERT_NE(poly, nullptr);
    set(*poly, BaseHarmonicFilter::NumFilterBands, 1.0f);
    poly->getLeftPack()->setValue(0, 0.0f);
    poly->getRightPack()->setValue(0, 12.0f);
    poly->prepareToPlay(rate, 512);
    poly->getModulationChain(0)->getHandler()->add(
        new VelocityMod(&mc, "Velocity", poly->getVoiceAmount(), Modulation::GainMode), nullptr);

    poly->startVoice(0, noteOn(69, 127, 0, 1));
    poly->startVoice(1, noteOn(69, 32, 0, 2));

    juce::AudioSampleBuffer b(2, 64);
    b.clear();
    poly->renderVoice(0, b, 0, 64);
    EXPECT_EQ(poly->getBank(0).getStage(0).lastGain, 12.0f);
    EXPECT_EQ(poly->getAttribute(BaseHarmonicFilter::Crossfade), 0.5f); // voice 0 is not the last started

    poly->renderVoice(1, b, 0, 64);
    const float x = 32.0f / 127.0f;
    EXPECT_FLOAT_EQ(poly->getBank(1).getStage(0).lastGain, 12.0f * x);
    // Voice 1 was started last, so rendering it also writes its crossfade to the parameter and
    // refreshes the shared mix pack.
    EXPECT_FLOAT_EQ(poly->getAttribute(BaseHarmonicFilter::Crossfade), x);
    EXPECT_FLOAT_EQ(poly->getMixPack()->getValue(0), 12.0f * x);
}

TEST(HarmonicFilter, StateRoundTrip)
{
    ModuleTestController mc;
    auto poly = createPoly(mc);
    ASSERT_NE(poly, nullptr);
    set(*poly, BaseHarmonicFilter::NumFilterBands, 2.0f);
    set(*poly, BaseHarmonicFilter::QFactor, 20.0f);
    set(*poly, BaseHarmonicFilter::SemiToneTranspose, -5.0f);
    poly->getLeftPack()->setValue(1, 7.5f);
    poly->getRightPack()->setValue(0, -3.0f);
    set(*poly, BaseHarmonicFilter::Crossfade, 0.25f);

    const auto v = poly->exportAsValueTree();
    EXPECT_EQ((int) v["NumFilterBands"], 2);
    EXPECT_EQ((double) v["QFactor"], 20.0);
    // The stored key is spelled with a small t, unlike the parameter's identifier, and the
    // crossfade is stored as "CrossfadeValue". States that use these keys depend on the exact
    // spelling.
    EXPECT_EQ((int) v["SemitoneTranspose"], -5);
    EXPECT_FALSE(v.hasProperty("SemiToneTranspose"));
    EXPECT_EQ((float) v["CrossfadeValue"], 0.25f);
    EXPECT_TRUE(v.hasProperty("LeftSliderPackData"));
    EXPECT_TRUE(v.hasProperty("RightSliderPackData"));

    auto copy = createPoly(mc);
    copy->restoreFromValueTree(v);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy->getAttribute(i), poly->getAttribute(i)) << i;

    EXPECT_EQ(copy->getLeftPack()->getValue(1), 7.5f);
    EXPECT_EQ(copy->getRightPack()->getValue(0), -3.0f);
    // The mix pack must match the restored packs and crossfade: three quarters left, one quarter
    // right. The right value is read back because this test never sets that slider.
    EXPECT_FLOAT_EQ(copy->getMixPack()->getValue(1), 7.5f * 0.75f + copy->getRightPack()->getValue(1) * 0.25f);

    // A longer left pack keeps its length; only the band count is used.
    auto eight = v.createCopy();
    SliderPackData longer;
    longer.setNumSliders(8);
    eight.setProperty("LeftSliderPackData", longer.exportAsText(), nullptr);
    eight.setProperty("NumFilterBands", 3, nullptr);
    copy->restoreFromValueTree(eight);
    EXPECT_EQ(copy->getNumBands(), 4);
    EXPECT_EQ(copy->getLeftPack()->getNumSliders(), 8);
}

TEST(HarmonicFilter, MissingQAndExtremeNotesStayFinite)
{
    ModuleTestController mc;
    auto mono = createMono(mc);
    ASSERT_NE(mono, nullptr);

    // A state without "QFactor" keeps the Q instead of dividing by zero.
    juce::ValueTree v("Processor");
    v.setProperty("NumFilterBands", 1, nullptr);
    mono->restoreFromValueTree(v);
    EXPECT_EQ(mono->getAttribute(BaseHarmonicFilter::QFactor), 12.0f);

    mono->prepareToPlay(rate, 512);
    mono->getLeftPack()->setValue(0, 12.0f);
    auto high = noteOn(127, 100, 0, 1);
    high.setTransposeAmount(100); // far above Nyquist
    mono->startMonophonicVoice(high);
    // Above Nyquist the ratio of 0.4 times the sample rate to the fundamental is below 1, yet one
    // stage stays active.
    EXPECT_EQ(mono->getBank().getNumActiveStages(), 1);

    auto b = sine(2, 4096, 1000.0, rate);
    mono->renderNextBlock(b, 0, 4096);
    const float peak = b.getMagnitude(0, 0, 4096);
    EXPECT_TRUE(std::isfinite(peak));
    // A steady 12 dB boost is a factor of about 3.98, so 8 leaves room for the start of the sine
    // but not for a filter that keeps growing.
    EXPECT_LT(peak, 8.0f);
}
