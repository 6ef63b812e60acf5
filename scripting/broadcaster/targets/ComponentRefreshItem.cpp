/*
 * Runs one fixed action on each component of an array whenever a message arrives, whatever its
 * arguments are. The action is chosen from a text at construction. A list of time objects runs
 * parallel to the component array: callSync stamps them and getItemObjects hands them out, so both
 * must keep the same order and length.
 */
#include "scripting/broadcaster/targets/ComponentRefreshItem.h"

#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

ScriptBroadcaster::ComponentRefreshItem::Mode ScriptBroadcaster::ComponentRefreshItem::modeFromText(const juce::String& text)
{
    // The position of a name is cast to Mode, so this list must keep the order of the enum:
    // "loseFocus" is found at 3, which is Mode::loseFocus. A new mode needs its name at the same
    // place, before unknownMode.
    static const juce::StringArray names { "repaint", "changed", "updateValueFromProcessorConnection", "loseFocus", "resetValueToDefault" };
    const int index = names.indexOf(text, false);
    return index >= 0 ? Mode(index) : unknownMode;
}

juce::ReferenceCountedArray<ScriptBroadcaster::ComponentRefreshItem::RefCountedTime>
ScriptBroadcaster::ComponentRefreshItem::makeTimes(const juce::var& components)
{
    juce::ReferenceCountedArray<RefCountedTime> times;

    // One time object per array element, whatever the element is. A value that is not an array
    // gets none, which matches callSync: it does nothing for such a value.
    if (auto* a = components.getArray())
        for (int i = 0; i < a->size(); ++i)
            times.add(new RefCountedTime());

    return times;
}

ScriptBroadcaster::ComponentRefreshItem::ComponentRefreshItem(const juce::var& componentArray, const juce::String& text,
                                                              const juce::var& metadataValue)
    : TargetBase(componentArray, juce::var::undefined(), metadataValue), modeText(text), mode(modeFromText(text)),
      refreshTimes(makeTimes(componentArray))
{
}

juce::Identifier ScriptBroadcaster::ComponentRefreshItem::getTypeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ComponentRefreshItem");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentRefreshItem::getItemObjects() const
{
    juce::Array<juce::var> list;
    const auto components = TargetBase::getItemObjects();

    // The entry shares the time object itself and not a copied number, so a holder of the list
    // sees later refreshes too.
    for (int i = 0; i < components.size(); ++i)
        list.add(juce::Array<juce::var> { components[i], juce::var(refreshTimes[i].get()), modeText });

    return list;
}

juce::Result ScriptBroadcaster::ComponentRefreshItem::callSync(const juce::Array<juce::var>&)
{
    const auto* components = obj.getArray();

    if (components == nullptr)
        return juce::Result::ok();

    for (int i = 0; i < components->size(); ++i)
    {
        // Stamped before the cast below, so an entry that is no script component gets a time as
        // well. The counter is unsigned; as an int it turns negative after 2147483647 ms, about
        // 24.8 days, so compare times by difference and not by size.
        if (auto* t = refreshTimes[i].get())
            t->lastTime.store((int) juce::Time::getMillisecondCounter());

        auto* c = dynamic_cast<ScriptComponent*>(components->getReference(i).getObject());

        if (c == nullptr)
            continue;

        switch (mode)
        {
            case repaint: c->sendRepaintMessage(); break;
            case changed: c->changed(); break;
            case updateValueFromProcessorConnection: c->updateValueFromProcessorConnection(); break;
            case loseFocus: c->loseFocus(); break;
            case resetValueToDefault: c->restoreDefaultValue(); break;
            case unknownMode: break;
        }
    }

    return juce::Result::ok();
}
} // namespace mivo::ScriptingObjects
