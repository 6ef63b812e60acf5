// Measured magnitude responses of every filter subtype, run through the filter engine, against the
// analytic response of each design's coefficients.

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// The measured response is cut off here, so the filter's tail has to die out within 32768 samples,
// about 0.68 s at 48 kHz. A case with a much lower cutoff or lighter damping would need more
// samples.
constexpr int irLength = 1 << 15;
// The highest probe stays below half of the lowest sample rate used here, 22050 Hz at 44.1 kHz.
const double testFrequencies[] = { 50.0, 200.0, 700.0, 1000.0, 2500.0, 6000.0, 15000.0 };

// The tolerance mixes an absolute and a relative part. At an expected magnitude of 1 it is 0.0012,
// about 0.01 dB. Deep in a stopband the 2.0e-4 floor, about -74 dB, takes over, since a purely
// relative limit would shrink towards zero there.
void expectMagnitude(double measured, double expected, const std::string& what)
{
    EXPECT_NEAR(measured, expected, 2.0e-4 + 1.0e-3 * expected) << what;
}

std::string describe(int mode, double fc, double q, double f)
{
    return "mode " + std::to_string(mode) + " fc " + std::to_string(fc) + " q " + std::to_string(q)
           + " at " + std::to_string(f) + " Hz";
}

// Renders an impulse through a new filter instance and compares its spectrum with the analytic
// callable at each probe frequency. The callable returns a complex response, but only magnitudes
// are compared, so phase errors do not show up here.
template <class SubType, typename Analytic>
void checkResponse(int mode, double sr, double fc, double q, double gain, Analytic&& analytic)
{
    MultiChannelFilter<SubType> filter;
    prepare(filter, sr, mode, fc, q, gain);
    const auto h = impulseResponse(filter, irLength);

    for (auto f : testFrequencies)
        expectMagnitude(std::abs(dtft(h, f, sr)), std::abs(analytic(f)), describe(mode, fc, q, f));
}
} // namespace

//==============================================================================
TEST(FilterResponse, OnePoleMatchesItsDifferenceEquation)
{
    const double sr = 48000.0;

    for (double fc : { 100.0, 1000.0, 8000.0 })
        for (int mode : { 0, 1 })
        {
            // The pole of the one-pole lowpass. At 1000 Hz and 48 kHz it is exp(-0.1309) = 0.877,
            // and the numerator 1 - e = 0.123 brings the gain at DC to exactly 1.
            const double e = std::exp(-2.0 * pi * fc / sr);
            checkResponse<SimpleOnePoleSubType>(mode, sr, fc, 1.0, 1.0, [&](double f) {
                const Complex lp = (1.0 - e) / (1.0 - e * zInv(f, sr));
                // The highpass is the input minus the lowpass, so the subtraction must be done on
                // complex values. Subtracting magnitudes would ignore the lowpass phase shift.
                return mode == 0 ? lp : 1.0 - lp;
            });
        }
}

TEST(FilterResponse, OnePoleCoefficientsAndSettling)
{
    MultiChannelFilter<SimpleOnePoleSubType> filter;
    prepare(filter, 44100.0, 0, 1000.0);
    std::vector<float> ones(20000, 1.0f);
    renderMono(filter, ones);

    // The input coefficient is 1 - exp(-2 pi * 1000 / 44100) = 1 - 0.8672 = 0.1328.
    EXPECT_NEAR(filter.getSubType().getA0(), 0.1328, 1.0e-4);
    EXPECT_NEAR(ones.back(), 1.0f, 1.0e-5f);

    // The same step input now runs through the highpass, which must block a constant. The reset
    // drops the settled lowpass state first.
    filter.setType(1);
    filter.reset();
    std::fill(ones.begin(), ones.end(), 1.0f);
    renderMono(filter, ones);
    EXPECT_NEAR(ones.back(), 0.0f, 1.0e-5f);

    // A mode outside the list passes the signal unchanged.
    filter.setType(2);
    // A ramp has a different value at each sample, so a delay or a gain change would show. The
    // comparison is exact, without a tolerance.
    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i * 0.01f;
    auto copy = ramp;
    renderMono(filter, copy);
    EXPECT_EQ(copy, ramp);
}

//==============================================================================
TEST(FilterResponse, BiquadDesignsMatchTheirAnalogPrototypes)
{
    const double sr = 48000.0;
    const double sqrt2 = std::sqrt(2.0);

    struct Case
    {
        int mode;
        double fc, q, gainDb;
    };

    const Case cases[] = {
        { StaticBiquadSubType::LowPass, 1000.0, 4.0, 0.0 },   // Q is ignored: always Butterworth
        { StaticBiquadSubType::HighPass, 700.0, 4.0, 0.0 },
        { StaticBiquadSubType::LowShelf, 500.0, 0.7, 9.0 },
        { StaticBiquadSubType::LowShelf, 2000.0, 1.5, -12.0 },
        { StaticBiquadSubType::HighShelf, 3000.0, 0.7, 6.0 },
        { StaticBiquadSubType::HighShelf, 3000.0, 1.0, -9.0 },
        { StaticBiquadSubType::Peak, 1000.0, 2.0, 12.0 },
        { StaticBiquadSubType::Peak, 6000.0, 0.5, -8.0 },
        { StaticBiquadSubType::ResoLow, 1000.0, 5.0, 0.0 },
        { StaticBiquadSubType::ResoLow, 2500.0, 1.0 / std::sqrt(2.0), 0.0 },
    };

    for (const auto& c : cases)
    {
        const double gainFactor = std::pow(10.0, c.gainDb / 20.0);
        // A is the square root of the linear gain, so 12 dB gives a factor of 3.981 and A = 1.995.
        // The factor is rounded to float first, which puts the reference at single precision.
        const double A = std::sqrt((double) (float) gainFactor);
        const double sA = std::sqrt(A);

        checkResponse<StaticBiquadSubType>(c.mode, sr, c.fc, c.q, gainFactor, [&](double f) {
            const Complex s = prewarpedS(f, c.fc, sr);
            switch (c.mode)
            {
            case StaticBiquadSubType::LowPass: return 1.0 / (s * s + sqrt2 * s + 1.0);
            case StaticBiquadSubType::HighPass: return s * s / (s * s + sqrt2 * s + 1.0);
            // At s = 0 this gives A * A, the full shelf gain, and for large s it tends to A / A =
            // 1. The high shelf below mirrors it, with 1 at the bottom and A * A at the top.
            case StaticBiquadSubType::LowShelf: return A * (s * s + sA / c.q * s + A) / (A * s * s + sA / c.q * s + 1.0);
            case StaticBiquadSubType::HighShelf: return A * (A * s * s + sA / c.q * s + 1.0) / (s * s + sA / c.q * s + A);
            // At the centre, s = j, the s * s + 1 terms cancel and the ratio is (A / q) / (1 / (A
            // * q)) = A * A, so Q sets the width but not the peak height.
            case StaticBiquadSubType::Peak: return (s * s + s * (A / c.q) + 1.0) / (s * s + s / (A * c.q) + 1.0);
            // Serves ResoLow, the one lowpass here that uses Q. At s = j its magnitude equals Q,
            // and with Q = 1 / sqrt(2) it becomes the same curve as LowPass.
            default: return 1.0 / (s * s + s / c.q + 1.0);
            }
        });
    }
}

TEST(FilterResponse, BiquadPeakAndShelfGainsAtTheirReferencePoints)
{
    const double sr = 44100.0;
    MultiChannelFilter<StaticBiquadSubType> filter;
    prepare(filter, sr, StaticBiquadSubType::Peak, 2000.0, 1.0, std::pow(10.0, 6.0 / 20.0));
    auto h = impulseResponse(filter, irLength);
    EXPECT_NEAR(toDb(std::abs(dtft(h, 2000.0, sr))), 6.0, 0.01);

    // A low shelf shows its whole gain at DC and none near the top of the band, so the two probes
    // check both plateaus.
    prepare(filter, sr, StaticBiquadSubType::LowShelf, 300.0, 0.707, std::pow(10.0, -10.0 / 20.0));
    h = impulseResponse(filter, irLength);
    EXPECT_NEAR(toDb(std::abs(dtft(h, 0.0, sr))), -10.0, 0.01);
    EXPECT_NEAR(toDb(std::abs(dtft(h, 20000.0, sr))), 0.0, 0.01);
}

TEST(FilterResponse, BiquadTypeChangeClearsStateAndFramesSnapTinyValuesToZero)
{
    MultiChannelFilter<StaticBiquadSubType> filter;
    prepare(filter, 44100.0, StaticBiquadSubType::LowPass, 1000.0);
    // The ones leave non-zero state behind. If it survived the type change, the single sample
    // rendered below would contain more than b0 times the input.
    std::vector<float> ones(64, 1.0f);
    renderMono(filter, ones);

    // After a type change the filter starts from silence: its first output is b0 · x.
    filter.setType(StaticBiquadSubType::ResoLow);
    filter.setQ(1.0 / std::sqrt(2.0));
    std::vector<float> one{ 1.0f };
    renderMono(filter, one);
    EXPECT_FLOAT_EQ(one[0], filter.getSubType().getCoefficients().coefficients[0]);

    // Frame path: a decaying tail ends in exact zeros instead of denormals.
    filter.reset();
    float frame[1] = { 1.0f };
    filter.processFrame(frame, 1);
    bool reachedZero = false;

    // At 1 kHz and this Q the tail shrinks by about 10 % per sample and falls below 1.0e-8 within
    // a few hundred samples, so 20000 is a generous limit that only keeps a failing run finite.
    for (int i = 0; i < 20000 && !reachedZero; ++i)
    {
        frame[0] = 0.0f;
        filter.processFrame(frame, 1);
        EXPECT_TRUE(frame[0] == 0.0f || std::abs(frame[0]) > 1.0e-8f);
        reachedZero = frame[0] == 0.0f;
    }

    EXPECT_TRUE(reachedZero);
}

//==============================================================================
TEST(FilterResponse, StateVariableFilterMatchesTheTrapezoidalPrototype)
{
    const double sr = 48000.0;

    for (double q : { 0.3, 1.0, 4.0 })
        for (double fc : { 400.0, 3000.0 })
            for (int mode : { 0, 1, 2, 3 })
            {
                // Damping falls linearly with Q: 0.9703 at 0.3, 0.901 at 1 and 0.604 at 4. The
                // lowpass magnitude at s = j is 1 / k, so even Q 4 lifts it only to about 1.66.
                const double k = 1.0 - 0.99 * (0.1 * q);
                checkResponse<StateVariableFilterSubType>(mode, sr, fc, q, 1.0, [&](double f) {
                    const Complex s = prewarpedS(f, fc, sr);
                    const Complex d = s * s + k * s + 1.0;
                    switch (mode)
                    {
                    case 0: return 1.0 / d;
                    case 1: return s * s / d;
                    case 2: return s / d;
                    default: return (s * s + 1.0) / d;
                    }
                });
            }
}

TEST(FilterResponse, StateVariableAllpassIsFlatAndNotchIsLowPlusHigh)
{
    const double sr = 44100.0;

    // Q 9.999 leaves a damping of just 0.0101, the slowest decay of the three. The tail still
    // shrinks by roughly a factor of exp(35) over the impulse length, so cutting it off does not
    // disturb the flat result.
    for (double q : { 0.3, 1.0, 9.999 })
        checkResponse<StateVariableFilterSubType>(StateVariableFilterSubType::Allpass, sr, 1500.0, q, 1.0,
                                                  [](double) { return Complex(1.0); });

    // With equal cutoff and Q the three modes share one denominator, so the notch numerator s * s
    // + 1 is the sum of the other two. Comparing sample by sample also covers phase, which the
    // magnitude checks leave out.
    MultiChannelFilter<StateVariableFilterSubType> lp, hp, notch;
    prepare(lp, sr, 0, 1200.0, 2.0);
    prepare(hp, sr, 1, 1200.0, 2.0);
    prepare(notch, sr, 3, 1200.0, 2.0);
    const auto l = impulseResponse(lp, 4096), h = impulseResponse(hp, 4096), n = impulseResponse(notch, 4096);

    for (size_t i = 0; i < n.size(); ++i)
        ASSERT_NEAR(n[i], l[i] + h[i], 1.0e-6f) << i;
}

TEST(FilterResponse, StateVariableDampingAtTheQLimits)
{
    MultiChannelFilter<StateVariableFilterSubType> filter;
    prepare(filter, 44100.0, 0, 1000.0, 0.3);
    // Coefficients are refreshed while rendering, so one sample is run and its output dropped
    // before the damping is read.
    impulseResponse(filter, 1);
    EXPECT_NEAR(filter.getSubType().getDamping(), 0.9703f, 1.0e-6f);

    // The Q is limited to 9.999 before it is mapped: 1 - 0.099 * 9.999 = 0.0101. A raw Q of 50
    // would give 1 - 4.95 = -3.95, a negative damping that makes the filter unstable.
    filter.setQ(50.0);
    impulseResponse(filter, 1);
    EXPECT_NEAR(filter.getSubType().getDamping(), 0.0101f, 1.0e-5f);
}

//==============================================================================
TEST(FilterResponse, StateVariableEqualiserMatchesItsMixOfPrototypesOnceSettled)
{
    const double sr = 48000.0;

    struct Case
    {
        int mode;
        double fc, q, gainDb;
    };

    const Case cases[] = {
        { StateVariableEqSubType::LowPass, 1000.0, 0.7, 0.0 },   { StateVariableEqSubType::HighPass, 800.0, 2.0, 0.0 },
        { StateVariableEqSubType::LowShelf, 300.0, 0.7, 9.0 },   { StateVariableEqSubType::HighShelf, 4000.0, 1.0, -6.0 },
        { StateVariableEqSubType::Peak, 1500.0, 3.0, 10.0 },     { StateVariableEqSubType::Peak, 1500.0, 1.0, -10.0 },
    };

    for (const auto& c : cases)
    {
        MultiChannelFilter<StateVariableEqSubType> filter;
        prepare(filter, sr, c.mode, c.fc, c.q, std::pow(10.0, c.gainDb / 20.0));

        // The coefficients start at zero and glide by 1 % per sample: let them settle on silence.
        std::vector<float> silence(8000, 0.0f);
        // After 8000 samples the remaining distance is 0.99 to the power 8000, about 1.0e-35, so
        // the impulse meets constant coefficients. Silence moves them without exciting the filter
        // itself.
        renderMono(filter, silence);
        const auto h = impulseResponse(filter, irLength);

        const double A = std::pow(10.0, c.gainDb / 40.0);
        // The output is modelled as m0 * input + m1 * bandpass + m2 * lowpass. The starting values
        // 0, 0, 1 are the plain lowpass, which is why that mode needs no case of its own.
        double g = std::tan(pi * c.fc / sr), k = 1.0 / c.q;
        double m0 = 0, m1 = 0, m2 = 1;

        switch (c.mode)
        {
        // 1 - k * s / d - 1 / d leaves s * s / d, the highpass.
        case StateVariableEqSubType::HighPass: m0 = 1; m1 = -k; m2 = -1; break;
        // At DC the mix is 1 + (A * A - 1) = A * A, and far above the corner only m0 = 1 remains.
        // The high shelf swaps these ends. Both shift g by the square root of A, in opposite
        // directions.
        case StateVariableEqSubType::LowShelf: m0 = 1; m1 = k * (A - 1); m2 = A * A - 1; g /= std::sqrt(A); break;
        case StateVariableEqSubType::HighShelf: m0 = A * A; m1 = k * (1 - A) * A; m2 = 1 - A * A; g *= std::sqrt(A); break;
        // At the centre s / d = 1 / k, so the result is 1 + (A * A - 1) = A * A. For 10 dB, A =
        // 1.778 and the peak is 3.162.
        case StateVariableEqSubType::Peak: k = 1.0 / (c.q * A); m0 = 1; m1 = k * (A * A - 1); m2 = 0; break;
        default: break;
        }

        for (auto f : testFrequencies)
        {
            // This must follow the switch, because the shelves change g and the peak changes k.
            const Complex s(0.0, std::tan(pi * f / sr) / g);
            const Complex d = s * s + k * s + 1.0;
            expectMagnitude(std::abs(dtft(h, f, sr)), std::abs(m0 + m1 * s / d + m2 / d), describe(c.mode, c.fc, c.q, f));
        }

        if (c.mode == StateVariableEqSubType::Peak)
            EXPECT_NEAR(toDb(std::abs(dtft(h, c.fc, sr))), c.gainDb, 0.01);
    }
}

TEST(FilterResponse, StateVariableEqualiserUnityAndZeroGain)
{
    MultiChannelFilter<StateVariableEqSubType> filter;

    for (int mode : { 2, 3, 4 })
    {
        // With gain 1, A is 1, so the shelf and peak mixes reduce to m0 = 1 and m1 = m2 = 0, and
        // the impulse comes through unchanged. The filter is reused across modes, so each pass
        // settles again.
        prepare(filter, 44100.0, mode, 1000.0, 1.0, 1.0);
        std::vector<float> settle(8000, 0.0f);
        renderMono(filter, settle);
        const auto h = impulseResponse(filter, 4096);
        EXPECT_NEAR(h[0], 1.0f, 1.0e-5f) << mode;
        EXPECT_NEAR(std::abs(dtft(h, 1000.0, 44100.0)), 1.0, 1.0e-4) << mode;
    }

    // Gain 0 counts as -100 dB: a low shelf then takes DC down by 100 dB.
    prepare(filter, 44100.0, StateVariableEqSubType::LowShelf, 1000.0, 1.0, 0.0);
    std::vector<float> settle(8000, 0.0f);
    renderMono(filter, settle);
    // At -100 dB the whole response must sum to about 1.0e-5 of the input, so the full impulse
    // length is used here.
    const auto h = impulseResponse(filter, irLength);
    EXPECT_NEAR(toDb(std::abs(dtft(h, 0.0, 44100.0))), -100.0, 0.1);
}

//==============================================================================
TEST(FilterResponse, LinkwitzRileyIsButterworthSquared)
{
    const double sr = 48000.0;

    for (double fc : { 250.0, 2000.0 })
    {
        // Squaring a second-order Butterworth gives a magnitude of 1 / (1 + w^4), with w the
        // cutoff-relative frequency. At w = 2 the lowpass is 1 / 17, about -24.6 dB.
        auto omega4 = [&](double f) { return std::pow(std::abs(prewarpedS(f, fc, sr)), 4.0); };
        checkResponse<LinkwitzRiley>(0, sr, fc, 1.0, 1.0, [&](double f) { return Complex(1.0 / (1.0 + omega4(f))); });
        checkResponse<LinkwitzRiley>(1, sr, fc, 1.0, 1.0, [&](double f) { return Complex(omega4(f) / (1.0 + omega4(f))); });
        // Mode 2 has to keep a flat magnitude; its phase is not checked.
        checkResponse<LinkwitzRiley>(2, sr, fc, 1.0, 1.0, [](double) { return Complex(1.0); });

        for (int mode : { 0, 1 })
        {
            MultiChannelFilter<LinkwitzRiley> filter;
            prepare(filter, sr, mode, fc);
            // At the crossover w^4 is 1, so both bands give 1 / 2, which is -6.0206 dB.
            EXPECT_NEAR(toDb(std::abs(dtft(impulseResponse(filter, irLength), fc, sr))), -6.0206, 0.001);
        }
    }
}

TEST(FilterResponse, LinkwitzRileyUnknownModeIsSilent)
{
    MultiChannelFilter<LinkwitzRiley> filter;
    prepare(filter, 44100.0, 3, 1000.0);
    const auto h = impulseResponse(filter, 256);

    // Unlike the one-pole filter, which passes the signal in an unlisted mode, this one must
    // output exact zeros.
    for (auto v : h)
        ASSERT_EQ(v, 0.0f);
}

//==============================================================================
TEST(FilterResponse, MoogMatchesFourStagesWithFeedback)
{
    const double sr = 44100.0;

    for (double q : { 0.3, 2.0, 5.0 })
        for (double fc : { 500.0, 3000.0 })
        {
            const double res = std::min(q * 0.5, 4.0);
            const double ff = fc / (sr * 0.5) * 1.16;
            // Each stage has a DC gain of 1.3 / ff. Over four stages that is 2.8561 / ff^4, and
            // multiplying by ff^4 * 0.35013 brings the chain back to 1 at any cutoff.
            const double gain = ff * ff * ff * ff * 0.35013, decay = 1.0 - ff;
            const double fb = (1.0 - ff * 0.15 * ff) * res;

            checkResponse<MoogFilterSubType>(0, sr, fc, q, 1.0, [&](double f) {
                const Complex zi = zInv(f, sr);
                const Complex stage = (1.0 + 0.3 * zi) / (1.0 - decay * zi);
                const Complex s4 = stage * stage * stage * stage;
                // The feedback uses the previous output, hence the extra zi in the denominator.
                // The factor 2 is applied outside the loop, so at DC the output is 2 / (1 + fb).
                return 2.0 * gain * s4 / (1.0 + fb * gain * zi * s4);
            });
        }
}

TEST(FilterResponse, MoogModesAreTheSameFilterAndResonanceIsLimited)
{
    MultiChannelFilter<MoogFilterSubType> a, b;
    prepare(a, 44100.0, 0, 800.0, 3.0);
    prepare(b, 44100.0, 2, 800.0, 3.0);
    EXPECT_EQ(impulseResponse(a, 2048), impulseResponse(b, 2048));

    // Half of 9.999 would be 4.9995, so the upper limit of 4 applies. The low end has no floor:
    // 0.3 becomes 0.15.
    a.setQ(9.999);
    impulseResponse(a, 1);
    EXPECT_DOUBLE_EQ(a.getSubType().getResonance(), 4.0);
    a.setQ(0.3);
    impulseResponse(a, 1);
    EXPECT_DOUBLE_EQ(a.getSubType().getResonance(), 0.15);
}

//==============================================================================
TEST(FilterResponse, LadderMatchesFourOnePolesWithFeedback)
{
    const double sr = 44100.0;

    for (double q : { 0.5, 2.0, 6.0 })
        for (double fc : { 300.0, 2000.0 })
        {
            const double c = 2.0 * pi * fc / sr;
            // Unlike the Moog filter, this mapping also has a floor: Q 0.5 would give 0.25 and is
            // raised to 0.3, while Q 6 gives 3.
            const double res = juce::jlimit(0.3, 4.0, q * 0.5);

            checkResponse<LadderSubType>(0, sr, fc, q, 1.0, [&](double f) {
                const Complex zi = zInv(f, sr);
                // The numerator c equals 1 minus the pole, so each stage has a gain of 1 at DC.
                const Complex stage = c / (1.0 - (1.0 - c) * zi);
                const Complex s4 = stage * stage * stage * stage;
                return 2.0 * s4 / (1.0 + res * zi * s4);
            });
        }
}

TEST(FilterResponse, LadderCoefficientLimits)
{
    MultiChannelFilter<LadderSubType> filter;
    // Unlimited, the coefficient would be 2 pi * 20000 / 44100 = 2.85, placing the pole 1 - c at
    // -1.85, outside the unit circle. The limit of 0.8 keeps it at 0.2.
    prepare(filter, 44100.0, 0, 20000.0, 0.5);
    impulseResponse(filter, 1);
    EXPECT_FLOAT_EQ(filter.getSubType().getCutoff(), 0.8f);
    EXPECT_FLOAT_EQ(filter.getSubType().getResonance(), 0.3f);

    filter.setQ(9.999);
    impulseResponse(filter, 1);
    EXPECT_FLOAT_EQ(filter.getSubType().getResonance(), 4.0f);
}

//==============================================================================
TEST(FilterResponse, PhaseAllpassIsDryPlusSixAllpassStagesWithFeedback)
{
    const double sr = 44100.0;

    for (double q : { 0.3, 3.0, 8.0 })
        for (double fc : { 300.0, 2000.0 })
        {
            const double d = fc / (sr * 0.5);
            const double a = (1.0 - d) / (1.0 + d);
            // Maps Q 0.3 to no feedback and Q 8 to about 0.794, so the first case checks the plain
            // six-stage sum.
            const double fb = (q - 0.3) * 0.99 / 9.6;

            checkResponse<PhaseAllpassSubType>(0, sr, fc, q, 1.0, [&](double f) {
                const Complex zi = zInv(f, sr);
                const Complex stage = (zi - a) / (1.0 - a * zi);
                const Complex a6 = std::pow(stage, 6);
                // The stages have unit magnitude, so without feedback the output ranges from 2,
                // where wet and dry agree in phase, down to 0, where they oppose. The feedback
                // path adds one sample of delay.
                return 1.0 + a6 / (1.0 - fb * zi * a6);
            });
        }
}

TEST(FilterResponse, PhaseAllpassStaysStableAtTheHighestQ)
{
    // The unlimited mapping gives a loop gain above 1 at Q 9.999; the output must stay bounded.
    MultiChannelFilter<PhaseAllpassSubType> filter;
    // The mapping gives 9.699 * 0.99 / 9.6 = 1.0002 here. Such a slight excess grows slowly, which
    // is why the test runs 80 s of noise in four blocks through one filter without a reset. The
    // fixed seed below makes runs repeatable.
    prepare(filter, 44100.0, 0, 10.0, 9.999);
    juce::Random random(42);
    std::vector<float> noise(44100 * 20);
    float peak = 0.0f;

    for (int block = 0; block < 4; ++block)
    {
        for (auto& v : noise)
            v = random.nextFloat() * 2.0f - 1.0f;

        renderMono(filter, noise);

        for (auto v : noise)
            peak = std::max(peak, std::abs(v));
    }

    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 1000.0f);
}

//==============================================================================
TEST(FilterResponse, RingModulatorMixesASineByQ)
{
    const double sr = 44100.0, fc = 440.0;
    MultiChannelFilter<RingmodFilterSubType> filter;

    prepare(filter, sr, 0, fc, 0.3);
    std::vector<float> ones(300, 1.0f);
    renderMono(filter, ones);

    for (auto v : ones)
        ASSERT_FLOAT_EQ(v, 1.0f);

    prepare(filter, sr, 0, fc, 9.9);
    // Preparing does not refresh the mix, so this still reads the value left by the Q 0.3 render.
    EXPECT_FLOAT_EQ(filter.getSubType().getMix(), 0.0f); // set at the next update
    // The channels carry different levels but must be multiplied by the same sine value at each
    // index. A phase that advanced once per channel would break one of the comparisons below.
    std::vector<float> l(300, 0.5f), r(300, -1.0f);
    float* channels[] = { l.data(), r.data() };
    juce::AudioBuffer<float> buffer(channels, 2, 300);
    FilterRenderData data(buffer);
    filter.render(data);

    EXPECT_FLOAT_EQ(filter.getSubType().getMix(), 1.0f);

    for (size_t i = 0; i < l.size(); ++i)
    {
        const auto m = (float) std::sin((double) i * fc / sr * 2.0 * pi);
        ASSERT_NEAR(l[i], 0.5f * m, 1.0e-5f) << i;
        ASSERT_NEAR(r[i], -m, 1.0e-5f) << i;
    }

    // A reset restarts the modulator's phase.
    filter.reset();
    std::vector<float> again(2, 1.0f);
    renderMono(filter, again);
    EXPECT_FLOAT_EQ(again[0], 0.0f);
}
