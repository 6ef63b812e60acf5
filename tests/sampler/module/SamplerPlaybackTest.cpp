/*
 * Plays notes through a sampler and checks the audio and the voice counts that come out. Samples
 * are written with known content: a constant level shows which zone sounds and at what gain, and a
 * ramp shows which frame was read. The usual path is to write the samples, load a map that names
 * them, set attributes, then render blocks with note events. The last two tests go through the
 * controller's own block callback instead, because they depend on a pending all-notes-off request.
 * Note-offs carry the event id of the note-on they end, so ids must stay unique within a rig.
 */
#include "SamplerTestRig.h"

#include "modules/modulators/SimpleEnvelope.h"

using namespace mivo;
using namespace mivo::test;
using S = ModulatorSampler;

TEST (SamplerPlayback, RepeatModesAndOneShotTreatOlderVoicesOfTheNote)
{
    struct Case
    {
        int repeatMode;
        bool oneShot;
        int voicesAfterRepeat;  // after a second note-on of the same key
        int voicesAfterNoteOff; // after the note-off of the first note
    };

    // 0 kills the older voice (a kill fade), 1 releases it, 2 keeps both, 3 keeps the newest two;
    // one shot ignores note-offs.
    const Case cases[] = { { 0, false, 1, 1 }, { 1, false, 1, 1 }, { 2, false, 2, 1 }, { 3, false, 2, 1 }, { 2, true, 2, 2 } };

    // A new rig for each case keeps voices and attributes of one mode from leaking into the next.
    for (const auto& c : cases)
    {
        SamplerRig rig;
        const auto names = rig.writeLevels ({ 0.25f }, 40000);
        rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
        rig.sampler->setAttribute (S::SamplerRepeatMode, (float) c.repeatMode, juce::dontSendNotification);
        rig.sampler->setAttribute (S::OneShot, c.oneShot ? 1.0f : 0.0f, juce::dontSendNotification);
        // The fade is kept short so that a killed voice has ended before the voices are counted.
        rig.sampler->setAttribute (S::KillFadeTime, 1.0f, juce::dontSendNotification);

        rig.render ({ noteOn (60, 100, 0, 1) }, 1);
        rig.render ({ noteOn (60, 100, 0, 2) }, 2);
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), c.voicesAfterRepeat) << "mode " << c.repeatMode << " one shot " << c.oneShot;

        // Id 1 belongs to the first note. In modes 0 and 1 that voice is already gone, so the
        // note-off finds nothing to end and the second voice stays: 1 before and 1 after. In mode
        // 2 it ends one of two.
        rig.render ({ noteOff (60, 0, 1) }, 1);
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), c.voicesAfterNoteOff) << "mode " << c.repeatMode << " one shot " << c.oneShot;
        EXPECT_EQ (rig.report, RealtimeReport {});
    }
}

TEST (SamplerPlayback, PitchTrackingReversingStartOffsetsAndTheDiskModeShapeWhatAVoiceReads)
{
    SamplerRig rig;
    writeRampWav (rig.mc.samples().getChildFile ("ramp.wav"), 20000);

    juce::ValueTree map = makeMap ({ { "ramp.wav", 48, 72, 0, 127, 1, 60 } });
    // Must be set before the map is loaded; it is the limit that the start offset cases below run
    // into.
    map.getChild (0).setProperty (SamplePropertyIds::SampleStartMod, 1000, nullptr);
    rig.sampler->loadSampleMapFromTree (map);
    uint16_t id = 1;

    // Returns the block in which the note starts, then renders its note-off in a further block so
    // that the next call hears its own voice only. The id is advanced after the note-off, which
    // therefore still matches its note-on.
    auto play = [&rig, &id] (int note, int startOffset = 0) {
        auto e = noteOn (note, 100, 0, id);
        e.setStartOffset (startOffset);
        auto out = rig.render ({ e }, 1);
        rig.render ({ noteOff (note, 0, id++) }, 1);
        return out;
    };

    // The root plays frame by frame; an octave up reads every second frame.
    auto out = play (60);
    EXPECT_NEAR (out.getSample (0, 10), rampValue (10), 1.0e-6);
    out = play (72);
    // Key 72 is 12 semitones above the root 60, a ratio of 2, so output sample 10 reads frame 20.
    EXPECT_NEAR (out.getSample (0, 10), rampValue (20), 1.0e-6);

    // Without pitch tracking every key reads at the recorded speed.
    rig.sampler->setAttribute (S::PitchTracking, 0.0f, juce::dontSendNotification);
    out = play (72);
    EXPECT_NEAR (out.getSample (0, 10), rampValue (10), 1.0e-6);

    // An event's start offset starts the sample later, up to the zone's "SampleStartMod".
    EXPECT_NEAR (play (60, 300).getSample (0, 0), rampValue (300), 1.0e-6);
    EXPECT_NEAR (play (60, 5000).getSample (0, 0), rampValue (1000), 1.0e-6);

    // Reversed: the last frame comes first.
    rig.sampler->setAttribute (S::Reversed, 1.0f, juce::dontSendNotification);
    EXPECT_EQ (rig.sampler->getAttribute (S::Reversed), 1.0f);
    // The ramp has 20000 frames, so the last one is 19999.
    EXPECT_NEAR (play (60).getSample (0, 0), rampValue (19999), 1.0e-6);
    rig.sampler->setAttribute (S::Reversed, 0.0f, juce::dontSendNotification);
    EXPECT_NEAR (play (60).getSample (0, 0), rampValue (0), 1.0e-6);

    // A slow disk doubles the preload (and the stream buffers).
    auto* sound = rig.sampler->getZone (0)->getReferenceToSound (0);
    // Read before the disk mode changes, as the baseline for the doubling; the same sound object
    // is asked again afterwards.
    EXPECT_EQ (sound->getPreloadSize(), 8192);
    rig.sampler->setStoredDiskMode (2);
    EXPECT_EQ (sound->getPreloadSize(), 16384);
    EXPECT_EQ (rig.sampler->getSamplerVoice (0)->getStreamingBufferSize(), 4 * 4096 * 2);
    EXPECT_EQ (rig.report, RealtimeReport {});
}

TEST (SamplerPlayback, GroupVolumesScaleTheCurrentGroupAndBadGainsSilenceIt)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.25f, 0.5f }, 4000);
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60, 0, 127, 1 }, { names[1], 60, 60, 0, 127, 2 } }));
    // Both zones answer to key 60 and differ only in their group. With the logic off, the group
    // set by setActiveGroup is the one the next note plays.
    rig.sampler->setRoundRobinLogic (false);

    struct Case
    {
        int group;
        float gain, expected;
    };

    // Expected is level times gain: 0.25 * 0.5 = 0.125 for group 1 and 0.5 * 2 = 1 for group 2. A
    // NaN or denormal gain counts as 0 and must not reach the output.
    const Case cases[] = { { 1, 0.5f, 0.125f }, { 2, 2.0f, 1.0f }, { 1, std::numeric_limits<float>::quiet_NaN(), 0.0f },
                           { 2, std::numeric_limits<float>::denorm_min(), 0.0f } };
    uint16_t id = 1;

    for (const auto& c : cases)
    {
        ASSERT_TRUE (rig.sampler->setActiveGroup (c.group));
        // Index -1 addresses the current group, so the group has to be made active first.
        rig.sampler->setRRGroupVolume (-1, c.gain);
        const auto out = rig.render ({ noteOn (60, 100, 0, id) }, 1);
        EXPECT_NEAR (out.getSample (0, 16), c.expected, 1.0e-6) << "group " << c.group << " gain " << c.gain;
        rig.render ({ noteOff (60, 0, id++) }, 1);
    }

    // Groups outside the sampler's range are ignored.
    ASSERT_TRUE (rig.sampler->setActiveGroup (1));
    // Groups count from 1. This also replaces the NaN gain that the third case left on group 1;
    // the two calls after it use the indices just outside the range, and a gain of 0 landing on
    // group 1 would silence the note.
    rig.sampler->setRRGroupVolume (1, 1.0f);
    rig.sampler->setRRGroupVolume (0, 0.0f);
    rig.sampler->setRRGroupVolume (S::maxRRGroupAmount + 1, 0.0f);
    EXPECT_NEAR (rig.render ({ noteOn (60, 100, 0, id) }, 1).getSample (0, 16), 0.25f, 1.0e-6);
    EXPECT_EQ (rig.report, RealtimeReport {});
}

// A map file may say anything: a zone never plays or shows a value outside its property's range, so a
// "Volume" of 1000 dB is the range's 18 dB and the output stays finite.
TEST (SamplerPlayback, ValuesOfAMapOutsideTheirRangesAreLimitedWhenTheMapLoads)
{
    struct Case
    {
        const juce::Identifier& id;
        juce::var stored;
        int expected;
    };

    // Finite values go to the nearer end of the range, also when stored as text: "1e9" becomes 18.
    // Infinity and NaN have no usable magnitude and become 0 instead, so an infinite volume is 0
    // dB and not 18 dB.
    const Case cases[] = { { SamplePropertyIds::Volume, 1000, 18 },
                           { SamplePropertyIds::Volume, -5000, -100 },
                           { SamplePropertyIds::Volume, std::numeric_limits<double>::infinity(), 0 },
                           { SamplePropertyIds::Volume, "1e9", 18 },
                           { SamplePropertyIds::Pan, 500, 100 },
                           { SamplePropertyIds::Pitch, -5000, -100 },
                           { SamplePropertyIds::Pitch, std::numeric_limits<double>::quiet_NaN(), 0 },
                           { SamplePropertyIds::Root, 300, 127 },
                           { SamplePropertyIds::LoVel, -20, 0 },
                           { SamplePropertyIds::HiKey, 1000, 127 },
                           { SamplePropertyIds::RRGroup, -3, 1 },
                           { SamplePropertyIds::NumQuarters, 1000, 128 },
                           { SamplePropertyIds::Normalized, 7, 1 },
                           { SamplePropertyIds::SampleState, 9, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id.toString() + " " + c.stored.toString());
        SamplerRig rig;
        const auto names = rig.writeLevels ({ 0.25f }, 4000);
        auto map = makeMap ({ { names[0], 0, 127 } });
        // The value is put into the tree directly, ahead of loading, so that it arrives as it
        // would from a map file.
        map.getChild (0).setProperty (c.id, c.stored, nullptr);
        rig.sampler->loadSampleMapFromTree (map);
        ASSERT_EQ (rig.sampler->getNumZones(), 1);

        auto* zone = rig.sampler->getZone (0);
        EXPECT_EQ ((int) zone->getSampleProperty (c.id), c.expected);
        EXPECT_EQ ((int) zone->getData()[c.id], c.expected) << "the tree holds the limited value";
    }

    // What the limited volume plays at.
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.25f }, 4000);
    auto map = makeMap ({ { names[0], 60, 60 } });
    map.getChild (0).setProperty (SamplePropertyIds::Volume, 1000, nullptr);
    rig.sampler->loadSampleMapFromTree (map);
    const auto out = rig.render ({ noteOn (60, 127, 0, 1) }, 2);

    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << i;

    // 18 dB is a factor of about 7.94, so the 0.25 level plays at about 1.99.
    EXPECT_NEAR (out.getSample (0, 16), 0.25f * juce::Decibels::decibelsToGain (18.0f), 1.0e-4);
    EXPECT_EQ (rig.report, RealtimeReport {});
}

TEST (SamplerPlayback, TheDefaultGainEnvelopeRisesHoldsAndReleasesTheVoice)
{
    for (const bool linear : { true, false })
    {
        SamplerRig rig;
        const auto names = rig.writeLevels ({ 0.5f }, 40000);
        rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));

        auto* env = new SimpleEnvelope (&rig.mc, "DefaultEnvelope", rig.sampler->getVoiceAmount(), Modulation::GainMode);
        env->setAttribute (SimpleEnvelope::Attack, 10.0f, juce::dontSendNotification);
        env->setAttribute (SimpleEnvelope::Release, 20.0f, juce::dontSendNotification);
        env->setAttribute (SimpleEnvelope::LinearMode, linear ? 1.0f : 0.0f, juce::dontSendNotification);
        rig.sampler->getGainChain()->getHandler()->add (env, nullptr);
        // The envelope joins after the rig was built, so the tree is prepared again to give it the
        // sample rate that its times in milliseconds are converted with.
        rig.mc.root.prepareToPlay (44100.0, SamplerRig::blockSize);

        // 10 ms = 441 samples of attack, then the level of the zone.
        const auto out = rig.render ({ noteOn (60, 100, 0, 1) }, 2);
        EXPECT_LT (out.getSample (0, 8), out.getSample (0, 220)) << linear;
        EXPECT_LT (out.getSample (0, 220), out.getSample (0, 430)) << linear;
        EXPECT_NEAR (out.getSample (0, 600), 0.5f, 1.0e-3) << linear;

        // Only the straight line has a midpoint known in advance: 220 of 441 samples is about half
        // of the attack, so half of 0.5. The curved mode is checked for rising only.
        if (linear)
            EXPECT_NEAR (out.getSample (0, 220), 0.25f, 0.02f);

        // The note-off starts a 20 ms release; the voice ends with it.
        const auto tail = rig.render ({ noteOff (60, 0, 1) }, 3);
        EXPECT_GT (tail.getSample (0, 100), 0.05f) << linear;
        EXPECT_LT (tail.getSample (0, 100), 0.5f) << linear;
        // 20 ms are 882 samples, so the range from 1000 to 1499 lies wholly after the release and
        // has to be exactly silent.
        EXPECT_EQ (tail.getMagnitude (0, 1000, 500), 0.0f) << linear;
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0) << linear;
        EXPECT_EQ (rig.report, RealtimeReport {});
    }
}

TEST (SamplerPlayback, ANoteInTheFirstBlockAfterPrepareSoundsAtItsTime)
{
    // The whole engine path a host drives: a state restored (which asks for all notes off), the
    // controller prepared, then its first block with a note in it.
    for (const bool offline : { false, true })
    {
        for (const int offset : { 0, 200 })
        {
            SamplerRig rig;
            const auto names = rig.writeLevels ({ 0.25f });
            rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
            rig.mc.getSampleManager().setNonRealtime (offline);
            // Leaves a request pending when the first block arrives; it must not swallow the note
            // in that block.
            rig.mc.allNotesOff();
            rig.mc.updateBufferSpecs (44100.0, SamplerRig::blockSize);

            juce::AudioBuffer<float> buffer (2, SamplerRig::blockSize);
            buffer.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), offset);

            {
                // The scope limits the guard to the callback, so allocations made by the test
                // around it are not counted.
                RealtimeGuard guard;
                rig.mc.processBlockCommon (buffer, midi);

                // Switching to offline mode in the callback takes locks (noted for the controller's owner).
                if (! offline)
                    EXPECT_EQ (guard.report(), RealtimeReport {});
            }

            const auto where = "offline " + std::to_string (offline) + ", note at " + std::to_string (offset);
            // Nothing may sound before the event's position. For offset 0 the range is empty and
            // the check holds trivially.
            EXPECT_EQ (buffer.getMagnitude (0, 0, offset), 0.0f) << where;
            EXPECT_NEAR (buffer.getSample (0, offset + 16), 0.25f, 1.0e-3) << where;
        }
    }
}

TEST (SamplerPlayback, AnAllNotesOffEndsTheVoicesOfEarlierBlocksOnly)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.25f, 0.125f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 }, { names[1], 62, 62 } }));
    rig.mc.updateBufferSpecs (44100.0, SamplerRig::blockSize);

    // Waiting for the loaders after each block keeps streamed data ready for the next one, however
    // fast the test runs. The check is an EXPECT because a fatal ASSERT cannot be used in a lambda
    // that returns a value.
    auto block = [&rig] (juce::MidiBuffer midi) {
        juce::AudioBuffer<float> b (2, SamplerRig::blockSize);
        b.clear();
        rig.mc.processBlockCommon (b, midi);
        EXPECT_TRUE (rig.waitForLoaders());
        return b;
    };

    juce::MidiBuffer first;
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    EXPECT_NEAR (block (first).getSample (0, 100), 0.25f, 1.0e-3);

    // The held note ends with the request; the note of the same block starts after it.
    rig.mc.allNotesOff();
    juce::MidiBuffer second;
    second.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
    // The output is not checked here, as the old note may still be fading under the new one.
    block (second);

    bool ended = false;

    // The fade's length is not assumed: blocks are rendered until the level settles, 40 at most,
    // so a note that never ends fails the test instead of looping forever.
    for (int i = 0; i < 40 && ! ended; ++i)
    {
        const auto out = block ({});
        // The last sample of the block is compared with the new note's level alone; with the old
        // note at full level the sum would be 0.375.
        ended = std::abs (out.getSample (0, SamplerRig::blockSize - 1) - 0.125f) < 1.0e-3;
    }

    EXPECT_TRUE (ended) << "only the new note sounds once the old one has faded";
    EXPECT_EQ (rig.sampler->getNumActiveVoices(), 1);
}
