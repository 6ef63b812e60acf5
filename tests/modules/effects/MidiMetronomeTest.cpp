/*
 * Checks the clicks that a MidiMetronome renders while the MIDI player it is connected to runs.
 * MetronomeRig keeps both on one controller, and its block() advances the player before the
 * metronome renders, since the beat follows from the player's position. Clicks are observed as
 * audio, compared with a recomputed decaying sine, and as a phase increment, 0.2 on the first beat
 * of a bar and 0.1 on the others. Further tests cover the cases that must stay silent, the saved
 * state and real-time use.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "modules/effects/MidiMetronome.h"
#include "modules/midi/PlayerRig.h"

#include <cmath>
#include <map>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A player rig with a metronome (not in the tree) connected to its player. */
struct MetronomeRig : public PlayerRig
{
    // The rig prepares the metronome itself because it is outside the tree. Enabled is off after
    // construction, so without the switch every block would be silent.
    MetronomeRig() : metronome(std::make_unique<MidiMetronome>(&mc, "Metronome"))
    {
        metronome->prepareToPlay(rate, blockSize);
        metronome->connectToPlayer(player);
        metronome->setAttribute(MidiMetronome::Enabled, 1.0f, juce::dontSendNotification);
        // A fixed seed keeps the noise part of the click repeatable.
        metronome->setRandomSeed(7);
    }

    /** An empty sequence of the bars in the signature, added and selected. */
    MivoMidiSequence::Ptr addBars(double bars, double nominator, double denominator)
    {
        MivoMidiSequence::Ptr s = new MivoMidiSequence();
        s->setId("Bars");
        // The track stays empty: the clicks come from the time signature, not from notes.
        s->createEmptyTrack();
        MivoMidiSequence::TimeSignature ts;
        ts.numBars = bars;
        ts.nominator = nominator;
        ts.denominator = denominator;
        s->setTimeSignature(ts);
        player->addSequence(s, true);
        return s;
    }

    /** One block of the player and then the metronome; the metronome's output. */
    juce::AudioBuffer<float> block()
    {
        MivoEventBuffer events;
        // The player goes first so that the metronome sees the position of this block. The events
        // it produces are discarded.
        player->preprocessWholeBlock(events, blockSize);
        juce::AudioBuffer<float> b(2, blockSize);
        // A new buffer is not zeroed, and leftovers would spoil both the silence checks and the
        // sample comparison.
        b.clear();
        metronome->applyEffect(b, 0, blockSize);
        return b;
    }

    /** The phase increment of each click started while the player runs through the blocks. */
    std::map<int, double> clicksOver(int numBlocks)
    {
        std::map<int, double> clicks;
        // -1 is what getCurrentBeat returns without a running player, so beat 0 counts as a change
        // and is recorded.
        int last = -1;

        for (int i = 0; i < numBlocks; ++i)
        {
            block();
            const int beat = metronome->getCurrentBeat();

            // Looks once per block, so a beat must last longer than a block to be noticed. A beat
            // that comes round again replaces its earlier entry.
            if (beat != last && beat >= 0)
                clicks[beat] = metronome->getPhaseIncrement();

            last = beat;
        }

        return clicks;
    }

    // Owned here and, as a member of the derived struct, destroyed before the base with the
    // controller and player it refers to.
    std::unique_ptr<MidiMetronome> metronome;
};

// Demands exact zeros; even a faint remainder of a click counts as sound.
bool isSilent(const juce::AudioBuffer<float>& b)
{
    return b.getMagnitude(0, b.getNumSamples()) == 0.0f;
}
} // namespace

TEST(MidiMetronome, AttributesConvertVolumeAndReadBackTheirDefaults)
{
    PlayerRig rig;
    MidiMetronome m(&rig.mc, "M");
    EXPECT_EQ(m.getType().toString(), "MidiMetronome");
    EXPECT_EQ(m.getDescription(), "A simple metronome that connects to a MIDI player.");
    // 20 x log10(0.25) is -12.0412, close to but not the same as the declared default of -12.
    EXPECT_NEAR(m.getAttribute(MidiMetronome::Volume), -12.0412f, 1.0e-3f) << "a linear 0.25 at construction";
    EXPECT_EQ(m.getAttribute(MidiMetronome::Enabled), 0.0f);
    EXPECT_EQ(m.getAttribute(MidiMetronome::NoiseAmount), 0.5f);
    EXPECT_EQ(m.getDefaultValue(MidiMetronome::Volume), -12.0f);
    EXPECT_EQ(m.getDefaultValue(MidiMetronome::NoiseAmount), 0.5f);
    EXPECT_EQ(m.getDefaultValue(MidiMetronome::Enabled), 0.0f);

    // A row holds the value set and the value read back. Enabled is a switch that is on strictly
    // above 0.5, Volume has a floor of -100 dB, and index 7, which is no parameter, reads 0.
    struct Case
    {
        int index;
        float in, out;
    } cases[] = {
        { MidiMetronome::Enabled, 0.6f, 1.0f }, { MidiMetronome::Enabled, 0.5f, 0.0f },
        { MidiMetronome::Volume, -6.0f, -6.0f }, { MidiMetronome::Volume, -100.0f, -100.0f },
        { MidiMetronome::Volume, -200.0f, -100.0f }, { MidiMetronome::NoiseAmount, 0.25f, 0.25f },
        { 7, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        m.setAttribute(c.index, c.in, juce::dontSendNotification);
        EXPECT_NEAR(m.getAttribute(c.index), c.out, 1.0e-4f) << c.index << " " << c.in;
    }

    // The metronome is never soft-bypassed: bypass leaves it rendering.
    m.setBypassed(true);
    EXPECT_FALSE(m.isSoftBypassed());
    EXPECT_FALSE(m.isFadingOut());
}

TEST(MidiMetronome, FirstBeatOfEveryBarClicksHigher)
{
    struct Case
    {
        double bars, nominator, denominator;
        std::map<int, double> expected;
    };

    std::map<int, double> fourFour, sixEight;

    // Both signatures give 12 beats, 3 x 4 and 2 x 6. High clicks fall on beats 0, 4 and 8 in 4/4
    // and on 0 and 6 in 6/8.
    for (int b = 0; b < 12; ++b)
    {
        fourFour[b] = b % 4 == 0 ? 0.2 : 0.1;
        sixEight[b] = b % 6 == 0 ? 0.2 : 0.1;
    }

    const Case cases[] = { { 3.0, 4.0, 4.0, fourFour }, { 2.0, 6.0, 8.0, sixEight } };

    for (const auto& c : cases)
    {
        MetronomeRig rig;
        auto s = rig.addBars(c.bars, c.nominator, c.denominator);
        // Without looping the beats count up once from 0 to 11, and no second pass can overwrite
        // an entry.
        rig.player->setAttribute(MidiPlayer::LoopEnabled, 0.0f, juce::dontSendNotification);
        rig.player->play(0);

        // 120 BPM: a quarter is 22050 samples.
        const int numBlocks = (int) (s->getLengthInQuarters() * 22050.0 / PlayerRig::blockSize) - 1;
        EXPECT_EQ(rig.clicksOver(numBlocks), c.expected) << c.nominator << "/" << c.denominator;
    }
}

TEST(MidiMetronome, ClickIsADecayingSineMixedWithNoise)
{
    MetronomeRig rig;
    rig.addBars(1.0, 4.0, 4.0);
    rig.player->play(0);

    // Noise 0: the pure sine of the first beat, decaying per sample.
    rig.metronome->setAttribute(MidiMetronome::NoiseAmount, 0.0f, juce::dontSendNotification);
    rig.metronome->setAttribute(MidiMetronome::Volume, -6.0f, juce::dontSendNotification);
    const auto pure = rig.block();
    const float volume = std::pow(10.0f, -6.0f / 20.0f);
    float gain = 1.0f;

    // The envelope is multiplied before it is used, so the first sample already has one step of
    // decay. The phase starts at 0 and moves by 0.2 radians, about 1404 Hz at 44100 samples per
    // second.
    for (int i = 0; i < pure.getNumSamples(); ++i)
    {
        gain *= MidiMetronome::decay;
        const float expected = std::sin(0.2f * (float) i) * gain * volume;
        ASSERT_NEAR(pure.getSample(0, i), expected, 1.0e-4f) << i;
        // Exact equality: both channels carry the same click.
        ASSERT_EQ(pure.getSample(1, i), pure.getSample(0, i));
    }

    // Noise 1: only the noise term, between -0.5 and 0 times the envelope.
    rig.metronome->setAttribute(MidiMetronome::NoiseAmount, 1.0f, juce::dontSendNotification);
    // This block continues the same click, which is why gain runs on from the loop above instead
    // of starting at 1 again.
    const auto noise = rig.block();
    bool anyNegative = false;

    for (int i = 0; i < noise.getNumSamples(); ++i)
    {
        gain *= MidiMetronome::decay;
        ASSERT_LE(noise.getSample(0, i), 0.0f);
        ASSERT_GE(noise.getSample(0, i), -0.5f * gain * volume - 1.0e-6f);
        // Zeros alone would satisfy both bounds, so at least one sample must be really negative.
        anyNegative |= noise.getSample(0, i) < 0.0f;
    }

    EXPECT_TRUE(anyNegative);

    // -100 dB: silent while the envelope runs on.
    rig.metronome->setAttribute(MidiMetronome::Volume, -100.0f, juce::dontSendNotification);
    EXPECT_TRUE(isSilent(rig.block()));
}

TEST(MidiMetronome, NothingWithoutARunningPlayer)
{
    MetronomeRig rig;
    rig.addBars(1.0, 4.0, 4.0);

    // Stopped: beat -1, nothing added.
    EXPECT_EQ(rig.metronome->getCurrentBeat(), -1);
    EXPECT_TRUE(isSilent(rig.block()));

    // Playing clicks; a stop ends the click at once and the next start clicks afresh.
    rig.player->play(0);
    EXPECT_FALSE(isSilent(rig.block()));
    rig.player->stop(0);
    EXPECT_TRUE(isSilent(rig.block()));
    // The stop clears the click itself, not just its output, so nothing is left to ring on after a
    // restart.
    EXPECT_EQ(rig.metronome->getPhaseIncrement(), 0.0);
    rig.player->play(0);
    EXPECT_FALSE(isSilent(rig.block()));

    // Switched off, or with no player, nothing.
    rig.metronome->setAttribute(MidiMetronome::Enabled, 0.0f, juce::dontSendNotification);
    EXPECT_TRUE(isSilent(rig.block()));
    rig.metronome->setAttribute(MidiMetronome::Enabled, 1.0f, juce::dontSendNotification);
    rig.metronome->connectToPlayer(nullptr);
    EXPECT_TRUE(isSilent(rig.block()));

    // A player without a sequence.
    rig.metronome->connectToPlayer(rig.player);
    rig.player->clearSequences();
    // A connected player without a sequence reports the same beat -1 as a stopped one.
    EXPECT_EQ(rig.metronome->getCurrentBeat(), -1);
    EXPECT_TRUE(isSilent(rig.block()));
}

TEST(MidiMetronome, BarWithoutBeatsCountsAsFour)
{
    MetronomeRig rig;
    auto s = rig.addBars(1.0, 4.0, 4.0);

    {
        // The signature is changed in place in a sequence the player already has, hence the write
        // lock. The braces release it before playback starts.
        ReadWriteSpinLock::ScopedWriteLock sl(s->getLock());
        s->getTimeSignaturePtr()->nominator = 0.0;
    }

    rig.player->play(0);
    // Covers four quarters less a block. The high click on beat 0 and the low ones on 1 to 3 are
    // what a regular 4/4 bar gives.
    const auto clicks = rig.clicksOver(4 * 22050 / PlayerRig::blockSize - 1);
    const std::map<int, double> expected { { 0, 0.2 }, { 1, 0.1 }, { 2, 0.1 }, { 3, 0.1 } };
    EXPECT_EQ(clicks, expected);
}

TEST(MidiMetronome, StateNamesItsPlayerAndRestoresOnlyAMidiPlayer)
{
    MetronomeRig rig;
    rig.metronome->setAttribute(MidiMetronome::NoiseAmount, 0.3f, juce::dontSendNotification);
    const auto v = rig.metronome->exportAsValueTree();
    EXPECT_EQ(v["PlayerID"].toString(), "Player");
    EXPECT_EQ((double) v["Enabled"], 1.0);
    // The state holds decibels, not the linear gain.
    EXPECT_NEAR((double) v["Volume"], -12.0412, 1.0e-3);
    EXPECT_NEAR((double) v["NoiseAmount"], 0.3, 1.0e-6);

    MidiMetronome restored(&rig.mc, "Metronome2");
    // The player is found through its id on the same controller, without a call to
    // connectToPlayer.
    restored.restoreFromValueTree(v);
    EXPECT_EQ(restored.getPlayer(), rig.player);
    EXPECT_NEAR(restored.getAttribute(MidiMetronome::NoiseAmount), 0.3f, 1.0e-6f);

    // A module of another kind, or no id at all, leaves it unconnected.
    for (const char* id : { "Probe", "Nothing", "" })
    {
        auto other = v.createCopy();
        other.setProperty("PlayerID", id, nullptr);
        restored.restoreFromValueTree(other);
        EXPECT_EQ(restored.getPlayer(), nullptr) << id;
    }

    // Missing keys restore as 0: a missing "Volume" is 0 dB.
    auto bare = v.createCopy();
    bare.removeProperty("Volume", nullptr);
    bare.removeProperty("Enabled", nullptr);
    restored.restoreFromValueTree(bare);
    // 0 dB is full volume, so a missing key makes the click louder than the construction value,
    // not silent. Enabled at 0 switches it off.
    EXPECT_NEAR(restored.getAttribute(MidiMetronome::Volume), 0.0f, 1.0e-5f);
    EXPECT_EQ(restored.getAttribute(MidiMetronome::Enabled), 0.0f);

    // A deleted player leaves it quiet.
    rig.addBars(1.0, 4.0, 4.0);
    rig.player->play(0);
    rig.synth->getMidiChain()->getHandler()->remove(rig.player);
    // The handler has deleted the player, so the rig's raw pointer must not be used again. The
    // metronome notices the deletion itself; it was not disconnected by hand.
    rig.player = nullptr;
    EXPECT_EQ(rig.metronome->getPlayer(), nullptr);
    juce::AudioBuffer<float> b(2, PlayerRig::blockSize);
    b.clear();
    // Called directly because block() would go through the player pointer, which is now null.
    rig.metronome->applyEffect(b, 0, PlayerRig::blockSize);
    EXPECT_TRUE(isSilent(b));
}

TEST(MidiMetronome, ClicksWithoutAllocatingOrLocking)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard under the sanitizers";

    MetronomeRig rig;
    rig.addBars(2.0, 4.0, 4.0);
    rig.player->play(0);
    // Events and buffer are created before the guard starts, since their allocations would count
    // as violations. For the same reason the loop clears and reuses them instead of calling
    // block(), which builds new ones.
    MivoEventBuffer events;
    juce::AudioBuffer<float> b(2, PlayerRig::blockSize);
    float peak = 0.0f;

    {
        RealtimeGuard guard;

        for (int i = 0; i < 200; ++i)
        {
            events.clear();
            rig.player->preprocessWholeBlock(events, PlayerRig::blockSize);
            b.clear();
            rig.metronome->applyEffect(b, 0, PlayerRig::blockSize);
            peak = juce::jmax(peak, b.getMagnitude(0, PlayerRig::blockSize));
        }

        // A default report stands for no allocation and no lock during the 200 blocks.
        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    // Proves that the guarded blocks really rendered clicks; a silent run could pass the guard
    // without testing much.
    EXPECT_GT(peak, 0.0f);
}
