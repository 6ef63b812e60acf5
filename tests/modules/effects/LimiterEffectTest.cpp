/*
 * Checks MdaLimiterEffect and the mdaLimiter algorithm inside it against formulas recomputed here
 * in float, frame by frame. A typical test builds an effect on a ModuleTestController, sets
 * normalised attributes, sends stereo blocks through applyEffect and reads coefficients, gain or
 * samples back through getLimiter(). The gain is state that outlives a block, so an expected value
 * holds only for the same blocks in the same order, starting from a gain of 1. One test drives the
 * bare algorithm and demands bit-equal results. The bypass test runs the effect inside the master
 * chain instead of calling it directly.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/MdaLimiter.h"
#include "toolkit/lookandfeel/DeviceTypes.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// The caller owns the effect, which is not part of an effect chain; the bypass test adds it to one
// itself and gives up the pointer there.
std::unique_ptr<MdaLimiterEffect> createLimiter(ModuleTestController& mc, const juce::String& id = "Limiter1")
{
    return createEffectByType<MdaLimiterEffect>(mc, "Limiter", id);
}

// Stays in float because most results are compared with float coefficients through
// EXPECT_FLOAT_EQ, which tolerates just 4 units in the last place.
float pow10(float x)
{
    return std::pow(10.0f, x);
}

/** Runs the limiter's formulas per sample, in float, for comparison. */
struct ReferenceLimiter
{
    // These are finished coefficients, not the normalised attributes, so the caller converts
    // first. The curve test fills them by position, which makes the order of the fields part of
    // their use.
    float thresh, trim, att, rel;
    bool soft;
    // Starts without reduction, like a fresh effect, and persists between calls. Use one instance
    // per continuous signal.
    float gain = 1.0f;

    // Moves the gain by one frame first and scales afterwards, so a loud frame is already reduced
    // by the gain it caused. Both channels share one gain, which keeps the stereo balance.
    void process(float& l, float& r)
    {
        if (soft)
        {
            // With the soft knee the level is itself the gain to aim for, taken from the input
            // alone. For thresh 0.24 and l = r = 0.9 it is 1 / (1 + 0.24 x 1.8), about 0.70.
            const float level = 1.0f / (1.0f + thresh * std::abs(l + r));
            // The gain covers a fraction of the distance to its target per frame: att on the way
            // down, rel on the way up.
            gain = gain > level ? gain - (gain - level) * att : gain + (level - gain) * rel;
        }
        else
        {
            // With the hard knee the level includes the current gain, so the loop feeds back on
            // its own output. For l = r = 0.8, gain 1, thresh 0.1 and att 0.398 the level is 0.8
            // and the gain falls to 1 - 0.7 x 0.398, about 0.72.
            const float level = std::abs(l + r) * gain * 0.5f;
            gain = level > thresh ? gain - (level - thresh) * att : gain + (1.0f - gain) * rel;
        }

        l *= trim * gain;
        r *= trim * gain;
    }
};

/** The product's saved state of "Limiter1". */
void setProductState(MdaLimiterEffect& l)
{
    l.setAttribute(MdaLimiterEffect::Threshhold, 0.81f, juce::dontSendNotification);
    l.setAttribute(MdaLimiterEffect::Output, 0.49f, juce::dontSendNotification);
    l.setAttribute(MdaLimiterEffect::Release, 0.5f, juce::dontSendNotification);
    l.setAttribute(MdaLimiterEffect::Attack, 0.15f, juce::dontSendNotification);
    // A knee above 0.5 turns the stored threshold into a soft sensitivity. Setting it after the
    // threshold derives that coefficient again from the same 0.81.
    l.setAttribute(MdaLimiterEffect::Knee, 1.0f, juce::dontSendNotification);
}

// A rightScale of -1 makes the right channel cancel the left in the sum L + R, which is how the
// curve test gets a loud signal that is not limited.
juce::AudioSampleBuffer sine(float amplitude, float freq, int numSamples, float rightScale = 1.0f)
{
    return stereoSine(amplitude, freq, numSamples, rate, rightScale);
}
} // namespace

TEST(LimiterEffect, IsCreatedByItsTypeNameAndDescribesItself)
{
    ModuleTestController mc;
    auto limiter = createLimiter(mc);
    ASSERT_NE(limiter, nullptr);

    EXPECT_EQ(limiter->getType().toString(), "Limiter");
    EXPECT_EQ(limiter->getName(), "Limiter"); // no display name of its own
    EXPECT_EQ(limiter->getDescription(), "deprecated");
    EXPECT_EQ(limiter->getNumChildProcessors(), 0);
    EXPECT_EQ(limiter->getId(), "Limiter1");

    // These are the attribute identifiers in index order. The first differs from the algorithm's
    // own key "Thresh", which is also the key in the saved state.
    const juce::StringArray expectedNames { "Threshhold", "Output", "Release", "Attack", "Knee" };
    ASSERT_EQ(limiter->getNumParameters(), 5);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(limiter->getIdentifierForParameterIndex(i).toString(), expectedNames[i]);

    // The declared defaults are all 1 and are not the values a new effect starts with; the next
    // test pins those.
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(limiter->getDefaultValue(i), 1.0f);
}

TEST(LimiterEffect, ConstructionValuesAndTheirTexts)
{
    ModuleTestController mc;
    auto limiter = createLimiter(mc);
    ASSERT_NE(limiter, nullptr);
    auto* a = limiter->getLimiter();

    // In index order: threshold, output, release, attack, knee.
    const float expected[] = { 0.6f, 0.6f, 0.5f, 0.15f, 0.4f };

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(limiter->getAttribute(i), expected[i]) << i;

    // Index 5 is one past the last parameter and reads as 0.
    EXPECT_FLOAT_EQ(limiter->getAttribute(5), 0.0f);
    // Knee 0.4 is hard, so the threshold exponent is 2 x 0.6 - 2 = -0.8. The trim exponent is 2 x
    // 0.6 - 1 = 0.2 and the release exponent -2 - 3 x 0.5 = -3.5.
    EXPECT_FLOAT_EQ(a->getThreshCoefficient(), pow10(-0.8f));
    EXPECT_FLOAT_EQ(a->getTrim(), pow10(0.2f));
    EXPECT_FLOAT_EQ(a->getAttackCoefficient(), pow10(-0.31f));
    EXPECT_FLOAT_EQ(a->getReleaseCoefficient(), pow10(-3.5f));

    // Before preparation the time texts divide by the sample rate -1.
    EXPECT_LT(a->getParameterDisplayAsString(2).getIntValue(), 0);
    EXPECT_LT(a->getParameterDisplayAsString(3).getIntValue(), 0);

    limiter->prepareToPlay(rate, blockSize);
    EXPECT_DOUBLE_EQ(a->getSampleRate(), rate);

    // The fresh attack coefficient 10^-0.31 reads 23 ms; once anything is set it is 10^-0.3 (22 ms).
    const juce::StringArray texts { "-16", "4", "49", "23", "HARD" };
    const juce::StringArray units { "dB", "dB", "ms", "ms", "" };
    const juce::StringArray keys { "Thresh", "Output", "Release", "Attack", "Knee" };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(a->getParameterDisplayAsString(i), texts[i]) << i;
        EXPECT_EQ(a->getParameterLabelAsString(i), units[i]) << i;
        EXPECT_EQ(a->getParameterNameAsString(i), keys[i]) << i;
    }

    // Output already is 0.6, so the call changes no parameter value. Its effect is that the
    // algorithm computes all coefficients again, the attack among them.
    limiter->setAttribute(MdaLimiterEffect::Output, 0.6f, juce::dontSendNotification);
    EXPECT_FLOAT_EQ(a->getAttackCoefficient(), pow10(-0.3f));
    EXPECT_EQ(a->getParameterDisplayAsString(3), "22");
}

TEST(LimiterEffect, ProductStateGivesTheDocumentedCoefficients)
{
    ModuleTestController mc;
    auto limiter = createLimiter(mc);
    ASSERT_NE(limiter, nullptr);
    setProductState(*limiter);
    auto* a = limiter->getLimiter();

    // The soft threshold exponent is 1 - 2 x 0.81 = -0.62, the trim exponent 2 x 0.49 - 1 = -0.02
    // and the attack exponent -2 x 0.15 = -0.3.
    EXPECT_NEAR(a->getThreshCoefficient(), pow10(-0.62f), 1e-6f);
    EXPECT_NEAR(a->getTrim(), pow10(-0.02f), 1e-6f);
    EXPECT_NEAR(a->getAttackCoefficient(), pow10(-0.3f), 1e-6f);
    // The tolerance is much tighter here because the coefficient itself is only about 0.0003.
    EXPECT_NEAR(a->getReleaseCoefficient(), pow10(-3.5f), 1e-9f);
    // The threshold text keeps the hard-knee scale even with a soft knee: 20 x (2 x 0.81 - 2) =
    // -7.6, cut towards zero to -7. The output text is 20 x -0.02 = -0.4, which reads 0 the same
    // way.
    EXPECT_EQ(a->getParameterDisplayAsString(0), "-7");
    EXPECT_EQ(a->getParameterDisplayAsString(1), "0");
    EXPECT_EQ(a->getParameterDisplayAsString(4), "SOFT");
}

TEST(LimiterEffect, KneeDecidesTheMeaningOfTheThreshold)
{
    ModuleTestController mc;
    auto limiter = createLimiter(mc);
    ASSERT_NE(limiter, nullptr);
    auto* a = limiter->getLimiter();

    limiter->setAttribute(MdaLimiterEffect::Threshhold, 0.25f, juce::dontSendNotification);
    // The construction knee of 0.4 is still in force, so 0.25 becomes the level 10^-1.5, about
    // 0.032.
    EXPECT_NEAR(a->getThreshCoefficient(), pow10(2.0f * 0.25f - 2.0f), 1e-7f); // hard: a level

    limiter->setAttribute(MdaLimiterEffect::Knee, 0.75f, juce::dontSendNotification);
    // Changing the knee alone reinterprets the stored 0.25 as 10^0.5, about 3.16. The two scales
    // run in opposite directions: a higher attribute raises the hard level but lowers the soft
    // sensitivity.
    EXPECT_NEAR(a->getThreshCoefficient(), pow10(1.0f - 2.0f * 0.25f), 1e-5f); // soft: a sensitivity

    // Exactly 0.5 reads "SOFT" but still limits with the hard knee.
    limiter->setAttribute(MdaLimiterEffect::Knee, 0.5f, juce::dontSendNotification);
    EXPECT_EQ(a->getParameterDisplayAsString(4), "SOFT");
    EXPECT_NEAR(a->getThreshCoefficient(), pow10(2.0f * 0.25f - 2.0f), 1e-7f);
}

TEST(LimiterEffect, ProcessingFollowsTheLimiterCurveInBothKnees)
{
    struct Case
    {
        // The order here is not the parameter order; attack stands before release, for instance.
        // Rows are filled by position.
        float knee, threshold, output, attack, release, amplitude, rightScale;
    };

    const Case cases[] = {
        { 1.0f, 0.81f, 0.49f, 0.15f, 0.5f, 0.9f, 1.0f },  // the product's soft knee
        { 0.0f, 0.5f, 0.5f, 0.2f, 0.3f, 0.8f, 1.0f },     // hard knee, threshold 0.1 exceeded
        { 0.0f, 1.0f, 0.5f, 0.2f, 0.3f, 0.4f, -1.0f },    // hard knee, L + R cancels: no limiting
        { 1.0f, 0.3f, 0.75f, 0.05f, 0.8f, 0.5f, 0.25f },  // soft knee, unequal channels
    };

    for (const auto& c : cases)
    {
        // Every case gets a new effect, because the gain left by an earlier case would no longer
        // match the reference's start at 1.
        ModuleTestController mc;
        auto limiter = createLimiter(mc);
        ASSERT_NE(limiter, nullptr);
        limiter->prepareToPlay(rate, blockSize);
        limiter->setAttribute(MdaLimiterEffect::Threshhold, c.threshold, juce::dontSendNotification);
        limiter->setAttribute(MdaLimiterEffect::Output, c.output, juce::dontSendNotification);
        limiter->setAttribute(MdaLimiterEffect::Attack, c.attack, juce::dontSendNotification);
        limiter->setAttribute(MdaLimiterEffect::Release, c.release, juce::dontSendNotification);
        limiter->setAttribute(MdaLimiterEffect::Knee, c.knee, juce::dontSendNotification);

        // Strictly greater, in line with a knee of exactly 0.5 limiting as hard.
        const bool soft = c.knee > 0.5f;
        // Converts attributes into coefficients. For the second case that gives a threshold of
        // 10^-1 = 0.1, a trim of 1, an attack of 10^-0.4 (about 0.4) and a release of 10^-2.9
        // (about 0.0013).
        ReferenceLimiter ref { soft ? pow10(1.0f - 2.0f * c.threshold) : pow10(2.0f * c.threshold - 2.0f),
                               pow10(2.0f * c.output - 1.0f), pow10(-2.0f * c.attack),
                               pow10(-2.0f - 3.0f * c.release), soft };

        auto input = sine(c.amplitude, 220.0f, blockSize * 3, c.rightScale);
        // A deep copy: the effect overwrites output while input stays available for the reference.
        auto output = input;

        // Three blocks: the gain carries over from one block to the next.
        for (int block = 0; block < 3; ++block)
        {
            // The view refers to the samples of output without copying them, so applyEffect writes
            // straight into it. The third block starts at frame 1024.
            juce::AudioSampleBuffer view(output.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            limiter->applyEffect(view, 0, blockSize);
        }

        float maxError = 0.0f;

        // The reference runs through all 1536 frames without a break, so a gain that is reset at a
        // block boundary would show up as an error.
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            float l = input.getSample(0, i), r = input.getSample(1, i);
            ref.process(l, r);
            maxError = std::max({ maxError, std::abs(l - output.getSample(0, i)), std::abs(r - output.getSample(1, i)) });
        }

        EXPECT_LT(maxError, 1e-5f) << "knee " << c.knee;
        EXPECT_NEAR(limiter->getLimiter()->getCurrentGain(), ref.gain, 1e-5f);

        // With L + R exactly 0 the level is 0 and the gain becomes 1 + (1 - 1) x rel, which is
        // exactly 1. The other cases must show real reduction, or the comparison would prove
        // little.
        if (c.rightScale == -1.0f)
            EXPECT_FLOAT_EQ(ref.gain, 1.0f); // a mono sum of zero never limits
        else
            EXPECT_LT(ref.gain, 0.9f) << "the case must actually limit";
    }
}

TEST(LimiterEffect, SoftKneeGivesTheFrameByFrameNumbersForAnyRunLengthAndInPlace)
{
    mdaLimiter limiter;
    // In parameter order, with the same values as setProductState, so the soft knee is active.
    const float state[] = { 0.81f, 0.49f, 0.5f, 0.15f, 1.0f };

    for (int i = 0; i < 5; ++i)
        limiter.setParameter(i, state[i]);

    // Reading the coefficients from the limiter keeps differences in computing the powers out of
    // the bit-exact comparison below.
    const float th = limiter.getThreshCoefficient(), trim = limiter.getTrim();
    const float at = limiter.getAttackCoefficient(), re = limiter.getReleaseCoefficient();
    // The expected gain runs on through all the runs below, just as the limiter keeps its own.
    float g = limiter.getCurrentGain();
    // The fixed seed makes a failing frame reproducible.
    juce::Random random(11);

    // Run lengths below, at and past the four frames the levels are computed in and the chunks of
    // 256 frames the passes run over, in place and not.
    const int runs[] = { 1, 3, 4, 7, 509, 2, 512, 5, 1001, 256 };
    int run = 0;

    for (int n : runs)
    {
        // Runs at odd positions work in place: 3, 7, 2, 5 and 256 frames. The others write to
        // separate buffers.
        const bool inPlace = (run++ % 2) == 1;
        std::vector<float> a((size_t) n), b((size_t) n), outA((size_t) n), outB((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            // Alternates 37 loud frames with 37 quiet ones, so that the gain goes through both
            // attack and release within the longer runs.
            const float swell = (i / 37) % 2 == 0 ? 0.9f : 0.05f;
            a[(size_t) i] = swell * (random.nextFloat() * 2.0f - 1.0f);
            // Every 11th frame cancels in the sum, which puts the target at exactly 1 and makes
            // the gain release in the middle of loud material.
            b[(size_t) i] = i % 11 == 0 ? -a[(size_t) i] : swell * (random.nextFloat() * 2.0f - 1.0f);
        }

        // The expected samples have to be computed before processing, because an in-place run
        // overwrites a and b.
        auto expectedA = a, expectedB = b;

        for (int i = 0; i < n; ++i)
        {
            const float x = a[(size_t) i], y = b[(size_t) i];
            const float lev = 1.0f / (1.0f + th * std::abs(x + y));
            g = g > lev ? g - (g - lev) * at : g + (lev - g) * re;
            // The grouping matters for equality: this is (x * trim) * g, while ReferenceLimiter
            // multiplies by the product trim * gain. The two can differ in the last bit, which a
            // tolerance hides but ASSERT_EQ does not.
            expectedA[(size_t) i] = x * trim * g;
            expectedB[(size_t) i] = y * trim * g;
        }

        float* in[2] = { a.data(), b.data() };
        float* out[2] = { inPlace ? a.data() : outA.data(), inPlace ? b.data() : outB.data() };
        limiter.processReplacing(in, out, n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ(out[0][i], expectedA[(size_t) i]) << n << " " << i;
            ASSERT_EQ(out[1][i], expectedB[(size_t) i]) << n << " " << i;
        }

        // Checks the state handed to the next run, which would otherwise start from a different
        // gain.
        ASSERT_EQ(limiter.getCurrentGain(), g) << n;
    }
}

TEST(LimiterEffect, HardKneeJudgesMonoByTwiceItsLevel)
{
    ModuleTestController mc;
    auto limiter = createLimiter(mc);
    ASSERT_NE(limiter, nullptr);
    limiter->prepareToPlay(rate, blockSize);
    limiter->setAttribute(MdaLimiterEffect::Knee, 0.0f, juce::dontSendNotification);
    limiter->setAttribute(MdaLimiterEffect::Threshhold, 0.85f, juce::dontSendNotification); // level 10^-0.3 ~ 0.5
    limiter->setAttribute(MdaLimiterEffect::Output, 0.5f, juce::dontSendNotification);      // trim 1

    const float level = pow10(-0.3f);

    // One channel at 0.6 (|L + R| / 2 = 0.3) stays untouched; both at 0.6 (0.6 > 0.5) is limited.
    juce::AudioSampleBuffer one(2, blockSize);
    // A new buffer holds undefined samples, and channel 1 has to be silent for the sum to be 0.6.
    one.clear();
    juce::FloatVectorOperations::fill(one.getWritePointer(0), 0.6f, blockSize);
    // This block has to come first, while the gain is still 1. After the second block the gain
    // would be below 1 and 0.6 could not come out unchanged.
    limiter->applyEffect(one, 0, blockSize);
    EXPECT_FLOAT_EQ(one.getSample(0, blockSize - 1), 0.6f);

    juce::AudioSampleBuffer both(2, blockSize);
    juce::FloatVectorOperations::fill(both.getWritePointer(0), 0.6f, blockSize);
    juce::FloatVectorOperations::fill(both.getWritePointer(1), 0.6f, blockSize);
    // The gain heads for 0.501 / 0.6, about 0.84. With the construction attack of 10^-0.3 the
    // remaining error shrinks by 1 - 0.6 x 0.5 = 0.7 per frame, so 512 frames are ample.
    limiter->applyEffect(both, 0, blockSize);

    // The gain settles where the level equals the threshold: 0.6 x g = thresh.
    EXPECT_NEAR(both.getSample(0, blockSize - 1), level, 1e-4f);
}

TEST(LimiterEffect, SilenceReleasesTheGainTowardsOneWithoutPassingIt)
{
    for (float knee : { 0.0f, 1.0f })
    {
        ModuleTestController mc;
        auto limiter = createLimiter(mc);
        ASSERT_NE(limiter, nullptr);
        limiter->prepareToPlay(rate, blockSize);
        limiter->setAttribute(MdaLimiterEffect::Knee, knee, juce::dontSendNotification);
        // Gives a hard level of 10^-1 = 0.1 or a soft sensitivity of 10^0 = 1. A full-scale sine
        // drives the gain well below 0.9 either way.
        limiter->setAttribute(MdaLimiterEffect::Threshhold, 0.5f, juce::dontSendNotification);
        limiter->setAttribute(MdaLimiterEffect::Release, 0.0f, juce::dontSendNotification); // rel = 0.01

        auto loud = sine(1.0f, 440.0f, blockSize);
        limiter->applyEffect(loud, 0, blockSize);
        const float limited = limiter->getLimiter()->getCurrentGain();
        ASSERT_LT(limited, 0.9f);

        juce::AudioSampleBuffer silence(2, blockSize);
        silence.clear();
        limiter->applyEffect(silence, 0, blockSize);

        // g' = g + (1 - g) x rel per sample: the distance to 1 shrinks by (1 - rel)^n.
        const float expected = 1.0f - (1.0f - limited) * std::pow(0.99f, (float) blockSize);
        EXPECT_NEAR(limiter->getLimiter()->getCurrentGain(), expected, 1e-4f) << knee;

        for (int i = 0; i < 20; ++i)
        {
            limiter->applyEffect(silence, 0, blockSize);
            EXPECT_LE(limiter->getLimiter()->getCurrentGain(), 1.0f);
        }

        // Not tested for equality: in float the rise stalls once (1 - g) x 0.01 is less than half
        // a step of g, about 3e-8. The gain can therefore stop some 3e-6 short of 1.
        EXPECT_NEAR(limiter->getLimiter()->getCurrentGain(), 1.0f, 1e-5f);
        EXPECT_EQ(silence.getMagnitude(0, blockSize), 0.0f);

        // A gain that has reached 1 stays there.
        ModuleTestController mc2;
        auto fresh = createLimiter(mc2);
        fresh->setAttribute(MdaLimiterEffect::Knee, knee, juce::dontSendNotification);
        fresh->applyEffect(silence, 0, blockSize);
        // Exact here, since the gain starts at 1 and every step adds (1 - 1) x rel = 0. This
        // effect is used without prepareToPlay.
        EXPECT_EQ(fresh->getLimiter()->getCurrentGain(), 1.0f);
    }
}

TEST(LimiterEffect, OutOfRangeValuesNeverProduceInfOrNaN)
{
    ModuleTestController mc;
    auto limiter = createLimiter(mc);
    ASSERT_NE(limiter, nullptr);
    limiter->prepareToPlay(rate, blockSize);

    // A soft knee with a threshold far below 0 would make the sensitivity infinite (inf x 0 on silence).
    limiter->setAttribute(MdaLimiterEffect::Knee, 1.0f, juce::dontSendNotification);
    limiter->setAttribute(MdaLimiterEffect::Threshhold, -100.0f, juce::dontSendNotification);
    limiter->setAttribute(MdaLimiterEffect::Attack, -5.0f, juce::dontSendNotification);
    const auto output = limiter->getAttribute(MdaLimiterEffect::Output);
    limiter->setAttribute(MdaLimiterEffect::Output, std::nanf(""), juce::dontSendNotification);

    // Values below 0 are stored as 0. Left at -100, the exponent would be 1 + 200, far beyond the
    // float maximum of about 3.4 x 10^38; at 0 the sensitivity is 10.
    EXPECT_FLOAT_EQ(limiter->getAttribute(MdaLimiterEffect::Threshhold), 0.0f);
    EXPECT_FLOAT_EQ(limiter->getAttribute(MdaLimiterEffect::Attack), 0.0f);
    EXPECT_FLOAT_EQ(limiter->getAttribute(MdaLimiterEffect::Output), output) << "no number keeps the last output";

    auto b = sine(1.0f, 100.0f, blockSize);
    b.clear(0, 64); // silence first, then signal
    b.clear(1, 64);
    limiter->applyEffect(b, 0, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE(std::isfinite(b.getSample(c, i))) << c << " " << i;

    EXPECT_TRUE(std::isfinite(limiter->getLimiter()->getCurrentGain()));
}

TEST(LimiterEffect, StateUsesTheAlgorithmsKeysAndRestoresInOrder)
{
    ModuleTestController mc;
    auto limiter = createLimiter(mc);
    ASSERT_NE(limiter, nullptr);
    setProductState(*limiter);

    const auto v = limiter->exportAsValueTree();
    EXPECT_EQ(v.getProperty("Type").toString(), "Limiter");
    EXPECT_NEAR((double) v.getProperty("Thresh"), 0.81, 1e-6);
    EXPECT_NEAR((double) v.getProperty("Output"), 0.49, 1e-6);
    EXPECT_NEAR((double) v.getProperty("Knee"), 1.0, 1e-6);
    // The attribute identifier is not a key of the state.
    EXPECT_FALSE(v.hasProperty("Threshhold"));

    auto restored = createLimiter(mc, "Copy");
    ASSERT_NE(restored, nullptr);
    restored->restoreFromValueTree(v);

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(restored->getAttribute(i), limiter->getAttribute(i)) << i;

    // The knee is restored last and decides the final threshold coefficient.
    EXPECT_NEAR(restored->getLimiter()->getThreshCoefficient(), pow10(-0.62f), 1e-6f);

    // A missing key restores 0; an unknown key is ignored.
    auto partial = v.createCopy();
    partial.removeProperty("Output", nullptr);
    // The added property is a decoy. The threshold still reads 0.81 afterwards, so it came from
    // "Thresh".
    partial.setProperty("Threshhold", 0.3, nullptr);
    restored->restoreFromValueTree(partial);
    EXPECT_FLOAT_EQ(restored->getAttribute(MdaLimiterEffect::Output), 0.0f);
    EXPECT_FLOAT_EQ(restored->getAttribute(MdaLimiterEffect::Threshhold), 0.81f);
}

TEST(LimiterEffect, ScratchBufferGrowsButOnDesktopNeverShrinks)
{
    ModuleTestController mc;
    auto limiter = createLimiter(mc);
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(limiter->getScratchBufferSize(), 0);

    limiter->prepareToPlay(rate, 512);
    EXPECT_EQ(limiter->getScratchBufferSize(), 512);
    limiter->prepareToPlay(rate, 256);
    EXPECT_EQ(limiter->getScratchBufferSize(), 512);

    // The device type is global. It is set back right after the call so that later tests run as
    // desktop again, and on this type the same prepareToPlay does shrink the buffer to 256.
    setCurrentDeviceType((int) DeviceType::iPadAUv3);
    limiter->prepareToPlay(rate, 256);
    setCurrentDeviceType((int) DeviceType::Desktop);
    EXPECT_EQ(limiter->getScratchBufferSize(), 256);
}

TEST(LimiterEffect, InputPeaksAreSignedMaxima)
{
    ModuleTestController mc;
    auto limiter = createLimiter(mc);
    ASSERT_NE(limiter, nullptr);
    limiter->prepareToPlay(rate, blockSize);

    juce::AudioSampleBuffer b(2, blockSize);
    b.clear();
    limiter->applyEffect(b, 0, blockSize);
    EXPECT_EQ(limiter->getDisplayValues().inL, 0.0f);
    EXPECT_EQ(limiter->getDisplayValues().inR, 0.0f);

    juce::FloatVectorOperations::fill(b.getWritePointer(0), -0.5f, blockSize);
    juce::FloatVectorOperations::fill(b.getWritePointer(1), -0.25f, blockSize);
    // The largest right sample is now -0.1. A peak by magnitude would report 0.25 instead. The
    // maximum also covers just this block, since the zeros of the silent block before would
    // otherwise win.
    b.setSample(1, 10, -0.1f);
    limiter->applyEffect(b, 0, blockSize);
    EXPECT_FLOAT_EQ(limiter->getDisplayValues().inL, -0.5f);
    EXPECT_FLOAT_EQ(limiter->getDisplayValues().inR, -0.1f);
}

TEST(LimiterEffect, BypassInTheChainTakesEffectAtTheNextBlockWithoutARamp)
{
    ModuleTestController mc;
    // Gives up ownership, because the chain's handler takes the raw pointer over in add. The
    // pointer stays usable here while the chain holds the effect.
    auto* limiter = createLimiter(mc).release();
    ASSERT_NE(limiter, nullptr);
    mc.root.chains.fxChain.getHandler()->add(limiter, nullptr);
    mc.root.prepareToPlay(rate, blockSize);
    limiter->setAttribute(MdaLimiterEffect::Output, 0.75f, juce::dontSendNotification); // trim 10^0.5

    auto render = [&]
    {
        juce::AudioSampleBuffer b(2, blockSize);
        b.clear();
        // Only the first frame carries signal, so render() shows the gain at the very start of a
        // block. At 0.001 the level is far below the threshold, which leaves the trim alone: 0.001
        // x 3.16 = 0.00316.
        b.setSample(0, 0, 0.001f);
        b.setSample(1, 0, 0.001f);
        mc.root.chains.fxChain.renderMasterEffects(b);
        return b.getSample(0, 0);
    };

    EXPECT_GT(render(), 0.003f);

    limiter->setBypassed(true, juce::sendNotification);
    EXPECT_EQ(limiter->getSoftBypassState(), MasterEffectProcessor::Bypassed);
    // The first frame after the switch is already unscaled; a fade would leave part of the trim in
    // it.
    EXPECT_FLOAT_EQ(render(), 0.001f);
}
