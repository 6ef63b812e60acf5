#include <gtest/gtest.h>

#include "controller/LockFreeDispatcher.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/presets/UserPresetHandler.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendTestHelpers.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <functional>
#include <memory>

using namespace mivo;
using namespace mivo::test;

namespace
{
juce::MemoryBlock juceBytesOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

HardcodedMasterFX* slot(FrontendProcessor& p, int index)
{
    return dynamic_cast<HardcodedMasterFX*>(
        Processor::findProcessorWithId(p.getMainSynthChain(), "HardcodedMasterFX" + juce::String(index)));
}
} // namespace

// Hosts keep the chunk and compare it: it must stay the bytes JUCE's writer gives for the state.
TEST(StateChunkBytes, TheProductsChunkIsWhatJuceWritesForItsState)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    ASSERT_NE(slot(*p, 3), nullptr);

    const std::pair<const char*, std::function<void(FrontendProcessor&)>> steps[] = {
        { "as created", [](FrontendProcessor&) {} },
        { "effects picked and set",
          [](FrontendProcessor& fp) {
              ASSERT_TRUE(slot(fp, 3)->setEffect("Reverb", true));
              ASSERT_TRUE(slot(fp, 7)->setEffect("Delay", true));
              slot(fp, 3)->setAttribute(0, 0.3f, juce::dontSendNotification);
              slot(fp, 7)->setBypassed(true);
          } },
        { "channels, a text of several bytes per character and a module with excluded values",
          [](FrontendProcessor& fp) {
              fp.setMidiChannelFilterData(0b1010);
              fp.getUserPresetHandler().setCurrentPresetFile(
                  juce::File(juce::String::fromUTF8("/tmp/Gr\xc3\xbc\xc3\x9f\xe2\x99\xab.preset")));

              auto description = std::make_unique<juce::DynamicObject>();
              description->setProperty("ID", "HardcodedMasterFX5");
              description->setProperty("RemovedProperties", juce::Array<juce::var> { "Bypassed" });
              ASSERT_TRUE(fp.getModuleStateManager().registerModule(juce::var(description.release())).wasOk());
          } },
    };

    for (const auto& [name, change] : steps)
    {
        change(*p);
        const auto chunk = chunkOf(*p);
        const auto state = p->exportState();

        ASSERT_TRUE(state.getChildWithName("Modules").isValid()) << name;
        EXPECT_EQ(chunk, juceBytesOf(state)) << name;

        // An instance restored from the chunk (it drops the foreign preset path) writes JUCE's bytes as well.
        std::unique_ptr<FrontendProcessor> second(createFrontendProcessorFromEmbeddedData());
        second->setStateInformation(chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ(chunkOf(*second), juceBytesOf(second->exportState())) << name;
    }
}
