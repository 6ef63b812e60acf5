/*
 * Loads sample maps into a test controller and checks the zones, listener messages and tree state
 * that follow from loads and edits. Maps are value trees built in memory over WAV files or codec
 * monoliths written to the sample folder; a test loads one, edits the same tree and looks at the
 * host's zones. Listener results are delivered while the test pumps messages, so tests pump before
 * they compare counts. Edits from a script thread are joined before that, which fixes the order of
 * edit, pending change and notification. RunningEngine adds an audio thread where a load or edit
 * has to meet sounding voices.
 */
#include "MapTestHost.h"

#include "codec/MlacAudioFormat.h"
#include "codec/MonolithIds.h"
#include "controller/ControllerTestHelpers.h"
#include "pools/PoolItemLoaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace mivo;
using namespace mivo::test;
namespace ids = SamplePropertyIds;
using KSH = MainController::KillStateHandler;

namespace
{
/** Records what the map's listeners hear. */
struct RecordingListener : public SampleMap::Listener
{
    void sampleMapWasChanged (PoolReference) override { ++mapChanges; }
    void sampleAmountChanged() override { ++amountChanges; }

    // The three arrays grow in step, so entry i of each describes the same call. The zone is kept
    // as its index at the time of the call and not as a pointer, so the record can be read after
    // the sound is gone.
    void samplePropertyWasChanged (ModulatorSamplerSound* s, const juce::Identifier& id, const juce::var& v) override
    {
        properties.add (s->getSampleIndex());
        propertyIds.add (id.toString());
        values.add (v);
    }

    // No lock guards these fields: they rely on the callbacks arriving on the thread that pumps
    // messages and reads them.
    int mapChanges = 0, amountChanges = 0;
    juce::Array<int> properties;
    juce::StringArray propertyIds;
    juce::Array<juce::var> values;
};

/** A host thread that advances the kill state, so calls really wait for silent voices. */
struct RunningEngine
{
    // Each callback marks the voices active again before it advances the kill state, so the
    // handler keeps meeting sounding voices. The mc member is declared before audio because the
    // callback reads it.
    explicit RunningEngine (MapTestController& c)
        : mc (c), audio ("audio", [this] { mc.host.voicesActive = true; mc.getKillStateHandler().handleKillState(); })
    {
        audio.startThread();
        // Work started after construction then meets a handler that the audio thread has already
        // advanced.
        pumpUntil ([this] { return mc.getKillStateHandler().isActive(); });
    }

    // Stopped in the destructor body, before the members go, since the callback still reads mc
    // through this object.
    ~RunningEngine() { audio.stopThread (2000); }

    MapTestController& mc;
    CallbackThread audio;
};

/** Four zones of one file, loaded and settled, a listener on the map, and edits made on a script thread. */
struct NotifierRig
{
    explicit NotifierRig (int fileLength)
    {
        writeWav (mc.samples().getChildFile ("a.wav"), fileLength);
        // Four entries share one file, so a single WAV is enough and tests tell the zones apart by
        // index.
        tree = makeSingleFileMap ({ "a.wav", "a.wav", "a.wav", "a.wav" });
        mc.map().loadFromValueTree (tree);
        // Messages posted by the load are delivered here, before the listener is added, so the
        // counts in a test come from its own edits.
        pumpMessages (100);
        mc.map().addListener (&listener);
    }

    // The listener is destroyed before mc, as members go in reverse order, so it leaves the map
    // while both still exist.
    ~NotifierRig() { mc.map().removeListener (&listener); }

    // Joining before the return means that the edits are complete while the calling thread has not
    // pumped a message yet. A test can look at the pending state first and let the messages
    // through afterwards.
    void editOnScriptThread (const std::function<void()>& edits)
    {
        std::thread script (edits);
        script.join();
    }

    MapTestController mc;
    // A ValueTree is a handle to shared data, so editing this one edits the tree the map was
    // loaded from.
    juce::ValueTree tree;
    RecordingListener listener;
};

/** Writes one 16-bit codec monolith per microphone position with the codec's own writer:
    zone i holds lengths[i] frames of a ramp that starts at i * 1000. */
juce::ValueTree writeMonolithMap (const juce::File& folder, const juce::String& id, const std::vector<int>& lengths, int numMics)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    map.setProperty ("SaveMode", 2, nullptr);

    // The zones lie one after another in each microphone's file, so its length is their sum: 3000,
    // 5000 and 700 give 8700 frames.
    int total = 0;
    for (auto l : lengths)
        total += l;

    juce::StringArray micNames;

    for (int mic = 0; mic < numMics; ++mic)
    {
        micNames.add ("Mic" + juce::String (mic));
        juce::AudioBuffer<float> audio (1, total);
        int pos = 0;

        // pos runs on through the file while i restarts with each zone. Frame 0 of zone 1 is (1000
        // % 20000 - 10000) / 32767, the 16-bit value -9000; the modulo holds the ramp between
        // -10000 and 9999, inside the 16-bit range.
        for (size_t z = 0; z < lengths.size(); ++z)
            for (int i = 0; i < lengths[z]; ++i, ++pos)
                audio.setSample (0, pos, (float) (((int) z * 1000 + i) % 20000 - 10000) / 32767.0f);

        mlac::MivoLosslessAudioFormat format;
        // A slash cannot be part of a file name, so the id "Keys/Soft" gives Keys_Soft.ch1 for
        // microphone 0 and Keys_Soft.ch2 for microphone 1. The ID in the tree keeps its slash.
        auto file = folder.getChildFile (id.replace ("/", "_") + ".ch" + juce::String (mic + 1));
        // An output stream opened on an existing file continues at its end, so an older monolith
        // has to go first.
        file.deleteFile();
        // The writer owns the stream, so the file is closed when w goes out of scope, before the
        // next microphone's file is begun.
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        w->writeFromAudioSampleBuffer (audio, 0, total);
        w->flush();
    }

    // Two microphones give "Mic0;Mic1;". The semicolon at the end must not produce a third, empty
    // suffix when the map is loaded.
    if (numMics > 1)
        map.setProperty ("MicPositions", micNames.joinIntoString (";") + ";", nullptr);

    // Start of the current zone in frames. Lengths 3000, 5000 and 700 give the offsets 0, 3000 and
    // 8000, which must follow the order in which the audio was written or a zone would play its
    // neighbour's ramp.
    juce::int64 offset = 0;

    for (size_t z = 0; z < lengths.size(); ++z)
    {
        juce::ValueTree s ("sample");
        s.setProperty (mlac::MonolithIds::MonolithOffset, offset, nullptr);
        s.setProperty (mlac::MonolithIds::MonolithLength, lengths[z], nullptr);
        s.setProperty (mlac::MonolithIds::SampleRate, 44100.0, nullptr);
        // Each zone covers a single key, zone 0 on 60, zone 1 on 61 and so on, so no two zones
        // answer to the same note.
        s.setProperty (ids::Root, 60 + (int) z, nullptr);
        s.setProperty (ids::LoKey, 60 + (int) z, nullptr);
        s.setProperty (ids::HiKey, 60 + (int) z, nullptr);

        // With several microphones the file names sit on one "file" child per position, otherwise
        // on the sample itself. No such WAV files are written here; the audio is in the monolith.
        if (numMics > 1)
        {
            for (int mic = 0; mic < numMics; ++mic)
            {
                juce::ValueTree m ("file");
                m.setProperty (ids::FileName, "{PROJECT_FOLDER}z" + juce::String ((int) z) + "_" + micNames[mic] + ".wav", nullptr);
                s.appendChild (m, nullptr);
            }
        }
        else
        {
            s.setProperty (ids::FileName, "{PROJECT_FOLDER}z" + juce::String ((int) z) + ".wav", nullptr);
        }

        map.appendChild (s, nullptr);
        offset += lengths[z];
    }

    return map;
}
} // namespace

// One thread reads the id in a loop while the other replaces the map. A string mixed from the two
// ids would equal neither of them and count as torn.
TEST (SampleMap, TheIdReadsWholeWhileAnotherThreadLoadsMaps)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 2000);
    const juce::ValueTree maps[] = { makeSingleFileMap ({ "a.wav" }, "Strings/Legato"), makeSingleFileMap ({ "a.wav" }, "Brass/Staccato") };

    // A script asks for the id on its thread while the host's thread restores one map after another.
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, torn { 0 };
    std::thread script ([&]
    {
        while (! stop.load())
        {
            const auto id = mc.map().getId().toString();

            // The reader may run before the first load, so an empty id is a valid answer.
            if (id.isNotEmpty() && id != "Strings/Legato" && id != "Brass/Staccato")
                ++torn;

            ++reads;
        }
    });

    // Runs at least 20 rounds and goes on until 100 reads were made, so a script thread that
    // starts late still gets its reads in while maps are loaded. The inner loop ends with maps[1],
    // which is why the final id is "Brass/Staccato".
    for (int i = 0; i < 20 || reads.load() < 100; ++i)
        for (const auto& map : maps)
            mc.map().loadFromValueTree (map);

    stop = true;
    // The thread uses mc and the counters by reference, and a std::thread destroyed while joinable
    // ends the program, so it is joined before anything is compared.
    script.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (mc.map().getLastError(), "");
    EXPECT_EQ (mc.map().getId().toString(), "Brass/Staccato");
}

TEST (SampleMap, SingleFileMapLoadsIntoZones)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 5000);
    writeWav (mc.samples().getChildFile ("b.wav"), 12000, 2);

    auto tree = makeSingleFileMap ({ "a.wav", "b.wav" });
    tree.getChild (1).setProperty (ids::RRGroup, 3, nullptr);
    tree.getChild (1).setProperty (ids::Volume, -6, nullptr);
    // Declares fewer groups than zone 1 uses, so the load has to raise the host's count from 1 to
    // 3.
    tree.setProperty ("RRGroupAmount", 1, nullptr);
    mc.map().loadFromValueTree (tree);

    ASSERT_EQ (mc.map().getLastError(), "");
    ASSERT_EQ (mc.host.getNumZones(), 2);
    EXPECT_EQ (mc.map().getId().toString(), "Test/Map");
    EXPECT_EQ ((double) tree["CrossfadeGamma"], 1.0) << "installed trees gain the gamma";
    EXPECT_EQ (mc.host.rrGroups, 3) << "the group count follows the zones";

    auto* a = mc.host.getZone (0);
    auto* b = mc.host.getZone (1);
    // The helper puts the files on successive keys, here a.wav on 36 and b.wav on 37.
    EXPECT_TRUE (a->appliesToNote (36));
    EXPECT_FALSE (a->appliesToNote (37));
    EXPECT_TRUE (b->appliesToNote (37));
    EXPECT_EQ (b->getRRGroup(), 3);
    // Volume is in decibels and is read back as a gain: 10^(-6 / 20) = 10^-0.3, about 0.501.
    EXPECT_NEAR (b->getPropertyVolume(), std::pow (10.0f, -0.3f), 1e-6);
    EXPECT_EQ (a->getFileLength(), 5000);
    EXPECT_EQ (b->getPropertyRange (ids::SampleEnd), std::make_pair (0, 12000));
    EXPECT_TRUE (b->getReferenceToSound()->isStereo());
    EXPECT_GT (a->getReferenceToSound()->getPreloadBuffer().getNumSamples(), 0);

    // Edits of the map's tree reach the caller's tree.
    EXPECT_EQ (mc.map().getValueTree(), tree);
}

TEST (SampleMap, ElementsAddedAndRemovedFollowTheSoundList)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 5000);
    auto tree = makeSingleFileMap ({ "a.wav" });
    mc.map().loadFromValueTree (tree);
    ASSERT_EQ (mc.host.getNumZones(), 1);

    // A node can have only one parent, so a copy without one is appended.
    auto extra = makeSingleFileMap ({ "a.wav" }).getChild (0).createCopy();
    tree.appendChild (extra, nullptr);
    ASSERT_EQ (mc.host.getNumZones(), 2);
    EXPECT_EQ (mc.host.getZone (1)->getData(), extra);

    tree.removeChild (0, nullptr);
    ASSERT_EQ (mc.host.getNumZones(), 1);
    // Both zones play the same file, so the count alone would not show which one went. Comparing
    // the node proves that the second zone moved down to index 0.
    EXPECT_EQ (mc.host.getZone (0)->getData(), extra);
}

TEST (SampleMap, MonolithMapLoadsAndIsReused)
{
    MapTestController mc;
    const std::vector<int> lengths { 3000, 5000, 700 };
    auto tree = writeMonolithMap (mc.samples(), "Keys/Soft", lengths, 2);

    mc.map().loadFromValueTree (tree);
    ASSERT_EQ (mc.map().getLastError(), "");
    ASSERT_EQ (mc.host.getNumZones(), 3);
    EXPECT_EQ (mc.host.numMics, 2);
    EXPECT_EQ (mc.host.micSuffixes, juce::StringArray ({ "Mic0", "Mic1" }));

    for (int z = 0; z < 3; ++z)
    {
        auto* zone = mc.host.getZone (z);
        ASSERT_EQ (zone->getNumMultiMicSamples(), 2);
        EXPECT_TRUE (zone->getReferenceToSound (1)->isMonolithic());
        // Each zone reports its own length from the map, 700 frames for the last one, and not the
        // 8700 frames of the whole monolith.
        EXPECT_EQ (zone->getFileLength(), lengths[(size_t) z]);
        EXPECT_FALSE (zone->getReferenceToSound (0)->isMissing());
    }

    auto* monolith = mc.map().getCurrentMonolith();
    ASSERT_NE (monolith, nullptr);

    // A second sampler with the same map finds the loaded monolith instead of mapping the files again.
    MapTestHost second (&mc);
    // The copy is another node with the same content, so finding the monolith cannot depend on
    // both maps holding one tree.
    second.map->loadFromValueTree (tree.createCopy());
    EXPECT_EQ (second.map->getCurrentMonolith(), monolith);
    EXPECT_EQ (mc.soundPool().getNumLoadedMonoliths(), 1);
    second.map.reset();
}

TEST (SampleMap, MonolithMapWithoutFilesBuildsNothing)
{
    MapTestController mc;
    auto tree = writeMonolithMap (mc.samples(), "Gone", { 100, 100 }, 1);
    // With one microphone this is the map's only monolith file, so the tree stays well formed
    // while its audio is gone.
    mc.samples().getChildFile ("Gone.ch1").deleteFile();

    mc.map().loadFromValueTree (tree);
    EXPECT_EQ (mc.host.getNumZones(), 0);
    EXPECT_EQ (mc.map().getLastError(), SampleMap::noMonolithText);
}

TEST (SampleMap, ALoadFromTheMessageThreadBuildsTheZonesBeforeTheRefreshes)
{
    MapTestController mc;
    const auto names = writeWavs (mc.samples(), "r", 6, 4000);

    auto tree = makeSingleFileMap (names);

    // The six zones get the groups 1, 2, 3, 1, 2, 3, so the host has to end with three groups.
    for (int i = 0; i < 6; ++i)
        tree.getChild (i).setProperty (ids::RRGroup, i % 3 + 1, nullptr);

    // load takes a pool reference where loadFromValueTree takes a tree, so the map has to exist as
    // a file in the sample map folder.
    auto xml = mc.handler.getSubDirectory ((int) SubDirectoryType::SampleMaps).getChildFile ("Rr.xml");
    ASSERT_TRUE (xml.replaceWithText (tree.toXmlString()));
    const auto ref = mc.pools.getSampleMapPool()->createReference (xml.getFullPathName(), SubDirectoryType::SampleMaps);

    RunningEngine engine (mc);
    RecordingListener listener;
    mc.map().addListener (&listener);

    mc.map().load (ref);

    // load may return before the zones exist, so the test waits for the map-changed message. The
    // checks after it do not pump again: the zones must be complete once the listener hears of the
    // map.
    ASSERT_TRUE (pumpUntil ([&] { return listener.mapChanges > 0; }, 10000));
    EXPECT_EQ (mc.map().getLastError(), "");
    EXPECT_EQ (mc.host.getNumZones(), 6);
    EXPECT_EQ (mc.host.rrGroups, 3);
    EXPECT_EQ (mc.map().getReference(), ref);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (mc.host.getZone (i)->getRRGroup(), i % 3 + 1);

    mc.map().removeListener (&listener);
}

TEST (SampleMap, ZeroOrNegativeRoundRobinGroupsPlayInGroupOne)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 1000);
    auto tree = makeSingleFileMap ({ "a.wav", "a.wav", "a.wav" });
    tree.getChild (0).setProperty (ids::RRGroup, 0, nullptr);
    tree.getChild (1).setProperty (ids::RRGroup, -7, nullptr);
    tree.getChild (2).setProperty (ids::RRGroup, 2, nullptr);
    // The negative count is not taken over either. Groups 0 and -7 become 1 and group 2 stays, so
    // the highest group in use gives a count of 2.
    tree.setProperty ("RRGroupAmount", -4, nullptr);

    mc.map().loadFromValueTree (tree);
    ASSERT_EQ (mc.host.getNumZones(), 3);
    EXPECT_EQ (mc.host.getZone (0)->getRRGroup(), 1);
    EXPECT_EQ (mc.host.getZone (1)->getRRGroup(), 1);
    EXPECT_EQ (mc.host.getZone (2)->getRRGroup(), 2);
    EXPECT_EQ (mc.host.rrGroups, 2);
}

TEST (SampleMap, OutsideTreesAreCheckedBeforeAnythingIsBuilt)
{
    // Tree types are case-sensitive, so "sampleMap" is not the "samplemap" that a map must have.
    juce::ValueTree wrongType ("sampleMap");
    EXPECT_TRUE (SampleMap::validateTree (wrongType).isNotEmpty());

    juce::ValueTree tooManyMics ("samplemap");
    juce::ValueTree s ("sample");
    // One child more than the limit is the smallest number that has to be refused.
    for (int i = 0; i < SampleMap::maxNumMicPositions + 1; ++i)
        s.appendChild (juce::ValueTree ("file"), nullptr);
    tooManyMics.appendChild (s, nullptr);
    EXPECT_TRUE (SampleMap::validateTree (tooManyMics).isNotEmpty());

    EXPECT_EQ (SampleMap::validateTree (makeSingleFileMap ({ "a.wav" })), "");
}

TEST (SampleMapNotifier, ImmediatePropertiesAreCoalescedPerZone)
{
    NotifierRig rig (2000);
    auto& mc = rig.mc;
    auto& listener = rig.listener;

    // A script thread edits; the message thread is busy until both edits are in.
    rig.editOnScriptThread ([&]
    {
        rig.tree.getChild (3).setProperty (ids::Volume, -3, nullptr);
        rig.tree.getChild (3).setProperty (ids::Volume, -12, nullptr);
        rig.tree.getChild (3).getChild (0).setProperty (ids::FileName, "x", nullptr);
    });

    // The zone follows at once, on the editing thread.
    EXPECT_NEAR (mc.host.getZone (3)->getPropertyVolume(), std::pow (10.0f, -0.6f), 1e-6);

    ASSERT_TRUE (pumpUntil ([&] { return listener.properties.size() > 0; }));
    // A second message could still arrive after the first, so the loop is pumped further before
    // the exact count is checked.
    pumpMessages (100);
    // The two Volume edits became one message with the last value, -12, and the edit of the nested
    // node added none.
    ASSERT_EQ (listener.properties.size(), 1);
    EXPECT_EQ (listener.properties[0], 3);
    EXPECT_EQ (listener.propertyIds[0], "Volume");
    EXPECT_EQ ((int) listener.values[0], -12);

    // A synchronous map-changed message reaches the listeners before the call returns.
    mc.map().sendSampleMapChangeMessage (juce::sendNotificationSync);
    // Nothing is pumped in between, so this count can only come from a call made inside
    // sendSampleMapChangeMessage.
    EXPECT_EQ (listener.mapChanges, 1);
}

TEST (SampleMapNotifier, StreamingEditsAreAppliedOnTheLoadingThreadInOnePass)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 20000);
    juce::StringArray names;
    for (int i = 0; i < 10; ++i)
        names.add ("a.wav");

    mc.soundPool().setAllowDuplicateSamples (false);
    auto tree = makeSingleFileMap (names);
    mc.map().loadFromValueTree (tree);
    ASSERT_EQ (mc.host.getNumZones(), 10);

    RunningEngine engine (mc);
    pumpMessages (100);
    RecordingListener listener;
    mc.map().addListener (&listener);

    std::thread script ([&]
    {
        // A second change of a sound replaces its pending value instead of queueing another.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 10; ++i)
                tree.getChild (i).setProperty (ids::LoopStart, 500 * (pass + 1) + i, nullptr);
    });
    script.join();

    // Twenty edits leave ten pending entries, one per sound: 1000 + i has replaced 500 + i.
    EXPECT_EQ (mc.map().getNotifier().getNumPendingStreamingChanges(), 10);
    EXPECT_EQ (mc.host.getZone (4)->getReferenceToSound()->getLoopStart(), 0) << "nothing applied before the loading thread";

    ASSERT_TRUE (pumpUntil ([&] { return listener.properties.size() == 10; }, 10000));
    // One pass for ten messages shows that the changes were applied together and not one job per
    // sound.
    EXPECT_EQ (mc.map().getNotifier().getNumStreamingPasses(), 1);
    EXPECT_EQ (mc.host.numKills.load(), 0) << "a range moves while the voices play on";

    for (int i = 0; i < 10; ++i)
    {
        // Sound 4 ends at 1004, the value of the second pass, and never has to report 504; the
        // messages come in zone order.
        EXPECT_EQ (mc.host.getZone (i)->getReferenceToSound()->getLoopStart(), 1000 + i);
        EXPECT_EQ (listener.propertyIds[i], "LoopStart");
        EXPECT_EQ (listener.properties[i], i);
    }

    mc.map().removeListener (&listener);
}

TEST (SampleMap, CrossfadeGammaReachesEveryStreamingSound)
{
    MapTestController mc;
    auto tree = writeMonolithMap (mc.samples(), "Gamma", { 4000, 4000 }, 2);
    mc.map().loadFromValueTree (tree);
    ASSERT_EQ (mc.host.getNumZones(), 2);
    EXPECT_EQ (mc.map().getCrossfadeGamma(), 1.0f);

    // The property sits on the map's root, so one edit has to reach 2 zones with 2 microphones
    // each, four streaming sounds. A float holds 2.5 exactly, which allows the exact comparison.
    tree.setProperty ("CrossfadeGamma", 2.5, nullptr);

    for (int z = 0; z < 2; ++z)
        for (int m = 0; m < 2; ++m)
            EXPECT_EQ (mc.host.getZone (z)->getReferenceToSound (m)->getCrossfadeGamma(), 2.5f);
}

TEST (SampleMapNotifier, ChangesOfZonesThatWentAwayAreDropped)
{
    NotifierRig rig (3000);
    auto& mc = rig.mc;

    rig.editOnScriptThread ([&]
    {
        rig.tree.getChild (3).setProperty (ids::Pan, 20, nullptr);
        rig.tree.getChild (2).setProperty (ids::SampleStart, 100, nullptr);
    });

    // The sampler drops its last two zones before the message thread gets to the changes.
    mc.host.getZone (2)->setDeletePending();
    // Takes zones 2 and 3 out of the host's list. Both edits were already recorded, so their
    // targets disappear between edit and delivery.
    mc.host.zones.removeRange (2, 2);

    // A message that must not come cannot be waited for, so the loop is pumped for a fixed time.
    pumpMessages (300);
    EXPECT_TRUE (rig.listener.properties.isEmpty());
    EXPECT_EQ (mc.map().getNotifier().getNumPendingStreamingChanges(), 0);
}

TEST (SampleMap, TheChangeWatcherSeesEditsSinceTheLastLoad)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 2000);
    writeWav (mc.samples().getChildFile ("b.wav"), 2000);
    auto& map = mc.map();

    EXPECT_FALSE (map.hasUnsavedChanges());

    // Building the zones writes into the tree; that is not an edit.
    map.loadFromValueTree (makeSingleFileMap ({ "a.wav", "b.wav" }));
    ASSERT_EQ (mc.host.getNumZones(), 2);
    EXPECT_FALSE (map.hasUnsavedChanges());

    // apply takes the tree by value and still edits the map, since the copy is a handle to the
    // same data. counts tells whether the edit has to show as an unsaved change.
    struct Edit { const char* name; std::function<void (juce::ValueTree)> apply; bool counts; };

    const Edit edits[] = {
        { "zone property", [&] (juce::ValueTree) { mc.host.getZone (1)->setSampleProperty (ids::Volume, -6, false); }, true },
        { "map property", [] (juce::ValueTree t) { t.setProperty ("RRGroupAmount", 2, nullptr); }, true },
        { "nested property", [] (juce::ValueTree t) { t.getChild (0).setProperty ("Comment", "x", nullptr); }, true },
        { "child added", [] (juce::ValueTree t) { t.appendChild (juce::ValueTree ("sample"), nullptr); }, true },
        { "child removed", [] (juce::ValueTree t) { t.removeChild (1, nullptr); }, true },
        { "order", [] (juce::ValueTree t) { t.moveChild (0, 1, nullptr); }, false },
    };

    for (auto& e : edits)
    {
        SCOPED_TRACE (e.name);
        // Each row starts from a fresh load, which resets the watcher; otherwise the first edit
        // would leave the flag set for the rows after it.
        map.loadFromValueTree (makeSingleFileMap ({ "a.wav", "b.wav" }));
        ASSERT_EQ (mc.host.getNumZones(), 2);
        ASSERT_FALSE (map.hasUnsavedChanges());

        e.apply (map.getValueTree());
        pumpMessages (20);
        EXPECT_EQ (map.hasUnsavedChanges(), e.counts);
    }

    map.clear (juce::dontSendNotification);
    EXPECT_FALSE (map.hasUnsavedChanges());
}

// The fuzzer's sample map: a tag JUCE's reader abandons, then a quoted "<?" that it reads as markup for ever.
// The map file is refused before JUCE sees it.
TEST (SampleMap, AMapFileThatWouldKeepTheXmlReaderBusyIsRefused)
{
    const auto input = juce::File (MIVO_SOURCE_DIR).getChildFile ("fuzz/sample_map/crashes/timeout-juce-xml-abandoned-tag-quoted-markup.bin");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (input.loadFileAsData (bytes));
    // The first byte is cut off below, so at least one more is needed for a file that is not
    // empty.
    ASSERT_GT (bytes.getSize(), 1u);

    // The fuzz input's first byte is its mode; the rest is the file.
    ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("Spin.xml");
    ASSERT_TRUE (file.replaceWithData (static_cast<const char*> (bytes.getData()) + 1, bytes.getSize() - 1));

    juce::ValueTree tree;
    juce::var metadata;
    PoolHelpers::loadSampleMap (std::make_unique<juce::FileInputStream> (file), tree, metadata);
    // The invalid tree is the refusal. Getting here matters as well, since a reader caught in its
    // loop would not return.
    EXPECT_FALSE (tree.isValid());
}
