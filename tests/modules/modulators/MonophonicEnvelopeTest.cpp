#include <gtest/gtest.h>

#include "modules/synths/TestSynthFixtures.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A probe generator whose gain chain holds one monophonic linear envelope (4 attack steps,
    2 release steps); the left output is the sum of the sounding voices' gains. */
struct MonoRig : public ProbeRig
{
    explicit MonoRig(bool retrigger)
    {
        env = addGain(new LinearEnvelope(&mc, "Mono", 8, Modulation::GainMode, 4, 2));
        env->setAttribute(EnvelopeModulator::Monophonic, 1.0f, juce::dontSendNotification);
        env->setAttribute(EnvelopeModulator::Retrigger, retrigger ? 1.0f : 0.0f, juce::dontSendNotification);
    }

    LinearEnvelope* env = nullptr;
};
} // namespace

TEST(MonophonicEnvelope, SharedStateAdvancesOncePerRangeWhateverTheVoiceCount)
{
    MonoRig rig(true);
    auto out = rig.render({ noteOn(60, 127, 0, 1), noteOn(64, 127, 0, 2) });

    // Both voices read the same attack: 0.25 each at the first step, full after four steps.
    // Each control value is reached where the next eight-sample ramp begins.
    EXPECT_FLOAT_EQ(out.getSample(0, 7), 0.5f);
    EXPECT_FLOAT_EQ(out.getSample(0, 16), 1.0f);
    EXPECT_FLOAT_EQ(out.getSample(0, 32), 2.0f);
    EXPECT_EQ(rig.env->getNumPressedKeys(), 2);
}

TEST(MonophonicEnvelope, LegatoKeepsTheEnvelopeAndReleasesWithTheLastKey)
{
    MonoRig rig(false);
    rig.render({ noteOn(60, 127, 0, 1) });

    // A second key joins the sustaining envelope instead of starting it again.
    auto out = rig.render({ noteOn(62, 127, 0, 2) });
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 2.0f);
    EXPECT_EQ(rig.env->getNumPressedKeys(), 2);

    // The first key goes up while the second is held: its voice ends, nothing is released.
    out = rig.render({ noteOff(60, 0, 1) });
    EXPECT_EQ(rig.synth->getNumActiveVoices(), 1);
    EXPECT_FLOAT_EQ(out.getSample(0, 63), 1.0f);
    EXPECT_EQ(rig.env->getNumPressedKeys(), 1);

    // The last key starts the release (two steps) and the voice ends with it.
    out = rig.render({ noteOff(62, 0, 2) });
    EXPECT_FLOAT_EQ(out.getSample(0, 8), 0.5f);
    EXPECT_FLOAT_EQ(out.getSample(0, 16), 0.0f);
    EXPECT_EQ(rig.synth->getNumActiveVoices(), 0);
    EXPECT_EQ(rig.env->getNumPressedKeys(), 0);
}

TEST(MonophonicEnvelope, RetriggerRestartsTheSharedEnvelopeForEveryKey)
{
    MonoRig rig(true);
    rig.render({ noteOn(60, 127, 0, 1) });

    auto out = rig.render({ noteOn(62, 127, 0, 2) });
    // Both voices follow the restarted attack.
    EXPECT_FLOAT_EQ(out.getSample(0, 8), 0.5f);
    EXPECT_FLOAT_EQ(out.getSample(0, 32), 2.0f);
}

TEST(MonophonicEnvelope, AKilledVoiceGivesUpItsKey)
{
    MonoRig rig(false);
    rig.render({ noteOn(60, 127, 0, 1), noteOn(62, 127, 0, 2) });
    ASSERT_EQ(rig.env->getNumPressedKeys(), 2);

    // A voice that is reset without a note-off must not keep the envelope from releasing.
    rig.synth->getVoice(0)->resetVoice();
    EXPECT_EQ(rig.env->getNumPressedKeys(), 1);

    rig.render({ noteOff(62, 0, 2) });
    rig.render({});
    EXPECT_EQ(rig.synth->getNumActiveVoices(), 0);
    EXPECT_FALSE(rig.env->isPlaying(0));
}
