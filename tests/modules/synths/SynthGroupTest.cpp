/*
 * Renders a synth group with two probe generators, a and b, and checks the samples and the voice
 * counts of the group and its children. A probe voice writes 1 on the left and its pitch factor on
 * the right, so the output reads as a sum: 2 on the left means both children sound at full gain, 1
 * means a single one does. Modulators are added to a new GroupRig before its first note. Voices
 * live on from one render() to the next on the same rig, so the order of the calls is part of each
 * scenario.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "modules/synths/GroupFixtures.h"

using namespace mivo;
using namespace mivo::test;

TEST(SynthGroup, ANoteStartsOneGroupVoiceThatRendersAVoiceOfEveryChild)
{
    GroupRig rig;
    // The note starts at sample 16 of the block, so sample 15 is the last silent one and 16 the
    // first that sounds.
    auto out = rig.render({ noteOn(60, 100, 16, 1) });

    EXPECT_EQ(rig.group->getNumActiveVoices(), 1);
    EXPECT_EQ(rig.a->getNumActiveVoices(), 1);
    EXPECT_EQ(rig.b->getNumActiveVoices(), 1);
    ASSERT_NE(rig.groupVoice(0), nullptr);
    EXPECT_EQ(rig.groupVoice(0)->getNumChildVoices(), 2);

    // Nothing before the note; both probes (1 on the left, pitch 1 on the right) after it.
    EXPECT_FLOAT_EQ(out.getSample(0, 15), 0.0f);
    EXPECT_FLOAT_EQ(out.getSample(0, 16), 2.0f);
    EXPECT_FLOAT_EQ(out.getSample(1, 63), 2.0f);

    // The children are rendered by the group only, not a second time by themselves.
    auto next = rig.render({});
    // Children that also rendered themselves would double the sum to 4.
    EXPECT_FLOAT_EQ(next.getSample(0, 0), 2.0f);
}

TEST(SynthGroup, GroupGainAndPitchApplyOnTopOfTheChildren)
{
    struct Case
    {
        const char* what;
        // Any value from 0 up adds a modulator, so 0 would be a real setting and only a negative
        // one means none.
        float groupGain, childAGain, groupPitch, childAPitch; // voice-start values, -1: no modulator
        // Sums over both children. Group and child gain: (1 x 0.5 + 1) x 0.5 = 0.75. Group and
        // child pitch: A has 2 x 2 = 4 and B has 2, together 6 on the right, while the left stays
        // at 2.
        float left, right;
    };

    // The probes write 1 on the left and their pitch factor on the right; gain scales both.
    // A pitch value of 1 (unipolar, intensity 1) is one octave: factor 2.
    for (auto c : { Case { "group gain", 0.5f, -1.0f, -1.0f, -1.0f, 1.0f, 1.0f },
                    Case { "group and child gain", 0.5f, 0.5f, -1.0f, -1.0f, 0.75f, 0.75f },
                    Case { "group pitch", -1.0f, -1.0f, 1.0f, -1.0f, 2.0f, 4.0f },
                    Case { "group and child pitch", -1.0f, -1.0f, 1.0f, 1.0f, 2.0f, 6.0f } })
    {
        // A new rig for each case, so that no modulator or voice of the case before is left.
        GroupRig rig;

        if (c.groupGain >= 0.0f)
            rig.addTo(rig.group->getGainChain(), new FixedMod(&rig.mc, "GG", 4, Modulation::GainMode, c.groupGain));
        if (c.childAGain >= 0.0f)
            rig.addTo(rig.a->getGainChain(), new FixedMod(&rig.mc, "AG", 4, Modulation::GainMode, c.childAGain));
        if (c.groupPitch >= 0.0f)
            rig.addTo(rig.group->getPitchChain(), new FixedMod(&rig.mc, "GP", 4, Modulation::PitchMode, c.groupPitch))->setIntensity(1.0f);
        if (c.childAPitch >= 0.0f)
            rig.addTo(rig.a->getPitchChain(), new FixedMod(&rig.mc, "AP", 4, Modulation::PitchMode, c.childAPitch))->setIntensity(1.0f);

        auto out = rig.render({ noteOn(60, 100, 0, 1) });
        EXPECT_NEAR(out.getSample(0, 40), c.left, 1.0e-5f) << c.what;
        EXPECT_NEAR(out.getSample(1, 40), c.right, 1.0e-5f) << c.what;
    }
}

TEST(SynthGroup, TimeVariantGroupPitchReachesEveryChildVoiceSampleBySample)
{
    // The same stepped LFO once in a plain generator's pitch chain and once in the group's.
    ProbeRig single(8, 48000.0, 256);
    auto lfo = single.addPitch(new SteppedLfo(&single.mc, "Lfo", Modulation::PitchMode));
    lfo->table = { 0.0f, 0.25f, 1.0f, 0.5f };
    lfo->setIntensity(1.0f);

    GroupRig rig;
    auto groupLfo = rig.addTo(rig.group->getPitchChain(), new SteppedLfo(&rig.mc, "Lfo", Modulation::PitchMode));
    groupLfo->table = lfo->table;
    groupLfo->setIntensity(1.0f);

    // Renders both rigs with the same events and block length, so the two LFOs advance in step and
    // can be compared sample by sample.
    auto check = [&](std::initializer_list<MivoEvent> events, bool mustVary) {
        auto expected = single.render(events, 64);
        auto out = rig.render(events, 64);
        bool varies = false;

        for (int i = 0; i < 64; ++i)
        {
            // Two children with the same pitch add up to twice the single generator. A failed
            // ASSERT leaves only this lambda, not the whole test.
            ASSERT_NEAR(out.getSample(1, i), 2.0f * expected.getSample(1, i), 1.0e-5f) << i;
            // Without this check a pitch that stands still would pass the comparison and prove
            // nothing about single samples.
            varies = varies || std::abs(expected.getSample(1, i) - expected.getSample(1, 0)) > 1.0e-3f;
        }

        EXPECT_TRUE(varies || ! mustVary) << "the test needs a moving pitch";
    };

    check({ noteOn(60, 100, 0, 1) }, false);

    // A block of 64 samples has 8 control steps, enough to run through the four table values
    // twice.
    for (int block = 0; block < 3; ++block)
        check({}, true);
}

TEST(SynthGroup, TheGroupVoiceLastsAsLongAsItsLongestChildRelease)
{
    GroupRig rig;
    rig.addTo(rig.a->getGainChain(), new LinearEnvelope(&rig.mc, "Env", 4, Modulation::GainMode, 1, 40));

    rig.render({ noteOn(60, 100, 0, 1) });
    // The note-off is at sample 0, so this block already uses 64 of the 320 release samples.
    rig.render({ noteOff(60, 0, 1) });

    // B has no envelope and ends at the note-off; A releases over 40 x 8 samples.
    EXPECT_EQ(rig.b->getNumActiveVoices(), 0);
    EXPECT_EQ(rig.a->getNumActiveVoices(), 1);
    EXPECT_EQ(rig.group->getNumActiveVoices(), 1);

    const int blocks = rig.renderUntilSilent();
    // The remaining 256 samples are 4 blocks of 64; the limits leave some room around that.
    EXPECT_GE(blocks, 3);
    EXPECT_LE(blocks, 6);
    EXPECT_EQ(rig.a->getNumActiveVoices(), 0);
    EXPECT_EQ(rig.group->getNumActiveVoices(), 0);
}

TEST(SynthGroup, AGroupReleaseEnvelopeKeepsChildrenWithoutEnvelopesSoundingUntilItEnds)
{
    GroupRig rig;
    // The only envelope is in the group's gain chain: the children have none and would end at the
    // note-off by themselves.
    rig.addTo(rig.group->getGainChain(), new LinearEnvelope(&rig.mc, "GroupEnv", 4, Modulation::GainMode, 1, 4));

    rig.render({ noteOn(60, 100, 0, 1) });
    auto out = rig.render({ noteOff(60, 0, 1) });

    // Four control steps (32 samples) of release, falling, then silence and no voices.
    EXPECT_GT(out.getSample(0, 4), 1.0f);
    // The level falls by 0.25 per step of 8 samples. Sample 4 lies in the first step, where the
    // sum is still near 2, and sample 20 in the third; sample 50 is past the end at 32.
    EXPECT_LT(out.getSample(0, 20), out.getSample(0, 4));
    EXPECT_FLOAT_EQ(out.getSample(0, 50), 0.0f);
    EXPECT_EQ(rig.group->getNumActiveVoices(), 0);
    EXPECT_EQ(rig.a->getNumActiveVoices(), 0);
    EXPECT_EQ(rig.b->getNumActiveVoices(), 0);
}

TEST(SynthGroup, AChildVoiceTakenOverForANewNoteIsNotRenderedTwice)
{
    GroupRig rig(4, 1); // one voice per child

    rig.render({ noteOn(60, 100, 0, 1) });
    auto out = rig.render({ noteOn(62, 100, 0, 2) });

    // The single voice of each child moves to the new note. If the older group voice still held it
    // as well, it would be rendered twice and the sum would be 4.
    EXPECT_FLOAT_EQ(out.getSample(0, 10), 2.0f);
    EXPECT_EQ(rig.group->getNumActiveVoices(), 1);
    EXPECT_EQ(rig.a->getVoice(0)->getCurrentlyPlayingNote(), 62);
}

TEST(SynthGroup, KillAndResetReachTheChildVoices)
{
    {
        GroupRig rig;
        rig.render({ noteOn(60, 100, 0, 1), noteOn(64, 100, 0, 2) });
        EXPECT_EQ(rig.group->getNumActiveVoices(), 2);

        rig.mc.root.killAllVoices();
        const int blocks = rig.renderUntilSilent();
        EXPECT_GE(blocks, 10) << "a fade over the kill-fade time (20 ms = 15 blocks of 64)";
        EXPECT_LE(blocks, 20);
        // Counts are not negative, so a sum of 0 means that both children are silent.
        EXPECT_EQ(rig.a->getNumActiveVoices() + rig.b->getNumActiveVoices(), 0);
    }
    {
        GroupRig rig;
        rig.render({ noteOn(60, 100, 0, 1) });
        rig.mc.root.resetAllVoices();
        // Nothing is rendered after the reset, so the voices must end at once, without the fade
        // that killAllVoices() has.
        EXPECT_EQ(rig.group->getNumActiveVoices(), 0);
        EXPECT_EQ(rig.a->getNumActiveVoices() + rig.b->getNumActiveVoices(), 0);
        EXPECT_FALSE(rig.mc.root.areVoicesActive());
    }
}

TEST(SynthGroup, RemovingAChildWhileANotePlaysLeavesTheOtherSounding)
{
    GroupRig rig;
    rig.render({ noteOn(60, 100, 0, 1) });

    rig.group->getHandler()->remove(rig.b);
    // Cleared so that nothing reaches the removed child through the rig.
    rig.b = nullptr;
    pumpMessages(50);

    auto out = rig.render({});
    EXPECT_FLOAT_EQ(out.getSample(0, 10), 1.0f);
    EXPECT_EQ(rig.groupVoice(0)->getNumChildVoices(), 1);

    // A child that replaces its voices (a sampler changing its voice count) is let go as well.
    rig.render({ noteOn(64, 100, 0, 2) });
    // The first note still holds group voice 0, so the new one is in voice 1, with a voice of A
    // only.
    ASSERT_EQ(rig.groupVoice(1)->getNumChildVoices(), 1);
    rig.a->deleteAllVoices();
    // Checked before the next render(), which would otherwise use voices that are already deleted.
    EXPECT_EQ(rig.groupVoice(1)->getNumChildVoices(), 0);
    out = rig.render({});
    EXPECT_FLOAT_EQ(out.getSample(0, 10), 0.0f);
    EXPECT_EQ(rig.group->getNumActiveVoices(), 0);
}

TEST(SynthGroup, HoldsVoiceModulatorsAndEffectsUnlikeAPlainContainer)
{
    GroupRig rig;

    // A plain container refuses envelopes in its gain chain; the group has voices and takes them.
    EXPECT_FALSE(rig.mc.root.getGainChain()->getFactoryType()->allowType("MPEModulator"));
    EXPECT_TRUE(rig.group->getGainChain()->getFactoryType()->allowType("MPEModulator"));
    // No constrainer means that the effect chain has no extra limit on the types it takes.
    EXPECT_EQ(rig.group->getEffectChain()->getFactoryType()->getConstrainer(), nullptr);

    for (auto type : { "SynthChain", "SynthGroup", "GlobalModulatorContainer" })
        EXPECT_FALSE(rig.group->getFactoryType()->allowType(type)) << type;

    EXPECT_EQ(rig.group->getType().toString(), "SynthGroup");
    // The internal chains count as child processors too; the 2 are the children a and b.
    EXPECT_EQ(rig.group->getNumChildProcessors(), ModulatorSynth::numInternalChains + 2);
}
