/*
 * Writes one value to a fixed set of properties on each target component. Without a callback the
 * value comes straight from the message; with one, the callback runs once per component and its
 * return value is written. Both paths end in setProperties, whose failure becomes the result of
 * callSync.
 */
#include "scripting/broadcaster/targets/ComponentPropertyItem.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
using namespace BroadcasterHelpers;

// The base class is built first, so obj is ready when the callback is made from it.
ScriptBroadcaster::ComponentPropertyItem::ComponentPropertyItem(ScriptBroadcaster* b, const juce::var& components,
                                                                const juce::Array<juce::Identifier>& ids, const juce::var& metadataValue,
                                                                const juce::var& function)
    : TargetBase(components, function, metadataValue), propertyIds(ids), callback(makeComponentCallback(*b, function, obj))
{
}

juce::Identifier ScriptBroadcaster::ComponentPropertyItem::getTypeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ComponentProperties");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentPropertyItem::getItemObjects() const
{
    juce::Array<juce::var> list;

    for (const auto& c : TargetBase::getItemObjects())
    {
        auto* o = new juce::DynamicObject();
        o->setProperty("component", c);
        o->setProperty("properties", propertyIdsToVar(propertyIds));
        list.add(juce::var(o));
    }

    return list;
}

// Anything that is not a script component counts as success, so mixed lists work. An unknown
// property ends the loop with an error, but the properties before it in propertyIds have been set
// by then.
juce::Result ScriptBroadcaster::ComponentPropertyItem::setProperties(const juce::var& component, const juce::var& value) const
{
    auto* c = dynamic_cast<ScriptComponent*>(component.getObject());

    if (c == nullptr)
        return juce::Result::ok();

    for (const auto& id : propertyIds)
    {
        if (! c->hasPropertyId(id))
            return juce::Result::fail("illegal property " + id.toString());

        c->setScriptObjectPropertyWithChangeMessage(id, value, true);
    }

    return juce::Result::ok();
}

juce::Result ScriptBroadcaster::ComponentPropertyItem::callSync(const juce::Array<juce::var>& args)
{
    if (! enabled.load())
        return juce::Result::ok();

    auto result = juce::Result::ok();

    if (callback == nullptr)
    {
        // The message is (component, property, value). The property name in args[1] is not read:
        // with the ids x and y, a message (knob, x, 10) sets both to 10 on the other components.
        const auto sender = args[0];
        const auto value = args[2];

        callForEachObject(obj, [&](const juce::var& v) {
            // The component that sent the change keeps its own value.
            if (v == sender)
                return true;

            result = setProperties(v, value);
            return result.wasOk();
        });

        return result;
    }

    juce::Array<juce::var> callArgs;
    // Reserves slot 0 for the component's index, which the loop below overwrites, so that the
    // message arguments are copied once and not per component.
    callArgs.add(-1);
    callArgs.addArray(args);
    const bool isArray = obj.isArray();
    int position = 0;

    callForEachObject(obj, [&](const juce::var& v) {
        // Components in an array are numbered 0, 1, 2 and so on; a single object gets -1, which
        // lets the callback tell the two cases apart.
        callArgs.set(0, isArray ? position++ : -1);

        juce::var returned;
        result = callback->callSync(callArgs.getRawDataPointer(), callArgs.size(), &returned);

        // A callback that returns nothing is a failure, so no property is ever overwritten with an
        // undefined value.
        if (returned.isUndefined() || returned.isVoid())
            result = juce::Result::fail("You need to return a value");

        if (result.wasOk())
            result = setProperties(v, returned);

        return result.wasOk();
    });

    return result;
}
} // namespace mivo::ScriptingObjects
