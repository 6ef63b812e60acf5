/*
 * Shared look-ups that start at a broadcaster and walk to its controller, interface or modules,
 * plus two small helpers for values and threads. Each look-up passes a null on from any step, so
 * callers test just the final pointer.
 */
#include "scripting/broadcaster/sources/SourceHelpers.h"

#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/content/ProcessorWithScriptingContent.h"

namespace mivo::ScriptingObjects::SourceHelpers
{
juce::Array<juce::var> toList(const juce::var& value)
{
    if (auto* a = value.getArray())
        return *a;

    // Any other value gives one entry, even an undefined one, so the list is empty only for an
    // empty array.
    return { value };
}

MainController* getController(const ScriptBroadcaster& b)
{
    auto* p = b.getOwningProcessor();
    return p != nullptr ? p->getMainController() : nullptr;
}

ScriptingApi::Content* getContent(const ScriptBroadcaster& b)
{
    auto* p = dynamic_cast<ProcessorWithScriptingContent*>(b.getScriptProcessor());
    return p != nullptr ? p->getScriptingContent() : nullptr;
}

Processor* findModule(const ScriptBroadcaster& b, const juce::String& id)
{
    auto* mc = getController(b);
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
    return root != nullptr ? Processor::findProcessorWithId(root, id) : nullptr;
}
void callOnMessageThread(std::function<void()> f)
{
    // A posted f runs after this function has returned, so it must not capture the caller's locals
    // by reference.
    if (juce::MessageManager::existsAndIsCurrentThread())
        f();
    else
        juce::MessageManager::callAsync(std::move(f));
}
} // namespace mivo::ScriptingObjects::SourceHelpers
