/*
 * Compares a reverb effect with juce::Reverb and checks its tail, the link between wet and dry
 * level, and its saved state. Long signals go through renderBlocks, which cuts a buffer into
 * blocks and processes them in place on one effect, so the reverb state carries on from block to
 * block. The tails are measured with energy, the sum of squares over a window. In the audio tests
 * the attributes are written before prepareToPlay, except for the freeze value, which has to wait
 * until the reverb has taken in some sound.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/SimpleReverbEffect.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<SimpleReverbEffect> createReverb(ModuleTestController& mc)
{
    return createEffectByType<SimpleReverbEffect>(mc, "SimpleReverb", "Reverb");
}

void renderBlocks(SimpleReverbEffect& r, juce::AudioSampleBuffer& b)
{
    forEachBlock(b, blockSize, [&](juce::AudioSampleBuffer& view, int n) { r.applyEffect(view, 0, n); });
}

juce::AudioSampleBuffer impulse(int numSamples)
{
    return stereoImpulse(numSamples);
}

// Sums over both channels, so the buffer needs two of them and the window has to end inside it.
// The sum is kept in double so that the tiny squares of a fading tail are not lost beside larger
// ones.
double energy(const juce::AudioSampleBuffer& b, int start, int numSamples)
{
    double e = 0.0;

    for (int c = 0; c < 2; ++c)
        for (int i = start; i < start + numSamples; ++i)
            e += (double) b.getSample(c, i) * b.getSample(c, i);

    return e;
}
} // namespace

TEST(SimpleReverbEffect, IdentityAttributesAndDefaults)
{
    ModuleTestController mc;
    auto r = createReverb(mc);
    ASSERT_NE(r, nullptr);

    EXPECT_EQ(r->getType().toString(), "SimpleReverb");
    EXPECT_EQ(r->getName(), "Simple Reverb");
    EXPECT_EQ(r->getDescription(), "a algorithmic reverb based on Freeverb.");
    EXPECT_EQ(r->getNumChildProcessors(), 0);
    EXPECT_TRUE(r->hasTail());
    EXPECT_TRUE(r->isSuspendedOnSilence());

    const juce::StringArray names { "RoomSize", "Damping", "WetLevel", "DryLevel", "Width", "FreezeMode" };
    const float values[] = { 0.8f, 0.6f, 0.2f, 0.8f, 0.8f, 0.1f };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(r->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(r->getAttribute(i), values[i]);
        // The default value is 1 for each attribute and differs from the value a new reverb starts
        // with.
        EXPECT_FLOAT_EQ(r->getDefaultValue(i), 1.0f);
    }

    // Index 6 is one past the last attribute and reads as 1.
    EXPECT_FLOAT_EQ(r->getAttribute(6), 1.0f);
}

TEST(SimpleReverbEffect, DryLevelFollowsWetLevelAndItsOwnWriteIsIgnored)
{
    ModuleTestController mc;
    auto r = createReverb(mc);
    ASSERT_NE(r, nullptr);

    set(*r, SimpleReverbEffect::DryLevel, 0.1f);
    // The dry level is derived as 1 - wet, so the written 0.1 has no effect and 1 - 0.2 = 0.8
    // remains.
    EXPECT_FLOAT_EQ(r->getAttribute(SimpleReverbEffect::DryLevel), 0.8f);

    set(*r, SimpleReverbEffect::WetLevel, 0.3f);
    EXPECT_FLOAT_EQ(r->getAttribute(SimpleReverbEffect::WetLevel), 0.3f);
    EXPECT_FLOAT_EQ(r->getAttribute(SimpleReverbEffect::DryLevel), 0.7f);
}

TEST(SimpleReverbEffect, OutputIsHalfOfJuceReverbWithTheSameParameters)
{
    struct Case
    {
        float room, damping, wet, width, freeze;
    };

    const Case cases[] = { { 0.8f, 0.6f, 0.2f, 0.8f, 0.1f }, { 0.3f, 0.1f, 0.7f, 0.0f, 0.0f }, { 0.95f, 0.9f, 1.0f, 1.0f, 0.7f } };

    // A fixed seed gives the same noise in each run of the test.
    juce::Random random(3);
    juce::AudioSampleBuffer noise(2, 8192);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            noise.setSample(c, i, random.nextFloat() - 0.5f);

    for (const auto& k : cases)
    {
        ModuleTestController mc;
        auto r = createReverb(mc);
        ASSERT_NE(r, nullptr);
        set(*r, SimpleReverbEffect::RoomSize, k.room);
        set(*r, SimpleReverbEffect::Damping, k.damping);
        set(*r, SimpleReverbEffect::WetLevel, k.wet);
        set(*r, SimpleReverbEffect::Width, k.width);
        set(*r, SimpleReverbEffect::FreezeMode, k.freeze);
        r->prepareToPlay(rate, blockSize);

        juce::Reverb reference;
        juce::Reverb::Parameters p;
        p.roomSize = k.room;
        p.damping = k.damping;
        p.wetLevel = k.wet;
        p.dryLevel = 1.0f - k.wet;
        p.width = k.width;
        p.freezeMode = k.freeze;
        reference.setParameters(p);
        // Setting the sample rate after the parameters makes the reference start with its smoothed
        // values at their targets. The effect gets the same start from prepareToPlay, which
        // follows the attribute writes.
        reference.setSampleRate(rate);
        reference.reset();

        auto ours = noise;
        auto theirs = noise;
        renderBlocks(*r, ours);

        // The reference advances by whole blocks, so 8192 has to be a multiple of the block size
        // or the last call would run past the end.
        for (int pos = 0; pos < 8192; pos += blockSize)
            reference.processStereo(theirs.getWritePointer(0, pos), theirs.getWritePointer(1, pos), blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 8192; ++i)
                ASSERT_FLOAT_EQ(ours.getSample(c, i), 0.5f * theirs.getSample(c, i)) << k.room << " " << i;
    }
}

TEST(SimpleReverbEffect, NoWetLevelPassesTheInputAtUnity)
{
    ModuleTestController mc;
    auto r = createReverb(mc);
    ASSERT_NE(r, nullptr);
    set(*r, SimpleReverbEffect::WetLevel, 0.0f);
    r->prepareToPlay(rate, blockSize);

    auto b = impulse(4096);
    b.setSample(1, 10, -0.5f);
    renderBlocks(*r, b);

    EXPECT_FLOAT_EQ(b.getSample(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(b.getSample(1, 10), -0.5f);
    // The window starts after the impulse at sample 0 but includes the -0.5 at sample 10, whose
    // square is the 0.25 taken off. What remains would be reverb, and has to be practically
    // nothing.
    EXPECT_NEAR(energy(b, 1, 4095) - 0.25, 0.0, 1e-9);
}

TEST(SimpleReverbEffect, TheTailDecaysFasterInSmallerRoomsAndHoldsWhenFrozen)
{
    // Noise for 0.1 s, then silence for 2 s; the freeze value is written when the noise ends (a
    // frozen reverb takes no input).
    auto tail = [](float room, float freeze)
    {
        ModuleTestController mc;
        auto r = createReverb(mc);
        set(*r, SimpleReverbEffect::RoomSize, room);
        set(*r, SimpleReverbEffect::WetLevel, 1.0f);
        r->prepareToPlay(rate, blockSize);

        // At 48 kHz this is 0.1 s of noise followed by 2 s of silence, held in one buffer so that
        // the windows can be counted from its start.
        juce::AudioSampleBuffer b(2, 4800 + 96000);
        b.clear();
        juce::Random random(5);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4800; ++i)
                b.setSample(c, i, random.nextFloat() - 0.5f);

        float* start[2] = { b.getWritePointer(0), b.getWritePointer(1) };
        // This buffer refers to the samples of b and copies nothing, so the rendered result ends
        // up in b. The same holds for the silent part below.
        juce::AudioSampleBuffer noise(start, 2, 4800);
        renderBlocks(*r, noise);

        set(*r, SimpleReverbEffect::FreezeMode, freeze);
        float* rest[2] = { b.getWritePointer(0, 4800), b.getWritePointer(1, 4800) };
        juce::AudioSampleBuffer silence(rest, 2, 96000);
        renderBlocks(*r, silence);

        // Two windows of half a second each, starting 0.1 s and 1.5 s after the noise ends. The
        // second one ends exactly at the end of the buffer: 4800 + 72000 + 24000 = 100800.
        return std::make_pair(energy(b, 4800 + 4800, 24000), energy(b, 4800 + 72000, 24000));
    };

    const auto large = tail(0.9f, 0.1f);
    const auto small = tail(0.3f, 0.1f);
    const auto unfrozen = tail(0.9f, 0.0f);
    const auto frozen = tail(0.9f, 0.5f);

    EXPECT_GT(large.first, 0.0);
    EXPECT_LT(large.second, large.first * 0.1);                        // decays
    // Rooms of different size start with different energy, so the late to early ratios are
    // compared instead of the energies themselves.
    EXPECT_LT(small.second / small.first, large.second / large.first); // a small room decays faster
    // The equality is this strict because a value below the freeze threshold must not influence
    // the sound at all.
    EXPECT_DOUBLE_EQ(large.second, unfrozen.second);                   // 0.1 does not freeze
    EXPECT_GT(frozen.second, frozen.first * 0.5);                      // 0.5 holds the tail
}

TEST(SimpleReverbEffect, ClearingTheTailSilencesTheReverb)
{
    ModuleTestController mc;
    auto r = createReverb(mc);
    ASSERT_NE(r, nullptr);
    set(*r, SimpleReverbEffect::WetLevel, 1.0f);
    r->prepareToPlay(rate, blockSize);

    auto b = impulse(blockSize * 4);
    renderBlocks(*r, b);
    // Only the audio state is cleared. The wet level stays at 1, so sound left in the reverb would
    // still reach the output.
    r->resetEffectState();

    juce::AudioSampleBuffer silence(2, blockSize * 4);
    silence.clear();
    renderBlocks(*r, silence);
    EXPECT_EQ(silence.getMagnitude(0, silence.getNumSamples()), 0.0f);
}

TEST(SimpleReverbEffect, StateRoundTripAndMissingKeysRestoreAsZero)
{
    ModuleTestController mc;
    auto r = createReverb(mc);
    ASSERT_NE(r, nullptr);
    set(*r, SimpleReverbEffect::RoomSize, 0.4f);
    set(*r, SimpleReverbEffect::WetLevel, 0.35f);
    set(*r, SimpleReverbEffect::Width, 0.1f);

    const auto v = r->exportAsValueTree();
    // The dry level is saved although nobody wrote it: 1 - 0.35 = 0.65.
    EXPECT_FLOAT_EQ((float) v.getProperty("DryLevel"), 0.65f);

    auto restored = createReverb(mc);
    restored->restoreFromValueTree(v);

    for (int i = 0; i < SimpleReverbEffect::numAttributes; ++i)
        EXPECT_FLOAT_EQ(restored->getAttribute(i), r->getAttribute(i)) << i;

    // A ValueTree assignment shares its data, so the removals below change v too. It must not be
    // read as the full state after this point.
    auto partial = v;
    partial.removeProperty("WetLevel", nullptr);
    partial.removeProperty("RoomSize", nullptr);
    // Missing keys restore as 0, not as the 0.2 and 0.8 of a new reverb. The dry level follows the
    // wet level again and becomes 1.
    restored->restoreFromValueTree(partial);
    EXPECT_FLOAT_EQ(restored->getAttribute(SimpleReverbEffect::WetLevel), 0.0f);
    EXPECT_FLOAT_EQ(restored->getAttribute(SimpleReverbEffect::DryLevel), 1.0f);
    EXPECT_FLOAT_EQ(restored->getAttribute(SimpleReverbEffect::RoomSize), 0.0f);
}
