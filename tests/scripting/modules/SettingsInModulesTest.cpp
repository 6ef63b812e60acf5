/*
 * Compiles a small script in several kinds of scripted module and checks whether its init code can
 * use the Settings object. A shared helper does the check from both sides: a value read from
 * Settings must come back, and a value written must arrive at the controller's sample manager. The
 * last test covers the opposite case, a module whose script does not know Settings.
 */
#include "scripting/modules/ScriptModuleRig.h"

#include "controller/samples/SampleManager.h"
#include "scripting/modules/PolyScriptFX.h"
#include "scripting/modules/ScriptFX.h"
#include "scripting/modules/ScriptModulators.h"
#include "scripting/modules/ScriptSynth.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// One call reads and one writes, so both directions are covered. The variable zoom is what the
// helper later looks up in the script engine.
const juce::String settingsCalls = "var zoom = Settings.getZoomLevel(); Settings.setDiskMode(1);";

/** Compiles the script's onInit in the module and checks that it reached Settings: the zoom
    reads back and the disk mode arrives at the controller's sample manager. */
template <class Module>
void expectSettingsReached(ScriptModuleRigOf<Module>& rig, const juce::String& script)
{
    ASSERT_NE(rig.module, nullptr);
    // The disk mode must start out off, or finding it on after the compilation would prove
    // nothing.
    ASSERT_FALSE(rig.mc.getSampleManager().isUsingHddMode());

    ASSERT_TRUE(rig.compile(script).r.wasOk()) << rig.module->getLastErrorMessage();
    EXPECT_EQ((double) rig.get("zoom"), 1.0);
    EXPECT_TRUE(rig.mc.getSampleManager().isUsingHddMode());
}

const juce::String onControlOnly = "\nfunction onControl(number, value)\n{\n}\n";
} // namespace

TEST(SettingsInModules, AScriptEffectReachesSettings)
{
    FxRig rig;
    expectSettingsReached(rig, fxScript(settingsCalls));
}

TEST(SettingsInModules, APolyphonicScriptEffectReachesSettings)
{
    ScriptModuleRigOf<JavascriptPolyphonicEffect> rig;
    // The rig comes first because the module is built on the rig's own controller.
    rig.module = createEffectByType<JavascriptPolyphonicEffect>(rig.mc, "PolyScriptFX", "poly");
    expectSettingsReached(rig, settingsCalls + "\nfunction onControl()\n{\n}\n");
}

TEST(SettingsInModules, AScriptSynthesiserReachesSettings)
{
    ScriptModuleRigOf<JavascriptSynthesiser> rig;
    rig.module.reset(new JavascriptSynthesiser(&rig.mc, "synth", 8));
    expectSettingsReached(rig, settingsCalls + onControlOnly);
}

TEST(SettingsInModules, AScriptEnvelopeModulatorReachesSettings)
{
    ScriptModuleRigOf<JavascriptEnvelopeModulator> rig;
    rig.module.reset(new JavascriptEnvelopeModulator(&rig.mc, "env", 8, Modulation::GainMode));
    expectSettingsReached(rig, settingsCalls + onControlOnly);
}

TEST(SettingsInModules, ThePerVoiceModulatorsHaveNoSettings)
{
    ScriptModuleRigOf<JavascriptVoiceStartModulator> rig;
    rig.module.reset(new JavascriptVoiceStartModulator(&rig.mc, "vs", 8, Modulation::GainMode));
    // Contains the module's callbacks so that splitting the text succeeds, which compile() itself
    // expects. The failure then comes from running the init code, where Settings is unknown.
    const auto script = "var zoom = Settings.getZoomLevel();\nfunction onVoiceStart(voiceIndex)\n{\n}\nfunction onVoiceStop(voiceIndex)\n{\n}\n"
                        "function onController()\n{\n}\nfunction onControl(number, value)\n{\n}\n";

    EXPECT_FALSE(rig.compile(script).r.wasOk());
    EXPECT_FALSE(rig.mc.getSampleManager().isUsingHddMode());
}
