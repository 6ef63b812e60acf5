/*
 * Makes a broadcaster the value listener of a set of interface components, so later value changes
 * travel from the component straight to the broadcaster and not through this item. The item holds
 * weak references to the components and uses them to list them and to replay their current values
 * as (component, value): getInitialArgs gives one call by index, callItem goes through them all.
 */
#include "scripting/broadcaster/sources/ComponentValueListener.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

ScriptBroadcaster::ComponentValueListener::ComponentValueListener(ScriptBroadcaster* b, const juce::var& componentIds,
                                                                   const juce::var& metadata)
    : ListenerBase(metadata)
{
    for (auto* c : BroadcasterHelpers::toComponentList(*b, componentIds))
    {
        // The component reports its current value at once, before this source is in the list.
        c->setValueListener(b);
        components.add(c);
    }
}

void ScriptBroadcaster::ComponentValueListener::attach(ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& metadata)
{
    auto source = std::make_shared<ComponentValueListener>(&b, componentIds, metadata);

    // By now the constructor has already made the broadcaster the listener of the components; the
    // count only decides whether an error is recorded against the source.
    if (b.getNumArguments() != 2)
        b.sendErrorMessage(source.get(), "If you want to attach a broadcaster to value events, it needs two parameters (component, value)");

    b.addSource(source);
}

juce::Identifier ScriptBroadcaster::ComponentValueListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ComponentValue");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentValueListener::getItemObjects() const
{
    juce::Array<juce::var> list;

    for (auto& c : components)
        list.add(juce::var(c.get()));

    return list;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentValueListener::getInitialArgs(int index) const
{
    if (! juce::isPositiveAndBelow(index, components.size()))
        return {};

    if (auto* c = components[index].get())
        return { juce::var(c), c->getValue() };

    // A deleted component keeps its slot, so indexes still match getNumInitialCalls; its call
    // carries a null object and an undefined value.
    return { juce::var(static_cast<juce::ReferenceCountedObject*>(nullptr)), juce::var::undefined() };
}

juce::Result ScriptBroadcaster::ComponentValueListener::callItem(TargetBase* target)
{
    // Deleted components are reported too, as null and undefined. The first failing call ends the
    // round, so the components after it are not sent.
    for (auto& c : components)
    {
        auto* sc = c.get();
        const juce::Array<juce::var> args { juce::var(sc), sc != nullptr ? sc->getValue() : juce::var::undefined() };
        const auto r = target->callSync(args);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}
} // namespace mivo::ScriptingObjects
