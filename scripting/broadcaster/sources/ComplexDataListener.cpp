/*
 * Watches data objects inside modules and forwards their changes to a broadcaster as (module ID,
 * index, value). `attach` validates the whole request before it builds the source, so a refused
 * request leaves the broadcaster unchanged. The source then creates one Item per data object
 * found, and each Item registers itself for events and sends its own asynchronous messages.
 * `callItem` and `getInitialArgs` take the other path: they read the current values from the Items
 * on demand, without waiting for an event.
 */
#include "scripting/broadcaster/sources/ComplexDataListener.h"

#include "dsp_network/data/ExternalData.h"
#include "modules/core/Processor.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/sources/SourceHelpers.h"

namespace mivo::ScriptingObjects
{
using EventType = ComplexDataUIUpdaterBase::EventType;

ScriptBroadcaster::ComplexDataListener::DataType ScriptBroadcaster::ComplexDataListener::getDataTypeForName(const juce::String& name)
{
    // The position in this list is cast straight to DataType, so the order must match the enum:
    // "SliderPack" is at 1 and becomes DataType(1). The comparison is case-sensitive, so "table"
    // is not found and gives `numDataTypes`.
    static const juce::StringArray names { "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer" };
    const int i = names.indexOf(name);
    return i >= 0 ? DataType(i) : DataType::numDataTypes;
}

//==============================================================================
ScriptBroadcaster::ComplexDataListener::Item::Item(ScriptBroadcaster& b, ComplexDataUIBase* d, bool display, const juce::String& id,
                                                   int dataIndex)
    : displayMode(display), broadcaster(&b), data(d), moduleId(id), index(dataIndex)
{
    data->addEventListener(this);
}

ScriptBroadcaster::ComplexDataListener::Item::~Item()
{
    data->removeEventListener(this);
}

juce::var ScriptBroadcaster::ComplexDataListener::Item::getCurrentValue() const
{
    if (displayMode)
        return (double) data->getLastDisplayValue();

    return data->exportAsText();
}

juce::Array<juce::var> ScriptBroadcaster::ComplexDataListener::Item::getCurrentArgs() const
{
    return { moduleId, index, getCurrentValue() };
}

void ScriptBroadcaster::ComplexDataListener::Item::onComplexDataEvent(EventType type, juce::var value)
{
    // One object reports both kinds of event, and an item handles one kind. A content item drops
    // DisplayPosition, and a display item drops everything else.
    if ((type == EventType::DisplayPosition) != displayMode)
        return;

    // The reference is weak, so an event that arrives after the broadcaster is gone sends nothing.
    if (auto* b = broadcaster.get())
    {
        // A display item passes on the value that came with the event. A content item ignores that
        // value and exports the data anew, so its messages have the same form as `getCurrentArgs`.
        const juce::Array<juce::var> args { moduleId, index, displayMode ? value : juce::var(data->exportAsText()) };
        b->sendAsyncMessage(juce::var(args));
    }
}

juce::var ScriptBroadcaster::ComplexDataListener::Item::getItemObject(const juce::Identifier& typeAndEvent) const
{
    auto* o = new juce::DynamicObject();
    o->setProperty("processorId", moduleId);
    o->setProperty("type", typeAndEvent.toString());
    o->setProperty("index", index);
    return juce::var(o);
}

//==============================================================================
ScriptBroadcaster::ComplexDataListener::ComplexDataListener(ScriptBroadcaster* b, const juce::Identifier& id, DataType type, bool displayMode,
                                                             const juce::Array<Processor*>& holders, const juce::Array<int>& indexes,
                                                             const juce::var& metadata)
    : ListenerBase(metadata), typeAndEvent(id)
{
    for (auto* p : holders)
    {
        // Dereferenced below without a check: the caller must pass only modules that are data
        // holders, as `attach` ensures.
        auto* holder = dynamic_cast<snex::ExternalDataHolder*>(p);

        // Items are ordered by module, then by index: modules A and B with indexes 0 and 1 give
        // A0, A1, B0, B1. An object that cannot be fetched is skipped, which shortens the list and
        // moves later items forward.
        for (auto index : indexes)
            if (auto* data = snex::ExternalData::getComplexDataObject(*holder, type, index))
                items.push_back(std::make_unique<Item>(*b, data, displayMode, p->getId(), index));
    }
}

ScriptBroadcaster::ComplexDataListener::~ComplexDataListener() = default;

void ScriptBroadcaster::ComplexDataListener::attach(ScriptBroadcaster& b, const juce::var& dataTypeAndEvent, const juce::var& moduleIds,
                                                    const juce::var& dataIndexes, const juce::var& metadata)
{
    const auto text = dataTypeAndEvent.toString();
    // "AudioFile.Content" splits into "AudioFile" and "Content". Without a dot the whole text
    // becomes the type name and the event name is empty, which the next check refuses.
    const auto typeName = text.upToFirstOccurrenceOf(".", false, false);
    const auto eventName = text.fromFirstOccurrenceOf(".", false, false);

    if (typeName.isEmpty() || eventName.isEmpty())
    {
        reportScriptError("dataTypeAndEvent must be formatted like `AudioFile.Content`");
        return;
    }

    const auto type = getDataTypeForName(typeName);

    if (type == DataType::numDataTypes)
    {
        reportScriptError("illegal data type: " + typeName);
        return;
    }

    if (b.getNumArguments() != 3)
    {
        reportScriptError("If you want to attach a broadcaster to complex data events, it needs three parameters (processorId, index, value)");
        return;
    }

    juce::Array<Processor*> holders;

    for (auto& idValue : SourceHelpers::toList(moduleIds))
    {
        const auto id = idValue.toString();
        auto* p = SourceHelpers::findModule(b, id);

        // Also catches an id for which no module was found, since casting a null pointer gives
        // null.
        if (dynamic_cast<snex::ExternalDataHolder*>(p) == nullptr)
        {
            reportScriptError(id + " is not a complex data module");
            return;
        }

        holders.add(p);
    }

    juce::Array<int> indexes;

    for (auto& i : SourceHelpers::toList(dataIndexes))
        indexes.add((int) i);

    for (auto index : indexes)
    {
        for (auto* p : holders)
        {
            // With two tables in a module, 0 and 1 pass while 2 and -1 are refused. One module
            // that lacks the index is enough to refuse the whole request.
            if (! juce::isPositiveAndBelow(index, dynamic_cast<snex::ExternalDataHolder*>(p)->getNumDataObjects(type)))
            {
                reportScriptError("illegal index: " + juce::String(index));
                return;
            }
        }
    }

    // Display mode needs the exact event name "Display"; any other non-empty name means content.
    b.addSource(std::make_shared<ComplexDataListener>(&b, juce::Identifier(text), type, eventName == "Display", holders, indexes, metadata));
    // Decided by the lists as requested, not by the items created: two modules with one index
    // switch the queue on, one module with one index switches it off.
    b.setEnableQueue(holders.size() > 1 || indexes.size() > 1);
}

juce::Array<juce::var> ScriptBroadcaster::ComplexDataListener::getItemObjects() const
{
    juce::Array<juce::var> list;

    for (auto& i : items)
        list.add(i->getItemObject(typeAndEvent));

    return list;
}

juce::Array<juce::var> ScriptBroadcaster::ComplexDataListener::getInitialArgs(int index) const
{
    if (! juce::isPositiveAndBelow(index, (int) items.size()))
        return {};

    return items[(size_t) index]->getCurrentArgs();
}

juce::Result ScriptBroadcaster::ComplexDataListener::callItem(TargetBase* target)
{
    // Each item's value is read just before its call. The first failure ends the loop, so later
    // items are not delivered.
    for (auto& i : items)
        if (auto r = target->callSync(i->getCurrentArgs()); r.failed())
            return r;

    return juce::Result::ok();
}
} // namespace mivo::ScriptingObjects
