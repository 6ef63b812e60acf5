/*
 * Checks a compressor, a gate and a limiter, and the decibel conversions and envelope followers
 * they build on, against curves worked out in closed form. The static tests hold a constant level
 * with settle() until the envelope has converged; the timing tests step the level and compare the
 * gain with powers of a per-sample coefficient. The block forms are then compared with process()
 * and must give exactly the same numbers and leave the same state behind. Tests that switch the
 * global detail::wideLanes save its value first and put it back at their end.
 */
#include "toolkit/dsp/SimpleDynamics.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace brasswire_simple;

namespace
{
// This has no floor, unlike gainToDb: level 0 gives minus infinity. The expected curves therefore
// do not lean on the conversions being tested.
double dB(double level)
{
    return 20.0 * std::log10(level);
}

double fromDb(double level)
{
    return std::pow(10.0, level / 20.0);
}

/** Runs a constant level through a processor and returns the output level of the last sample. */
template <class Processor>
double settle(Processor& p, double level, int numSamples)
{
    double l = level, r = level;

    for (int i = 0; i < numSamples; ++i)
    {
        // process() overwrites its arguments with the output, so both channels are loaded again
        // for each sample. The right one has the opposite sign, so the check after the loop shows
        // that both got the same gain.
        l = level;
        r = -level;
        p.process(l, r);
    }

    EXPECT_DOUBLE_EQ(l, -r);
    return l;
}
} // namespace

TEST(SimpleDynamics, DecibelConversionsHaveAFloorAtMinus100)
{
    EXPECT_DOUBLE_EQ(gainToDb(1.0), 0.0);
    EXPECT_NEAR(gainToDb(0.5), -6.0206, 1.0e-4);
    EXPECT_EQ(gainToDb(0.0), -100.0);
    EXPECT_EQ(gainToDb(-1.0), -100.0);
    // By the formula 1e-9 would be -180 dB, so here the floor takes effect; zero, negative values
    // and NaN have no usable logarithm and land on the same floor.
    EXPECT_EQ(gainToDb(1.0e-9), -100.0);
    EXPECT_EQ(gainToDb(std::nan("")), -100.0);
    EXPECT_NEAR(dbToGain(-6.0), 0.501187, 1.0e-6);
    // The floor converts back to exactly 0, not to 1e-5, so -100 dB means silence, while -99.9 dB
    // is still a real gain.
    EXPECT_EQ(dbToGain(-100.0), 0.0);
    EXPECT_EQ(dbToGain(-140.0), 0.0);
    EXPECT_GT(dbToGain(-99.9), 0.0);
    EXPECT_EQ(gainToDb(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(SimpleDynamics, InlineLogarithmIsWithinOneUnitInTheLastPlace)
{
    // Every decade the detectors see, mantissas either side of √2 and √½, powers of two, and the
    // float magnitudes the compressor's keys are made of.
    std::vector<double> xs { 1.0, 2.0, 0.5, 1024.0, 1.0 / 1024.0, 1.4142135623730951, 0.7071067811865476,
                             std::nextafter(1.4142135623730951, 2.0), std::nextafter(0.7071067811865476, 0.0),
                             std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 1.0e-6, 1.0e-25, 1.0e300 };
    juce::Random random(3);

    for (int i = 0; i < 200000; ++i)
    {
        // The exponent runs from -30 to 10, far below and well above the levels of normal audio.
        xs.push_back(std::pow(10.0, random.nextDouble() * 40.0 - 30.0));
        xs.push_back((double) random.nextFloat() + dcOffset);
    }

    for (double x : xs)
    {
        const double expected = std::log(x);
        // One unit in the last place is the gap from the expected magnitude to the next larger
        // double. It shrinks with the result: just above x = 1 the logarithm is about 2e-16 and
        // its unit is below 1e-31, so an error that is harmless elsewhere would fail there.
        const double ulp = std::nextafter(std::abs(expected), std::numeric_limits<double>::max()) - std::abs(expected);
        // At x = 1 the logarithm is 0 and the unit would be the smallest denormal, so the exact
        // value is required.
        ASSERT_LE(std::abs(naturalLog(x) - expected), expected == 0.0 ? 0.0 : ulp) << x;
    }
}

TEST(SimpleDynamics, DetectorConversionsKeepTheFloorsOfTheDecibelConversions)
{
    // A compressor at 1:1 or below its threshold applies exactly 1; the floor and NaN give 0.
    EXPECT_EQ(gainFromDb(0.0), 1.0);
    EXPECT_EQ(gainFromDb(-0.0), 1.0);
    EXPECT_EQ(gainFromDb(-100.0), 0.0);
    EXPECT_GT(gainFromDb(-99.99), 0.0);
    EXPECT_EQ(gainFromDb(std::nan("")), 0.0);
    EXPECT_EQ(gainFromDb(-std::numeric_limits<double>::infinity()), 0.0);

    // At these inputs the two conversions must agree exactly: 1e-6, for example, is -120 dB and
    // gives the floor of -100, while infinity passes through both.
    for (double g : { 0.0, -1.0, 1.0e-9, std::nan(""), std::numeric_limits<double>::infinity(), 1.0e-6 })
        EXPECT_EQ(detectorDb(g), gainToDb(g)) << g;

    // At ordinary levels they may differ by rounding, hence the small tolerance.
    for (double g : { 0.5, 1.0, 0.001, 3.0 })
        EXPECT_NEAR(detectorDb(g), gainToDb(g), 3.0e-14) << g;
}

TEST(SimpleDynamics, EnvelopeDetectorCoefficients)
{
    EnvelopeDetector d(10.0, 48000.0);
    // The coefficient is the share of the remaining distance that is kept per sample. 10 ms at 48
    // kHz are 480 samples, so it is exp(-1 / 480), and after 480 samples 1/e of the distance is
    // left.
    EXPECT_DOUBLE_EQ(d.getCoefficient(), std::exp(-1000.0 / (10.0 * 48000.0)));

    // A time of 0 would divide by zero in that exponent, so it is raised to 0.01, and a NaN leaves
    // it there.
    d.setTimeConstant(0.0);
    EXPECT_EQ(d.getTimeConstant(), 0.01);
    d.setTimeConstant(std::nan(""));
    EXPECT_EQ(d.getTimeConstant(), 0.01);

    // The fast detector covers 99 % of a step within its time constant.
    SimpleLimit::FastEnvelope fast(1.0, 48000.0);
    fast.setTimeConstant(5.0);
    double state = 0.0;
    // 5 ms at 48 kHz are 240 samples. With 1 % of the step left after them, the state stands at
    // 0.99.
    for (int i = 0; i < 240; ++i)
        fast.track(1.0, state);
    EXPECT_NEAR(state, 0.99, 1.0e-9);
}

//==============================================================================
TEST(SimpleDynamics, CompressorStaticCurve)
{
    for (double threshold : { -6.0, -12.0, -24.0, -40.0 })
        for (double ratio : { 1.0, 2.0, 4.0, 10.0 })
            for (double inputDb : { -60.0, -30.0, -18.0, -9.0, -3.0, 0.0 })
            {
                // A fresh compressor for each combination keeps the envelope of one level from
                // reaching into the next.
                SimpleComp comp;
                comp.setThreshold(threshold);
                comp.setRatio(ratio);
                const double out = dB(settle(comp, fromDb(inputDb), 60000));
                // Only the part above the threshold is divided: at -12 dB and 4:1 an input of 0 dB
                // comes out at -12 + 12 / 4 = -9 dB.
                const double expected = inputDb <= threshold ? inputDb : threshold + (inputDb - threshold) / ratio;
                EXPECT_NEAR(out, expected, 1.0e-6) << threshold << " dB, " << ratio << ":1, in " << inputDb;
            }
}

TEST(SimpleDynamics, CompressorRatioFourTwelveDbOverGivesNineDbReduction)
{
    SimpleComp comp;
    comp.setThreshold(-20.0);
    // The slope is the inverse of the ratio, so 0.25 is 4:1. The input is 12 dB over the threshold
    // and 3 dB of that remain, which leaves a reduction of 9 dB.
    comp.setRatioSlope(0.25);
    settle(comp, fromDb(-8.0), 60000);
    EXPECT_NEAR(dB(comp.getGain()), -9.0, 1.0e-6);
}

TEST(SimpleDynamics, CompressorAttackAndReleaseFollowTheirTimeConstants)
{
    const double sr = 48000.0;
    SimpleComp comp;
    comp.setSampleRate(sr);
    comp.setAttack(5.0);
    comp.setRelease(50.0);
    comp.setThreshold(-20.0);
    comp.setRatio(4.0);
    // Clearing the envelope after the settings makes the count below start from no reduction at
    // all.
    comp.resetState();

    // The smoothing works on decibels over the threshold, not on the level, which is why the
    // reduction in dB follows 1 - c^n directly. The attack's time constant is 240 samples, the
    // release's 2400. After 240 samples 63 % of the 9 dB is reached, about 5.7 dB.
    const double ca = std::exp(-1000.0 / (5.0 * sr));
    const double cr = std::exp(-1000.0 / (50.0 * sr));
    double l, r;

    // Step 12 dB over the threshold: the reduction approaches 9 dB as 1 - c^n.
    for (int n = 1; n <= 4800; ++n)
    {
        l = r = fromDb(-8.0);
        comp.process(l, r);
        if (n == 1 || n == 240 || n == 720 || n == 4800)
            EXPECT_NEAR(dB(comp.getGain()), -9.0 * (1.0 - std::pow(ca, n)), 1.0e-6) << n;
    }

    // At 4:1 the reduction is 0.75 of the decibels over the threshold, so this division recovers
    // the envelope, close to 12 dB, from which the release starts.
    const double startDb = -dB(comp.getGain()) / 0.75;

    // Back below the threshold: the reduction decays as c^n.
    for (int n = 1; n <= 4800; ++n)
    {
        l = r = fromDb(-40.0);
        comp.process(l, r);
        if (n == 1 || n == 2400 || n == 4800)
            EXPECT_NEAR(dB(comp.getGain()), -0.75 * startDb * std::pow(cr, n), 1.0e-6) << n;
    }
}

TEST(SimpleDynamics, CompressorMissingOrZeroRatioLeavesTheSignalUnchanged)
{
    for (double ratio : { 0.0, -2.0, 0.5, std::numeric_limits<double>::infinity(), std::nan("") })
    {
        SimpleComp comp;
        comp.setThreshold(-30.0);
        comp.setRatio(ratio);
        // 0.8 is about -1.9 dB, far above the threshold of -30 dB, so any compression at all would
        // show in the output.
        const double out = settle(comp, 0.8, 20000);
        EXPECT_TRUE(std::isfinite(out));
        EXPECT_NEAR(out, 0.8, 1.0e-9) << ratio;
    }

    // A slope computed as 1/0 by a caller means no compression either.
    SimpleComp comp;
    comp.setThreshold(-30.0);
    // The division overflows to infinity, and the slope becomes 1, which leaves levels as they
    // are.
    comp.setRatioSlope(1.0 / std::numeric_limits<double>::denorm_min() * 10.0);
    EXPECT_EQ(comp.getRatioSlope(), 1.0);
    // A negative slope ends at the other limit, 0, where nothing of the part above the threshold
    // remains.
    comp.setRatioSlope(-1.0);
    EXPECT_EQ(comp.getRatioSlope(), 0.0);
}

TEST(SimpleDynamics, CompressorAtMinus100DbThresholdStaysFinite)
{
    SimpleComp comp;
    comp.setThreshold(-100.0);
    comp.setRatio(32.0);

    // One compressor takes all the levels in turn, so a NaN or infinity caught by its envelope at
    // silence would still show at the later ones.
    for (double level : { 0.0, 1.0e-30, 1.0e-6, 0.5, 1.0 })
    {
        const double out = settle(comp, level, 60000);
        EXPECT_TRUE(std::isfinite(out)) << level;
        if (level > 0.0)
        {
            const double in = dB(level);
            // 1e-30 is -600 dB and 1e-6 is -120 dB, both under the threshold and unchanged. 0.5 is
            // about 94 dB above it and comes out near -100 + 94 / 32 = -97 dB.
            EXPECT_NEAR(dB(out), in > -100.0 ? -100.0 + (in + 100.0) / 32.0 : in, 1.0e-6) << level;
        }
    }
}

TEST(SimpleDynamics, CompressorWithStereoKeyUsesTheLouderChannel)
{
    SimpleComp comp;
    comp.setThreshold(-12.0);
    comp.setRatio(2.0);
    double l = 0.0, r = 0.0;

    for (int i = 0; i < 60000; ++i)
    {
        l = 0.1;
        r = -1.0;
        comp.process(l, r);
    }

    // The right channel is at 0 dB, 12 dB over the threshold, and 2:1 takes away 6. The left one
    // is at -20 dB, below the threshold, but gets the same gain, so the stereo balance is kept.
    EXPECT_NEAR(dB(comp.getGain()), -6.0, 1.0e-6);
    EXPECT_NEAR(l, 0.1 * fromDb(-6.0), 1.0e-9);
}

//==============================================================================
TEST(SimpleDynamics, GateStaticCurve)
{
    for (double threshold : { -60.0, -30.0, -6.0 })
        for (double offset : { -10.0, -1.0, 1.0, 10.0 })
        {
            SimpleGate gate;
            gate.setThreshold(threshold);
            const double level = fromDb(threshold + offset);
            const double out = settle(gate, level, 200000);
            // A closed gate tends to a gain of 0, not to a fixed attenuation, so silence is
            // expected 1 dB under the threshold and the full level 1 dB over it.
            EXPECT_NEAR(out, offset > 0 ? level : 0.0, 1.0e-9) << threshold << " " << offset;
        }
}

TEST(SimpleDynamics, GateKeyAtTheThresholdCountsAsBelowAndMinus100DbOpensForAnySignal)
{
    SimpleGate gate;
    gate.setThreshold(-20.0);
    double l = 1.0, r = 1.0;
    // The key is passed separately, so the changing l and r do not affect the decision. The
    // comparison is strict: a key equal to the threshold's gain counts as below, and the next
    // larger double as above. The return value reports this comparison, not how far the gain has
    // moved.
    EXPECT_FALSE(gate.process(l, r, dbToGain(-20.0)));
    EXPECT_TRUE(gate.process(l, r, std::nextafter(dbToGain(-20.0), 1.0)));

    // -100 dB converts to a threshold gain of exactly 0, so any magnitude above zero opens the
    // gate, while a key of 0 merely equals it.
    gate.setThreshold(-100.0);
    EXPECT_TRUE(gate.process(l, r, 1.0e-30));
    EXPECT_TRUE(gate.process(l, r, -1.0e-30));
    EXPECT_FALSE(gate.process(l, r, 0.0));
    EXPECT_TRUE(std::isfinite(l));
}

TEST(SimpleDynamics, GateOpensAndClosesWithItsTimeConstants)
{
    const double sr = 44100.0;
    SimpleGate gate;
    gate.setThreshold(-30.0);
    gate.setRelease(20.0);
    // The attack and the sample rate are left at their defaults, which the 1 ms here and the 44100
    // above have to match.
    const double ca = std::exp(-1000.0 / (1.0 * sr));
    const double cr = std::exp(-1000.0 / (20.0 * sr));
    double l, r;

    for (int n = 1; n <= 441; ++n)
    {
        l = r = 0.5;
        gate.process(l, r);
        if (n == 1 || n == 44 || n == 441)
            EXPECT_NEAR(gate.getGain(), 1.0 - std::pow(ca, n), 1.0e-9) << n;
    }

    // After 441 samples, ten attack time constants, the gain is still slightly below 1. The decay
    // must be measured from this value.
    const double open = gate.getGain();

    for (int n = 1; n <= 2000; ++n)
    {
        // 0.001 is -60 dB, 30 dB under the threshold, so the gate closes from the first sample on.
        l = r = 0.001;
        gate.process(l, r);
        if (n == 1 || n == 882 || n == 2000)
            EXPECT_NEAR(gate.getGain(), open * std::pow(cr, n), 1.0e-9) << n;
    }
}

//==============================================================================
TEST(SimpleDynamics, LimiterLatencyIsTheHold)
{
    struct Case
    {
        double sampleRate, attackMs;
        uint32_t expected;
    };

    // The hold is the attack time in samples, cut to a whole number: 1 ms at 44.1 kHz is 44.1,
    // hence 44. 100 ms at 48 kHz would be 4800 and is limited to 4095. A time of 0 or NaN gives no
    // delay.
    const Case cases[] = {
        { 44100.0, 1.0, 44 },  { 48000.0, 100.0, 4095 }, { 48000.0, 5.0, 240 },
        { 44100.0, 0.0, 0 },   { 44100.0, std::nan(""), 0 }, { 96000.0, 0.5, 48 },
    };

    for (const auto& c : cases)
    {
        SimpleLimit limiter;
        limiter.setSampleRate(c.sampleRate);
        limiter.setAttack(c.attackMs);
        limiter.setThreshold(-1.0);
        limiter.resetState();
        EXPECT_EQ(limiter.getLatencySamples(), c.expected) << c.attackMs;

        // A small impulse below the threshold comes out unchanged after exactly the hold.
        int found = -1;
        for (int i = 0; i < 4200; ++i)
        {
            double l = i == 0 ? 0.25 : 0.0, r = i == 0 ? -0.25 : 0.0;
            limiter.process(l, r);
            if (l != 0.0)
            {
                // The impulse must come out once; a second non-zero sample would be an echo from
                // the look-ahead buffer.
                EXPECT_EQ(found, -1);
                EXPECT_NEAR(l, 0.25, 1.0e-12);
                EXPECT_NEAR(r, -0.25, 1.0e-12);
                found = i;
            }
        }

        EXPECT_EQ(found, (int) c.expected) << c.attackMs;
    }

    SimpleLimit fresh;
    // An untouched limiter has the same latency as the first case, 1 ms at 44.1 kHz.
    EXPECT_EQ(fresh.getLatencySamples(), 44u);
}

TEST(SimpleDynamics, LimiterStaticCurve)
{
    for (double threshold : { -1.0, -6.0, -20.0 })
        for (double inputDb : { -30.0, -10.0, -3.0, 0.0, 6.0 })
        {
            SimpleLimit limiter;
            limiter.setThreshold(threshold);
            limiter.resetState();
            // The output lags behind the input by the hold, which does not matter for a constant
            // level once the run is much longer than the hold.
            const double out = dB(settle(limiter, fromDb(inputDb), 20000));
            EXPECT_NEAR(out, std::min(inputDb, threshold), 1.0e-6) << threshold << " " << inputDb;
        }
}

TEST(SimpleDynamics, LimiterAttackCovers99PercentWithinTheAttackTime)
{
    const double sr = 48000.0, thr = fromDb(-6.0), peak = 1.0;
    SimpleLimit limiter;
    limiter.setSampleRate(sr);
    limiter.setAttack(2.0);
    limiter.setThreshold(-6.0);
    limiter.resetState();

    // 2 ms at 48 kHz are 96 samples, and the 96th power of this coefficient is 0.01. That is a
    // much faster curve than the compressor's, which has 1/e left after its attack time.
    const double c = std::pow(0.01, 1000.0 / (2.0 * sr));
    double l, r;

    for (int n = 1; n <= 96; ++n)
    {
        l = r = peak;
        limiter.process(l, r);
        // The envelope follows the level itself, not decibels, and starts at the threshold, where
        // the gain thr / env is 1. With the threshold at 0.501 it has reached 1 - 0.01 * 0.499 =
        // 0.995 after 96 samples.
        const double env = peak + (thr - peak) * std::pow(c, n);
        if (n == 1 || n == 48 || n == 96)
            EXPECT_NEAR(limiter.getGain(), thr / env, 1.0e-9) << n;
    }

    EXPECT_NEAR(thr / limiter.getGain(), peak - 0.01 * (peak - thr), 1.0e-9);
}

TEST(SimpleDynamics, LimiterReleasesAfterTheHoldWithinTheReleaseTime)
{
    const double sr = 44100.0, thr = fromDb(-12.0), peak = 1.0;
    SimpleLimit limiter;
    limiter.setThreshold(-12.0);
    limiter.setRelease(20.0);
    limiter.resetState();
    // This brings the envelope up to the peak, so the release starts from a known level.
    settle(limiter, peak, 20000);

    const int hold = (int) limiter.getLatencySamples();
    // 20 ms at 44.1 kHz.
    const int releaseSamples = 882;
    double l, r;

    for (int n = 1; n <= hold + releaseSamples; ++n)
    {
        l = r = 0.0;
        limiter.process(l, r);
        // The gain is thr / env, so thr / gain gives the envelope back. Scaled this way the result
        // is 1 at the peak and 0 at the threshold, the share of the release still to come.
        const double remaining = (thr / limiter.getGain() - thr) / (peak - thr);

        // The release starts once the held peak times out (within the hold), never earlier.
        if (n == releaseSamples - 1)
            EXPECT_GT(remaining, 0.01);
    }

    // The held peak may time out anywhere within the hold. After the hold and 882 more samples, at
    // least a full release time has passed, so no more than 1 % may remain.
    const double remaining = (thr / limiter.getGain() - thr) / (peak - thr);
    EXPECT_LE(remaining, 0.01 + 1.0e-9);
    EXPECT_GT(remaining, 0.0);
}

TEST(SimpleDynamics, LimiterAtMinus100DbGivesSilenceNotNaN)
{
    // Both thresholds convert to a gain of 0. With silent input the envelope can be 0 as well, and
    // a plain thr / env would be 0 / 0; the step to 0.5 and back runs through both situations.
    for (double threshold : { -100.0, -120.0 })
    {
        SimpleLimit limiter;
        limiter.setThreshold(threshold);
        limiter.resetState();

        for (double level : { 0.0, 0.5, 0.0 })
        {
            const double out = settle(limiter, level, 5000);
            EXPECT_EQ(out, 0.0) << threshold << " " << level;
            EXPECT_TRUE(std::isfinite(limiter.getGain()));
        }
    }
}

//==============================================================================
/** The block form over a stereo block against process() sample by sample on a copy: the same
    numbers, bit for bit, and the same state after. */
template <class Processor>
void expectBlockMatchesSamples(Processor a, Processor b)
{
    constexpr int n = 1003; // not a multiple of a vector width
    std::vector<float> l(n), r(n);

    for (int i = 0; i < n; ++i)
    {
        // Loud and quiet stretches of 97 samples alternate, about -2 and -54 dB at their peaks, so
        // attack and release both occur many times within the block.
        const double burst = (i / 97) % 2 == 0 ? 0.8 : 0.002;
        l[(size_t) i] = (float) (burst * std::sin(0.05 * i));
        r[(size_t) i] = (float) (burst * 0.6 * std::cos(0.031 * i));
    }

    auto bl = l, br = r;
    b.processBlock(bl.data(), br.data(), n);

    for (int i = 0; i < n; ++i)
    {
        double x = l[(size_t) i], y = r[(size_t) i];
        a.process(x, y);
        // process() works in doubles and the block form stores floats, so the reference is rounded
        // the same way before the exact comparison.
        ASSERT_EQ((float) x, bl[(size_t) i]) << i;
        ASSERT_EQ((float) y, br[(size_t) i]) << i;
    }

    EXPECT_EQ(a.getGain(), b.getGain());
}

TEST(SimpleDynamics, BlockFormsGiveTheSampleBySampleResults)
{
    SimpleGate gate;
    gate.setThreshold(-20.0);
    gate.setAttack(3.3);
    gate.setRelease(40.0);
    expectBlockMatchesSamples(gate, gate);

    // Compressing, at 1:1 (every gain exactly 1), and with thresholds at and below the -100 dB
    // floor, where no key is quiet enough to skip its level.
    const std::pair<double, double> compressors[] = { { -24.0, 4.0 }, { -32.8, 1.0 }, { -100.0, 2.0 }, { -120.0, 4.0 }, { -54.0, 8.0 } };

    for (auto [threshold, ratio] : compressors)
    {
        SCOPED_TRACE(testing::Message() << threshold << " dB, " << ratio << ":1");
        SimpleComp comp;
        comp.setThreshold(threshold);
        comp.setRatio(ratio);
        expectBlockMatchesSamples(comp, comp);
    }
}

TEST(SimpleDynamics, CompressorBlockFormLeavesTheSampleBySampleEnvelopeOnEitherLanePath)
{
    // At 1:1 every gain is 1 whatever the envelope, so the envelope shows only once the ratio
    // changes: the second block compresses from the state the first one left.
    const bool machineDefault = detail::wideLanes;
    constexpr int n = 1003;
    std::vector<float> l(n), r(n);

    for (int i = 0; i < n; ++i)
    {
        // Of three stretches of 61 samples one is quiet and two are loud.
        const double burst = (i / 61) % 3 == 0 ? 0.002 : 0.9;
        l[(size_t) i] = (float) (burst * std::sin(0.07 * i));
        r[(size_t) i] = (float) (burst * 0.7 * std::cos(0.043 * i));
    }

    // The smallest float beside a silent channel puts an almost zero key inside a loud stretch:
    // 500 / 61 = 8, and 8 % 3 = 2.
    l[500] = std::numeric_limits<float>::denorm_min();
    r[500] = 0.0f;

    // Where the machine's default is already false, both rounds take the two-lane path.
    for (bool wide : { false, machineDefault })
    {
        detail::wideLanes = wide;

        for (auto [threshold, ratio] : { std::pair { -32.8, 1.0 }, { -12.0, 4.0 }, { -100.0, 1.0 }, { -120.0, 2.0 } })
        {
            SCOPED_TRACE(testing::Message() << (wide ? "four lanes, " : "two lanes, ") << threshold << " dB, " << ratio << ":1");
            SimpleComp a, b;

            for (auto* c : { &a, &b })
            {
                c->setSampleRate(48000.0);
                c->setThreshold(threshold);
                c->setRatio(ratio);
            }

            for (double blockRatio : { ratio, 4.0 })
            {
                a.setRatio(blockRatio);
                b.setRatio(blockRatio);
                // Both rounds start from the same input; only the envelope carries over from one
                // to the next.
                auto bl = l, br = r;
                b.processBlock(bl.data(), br.data(), n);

                for (int i = 0; i < n; ++i)
                {
                    double x = l[(size_t) i], y = r[(size_t) i];
                    a.process(x, y);
                    ASSERT_EQ((float) x, bl[(size_t) i]) << blockRatio << " " << i;
                    ASSERT_EQ((float) y, br[(size_t) i]) << blockRatio << " " << i;
                }

                EXPECT_EQ(a.getGain(), b.getGain());
            }
        }
    }

    // The switch is global, so later tests in this process would otherwise run with the last value
    // set here.
    detail::wideLanes = machineDefault;
}

TEST(SimpleDynamics, CompressorBeforeAStageRunsTheStagesFollowerBesideItWithBothResultsUnchanged)
{
    // The stage after the compressor takes each chunk of its output, makes levels from it and
    // runs a gain follower over them, which the compressor runs inside its envelope's loop (over
    // the next chunk, or at 1:1 over the same one). Neither the compressor's numbers nor the
    // follower's may change by that, nor where an infinite key makes the envelope turn.
    struct Stage
    {
        // The output is stored interleaved, two floats per sample; the follower yields one value
        // per sample.
        explicit Stage(int length) : output(2 * (size_t) length), followed((size_t) length) {}

        // Between take() and finish() the compressor advances this follower, which must have run
        // over the whole chunk by the time finish() is called.
        GainFollower& follower() { return gains; }

        void take(const float* l, const float* r, int pos, int n)
        {
            // In order, each chunk finished before the next; one not finished may be taken again.
            EXPECT_TRUE(finished ? pos == end : pos == start) << pos;

            for (int i = 0; i < n; ++i)
            {
                output[2 * (size_t) (pos + i)] = l[i];
                output[2 * (size_t) (pos + i) + 1] = r[i];
                // Silence gives a level of 1 and louder output a smaller one: a channel sum of 1
                // gives 0.25.
                levels[(size_t) i] = 1.0f / (1.0f + 3.0f * std::abs(l[i] + r[i]));
            }

            // A new chunk replaces the list of levels and the counters but not the follower's
            // gain. That carried gain is what makes the chunks add up to one run over the whole
            // length.
            gains.levels = levels.data();
            gains.count = n;
            gains.done = 0;
            start = pos;
            end = pos + n;
            finished = false;
        }

        void finish()
        {
            EXPECT_FALSE(finished);
            EXPECT_EQ(gains.done, gains.count);
            // The follower replaces the levels with its results in place, so this copies the
            // followed gains, not the levels made in take().
            std::copy(levels.begin(), levels.begin() + gains.count, followed.begin() + start);
            finished = true;
        }

        // These starting values must equal those of the lone follower further down, or the
        // comparison would fail from the first sample.
        GainFollower gains { nullptr, 0, 0, 1.0f, 0.5f, 0.003f };
        // 1024 slots hold a chunk of any size here, since the longest run is 1003 samples.
        std::vector<float> levels = std::vector<float>(1024), output, followed;
        int start = 0, end = 0;
        bool finished = true;
    };

    // Receives the compressor's gains and drops them: one at a time through the call operator, or
    // a run of gains of exactly 1 as a count through unity().
    struct Ignore
    {
        void operator()(double) const {}
        void unity(int) const {}
    };

    // The same bits: an infinite key leaves not-a-numbers, which compare unequal to themselves.
    const auto bits = [](float x)
    {
        uint32_t u;
        std::memcpy(&u, &x, sizeof u);
        return u;
    };

    const bool machineDefault = detail::wideLanes;
    constexpr int n = 1003;
    std::vector<float> l(n), r(n);

    for (int i = 0; i < n; ++i)
    {
        const double burst = (i / 61) % 3 == 0 ? 0.002 : 0.9;
        l[(size_t) i] = (float) (burst * std::sin(0.07 * i));
        r[(size_t) i] = (float) (burst * 0.7 * std::cos(0.043 * i));
    }

    auto poisoned = l;
    // Lengths up to 130 do not reach this sample, so the infinity matters for 200, 511 and 1003,
    // where it lands in the middle of the run.
    poisoned[150] = std::numeric_limits<float>::infinity();

    // Lengths below one chunk, of one, with a remainder that is not a multiple of four, and long.
    for (bool wide : { false, machineDefault })
    {
        detail::wideLanes = wide;

        for (int length : { 1, 3, 64, 128, 130, 200, 511, n })
        {
            for (double ratio : { 1.0, 4.0 })
            {
                for (const auto* input : { &l, &poisoned })
                {
                    SCOPED_TRACE(testing::Message() << (wide ? "four lanes, " : "two lanes, ") << length << " samples, " << ratio
                                                    << ":1" << (input == &poisoned ? ", an infinite key" : ""));
                    // a takes the plain block form and is the reference; b runs with the stage's
                    // follower inside it.
                    SimpleComp a, b;

                    for (auto* c : { &a, &b })
                    {
                        c->setSampleRate(48000.0);
                        c->setThreshold(-24.0);
                        c->setRatio(ratio);
                    }

                    auto al = *input, ar = r, bl = *input, br = r;
                    a.processBlock(al.data(), ar.data(), length);
                    Stage stage(length);
                    b.processBlockBefore(bl.data(), br.data(), length, Ignore {}, stage);
                    EXPECT_TRUE(stage.finished);
                    // The last chunk must reach the end of the block, including a short remainder.
                    EXPECT_EQ(stage.end, length);

                    // The follower alone over the levels of the compressor's output.
                    GainFollower alone { nullptr, 0, 0, 1.0f, 0.5f, 0.003f };
                    std::vector<float> expected((size_t) length);

                    for (int i = 0; i < length; ++i)
                    {
                        ASSERT_EQ(bits(bl[(size_t) i]), bits(al[(size_t) i])) << i;
                        ASSERT_EQ(bits(br[(size_t) i]), bits(ar[(size_t) i])) << i;
                        ASSERT_EQ(bits(stage.output[2 * (size_t) i]), bits(al[(size_t) i])) << i;
                        ASSERT_EQ(bits(stage.output[2 * (size_t) i + 1]), bits(ar[(size_t) i])) << i;
                        // This must repeat the formula in take() operation for operation, because
                        // the results are compared bit by bit.
                        expected[(size_t) i] = 1.0f / (1.0f + 3.0f * std::abs(al[(size_t) i] + ar[(size_t) i]));
                    }

                    alone.levels = expected.data();
                    alone.count = length;
                    // One run over the full length, with no chunks and no compressor in between.
                    alone.runTo(length);

                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ(bits(stage.followed[(size_t) i]), bits(expected[(size_t) i])) << i;

                    EXPECT_EQ(bits(stage.gains.gain), bits(alone.gain));
                    // NaN is unequal to itself, so two NaN gains are accepted explicitly.
                    EXPECT_TRUE(a.getGain() == b.getGain() || (std::isnan(a.getGain()) && std::isnan(b.getGain())));

                    // The envelope each left behind compresses the next block alike.
                    a.setRatio(4.0);
                    b.setRatio(4.0);
                    // The buffers now hold compressed output, but al and bl were just shown to be
                    // identical, and so were ar and br, so the second block still starts from
                    // equal input.
                    a.processBlock(al.data(), ar.data(), length);
                    b.processBlock(bl.data(), br.data(), length);

                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ(bits(bl[(size_t) i]), bits(al[(size_t) i])) << i;
                }
            }
        }
    }

    detail::wideLanes = machineDefault;
}

TEST(SimpleDynamics, CompressorBlockFormHandsOverEveryGainAtKeysRightAtTheThreshold)
{
    // Keys one float step either side of the threshold's level, and a block longer than the chunks.
    constexpr int n = 700;
    const double threshold = -18.0;
    // The threshold is rounded to a float, since the keys are floats and their neighbours are one
    // float step away.
    const float level = (float) dbToGain(threshold);
    std::vector<float> l(n), r(n);

    for (int i = 0; i < n; ++i)
    {
        // Three keys take turns: just below, at and just above the threshold. The alternating sign
        // below checks that the magnitude counts.
        const float k = i % 3 == 0 ? std::nextafter(level, 0.0f) : (i % 3 == 1 ? level : std::nextafter(level, 1.0f));
        l[(size_t) i] = i % 2 == 0 ? k : -k;
        // For 50 samples the right channel is at -6 dB and decides the key, then for 50 it is
        // silent and the left one's borderline values do.
        r[(size_t) i] = (i / 50) % 2 == 0 ? 0.5f : 0.0f;
    }

    for (double ratio : { 1.0, 3.0 })
    {
        SimpleComp a, b;
        a.setThreshold(threshold);
        b.setThreshold(threshold);
        a.setRatio(ratio);
        b.setRatio(ratio);

        struct Gains
        {
            void operator()(double g) { list.push_back(g); }
            // A run of gains of exactly 1 arrives as a count. Writing it out keeps one entry per
            // sample, so the list lines up with the sample index.
            void unity(int count) { list.insert(list.end(), (size_t) count, 1.0); }
            std::vector<double> list;
        } gains;

        auto bl = l, br = r;
        b.processBlock(bl.data(), br.data(), n, gains);
        // This has to hold before the loop, which indexes the list up to n.
        ASSERT_EQ(gains.list.size(), (size_t) n);

        for (int i = 0; i < n; ++i)
        {
            double x = l[(size_t) i], y = r[(size_t) i];
            a.process(x, y);
            // The gain handed over for a sample must be the one that process() reports right after
            // that same sample.
            ASSERT_EQ(gains.list[(size_t) i], a.getGain()) << ratio << " " << i;
            ASSERT_EQ((float) x, bl[(size_t) i]) << ratio << " " << i;
            ASSERT_EQ((float) y, br[(size_t) i]) << ratio << " " << i;
        }
    }
}
