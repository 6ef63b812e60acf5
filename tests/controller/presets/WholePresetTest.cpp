#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/automation/AutomationTestHelpers.h"
#include "controller/automation/MPEData.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/presets/UserPresetHandler.h"


using namespace mivo;
using namespace mivo::automation_test;

namespace
{
/** Notes where the preset-changed message arrives. */
struct Recorder : public UserPresetHandler::Listener
{
    void presetChanged(const juce::File&) override
    {
        changedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++numChanges;
    }

    void presetListUpdated() override {}

    bool changedOnMessageThread = false;
    int numChanges = 0;
};
} // namespace

// One preset carrying every kind of state the controller keeps, applied through the real handlers.
TEST(WholeUserPreset, EveryControllerStateTravelsInOnePresetAndListenersHearItOnTheMessageThread)
{
    Controller mc;
    auto* module = mc.root.add("Filter");
    auto* target = mc.root.add("Target");
    mc.getMacroManager().macrosInUserPresets = true;
    ASSERT_TRUE(mc.getModuleStateManager().registerModule("Filter").wasOk());

    auto& midi = mc.getMidiControllerAutomationHandler();
    auto& mpe = midi.getMPEData();

    // Build the preset from a configured engine, then change everything and load it back.
    module->gain = 0.25f;
    midi.startLearning(target, 0, juce::NormalisableRange<double>(0.0, 1.0), -1);
    midi.completeLearning(21);
    mpe.setEnabled(true);
    mc.root.connectParameter(2, "Target", 0, "Gain", juce::NormalisableRange<double>(0.0, 1.0));
    mc.root.setMacroValue(2, 64.0f, juce::dontSendNotification);

    juce::ValueTree preset("Preset");
    for (auto id : { "Modules", "MidiAutomation", "MPEData" })
        mc.getUserPresetHandler().storeStateManagers(preset, id);
    preset.appendChild(static_cast<UserPresetContext&>(mc.getUserPresetHandler()).exportMacroControls(), nullptr);

    for (auto type : { "Modules", "MidiAutomation", "MPEData", "macro_controls" })
        ASSERT_TRUE(preset.getChildWithName(type).isValid()) << type;

    module->gain = 0.9f;
    midi.clear();
    mpe.setEnabled(false);
    mc.root.resetAllMacros();

    Recorder recorder;
    mc.getUserPresetHandler().addListener(&recorder);
    mc.getUserPresetHandler().loadUserPresetTree(preset, false);

    ASSERT_TRUE(test::pumpUntil([&] { return recorder.numChanges > 0; }, 3000));
    EXPECT_TRUE(recorder.changedOnMessageThread);

    // Registered module states are restored together with the interface; without an interface
    // script processor they stay as they are.
    EXPECT_FLOAT_EQ(module->gain.load(), 0.9f);
    EXPECT_EQ(midi.getControllerNumberFor(target, 0), 21);
    EXPECT_TRUE(mpe.isEnabled());
    EXPECT_EQ(mc.root.getMacroControlData(2)->getNumParameters(), 1);
    EXPECT_EQ(mc.root.getMacroControlData(2)->getValue(), 64.0f);

    mc.getUserPresetHandler().removeListener(&recorder);
}
