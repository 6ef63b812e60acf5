#include "controller/presets/ControllerPresetAccess.h"

#include "controller/files/FileHandlerBase.h"
#include "controller/files/FrontendHandler.h"

#include "controller/KillStateHandler.h"
#include "controller/automation/MacroControlBroadcaster.h"

#include "controller/presets/InterfaceContentSeam.h"
#include "controller/samples/SampleManager.h"
#include "modules/core/ProcessorHelpers.h"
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

void ControllerPresetAccess::askOkCancel(const juce::String& title, const juce::String& text, int boxType,
                                         std::function<void(bool)> onAnswer)
{
    FileHandlerBase::askUser(title, text, boxType, std::move(onAnswer));
}

juce::UndoManager* ControllerPresetAccess::getUndoManager()
{
    return mc.getControlUndoManager();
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

InterfaceContentSeam* ControllerPresetAccess::findInterface() const
{
    auto* root = mc.getMainSynthChain();

    if (root == nullptr)
        return nullptr;

    ProcessorIterator<InterfaceContentSeam> it(root);

    while (auto* p = it.getNextProcessor())
        if (p->isFrontInterface())
            return p;

    return nullptr;
}

bool ControllerPresetAccess::hasInterfaceProcessor() const
{
    return findInterface() != nullptr;
}

juce::String ControllerPresetAccess::getInterfaceProcessorId() const
{
    auto* p = findInterface();
    return p != nullptr ? p->getInterfaceId() : juce::String();
}

juce::ValueTree ControllerPresetAccess::exportInterfaceContent()
{
    auto* p = findInterface();
    return p != nullptr ? p->exportInterfaceContent() : juce::ValueTree();
}

void ControllerPresetAccess::restoreInterfaceContent(const juce::ValueTree& content)
{
    if (auto* p = findInterface())
        p->restoreInterfaceContent(content);
}

juce::String ControllerPresetAccess::getInterfaceControlName(int controlIndex) const
{
    auto* p = findInterface();
    return p != nullptr ? p->getInterfaceControlName(controlIndex) : juce::String();
}
} // namespace mivo
