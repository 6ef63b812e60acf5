#include "MapTestHost.h"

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
    EXPECT_FALSE ((bool) mc.host.getZone (0)->getData()[ModulatorSamplerSound::duplicateId]);
    EXPECT_TRUE ((bool) second.getZone (0)->getData()[ModulatorSamplerSound::duplicateId]);
    EXPECT_EQ (mc.soundPool().getNumSoundsInPool(), 1);

    second.map.reset();
}

TEST (ModulatorSamplerSoundPool, WithoutDuplicatesEveryZoneGetsItsOwnSound)
{
    MapTestController mc;
    writeWav (mc.samples().getChildFile ("a.wav"), 5000);
    mc.soundPool().setAllowDuplicateSamples (false);

    mc.map().loadFromValueTree (makeSingleFileMap ({ "a.wav", "a.wav" }));

    ASSERT_EQ (mc.host.getNumZones(), 2);
    EXPECT_NE (mc.host.getZone (0)->getReferenceToSound(), mc.host.getZone (1)->getReferenceToSound());
    EXPECT_FALSE ((bool) mc.host.getZone (1)->getData()[ModulatorSamplerSound::duplicateId]);
    ASSERT_EQ (mc.soundPool().getNumSoundsInPool(), 2);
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
    ASSERT_EQ (mc.soundPool().getNumSoundsInPool(), 2);
    EXPECT_GT (mc.soundPool().getMemoryUsageForAllSamples(), 0);

    mc.map().clear (juce::dontSendNotification);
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
    juce::StringArray names;

    for (int i = 0; i < 8; ++i)
    {
        names.add ("s" + juce::String (i) + ".wav");
        writeWav (mc.samples().getChildFile (names[i]), 3000);
    }

    const auto tree = makeSingleFileMap (names);
    auto& pool = mc.soundPool();
    std::atomic<bool> done { false };
    std::atomic<int> loads { 0 };

    // The engine does not run, so each load builds its zones on this loading thread at once.
    std::thread loader ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            mc.map().loadFromValueTree (tree.createCopy());
            ++loads;
        }

        done = true;
    });

    int sweeps = 0;

    while (! done.load())
    {
        pool.cleanUnreferencedEntries();

        for (int i = 0; i < pool.getNumSoundsInPool(); ++i)
            pool.getSoundFromPool (pool.getReference (i));

        ++sweeps;
    }

    loader.join();
    pool.cleanUnreferencedEntries();

    EXPECT_EQ (loads.load(), 40);
    EXPECT_GT (sweeps, 0);
    EXPECT_EQ (mc.host.getNumZones(), 8);
    EXPECT_EQ (pool.getNumSoundsInPool(), 8);
}
