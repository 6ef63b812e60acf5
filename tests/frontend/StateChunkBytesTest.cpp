#include <gtest/gtest.h>

#include "common/TestHelpers.h"

#include "controller/LockFreeDispatcher.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/presets/UserPresetHandler.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendTestHelpers.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include <functional>
#include <memory>

using namespace mivo;
using namespace mivo::test;

// Hosts keep the chunk and compare it: it must stay the bytes JUCE's writer gives for the state.
TEST(StateChunkBytes, TheProductsChunkIsWhatJuceWritesForItsState)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    ASSERT_NE(productSlot(*p, 3), nullptr);

    const std::pair<const char*, std::function<void(FrontendProcessor&)>> steps[] = {
        { "as created", [](FrontendProcessor&) {} },
        { "effects picked and set",
          [](FrontendProcessor& fp) {
              ASSERT_TRUE(productSlot(fp, 3)->setEffect("Reverb", true));
              ASSERT_TRUE(productSlot(fp, 7)->setEffect("Delay", true));
              productSlot(fp, 3)->setAttribute(0, 0.3f, juce::dontSendNotification);
              productSlot(fp, 7)->setBypassed(true);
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

// The chunk is written part by part (each module state made, written and dropped in turn): it must
// stay the bytes of the whole exported state, whatever the module list holds.
TEST(StateChunkBytes, TheChunkWrittenPartByPartIsTheWholeStatesBytes)
{
    struct Case
    {
        const char* name;
        std::function<void(FrontendProcessor&)> change;
        int expectedModuleStates; // -1: no "Modules" child
    };

    const auto registerOnly = [](FrontendProcessor& fp, std::initializer_list<juce::var> descriptions) {
        auto& states = fp.getModuleStateManager();
        states.clear();

        for (const auto& d : descriptions)
            ASSERT_TRUE(states.registerModule(d).wasOk());
    };

    const auto excluding = [](const char* id, const char* property, const char* child) {
        auto description = std::make_unique<juce::DynamicObject>();
        description->setProperty("ID", id);
        description->setProperty("RemovedProperties", juce::Array<juce::var> { property });
        description->setProperty("RemovedChildElements", juce::Array<juce::var> { child });
        return juce::var(description.release());
    };

    const Case cases[] = {
        { "no module registered", [](FrontendProcessor& fp) { fp.getModuleStateManager().clear(); }, -1 },
        { "one module", [&](FrontendProcessor& fp) { registerOnly(fp, { "HardcodedMasterFX2" }); }, 1 },
        { "modules in another order, one leaving out a property and a child",
          [&](FrontendProcessor& fp) {
              registerOnly(fp, { "HardcodedMasterFX4", excluding("HardcodedMasterFX1", "Bypassed", "RoutingMatrix"), "Sampler" });
          },
          3 },
        { "a registered module that is no longer in the tree",
          [&](FrontendProcessor& fp) {
              registerOnly(fp, { "HardcodedMasterFX1", "HardcodedMasterFX2", "HardcodedMasterFX3" });
              productSlot(fp, 2)->setId("Renamed");
          },
          2 },
        { "the custom data model", [](FrontendProcessor& fp) { fp.getUserPresetHandler().setUseCustomDataModel(false); }, 10 },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
        ASSERT_NE(productSlot(*p, 2), nullptr) << c.name;
        c.change(*p);

        const auto state = p->exportState();
        const auto modules = state.getChildWithName("Modules");
        EXPECT_EQ(modules.isValid() ? modules.getNumChildren() : -1, c.expectedModuleStates) << c.name;

        const auto chunk = chunkOf(*p);
        EXPECT_EQ(chunk, juceBytesOf(state)) << c.name;
        EXPECT_EQ(chunk, ValueTreeConverters::writeBinaryValueTree(state)) << c.name;
    }
}

// The module states are looked up in one walk of the tree: each registered module must get the
// module a lookup by its id gives, also where two modules share an id or one is gone.
TEST(StateChunkBytes, RegisteredModulesAreTheModulesTheirIdsFind)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    ASSERT_NE(productSlot(*p, 6), nullptr);

    // A later module with the id of an earlier one, and a module whose id no longer names it.
    productSlot(*p, 6)->setId("HardcodedMasterFX2");
    productSlot(*p, 4)->setId("Renamed");

    auto& states = p->getModuleStateManager();
    states.clear();

    for (const auto* id : { "HardcodedMasterFX2", "Sampler", "Renamed", "HardcodedMasterFX1", "HardcodedMasterFX3" })
        ASSERT_TRUE(states.registerModule(id).wasOk()) << id;

    // Gone after its registration: no state is written for it.
    productSlot(*p, 1)->setId("Gone");

    juce::Array<Processor*> expected;

    for (int i = 0; i < states.getNumModules(); ++i)
        if (auto* found = Processor::findProcessorWithId(p->getMainSynthChain(), states.getModule(i)->id))
            expected.add(found);

    const auto found = states.findRegisteredModules();
    ASSERT_EQ(found.size(), expected.size());
    EXPECT_EQ(found.size(), 4);

    for (int i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].processor, expected[i]) << i;

    EXPECT_EQ(found[0].processor, productSlot(*p, 2));
}
