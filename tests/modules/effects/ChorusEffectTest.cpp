#include <gtest/gtest.h>

#include "modules/effects/ChorusEffect.h"
#include "modules/effects/EffectTestHelpers.h"

#include <cmath>
#include <limits>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;
constexpr float wet = 0.47f;
constexpr float dry = 1.0f - wet;

std::unique_ptr<ChorusEffect> createChorus(ModuleTestController& mc)
{
    return createPreparedEffect<ChorusEffect>(mc, "Chorus", "Chorus", rate, blockSize);
}

/** Runs the signal through the effect in blocks, in place; both channels get the same input. */
juce::AudioSampleBuffer render(ChorusEffect& c, const std::vector<float>& input)
{
    const int numSamples = (int) input.size();
    juce::AudioSampleBuffer b(2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
        b.copyFrom(ch, 0, input.data(), numSamples);

    forEachBlock(b, blockSize, [&](juce::AudioSampleBuffer& view, int n) { c.applyEffect(view, 0, n); });

    return b;
}

float wrapDelay(float t)
{
    return t - 2048.0f * std::floor(t / 2048.0f);
}
} // namespace

TEST(ChorusEffect, IdentityAttributesAndDefaults)
{
    ModuleTestController mc;
    auto c = createChorus(mc);
    ASSERT_NE(c, nullptr);

    EXPECT_EQ(c->getType().toString(), "Chorus");
    EXPECT_EQ(c->getName(), "Chorus");
    EXPECT_EQ(c->getDescription(), "A simple chorus effect.");
    EXPECT_EQ(c->getNumChildProcessors(), 0);
    EXPECT_FALSE(c->hasTail());
    EXPECT_FALSE(c->isSuspendedOnSilence());

    const juce::StringArray names { "Rate", "Width", "Feedback", "Delay" };
    const float values[] = { 0.3f, 0.43f, 0.3f, 1.0f };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(c->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(c->getAttribute(i), values[i]);
        EXPECT_FLOAT_EQ(c->getDefaultValue(i), 1.0f);
    }

    EXPECT_FLOAT_EQ(c->getAttribute(4), 1.0f);
    EXPECT_NEAR(c->getFeedbackFactor(), 1.9f * 0.3f - 0.95f, 1e-6f);
}

// A slow ramp through a chorus without feedback comes out as x dry - x(n - t) wet, and linear
// interpolation is exact on a ramp, so the delay t of every sample can be read back.
TEST(ChorusEffect, TheDelaySweepsAlongTheParabolaAtTheRateFrequency)
{
    struct Case
    {
        float rateValue, width, delay;
    };

    const Case cases[] = {
        { 0.7f, 0.5f, 1.0f },  // 1.259 Hz sweep, 0 .. 500 samples
        { 0.5f, 0.6f, 0.5f },  // 0.316 Hz, 360 .. 720 samples
        { 0.005f, 0.5f, 1.0f }, // below 0.01: frozen at phase 0, the largest delay
        { 0.9f, 0.3f, 0.0f },  // no sweep: a fixed 180 samples
        { 0.7f, 0.5f, 2.0f },  // "Delay" above 1: -500 .. 500 samples, negative ones wrap
        { 0.6f, 1.2f, 1.0f },  // "Width" above 1: 0 .. 2880 samples, wrapping past the buffer
    };

    constexpr int numSamples = 48000;
    const float slope = 1.0f / (float) numSamples;
    std::vector<float> ramp((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        ramp[(size_t) i] = slope * (float) i;

    for (const auto& k : cases)
    {
        ModuleTestController mc;
        auto c = createChorus(mc);
        ASSERT_NE(c, nullptr);
        set(*c, ChorusEffect::Feedback, 0.5f);
        set(*c, ChorusEffect::Rate, k.rateValue);
        set(*c, ChorusEffect::Width, k.width);
        set(*c, ChorusEffect::Delay, k.delay);
        ASSERT_EQ(c->getFeedbackFactor(), 0.0f);

        const auto out = render(*c, ramp);

        const float depth = 2000.0f * k.width * k.width;
        const float base = depth - depth * k.delay;
        const float swing = depth - base;
        const float step = k.rateValue < 0.01f ? 0.0f : (float) (std::pow(10.0, 3.0 * k.rateValue - 2.0) * 2.0 / rate);

        float phase = 0.0f;
        int checked = 0;

        for (int n = 0; n < numSamples; ++n)
        {
            phase += step;

            if (phase > 1.0f)
                phase -= 2.0f;

            const float expected = wrapDelay(base + swing * (1.0f - phase * phase));

            // Skip the start (the buffer still holds zeros) and the samples next to the buffer end.
            if (n < 3000 || expected > 2046.0f)
                continue;

            const float delayed = (ramp[(size_t) n] * dry - out.getSample(0, n)) / wet;
            const float measured = (float) n - delayed / slope;
            ASSERT_NEAR(measured, expected, 0.05f) << "rate " << k.rateValue << " delay " << k.delay << " at " << n;
            ASSERT_EQ(out.getSample(1, n), out.getSample(0, n));
            ++checked;
        }

        EXPECT_GT(checked, numSamples / 2);
    }
}

TEST(ChorusEffect, EachRepeatIsTheFeedbackFactorTimesThePreviousOne)
{
    // Rate 0 freezes the phase; with Delay 0 the delay is a fixed 2000 x 0.5^2 = 500 samples. The
    // written sample takes the last delayed value of the sample before, so repeats are 501 apart.
    const std::pair<float, float> cases[] = { { 1.0f, 0.95f }, { 0.5f, 0.0f }, { 0.0f, -0.95f }, { 0.75f, 0.475f } };

    for (auto [feedback, factor] : cases)
    {
        ModuleTestController mc;
        auto c = createChorus(mc);
        ASSERT_NE(c, nullptr);
        set(*c, ChorusEffect::Rate, 0.0f);
        set(*c, ChorusEffect::Width, 0.5f);
        set(*c, ChorusEffect::Delay, 0.0f);
        set(*c, ChorusEffect::Feedback, feedback);
        EXPECT_NEAR(c->getFeedbackFactor(), factor, 1e-6f);

        std::vector<float> impulse(2100, 0.0f);
        impulse[0] = 1.0f;
        const auto out = render(*c, impulse);

        EXPECT_FLOAT_EQ(out.getSample(0, 0), dry);

        for (int n = 1; n < (int) impulse.size(); ++n)
        {
            float expected = 0.0f;

            if (n >= 500 && (n - 500) % 501 == 0)
                expected = -wet * std::pow(factor, (float) ((n - 500) / 501));

            ASSERT_NEAR(out.getSample(0, n), expected, 1e-6f) << "feedback " << feedback << " at " << n;
        }
    }
}

TEST(ChorusEffect, WritingFeedbackRestartsTheSweepAndEveryWriteRecomputes)
{
    ModuleTestController mc;
    auto c = createChorus(mc);
    ASSERT_NE(c, nullptr);
    set(*c, ChorusEffect::Rate, 1.0f);

    EXPECT_NEAR(c->getPhaseStep(), 10.0f * 2.0f / 48000.0f, 1e-9f);

    render(*c, std::vector<float>(1000, 0.1f));
    EXPECT_NE(c->getPhase(), 0.0f);

    set(*c, ChorusEffect::Rate, 0.5f);
    EXPECT_NE(c->getPhase(), 0.0f); // only a feedback write restarts
    set(*c, ChorusEffect::Feedback, 0.4f);
    EXPECT_EQ(c->getPhase(), 0.0f);

    // An index past the attributes stores nothing.
    set(*c, 7, 0.9f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(c->getAttribute(i), 0.9f);

    // The phase step follows the sample rate of the last preparation.
    c->prepareToPlay(96000.0, blockSize);
    EXPECT_NEAR(c->getPhaseStep(), (float) (std::pow(10.0, -0.5) * 2.0 / 96000.0), 1e-10f);
}

TEST(ChorusEffect, OutOfRangeValuesStayInsideTheBuffers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float cases[][4] = { { 1.0f, 30.0f, 0.5f, 1.0f },   { 1.0f, 1.0f, 0.5f, -40.0f }, { 5.0f, 1.0f, 0.5f, 1.0f },
                               { 1.0f, 1.0e20f, 0.5f, 1.0f }, { nan, 1.0f, 0.5f, 1.0f },    { 1.0f, 1.0f, 0.5f, nan } };

    std::vector<float> noise(4096);
    juce::Random r(7);

    for (auto& x : noise)
        x = r.nextFloat() * 2.0f - 1.0f;

    for (const auto& k : cases)
    {
        ModuleTestController mc;
        auto c = createChorus(mc);
        ASSERT_NE(c, nullptr);

        for (int i = 0; i < 4; ++i)
            set(*c, i, k[i]);

        const auto out = render(*c, noise);

        // Without feedback the output is a dry part and an interpolated earlier input.
        for (int n = 0; n < out.getNumSamples(); ++n)
            ASSERT_LE(std::abs(out.getSample(0, n)), 1.0f) << k[0] << " " << k[1] << " " << k[3];
    }
}

TEST(ChorusEffect, StateRoundTripAndMissingKeysRestoreAsZero)
{
    ModuleTestController mc;
    auto c = createChorus(mc);
    ASSERT_NE(c, nullptr);
    set(*c, ChorusEffect::Rate, 0.61f);
    set(*c, ChorusEffect::Width, 0.2f);
    set(*c, ChorusEffect::Feedback, 0.9f);
    set(*c, ChorusEffect::Delay, 0.4f);

    const auto v = c->exportAsValueTree();
    EXPECT_EQ(v.getProperty("Type").toString(), "Chorus");
    EXPECT_FLOAT_EQ((float) v.getProperty("Width"), 0.2f);

    auto restored = createChorus(mc);
    restored->restoreFromValueTree(v);

    for (int i = 0; i < ChorusEffect::numAttributes; ++i)
        EXPECT_FLOAT_EQ(restored->getAttribute(i), c->getAttribute(i));

    auto partial = v;
    partial.removeProperty("Rate", nullptr);
    restored->restoreFromValueTree(partial);
    EXPECT_FLOAT_EQ(restored->getAttribute(ChorusEffect::Rate), 0.0f);
    EXPECT_EQ(restored->getPhaseStep(), 0.0f); // a missing rate stops the sweep
}

// The two channels share the sweep but not their buffers: each output follows its own input, and a
// single routed channel gives the left output of both channels fed the same.
TEST(ChorusEffect, EachChannelFollowsOnlyItsOwnInputAndOneChannelIsTheLeftOfTwo)
{
    constexpr int numSamples = 6000;
    std::vector<float> a((size_t) numSamples), b((size_t) numSamples);
    juce::Random r(11);

    for (int i = 0; i < numSamples; ++i)
    {
        a[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
        b[(size_t) i] = 0.5f * std::sin(0.01f * (float) i);
    }

    // Rate, width, feedback and delay: the defaults (no wrap), and "Delay" above 1 (delays that wrap).
    const float settings[][4] = { { 0.3f, 0.43f, 0.3f, 1.0f }, { 0.7f, 0.5f, 0.8f, 2.0f } };

    for (const auto& k : settings)
    {
        auto renderPair = [&](const std::vector<float>& left, const std::vector<float>& right)
        {
            ModuleTestController mc;
            auto c = createChorus(mc);

            for (int i = 0; i < ChorusEffect::numAttributes; ++i)
                set(*c, i, k[i]);

            juce::AudioSampleBuffer out(2, numSamples);
            out.copyFrom(0, 0, left.data(), numSamples);
            out.copyFrom(1, 0, right.data(), numSamples);
            forEachBlock(out, blockSize, [&](juce::AudioSampleBuffer& view, int n) { c->applyEffect(view, 0, n); });
            return out;
        };

        const auto mixed = renderPair(a, b), onlyA = renderPair(a, a), onlyB = renderPair(b, b);

        ModuleTestController mc;
        auto mono = createChorus(mc);

        for (int i = 0; i < ChorusEffect::numAttributes; ++i)
            set(*mono, i, k[i]);

        juce::AudioSampleBuffer single(1, numSamples);
        single.copyFrom(0, 0, a.data(), numSamples);

        for (int pos = 0; pos < numSamples; pos += blockSize)
            mono->applyEffect(single, pos, std::min(blockSize, numSamples - pos));

        for (int n = 0; n < numSamples; ++n)
        {
            ASSERT_EQ(mixed.getSample(0, n), onlyA.getSample(0, n)) << "delay " << k[3] << " at " << n;
            ASSERT_EQ(mixed.getSample(1, n), onlyB.getSample(1, n)) << "delay " << k[3] << " at " << n;
            ASSERT_EQ(single.getSample(0, n), onlyA.getSample(0, n)) << "delay " << k[3] << " at " << n;
        }

        EXPECT_NE(mixed.getSample(0, numSamples - 1), mixed.getSample(1, numSamples - 1));
    }
}
