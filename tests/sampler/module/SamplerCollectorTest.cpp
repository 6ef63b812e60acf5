#include "SamplerTestRig.h"

#include "common/TestHelpers.h"
#include "controller/ControllerTestHelpers.h"
#include "sampler/module/GroupedRoundRobinCollector.h"
#include "scripting/interpreter/wrappers/MidiListWrappers.h"

using namespace mivo;
using namespace mivo::test;
using S = ModulatorSampler;
using KSH = MainController::KillStateHandler;

namespace
{
/** A MIDI list as a script would fill it. */
struct TestMidiList : public MidiListBase
{
};

float levelOf (const juce::AudioBuffer<float>& out) { return out.getSample (0, 16); }
} // namespace

TEST (SamplerGroups, SortingByGroupStartsOnlyTheCurrentGroupAndFollowsTheMap)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.0625f, 0.125f, 0.25f, 0.5f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60, 0, 127, 1 }, { names[1], 60, 60, 0, 127, 2 },
                                                   { names[2], 60, 60, 0, 127, 3 }, { names[3], 62, 62, 0, 127, 3 } }));
    ASSERT_EQ (rig.sampler->getAttribute (S::RRGroupAmount), 3.0f);

    rig.sampler->setSortByGroup (true);
    auto* collector = rig.sampler->getSoundCollector();
    ASSERT_NE (collector, nullptr);
    EXPECT_TRUE (collector->isReady()) << "built when it is installed";

    const int expectedSizes[] = { 0, 1, 1, 2, 0 };

    for (int g = 0; g <= 4; ++g)
        EXPECT_EQ (collector->getNumSoundsInGroup (g), expectedSizes[g]) << "group " << g;

    // The same round robin as without sorting: groups 2, 3, 1, 2; note 62 sounds only in group 3.
    struct Step
    {
        int note;
        float level;
    };

    const Step steps[] = { { 60, 0.125f }, { 60, 0.25f }, { 60, 0.0625f }, { 62, 0.0f }, { 62, 0.5f } };
    uint16_t id = 1;

    for (const auto& s : steps)
    {
        const auto out = rig.render ({ noteOn (s.note, 100, 0, id) }, 1);
        EXPECT_NEAR (levelOf (out), s.level, 1.0e-6) << "note-on " << (int) id;
        rig.render ({ noteOff (s.note, 0, id) }, 1);
        ++id;
    }

    // Sorted lists hold the current group only, crossfade groups or not.
    rig.sampler->setActiveGroup (1);
    rig.sampler->setRoundRobinLogic (false);
    rig.sampler->setAttribute (S::CrossfadeGroups, 1.0f, juce::dontSendNotification);
    EXPECT_NEAR (levelOf (rig.render ({ noteOn (60, 100, 0, id) }, 1)), 0.0625f, 1.0e-6);
    rig.render ({ noteOff (60, 0, id++) }, 1);
    rig.sampler->setAttribute (S::CrossfadeGroups, 0.0f, juce::dontSendNotification);

    // An "RRGroup" edit moves the sound to its new list once the message thread rebuilt them.
    rig.sampler->getZone (2)->setSampleProperty (SamplePropertyIds::RRGroup, 1, false);
    ASSERT_TRUE (pumpUntil ([&] { return collector->getNumSoundsInGroup (1) == 2; }));
    EXPECT_EQ (collector->getNumSoundsInGroup (3), 1);
    EXPECT_NEAR (levelOf (rig.render ({ noteOn (60, 100, 0, id) }, 1)), 0.0625f + 0.25f, 1.0e-6);
    rig.render ({ noteOff (60, 0, id++) }, 1);

    // A new map replaces the lists; a cleared map leaves nothing to start.
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[3], 60, 60, 0, 127, 1 } }, "Test/Other"));
    ASSERT_TRUE (pumpUntil ([&] { return collector->getNumSoundsInGroup (1) == 1 && collector->getNumSoundsInGroup (2) == 0; }));
    EXPECT_NEAR (levelOf (rig.render ({ noteOn (60, 100, 0, id) }, 1)), 0.5f, 1.0e-6);
    rig.render ({ noteOff (60, 0, id++) }, 1);

    rig.sampler->clearSampleMap();
    ASSERT_TRUE (pumpUntil ([&] { return collector->getNumSoundsInGroup (1) == 0; }));
    EXPECT_EQ (levelOf (rig.render ({ noteOn (60, 100, 0, id) }, 1)), 0.0f);
    rig.render ({ noteOff (60, 0, id++) }, 1);

    rig.sampler->setSortByGroup (false);
    EXPECT_EQ (rig.sampler->getSoundCollector(), nullptr);
    EXPECT_EQ (rig.report, RealtimeReport {});
}

TEST (SamplerGroups, SortedListsKeepRemovedSoundsAliveUntilTheyAreRebuilt)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.25f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60, 0, 127, 1 } }));
    rig.sampler->setSortByGroup (true);
    ASSERT_EQ (rig.sampler->getSoundCollector()->getNumSoundsInGroup (1), 1);

    // No message pumped: the stale list still names the removed sound, which must neither be freed nor start.
    juce::ReferenceCountedObjectPtr<ModulatorSamplerSound> watched (rig.sampler->getZone (0));
    rig.sampler->clearSampleMap();
    EXPECT_GT (watched->getReferenceCount(), 1) << "the stale list holds a reference";
    EXPECT_EQ (levelOf (rig.render ({ noteOn (60, 100, 0, 1) }, 1)), 0.0f);
    EXPECT_EQ (rig.sampler->getNumActiveVoices(), 0);
    rig.render ({ noteOff (60, 0, 1) }, 1);

    ASSERT_TRUE (pumpUntil ([&] { return rig.sampler->getSoundCollector()->getNumSoundsInGroup (1) == 0; }));
    EXPECT_EQ (watched->getReferenceCount(), 1) << "the rebuild let go of it";
    EXPECT_EQ (rig.report, RealtimeReport {});
}

TEST (SamplerGroups, AMidiListSetsTheFirst128MultiGroupsAndTheirCount)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.0625f, 0.125f, 0.25f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60, 0, 127, 1 }, { names[1], 60, 60, 0, 127, 2 },
                                                   { names[2], 60, 60, 0, 127, 3 } }));

    // A flag above 128 is left alone by the list.
    rig.sampler->setMultiGroupIndex (200, true);
    rig.sampler->setMultiGroupIndex (2, true);

    TestMidiList list;
    list.setValue (0, 1);
    list.setValue (2, 0); // 0 counts as set: only -1 means no value

    EXPECT_TRUE (rig.sampler->setMultiGroupsFromMidiList (list));
    EXPECT_EQ (rig.sampler->getMultiGroupCount(), 2) << "the list's number of set entries";
    EXPECT_EQ (rig.sampler->getNumActiveGroups(), 2) << "the voice limit follows the count";
    EXPECT_NEAR (levelOf (rig.render ({ noteOn (60, 100, 0, 1) }, 1)), 0.0625f + 0.25f, 1.0e-6) << "groups 1 and 3, not 2";
    rig.render ({ noteOff (60, 0, 1) }, 1);

    // A recount finds flag 200 still set beside 1 and 3: the list left it alone and cleared 2.
    rig.sampler->setMultiGroupIndex (5, false);
    EXPECT_EQ (rig.sampler->getMultiGroupCount(), 3);

    list.fill (-1);
    rig.sampler->setMultiGroupsFromMidiList (list);
    EXPECT_EQ (rig.sampler->getMultiGroupCount(), 0);
    EXPECT_EQ (rig.sampler->getNumActiveGroups(), 1);
    EXPECT_EQ (rig.report, RealtimeReport {});
}

TEST (SamplerState, WithTheTimersSuspendedTheMapsStreamingChangesStillReachTheSound)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.25f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
    auto& notifier = rig.sampler->getSampleMap()->getNotifier();
    // A range change may put new streaming sounds into the zone: the zone's own are asked each time,
    // once the pass that writes them has ended.
    const auto startOfSound = [&] {
        auto sound = rig.sampler->getZone (0)->holdSound();
        return sound != nullptr ? sound->getSampleStart() : -1;
    };
    ASSERT_EQ (startOfSound(), 0);

    rig.sampler->setTimersSuspended (true);
    EXPECT_TRUE (notifier.isTimerSuspended());

    // No editor open, a host moves the start: the loading thread applies it, not the resting timer.
    const int passes = notifier.getNumStreamingPasses();
    rig.sampler->getZone (0)->setSampleProperty (SamplePropertyIds::SampleStart, 100, false);
    ASSERT_TRUE (pumpUntil ([&] { return notifier.getNumPendingStreamingChanges() == 0 && notifier.getNumStreamingPasses() > passes; }));
    ASSERT_TRUE (rig.waitForLoaders());
    EXPECT_EQ (startOfSound(), 100);
    EXPECT_TRUE (notifier.isTimerSuspended());

    // Only a change of the flag counts: suspending twice and resuming once resumes.
    rig.sampler->setTimersSuspended (true);
    rig.sampler->setTimersSuspended (false);
    EXPECT_FALSE (notifier.isTimerSuspended());

    rig.sampler->getZone (0)->setSampleProperty (SamplePropertyIds::SampleStart, 200, false);
    ASSERT_TRUE (pumpUntil ([&] { return notifier.getNumPendingStreamingChanges() == 0 && notifier.getNumStreamingPasses() > passes + 1; }));
    ASSERT_TRUE (rig.waitForLoaders());
    EXPECT_EQ ((int) rig.sampler->getZone (0)->getSampleProperty (SamplePropertyIds::SampleStart), 200);
    EXPECT_EQ (startOfSound(), 200);

    // The pass's message to the map's listeners holds the zone: it is delivered before the sampler goes.
    pumpMessages (50);
}

// The editor closes (or a restore ends) between a change and the timer's next tick: the change the
// resting timer would have collected still reaches the sound.
TEST (SamplerState, AStreamingChangeMadeJustBeforeTheTimersAreSuspendedStillReachesTheSound)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.25f });
    rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
    auto& notifier = rig.sampler->getSampleMap()->getNotifier();
    ASSERT_FALSE (notifier.isTimerSuspended());

    const int passes = notifier.getNumStreamingPasses();
    rig.sampler->getZone (0)->setSampleProperty (SamplePropertyIds::SampleStart, 100, false);
    rig.sampler->setTimersSuspended (true);

    EXPECT_TRUE (pumpUntil ([&] { return notifier.getNumStreamingPasses() > passes; }, 3000)) << "the change was never applied";
    EXPECT_EQ (notifier.getNumPendingStreamingChanges(), 0);
    ASSERT_TRUE (rig.waitForLoaders());

    const auto sound = rig.sampler->getZone (0)->holdSound();
    ASSERT_NE (sound, nullptr);
    EXPECT_EQ (sound->getSampleStart(), 100);

    pumpMessages (50);
}

TEST (SamplerState, AScriptThreadRebuildsVoicesAndLoadsMapsAtOnceWhileOtherThreadsQueue)
{
    SamplerRig rig;
    const auto names = rig.writeLevels ({ 0.25f });
    auto& ksh = rig.mc.getKillStateHandler();
    TestWorker script (rig.mc, "Script thread");
    ksh.setWorkerQueue (KSH::JavascriptThread, &script);

    // The engine runs: every call from elsewhere waits for silent voices on the loading thread.
    CallbackThread audio ("audio", [&] { ksh.handleKillState(); });
    audio.startThread();
    ASSERT_TRUE (pumpUntil ([&] { return ksh.isActive(); }));

    int voicesRightAfter = -1, zonesRightAfter = -1, stateDuringCall = -1;

    script.runHere ([&] {
        rig.sampler->setVoiceAmount (4);
        voicesRightAfter = rig.sampler->getNumVoices();
        rig.sampler->loadSampleMapFromTree (makeMap ({ { names[0], 60, 60 } }));
        zonesRightAfter = rig.sampler->getNumZones();
        rig.sampler->callOnLoadingThread ([&] (ModulatorSampler&) { stateDuringCall = ksh.getState(); }, true);
    });

    EXPECT_EQ (voicesRightAfter, 4) << "rebuilt on the script thread before the call returned";
    EXPECT_EQ (zonesRightAfter, 1) << "loaded on the script thread before the call returned";
    EXPECT_EQ (stateDuringCall, KSH::VoicesSuspended);

    // From the message thread the same work still arrives.
    rig.sampler->setVoiceAmount (6);
    EXPECT_TRUE (pumpUntil ([&] { return lockedNumVoices (*rig.sampler) == 6; }, 5000));

    audio.stopThread (4000);
    ksh.setWorkerQueue (KSH::JavascriptThread, nullptr);
}
