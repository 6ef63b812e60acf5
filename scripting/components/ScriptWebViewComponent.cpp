#include "scripting/components/ScriptWebViewComponent.h"
#include "scripting/components/DefaultComponentSize.h"

#include "toolkit/identifiers/StaticIdentifier.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/objects/ScriptFile.h"

namespace mivo::ScriptingApi
{
using juce::var;

const juce::Array<juce::Identifier>& getNonControlPropertyIds()
{
    // Identifiers made once, from the identifier table: every floating tile and web view
    // deactivates these.
    static const juce::Array<juce::Identifier> ids = [] {
        const auto list = identifiersFromTable({ "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "defaultValue",
                                                 "pluginParameterName", "text", "tooltip", "useUndoManager", "processorId",
                                                 "parameterId", "isMetaParameter", "linkedTo", "automationID" });
        return juce::Array<juce::Identifier>(list.data(), (int) list.size());
    }();
    return ids;
}

Content::ScriptWebView::ScriptWebView(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y)
    : ScriptComponent(p, c, name, 0, &sharedTablesOf<ScriptWebView>())
{
    if (auto* mc = getController())
    {
        data = mc->getOrCreateWebViewData(name);

        data->setErrorFunction([mc](const juce::String& message) { mc->writeToConsole(message, 1, mc->getMainSynthChain()); });
    }
    else
    {
        data = new WebViewData({});
    }

    addPropertyIds(MIVO_STATIC_ID_LIST("enableCache", "enablePersistence", "scaleFactorToZoom", "enableDebugMode"));

    setDefaultPosition(x, y, DefaultComponentSize<ScriptWebView>::width, DefaultComponentSize<ScriptWebView>::height);
    setDefaultValue(ScriptComponent::saveInPreset, false);
    setDefaultValue(enableCache, false);
    setDefaultValue(enablePersistence, true);
    setDefaultValue(scaleFactorToZoom, true);
    setDefaultValue(enableDebugMode, false);

    deactivateTypeProperties();
    writePositionIntoTree();

    addFunction1("setIndexFile", [](ApiClass* a, var f) -> var {
        static_cast<ScriptWebView*>(a)->setIndexFile(f);
        return var::undefined();
    });
    addFunction2("bindCallback", [](ApiClass* a, var name, var f) -> var {
        static_cast<ScriptWebView*>(a)->bindCallback(name.toString(), f);
        return var::undefined();
    });
    addFunction2("callFunction", [](ApiClass* a, var name, var args) -> var {
        static_cast<ScriptWebView*>(a)->callFunction(name.toString(), args);
        return var::undefined();
    });
    addFunction2("evaluate", [](ApiClass* a, var id, var code) -> var {
        static_cast<ScriptWebView*>(a)->evaluate(id.toString(), code.toString());
        return var::undefined();
    });
    addFunction0("reset", [](ApiClass* a) -> var {
        static_cast<ScriptWebView*>(a)->reset();
        return var::undefined();
    });

    publishTables(sharedTablesOf<ScriptWebView>());
}

Content::ScriptWebView::~ScriptWebView()
{
    data = nullptr;
}

void Content::ScriptWebView::deactivateTypeProperties()
{
    for (const auto& id : getNonControlPropertyIds())
        deactivate(id);
}

void Content::ScriptWebView::applyPropertyChange(const juce::Identifier& id, const var& newValue, bool notify)
{
    if (id == getIdFor(enableCache))
        data->setEnableCache((bool) newValue);
    else if (id == getIdFor(enablePersistence))
        data->setUsePersistentCalls((bool) newValue);
    else if (id == getIdFor(scaleFactorToZoom))
        data->setUseZoom((bool) newValue);
    else if (id == getIdFor(enableDebugMode))
        data->setDebugMode((bool) newValue);

    ScriptComponent::applyPropertyChange(id, newValue, notify);
}

//==============================================================================
void Content::ScriptWebView::setIndexFile(const var& file)
{
    auto* f = ScriptingObjects::ScriptFile::fromVar(file);

    if (f == nullptr)
    {
        reportScriptError("setIndexFile must be called with a file object");
        return;
    }

    const auto path = f->file.getFullPathName();

    if (data->getServerMode() != WebViewData::StoredResources)
        data->setRootDirectory(f->file.getParentDirectory().getFullPathName());

    data->setIndexFile("/" + path.fromLastOccurrenceOf("\\", false, false).fromLastOccurrenceOf("/", false, false));
}

void Content::ScriptWebView::bindCallback(const juce::String& name, const var& function)
{
    if (! WebViewData::isValidFunctionName(name))
    {
        reportScriptError("bindCallback: illegal callback name " + name);
        return;
    }

    data->addCallback(name, MivoScriptCallback(*this, function));
}

void Content::ScriptWebView::callFunction(const juce::String& name, const var& arguments)
{
    // Only a plain or dotted identifier: the name is written into page code as it is.
    if (! WebViewData::isValidFunctionName(name))
    {
        reportScriptError("callFunction: illegal function name " + name);
        return;
    }

    WebViewData::Ptr d = data;
    const var args = arguments;
    juce::MessageManager::callAsync([d, name, args] { d->callFunction(name, args); });
}

void Content::ScriptWebView::evaluate(const juce::String& identifier, const juce::String& code)
{
    WebViewData::Ptr d = data;
    juce::MessageManager::callAsync([d, identifier, code] { d->call(identifier, code); });
}

void Content::ScriptWebView::reset()
{
    data->reset();
}

//==============================================================================
Content::ScriptWebView::MivoScriptCallback::MivoScriptCallback(ScriptWebView& p, const var& function)
    : parent(&p), holder(std::make_shared<WeakCallbackHolder>(p.getScriptProcessor(), &p, function, 1))
{
    holder->keepCallableAlive();
    holder->highPriority = true;
    holder->setThisObject(&p);
}

var Content::ScriptWebView::MivoScriptCallback::operator()(const var& argument)
{
    auto* component = parent.get();

    if (component == nullptr || ! holder->canBeCalled())
    {
        if (holder->isArmed() && ! holder->canBeCalled())
            holder->clear();

        return {};
    }

    auto* owner = component->getScriptProcessor();
    auto* mc = component->getController();

    if (owner == nullptr)
        return {};

    const bool onScriptingThread = mc != nullptr && mc->getKillStateHandler().getCurrentThreadType() == MainController::KillStateHandler::JavascriptThread;

    if (! onScriptingThread && owner->acceptsCallbackJobs())
    {
        holder->callWithArguments(juce::var::NativeFunctionArgs(var(), &argument, 1));
        return {};
    }

    var result;
    const auto r = holder->callSync(&argument, 1, &result);
    return r.wasOk() ? result : var();
}
} // namespace mivo::ScriptingApi
