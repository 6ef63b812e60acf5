#include <gtest/gtest.h>

#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/MdaLimiter.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

/** The effect chain's tail as the product ships it: "Dynamics1", "Limiter1", "Master Gain". */
struct ProductTail
{
    explicit ProductTail(ModuleTestController& mc) : chain(mc.root.chains.fxChain)
    {
        auto dynamics = createEffectByType<DynamicsEffect>(mc, "Dynamics", "Dynamics1").release();
        auto limiter = createEffectByType<MdaLimiterEffect>(mc, "Limiter", "Limiter1").release();
        auto gain = createEffectByType<GainEffect>(mc, "SimpleGain", "Master Gain").release();

        // Saved values; the gate and the limiter times are not stored with a value of their own
        // and keep what a new instance has.
        using D = DynamicsEffect;
        const std::pair<int, float> dynamicsState[] = {
            { D::CompressorEnabled, 1.0f }, { D::CompressorThreshold, -32.8f }, { D::CompressorRatio, 1.0f },
            { D::CompressorAttack, 10.0f }, { D::CompressorRelease, 100.0f },   { D::CompressorMakeup, 1.0f },
            { D::GateEnabled, 0.0f },       { D::LimiterEnabled, 0.0f },        { D::LimiterThreshold, -10.9f },
            { D::LimiterMakeup, 1.0f },
        };

        for (auto [i, v] : dynamicsState)
            dynamics->setAttribute(i, v, juce::dontSendNotification);

        const std::pair<int, float> limiterState[] = {
            { MdaLimiterEffect::Threshhold, 0.81f }, { MdaLimiterEffect::Output, 0.49f }, { MdaLimiterEffect::Release, 0.5f },
            { MdaLimiterEffect::Attack, 0.15f },     { MdaLimiterEffect::Knee, 1.0f },
        };

        for (auto [i, v] : limiterState)
            limiter->setAttribute(i, v, juce::dontSendNotification);

        const std::pair<int, float> gainState[] = {
            { GainEffect::Gain, -2.5f }, { GainEffect::Delay, 0.0f }, { GainEffect::Width, 100.0f },
            { GainEffect::Balance, 0.0f }, { GainEffect::InvertPolarity, 0.0f },
        };

        for (auto [i, v] : gainState)
            gain->setAttribute(i, v, juce::dontSendNotification);

        for (Processor* p : { (Processor*) dynamics, (Processor*) limiter, (Processor*) gain })
            chain.getHandler()->add(p, nullptr);

        chain.prepareToPlay(rate, blockSize);
    }

    void process(juce::AudioSampleBuffer& b)
    {
        chain.renderNextBlock(b, 0, b.getNumSamples());
        chain.renderMasterEffects(b);
    }

    EffectProcessorChain& chain;
};
} // namespace

TEST(ProductTail, ProcessesAKnownSignalWithTheShippedSettings)
{
    ModuleTestController mc;
    ProductTail tail(mc);
    ASSERT_EQ(tail.chain.getHandler()->getNumProcessors(), 3);

    // The soft-knee limiter's coefficients from its saved state.
    const float thresh = std::pow(10.0f, 1.0f - 2.0f * 0.81f);
    const float trim = std::pow(10.0f, 2.0f * 0.49f - 1.0f);
    const float att = std::pow(10.0f, -2.0f * 0.15f);
    const float rel = std::pow(10.0f, -2.0f - 3.0f * 0.5f);
    const float masterGain = std::pow(10.0f, -2.5f / 20.0f);
    float limiterGain = 1.0f;

    double phase = 0.0;
    float largestError = 0.0f, peak = 0.0f;

    for (int block = 0; block < 40; ++block)
    {
        juce::AudioSampleBuffer b(2, blockSize);

        for (int i = 0; i < blockSize; ++i, phase += 440.0 / rate)
        {
            const float x = 0.5f * (float) std::sin(juce::MathConstants<double>::twoPi * phase);
            b.setSample(0, i, x);
            b.setSample(1, i, x);
        }

        const auto input = b;
        tail.process(b);

        for (int i = 0; i < blockSize; ++i)
        {
            // Compressor at 1:1 with makeup of (1 - 1) x 32.8 dB = 0 dB: unity. Then the limiter, then -2.5 dB.
            const float l = input.getSample(0, i);
            const float level = 1.0f / (1.0f + thresh * std::abs(l + l));
            limiterGain = limiterGain > level ? limiterGain - (limiterGain - level) * att
                                              : limiterGain + (level - limiterGain) * rel;
            const float expected = l * trim * limiterGain * masterGain;

            largestError = std::max(largestError, std::abs(b.getSample(0, i) - expected));
            EXPECT_EQ(b.getSample(0, i), b.getSample(1, i));
            peak = std::max(peak, std::abs(b.getSample(0, i)));
        }
    }

    EXPECT_LT(largestError, 1e-5f);

    // A 0.5 sine comes out held by the soft knee: about 0.5 x 0.955 x 0.46 x 0.75.
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 0.5f * trim * masterGain);
}
