// The Engine object's user presets, expansions and module states.

#include "scripting/api/ScriptingApiEngine.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "modules/core/Chain.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/SafePaths.h"
#include "presets/UserPresetIO.h"
#include "scripting/objects/ScriptExpansionHandler.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ScriptUserPresetHandler.h"

namespace mivo::ScriptingApi
{
namespace
{
constexpr const char* presetExtension = ".preset";

/** Presets load only into a running engine: the audio side has started and is not shutting down. */
bool isUserPresetLoadingAllowed(MainController& mc)
{
    const auto& k = mc.getKillStateHandler();
    return k.isInitialised() && ! k.isShuttingDown();
}

/** Whether any module below the module (not the module itself) is a chain. */
bool hasChildChains(Processor* module)
{
    ProcessorIterator<Processor> it(module);

    while (auto* p = it.getNextProcessor())
        if (p != module && dynamic_cast<Chain*>(p) != nullptr)
            return true;

    return false;
}
} // namespace

juce::var Engine::createExpansionHandler()
{
    return juce::var(new ScriptingObjects::ScriptExpansionHandler(getScriptProcessor(), getMainController()));
}

juce::var Engine::createUserPresetHandler()
{
    return juce::var(new ScriptingObjects::ScriptUserPresetHandler(getScriptProcessor(), getMainController()));
}

juce::var Engine::getExpansionList()
{
    // The handler goes with this call; it never calls back.
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptExpansionHandler> handler(
        new ScriptingObjects::ScriptExpansionHandler(getScriptProcessor(), getMainController()));
    return handler->getExpansionList();
}

bool Engine::setCurrentExpansion(const juce::String& expansionName)
{
    auto* handler = getMainController()->getExpansionHandlerIfCreated();
    return handler != nullptr && handler->setCurrentExpansion(expansionName);
}

void Engine::addModuleStateToUserPreset(const juce::var& moduleId)
{
    auto& mc = *getMainController();
    juce::String id;

    if (moduleId.isObject())
    {
        id = moduleId["ID"].toString();
    }
    else
    {
        id = moduleId.toString();

        if (id.isEmpty())
        {
            mc.getModuleStateManager().clear();
            return;
        }
    }

    if (id.isEmpty())
        return;

    Processor* module = nullptr;

    {
        const juce::ScopedLock sl(mc.getIteratorLock());
        module = Processor::findProcessorWithId(mc.getMainSynthChain(), id);
    }

    // A module with child modules has states of its own that a preset would overwrite.
    if (module == nullptr || hasChildChains(module))
        return;

    mc.getModuleStateManager().registerModule(moduleId);
}

void Engine::loadNextUserPreset(bool stayInDirectory)
{
    getMainController()->getUserPresetHandler().stepPreset(true, stayInDirectory);
}

void Engine::loadPreviousUserPreset(bool stayInDirectory)
{
    getMainController()->getUserPresetHandler().stepPreset(false, stayInDirectory);
}

void Engine::setUserPresetTagList(const juce::var& listOfTags)
{
    auto* list = listOfTags.getArray();

    if (list == nullptr)
        return;

    juce::StringArray tags;

    for (const auto& t : *list)
        tags.add(t.toString());

    getMainController()->getUserPresetHandler().setTagList(tags);
}

juce::String Engine::getCurrentUserPresetName()
{
    const auto current = getMainController()->getUserPresetHandler().getCurrentPresetFile();
    return current == juce::File() ? juce::String() : current.getFileNameWithoutExtension();
}

void Engine::saveUserPreset(const juce::var& presetName)
{
    auto& handler = getMainController()->getUserPresetHandler();

    if (auto* f = ScriptingObjects::ScriptFile::fromVar(presetName))
    {
        handler.setCurrentPresetFile(f->file);
        UserPresetIO::saveUserPreset(handler, f->file, true);
        return;
    }

    handler.saveCurrentPresetLater(presetName.toString());
}

juce::File Engine::getUserPresetFile(const juce::File& root, const juce::String& relativePath)
{
    auto target = SafePaths::getChildFileInside(root, relativePath);

    if (target == juce::File())
        return {};

    // The dots of a preset's name are its own: "Kit 1.0" is held by "Kit 1.0.preset". Only a name
    // of a preset's XML file ("Kit.xml") stands for the preset of that file's name.
    if (target.hasFileExtension("xml") && ! SafePaths::withExtensionAdded(target, presetExtension).existsAsFile())
        target = target.withFileExtension(presetExtension);
    else
        target = SafePaths::withExtensionAdded(target, presetExtension);

    // The new extension may not carry the file out of the folder either.
    return SafePaths::isInside(target, root) ? target : juce::File();
}

void Engine::loadUserPreset(const juce::var& relativePathOrFileObject)
{
    auto& mc = *getMainController();
    juce::File target;

    if (auto* f = ScriptingObjects::ScriptFile::fromVar(relativePathOrFileObject))
        target = f->file;
    else if (relativePathOrFileObject.isString())
        target = getUserPresetFile(FrontendHandler::getUserPresetDirectory(), relativePathOrFileObject.toString());

    if (! isUserPresetLoadingAllowed(mc) || target == juce::File() || ! target.existsAsFile())
        return;

    UserPresetIO::loadUserPreset(mc.getUserPresetHandler(), target);
}

juce::var Engine::getUserPresetList() const
{
    juce::Array<juce::var> list;

    for (const auto& path : UserPresetIO::getRelativePresetPaths(FrontendHandler::getUserPresetDirectory()))
        list.add(path);

    return list;
}
} // namespace mivo::ScriptingApi
