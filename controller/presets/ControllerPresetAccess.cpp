#include "controller/presets/ControllerPresetAccess.h"
#include "controller/files/FrontendHandler.h"

#include "controller/KillStateHandler.h"
#include "controller/automation/MacroControlBroadcaster.h"

#include "controller/samples/SampleManager.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo
{
void ControllerPresetAccess::killVoicesAndCall(std::function<void()> f)
{
    mc.allNotesOff();

    mc.getKillStateHandler().killVoicesAndCall(mc.getMainSynthChain(), [f](Processor*)
    {
        f();
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);
}

void ControllerPresetAccess::logMessage(const juce::String& text)
{
    mc.writeToConsole(text, 1);
}

juce::File ControllerPresetAccess::getUserPresetRoot() const
{
    return FrontendHandler::getUserPresetDirectory();
}

bool ControllerPresetAccess::hasFrontendMacros() const
{
    return areMacrosInUserPresets();
}

bool ControllerPresetAccess::areMacrosInUserPresets() const
{
    return mc.getMacroManager().macrosInUserPresets && mc.getMacroChain() != nullptr;
}

juce::ValueTree ControllerPresetAccess::exportMacroControls()
{
    juce::ValueTree parent("Preset");

    if (auto chain = mc.getMacroChain())
        chain->saveMacrosToValueTree(parent);

    return parent.getChildWithName("macro_controls");
}

void ControllerPresetAccess::loadMacrosFromPreset(const juce::ValueTree& preset)
{
    if (auto chain = mc.getMacroChain())
        chain->loadMacrosFromValueTree(preset, false);
}

void ControllerPresetAccess::loadMacroValuesFromPreset(const juce::ValueTree& preset)
{
    if (auto chain = mc.getMacroChain())
        chain->loadMacroValuesFromValueTree(preset);
}

juce::String ControllerPresetAccess::getDefaultUserPresetName() const
{
    return mc.getProjectHandler().getDefaultUserPreset();
}

void ControllerPresetAccess::setShouldSkipPreloading(bool shouldSkip)
{
    mc.getSampleManager().setShouldSkipPreloading(shouldSkip);
}

void ControllerPresetAccess::preloadEverything()
{
    mc.getSampleManager().preloadEverything();
}
} // namespace mivo
