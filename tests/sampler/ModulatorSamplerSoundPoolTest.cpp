/*
 * Checks when zones share a loaded sound, when the pool drops entries, how lookups behave during
 * loads, and which pool answers once expansions exist. The tests write ramp files, load maps into
 * one or more hosts on one controller, then compare sound addresses to tell sharing from separate
 * loading. The duplicate flag on a zone tells whether it found its sound already in the pool.
 * Extra hosts are declared after the controller, so they are destroyed before the pools they use.
 */
#include "MapTestHost.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mivo;
using namespace mivo::test;
namespace ids = SamplePropertyIds;

TEST (ModulatorSamplerSoundPool, ZonesOfTwoSamplersNamingOneFileShareOneSound)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 5000);
    MapTestHost second (&mc);

    mc.map().loadFromValueTree (makeSingleFileMap ({ "a.wav" }));
    second.map->loadFromValueTree (makeSingleFileMap ({ "a.wav" }));

    ASSERT_EQ (mc.host.getNumZones(), 1);
    ASSERT_EQ (second.getNumZones(), 1);
    EXPECT_EQ (mc.host.getZone (0)->getReferenceToSound(), second.getZone (0)->getReferenceToSound());
    // The first load made the entry and the second found it, so only the later zone counts as a
    // duplicate.
    EXPECT_FALSE ((bool) mc.host.getZone (0)->getData()[ModulatorSamplerSound::duplicateId]);
    EXPECT_TRUE ((bool) second.getZone (0)->getData()[ModulatorSamplerSound::duplicateId]);
    EXPECT_EQ (mc.soundPool().getNumSoundsInPool(), 1);

    second.map.reset();
}

TEST (ModulatorSamplerSoundPool, WithoutDuplicatesEveryZoneGetsItsOwnSound)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 5000);
    // Set before the load: no owner is registered with the pool here, so a later switch would
    // leave the zones as they are.
    mc.soundPool().setAllowDuplicateSamples (false);

    mc.map().loadFromValueTree (makeSingleFileMap ({ "a.wav", "a.wav" }));

    ASSERT_EQ (mc.host.getNumZones(), 2);
    EXPECT_NE (mc.host.getZone (0)->getReferenceToSound(), mc.host.getZone (1)->getReferenceToSound());
    EXPECT_FALSE ((bool) mc.host.getZone (1)->getData()[ModulatorSamplerSound::duplicateId]);
    ASSERT_EQ (mc.soundPool().getNumSoundsInPool(), 2);
    // Two entries may carry the same reference in this mode. A lookup by that reference then finds
    // nothing, although both sounds are alive, so no zone can pick up another's sound.
    EXPECT_EQ (mc.soundPool().getReference (0), mc.soundPool().getReference (1));
    EXPECT_EQ (mc.soundPool().getSoundFromPool (mc.soundPool().getReference (0)), nullptr);
}

TEST (ModulatorSamplerSoundPool, TheCleanerDropsEntriesOfDeadSoundsOnly)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 5000);
    writeWav (mc.samples().getChildFile ("b.wav"), 5000);
    MapTestHost second (&mc);

    mc.map().loadFromValueTree (makeSingleFileMap ({ "a.wav", "b.wav" }));
    second.map->loadFromValueTree (makeSingleFileMap ({ "a.wav" }));
    // Three zones name two files, which makes two entries.
    ASSERT_EQ (mc.soundPool().getNumSoundsInPool(), 2);
    EXPECT_GT (mc.soundPool().getMemoryUsageForAllSamples(), 0);

    mc.map().clear (juce::dontSendNotification);
    // Clearing the map does not touch the pool's list: the entry of a dead sound stays until a
    // sweep. The test never calls the sweep itself, so the drop to one entry below has to come
    // from the pool while messages are pumped.
    EXPECT_EQ (mc.soundPool().getNumSoundsInPool(), 2);

    // b.wav died with the first map; a.wav lives on in the second sampler.
    ASSERT_TRUE (pumpUntil ([&] { return mc.soundPool().getNumSoundsInPool() == 1; }, 3000));
    EXPECT_EQ (mc.soundPool().getReference (0).getFile().getFileName(), "a.wav");

    second.map.reset();
}

TEST (ModulatorSamplerSoundPool, OpenFileCountNeverGoesBelowZero)
{
    MapTestController mc;
    auto& pool = mc.soundPool();
    // Had this gone to -1, the steps below would end at 0; from a floor of 0 they give 0 + 1 + 1 -
    // 1 = 1.
    pool.decreaseNumOpenFileHandles();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 0);
    pool.increaseNumOpenFileHandles();
    pool.increaseNumOpenFileHandles();
    pool.decreaseNumOpenFileHandles();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 1);
}

TEST (ModulatorSamplerSoundPool, SweepsAndLookupsRunSideBySideWithMapLoads)
{
    MapTestController mc;
    const auto names = writeWavs (mc.samples(), "s", 8, 3000);

    const auto tree = makeSingleFileMap (names);
    auto& pool = mc.soundPool();
    std::atomic<bool> done { false };
    std::atomic<int> loads { 0 };

    // The engine does not run, so each load builds its zones on this loading thread at once.
    std::thread loader ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            // A ValueTree is a shared handle, so each load gets a copy of its own and no two loads
            // work on the same nodes.
            mc.map().loadFromValueTree (tree.createCopy());
            ++loads;
        }

        // Set after the last load, so the sweeping loop overlaps the loads for as long as they
        // run.
        done = true;
    });

    int sweeps = 0;

    while (! done.load())
    {
        pool.cleanUnreferencedEntries();

        // The count and the reference are read in separate calls, so the list may shrink in
        // between and the index may be past its end. The results are dropped: the point is that
        // the lookups run while the loader changes the list.
        for (int i = 0; i < pool.getNumSoundsInPool(); ++i)
            pool.getSoundFromPool (pool.getReference (i));

        ++sweeps;
    }

    // The host's zone list has no lock of its own, so it is read only after the loader has ended.
    loader.join();
    // Sweeps out what replaced loads left behind, so the count below is exactly the eight live
    // files.
    pool.cleanUnreferencedEntries();

    EXPECT_EQ (loads.load(), 40);
    // Zero sweeps would mean the loads were over before the loop began, and the test would have
    // shown nothing about running side by side.
    EXPECT_GT (sweeps, 0);
    EXPECT_EQ (mc.host.getNumZones(), 8);
    EXPECT_EQ (pool.getNumSoundsInPool(), 8);
}

TEST (ModulatorSamplerSoundPool, SwitchingDuplicatesReloadsTheMapsOfRegisteredOwners)
{
    MapTestController mc;
    auto& pool = mc.soundPool();
    writeWav (mc.samples().getChildFile ("a.wav"), 5000);

    auto xml = mc.handler.getSubDirectory ((int) SubDirectoryType::SampleMaps).getChildFile ("Twice.xml");
    // One map comes from a file and the others from trees, so the reload is tried both with a
    // reference to load again and without one.
    ASSERT_TRUE (xml.replaceWithText (makeSingleFileMap ({ "a.wav", "a.wav" }).toXmlString()));
    const auto ref = mc.pools.getSampleMapPool()->createReference (xml.getFullPathName(), SubDirectoryType::SampleMaps);

    // Without a running engine each load builds its zones on this thread at once.
    mc.map().load (ref);
    MapTestHost fromTree (&mc), unregistered (&mc);
    fromTree.map->loadFromValueTree (makeSingleFileMap ({ "a.wav" }));
    unregistered.map->loadFromValueTree (makeSingleFileMap ({ "a.wav" }));

    auto sound = [] (MapTestHost& h, int i) { return h.getZone (i)->getReferenceToSound(); };
    ASSERT_EQ (mc.host.getNumZones(), 2);
    auto* shared = sound (mc.host, 0);
    EXPECT_EQ (sound (mc.host, 1), shared);
    EXPECT_EQ (sound (fromTree, 0), shared);

    // The sampler left out of the list is the control: the switch must not reach it, and it keeps
    // the shared sound alive throughout.
    pool.addSampleMapOwner (&mc.host);
    pool.addSampleMapOwner (&fromTree);
    auto* untouchedZone = unregistered.getZone (0);

    // Reloads the maps of both registered owners within the call, so the zones can be checked
    // right after it.
    pool.setAllowDuplicateSamples (false);

    ASSERT_EQ (mc.host.getNumZones(), 2);
    ASSERT_EQ (fromTree.getNumZones(), 1);
    EXPECT_EQ (mc.map().getReference(), ref);
    EXPECT_EQ (mc.map().getLastError(), "");
    EXPECT_NE (sound (mc.host, 0), sound (mc.host, 1));
    // These comparisons by address hold because the unregistered sampler still owns the shared
    // sound, so no new sound can be given its address.
    EXPECT_NE (sound (mc.host, 0), shared);
    EXPECT_NE (sound (fromTree, 0), shared);
    EXPECT_NE (sound (fromTree, 0), sound (mc.host, 0));
    EXPECT_FALSE ((bool) mc.host.getZone (1)->getData()[ModulatorSamplerSound::duplicateId]);
    EXPECT_EQ (unregistered.getZone (0), untouchedZone);
    EXPECT_EQ (sound (unregistered, 0), shared);

    // The same setting again reloads nothing.
    auto* zoneBefore = mc.host.getZone (0);
    pool.setAllowDuplicateSamples (false);
    EXPECT_EQ (mc.host.getZone (0), zoneBefore);

    // Back on: the reloaded zones find the first live entry again, the sound the unregistered sampler kept.
    pool.setAllowDuplicateSamples (true);
    EXPECT_EQ (sound (mc.host, 0), shared);
    EXPECT_EQ (sound (mc.host, 1), shared);
    EXPECT_EQ (sound (fromTree, 0), shared);
    // This zone was reloaded too, and it counts as a duplicate because it found an entry instead
    // of making one.
    EXPECT_TRUE ((bool) fromTree.getZone (0)->getData()[ModulatorSamplerSound::duplicateId]);

    // An owner that left is not reloaded.
    pool.removeSampleMapOwner (&fromTree);
    auto* keptZone = fromTree.getZone (0);
    pool.setAllowDuplicateSamples (false);
    EXPECT_EQ (fromTree.getZone (0), keptZone);
    EXPECT_EQ (sound (fromTree, 0), shared);
    EXPECT_NE (sound (mc.host, 0), sound (mc.host, 1)); // the registered one was reloaded

    // The pool was given the owner's address, so the owner is taken off the list before the test
    // tears things down.
    pool.removeSampleMapOwner (&mc.host);
    fromTree.map.reset();
    unregistered.map.reset();
}

TEST (ModulatorSamplerSoundPool, TheCurrentExpansionsPoolOrTheControllers)
{
    struct ExpansionController : public MapTestController
    {
        ExpansionHandler* getExpansionHandlerIfCreated() override { return expansions.get(); }
        // A member of the derived class, so the handler is destroyed before the pools and the file
        // handler it was built on.
        std::unique_ptr<ExpansionHandler> expansions;
    };

    ExpansionController mc;
    auto* own = &mc.soundPool();
    EXPECT_EQ (own->getCurrentExpansionSamplePool(), own); // no expansion handler

    mc.expansions = std::make_unique<ExpansionHandler> (&mc, mc.handler);
    EXPECT_EQ (own->getCurrentExpansionSamplePool(), own); // no current expansion

    auto folder = mc.temp.folder.getChildFile ("Expansions").getChildFile ("Strings");
    ASSERT_TRUE (folder.createDirectory());
    Expansion strings (&mc, folder);
    // The expansion gets a sampler pool of its own, so the answers below can be told apart by
    // address.
    strings.getPoolCollection()->setSamplePool (std::make_unique<ModulatorSamplerSoundPool> (&mc, &strings));
    auto* expansionPool = dynamic_cast<ModulatorSamplerSoundPool*> (strings.getPoolCollection()->getSamplePool());
    ASSERT_NE (expansionPool, nullptr);
    ASSERT_NE (expansionPool, own);

    mc.expansions->setCurrentExpansion (&strings, juce::dontSendNotification);
    EXPECT_EQ (own->getCurrentExpansionSamplePool(), expansionPool);
    // The answer depends on the controller's current expansion and not on the pool that is asked,
    // so both pools must agree.
    EXPECT_EQ (expansionPool->getCurrentExpansionSamplePool(), expansionPool);

    // Besides testing the way back, this clears the handler's pointer to a local expansion that is
    // destroyed before the controller.
    mc.expansions->setCurrentExpansion (nullptr, juce::dontSendNotification);
    EXPECT_EQ (own->getCurrentExpansionSamplePool(), own);
    EXPECT_EQ (expansionPool->getCurrentExpansionSamplePool(), own);
}

// The memory report asks every installed expansion: one whose pools nobody asked for holds no samples, and the
// report must not read its maps (a script may ask for the figure as its interface starts).
TEST (ModulatorSamplerSoundPool, TheMemoryReportReadsNoExpansionsMaps)
{
    struct ExpansionController : public MapTestController
    {
        ExpansionHandler* getExpansionHandlerIfCreated() override { return expansions.get(); }
        std::unique_ptr<ExpansionHandler> expansions;
    };

    ExpansionController mc;
    mc.expansions = std::make_unique<ExpansionHandler> (&mc, mc.handler);
    mc.expansions->setCreateFunctionForFolderExpansions();

    const auto folder = mc.expansions->getExpansionFolder().getChildFile ("Strings");
    // The folder gets a real map, so that a report which did fill the pools would have something
    // to read.
    ASSERT_TRUE (folder.getChildFile ("SampleMaps").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"Strings\"/>\n"));
    ASSERT_TRUE (folder.getChildFile ("SampleMaps/Pizz.xml").replaceWithText ("<samplemap ID=\"Pizz\" SaveMode=\"0\"/>\n"));
    ASSERT_TRUE (mc.expansions->scanExpansionFolder());
    auto* e = mc.expansions->getExpansionFromName ("Strings");
    ASSERT_NE (e, nullptr);

    // No script or sampler has asked for the expansion's pools, so it adds nothing and the total
    // equals the controller's own pool.
    EXPECT_EQ (ModulatorSamplerSoundPool::getMemoryUsageOfAllPools (mc), mc.soundPool().getMemoryUsageForAllSamples());
    // Has to come before getPoolCollection below, which fills the pools and would make this check
    // fail.
    EXPECT_EQ (e->getPoolCollectionIfFilled(), nullptr) << "the report read the expansion's maps";

    // The map was there to be read: the first ask for the pools reads it.
    EXPECT_EQ (e->getPoolCollection()->getSampleMapPool()->getNumLoadedFiles(), 1);
}
