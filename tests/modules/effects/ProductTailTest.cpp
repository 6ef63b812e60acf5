#include <gtest/gtest.h>

#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/MdaLimiter.h"
#include "common/RealtimeGuard.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

/** The effect chain's tail as the product ships it: "Dynamics1", "Limiter1", "Master Gain";
    compressing turns the compressor to 4:1 and the dynamics' own limiter and gate on as well. */
struct ProductTail
{
    explicit ProductTail(ModuleTestController& mc, bool compressing = false) : chain(mc.root.chains.fxChain)
    {
        dynamics = createEffectByType<DynamicsEffect>(mc, "Dynamics", "Dynamics1").release();
        limiter = createEffectByType<MdaLimiterEffect>(mc, "Limiter", "Limiter1").release();
        gain = createEffectByType<GainEffect>(mc, "SimpleGain", "Master Gain").release();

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

        if (compressing)
            for (auto [i, v] : { std::pair { D::CompressorRatio, 4.0f }, { D::LimiterEnabled, 1.0f }, { D::GateEnabled, 1.0f },
                                 { D::GateThreshold, -40.0f } })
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
    DynamicsEffect* dynamics = nullptr;
    MdaLimiterEffect* limiter = nullptr;
    GainEffect* gain = nullptr;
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

namespace
{
/** A dynamics module and a limiter module in a chain of their own; apart puts a bypassed gain
    between them, so that each runs its whole-buffer stage on its own. */
struct DynamicsThenLimiter
{
    DynamicsThenLimiter(ModuleTestController& mc, bool apart, int samplesPerBlock, float knee) : chain(mc.root.chains.fxChain)
    {
        dynamics = createEffectByType<DynamicsEffect>(mc, "Dynamics", "Dynamics1").release();
        limiter = createEffectByType<MdaLimiterEffect>(mc, "Limiter", "Limiter1").release();
        using D = DynamicsEffect;

        for (auto [i, v] : { std::pair { D::CompressorEnabled, 1.0f }, { D::CompressorThreshold, -30.0f }, { D::CompressorRatio, 1.0f },
                             { D::CompressorAttack, 3.0f }, { D::CompressorRelease, 60.0f }, { D::CompressorMakeup, 1.0f } })
            set(*dynamics, i, v);

        for (auto [i, v] : { std::pair { (int) MdaLimiterEffect::Threshhold, 0.7f }, { MdaLimiterEffect::Output, 0.55f },
                             { MdaLimiterEffect::Release, 0.4f }, { MdaLimiterEffect::Attack, 0.2f }, { MdaLimiterEffect::Knee, knee } })
            set(*limiter, i, v);

        chain.getHandler()->add(dynamics, nullptr);

        if (apart)
        {
            auto gain = createEffectByType<GainEffect>(mc, "SimpleGain", "Between").release();
            chain.getHandler()->add(gain, nullptr);
            gain->setBypassed(true);
        }

        chain.getHandler()->add(limiter, nullptr);
        chain.prepareToPlay(rate, samplesPerBlock);
    }

    void process(juce::AudioSampleBuffer& b)
    {
        chain.renderNextBlock(b, 0, b.getNumSamples());
        chain.renderMasterEffects(b);
    }

    EffectProcessorChain& chain;
    DynamicsEffect* dynamics = nullptr;
    MdaLimiterEffect* limiter = nullptr;
};

/** A stereo block of two tones with bursts, different on each side, continuing from start. */
juce::AudioSampleBuffer burstBlock(int start, int numSamples)
{
    juce::AudioSampleBuffer b(2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const int t = start + i;
        const double burst = (t / 700) % 3 == 0 ? 0.003 : 0.8;
        b.setSample(0, i, (float) (burst * std::sin(0.031 * t)));
        b.setSample(1, i, (float) (burst * 0.6 * std::sin(0.0173 * t + 1.0)));
    }

    return b;
}
} // namespace

TEST(ProductTail, TheShippedTailRendersItsBlocksWithoutAllocatingLockingOrTouchingFiles)
{
    // The shipped settings take the path where the dynamics and the limiter run as one pair.
    ModuleTestController mc;
    ProductTail tail(mc);
    std::vector<juce::AudioSampleBuffer> blocks;

    for (int block = 0; block <= 20; ++block)
        blocks.push_back(burstBlock(block * blockSize, blockSize));

    tail.process(blocks.front());

    {
        RealtimeGuard guard;

        for (size_t block = 1; block < blocks.size(); ++block)
            tail.process(blocks[block]);

        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    EXPECT_GT(blocks.back().getMagnitude(0, blockSize), 0.0f);
}

TEST(ProductTail, DynamicsThenSoftKneeLimiterRunAsOnePairOnlyWhereBothWouldJustProcessTheirPair)
{
    // The pair runs as one when the dynamics module only compresses and the limiter has a soft knee.
    const struct
    {
        const char* what;
        std::function<void(DynamicsThenLimiter&)> change;
        bool together;
    } cases[] = {
        { "as set up", [](DynamicsThenLimiter&) {}, true },
        { "compressing", [](DynamicsThenLimiter& t) { set(*t.dynamics, DynamicsEffect::CompressorRatio, 4.0f); }, true },
        { "hard knee", [](DynamicsThenLimiter& t) { set(*t.limiter, MdaLimiterEffect::Knee, 0.0f); }, false },
        { "gate on", [](DynamicsThenLimiter& t) { set(*t.dynamics, DynamicsEffect::GateEnabled, 1.0f); }, false },
        { "dynamics' limiter on", [](DynamicsThenLimiter& t) { set(*t.dynamics, DynamicsEffect::LimiterEnabled, 1.0f); }, false },
        { "compressor off", [](DynamicsThenLimiter& t) { set(*t.dynamics, DynamicsEffect::CompressorEnabled, 0.0f); }, false },
        { "limiter bypassed", [](DynamicsThenLimiter& t) { t.limiter->setBypassed(true); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ModuleTestController mc;
        DynamicsThenLimiter pair(mc, false, blockSize, 1.0f);
        c.change(pair);
        auto b = burstBlock(0, blockSize);
        const auto before = b;
        EXPECT_EQ(pair.dynamics->renderWholeBufferWith(*pair.limiter, b), c.together);

        if (! c.together)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ(b.getSample(ch, i), before.getSample(ch, i)) << "touched the block without running";
    }
}

TEST(ProductTail, DynamicsThenSoftKneeLimiterGiveTheNumbersAndMetersOfTheTwoRunApart)
{
    // Block sizes below, at and past the compressor's chunks, with remainders; a ratio change
    // halfway, so the envelope the pair left behind is heard; a hard knee runs apart in both.
    const struct
    {
        int samplesPerBlock;
        float knee, laterRatio;
    } cases[] = { { 512, 1.0f, 4.0f }, { 200, 1.0f, 2.5f }, { 130, 1.0f, 1.0f }, { 37, 1.0f, 8.0f }, { 1, 1.0f, 4.0f }, { 512, 0.0f, 4.0f } };

    for (auto c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.samplesPerBlock << " samples, knee " << c.knee << ", then " << c.laterRatio << ":1");
        ModuleTestController together, apart;
        DynamicsThenLimiter a(together, false, c.samplesPerBlock, c.knee), b(apart, true, c.samplesPerBlock, c.knee);
        const int numBlocks = std::max(6, 6000 / c.samplesPerBlock);

        for (int block = 0; block < numBlocks; ++block)
        {
            if (block == numBlocks / 2)
                for (auto* d : { a.dynamics, b.dynamics })
                    set(*d, DynamicsEffect::CompressorRatio, c.laterRatio);

            auto x = burstBlock(block * c.samplesPerBlock, c.samplesPerBlock);
            auto y = x;
            a.process(x);
            b.process(y);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.samplesPerBlock; ++i)
                    ASSERT_EQ(x.getSample(ch, i), y.getSample(ch, i)) << "block " << block << ", channel " << ch << ", sample " << i;

            ASSERT_EQ(a.dynamics->getAttribute(DynamicsEffect::CompressorReduction), b.dynamics->getAttribute(DynamicsEffect::CompressorReduction));
            ASSERT_EQ(a.limiter->getLimiter()->getCurrentGain(), b.limiter->getLimiter()->getCurrentGain());

            for (auto [p, q] : { std::pair<Processor*, Processor*> { a.dynamics, b.dynamics }, { a.limiter, b.limiter } })
            {
                const auto u = p->getDisplayValues(), v = q->getDisplayValues();
                ASSERT_EQ(u.inL, v.inL);
                ASSERT_EQ(u.inR, v.inR);
                ASSERT_EQ(u.outL, v.outL);
                ASSERT_EQ(u.outR, v.outR);
            }

            ASSERT_EQ(a.dynamics->getTailActive(), b.dynamics->getTailActive());
            ASSERT_EQ(a.limiter->getTailActive(), b.limiter->getTailActive());
        }
    }
}

// A host deactivates and activates the instance, or resets it, between two renders of the same
// phrase (an offline export after playing): the envelopes start again where a new instance's
// start, so the second render is the first to the bit, whatever the first left in them.
TEST(ProductTail, APreparationOrAResetStartsEveryEnvelopeAsANewTailDoes)
{
    struct Case
    {
        const char* name;
        bool compressing;
        bool prepared; // else each effect's state reset, as a reset of the instance does
    };

    const Case cases[] = {
        { "shipped settings, prepared again", false, true },
        { "shipped settings, reset", false, false },
        { "compressing, prepared again", true, true },
        { "compressing, reset", true, false },
    };

    // Loud bursts that end while the envelopes still hold them down.
    const auto phrase = [](ProductTail& tail) {
        std::vector<float> out;

        for (int block = 0; block < 12; ++block)
        {
            auto b = burstBlock(block * blockSize, blockSize);
            tail.process(b);
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + blockSize);
            out.insert(out.end(), b.getReadPointer(1), b.getReadPointer(1) + blockSize);
        }

        return out;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModuleTestController freshController, playedController;
        ProductTail fresh(freshController, c.compressing), played(playedController, c.compressing);

        const auto first = phrase(played);
        ASSERT_LT(played.limiter->getLimiter()->getCurrentGain(), 0.99f) << "the phrase leaves the limiter down";

        if (c.prepared)
            played.chain.prepareToPlay(rate, blockSize);
        else
            for (EffectProcessor* fx : { (EffectProcessor*) played.dynamics, (EffectProcessor*) played.limiter, (EffectProcessor*) played.gain })
                fx->resetEffectState();

        const auto again = phrase(played);
        EXPECT_EQ(first, phrase(fresh)) << "a new tail plays the phrase as the first render did";

        size_t firstDifference = 0;

        while (firstDifference < again.size() && again[firstDifference] == first[firstDifference])
            ++firstDifference;

        EXPECT_EQ(firstDifference, again.size()) << "the second render differs from sample " << firstDifference;
    }
}
