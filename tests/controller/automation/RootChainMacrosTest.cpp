/*
 * Builds a controller with gain modules below its root chain, connects macros to them and checks
 * where the connections and values end up. Connections name their target by module ID, and setting
 * a macro drives the gain of every target still connected. The second test sends the macros
 * through a preset tree and back.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/automation/AutomationTestHelpers.h"
#include "controller/presets/UserPresetHandler.h"

using namespace mivo;
using namespace mivo::automation_test;

TEST(RootChainMacros, TheRootChainsMacrosAreTheControllersAndLoseDeletedTargets)
{
    Controller mc;
    auto g0 = mc.root.add("G0");
    auto g1 = mc.root.add("G1");

    // The upcast matters: both getters must return the root chain's own macro base object, so
    // there is one set of macros and not a copy.
    ASSERT_EQ(mc.getMacroManager().macroChain, static_cast<MacroControlBroadcaster*>(&mc.root));
    ASSERT_EQ(mc.getMacroChain(), static_cast<MacroControlBroadcaster*>(&mc.root));

    mc.root.connectParameter(0, "G0", 0, "Gain", juce::NormalisableRange<double>(0.0, 1.0));
    mc.root.connectParameter(1, "G0", 0, "Gain", juce::NormalisableRange<double>(0.0, 1.0));
    mc.root.connectParameter(1, "G1", 0, "Gain", juce::NormalisableRange<double>(0.0, 1.0));
    EXPECT_EQ(mc.root.getMacroControlData(0)->getNumParameters(), 0) << "connecting again moves the connection";
    EXPECT_EQ(mc.root.getMacroControlData(1)->getNumParameters(), 2);

    mc.root.children.removeObject(g0);
    EXPECT_EQ(mc.root.getMacroControlData(1)->getNumParameters(), 1) << "a destroyed module leaves every macro";

    // Macro values run up to 127, which the 0 to 1 range turns into a gain of 1.0. G0 is already
    // gone, so only G1 can receive it.
    mc.root.setMacroValue(1, 127.0f, juce::dontSendNotification);
    EXPECT_EQ(g1->gain.load(), 1.0f);
}

TEST(RootChainMacros, UserPresetsCarryTheMacrosWhenTheProductAsks)
{
    Controller mc;
    auto g0 = mc.root.add("G0");
    mc.root.connectParameter(3, "G0", 0, "Gain", juce::NormalisableRange<double>(0.0, 1.0));
    mc.root.setMacroValue(3, 127.0f, juce::dontSendNotification);

    auto& presetAccess = static_cast<UserPresetContext&>(mc.getUserPresetHandler());
    EXPECT_FALSE(presetAccess.hasFrontendMacros());

    mc.getMacroManager().macrosInUserPresets = true;
    ASSERT_TRUE(presetAccess.hasFrontendMacros());
    juce::ValueTree preset("Preset");
    preset.appendChild(presetAccess.exportMacroControls(), nullptr);
    ASSERT_TRUE(preset.getChildWithName("macro_controls").isValid());

    // Clears the connection and the gain, so that what is checked below can only come from the
    // preset.
    mc.root.resetAllMacros();
    g0->gain = 0.0f;
    mc.getUserPresetHandler().loadUserPresetTree(preset, false);
    // The load finishes on later messages. The same condition is checked again afterwards, because
    // a wait that runs out must fail the test.
    mivo::test::pumpUntil([&]() { return mc.root.getMacroControlData(3)->getNumParameters() == 1; });

    EXPECT_EQ(mc.root.getMacroControlData(3)->getNumParameters(), 1);
    EXPECT_EQ(mc.root.getMacroControlData(3)->getValue(), 127.0f);
    EXPECT_EQ(g0->gain.load(), 1.0f);
}
