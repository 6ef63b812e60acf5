/*
 * Checks a bank of per-voice filters in three ways: which internal bank and settings a mode leads
 * to, which coefficients are given out for display, and what the audio path does to an impulse.
 * The response tests render an impulse through a one-voice bank, take its DFT at chosen
 * frequencies and compare the level with a formula for the same mode. Frequency, Q, gain and
 * sample rate belong to the bank and have to survive a mode change, while filter state belongs to
 * a voice. Voices beyond the voice count share one spare filter.
 */
#include <gtest/gtest.h>

#include "modules/effects/FilterBank.h"
#include "modules/effects/FilterResponseHelpers.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Used both for the bank and inside the formulas. The two must agree, because the prewarping
// depends on the rate.
constexpr double rate = 48000.0;

/** The impulse response of a one-voice bank in the mode, rendered in 64-sample chunks. */
juce::AudioSampleBuffer impulseResponse(FilterBank& bank, int numSamples = 16384)
{
    auto b = impulse(2, numSamples);

    // Every chunk gets new render data over the same buffer and only the start moves on. The
    // filter's memory has to carry over between chunks, or the response would break at each
    // multiple of 64.
    for (int s = 0; s < numSamples; s += 64)
    {
        FilterRenderData r(b);
        r.startSample = s;
        r.numSamples = juce::jmin(64, numSamples - s);
        bank.renderMono(r);
    }

    return b;
}

// One filter setting with its formula. The mode is a plain int as setMode takes it, and gainDb is
// converted to a linear factor before it reaches the bank.
struct ResponseCase
{
    const char* name;
    int mode;
    double frequency;
    double q;
    double gainDb;
    // Gives the complex response at f in Hz; the test uses only its magnitude, so phase is not
    // compared.
    std::function<Complex(double f)> analytic;
};

// Second-order low pass with its cutoff at s = i, where the magnitude equals q: a q of 5 gives
// about 14 dB there. Multiplied by s * s it becomes the matching high pass.
Complex lowPass2(Complex s, double q) { return 1.0 / (s * s + s / q + 1.0); }
} // namespace

TEST(FilterBank, NewBankHoldsTheStateVariableLowPassAndItsDefaults)
{
    FilterBank bank(1);
    EXPECT_EQ(bank.getMode(), FilterBank::StateVariableLP);
    EXPECT_EQ(bank.getSubType(), 2);
    EXPECT_EQ(bank.getSubMode(), 0);
    EXPECT_EQ(bank.getFrequency(), 20000.0);
    EXPECT_EQ(bank.getGain(), 1.0f);
    EXPECT_EQ(bank.getQ(), 1.0);
    EXPECT_EQ(bank.getSampleRate(), 44100.0);
    // The cast tells which kind of bank was built: one voice gives the mono bank, and the eight
    // voices below give the poly bank with the same filter type.
    EXPECT_NE(dynamic_cast<FilterBank::InternalMonoBank<StateVariableFilterSubType>*>(bank.getInternalBank()), nullptr);

    FilterBank poly(8);
    EXPECT_NE(dynamic_cast<FilterBank::InternalPolyBank<StateVariableFilterSubType>*>(poly.getInternalBank()), nullptr);
}

TEST(FilterBank, ModeChangesSwapTheInternalBankAndKeepTheSettings)
{
    FilterBank bank(4);
    // The settings are made before any mode change, so the filters created later can only have
    // them if the bank passes them on.
    bank.setFrequency(1234.0);
    bank.setGain(2.0f);
    bank.setQ(3.0);
    bank.setSampleRate(48000.0);

    // Modes 11 and 16 keep the bank they find.
    auto* svf = bank.getInternalBank();
    bank.setMode(FilterBank::StateVariablePeak);
    EXPECT_EQ(bank.getMode(), FilterBank::StateVariablePeak);
    // The same pointer means that the filters were not rebuilt by the mode change.
    EXPECT_EQ(bank.getInternalBank(), svf);

    bank.setMode(FilterBank::LowPass);
    bank.setMode(FilterBank::HighPass);
    // Looked up only after both mode changes, since a change of filter type replaces the internal
    // bank and would leave an earlier pointer stale.
    auto* biquad = dynamic_cast<FilterBank::InternalPolyBank<StaticBiquadSubType>*>(bank.getInternalBank());
    ASSERT_NE(biquad, nullptr);
    EXPECT_EQ(bank.getSubType(), 4);
    EXPECT_EQ(bank.getSubMode(), 1);

    // The first and last of the four voices and the spare stand for all filters; the spare is easy
    // to forget when settings are passed on.
    for (auto* f : { &biquad->filters[0], &biquad->filters[3], &biquad->spare })
    {
        EXPECT_EQ(f->getMode(), 1);
        EXPECT_DOUBLE_EQ(f->getTargetFrequency(), 1234.0);
        EXPECT_DOUBLE_EQ(f->getTargetGain(), 2.0);
        EXPECT_DOUBLE_EQ(f->getTargetQ(), 3.0);
        EXPECT_DOUBLE_EQ(f->getSampleRate(), 48000.0);
    }

    // Low pass and high pass share one filter type and differ in the sub mode, so going back must
    // return it from 1 to 0.
    bank.setMode(FilterBank::LowPass);
    EXPECT_EQ(bank.getSubMode(), 0);

    // Out of range: stored, nothing else changes.
    auto* before = bank.getInternalBank();
    bank.setMode(40);
    EXPECT_EQ(bank.getMode(), 40);
    EXPECT_EQ(bank.getInternalBank(), before);
}

TEST(FilterBank, VoicesPastTheVoiceCountUseTheSpareFilter)
{
    FilterBank bank(256);
    bank.setMode(FilterBank::LowPass);
    bank.setFrequency(500.0);
    bank.setSampleRate(rate);
    auto* poly = dynamic_cast<FilterBank::InternalPolyBank<StaticBiquadSubType>*>(bank.getInternalBank());
    ASSERT_NE(poly, nullptr);
    // With 256 voices the last valid index is 255. Any higher one must resolve to the spare
    // instead of reading past the array.
    EXPECT_EQ(&poly->get(300), &poly->spare);
    EXPECT_EQ(&poly->get(255), &poly->filters[255]);

    // A loud voice 300 leaves state in the spare only; resetting voice 300 clears it.
    auto loud = sine(2, 256, 100.0, rate);
    FilterRenderData r(loud);
    r.voiceIndex = 300;
    r.numSamples = 256;
    bank.renderVoice(r);

    // Feeds zeros to one voice and returns the peak that comes out, which can only stem from state
    // left in its filter. Each call also moves that state on by 64 samples.
    auto silence = [&](int voice)
    {
        juce::AudioSampleBuffer z(2, 64);
        z.clear();
        FilterRenderData q(z);
        q.voiceIndex = voice;
        q.numSamples = 64;
        bank.renderVoice(q);
        return z.getMagnitude(0, 64);
    };

    // Voice 0 has to be silent although voice 300 was loud; otherwise the spare would be sharing
    // state with a real voice.
    EXPECT_EQ(silence(0), 0.0f);
    EXPECT_GT(silence(300), 1.0e-3f);
    // 999 is not the voice that was rendered, but both numbers lead to the spare, so this reset
    // clears it for voice 300 as well.
    bank.resetVoice(999);
    EXPECT_EQ(silence(300), 0.0f);
}

TEST(FilterBank, DisplayCoefficientsLimitTheirInputs)
{
    // Compares the five stored coefficients with a small absolute tolerance, as the two sides may
    // have been rounded differently.
    auto same = [](const juce::IIRCoefficients& a, const juce::IIRCoefficients& b)
    {
        for (int i = 0; i < 5; ++i)
            if (std::abs(a.coefficients[i] - b.coefficients[i]) > 1.0e-6f)
                return false;

        return true;
    };

    using C = juce::IIRCoefficients;
    // A sample rate of 0 falls back to 44100.
    EXPECT_TRUE(same(FilterBank::getDisplayCoefficients(FilterBank::ResoLow, 1000.0, 1.0, 1.0f, 0.0),
                     C::makeLowPass(44100.0, 1000.0, 1.0)));
    // 30 kHz is pulled down to half the sample rate, 24 kHz.
    EXPECT_TRUE(same(FilterBank::getDisplayCoefficients(FilterBank::ResoLow, 30000.0, 1.0, 1.0f, 48000.0),
                     C::makeLowPass(48000.0, 24000.0, 1.0)));
    // Q 10 is held at 8 and gain 100 at 32.
    EXPECT_TRUE(same(FilterBank::getDisplayCoefficients(FilterBank::Peak, 1000.0, 10.0, 100.0f, 48000.0),
                     C::makePeakFilter(48000.0, 1000.0, 8.0, 32.0f)));
    // 5 Hz is raised to 20 Hz. The plain low pass ignores the given Q of 4 and uses 1/sqrt(2).
    EXPECT_TRUE(same(FilterBank::getDisplayCoefficients(FilterBank::LowPass, 5.0, 4.0, 1.0f, 48000.0),
                     C::makeLowPass(48000.0, 20.0, 1.0 / std::sqrt(2.0))));
    // The ladder is drawn as a second-order low pass with twice the Q, so 2 becomes 4.
    EXPECT_TRUE(same(FilterBank::getDisplayCoefficients(FilterBank::LadderFourPoleLP, 800.0, 2.0, 1.0f, 48000.0),
                     C::makeLowPass(48000.0, 800.0, 4.0)));
    EXPECT_TRUE(same(FilterBank::getDisplayCoefficients(FilterBank::StateVariablePeak, 800.0, 2.0, 2.0f, 48000.0),
                     C::makePeakFilter(48000.0, 800.0, 2.0, 2.0f)));

    // Mode 18 has no curve to show and yields zeros in every coefficient.
    const auto zero = FilterBank::getDisplayCoefficients(18, 1000.0, 1.0, 1.0f, 48000.0);

    for (auto c : zero.coefficients)
        EXPECT_EQ(c, 0.0f);
}

TEST(FilterBank, MagnitudeResponsesFollowTheFilterTypes)
{
    const double sqrtHalf = 1.0 / std::sqrt(2.0);

    // Takes the place of 1/q in the state variable formulas and falls linearly as q rises: q 1
    // gives 0.901, q 3 gives 0.703 and q 6 gives 0.406.
    auto svfDamping = [](double q) { return 1.0 - 0.99 * 0.1 * q; };

    const std::vector<ResponseCase> cases = {
        { "LowPass", FilterBank::LowPass, 1000.0, 4.0, 0.0,
          [=](double f) { return lowPass2(prewarpedS(f, 1000.0, rate), sqrtHalf); } },
        { "HighPass", FilterBank::HighPass, 2000.0, 4.0, 0.0,
          [=](double f) { auto s = prewarpedS(f, 2000.0, rate); return s * s * lowPass2(s, sqrtHalf); } },
        { "ResoLow", FilterBank::ResoLow, 1500.0, 5.0, 0.0,
          [=](double f) { return lowPass2(prewarpedS(f, 1500.0, rate), 5.0); } },
        { "Peak", FilterBank::Peak, 1000.0, 2.0, 9.0,
          [=](double f)
          {
              // A is the square root of the linear gain, hence 40 instead of 20. At the centre, s
              // = i, the formula leaves A * A, the full 9 dB.
              const double A = std::pow(10.0, 9.0 / 40.0);
              auto s = prewarpedS(f, 1000.0, rate);
              return (s * s + s * (A / 2.0) + 1.0) / (s * s + s / (A * 2.0) + 1.0);
          } },
        { "LowShelf", FilterBank::LowShelf, 300.0, 0.7, -8.0,
          [=](double f)
          {
              // At s = 0 the formula gives A * A, which is -8 dB, and far above the corner it
              // tends to 1.
              const double A = std::pow(10.0, -8.0 / 40.0);
              auto s = prewarpedS(f, 300.0, rate);
              return A * (s * s + s * std::sqrt(A) / 0.7 + A) / (A * s * s + s * std::sqrt(A) / 0.7 + 1.0);
          } },
        { "HighShelf", FilterBank::HighShelf, 5000.0, 1.0, 6.0,
          [=](double f)
          {
              // The mirror image of the low shelf: 1 at s = 0 and A * A, or 6 dB, far above the
              // corner.
              const double A = std::pow(10.0, 6.0 / 40.0);
              auto s = prewarpedS(f, 5000.0, rate);
              return A * (A * s * s + s * std::sqrt(A) + 1.0) / (s * s + s * std::sqrt(A) + A);
          } },
        { "StateVariableLP", FilterBank::StateVariableLP, 2000.0, 3.0, 0.0,
          [=](double f) { auto s = prewarpedS(f, 2000.0, rate); return 1.0 / (s * s + svfDamping(3.0) * s + 1.0); } },
        { "StateVariableHP", FilterBank::StateVariableHP, 800.0, 1.0, 0.0,
          [=](double f) { auto s = prewarpedS(f, 800.0, rate); return s * s / (s * s + svfDamping(1.0) * s + 1.0); } },
        { "StateVariableBandPass", FilterBank::StateVariableBandPass, 1200.0, 6.0, 0.0,
          [=](double f) { auto s = prewarpedS(f, 1200.0, rate); return s / (s * s + svfDamping(6.0) * s + 1.0); } },
        { "StateVariableNotch", FilterBank::StateVariableNotch, 3000.0, 2.0, 0.0,
          [=](double f) { auto s = prewarpedS(f, 3000.0, rate); return (s * s + 1.0) / (s * s + svfDamping(2.0) * s + 1.0); } },
        { "OnePoleLowPass", FilterBank::OnePoleLowPass, 700.0, 1.0, 0.0,
          [=](double f)
          {
              // The pole of y = (1 - e) * x + e * y1, about 0.912 here; the gain at 0 Hz is
              // exactly 1. The high pass below is the input minus this low pass.
              const double e = std::exp(-2.0 * pi * 700.0 / rate);
              return (1.0 - e) / (1.0 - e * std::polar(1.0, -2.0 * pi * f / rate));
          } },
        { "OnePoleHighPass", FilterBank::OnePoleHighPass, 700.0, 1.0, 0.0,
          [=](double f)
          {
              const double e = std::exp(-2.0 * pi * 700.0 / rate);
              return 1.0 - (1.0 - e) / (1.0 - e * std::polar(1.0, -2.0 * pi * f / rate));
          } },
        { "LadderFourPoleLP", FilterBank::LadderFourPoleLP, 600.0, 2.0, 0.0,
          [=](double f)
          {
              // Rounded through float on purpose of matching a single-precision coefficient; the
              // value is about 0.0785.
              const double c = (double) (float) (600.0 * 6.2831855f / rate);
              const double res = 1.0;
              const Complex z1 = std::polar(1.0, -2.0 * pi * f / rate);
              const Complex stage = c / (1.0 - (1.0 - c) * z1);
              const Complex h4 = stage * stage * stage * stage;
              // Four equal one-pole stages with their output fed back one sample late. At 0 Hz
              // every stage is 1, so the factor 2 makes up for the 1 + res below it.
              return 2.0 * h4 / (1.0 + res * z1 * h4);
          } },
    };

    for (const auto& c : cases)
    {
        FilterBank bank(1);
        bank.setMode(c.mode);
        bank.setFrequency(c.frequency);
        bank.setQ(c.q);
        // setGain takes a linear factor: 9 dB becomes about 2.82.
        bank.setGain(std::pow(10.0f, (float) c.gainDb / 20.0f));
        bank.setSampleRate(rate);

        const auto h = impulseResponse(bank);

        for (double f : { 50.0, 200.0, 500.0, 900.0, 1000.0, 1300.0, 2500.0, 6000.0, 12000.0 })
        {
            // For example, the 2 kHz high pass comes to about -64 dB at 50 Hz and so takes the
            // loose check, while the points nearer its cutoff must match within 0.05 dB.
            const double expected = toDb(std::abs(c.analytic(f)));
            const double measured = toDb(std::abs(dftAt(h, 0, f, rate)));

            // Deep notches and far stop bands only need to be deep.
            if (expected < -60.0)
                EXPECT_LT(measured, -50.0) << c.name << " at " << f;
            else
                EXPECT_NEAR(measured, expected, 0.05) << c.name << " at " << f << " Hz";

            // The DFT reads only the left channel, so this sample is what ties the right channel
            // to it.
            EXPECT_EQ(h.getSample(0, 100), h.getSample(1, 100)) << c.name;
        }
    }
}

TEST(FilterBank, FrequenciesAboveNyquistStayStable)
{
    // 20 kHz at 32 kHz would put the designs past Nyquist; the filter holds them below it.
    for (int mode : { (int) FilterBank::LowPass, (int) FilterBank::StateVariableLP, (int) FilterBank::Peak })
    {
        FilterBank bank(1);
        bank.setMode(mode);
        bank.setFrequency(20000.0);
        bank.setGain(4.0f);
        bank.setSampleRate(32000.0);
        const auto h = impulseResponse(bank, 8192);
        // Looks at the second half only. A stable filter has died away by then, while an unstable
        // one would have grown.
        const float tail = h.getMagnitude(0, 4096, 4096);
        EXPECT_TRUE(std::isfinite(tail)) << mode;
        EXPECT_LT(tail, 1.0e-3f) << mode;
    }
}
