#include "SamplerTestRig.h"

#include "controller/ControllerTestHelpers.h"
#include "controller/LockFreeDispatcher.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;
using S = ModulatorSampler;

namespace
{
juce::int64 preloadBytes (ModulatorSampler& s)
{
    juce::int64 sum = 0;

    for (int i = 0; i < s.getNumZones(); ++i)
        for (int m = 0; m < s.getZone (i)->getNumMultiMicSamples(); ++m)
            sum += (juce::int64) s.getZone (i)->getReferenceToSound (m)->getActualPreloadSize();

    return sum;
}

int numLoadedPreloads (ModulatorSampler& s)
{
    int n = 0;

    for (int i = 0; i < s.getNumZones(); ++i)
        n += s.getZone (i)->getReferenceToSound (0)->getPreloadBuffer().getNumSamples() > 0 ? 1 : 0;

    return n;
}
} // namespace

namespace
{
/** A job that keeps the sample-loading thread busy until it is released. */
struct BusyJob : public SampleThreadPool::Job
{
    BusyJob() : SampleThreadPool::Job ("Busy") {}

    ~BusyJob() override
    {
        released = true;

        while (inside.load())
            juce::Thread::sleep (1);
    }

    int runJob() override
    {
        inside = true;
        running = true;

        while (! released.load())
            juce::Thread::sleep (1);

        inside = false;
        return jobHasFinished;
    }

    bool waitUntilRunning() { return pumpUntil ([this] { return running.load(); }); }
    void release() { released = true; }

    std::atomic<bool> running { false }, released { false }, inside { false };
};
} // namespace

TEST (SamplerPurge, PurgingAndLazyLoadingFreeAndRestoreThePreloadsAndReportTheMemory)
{
    BusyJob busy; // outlives the rig's loading thread
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.25f, 0.5f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 }, { names[1], 62, 62 } }));

    // Two stream buffers of two float channels per voice, plus every preload.
    const juce::int64 voicePart = 16 * 4096 * (juce::int64) rig.sampler->getNumVoices();
    const juce::int64 loaded = rig.sampler->getMemoryUsage();
    EXPECT_EQ (numLoadedPreloads (*rig.sampler), 2);
    EXPECT_GT (preloadBytes (*rig.sampler), 0);
    EXPECT_EQ (loaded, voicePart + preloadBytes (*rig.sampler));

    // Purged: nothing preloaded, nothing plays, no voice counts.
    rig.sampler->setAttribute (S::Purged, 1.0f, juce::dontSendNotification);
    EXPECT_EQ (rig.sampler->getAttribute (S::Purged), 1.0f);
    EXPECT_EQ (numLoadedPreloads (*rig.sampler), 0);
    EXPECT_EQ (rig.sampler->getMemoryUsage(), voicePart);
    auto out = rig.render ({ noteOn (60, 100, 0, 1) }, 2);
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
    EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0);

    // Unpurged: the same memory as before, and it plays again.
    rig.sampler->setAttribute (S::Purged, 0.0f, juce::dontSendNotification);
    EXPECT_EQ (numLoadedPreloads (*rig.sampler), 2);
    EXPECT_EQ (rig.sampler->getMemoryUsage(), loaded);
    out = rig.render ({ noteOn (62, 100, 0, 2) }, 2);
    EXPECT_NEAR (out.getSample (0, 16), 0.5f, 1.0e-6);
    rig.render ({ noteOff (62, 0, 2) }, 1);

    // Lazy: empty preloads, playable zones, one "Play from purge" job per voice.
    rig.sampler->setAttribute (S::Purged, 2.0f, juce::dontSendNotification);
    EXPECT_EQ (rig.sampler->getAttribute (S::Purged), 2.0f);
    EXPECT_EQ (numLoadedPreloads (*rig.sampler), 0);
    EXPECT_EQ (rig.sampler->getMemoryUsage(), voicePart);

    for (int i = 0; i < rig.sampler->getNumVoices(); ++i)
    {
        ASSERT_TRUE (rig.sampler->getSamplerVoice (i)->hasPurgeJob());
        EXPECT_EQ (rig.sampler->getSamplerVoice (i)->getPurgeJob()->getName(), "Play from purge");
    }

    // The voice is silent while its zone loads (the loading thread is held busy for the first
    // block), and sounds from the block after the load.
    {
        rig.mc.getSampleManager().getGlobalSampleThreadPool()->addJob (&busy);
        ASSERT_TRUE (busy.waitUntilRunning());

        auto first = rig.renderWithoutWaiting ({ noteOn (60, 100, 0, 3) });
        EXPECT_EQ (first.getMagnitude (0, 0, SamplerRig::blockSize), 0.0f);
        EXPECT_TRUE (rig.sampler->getSamplerVoice (0)->isLoadingFromPurge());
        busy.release();
    }

    ASSERT_TRUE (rig.waitForLoaders());
    out = rig.render ({}, 2);
    EXPECT_NEAR (out.getSample (0, 16), 0.25f, 1.0e-6);
    EXPECT_EQ (numLoadedPreloads (*rig.sampler), 1) << "only the played zone was loaded";
    EXPECT_EQ (rig.sampler->getMemoryUsage(), voicePart + preloadBytes (*rig.sampler)) << "the job recounts the memory";
    rig.render ({ noteOff (60, 0, 3) }, 1);

    // Back to normal: every preload is loaded again.
    rig.sampler->setAttribute (S::Purged, 0.0f, juce::dontSendNotification);
    EXPECT_EQ (rig.sampler->getAttribute (S::Purged), 0.0f);
    EXPECT_EQ (numLoadedPreloads (*rig.sampler), 2);
    EXPECT_EQ (rig.sampler->getMemoryUsage(), loaded);
    EXPECT_EQ (rig.report, RealtimeReport {});
}

TEST (SamplerPurge, APurgeJobThatWasToldToStopStartsCleanTheNextTime)
{
    SamplerRig rig (1);
    const auto names = rig.writeLevels ({ 0.25f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
    rig.sampler->setAttribute (S::Purged, 2.0f, juce::dontSendNotification);

    // A job stopped while it waited (the pool's clearPendingTasks does this) would ask to run
    // again forever and never start its voice.
    auto* job = rig.sampler->getSamplerVoice (0)->getPurgeJob();
    ASSERT_NE (job, nullptr);
    job->signalJobShouldExit();

    const auto out = rig.render ({ noteOn (60, 100, 0, 1) }, 3);
    EXPECT_NEAR (out.getSample (0, SamplerRig::blockSize + 16), 0.25f, 1.0e-6);
    EXPECT_FALSE (job->isQueued());
    EXPECT_EQ (rig.report, RealtimeReport {});
}

TEST (SamplerPurge, LazyLoadingAWideZoneNeverResizesTheSharedBuffersFromItsJob)
{
    SamplerRig rig (2);
    const auto names = rig.writeLevels ({ 0.25f });

    // Four octaves above the root: the zone is loaded whole and the shared buffer grows for it.
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 108, 0, 127, 1, 60 } }));
    rig.sampler->setAttribute (S::Purged, 2.0f, juce::dontSendNotification);

    auto& temp = rig.sampler->getTemporaryVoiceBuffer();
    const int size = temp.getNumSamples();
    EXPECT_EQ (size, juce::roundToInt (SamplerRig::blockSize * 16.0 * 1.2));

    const auto out = rig.render ({ noteOn (60, 100, 0, 1) }, 3);
    EXPECT_NEAR (out.getSample (0, SamplerRig::blockSize + 16), 0.25f, 1.0e-6);
    EXPECT_EQ (temp.getNumSamples(), size) << "the loading job only recounts the memory";
    EXPECT_EQ (rig.report, RealtimeReport {});
}

TEST (SamplerGroups, RoundRobinGroupsFromFilesAreClampedToTheSamplersRange)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.125f, 0.25f, 0.375f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60, 0, 127, -3 }, { names[1], 61, 61, 0, 127, 0 },
                                                   { names[2], 62, 62, 0, 127, 100000 } }));

    const int amount = (int) rig.sampler->getAttribute (S::RRGroupAmount);
    EXPECT_TRUE (amount > 1 && amount <= S::maxRRGroupAmount) << amount;

    for (int i = 0; i < rig.sampler->getNumZones(); ++i)
    {
        const int g = rig.sampler->getZone (i)->getRRGroup();
        EXPECT_TRUE (g >= 1 && g <= amount) << "zone " << i << " group " << g;
    }

    // Every group plays together with crossfade groups; negative or too high indices get no crossfade.
    rig.sampler->setAttribute (S::CrossfadeGroups, 1.0f, juce::dontSendNotification);
    const auto out = rig.render ({ noteOn (60, 100, 0, 1), noteOn (61, 100, 0, 2), noteOn (62, 100, 0, 3) }, 2);
    EXPECT_NEAR (out.getSample (0, 16), 0.75f, 1.0e-6);
    EXPECT_EQ (rig.sampler->calculateCrossfadeGain (0, 0, 64, -2), nullptr);
    EXPECT_EQ (rig.sampler->calculateCrossfadeGain (0, 0, 64, 8), nullptr);

    // An attribute from a preset is clamped the same way, and multi-group indices wrap.
    rig.sampler->setAttribute (S::RRGroupAmount, 1.0e9f, juce::dontSendNotification);
    EXPECT_EQ (rig.sampler->getAttribute (S::RRGroupAmount), (float) S::maxRRGroupAmount);
    rig.sampler->setMultiGroupIndex (-255, true);
    EXPECT_EQ (rig.sampler->getMultiGroupCount(), 1);
    EXPECT_FALSE (rig.sampler->setMultiGroupIndex (300, true));
    EXPECT_EQ (rig.report, RealtimeReport {});
}

TEST (SamplerGroups, MultiGroupsAndCrossfadeGroupsChooseWhichGroupsStart)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.0625f, 0.125f, 0.25f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60, 0, 127, 1 }, { names[1], 60, 60, 0, 127, 2 },
                                                   { names[2], 60, 60, 0, 127, 3 } }));

    struct Case
    {
        bool crossfade;
        std::vector<int> multiGroups;
        float level;
    };

    const Case cases[] = {
        { true, {}, 0.4375f },     // all groups together
        { false, { 1, 3 }, 0.3125f }, // only the enabled groups, whatever the current one
        { true, { 1, 3 }, 0.3125f },
    };

    uint16_t id = 1;

    for (const auto& c : cases)
    {
        rig.sampler->setAttribute (S::CrossfadeGroups, c.crossfade ? 1.0f : 0.0f, juce::dontSendNotification);
        rig.sampler->setMultiGroupIndex (-1, false);

        for (int g : c.multiGroups)
            rig.sampler->setMultiGroupIndex (g, true);

        const auto out = rig.render ({ noteOn (60, 100, 0, id) }, 1);
        EXPECT_NEAR (out.getSample (0, 16), c.level, 1.0e-6) << "case " << (int) id;
        rig.render ({ noteOff (60, 0, id) }, 1);
        ++id;
    }

    // Enabling group 2 twice and disabling it once leaves it off.
    rig.sampler->setMultiGroupIndex (-1, false);
    rig.sampler->setMultiGroupIndex (2, true);
    rig.sampler->setMultiGroupIndex (2, true);
    rig.sampler->setMultiGroupIndex (2, false);
    EXPECT_EQ (rig.sampler->getMultiGroupCount(), 0);
}

TEST (SamplerState, ExportsAndRestoresAttributesChannelsAndARunTimeMap)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.25f, 0.5f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 }, { names[1], 62, 62, 0, 127, 2 } }));
    rig.sampler->setAttribute (S::OneShot, 1.0f, juce::dontSendNotification);
    rig.sampler->setAttribute (S::SamplerRepeatMode, 1.0f, juce::dontSendNotification);
    rig.sampler->setAttribute (S::VoiceLimit, 6.0f, juce::dontSendNotification);
    rig.sampler->setAttribute (S::PreloadSize, 4096.0f, juce::dontSendNotification);

    const auto state = rig.sampler->exportAsValueTree();
    EXPECT_EQ ((int) state["NumChannels"], 1);
    auto channels = state.getChildWithName ("channels");
    ASSERT_EQ (channels.getNumChildren(), 1);
    EXPECT_EQ (channels.getChild (0).getType().toString(), "channelData");
    EXPECT_EQ ((double) channels.getChild (0)["level"], 0.0);
    EXPECT_TRUE ((bool) channels.getChild (0)["enabled"]);

    // A map built at run time has no pool entry: it is stored whole.
    ASSERT_TRUE (state.getChildWithName ("samplemap").isValid());
    EXPECT_EQ (state.getChildWithName ("samplemap").getNumChildren(), 2);
    EXPECT_FALSE (state.hasProperty ("SampleMapID"));

    auto* restored = new ModulatorSampler (&rig.mc, "Restored", 8);
    rig.mc.root.getHandler()->add (restored, nullptr);
    restored->restoreFromValueTree (state);

    for (int index : { (int) S::OneShot, (int) S::SamplerRepeatMode, (int) S::VoiceLimit, (int) S::PreloadSize, (int) S::RRGroupAmount,
                       (int) S::PitchTracking, (int) S::VoiceAmount })
        EXPECT_EQ (restored->getAttribute (index), rig.sampler->getAttribute (index)) << "attribute " << index;

    EXPECT_EQ (restored->getNumZones(), 2);
    EXPECT_EQ (restored->getAttribute (S::RRGroupAmount), 2.0f);

    // A state without "PitchTracking" switches it off; a level of 0 is stored as -100 dB.
    auto partial = state.createCopy();
    partial.removeProperty ("PitchTracking", nullptr);
    partial.getChildWithName ("channels").getChild (0).setProperty ("level", -100.0, nullptr);
    restored->restoreFromValueTree (partial);
    EXPECT_EQ (restored->getAttribute (S::PitchTracking), 0.0f);
    EXPECT_EQ (restored->getChannelData (0).level, 0.0f);
    EXPECT_EQ ((double) restored->exportAsValueTree().getChildWithName ("channels").getChild (0)["level"], -100.0);
}

TEST (SamplerState, MicrophoneChannelsFollowTheStateAndResizeTheMatrix)
{
    SamplerRig rig;

    juce::ValueTree state = rig.sampler->exportAsValueTree();
    state.setProperty ("NumChannels", 3, nullptr);
    auto channels = state.getChildWithName ("channels");
    channels.getChild (0).setProperty ("level", -6.0, nullptr);

    rig.sampler->restoreFromValueTree (state);
    EXPECT_EQ (rig.sampler->getNumMicPositions(), 3);
    EXPECT_EQ (rig.sampler->getMatrix().getNumSourceChannels(), 6);
    EXPECT_NEAR (rig.sampler->getChannelData (0).level, 0.50118723f, 1.0e-5);
    EXPECT_TRUE (rig.sampler->getChannelData (0).enabled);

    for (int i : { 1, 2 })
    {
        EXPECT_FALSE (rig.sampler->getChannelData (i).enabled) << "a missing record restores disabled";
        EXPECT_EQ (rig.sampler->getChannelData (i).level, 1.0f);
    }

    EXPECT_NE (dynamic_cast<MultiMicModulatorSamplerVoice*> (rig.sampler->getVoice (0)), nullptr);

    rig.sampler->setNumChannels (12);
    EXPECT_EQ (rig.sampler->getNumMicPositions(), 8);
    EXPECT_EQ (rig.sampler->getMatrix().getNumSourceChannels(), 16);
}

TEST (SamplerState, AMapFromThePoolIsStoredByItsReferenceAndLoadedOnTheLoadingThread)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.125f, 0.25f, 0.375f }, 4000);
    const auto mapFile = rig.mc.handler.getSubDirectory ((int) SubDirectoryType::SampleMaps).getChildFile ("Kit.xml");
    auto tree = makeMap ({ { names[0], 60, 60, 0, 127, 1 }, { names[1], 60, 60, 0, 127, 2 }, { names[2], 60, 60, 0, 127, 3 } }, "Kit");
    ASSERT_TRUE (mapFile.replaceWithText (tree.toXmlString()));

    // With the engine running the load is deferred to the loading thread: the zones must exist
    // before the group amount and the round-robin map are taken from them.
    CallbackThread audio ("audio", [&rig] { rig.mc.getKillStateHandler().handleKillState(); });
    audio.startThread();
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.mc.getKillStateHandler().isActive(); }));

    rig.sampler->loadSampleMapById (mapFile.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&rig] { return lockedNumZones (*rig.sampler) == 3 && ! rig.sampler->hasPendingLoadJob(); }, 5000));

    EXPECT_EQ (rig.sampler->getAttribute (S::RRGroupAmount), 3.0f);
    EXPECT_EQ (rig.sampler->getRRGroupsForMessage (60, 64), 3);

    const auto state = rig.sampler->exportAsValueTree();
    EXPECT_FALSE (state.getChildWithName ("samplemap").isValid());
    EXPECT_EQ (state["SampleMapID"].toString(), mapFile.getFullPathName());

    auto* restored = new ModulatorSampler (&rig.mc, "Restored", 8);
    ASSERT_TRUE (addToRunningRoot (rig.mc, restored));
    restored->restoreFromValueTree (state);
    ASSERT_TRUE (pumpUntil ([restored] { return lockedNumZones (*restored) == 3 && ! restored->hasPendingLoadJob(); }, 5000));
    EXPECT_EQ (restored->getAttribute (S::RRGroupAmount), 3.0f);
    audio.stopThread (2000);
}

TEST (SamplerState, RestoresWhileTheLoadingThreadRebuildsTheVoicesLeaveThemToThatThread)
{
    SamplerRig rig;
    auto& ksh = rig.mc.getKillStateHandler();

    // A host's audio thread renders while the states arrive: each voice amount rebuilds the voices
    // on the loading thread, and the group amount that follows it in the state stops every note.
    // It renders as the engine's block path does: under the processing lock, without waiting for
    // it, so that a loading job that found the voices still sounding (and took the lock itself)
    // never meets a block.
    juce::AudioBuffer<float> block (2, SamplerRig::blockSize);
    MivoEventBuffer events;
    CallbackThread audio ("audio", [&] {
        if (! ksh.handleKillState())
            return;

        const juce::ScopedTryLock sl (rig.mc.getLock());

        if (sl.isLocked() && ksh.mayRenderLockedBlock())
        {
            block.clear();
            rig.mc.root.renderNextBlock (block, events);
        }
    });
    audio.startThread();
    ASSERT_TRUE (pumpUntil ([&ksh] { return ksh.isActive(); }));

    const auto state = rig.sampler->exportAsValueTree();
    const int voiceAmounts[] = { 16, 4, 32, 8, 12 };
    const int groupAmounts[] = { 3, 1, 7, 2, 5 };

    for (int i = 0; i < 40; ++i)
    {
        auto next = state.createCopy();
        next.setProperty ("VoiceAmount", voiceAmounts[i % 5], nullptr);
        next.setProperty ("RRGroupAmount", groupAmounts[i % 5], nullptr);
        rig.sampler->restoreFromValueTree (next);
    }

    ASSERT_TRUE (pumpUntil ([&rig] { return lockedNumVoices (*rig.sampler) == 12 && ! rig.sampler->hasPendingLoadJob(); }, 10000));
    ASSERT_TRUE (rig.waitForLoaders());
    audio.stopThread (2000);

    EXPECT_EQ (rig.sampler->getAttribute (S::VoiceAmount), 12.0f);
    EXPECT_EQ (rig.sampler->getAttribute (S::RRGroupAmount), 5.0f);
    EXPECT_EQ (rig.sampler->getCurrentRRGroup(), 1);
}

TEST (SamplerMicPositions, EachPositionPlaysIntoItsOwnPairAndADisabledOneIsPurged)
{
    SamplerRig rig;
    const auto map = writeTwoMicMap (rig, 20000);
    rig.sampler->loadSampleMapFromTree (map);

    ASSERT_EQ (rig.sampler->getNumMicPositions(), 2);
    EXPECT_EQ (rig.sampler->getChannelData (1).suffix, "Room");
    ASSERT_NE (dynamic_cast<MultiMicModulatorSamplerVoice*> (rig.sampler->getVoice (0)), nullptr);

    // Rendered by the sampler into four channels: each position in its own pair.
    auto renderDirect = [&rig] (std::initializer_list<MivoEvent> events, int numChannels) {
        juce::AudioBuffer<float> out (numChannels, SamplerRig::blockSize);
        out.clear();
        MivoEventBuffer b;

        for (const auto& e : events)
            b.addEvent (e);

        RealtimeGuard guard;
        rig.sampler->renderNextBlock (out, b);
        EXPECT_EQ (guard.report(), RealtimeReport {});
        return out;
    };

    auto out = renderDirect ({ noteOn (60, 100, 0, 1) }, 4);
    EXPECT_NEAR (out.getSample (0, 16), 0.25f, 1.0e-6);
    EXPECT_NEAR (out.getSample (1, 16), 0.25f, 1.0e-6);
    EXPECT_NEAR (out.getSample (2, 16), 0.5f, 1.0e-6);
    EXPECT_NEAR (out.getSample (3, 16), 0.5f, 1.0e-6);
    EXPECT_EQ (rig.sampler->getNumActiveVoices(), 2) << "one voice counts once per enabled position";

    // Into a stereo output the matrix folds the second pair onto the first.
    out = renderDirect ({}, 2);
    EXPECT_NEAR (out.getSample (0, 16), 0.75f, 1.0e-6);
    ASSERT_TRUE (rig.waitForLoaders());
    renderDirect ({ noteOff (60, 0, 1) }, 4);

    // The released voice ends and its stream gives the file handles back on the loading thread, before
    // the purge below reloads the preloads here.
    for (int i = 0; i < 100 && rig.sampler->getNumActiveVoices() > 0; ++i)
        renderDirect ({}, 4);

    ASSERT_EQ (rig.sampler->getNumActiveVoices(), 0);
    ASSERT_TRUE (rig.waitForLoaders());

    // Disabling the room position purges its samples (on the message thread, then the loading thread).
    rig.sampler->setMicPositionEnabled (1, false);
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.sampler->getZone (0)->getReferenceToSound (1)->isPurged(); }));
    EXPECT_FALSE (rig.sampler->getZone (0)->getReferenceToSound (0)->isPurged());

    out = renderDirect ({ noteOn (60, 100, 0, 2) }, 4);
    EXPECT_NEAR (out.getSample (0, 16), 0.25f, 1.0e-6);
    EXPECT_EQ (out.getMagnitude (2, 0, SamplerRig::blockSize), 0.0f);
    EXPECT_EQ (out.getMagnitude (3, 0, SamplerRig::blockSize), 0.0f);
}

TEST (SamplerTimestretch, RatiosAndModesApplyToTheVoices)
{
    SamplerRig rig (2);
    const auto names = rig.writeLevels ({ 0.25f }, 44100 * 4);
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));

    rig.sampler->setTimestretchRatio (4.0);
    EXPECT_EQ (rig.sampler->getCurrentTimestretchRatio(), 1.0) << "mode Disabled always reads 1";

    TimestretchOptions options;
    options.mode = (int) TimestretchOptions::Mode::VoiceStart;
    rig.sampler->setTimestretchOptions (options);
    EXPECT_EQ (rig.sampler->getCurrentTimestretchRatio(), 2.0);
    rig.sampler->setTimestretchRatio (0.01);
    EXPECT_EQ (rig.sampler->getCurrentTimestretchRatio(), 0.0625);

    // Engines wait in the sampler's pool until a voice starts.
    for (int i = 0; i < rig.sampler->getNumVoices(); ++i)
        EXPECT_FALSE (rig.sampler->getSamplerVoice (i)->getStreamingVoice().getTimestretcher().isEnabled());

    EXPECT_GT (rig.sampler->getStretchEngines()->getNumReady(), 0);

    rig.sampler->setTimestretchRatio (0.5);
    rig.render ({ noteOn (60, 100, 0, 1) }, 2);
    EXPECT_EQ (rig.sampler->getSamplerVoice (0)->getTimestretchRatio(), 0.5) << "a starting voice takes the ratio";
    rig.render ({ noteOff (60, 0, 1) }, 1);

    // Tempo synced: a 4 s sample without "NumQuarters" is 8 quarters at 120 BPM.
    options.mode = (int) TimestretchOptions::Mode::TempoSynced;
    rig.sampler->setTimestretchOptions (options);

    for (auto [bpm, ratio] : { std::pair<double, double> { 120.0, 1.0 }, { 140.0, 140.0 / 120.0 } })
    {
        rig.sampler->tempoChanged (bpm);
        rig.render ({ noteOn (60, 100, 0, 2) }, 2);
        EXPECT_NEAR (rig.sampler->getSamplerVoice (0)->getTimestretchRatio(), ratio, 1.0e-9) << bpm;
        rig.render ({ noteOff (60, 0, 2) }, 1);
    }

    EXPECT_EQ (rig.report, RealtimeReport {});

    options.mode = (int) TimestretchOptions::Mode::Disabled;
    rig.sampler->setTimestretchOptions (options);
    EXPECT_FALSE (rig.sampler->getSamplerVoice (0)->getStreamingVoice().getTimestretcher().isEnabled());
}

// With audio running, options set on another thread reach the sampler between blocks, with the voices silent,
// never while a block reads them (the thread sanitizer mode checks the hand-over).
TEST (SamplerTimestretch, OptionsSetWhileAudioRunsChangeOnlyBetweenBlocks)
{
    SamplerRig rig (2);
    const auto names = rig.writeLevels ({ 0.25f }, 44100);
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));

    auto& ksh = rig.mc.getKillStateHandler();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // The audio callback, block after block: the kill state first, then the block when it may render.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, SamplerRig::blockSize);
        MivoEventBuffer none;

        while (! stop.load())
        {
            if (ksh.handleKillState())
            {
                // As the controller's block: rendered under the processing lock, asked again once held.
                const juce::ScopedTryLock sl (rig.mc.getLock());

                if (sl.isLocked() && ksh.mayRenderLockedBlock())
                {
                    buffer.clear();
                    rig.mc.root.renderNextBlock (buffer, none);
                    blocks.fetch_add (1);
                }
            }

            std::this_thread::yield();
        }

        ksh.removeCurrentThreadAsAudioThread();
    });

    const auto blocksPass = [&blocks] (int n) {
        const int target = blocks.load() + n;
        return pumpUntil ([&blocks, target] { return blocks.load() >= target; }, 5000);
    };

    ASSERT_TRUE (blocksPass (2));

    const TimestretchOptions::Mode modes[] = { TimestretchOptions::Mode::TimeVariant, TimestretchOptions::Mode::TempoSynced,
                                               TimestretchOptions::Mode::Disabled };

    for (int round = 0; round < 6; ++round)
    {
        TimestretchOptions options;
        options.mode = (int) modes[round % 3];
        rig.sampler->setTimestretchOptions (options);

        // Taken on the loading thread; the blocks go on afterwards.
        EXPECT_TRUE (rig.waitForLoaders());
        EXPECT_EQ (rig.sampler->getTimestretchOptions().mode, options.mode);
    }

    EXPECT_TRUE (blocksPass (2));

    stop.store (true);
    audio.join();
    EXPECT_EQ (ksh.getNumCallsRunUnderAudioLock(), 0);
}

TEST (SamplerTimestretch, APreRolledStartWithASmallPreloadStaysInsideTheSharedBuffers)
{
    SamplerRig rig (2);
    const auto names = rig.writeLevels ({ 0.25f }, 60000);
    rig.sampler->setAttribute (S::PreloadSize, 2048.0f, juce::dontSendNotification);
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));

    TimestretchOptions options;
    options.mode = (int) TimestretchOptions::Mode::VoiceStart;
    options.skipLatency = true;
    rig.sampler->setTimestretchOptions (options);
    rig.sampler->setTimestretchRatio (2.0);

    const double latency = rig.sampler->getStretchEngines()->getLatency (2.0);
    EXPECT_GT (latency, 0.0);
    EXPECT_GE (rig.sampler->getTemporaryVoiceBuffer().getNumSamples(), (int) latency + 8 * SamplerRig::blockSize);

    const auto out = rig.render ({ noteOn (60, 100, 0, 1) }, 40);
    EXPECT_GT (out.getMagnitude (0, 20 * SamplerRig::blockSize, 10 * SamplerRig::blockSize), 0.1f);
    EXPECT_EQ (rig.report, RealtimeReport {});
}

namespace
{
/** The sampler's controller with an expansion handler for folder expansions. */
struct ExpansionSamplerController : public SamplerTestController
{
    ExpansionSamplerController()
    {
        expansions = std::make_unique<ExpansionHandler> (this, handler);
        expansions->setCreateFunctionForFolderExpansions();
        expansions->setProductPools (&pools);
    }

    ~ExpansionSamplerController() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState (KillStateHandler::ShutDown);
        getSampleManager().cancelAllJobs();
        root.getHandler()->clear();
        expansions.reset();
    }

    ExpansionHandler* getExpansionHandlerIfCreated() override { return expansions.get(); }

    std::unique_ptr<ExpansionHandler> expansions;
};

} // namespace

TEST (SamplerExpansions, AMonolithMapOfAnExpansionPlaysFromItsOwnFolderAndPool)
{
    ExpansionSamplerController mc;
    auto* sampler = new ModulatorSampler (&mc, "Sampler", 8);
    mc.root.getHandler()->add (sampler, nullptr);
    mc.root.prepareToPlay (44100.0, SamplerRig::blockSize);

    const auto root = mc.expansions->getExpansionFolder().getChildFile ("Drums");
    ASSERT_TRUE (root.getChildFile ("Samples").createDirectory());
    ASSERT_TRUE (root.getChildFile ("SampleMaps").createDirectory());
    ASSERT_TRUE (root.getChildFile ("expansion_info.xml")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"Drum Kits\"/>\n"));

    const auto map = writeStereoMonolithMap (root.getChildFile ("Samples"), "Kit", { { 0.25f, 0.5f }, { 0.125f, 0.375f } }, 20000);
    ASSERT_TRUE (root.getChildFile ("SampleMaps").getChildFile ("Kit.xml").replaceWithText (map.toXmlString()));
    ASSERT_TRUE (mc.expansions->scanExpansionFolder());

    sampler->loadSampleMapById ("{EXP::Drum Kits}Kit");
    ASSERT_EQ (sampler->getNumZones(), 2) << sampler->getSampleMap()->getLastError();
    EXPECT_NE (sampler->getSampleMap()->getSoundPool(), dynamic_cast<ModulatorSamplerSoundPool*> (mc.pools.getSamplePool()))
        << "the expansion's own pool serves its samples";

    MivoEventBuffer events;
    events.addEvent (noteOn (36, 30, 0, 1));
    events.addEvent (noteOn (36, 100, 256, 2));
    juce::AudioBuffer<float> out (2, SamplerRig::blockSize);
    out.clear();

    {
        RealtimeGuard guard;
        mc.root.renderNextBlock (out, events);
        EXPECT_EQ (guard.report(), RealtimeReport {});
    }

    // Soft layer first, then both layers; the words of the codec are read as value / 32767.
    EXPECT_NEAR (out.getSample (0, 16), 0.25f, 1.0e-3);
    EXPECT_NEAR (out.getSample (1, 16), 0.5f, 1.0e-3);
    EXPECT_NEAR (out.getSample (0, 300), 0.375f, 1.0e-3);
    EXPECT_NEAR (out.getSample (1, 300), 0.875f, 1.0e-3);

    // The state names the map by its reference text.
    EXPECT_EQ (sampler->exportAsValueTree()["SampleMapID"].toString(), "{EXP::Drum Kits}Kit");

    // Edited, the map is stored whole and still by its reference: a restore finds the monolith
    // through the expansion again instead of losing every zone.
    sampler->getSampleMap()->getValueTree().getChild (0).setProperty ("SampleStart", 10, nullptr);
    ASSERT_TRUE (sampler->getSampleMap()->hasUnsavedChanges());
    const auto edited = sampler->exportAsValueTree();
    EXPECT_TRUE (edited.getChildWithName ("samplemap").isValid());
    EXPECT_EQ (edited["SampleMapID"].toString(), "{EXP::Drum Kits}Kit");

    auto* second = new ModulatorSampler (&mc, "Second", 8);
    mc.root.getHandler()->add (second, nullptr);
    second->restoreFromValueTree (edited);
    EXPECT_EQ (second->getNumZones(), 2) << second->getSampleMap()->getLastError();
    EXPECT_EQ (second->getSampleMap()->getReference().getReferenceString(), "{EXP::Drum Kits}Kit");
}

namespace
{
/** An expansion folder "Drums" named "Drum Kits" with the two-zone monolith map "Kit"; scanned in. */
void installDrumKits (ExpansionSamplerController& mc)
{
    const auto root = mc.expansions->getExpansionFolder().getChildFile ("Drums");
    ASSERT_TRUE (root.getChildFile ("Samples").createDirectory());
    ASSERT_TRUE (root.getChildFile ("SampleMaps").createDirectory());
    ASSERT_TRUE (root.getChildFile ("expansion_info.xml")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"Drum Kits\"/>\n"));

    const auto map = writeStereoMonolithMap (root.getChildFile ("Samples"), "Kit", { { 0.25f, 0.5f }, { 0.125f, 0.375f } }, 20000);
    ASSERT_TRUE (root.getChildFile ("SampleMaps").getChildFile ("Kit.xml").replaceWithText (map.toXmlString()));
    ASSERT_TRUE (mc.expansions->scanExpansionFolder());
}

juce::String consoleText (MainController& mc)
{
    mc.getConsoleHandler().drainQueue();
    return mc.getConsoleHandler().getConsoleLines().joinIntoString ("\n");
}
} // namespace

// A state whose map belongs to an expansion that was removed, or that no longer holds the map,
// tells which map of which expansion is missing and keeps naming it: the same state plays again
// once the expansion is back.
TEST (SamplerExpansions, AStateWithAMissingMapOfAnExpansionTellsWhichAndKeepsItsReference)
{
    struct Case
    {
        const char* reference;
        bool installedBefore;
        std::vector<const char*> told;
        bool rebuiltWithoutIt = false;
    };

    // The last: the bank's maps were read, then it was rebuilt without the map, whose tree the
    // pool still holds; its samples are still there.
    const std::vector<Case> cases {
        { "{EXP::Drum Kits}Kit", false, { "\"Kit\"", "\"Drum Kits\"", "not installed" } },
        { "{EXP::Drum Kits}Other Kit", true, { "\"Other Kit\"", "\"Drum Kits\"" } },
        { "{EXP::Drum Kits}Kit", true, { "has no sample map \"Kit\"", "\"Drum Kits\"" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        ExpansionSamplerController mc;
        auto* sampler = new ModulatorSampler (&mc, "Sampler", 8);
        mc.root.getHandler()->add (sampler, nullptr);
        mc.root.prepareToPlay (44100.0, SamplerRig::blockSize);

        if (c.installedBefore)
            installDrumKits (mc);

        if (c.rebuiltWithoutIt)
        {
            auto* e = mc.expansions->getExpansionFromName ("Drum Kits");
            ASSERT_NE (e, nullptr);
            ASSERT_EQ (e->getPoolCollection()->getSampleMapPool()->getNumLoadedFiles(), 1);
            ASSERT_TRUE (e->getRootFolder().getChildFile ("SampleMaps/Kit.xml").deleteFile());
        }

        auto state = sampler->exportAsValueTree();
        state.setProperty ("SampleMapID", c.reference, nullptr);
        sampler->restoreFromValueTree (state);

        EXPECT_EQ (sampler->getNumZones(), 0);
        const auto message = sampler->getMissingSampleMapMessage();
        const auto console = consoleText (mc);

        for (const auto* text : c.told)
        {
            EXPECT_TRUE (message.contains (text)) << message;
            EXPECT_TRUE (console.contains (text)) << console;
        }

        EXPECT_TRUE (console.contains ("Sampler: ")) << console;
        EXPECT_EQ (mc.getCurrentOverlayState(), (int) DeactiveOverlayState::ErrorMessage);
        EXPECT_EQ (mc.getCurrentOverlayMessage(), message);

        // Saved again, the state still names the map.
        const auto saved = sampler->exportAsValueTree();
        EXPECT_EQ (saved["SampleMapID"].toString(), c.reference);

        if (c.rebuiltWithoutIt)
            EXPECT_EQ (mc.expansions->getExpansionFromName ("Drum Kits")->getPoolCollection()->getSampleMapPool()->getNumLoadedFiles(), 0)
                << "the bank is read again";

        if (c.installedBefore)
            continue;

        // The expansion installed again, the saved state plays its map and nothing is missing.
        installDrumKits (mc);
        auto* second = new ModulatorSampler (&mc, "Second", 8);
        mc.root.getHandler()->add (second, nullptr);
        second->restoreFromValueTree (saved);
        EXPECT_EQ (second->getNumZones(), 2) << second->getSampleMap()->getLastError();
        EXPECT_EQ (second->getMissingSampleMapMessage(), "");
    }
}

// A map that is found clears what an earlier restore found missing.
TEST (SamplerExpansions, AMapThatLoadsClearsTheMissingMapMessage)
{
    ExpansionSamplerController mc;
    auto* sampler = new ModulatorSampler (&mc, "Sampler", 8);
    mc.root.getHandler()->add (sampler, nullptr);
    mc.root.prepareToPlay (44100.0, SamplerRig::blockSize);
    installDrumKits (mc);

    sampler->loadSampleMapById ("{EXP::Gone}Kit");
    EXPECT_TRUE (sampler->getMissingSampleMapMessage().contains ("\"Gone\""));

    sampler->loadSampleMapById ("{EXP::Drum Kits}Kit");
    EXPECT_EQ (sampler->getNumZones(), 2);
    EXPECT_EQ (sampler->getMissingSampleMapMessage(), "");
}

// A script or host may change the group amount while the loading thread rebuilds the zones: the
// walk over the zones takes the sound lock, so it never meets a half-built list.
TEST (SamplerGroups, TheGroupAmountCanChangeWhileAMapLoadsOnAnotherThread)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.125f, 0.25f }, 2000);
    std::vector<ZoneSpec> zones;

    for (int i = 0; i < 64; ++i)
        zones.push_back ({ names[i % 2], 60, 60, 0, 127, i % 4 + 1 });

    const auto map = makeMap (zones);
    std::atomic<bool> done { false };

    std::thread loader ([&] {
        for (int i = 0; i < 40; ++i)
            rig.sampler->loadSampleMapFromTree (map.createCopy());

        done = true;
    });

    int changes = 0;

    while (! done.load())
    {
        rig.sampler->setAttribute (S::RRGroupAmount, (float) (changes % 4 + 1), juce::dontSendNotification);
        ++changes;
    }

    loader.join();
    rig.sampler->setAttribute (S::RRGroupAmount, 4.0f, juce::dontSendNotification);
    ASSERT_EQ (lockedNumZones (*rig.sampler), 64);

    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (rig.sampler->getZone (i)->getMaxRRGroup(), 4);

    EXPECT_GT (changes, 0);
}
