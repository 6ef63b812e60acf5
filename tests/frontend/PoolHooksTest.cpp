/*
 * Checks that modules load audio files and sample maps through the pools of the processor they
 * belong to. The first test compares the pools handed out by the module hooks with the processor's
 * own collection. The other two build an audio file slot on a processor, write real WAV and map
 * files, and read the result back from the slot's buffer. The files have to exist before the slot
 * is told to load them.
 */
#include <gtest/gtest.h>

#include "controller/files/FrontendHandler.h"
#include "frontend/FrontendProcessor.h"
#include "modules/core/AudioSampleProcessor.h"
#include "modules/core/ModuleTreeHooks.h"
#include "pools/PoolCollection.h"
#include "pools/PoolFixtures.h"

using namespace mivo;

TEST(FrontendPools, ModulesReachTheProductsPools)
{
    FrontendProcessor p;
    auto& hooks = ModuleTreeHooks::get(&p);

    EXPECT_EQ(hooks.getProductPools(), &p.getPoolCollection());
    EXPECT_EQ(hooks.getCurrentPools(), &p.getPoolCollection()) << "no expansion is active";
}

TEST(FrontendPools, AnAudioFileSlotLoadsThroughTheProductsPools)
{
    FrontendProcessor p;
    const auto folder = p.getProjectHandler().getSubDirectory(FileHandlerBase::AudioFiles);
    ASSERT_TRUE(folder.createDirectory());
    const auto file = test::writeWav(folder.getChildFile("slot.wav"), 2, 640, 48000.0);

    AudioSampleProcessor slot(&p);
    juce::ValueTree state("Processor");
    state.setProperty("FileName", file.getFullPathName(), nullptr);
    slot.restoreFromValueTree(state);

    // Read straight after the restore: the load has to be complete when restoreFromValueTree
    // returns.
    EXPECT_EQ(slot.getBuffer().getWholeBuffer().getNumSamples(), 640) << file.getFullPathName();
    EXPECT_EQ(slot.getSampleRate(), 48000.0);
}

TEST(FrontendPools, AnAudioFileSlotOffersMultiSampleProvidersThatReadTheProductsMaps)
{
    FrontendProcessor p;
    test::ScopedTempFolder temp;
    const auto wav = test::writeWav(temp.folder.getChildFile("zone.wav"), 1, 500, 48000.0);

    juce::ValueTree map("samplemap");
    map.setProperty("ID", "Zones", nullptr);
    map.setProperty("SaveMode", 0, nullptr);

    for (int root : { 48, 60 })
    {
        juce::ValueTree s("sample");
        s.setProperty("FileName", wav.getFullPathName(), nullptr);
        s.setProperty("Root", root, nullptr);
        // The zones do not overlap: root 48 covers keys 46 to 50, root 60 covers 58 to 62.
        s.setProperty("LoKey", root - 2, nullptr);
        s.setProperty("HiKey", root + 2, nullptr);
        map.appendChild(s, nullptr);
    }

    const auto mapFile = temp.folder.getChildFile("Zones.xml");
    ASSERT_TRUE(mapFile.replaceWithText(map.toXmlString()));

    AudioSampleProcessor slot(&p);
    auto& buffer = slot.getBuffer();
    EXPECT_EQ(buffer.getAvailableXYZProviders(), juce::Array<juce::Identifier>({ "SampleMap", "SFZ" }));

    // A second instance's slot gets providers of its own controller, not the first one's.
    FrontendProcessor other;
    AudioSampleProcessor otherSlot(&other);
    EXPECT_TRUE(otherSlot.getBuffer().getAvailableXYZProviders().contains("SampleMap"));

    buffer.selectXYZProvider("SampleMap");
    ASSERT_TRUE(buffer.hasXYZProvider());
    // The string names the provider in braces and then the map file by its full path.
    ASSERT_TRUE(buffer.fromBase64String("{XYZ::SampleMap}" + mapFile.getFullPathName()));
    ASSERT_EQ(buffer.getXYZEntries().size(), 2u);
    // HiKey is the last key that plays, while juce::Range excludes its end, so 58 to 62 is
    // expected as 58 and 63.
    EXPECT_EQ(buffer.getXYZEntries()[1].keyRange, juce::Range<int>(58, 63));
    EXPECT_EQ(buffer.getXYZEntries()[0].data->buffer.getNumSamples(), 500);
}
