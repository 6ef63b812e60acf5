/*
 * Joins the parts that every scripted module needs: its callback snippets, its interface content
 * and its script engine. A module type adds its snippets, creates its content, and registers the
 * script objects on the engine when it compiles. After that, runCallback executes a snippet and
 * stores the outcome as the last result. The content hooks near the end forward to script_content,
 * which acts on the module passed to it. Saving and restoring treat content and script as one
 * state, and on restore the content values have to be in place before the script state.
 */
#include "scripting/modules/ScriptedModule.h"

#include "modules/core/Processor.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "scripting/api/ScriptingApiFileSystem.h"
#include "scripting/api/ScriptingApiSettings.h"
#include "scripting/interpreter/data/ScriptMemory.h"
#include "scripting/modules/ScriptContentHooks.h"
#include "toolkit/buffers/VariantBuffer.h"

namespace mivo
{
ScriptedModule::ScriptedModule(MainController* mc, int controlCallbackIndex)
    : ProcessorWithScriptingContent(mc), JavascriptProcessor(mc), controlCallback(controlCallbackIndex)
{
}

ScriptedModule::~ScriptedModule() = default;

void ScriptedModule::addSnippet(const juce::Identifier& callback, const juce::String& parameters)
{
    // The position in this list is the callback index that hasCode and runCallback use, so
    // snippets have to be added in the order of the module's callback enum.
    snippets.add(new SnippetDocument(callback, parameters));
}

void ScriptedModule::finaliseScriptedModule(std::initializer_list<const char*> editorStates)
{
    createContent();

    int i = 0;

    for (auto* state : editorStates)
        asProcessor()->setEditorState(juce::Identifier(state), i++ < 2);
}

void ScriptedModule::releaseScript()
{
    // Script tasks are detached first, because one still running could use the content references
    // or the engine while they are being released.
    detachFromScriptThread();

    // The components let go of the script objects before the engine that made them goes.
    if (auto* c = getScriptingContent())
        c->releaseScriptReferences();

    releaseEngine();
    consoleObject = nullptr;
}

void ScriptedModule::registerCommonObjects(bool withBuffer, std::initializer_list<ApiClass*> before, std::initializer_list<ApiClass*> after)
{
    // A new console is made for each registration, and the member keeps a reference to it beside
    // the engine's own.
    consoleObject = new ScriptingApi::Console(this, asProcessor()->getMainController());

    registerContent();

    for (auto* o : before)
        engine->registerApiClass(o);

    engine->registerApiClass(consoleObject.get());
    engine->registerApiClass(new ScriptingApi::Engine(this, asProcessor()->getMainController()));

    for (auto* o : after)
        engine->registerApiClass(o);

    // The factory receives mayAllocate as a function pointer, so script buffers are subject to
    // that check when they are made.
    if (withBuffer)
        engine->setRootProperty("Buffer", juce::var(new juce::VariantBuffer::Factory(&ScriptMemory::mayAllocate)));
}

void ScriptedModule::registerSettingsAndFileSystem()
{
    engine->registerApiClass(new ScriptingApi::Settings(this, asProcessor()->getMainController()));
    engine->registerApiClass(new ScriptingApi::FileSystem(this, asProcessor()->getMainController()));
}

juce::var ScriptedModule::runCallback(int callback)
{
    // hasCode also tests the engine for null, so the call below needs no check of its own.
    if (! hasCode(callback))
        return {};

    auto r = juce::Result::ok();
    auto value = engine->executeCallback(callback, &r);
    // The result is stored on success too, so a clean run replaces the error of an earlier one.
    setLastResult(r);
    return value;
}

void ScriptedModule::rebuildAndCompile()
{
    script_content::rebuild(*this);
    compileScript();
}

void ScriptedModule::setControlCallbackResult(const juce::Result& r)
{
    ProcessorWithScriptingContent::setControlCallbackResult(r);
    setLastResult(r);
}

void ScriptedModule::saveScriptedState(juce::ValueTree& v) const
{
    saveContent(v);
    saveScriptState(v);
}

void ScriptedModule::restoreScriptedState(const juce::ValueTree& v)
{
    // The values go in before restoreScriptState, whose compilation picks them up; set later, they
    // would miss it. A tree without a "Content" child hands over an invalid tree.
    setStoredContentValues(v.getChildWithName("Content"));
    restoredValuesPending = true;
    restoreScriptState(v);
    restoreContent(v);
}

void ScriptedModule::storeContentValues() { script_content::store(*this); }
void ScriptedModule::beginContentInitialisation() { script_content::begin(*this); }
void ScriptedModule::endContentInitialisation() { script_content::end(*this); }
void ScriptedModule::restoreContentValues() { script_content::restore(*this); }
void ScriptedModule::applyContentProperties(const juce::ValueTree& p) { script_content::applyProperties(*this, p); }
void ScriptedModule::setStoredContentValues(const juce::ValueTree& v) { script_content::setStored(*this, v); }

void ScriptedModule::registerContent()
{
    engine->setRootProperty("Content", juce::var(getScriptingContent()));
}
} // namespace mivo
