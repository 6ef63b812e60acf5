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

    EXPECT_EQ(slot.getBuffer().getWholeBuffer().getNumSamples(), 640) << file.getFullPathName();
    EXPECT_EQ(slot.getSampleRate(), 48000.0);
}
