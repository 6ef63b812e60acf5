#include "SamplerTestRig.h"

#include "controller/ControllerTestHelpers.h"
#include "controller/samples/SampleManager.h"
#include "scripting/api/ScriptingApiSynth.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace mivo;
using namespace mivo::test;
using S = ModulatorSampler;

namespace
{
/** What can differ between the voices of two samplers: read from every voice. */
std::vector<std::string> describeVoices (ModulatorSampler& s)
{
    std::vector<std::string> lines;
    auto* zone = s.getNumZones() > 0 ? s.getZone (0)->getReferenceToSound (0) : nullptr;

    for (int i = 0; i < s.getNumVoices(); ++i)
    {
        auto* v = s.getSamplerVoice (i);
        auto* multi = dynamic_cast<MultiMicModulatorSamplerVoice*> (v);
        auto& loader = v->getStreamingVoice().getLoader();
        juce::String line;
        line << "index " << v->getVoiceIndex() << " mics " << (multi != nullptr ? multi->getNumMicPositions() : 1)
             << " rate " << v->getSampleRate() << " buffer " << v->voiceBuffer.getNumChannels() << "x" << v->voiceBuffer.getNumSamples()
             << " stream rate " << v->getStreamingVoice().getSampleRate() << " stream buffers " << loader.getNumSamplesForStreamingBuffers()
             << " can stream " << (zone != nullptr && loader.canStream (*zone) ? 1 : 0) << " offline " << (v->isNonRealtime() ? 1 : 0)
             << " purge job " << (v->hasPurgeJob() ? 1 : 0) << " stretching " << (v->getStreamingVoice().getTimestretcher().isEnabled() ? 1 : 0);

        if (multi != nullptr)
            for (int m = 0; m < multi->getNumMicPositions(); ++m)
                line << " mic " << m << " buffers " << multi->getStreamingVoice (m)->getLoader().getNumSamplesForStreamingBuffers()
                     << " rate " << multi->getStreamingVoice (m)->getSampleRate();

        lines.push_back (line.toStdString());
    }

    return lines;
}

struct Case
{
    const char* name;
    std::function<void (SamplerRig&)> change; // the settings and the map
    int voices, mics;
    bool offline, lazy;
    int note = 60;
    int streamSamples = 4096; // the buffer size, at least eight blocks
};

const Case cases[] = {
    { "voice amount, limit and buffer size",
      [] (SamplerRig& rig) {
          const auto names = rig.writeLevels ({ 0.25f });
          rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
          rig.sampler->setAttribute (S::VoiceAmount, 24.0f, juce::dontSendNotification);
          rig.sampler->setAttribute (S::VoiceLimit, 12.0f, juce::dontSendNotification);
          rig.sampler->setAttribute (S::BufferSize, 8192.0f, juce::dontSendNotification);
      },
      24, 1, false, false, 60, 8192 },
    { "a monolith map",
      [] (SamplerRig& rig) {
          rig.sampler->loadSampleMapFromTree (writeStereoMonolithMap (rig.mc.samples(), "Mono", { { 0.25f, 0.5f }, { 0.125f, 0.375f } }, 30000));
      },
      8, 1, false, false, 36 },
    { "two microphone positions",
      [] (SamplerRig& rig) { rig.sampler->loadSampleMapFromTree (writeTwoMicMap (rig, 30000)); },
      8, 2, false, false },
    { "lazy loading",
      [] (SamplerRig& rig) {
          const auto names = rig.writeLevels ({ 0.25f });
          rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
          rig.sampler->setAttribute (S::Purged, 2.0f, juce::dontSendNotification);
      },
      8, 1, false, true },
    { "offline rendering",
      [] (SamplerRig& rig) {
          rig.mc.getSampleManager().setNonRealtime (true);
          const auto names = rig.writeLevels ({ 0.25f });
          rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
      },
      8, 1, true, false },
    { "time stretching",
      [] (SamplerRig& rig) {
          const auto names = rig.writeLevels ({ 0.25f }, 44100);
          rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
          TimestretchOptions options;
          options.mode = (int) TimestretchOptions::Mode::VoiceStart;
          rig.sampler->setTimestretchOptions (options);
          rig.sampler->setTimestretchRatio (0.5);
      },
      8, 1, false, false },
    { "a restored state",
      [] (SamplerRig& rig) {
          SamplerRig source (8, false);
          const auto names = source.writeLevels ({ 0.25f });
          writeLevelWav (rig.mc.samples().getChildFile (names[0]), 30000, 0.25f);
          source.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
          source.sampler->setAttribute (S::VoiceAmount, 16.0f, juce::dontSendNotification);
          source.sampler->setAttribute (S::BufferSize, 2048.0f, juce::dontSendNotification);
          source.sampler->setAttribute (S::Reversed, 1.0f, juce::dontSendNotification);
          rig.sampler->restoreFromValueTree (source.sampler->exportAsValueTree());
      },
      16, 1, false, false },
};
} // namespace

// The voices are made at the first prepare: whatever was set before it holds for every voice then, as it
// did for voices made at construction (the reference sampler makes its voices at once).
TEST (SamplerVoiceCreation, SettingsMadeBeforeThePrepareHoldForEveryVoice)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SamplerRig early (8, false), reference (8, false);
        reference.sampler->createVoicesNow();
        ASSERT_EQ (reference.sampler->getNumVoices(), 8);

        for (auto* rig : { &early, &reference })
        {
            c.change (*rig);
            rig->prepare();
        }

        ASSERT_EQ (reference.sampler->getNumVoices(), c.voices);
        ASSERT_EQ (early.sampler->getNumVoices(), c.voices);
        ASSERT_GT (early.sampler->getNumZones(), 0) << early.sampler->getSampleMap()->getLastError();
        EXPECT_EQ (describeVoices (*early.sampler), describeVoices (*reference.sampler));
        EXPECT_EQ (early.sampler->getVoiceLimit(), reference.sampler->getVoiceLimit());
        EXPECT_EQ (early.sampler->getMemoryUsage(), reference.sampler->getMemoryUsage());

        auto* first = early.sampler->getSamplerVoice (0);
        auto* multi = dynamic_cast<MultiMicModulatorSamplerVoice*> (first);
        EXPECT_EQ (multi != nullptr ? multi->getNumMicPositions() : 1, c.mics);
        EXPECT_EQ (first->isNonRealtime(), c.offline);
        EXPECT_EQ (first->hasPurgeJob(), c.lazy);
        EXPECT_EQ (first->getSampleRate(), 44100.0);

        auto& loader = multi != nullptr ? multi->getStreamingVoice (0)->getLoader() : first->getStreamingVoice().getLoader();
        EXPECT_EQ (loader.getNumSamplesForStreamingBuffers(), c.streamSamples) << "the map's zones came first";

        // A lazily loading sampler starts its first notes silent while the loading thread brings their
        // preloads: what they play depends on that thread's timing, so only their voices compare.
        if (c.lazy)
            continue;

        // The same notes, the same output; the first blocks after the prepare stay real-time safe (offline
        // voices read their files on the rendering thread: those two render in real time).
        for (auto* rig : { &early, &reference })
        {
            rig->mc.getSampleManager().setNonRealtime (false);
            ASSERT_TRUE (rig->waitForLoaders()) << "a preload refresh the change asked for";
        }

        const auto a = early.render ({ noteOn (c.note, 100, 0, 1), noteOn (c.note, 30, 100, 2) }, 20);
        const auto b = reference.render ({ noteOn (c.note, 100, 0, 1), noteOn (c.note, 30, 100, 2) }, 20);
        EXPECT_EQ (early.report, RealtimeReport {});
        EXPECT_GT (a.getMagnitude (0, 0, a.getNumSamples()), 0.1f) << "the notes sound";

        float largest = 0.0f;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        EXPECT_EQ (largest, 0.0f);
    }
}

// A block before the prepare renders nothing and makes no voice (it would allocate on the audio thread).
TEST (SamplerVoiceCreation, ABlockBeforeThePrepareMakesNoVoice)
{
    SamplerRig rig (32, false);
    const auto names = rig.writeLevels ({ 0.25f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));

    juce::AudioBuffer<float> block (2, SamplerRig::blockSize);
    block.clear();
    MivoEventBuffer events;
    events.addEvent (noteOn (60, 100, 0, 1));

    {
        RealtimeGuard guard;
        rig.mc.root.renderNextBlock (block, events);
        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    EXPECT_EQ (rig.sampler->getNumVoices(), 0);
    EXPECT_EQ (block.getMagnitude (0, 0, SamplerRig::blockSize), 0.0f);

    rig.prepare();
    EXPECT_EQ (rig.sampler->getNumVoices(), 32);
    const auto out = rig.render ({ noteOn (60, 100, 0, 2) }, 2);
    EXPECT_NEAR (out.getSample (0, 16), 0.25f, 1.0e-6);
    EXPECT_EQ (rig.report, RealtimeReport {});
}

// A sampler joins a group before either is prepared: the group's voices get room for the child voices
// the sampler makes at the prepare, so a note of the group allocates nothing.
TEST (SamplerVoiceCreation, AGroupMakesRoomForTheVoicesOfASamplerPreparedWithIt)
{
    SamplerTestController mc;
    auto* group = new ModulatorSynthGroup (&mc, "Group", 4);
    mc.root.getHandler()->add (group, nullptr);
    auto* sampler = new ModulatorSampler (&mc, "Sampler", 64);
    group->getHandler()->add (sampler, nullptr);
    ASSERT_EQ (sampler->getNumVoices(), 0);

    const auto names = [&mc] {
        writeLevelWav (mc.samples().getChildFile ("zone.wav"), 30000, 0.25f);
        return juce::StringArray { "zone.wav" };
    }();

    std::vector<ZoneSpec> zones;

    // 40 zones on one key: one note starts 40 child voices (more than a group voice holds unprepared).
    for (int i = 0; i < 40; ++i)
        zones.push_back ({ names[0], 60, 60 });

    sampler->loadSampleMapFromTree (makeMap (zones));
    mc.root.prepareToPlay (44100.0, SamplerRig::blockSize);
    ASSERT_EQ (sampler->getNumVoices(), 64);

    juce::AudioBuffer<float> block (2, SamplerRig::blockSize);
    block.clear();
    MivoEventBuffer events;
    events.addEvent (noteOn (60, 100, 0, 1));

    {
        RealtimeGuard guard;
        mc.root.renderNextBlock (block, events);
        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    EXPECT_EQ (sampler->getNumActiveVoices(), 40);
    EXPECT_GT (block.getMagnitude (0, 0, SamplerRig::blockSize), 1.0f);
}

namespace
{
/** Holds the loading thread inside a voice rebuild, after its third new voice, until released. */
struct RebuildHold
{
    RebuildHold()
    {
        reached().store (false);
        release().reset();
        S::voiceRebuildProbe.store (&probe);
    }

    ~RebuildHold()
    {
        S::voiceRebuildProbe.store (nullptr);
        release().signal();
    }

    static void probe (ModulatorSampler&, int index)
    {
        if (index != 2)
            return;

        reached().store (true);
        release().wait (10000);
    }

    static std::atomic<bool>& reached()
    {
        static std::atomic<bool> r { false };
        return r;
    }

    static juce::WaitableEvent& release()
    {
        static juce::WaitableEvent e (true);
        return e;
    }
};
} // namespace

TEST (SamplerVoiceCreation, ARebuildOnTheLoadingThreadIsWaitedForByOtherWalkersAndSkippedByTheAudioThread)
{
    SamplerRig rig;
    auto& ksh = rig.mc.getKillStateHandler();

    juce::AudioBuffer<float> block (2, SamplerRig::blockSize);
    MivoEventBuffer events;
    CallbackThread audio ("audio", [&] {
        if (ksh.handleKillState())
        {
            block.clear();
            rig.mc.root.renderNextBlock (block, events);
        }
    });
    audio.startThread();
    ASSERT_TRUE (pumpUntil ([&ksh] { return ksh.isActive(); }));

    RebuildHold hold;
    rig.sampler->setAttribute (S::VoiceAmount, 24.0f, juce::dontSendNotification);
    ASSERT_TRUE (pumpUntil ([] { return RebuildHold::reached().load(); }, 5000));

    // What a restore on the message thread and a host's state call do to the voices: they must
    // wait for the rebuild instead of walking the list it is changing.
    std::atomic<bool> walked { false };
    std::thread walker ([&] {
        rig.sampler->allNotesOff (0, false);
        rig.sampler->killAllVoices();
        rig.sampler->resetStreamingVoices();
        juce::ignoreUnused (rig.sampler->getNumActiveVoices());
        walked.store (true);
    });

    // The kill state's walk on an audio thread never waits: it finds the list changing and skips it.
    std::atomic<bool> audioDone { false };
    RealtimeReport audioReport;
    bool soundingWhileChanging = false;
    std::thread audioWalker ([&] {
        ScopedAudioThread at (rig.mc);
        RealtimeGuard guard;
        rig.sampler->killAllVoices();
        rig.sampler->allNotesOff (0, true);
        soundingWhileChanging = rig.sampler->areVoicesActive();
        audioReport = guard.report();
        audioDone.store (true);
    });

    const bool audioFinishedDuringTheHold = pumpUntil ([&] { return audioDone.load(); }, 5000);
    const bool walkedDuringTheHold = pumpUntil ([&] { return walked.load(); }, 300);

    RebuildHold::release().signal();
    audioWalker.join();
    walker.join();

    EXPECT_TRUE (audioFinishedDuringTheHold);
    EXPECT_EQ (audioReport, RealtimeReport {});
    EXPECT_TRUE (soundingWhileChanging) << "a list being rebuilt is taken as sounding, so a wait for silence asks again";
    EXPECT_FALSE (walkedDuringTheHold);
    EXPECT_TRUE (walked.load());

    ASSERT_TRUE (pumpUntil ([&rig] { return lockedNumVoices (*rig.sampler) == 24 && ! rig.sampler->hasPendingLoadJob(); }, 10000));
    audio.stopThread (2000);

    for (int i = 0; i < rig.sampler->getNumVoices(); ++i)
        EXPECT_EQ (rig.sampler->getVoice (i)->getVoiceIndex(), i);
}

TEST (SamplerVoiceCreation, AScriptsVoiceValuesWaitForARebuildAndReachTheVoicesItMakes)
{
    SamplerRig rig;
    ScriptingApi::Synth synth (nullptr, nullptr, rig.sampler);
    auto& ksh = rig.mc.getKillStateHandler();

    // With the host playing, the rebuild runs on the loading thread.
    juce::AudioBuffer<float> block (2, SamplerRig::blockSize);
    MivoEventBuffer events;
    CallbackThread audio ("audio", [&] {
        if (ksh.handleKillState())
        {
            block.clear();
            rig.mc.root.renderNextBlock (block, events);
        }
    });
    audio.startThread();
    ASSERT_TRUE (pumpUntil ([&ksh] { return ksh.isActive(); }));

    RebuildHold hold;
    rig.sampler->setAttribute (S::VoiceAmount, 24.0f, juce::dontSendNotification);
    ASSERT_TRUE (pumpUntil ([] { return RebuildHold::reached().load(); }, 5000));

    // A script's thread that sets a voice's gain and pitch while the loading thread changes the
    // list: it waits for the list, then finds the voice the rebuild made.
    std::atomic<bool> set { false };
    std::thread script ([&] {
        synth.setVoiceGainValue (20, 0.5);
        synth.setVoicePitchValue (21, 2.0);
        set.store (true);
    });

    const bool setDuringTheHold = pumpUntil ([&] { return set.load(); }, 300);
    RebuildHold::release().signal();
    script.join();

    EXPECT_FALSE (setDuringTheHold);
    ASSERT_TRUE (pumpUntil ([&rig] { return lockedNumVoices (*rig.sampler) == 24 && ! rig.sampler->hasPendingLoadJob(); }, 10000));
    audio.stopThread (2000);
    EXPECT_FLOAT_EQ (rig.sampler->getVoice (20)->voiceGainValue, 0.5f);
    EXPECT_DOUBLE_EQ (rig.sampler->getVoice (21)->voicePitchValue, 2.0);
    EXPECT_FLOAT_EQ (rig.sampler->getVoice (19)->voiceGainValue, 1.0f);
}
