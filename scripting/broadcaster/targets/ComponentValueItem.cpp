/*
 * Sets the value of a list of components, looked up once at construction. Without a callback,
 * deliver writes the last message argument to all of them and callSync is a thin wrapper around
 * it. With a callback, callSync asks the callback for a value per component, and deliver leaves
 * the message to the base class.
 */
#include "scripting/broadcaster/targets/ComponentValueItem.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
using namespace BroadcasterHelpers;

ScriptBroadcaster::ComponentValueItem::ComponentValueItem(ScriptBroadcaster* b, const juce::var& components, const juce::var& function,
                                                          const juce::var& metadataValue)
    : TargetBase(components, function, metadataValue), callback(makeComponentCallback(*b, function, obj))
{
    // Null is added for objects that are no script components, so an index in this list is also
    // the index in the object array. The member needs this-> because the constructor's parameter
    // has the same name.
    callForEachObject(obj, [this](const juce::var& v) {
        this->components.add(dynamic_cast<ScriptComponent*>(v.getObject()));
        return true;
    });
}

juce::Identifier ScriptBroadcaster::ComponentValueItem::getTypeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ComponentValue");
    return id;
}

juce::Result ScriptBroadcaster::ComponentValueItem::callSync(const juce::Array<juce::var>& args)
{
    if (callback != nullptr)
        return callThroughCallback(args);

    // The bool of deliver can be dropped here, as a failure would be in r.
    auto r = juce::Result::ok();
    deliver(args, r);
    return r;
}

bool ScriptBroadcaster::ComponentValueItem::deliver(const juce::Array<juce::var>& args, juce::Result& failure)
{
    if (callback != nullptr)
        return TargetBase::deliver(args, failure);

    // The plain form cannot fail: it makes no result at all, and a delivery walks it per message.
    if (args.isEmpty())
    {
        // A message without arguments sets a void value. It needs its own branch because
        // getReference below must not be called on an empty array.
        const juce::var none;

        for (auto* c : components)
            if (c != nullptr)
                c->setValue(none);

        return true;
    }

    // For a message (knob, "value", 0.5) this is 0.5; with a single argument it is that argument.
    const auto& value = args.getReference(args.size() - 1);

    for (auto* c : components)
        if (c != nullptr)
            c->setValue(value);

    return true;
}

juce::Result ScriptBroadcaster::ComponentValueItem::callThroughCallback(const juce::Array<juce::var>& args)
{
    // Slot 0 for the component's index, then every argument: any number of them.
    juce::Array<juce::var> callArgs;
    callArgs.add(-1);
    callArgs.addArray(args);

    auto result = juce::Result::ok();
    const bool isArray = obj.isArray();

    for (int i = 0; i < components.size(); ++i)
    {
        // The callback also runs for null entries, so the index it sees has no gaps. A single
        // object is announced as -1.
        callArgs.set(0, isArray ? i : -1);

        juce::var returned;
        result = callback->callSync(callArgs.getRawDataPointer(), callArgs.size(), &returned);

        if (returned.isUndefined() || returned.isVoid())
            result = juce::Result::fail("You need to return a value");

        // Stops at the first failure: the components before this one keep their new values, the
        // later ones their old.
        if (result.failed())
            break;

        if (auto* c = components[i])
            c->setValue(returned);
    }

    return result;
}
} // namespace mivo::ScriptingObjects
