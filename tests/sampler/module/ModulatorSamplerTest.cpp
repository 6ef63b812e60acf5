/*
 * Runs a whole ModulatorSampler, first bare on a test controller to check attributes and voice
 * building, then in a rig that writes sample files, loads a map and renders blocks. The samples
 * hold a constant level, so the output level tells which zone sounded and whether preloaded and
 * streamed data join up. Levels such as 0.125 and 0.375 are exact in binary, which allows the
 * tight tolerances. A new note-on in a rig takes a new event id, and its note-off repeats that id.
 * The rendering tests end by comparing the rig's report with an empty one, which covers the
 * renders before it.
 */
#include "SamplerTestRig.h"

#include "controller/samples/SampleManager.h"
#include "modules/core/FactoryType.h"

using namespace mivo;
using namespace mivo::test;
using S = ModulatorSampler;

namespace
{
/** The level of the block right after the note-on (the first samples of the first block). */
float firstLevel (const juce::AudioBuffer<float>& out, int channel = 0)
{
    return out.getSample (channel, 16);
}
} // namespace

TEST (ModulatorSampler, IsInTheCatalogueAndStartsWithItsDocumentedAttributes)
{
    SamplerTestController mc;
    const auto types = ModuleCatalogue::getRegisteredTypes (ModuleCatalogue::SoundGenerators);
    const auto it = std::find_if (types.begin(), types.end(), [] (const auto& s) { return s.type == juce::Identifier ("StreamingSampler"); });
    ASSERT_NE (it, types.end());

    // The catalogue entry hands back a new processor that the caller owns; the 8 in the arguments
    // is the voice amount checked below.
    std::unique_ptr<Processor> p (it->create ({ &mc, "Sampler", 8, 0, nullptr }));
    auto* s = dynamic_cast<ModulatorSampler*> (p.get());
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->getName(), "Sampler");
    EXPECT_EQ (s->getAttribute (S::VoiceAmount), 8.0f);
    EXPECT_EQ (s->getNumVoices(), 0) << "the voices are made at the first prepare";
    s->prepareToPlay (44100.0, 512);
    EXPECT_EQ (s->getNumVoices(), 8);

    // The last two rows use bare numbers instead of names and pin what those indices answer: 20
    // reads -1 and -1 reads 0.
    const std::pair<int, float> defaults[] = { { S::PreloadSize, 8192.0f }, { S::BufferSize, 4096.0f }, { S::RRGroupAmount, 1.0f },
                                               { S::SamplerRepeatMode, 3.0f }, { S::PitchTracking, 1.0f }, { S::LowPassEnvelopeOrder, 0.0f },
                                               { S::Purged, 0.0f }, { S::Timestretching, -1.0f }, { 20, -1.0f }, { -1, 0.0f } };

    for (const auto& [index, value] : defaults)
    {
        EXPECT_EQ (s->getAttribute (index), value) << "attribute " << index;

        // The default value is not the start value: PreloadSize starts at 8192, yet its default
        // reads 0.
        if (index >= S::PreloadSize)
            EXPECT_EQ (s->getDefaultValue (index), 0.0f) << "default of " << index;
    }

    // Children: the base's four chains, then "Sample Start" and "Group Fade".
    EXPECT_EQ (s->getNumChildProcessors(), 6);
    EXPECT_EQ (s->getChildProcessor (4)->getId(), "Sample Start");
    EXPECT_EQ (s->getChildProcessor (5)->getId(), "Group Fade");
    EXPECT_EQ (s->getChildProcessor (6), nullptr);

    // createDocumentation() returns a raw pointer that the caller must delete, hence the
    // unique_ptr.
    std::unique_ptr<ProcessorDocumentation> doc (s->createDocumentation());
    EXPECT_EQ (doc->title, "Sampler");
    EXPECT_EQ (doc->parameters.size(), 11);
    EXPECT_EQ (doc->childChains.size(), 2);
}

TEST (ModulatorSampler, LimitsVoicesAndScalesTheVoiceLimitByItsGroups)
{
    SamplerTestController mc;
    ModulatorSampler s (&mc, "Sampler", 32);
    // Without this call the sampler would have no voices before its first prepare, and the counts
    // below would have nothing to measure.
    s.createVoicesNow();

    s.setAttribute (S::VoiceLimit, 64.0f, juce::dontSendNotification);
    s.setAttribute (S::VoiceAmount, 300.0f, juce::dontSendNotification);
    EXPECT_EQ (s.getNumVoices(), 256);

    s.setAttribute (S::VoiceAmount, 32.0f, juce::dontSendNotification);
    EXPECT_EQ (s.getAttribute (S::VoiceLimit), 32.0f) << "a limit above the new amount follows it";

    // The voice limit has a floor of 2, and the group check below builds on that stored 2.
    s.setAttribute (S::VoiceLimit, 1.0f, juce::dontSendNotification);
    EXPECT_EQ (s.getAttribute (S::VoiceLimit), 2.0f);

    s.setAttribute (S::RRGroupAmount, 4.0f, juce::dontSendNotification);
    // Four crossfaded groups can sound for one note, so the limit of 2 becomes 2 x 4 = 8 in the
    // base. The attribute itself is per group.
    s.setAttribute (S::CrossfadeGroups, 1.0f, juce::dontSendNotification);
    EXPECT_EQ (s.getVoiceLimit(), 8) << "the synthesiser base plays limit x groups";

    s.setAttribute (S::LowPassEnvelopeOrder, 13.0f, juce::dontSendNotification);
    EXPECT_EQ (s.getAttribute (S::LowPassEnvelopeOrder), 12.0f);
}

// The host's offline switch reaches the voices that exist; voices built later (at the first prepare, for
// a new voice amount, for a sampler made by a state restored for a bounce) stream in the mode the host
// asked for.
TEST (ModulatorSampler, VoicesBuiltAfterTheOfflineSwitchStreamInItsMode)
{
    for (const bool offline : { true, false })
    {
        SamplerTestController mc;
        // The switch is set before the sampler exists, so it can't reach any voice directly: the
        // voices must take the mode over when they are built.
        mc.getSampleManager().setNonRealtime (offline);
        ModulatorSampler s (&mc, "Sampler", 8);
        s.prepareToPlay (44100.0, 512);

        // The amount 8 repeats the constructor's and so checks the voices of the first prepare; 24
        // asks for voices made afterwards.
        for (const int amount : { 8, 24 })
        {
            s.setAttribute (S::VoiceAmount, (float) amount, juce::dontSendNotification);
            ASSERT_EQ (s.getNumVoices(), amount);

            for (int i = 0; i < s.getNumVoices(); ++i)
                ASSERT_EQ (s.getSamplerVoice (i)->isNonRealtime(), offline) << "voice " << i << " of " << amount;
        }
    }
}

TEST (ModulatorSampler, PlaysTheZoneOfEachKeyAndVelocityThroughPreloadAndStream)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.125f, 0.25f, 0.375f });
    // Key 60 is split between velocities 63 and 64, key 62 takes the full velocity range, and key
    // 61 between them stays unmapped to test silence.
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60, 0, 63 }, { names[1], 60, 60, 64, 127 }, { names[2], 62, 62, 0, 127, 1, 62 } }));
    ASSERT_EQ (rig.sampler->getNumZones(), 3);
    EXPECT_TRUE (rig.sampler->isNoteNumberMapped (62));
    EXPECT_FALSE (rig.sampler->isNoteNumberMapped (61));

    struct Case
    {
        int note, velocity;
        float level;
    };

    const Case cases[] = { { 60, 30, 0.125f }, { 60, 100, 0.25f }, { 62, 10, 0.375f }, { 61, 100, 0.0f } };
    uint16_t id = 1;

    for (const auto& c : cases)
    {
        // 30000 frames: 8192 from the preload, the rest streamed by the loading thread.
        const auto out = rig.render ({ noteOn (c.note, c.velocity, 0, id) }, 60);
        EXPECT_NEAR (firstLevel (out), c.level, 1.0e-6) << "note " << c.note << " velocity " << c.velocity;
        EXPECT_NEAR (out.getSample (1, 16), c.level, 1.0e-6) << "a mono file plays on both sides";

        if (c.level > 0.0f)
        {
            // Starts at 12000, beyond the 8192 preloaded frames, so the level measured here can
            // come from streamed data alone.
            EXPECT_NEAR (SamplerRig::levelAt (out, 0, 12000, 16000), c.level, 1.0e-6) << "the streamed part plays on";
            EXPECT_NEAR (out.getSample (0, 29990), c.level, 1.0e-6);
            EXPECT_EQ (SamplerRig::levelAt (out, 0, 30100, 500), 0.0f) << "the voice ends with its sample";
        }

        // No note-off was sent, so a voice can only have stopped by reaching the end of its
        // sample. This also leaves the next case an idle sampler.
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0);
        ++id;
    }

    EXPECT_EQ (rig.report, RealtimeReport {});
}

// A sampler's voices cost no stream buffers until its first zone comes; from the map load on, every voice
// (also one made after the load) has them in the map's form, so a note right after the load streams.
TEST (ModulatorSampler, VoicesGetTheirStreamBuffersWithTheFirstZoneNotAtCreation)
{
    struct Case
    {
        const char* name;
        bool monolith;
        int voiceAmountAfterLoad; // 0: the voices made at creation play
    };

    const Case cases[] = { { "files", false, 0 }, { "monolith", true, 0 }, { "voices made after the load", false, 24 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SamplerRig rig (32);

        // Counts the voices that own stream buffers. It asks the sampler anew at each call because
        // the voice amount may change in between.
        auto voicesWithBuffers = [&rig] {
            int n = 0;

            for (int i = 0; i < rig.sampler->getNumVoices(); ++i)
                n += rig.sampler->getSamplerVoice (i)->getStreamingVoice().getLoader().hasStreamBuffers() ? 1 : 0;

            return n;
        };

        EXPECT_EQ (voicesWithBuffers(), 0) << "made and prepared without zones";
        // Preparing the sampler must not allocate buffers either; until a zone comes the size
        // reads 0, not the BufferSize attribute of 4096.
        EXPECT_EQ (rig.sampler->getSamplerVoice (0)->getStreamingBufferSize(), 0);

        int note = 60, velocity = 100;
        // A mono file gives both sides the same level. The monolith replaces this with different
        // levels for left and right, so swapped or merged channels would show.
        std::pair<float, float> level { 0.25f, 0.25f };

        if (c.monolith)
        {
            rig.sampler->loadSampleMapFromTree (writeStereoMonolithMap (rig.mc.samples(), "Mono", { { 0.25f, 0.5f }, { 0.125f, 0.375f } }, 30000));
            note = 36;
            velocity = 30;
            level = { 0.25f, 0.5f };
        }
        else
        {
            const auto names = rig.writeLevels ({ 0.25f });
            rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
        }

        ASSERT_GT (rig.sampler->getNumZones(), 0) << rig.sampler->getSampleMap()->getLastError();

        // Set after the load, so that the voices made now must pick up the form of the map's data
        // without another load to tell them.
        if (c.voiceAmountAfterLoad > 0)
            rig.sampler->setAttribute (S::VoiceAmount, (float) c.voiceAmountAfterLoad, juce::dontSendNotification);

        ASSERT_EQ (voicesWithBuffers(), rig.sampler->getNumVoices());

        auto* zone = rig.sampler->getZone (0)->getReferenceToSound (0);
        ASSERT_NE (zone, nullptr);

        for (int i = 0; i < rig.sampler->getNumVoices(); ++i)
        {
            auto& loader = rig.sampler->getSamplerVoice (i)->getStreamingVoice().getLoader();
            EXPECT_EQ (loader.getNumSamplesForStreamingBuffers(), 4096) << "voice " << i;
            // The buffer size alone is not enough: file and monolith data may need buffers of
            // different forms, and a voice can stream just the form it was set up for.
            EXPECT_TRUE (loader.canStream (*zone)) << "voice " << i << ": the buffers have the form of the map's data";
        }

        // 30000 frames: 8192 from the preload, the rest streamed.
        const auto out = rig.render ({ noteOn (note, velocity, 0, 1) }, 62);
        const float tolerance = c.monolith ? 1.0e-3f : 1.0e-6f;
        // Takes the worst single sample instead of an average, so that even one wrong sample where
        // the preload hands over to the stream at 8192 fails the test.
        auto largestError = [&out] (int channel, float expected) {
            float e = 0.0f;

            for (int i = 16; i < 29990; ++i)
                e = juce::jmax (e, std::abs (out.getSample (channel, i) - expected));

            return e;
        };

        EXPECT_NEAR (firstLevel (out, 0), level.first, tolerance);
        EXPECT_LE (largestError (0, level.first), tolerance) << "preload and streamed part play without a gap";
        EXPECT_LE (largestError (1, level.second), tolerance);
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0) << "the voice ends with its sample";
        EXPECT_EQ (rig.report, RealtimeReport {});
    }
}

TEST (ModulatorSampler, RoundRobinGroupsAdvanceTwoThreeOneAndStayWhenTheLogicIsOff)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.125f, 0.25f, 0.375f }, 4000);
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60, 0, 127, 1 }, { names[1], 60, 60, 0, 127, 2 },
                                                   { names[2], 60, 60, 0, 127, 3 } }));

    EXPECT_EQ (rig.sampler->getAttribute (S::RRGroupAmount), 3.0f) << "the amount comes from the zones";
    EXPECT_EQ (rig.sampler->getRRGroupsForMessage (60, 100), 3);
    EXPECT_EQ (rig.sampler->getRRGroupsForMessage (61, 100), 0);
    // Note 128 lies outside the MIDI range of 0 to 127 and answers -1, while the valid but
    // unmapped key 61 answers 0.
    EXPECT_EQ (rig.sampler->getRRGroupsForMessage (128, 0), -1);

    // The group advances before the note starts, so the first note-on plays group 2 and not group
    // 1; the fourth has wrapped around to group 2 again.
    const float expected[] = { 0.25f, 0.375f, 0.125f, 0.25f };
    uint16_t id = 1;

    for (float level : expected)
    {
        const auto out = rig.render ({ noteOn (60, 100, 0, id++) }, 2);
        EXPECT_NEAR (firstLevel (out), level, 1.0e-6) << "note-on " << (int) id - 1;
        EXPECT_EQ (rig.sampler->getNumActiveVoices(), 1) << "one group plays at a time";
        // Uses id - 1 because the note-on has already counted up. The voice must be gone after
        // this block, or the next round would count two active voices.
        rig.render ({ noteOff (60, 0, (uint16_t) (id - 1)) }, 1);
    }

    // The last of the four notes played group 2, so with the logic off both notes below must
    // repeat its 0.25.
    rig.sampler->setRoundRobinLogic (false);

    for (int i = 0; i < 2; ++i)
    {
        const auto out = rig.render ({ noteOn (60, 100, 0, id++) }, 1);
        EXPECT_NEAR (firstLevel (out), 0.25f, 1.0e-6) << "the current group stays";
        rig.render ({ noteOff (60, 0, (uint16_t) (id - 1)) }, 1);
    }

    EXPECT_TRUE (rig.sampler->setActiveGroup (3));
    // Groups count from 1 to the amount of 3. The refused 4 must leave group 3 current, which the
    // 0.375 of the next note confirms.
    EXPECT_FALSE (rig.sampler->setActiveGroup (4));
    EXPECT_NEAR (firstLevel (rig.render ({ noteOn (60, 100, 0, id++) }, 1)), 0.375f, 1.0e-6);
    EXPECT_EQ (rig.report, RealtimeReport {});
}
