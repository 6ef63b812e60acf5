/*
 * Converts between script values and the components or property names that broadcaster targets
 * work with, and builds the callbacks of component targets. Values that cannot be resolved are
 * dropped without an error, so a result may be shorter than its input.
 */
#include "scripting/broadcaster/BroadcasterHelpers.h"

#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ProcessorWithScriptingContent.h"

namespace mivo::ScriptingObjects::BroadcasterHelpers
{
ScriptComponent* toComponent(const ScriptBroadcaster& b, const juce::var& value)
{
    if (value.isString())
    {
        auto* p = dynamic_cast<ProcessorWithScriptingContent*>(b.getScriptProcessor());

        // An empty text is turned away before an Identifier is made from it, since JUCE does not
        // allow empty identifiers.
        if (p == nullptr || p->getScriptingContent() == nullptr || value.toString().isEmpty())
            return nullptr;

        return p->getScriptingContent()->getComponentWithName(juce::Identifier(value.toString()));
    }

    return dynamic_cast<ScriptComponent*>(value.getObject());
}

// A component named twice is listed twice.
juce::Array<ScriptComponent*> toComponentList(const ScriptBroadcaster& b, const juce::var& value)
{
    juce::Array<ScriptComponent*> list;

    if (auto* a = value.getArray())
    {
        for (const auto& v : *a)
            if (auto* c = toComponent(b, v))
                list.add(c);
    }
    else if (auto* c = toComponent(b, value))
        list.add(c);

    return list;
}

juce::var componentsToVar(const juce::Array<ScriptComponent*>& list, bool alwaysArray)
{
    // One component comes back bare unless alwaysArray is set; none gives an empty array in either
    // case.
    if (list.size() == 1 && ! alwaysArray)
        return juce::var(list.getFirst());

    juce::Array<juce::var> a;

    for (auto* c : list)
        a.add(juce::var(c));

    return a;
}

std::unique_ptr<WeakCallbackHolder> makeComponentCallback(ScriptBroadcaster& b, const juce::var& function, const juce::var& components)
{
    if (! WeakCallbackHolder::isCallable(function))
        return nullptr;

    // With two broadcaster arguments the function is expected to take three, the extra one being
    // the component's index.
    auto callback = std::make_unique<WeakCallbackHolder>(b.getScriptProcessor(), &b, function, b.getNumArguments() + 1);
    callback->highPriority = true;
    callback->keepCallableAlive();
    callback->setThisObjectRefCounted(components);
    return callback;
}

juce::Array<juce::Identifier> toPropertyIdList(const juce::var& value)
{
    juce::Array<juce::Identifier> ids;

    // Empty texts are skipped, so an undefined or empty value yields an empty list.
    auto add = [&ids](const juce::var& v) {
        if (const auto t = v.toString(); t.isNotEmpty())
            ids.add(juce::Identifier(t));
    };

    if (auto* a = value.getArray())
        for (const auto& v : *a)
            add(v);
    else
        add(value);

    return ids;
}

juce::var propertyIdsToVar(const juce::Array<juce::Identifier>& list)
{
    juce::Array<juce::var> a;

    for (const auto& id : list)
        a.add(id.toString());

    return a;
}
} // namespace mivo::ScriptingObjects::BroadcasterHelpers
