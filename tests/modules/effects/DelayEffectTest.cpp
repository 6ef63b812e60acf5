/*
 * Checks the stereo delay mostly through impulses: a single 1 at sample 0 makes the index of an
 * echo equal to the delay in samples, and its value equal to the gain on that path. createDelay
 * returns an effect that is already prepared, skipFirstBlock uses up the one block that passes
 * unprocessed, renderImpulse runs the signal through in blocks and nonZero lists what came out. A
 * time attribute holds an index into a table of note lengths while TempoSync is on and
 * milliseconds while it is off, so the tests switch TempoSync before they write a time in
 * milliseconds. Sample counts assume 48 samples per millisecond.
 */
#include <gtest/gtest.h>

#include "modules/effects/DelayEffect.h"
#include "modules/effects/EffectTestHelpers.h"

#include <cmath>
#include <limits>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<DelayEffect> createDelay(ModuleTestController& mc)
{
    return createPreparedEffect<DelayEffect>(mc, "Delay", "Delay", rate, blockSize);
}

/** Runs the first block, which the effect passes unchanged once in its life. */
void skipFirstBlock(DelayEffect& d)
{
    // A new AudioSampleBuffer holds undefined samples, so it is cleared; the block then puts no
    // signal of its own into the test that follows.
    juce::AudioSampleBuffer b(2, blockSize);
    b.clear();
    d.applyEffect(b, 0, blockSize);
}

/** Feeds an impulse of 1 at sample 0 on both channels and returns numSamples of output. */
juce::AudioSampleBuffer renderImpulse(DelayEffect& d, int numSamples)
{
    auto out = stereoImpulse(numSamples);
    // applyEffect works in place on views of out, so the echoes replace the impulse in the same
    // buffer and one call may cover many blocks.
    forEachBlock(out, blockSize, [&](juce::AudioSampleBuffer& view, int n) { d.applyEffect(view, 0, n); });
    return out;
}

/** The positions and values of every sample whose magnitude is above 1e-6. */
std::vector<std::pair<int, float>> nonZero(const juce::AudioSampleBuffer& b, int channel)
{
    std::vector<std::pair<int, float>> result;

    // The threshold drops tiny residues, so the size of the list can serve as the exact number of
    // audible impulses.
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs(b.getSample(channel, i)) > 1.0e-6f)
            result.push_back({ i, b.getSample(channel, i) });

    return result;
}
} // namespace

TEST(DelayEffect, IdentityAttributesAndDefaults)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);

    EXPECT_EQ(d->getType().toString(), "Delay");
    EXPECT_EQ(d->getName(), "Delay");
    EXPECT_EQ(d->getDescription(), "A stereo delay effect");
    EXPECT_EQ(d->getNumChildProcessors(), 0);
    EXPECT_TRUE(d->hasTail());
    EXPECT_FALSE(d->isSuspendedOnSilence());

    const juce::StringArray names { "DelayTimeLeft", "DelayTimeRight", "FeedbackLeft", "FeedbackRight",
                                    "LowPassFreq",   "HiPassFreq",     "Mix",          "TempoSync" };
    // The first two values are table indices, not milliseconds, because TempoSync starts at 1: 6
    // stands for 1/4T and 5 for 1/4.
    const float values[] = { 6.0f, 5.0f, 0.3f, 0.3f, 20000.0f, 40.0f, 0.5f, 1.0f };

    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ(d->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(d->getAttribute(i), values[i]) << i;
        EXPECT_FLOAT_EQ(d->getDefaultValue(i), values[i]) << i;
    }

    // An index past the last attribute reads as 0 for both the value and its default.
    EXPECT_FLOAT_EQ(d->getAttribute(8), 0.0f);
    EXPECT_FLOAT_EQ(d->getDefaultValue(8), 0.0f);

    // Off sync, the defaults of the time attributes follow the stored milliseconds.
    set(*d, DelayEffect::TempoSync, 0.0f);
    set(*d, DelayEffect::DelayTimeLeft, 123.0f);
    EXPECT_FLOAT_EQ(d->getDefaultValue(DelayEffect::DelayTimeLeft), 123.0f);
}

TEST(DelayEffect, SyncedTimesAtTheControllerTempoShowAsImpulseEchoes)
{
    ModuleTestController mc;
    ASSERT_DOUBLE_EQ(mc.getBpm(), 120.0);
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);

    // 1/4T at 120 bpm is 333.33 ms, 1/4 is 500 ms = 24000 samples at 48 kHz.
    EXPECT_NEAR(d->getEffectiveDelayTime(0), 1000.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(d->getEffectiveDelayTime(1), 500.0f, 1e-4f);
    // 333.33 ms * 48 = 16000 samples for the triplet, and 500 ms * 48 = 24000 for the quarter.
    EXPECT_EQ(d->getDelaySamples(0), 16000);
    EXPECT_EQ(d->getDelaySamples(1), 24000);

    set(*d, DelayEffect::Mix, 1.0f);
    set(*d, DelayEffect::FeedbackLeft, 0.0f);
    set(*d, DelayEffect::FeedbackRight, 0.0f);
    skipFirstBlock(*d);

    // 30000 samples reach past the longer delay of 24000. Mix 1 removes the dry impulse at sample
    // 0 and feedback 0 the repeats, so a single entry per channel is expected.
    const auto out = renderImpulse(*d, 30000);
    const auto left = nonZero(out, 0);
    const auto right = nonZero(out, 1);

    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].first, 16000);
    EXPECT_FLOAT_EQ(left[0].second, 1.0f);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].first, 24000);
    EXPECT_FLOAT_EQ(right[0].second, 1.0f);
}

TEST(DelayEffect, EachRepeatIsTheFeedbackTimesThePreviousOne)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);

    set(*d, DelayEffect::TempoSync, 0.0f);
    set(*d, DelayEffect::DelayTimeLeft, 100.0f);  // 4800 samples
    set(*d, DelayEffect::DelayTimeRight, 62.5f);  // 3000 samples
    set(*d, DelayEffect::FeedbackLeft, 0.5f);
    set(*d, DelayEffect::FeedbackRight, -0.25f);
    set(*d, DelayEffect::Mix, 0.5f);
    skipFirstBlock(*d);

    // The ten samples beyond 4 * 4800 bring the fourth echo, at 19200, into the buffer. With the
    // dry impulse that makes five entries on the left.
    const auto out = renderImpulse(*d, 4800 * 4 + 10);

    const auto left = nonZero(out, 0);
    ASSERT_EQ(left.size(), 5u);

    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(left[(size_t) k].first, 4800 * k);
        // The first echo comes back at full level and the feedback applies from the second one on:
        // 1, 1, 0.5, 0.25, 0.125. The exponent is therefore k - 1, and the dry impulse at k = 0 is
        // a case of its own.
        EXPECT_NEAR(left[(size_t) k].second, k == 0 ? 1.0f : std::pow(0.5f, (float) (k - 1)), 1e-6f) << k;
    }

    const auto right = nonZero(out, 1);
    ASSERT_GE(right.size(), 6u);

    // Starts at 1 to leave out the dry impulse. A negative feedback alternates the sign: 1, -0.25,
    // 0.0625 and so on. pow accepts the negative base here because the exponent is a whole number.
    for (int k = 1; k < 6; ++k)
    {
        EXPECT_EQ(right[(size_t) k].first, 3000 * k);
        EXPECT_NEAR(right[(size_t) k].second, std::pow(-0.25f, (float) (k - 1)), 1e-6f) << k;
    }
}

TEST(DelayEffect, MixBalancesDryAndWet)
{
    struct Case
    {
        float mix, dry, wet;
    };

    // At 0.5 both parts are at full level. Below it the wet part falls as 2 * mix, above it the
    // dry part falls as 2 * (1 - mix): 0.25 gives 1 and 0.5, 0.75 gives 0.5 and 1. A mix of 2
    // behaves like 1.
    const Case cases[] = { { 0.0f, 1.0f, 0.0f }, { 0.25f, 1.0f, 0.5f }, { 0.5f, 1.0f, 1.0f },
                           { 0.75f, 0.5f, 1.0f }, { 1.0f, 0.0f, 1.0f }, { 2.0f, 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        ModuleTestController mc;
        auto d = createDelay(mc);
        ASSERT_NE(d, nullptr);
        set(*d, DelayEffect::TempoSync, 0.0f);
        set(*d, DelayEffect::DelayTimeLeft, 10.0f);
        set(*d, DelayEffect::DelayTimeRight, 10.0f);
        set(*d, DelayEffect::FeedbackLeft, 0.0f);
        set(*d, DelayEffect::Mix, c.mix);
        skipFirstBlock(*d);

        const auto out = renderImpulse(*d, 1000);
        // Sample 0 carries the dry impulse alone and sample 480, which is 10 ms, the first echo
        // alone, so the two gains can be read separately.
        EXPECT_FLOAT_EQ(out.getSample(0, 0), c.dry) << c.mix;
        EXPECT_FLOAT_EQ(out.getSample(0, 480), c.wet) << c.mix;
    }
}

TEST(DelayEffect, TheFirstBlockPassesDryWhateverTheMix)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);
    set(*d, DelayEffect::Mix, 1.0f);

    auto in = juce::AudioSampleBuffer(2, blockSize);

    // The channel number shifts the phase of the sine, so the two channels differ and an exchange
    // of left and right would be noticed.
    for (int i = 0; i < blockSize; ++i)
        for (int c = 0; c < 2; ++c)
            in.setSample(c, i, std::sin(0.05f * (float) i + (float) c));

    // The effect gets a copy, since it overwrites its buffer and the untouched input is needed for
    // the comparison and for the second block.
    auto first = in;
    d->applyEffect(first, 0, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ(first.getSample(c, i), in.getSample(c, i));

    auto second = in;
    d->applyEffect(second, 0, blockSize);
    EXPECT_FLOAT_EQ(second.getSample(0, 0), 0.0f); // wet only: the line is still empty
}

TEST(DelayEffect, TempoChangesUpdateSyncedTimesAndSwitchingSyncOffKeepsThem)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);

    // The new tempo reaches the effect without any attribute being written. Half the tempo doubles
    // both times, from 16000 to 32000 and from 24000 to 48000 samples.
    mc.setHostBpm(60.0);
    EXPECT_EQ(d->getDelaySamples(0), 32000); // 1/4T at 60 bpm: 666.67 ms
    EXPECT_EQ(d->getDelaySamples(1), 48000); // 1/4 at 60 bpm: 1 s

    set(*d, DelayEffect::TempoSync, 0.0f);
    // Switching off changes the meaning of the attribute, not the sound: it now reads the
    // milliseconds that were in effect at 60 bpm, and the delay in samples stays the same.
    EXPECT_NEAR(d->getAttribute(DelayEffect::DelayTimeLeft), 2000.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(d->getAttribute(DelayEffect::DelayTimeRight), 1000.0f, 1e-3f);
    EXPECT_EQ(d->getDelaySamples(1), 48000);

    // Off sync, tempo changes leave the times alone.
    mc.setHostBpm(90.0);
    EXPECT_NEAR(d->getAttribute(DelayEffect::DelayTimeRight), 1000.0f, 1e-3f);
    EXPECT_EQ(d->getDelaySamples(1), 48000);

    // Back on sync the indices come back at the new tempo: 1/4 at 90 bpm = 666.67 ms.
    set(*d, DelayEffect::TempoSync, 1.0f);
    // The attribute reads as an index again, 5 and not 1000, and the delay follows the 90 bpm set
    // while sync was off: 666.67 ms * 48 = 32000.
    EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::DelayTimeRight), 5.0f);
    EXPECT_EQ(d->getDelaySamples(1), 32000);
}

TEST(DelayEffect, TempoSyncIsOnOnlyForExactlyOne)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);

    // Neither a threshold at 0.5 nor a test for non-zero would pass here, as 0.99 and 2 both count
    // as off. The attribute reads back 0, not the number that was written.
    for (float v : { 0.5f, 0.99f, 2.0f, 0.0f })
    {
        set(*d, DelayEffect::TempoSync, v);
        EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::TempoSync), 0.0f) << v;
    }

    set(*d, DelayEffect::TempoSync, 1.0f);
    EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::TempoSync), 1.0f);
}

TEST(DelayEffect, IndicesPastTheTableAreReadAsMillisecondsTogetherWithTheOtherIndex)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);

    // 250 is taken as 250 ms: 1/8 at 120 bpm. The right index 5 becomes 5 ms: the shortest, 1/64T.
    set(*d, DelayEffect::DelayTimeLeft, 250.0f);
    // Writing one time outside the table converts both sides, so the right index changes although
    // nobody set it. Code that keeps its own copy of these attributes has to read both again.
    EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::DelayTimeLeft), 8.0f);
    EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::DelayTimeRight), 18.0f);
    EXPECT_EQ(d->getDelaySamples(0), 12000);
    EXPECT_EQ(d->getDelaySamples(1), 1000); // 1/64T at 120 bpm = 20.83 ms

    // The index is the truncated value.
    set(*d, DelayEffect::DelayTimeRight, 2.9f);
    // 2.9 lies within the table and counts as an index, so it is cut to 2 rather than rounded to 3
    // or taken as milliseconds.
    EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::DelayTimeRight), 2.0f);
}

TEST(DelayEffect, NegativeOrInvalidTempoIndicesBecomeTheFirstEntry)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);

    // Converting NaN, an infinity or a float beyond the int range to int is undefined in C++, so
    // such values have to be caught before the cast. The plain -3 checks that ordinary negatives
    // end at the same entry.
    for (float v : { -3.0f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        set(*d, DelayEffect::DelayTimeLeft, v);
        EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::DelayTimeLeft), 0.0f) << v;

        // 1/1 at 120 bpm is 2 s, longer than the line: limited to its last sample.
        EXPECT_EQ(d->getDelaySamples(0), DelayEffect::lineCapacity - 1) << v;
    }

    // A huge index is read as milliseconds, not as a wrapped integer: no entry is near, so a quarter.
    set(*d, DelayEffect::DelayTimeLeft, 3.0e9f);
    // 3e9 is larger than the greatest 32-bit int, 2147483647, so the range has to be checked while
    // the value is still a float.
    EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::DelayTimeLeft), 5.0f);
}

TEST(DelayEffect, MillisecondTimesAreTruncatedToSamplesAndLimitedToTheLine)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);
    set(*d, DelayEffect::TempoSync, 0.0f);

    // The order of the rows matters because one effect runs through them all: the NaN row expects
    // 65535 as that is what the 5000 ms row before it left. 10.01 ms is 480.48 samples and is cut
    // to 480.
    const std::pair<float, int> cases[] = { { 10.0f, 480 }, { 10.01f, 480 }, { 0.0f, 0 }, { -50.0f, 0 },
                                            { 5000.0f, 65535 },
                                            // No number keeps the last time.
                                            { std::numeric_limits<float>::quiet_NaN(), 65535 } };

    for (auto [ms, samples] : cases)
    {
        set(*d, DelayEffect::DelayTimeLeft, ms);
        EXPECT_EQ(d->getDelaySamples(0), samples) << ms;
    }
}

TEST(DelayEffect, FilterFrequenciesAreStoredButDoNotChangeTheSound)
{
    // Each call builds a new controller and effect, so both renderings start from empty lines and
    // differ in nothing but the two frequencies.
    auto render = [](float lowPass, float hiPass)
    {
        ModuleTestController mc;
        auto d = createDelay(mc);
        set(*d, DelayEffect::TempoSync, 0.0f);
        set(*d, DelayEffect::DelayTimeLeft, 5.0f);
        set(*d, DelayEffect::DelayTimeRight, 7.0f);
        set(*d, DelayEffect::LowPassFreq, lowPass);
        set(*d, DelayEffect::HiPassFreq, hiPass);
        EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::LowPassFreq), lowPass);
        EXPECT_FLOAT_EQ(d->getAttribute(DelayEffect::HiPassFreq), hiPass);
        skipFirstBlock(*d);
        return renderImpulse(*d, 2048);
    };

    // The delays of 240 and 336 samples repeat several times within 2048 samples at the initial
    // feedback of 0.3. Filtering inside the feedback loop would therefore show up as well, and the
    // samples have to match exactly.
    const auto a = render(20000.0f, 40.0f);
    const auto b = render(500.0f, 5000.0f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i));
}

TEST(DelayEffect, ClearingTheTailSilencesTheLines)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);
    set(*d, DelayEffect::TempoSync, 0.0f);
    set(*d, DelayEffect::DelayTimeLeft, 10.0f);
    set(*d, DelayEffect::DelayTimeRight, 10.0f);
    set(*d, DelayEffect::FeedbackLeft, 0.9f);
    set(*d, DelayEffect::FeedbackRight, 0.9f);
    skipFirstBlock(*d);

    // The output is ignored; this call is there to load both lines. At a feedback of 0.9 the
    // echoes would still be loud long after the 1000 samples.
    renderImpulse(*d, 1000);
    d->resetEffectState();

    juce::AudioSampleBuffer silence(2, 4096);
    silence.clear();
    // 4096 samples cover eight repeats of the 480-sample delay, so anything left in the lines
    // would come out here. The magnitude has to be exactly 0.
    d->applyEffect(silence, 0, 4096);
    EXPECT_EQ(silence.getMagnitude(0, 4096), 0.0f);

    // The delay is unchanged after the clear.
    EXPECT_EQ(d->getDelaySamples(0), 480);
    const auto out = renderImpulse(*d, 1000);
    EXPECT_FLOAT_EQ(out.getSample(0, 480), 1.0f);
}

TEST(DelayEffect, StateKeepsIndicesOrMillisecondsAsSavedAndMissingKeysRestoreAsZero)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);
    set(*d, DelayEffect::DelayTimeLeft, 8.0f);
    set(*d, DelayEffect::FeedbackRight, 0.7f);
    set(*d, DelayEffect::Mix, 0.25f);

    auto synced = d->exportAsValueTree();
    EXPECT_FLOAT_EQ((float) synced.getProperty("DelayTimeLeft"), 8.0f);
    EXPECT_FLOAT_EQ((float) synced.getProperty("TempoSync"), 1.0f);

    auto restored = createDelay(mc);
    set(*restored, DelayEffect::TempoSync, 0.0f); // the saved switch must come first on restore
    restored->restoreFromValueTree(synced);

    // Compares every attribute, so one that is added without being saved and restored fails here
    // once its value differs between the two effects.
    for (int i = 0; i < DelayEffect::numAttributes; ++i)
        EXPECT_FLOAT_EQ(restored->getAttribute(i), d->getAttribute(i)) << i;

    set(*d, DelayEffect::TempoSync, 0.0f);
    set(*d, DelayEffect::DelayTimeRight, 123.0f);
    auto free = d->exportAsValueTree();
    EXPECT_FLOAT_EQ((float) free.getProperty("DelayTimeRight"), 123.0f);

    restored->restoreFromValueTree(free);
    EXPECT_FLOAT_EQ(restored->getAttribute(DelayEffect::TempoSync), 0.0f);
    EXPECT_FLOAT_EQ(restored->getAttribute(DelayEffect::DelayTimeRight), 123.0f);

    // Copying a ValueTree copies a reference to the same data, so the removals below change free
    // as well. Anything that needs the complete state has to run before this point.
    auto partial = free;
    partial.removeProperty("Mix", nullptr);
    partial.removeProperty("TempoSync", nullptr);
    partial.removeProperty("DelayTimeLeft", nullptr);
    restored->restoreFromValueTree(partial);
    // A missing key reads as 0 and not as the default, which for Mix would be 0.5 and for
    // TempoSync 1.
    EXPECT_FLOAT_EQ(restored->getAttribute(DelayEffect::Mix), 0.0f);
    EXPECT_FLOAT_EQ(restored->getAttribute(DelayEffect::TempoSync), 0.0f);
    EXPECT_FLOAT_EQ(restored->getAttribute(DelayEffect::DelayTimeLeft), 0.0f);
    // Without its key TempoSync is off, so the missing time means 0 ms and no delay. With sync on,
    // 0 would be the index of 1/1, the longest note tested here.
    EXPECT_EQ(restored->getDelaySamples(0), 0);
}

TEST(DelayEffect, ASingleChannelRunsThroughTheLeftLine)
{
    ModuleTestController mc;
    auto d = createDelay(mc);
    ASSERT_NE(d, nullptr);
    set(*d, DelayEffect::TempoSync, 0.0f);
    set(*d, DelayEffect::DelayTimeLeft, 1.0f);
    set(*d, DelayEffect::Mix, 1.0f);
    set(*d, DelayEffect::FeedbackLeft, 0.0f);

    juce::AudioSampleBuffer mono(1, blockSize);

    for (int i = 0; i < 4; ++i) // the first block and the 1024-sample crossfade to the new delay
    {
        // Cleared on every pass because the previous output is still in the buffer and would
        // otherwise be fed back in as input.
        mono.clear();
        d->applyEffect(mono, 0, blockSize);
    }

    mono.clear();
    mono.setSample(0, 0, 1.0f);
    d->applyEffect(mono, 0, blockSize);

    // With Mix 1 the dry impulse is gone from sample 0, and 1 ms * 48 puts the echo at sample 48.
    // The left time and feedback are the ones that apply to a single channel.
    EXPECT_FLOAT_EQ(mono.getSample(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(mono.getSample(0, 48), 1.0f);
}
