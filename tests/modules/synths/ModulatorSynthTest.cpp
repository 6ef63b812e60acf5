/*
 * Sends events to generators in a root chain and checks the resulting samples, voice counts and
 * module state. Most tests build a Rig, call render() and compare single samples with values
 * worked out by hand. A probe voice gives a constant signal: channel 0 shows its gain and channel
 * 1 its pitch factor, so sounding voices simply add up. Voices live on between render() calls, so
 * a later step depends on the earlier ones, and a note-off needs the event id of its note-on. The
 * clock test and the last test go through the controller's audio processing instead.
 */
#include <gtest/gtest.h>

#include "controller/BlockSizeAdapter.h"
#include "controller/ControllerTestHelpers.h"
#include "modules/synths/TestSynthFixtures.h"

#include <atomic>
#include <chrono>
#include <numeric>
#include <optional>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A root chain with one probe generator, prepared. */
struct Rig : public ProbeRig
{
    explicit Rig(int numVoices = 8) : ProbeRig(numVoices, sampleRate, blockSize) {}
};
} // namespace

TEST(ModulatorSynth, NoteOnsWhileAnotherThreadReplacesTheSoundsNeverReadAChangingList)
{
    Rig rig;
    std::atomic<bool> replacing { true };

    std::thread loader([&] {
        for (int i = 0; i < 3000; ++i)
        {
            // Until both sounds are back, the rendering thread can meet a list with no sound, one
            // or two, and must cope with each.
            rig.synth->clearSounds();
            rig.synth->addSound(new AllNotes());
            rig.synth->addSound(new AllNotes());
        }

        replacing = false;
    });

    uint16_t id = 1;

    while (replacing.load())
    {
        // The note ends in the block it starts in, so no voices pile up and the final count sees
        // only the last note.
        rig.render({ noteOn(60, 100, 0, id), noteOff(60, 32, id) });
        ++id;
    }

    // A std::thread must be joined before it is destroyed, and the checks below need a list that
    // no longer changes.
    loader.join();
    EXPECT_EQ(rig.synth->getNumSounds(), 2);
    rig.render({ noteOn(62, 100, 0, ++id) });
    EXPECT_EQ(rig.synth->getNumActiveVoices(), 2); // one voice for each sound
}

TEST(ModulatorSynth, ChildProcessorsAreMidiGainPitchAndEffectChains)
{
    Rig rig;
    auto s = rig.synth;
    EXPECT_EQ(s->getNumChildProcessors(), 4);
    EXPECT_NE(dynamic_cast<MidiProcessorChain*>(s->getChildProcessor(0)), nullptr);
    EXPECT_EQ(s->getChildProcessor(1), s->getGainChain());
    EXPECT_EQ(s->getChildProcessor(2), s->getPitchChain());
    EXPECT_NE(dynamic_cast<EffectProcessorChain*>(s->getChildProcessor(3)), nullptr);
    EXPECT_EQ(s->getGainChain()->getMode(), Modulation::GainMode);
    EXPECT_EQ(s->getPitchChain()->getMode(), Modulation::PitchMode);
    EXPECT_EQ(Processor::getParentSynth(s->getGainChain()), s);
    // The chain knows its owner through the SoundGeneratorSeam base, so the pointer is converted
    // to that type for the comparison.
    EXPECT_EQ(s->getMidiChain()->getOwnerSynth(), static_cast<SoundGeneratorSeam*>(s));

    // The root holds the generator after its own four internal chains.
    EXPECT_EQ(rig.mc.root.getNumChildProcessors(), 5);
    EXPECT_EQ(rig.mc.root.getChildProcessor(4), s);
    EXPECT_EQ(rig.mc.root.getType(), juce::Identifier("SynthChain"));
}

TEST(ModulatorSynth, NotesStartVoicesAtTheirSampleAndVelocityShapesTheGain)
{
    Rig rig;
    auto vel = rig.addGain(new VelocityMod(&rig.mc, "Velocity", 8, Modulation::GainMode));

    auto out = rig.render({ noteOn(60, 127, 16, 1), noteOn(64, 64, 40, 2) });
    EXPECT_EQ(out.getSample(0, 15), 0.0f);
    EXPECT_FLOAT_EQ(out.getSample(0, 16), 1.0f);
    EXPECT_FLOAT_EQ(out.getSample(0, 39), 1.0f);
    // Both voices add up: 127/127 from the first and 64/127 from the second, about 1.504.
    EXPECT_FLOAT_EQ(out.getSample(0, 40), 1.0f + 64.0f / 127.0f);
    EXPECT_EQ(rig.synth->getNumActiveVoices(), 2);
    EXPECT_EQ(rig.mc.root.getNumActiveVoices(), 2);

    // Half intensity: 1 - i + i * v.
    vel->setIntensity(0.5f);
    rig.render({ noteOff(60, 0, 1), noteOff(64, 0, 2) });
    EXPECT_FALSE(rig.mc.root.areVoicesActive()) << "without envelopes a note-off ends the voice";
    out = rig.render({ noteOn(60, 64, 0, 3) });
    // The velocity part is 64/127, so the gain is 0.5 + 0.252, about 0.752.
    EXPECT_FLOAT_EQ(out.getSample(0, 10), 0.5f + 0.5f * 64.0f / 127.0f);
}

TEST(ModulatorSynth, EnvelopeValuesComeOncePerEightSamplesAndRampBetween)
{
    Rig rig;
    // The last two arguments are the steps of attack and release: four steps up give 0.25 each,
    // two steps down give 0.5 each.
    rig.addGain(new LinearEnvelope(&rig.mc, "Env", 8, Modulation::GainMode, 4, 2));

    auto out = rig.render({ noteOn(60, 127, 0, 1) });
    // Control values 0.25, 0.5, 0.75, 1: the first is held, then each ramp starts at the previous
    // value and arrives at its own where the next ramp begins.
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(out.getSample(0, 7), 0.25f);
    EXPECT_FLOAT_EQ(out.getSample(0, 8), 0.25f);
    // Sample 12 is halfway through the ramp from 0.25 to 0.5 that covers samples 8 to 15.
    EXPECT_FLOAT_EQ(out.getSample(0, 12), 0.375f);
    EXPECT_FLOAT_EQ(out.getSample(0, 16), 0.5f);
    // Seven eighths of the way from 0.75 to 1: 0.75 + 0.25 * 7 / 8.
    EXPECT_FLOAT_EQ(out.getSample(0, 31), 0.96875f);
    EXPECT_FLOAT_EQ(out.getSample(0, 32), 1.0f);
    EXPECT_FLOAT_EQ(out.getSample(0, 63), 1.0f);

    // Release over two steps: 0.5 then 0; the voice ends when the envelope does.
    out = rig.render({ noteOff(60, 0, 1) });
    EXPECT_FLOAT_EQ(out.getSample(0, 4), 0.75f);
    EXPECT_FLOAT_EQ(out.getSample(0, 8), 0.5f);
    // The second release ramp falls from 0.5 at sample 8 towards 0 at sample 16, so one eighth of
    // 0.5 is left here.
    EXPECT_FLOAT_EQ(out.getSample(0, 15), 0.0625f);
    EXPECT_FALSE(rig.synth->areVoicesActive());
    EXPECT_EQ(out.getSample(0, 40), 0.0f);
}

TEST(ModulatorSynth, PitchChainSetsTheVoicesPitchFactor)
{
    struct Case
    {
        float value;
        float intensity;
        bool bipolar;
        float expectedFactor;
    };

    // The factor is 2 to the power of the modulation in octaves. Unipolar 1 gives 2, bipolar 0
    // counts as -1 and gives 0.5, and bipolar 0.5 is the centre and gives 1. An intensity of 7/12
    // is seven semitones.
    for (auto c : { Case { 1.0f, 1.0f, false, 2.0f }, Case { 0.0f, 1.0f, true, 0.5f }, Case { 1.0f, 7.0f / 12.0f, false, std::exp2(7.0f / 12.0f) },
                    Case { 0.5f, 1.0f, true, 1.0f } })
    {
        Rig rig;
        auto m = rig.addPitch(new FixedMod(&rig.mc, "Pitch", 8, Modulation::PitchMode, c.value));
        m->setIntensity(c.intensity);
        m->setIsBipolar(c.bipolar);

        auto out = rig.render({ noteOn(60, 100, 0, 1) });
        EXPECT_NEAR(out.getSample(1, 20), c.expectedFactor, 1.0e-5f) << c.value << " " << c.intensity;
        // The pitch modulator must leave the gain channel alone.
        EXPECT_FLOAT_EQ(out.getSample(0, 20), 1.0f);
    }
}

TEST(ModulatorSynth, VoiceLimitKillsTheOldestVoiceWithAFade)
{
    Rig rig;
    rig.synth->setVoiceLimit(2);
    rig.synth->setKillFadeTime(1.0); // 48 samples

    rig.render({ noteOn(60, 100, 0, 1), noteOn(62, 100, 0, 2) });
    // The block is longer than the 48-sample fade, so one call shows both the fade and the level
    // after it.
    auto out = rig.render({ noteOn(64, 100, 0, 3) }, 128);

    // Three voices sound while the oldest fades out over 48 samples.
    EXPECT_NEAR(out.getSample(0, 0), 2.0f + 47.0f / 48.0f, 1.0e-4f);
    // The fade moves before the first sample is written: sample 0 has 47/48 left, and sample 23
    // has 24/48.
    EXPECT_NEAR(out.getSample(0, 23), 2.0f + 24.0f / 48.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ(out.getSample(0, 100), 2.0f);
    EXPECT_EQ(rig.synth->getNumActiveVoices(), 2);

    for (int i = 0; i < rig.synth->getNumVoices(); ++i)
        if (auto v = rig.synth->getVoice(i); v->isActive())
            EXPECT_NE(v->getCurrentlyPlayingNote(), 60);
}

TEST(ModulatorSynth, KillAllVoicesFadesAndResetAllStopsAtOnce)
{
    Rig rig;
    rig.synth->setKillFadeTime(0.5); // 24 samples
    rig.render({ noteOn(60, 100, 0, 1), noteOn(67, 100, 0, 2) });

    rig.mc.root.killAllVoices();
    // The kill only starts a fade, which needs rendering to progress, so the voices still count as
    // active here.
    EXPECT_TRUE(rig.mc.root.areVoicesActive());
    auto out = rig.render({});
    // After twelve of 24 steps each of the two voices is at half level, which adds up to 1.0.
    EXPECT_NEAR(out.getSample(0, 11), 2.0f * 12.0f / 24.0f, 1.0e-4f);
    EXPECT_EQ(out.getSample(0, 30), 0.0f);
    EXPECT_FALSE(rig.mc.root.areVoicesActive());

    rig.render({ noteOn(60, 100, 0, 3) });
    // Unlike the kill above, this ends the voices without a block being rendered.
    rig.mc.root.resetAllVoices();
    EXPECT_FALSE(rig.mc.root.areVoicesActive());
    out = rig.render({});
    EXPECT_EQ(out.getMagnitude(0, 0, 64), 0.0f);
}

TEST(ModulatorSynth, VoiceLimitRules)
{
    struct Case
    {
        int request, multiplier, nominal, effective;
    };

    // The request is limited to 2 to 256, which gives the nominal value. The multiplier then
    // divides it, so 64 with 4 gives 16. Small results are held up: 20 with 4 gives 8 instead of
    // 5, and 8 with 8 stays 8. A multiplier of 3 leaves 100 as it is.
    for (auto c : { Case { 1, 1, 2, 2 }, Case { -5, 2, 2, 2 }, Case { 300, 1, 256, 256 }, Case { 16, 2, 16, 8 }, Case { 64, 4, 64, 16 },
                    Case { 64, 8, 64, 8 }, Case { 100, 3, 100, 100 }, Case { 8, 8, 8, 8 }, Case { 20, 4, 20, 8 } })
    {
        RootController mc;
        ProbeSynth s(&mc, "S", 4);
        s.setVoiceAmountMultiplier(c.multiplier);
        s.setVoiceLimit(c.request);
        EXPECT_EQ(s.getVoiceLimit(), c.nominal) << c.request << " x" << c.multiplier;
        EXPECT_EQ(s.getEffectiveVoiceLimit(), c.effective) << c.request << " x" << c.multiplier;
    }
}

TEST(ModulatorSynth, NoteOffReleasesOnlyTheMatchingEventIdAndSustainHolds)
{
    Rig rig;
    rig.render({ noteOn(60, 100, 0, 1), noteOn(60, 100, 0, 2) });
    // The second note-on of the same note kills the first (retrigger), so only one stays.
    rig.synth->shouldKillRetriggeredNote = false;
    rig.render({ noteOn(62, 100, 0, 3) });
    // The held note 60 is part of this baseline. The count must be settled by now, since a voice
    // that finished a fade later would lower it too.
    const int before = rig.synth->getNumActiveVoices();

    rig.render({ noteOff(62, 0, 99) });
    EXPECT_EQ(rig.synth->getNumActiveVoices(), before) << "a foreign event id releases nothing";
    // Note and event id match here; only the last argument, the channel, differs.
    rig.render({ noteOff(62, 0, 3, 2) });
    EXPECT_EQ(rig.synth->getNumActiveVoices(), before) << "another channel releases nothing";

    MivoEvent pedal(juce::MidiMessage::controllerEvent(1, 64, 127));
    // The pedal comes at sample 0 and the note-off at sample 8. In the reverse order the key would
    // be released before the pedal could hold it.
    rig.render({ pedal, noteOff(62, 8, 3) });
    EXPECT_EQ(rig.synth->getNumActiveVoices(), before) << "sustain holds the released key";

    MivoEvent pedalUp(juce::MidiMessage::controllerEvent(1, 64, 0));
    rig.render({ pedalUp });
    // Lifting the pedal releases the held key without a second note-off.
    EXPECT_EQ(rig.synth->getNumActiveVoices(), before - 1);
}

TEST(ModulatorSynth, KillVoicesOfNoteFlagsOnlyThatNote)
{
    Rig rig;
    // 0.1 ms is under five samples, so the killed voice is gone after the single block rendered
    // below.
    rig.synth->setKillFadeTime(0.1);
    rig.render({ noteOn(60, 100, 0, 1), noteOn(61, 100, 0, 2) });
    rig.synth->killVoicesOfNote(60);
    rig.render({});
    ASSERT_EQ(rig.synth->getNumActiveVoices(), 1);
    EXPECT_EQ(rig.synth->getLastStartedVoice()->getCurrentlyPlayingNote(), 61);
}

TEST(ModulatorSynth, GainBalanceAndBypass)
{
    Rig rig;
    rig.synth->setAttribute(ModulatorSynth::Gain, 0.5f, juce::dontSendNotification);
    rig.synth->setAttribute(ModulatorSynth::Balance, 50.0f, juce::dontSendNotification);
    auto out = rig.render({ noteOn(60, 100, 0, 1) });
    // A balance of 50 halves the left channel, so a gain of 0.5 comes out as 0.25.
    EXPECT_FLOAT_EQ(out.getSample(0, 10), 0.25f);
    EXPECT_FLOAT_EQ(rig.synth->getDisplayValues().outL, 0.25f);

    rig.synth->setBypassed(true);
    // Two blocks of 512 samples, about 21 ms, give the bypass fade time to finish.
    rig.render({}, 512);
    rig.render({}, 512);
    EXPECT_FALSE(rig.synth->areVoicesActive()) << "bypass fades the voices out";
    // A bypassed generator must stay silent for new notes too, not just fade out the old ones.
    out = rig.render({ noteOn(64, 100, 0, 2) });
    EXPECT_EQ(out.getMagnitude(0, 0, 64), 0.0f);
}

TEST(ModulatorSynth, StateRoundTripAndBadValues)
{
    Rig rig;
    rig.synth->setAttribute(ModulatorSynth::Gain, 0.7f, juce::dontSendNotification);
    rig.synth->setAttribute(ModulatorSynth::VoiceLimit, 12.0f, juce::dontSendNotification);
    rig.synth->setAttribute(ModulatorSynth::KillFadeTime, 33.0f, juce::dontSendNotification);
    auto v = rig.synth->exportAsValueTree();
    EXPECT_FLOAT_EQ((float) v["Gain"], 0.7f);
    EXPECT_EQ((int) v["VoiceLimit"], 12);
    EXPECT_TRUE(v.hasProperty("IconColour"));

    // This generator is never added to the root chain; it only takes over the exported state.
    ProbeSynth other(&rig.mc, "Probe", 4);
    other.restoreFromValueTree(v);
    EXPECT_FLOAT_EQ(other.getGain(), 0.7f);
    EXPECT_EQ(other.getVoiceLimit(), 12);
    EXPECT_DOUBLE_EQ(other.getKillFadeTime(), 33.0);

    v.setProperty("Gain", "not a number", nullptr);
    v.setProperty("KillFadeTime", -1.0e300, nullptr);
    other.restoreFromValueTree(v);
    // Text that is no number reads as 0 in JUCE, so the gain becomes 0 and does not keep the
    // earlier 0.7.
    EXPECT_FLOAT_EQ(other.getGain(), 0.0f);
    // The huge negative time ends at the lower limit of 0.
    EXPECT_DOUBLE_EQ(other.getKillFadeTime(), 0.0);
}

TEST(ModulatorSynth, TimerSlots)
{
    Rig rig;
    auto s = rig.synth;
    EXPECT_EQ(s->getFreeTimerSlot(), 0);
    // A slot index out of range reads as an interval of 0, the same as a stopped timer.
    EXPECT_EQ(s->getTimerInterval(-1), 0.0);

    s->startSynthTimer(0, 0.001, 0);
    EXPECT_EQ(s->getTimerInterval(0), 0.0) << "too short: ignored";

    s->startSynthTimer(0, 0.01, 0);
    EXPECT_EQ(s->getTimerInterval(0), 0.01);
    EXPECT_EQ(s->getFreeTimerSlot(), 1);

    int timers = 0;
    for (int b = 0; b < 4; ++b)
    {
        rig.render({}, 512);
        // The generator's event buffer still holds the events of the last block after rendering,
        // which is how the inserted ticks can be counted.
        for (const auto& e : s->getEventBuffer())
            if (e.isTimerEvent())
            {
                ++timers;
                // Timer events fall on the eight-sample grid; the tick at 480 samples does so
                // exactly.
                EXPECT_EQ(e.getTimestamp() % 8, 0);
                EXPECT_EQ(e.getChannel(), 0);
            }
    }
    // Uptime does not advance without the controller's audio path: the first block emits the
    // due ticks up to its end (10 ms = 480 samples into the first block).
    EXPECT_GE(timers, 1);

    s->stopSynthTimer(0);
    EXPECT_EQ(s->getFreeTimerSlot(), 0);
}

namespace
{
/** A root controller whose host plays at a fixed tempo from a fixed position. */
struct PlayingController : public RootController
{
    struct Head : public juce::AudioPlayHead
    {
        // Returns a copy of info, so a test must set the position before it renders the block.
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    juce::AudioPlayHead* getHostPlayHead() override { return &head; }
    Head head;
};

std::vector<int> songPositionTimestamps(ModulatorSynth& s)
{
    std::vector<int> result;
    for (const auto& e : s.getEventBuffer())
        if (e.getType() == MivoEvent::Type::SongPosition)
            result.push_back(e.getTimestamp());
    return result;
}
} // namespace

TEST(ModulatorSynth, ClockInsertsSongPositionTicksWhereTheyFallInTheBlock)
{
    ProbeRigOf<PlayingController> rig;
    // This test renders through the controller, so the controller needs the sample rate and block
    // size as well as the probe.
    rig.mc.updateBufferSpecs(sampleRate, blockSize);
    rig.addProbe(8, sampleRate, blockSize);
    auto& head = rig.mc.head.info;
    head.setBpm(120.0); // 24,000 samples per quarter note
    head.setIsPlaying(true);

    // Renders one block that starts at the given song position and returns where its ticks fell.
    // The audio itself is not looked at.
    const auto render = [&](double ppq) {
        head.setPpqPosition(ppq);
        juce::AudioBuffer<float> out(2, blockSize);
        juce::MidiBuffer midi;
        rig.mc.processBlockCommon(out, midi);
        return songPositionTimestamps(*rig.synth);
    };

    struct Case
    {
        int stored;
        double ppq;
        std::vector<int> expected;
    };

    // Sixteenths tick every 6,000 samples, thirty-seconds every 3,000: one block of 512 holds at most one.
    const Case cases[] = {
        { 4095, 0.0, {} }, // off
        { 2, 0.0, { 0 } },
        { 2, 0.25 - 96.0 / 24000.0, { 96 } },
        { 2, 0.26, {} },
        { 3, 0.125 - 500.0 / 24000.0, { 500 } },
        { -2, 4.0 - 8.0 / 24000.0, { 8 } }, // one tick per whole note
        { -2, 2.0, {} },
    };

    // All cases share one rig and jump about in the song, so a tick must follow from the position
    // of its own block and not from the block before.
    for (const auto& c : cases)
    {
        rig.synth->clockSpeed.store(c.stored);
        EXPECT_EQ(render(c.ppq), c.expected) << "stored " << c.stored << " at ppq " << c.ppq;
    }

    head.setIsPlaying(false);
    rig.synth->clockSpeed.store(2);
    EXPECT_TRUE(render(0.0).empty()) << "a stopped transport gives no ticks";
}

TEST(ModulatorSynthChain, UniformVoiceHandlerGivesOneIndexPerNoteAcrossItsGenerators)
{
    Rig rig;
    auto& root = rig.mc.root;
    EXPECT_EQ(root.getUniformVoiceHandler(), nullptr);

    root.setUseUniformVoiceHandler(true);
    auto* h = root.getUniformVoiceHandler();
    ASSERT_NE(h, nullptr);

    // The second generator asking for the same note gets the first one's index.
    EXPECT_EQ(h->getOrAssignVoiceIndex(0), 0);
    EXPECT_EQ(h->getOrAssignVoiceIndex(7), 1);
    EXPECT_EQ(h->getOrAssignVoiceIndex(0), 0);
    h->releaseVoice(0);
    EXPECT_EQ(h->getVoiceIndex(0), -1);
    // Note 7 still holds index 1, which leaves 0 as the lowest gap.
    EXPECT_EQ(h->getOrAssignVoiceIndex(9), 0) << "the lowest free index is reused";

    // Notes 7 and 9 are still active, so 254 more ids, 100 to 353, fill the 256 entries. 5000 is
    // therefore a new id when it is refused.
    for (int id = 100; h->getNumActiveVoices() < UniformVoiceHandler::numEntries; ++id)
        EXPECT_GE(h->getOrAssignVoiceIndex(uint16_t(id)), 0);
    EXPECT_EQ(h->getOrAssignVoiceIndex(5000), -1) << "256 entries";

    UniformVoiceHandler external;
    root.setUseUniformVoiceHandler(true, &external);
    EXPECT_EQ(root.getUniformVoiceHandler(), &external);
    // The root only borrows the external handler, which is destroyed before the rig, so the root
    // has to let go of it here.
    root.setUseUniformVoiceHandler(false);
    EXPECT_EQ(root.getUniformVoiceHandler(), nullptr);
}

TEST(ModulatorSynthChain, MidiChannelFilterDropsDisabledChannels)
{
    Rig rig;
    auto& channels = rig.mc.root.getActiveChannelData();
    // Entries 0 to 15 stand for channels 1 to 16. Entry 16 is no channel of its own and is turned
    // off so that the single entries decide.
    channels[16] = false;
    channels[1] = true; // channel 2

    rig.render({ noteOn(60, 100, 0, 1, 1), noteOn(62, 100, 0, 2, 2) });
    ASSERT_EQ(rig.synth->getNumActiveVoices(), 1);
    EXPECT_EQ(rig.synth->getLastStartedVoice()->getCurrentlyPlayingNote(), 62);
}

TEST(ModulatorSynthChain, ConstrainersAndFactories)
{
    RootController mc;
    auto& root = mc.root;
    auto gainFactory = root.getGainChain()->getFactoryType();
    ASSERT_NE(gainFactory, nullptr);
    EXPECT_NE(gainFactory->getConstrainer(), nullptr);
    EXPECT_FALSE(gainFactory->allowType("Constant")) << "no voice modulators on the container";
    EXPECT_NE(root.getEffectChain()->getFactoryType()->getConstrainer(), nullptr);

    // The catalogue creates containers and groups; a group constrains its children's effects.
    auto f = root.getFactoryType();
    auto group = dynamic_cast<ModulatorSynthGroup*>(f->createProcessor(f->getProcessorTypeIndex("SynthGroup"), "Group"));
    ASSERT_NE(group, nullptr);
    root.getHandler()->add(group, nullptr);
    // A whole container may not be nested in a group.
    EXPECT_FALSE(group->getFactoryType()->allowType("SynthChain"));

    auto child = new ProbeSynth(&mc, "Child", 2);
    group->getHandler()->add(child, nullptr);
    // Read after the child has joined the group, since it is the group that brings the constraint.
    auto fxConstrainer = child->getEffectChain()->getFactoryType()->getConstrainer();
    ASSERT_NE(fxConstrainer, nullptr);
    EXPECT_FALSE(fxConstrainer->allowType("SimpleReverb"));
    EXPECT_TRUE(fxConstrainer->allowType("PolyphonicFilter"));

    auto send = f->createProcessor(f->getProcessorTypeIndex("SendContainer"), "Send");
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(dynamic_cast<SoundGeneratorSeam*>(send)->isSendContainer());
    EXPECT_EQ(send->getVoiceAmount(), 1);
    // It was never added to a chain, so the test still owns it.
    delete send;
}

TEST(ModulatorSynthChain, ASynthJoinsAndLeavesAChainOnAirOnlyUnderTheIteratorLock)
{
    RootController mc;
    mc.root.setIsOnAir(true);
    auto* h = mc.root.getHandler();

    // A loading thread adds and removes while a walker of the tree holds the iterator lock: the
    // list changes only once the walk is over.
    auto* synth = new ProbeSynth(&mc, "Joining", 2);

    for (const bool adding : { true, false })
    {
        // An optional lets the lock be released in the middle of the loop body, before the thread
        // is joined.
        std::optional<ScopedEngineLock> walk;
        walk.emplace(mc, LockHelpers::IteratorLock);
        ASSERT_TRUE(walk->holdsLock());
        std::atomic<bool> changed { false };
        std::thread loader([&] {
            if (adding)
                h->add(synth, nullptr);
            else
                h->remove(synth, false);

            changed = true;
        });
        // Gives the loader time to reach the lock. A slow thread start can only weaken the check,
        // never make it fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(changed.load()) << (adding ? "added" : "removed") << " under a walker";
        EXPECT_EQ(mc.root.getHandler()->getNumProcessors(), adding ? 0 : 1);
        // The lock must go before the join, otherwise both threads would wait for each other.
        walk.reset();
        loader.join();
        EXPECT_EQ(mc.root.getHandler()->getNumProcessors(), adding ? 1 : 0);
    }

    // The removal passed false and so left the generator alive, which makes the test its owner
    // again.
    delete synth;
}

TEST(ModulatorSynthChain, RendersThroughTheControllerAudioPath)
{
    RootController mc;
    auto synth = new ProbeSynth(&mc, "Probe", 8);
    mc.root.getHandler()->add(synth, nullptr);
    synth->getGainChain()->getHandler()->add(new VelocityMod(&mc, "Velocity", 8, Modulation::GainMode), nullptr);

    TestWorker audio(mc, "audio");
    std::vector<float> first, second;

    audio.runHere([&]() {
        mc.getBlockSizeAdapter().prepareToPlay(sampleRate, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (uint8_t) 127), 64);
        mc.getBlockSizeAdapter().process(buffer, midi);
        first.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);

        // Without this the note-on would be sent a second time with the next block.
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOff(1, 60), 128);
        mc.getBlockSizeAdapter().process(buffer, midi);
        second.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
    });

    ASSERT_EQ(first.size(), 256u);
    const float sum = std::accumulate(first.begin(), first.end(), 0.0f) + std::accumulate(second.begin(), second.end(), 0.0f);
    // Without any delay the note sounds for 192 samples of the first block and 128 of the second,
    // 320 in all at level 1. The loose bound leaves room for a later start.
    EXPECT_GT(sum, 100.0f) << "the note sounds through the controller";
    EXPECT_EQ(second.back(), 0.0f) << "the note-off ended it";
    EXPECT_FALSE(mc.root.areVoicesActive());
}
