/*
 * Keeps the list of places where a script uses a broadcaster, each as a reference counted item
 * that getItemObjects wraps in a var. The constructor records the first place and addLocation
 * appends further ones. Both it and getItemObjects hold the list's own lock while they walk the
 * items.
 */
#include "scripting/broadcaster/sources/ScriptCallListener.h"

#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
namespace
{
/** No id, and the colour the debug views show call sites in. */
juce::var callSourceMetadata()
{
    auto* o = new juce::DynamicObject();
    // The 64 bit cast keeps the colour positive: 0xFFC65638 is above the largest 32 bit int.
    o->setProperty("colour", (juce::int64) 0xFFC65638);
    return juce::var(o);
}
} // namespace

ScriptBroadcaster::ScriptCallListener::ScriptCallListener(ScriptBroadcaster* b, const juce::String& functionName,
                                                           const DebugableObjectBase::SourceLocation& location)
    : ListenerBase(callSourceMetadata())
{
    processor = b->getOwningProcessor();
    callItems.add(new ScriptCallItem(processor, functionName, location));
}

bool ScriptBroadcaster::ScriptCallListener::addLocation(const juce::String& functionName, const DebugableObjectBase::SourceLocation& location)
{
    // Held over search and insertion together, or two threads could both miss a place and add it
    // twice.
    const juce::ScopedLock sl(callItems.getLock());

    for (auto* i : callItems)
        if (i->location.charNumber == location.charNumber && i->location.fileName == location.fileName)
            return false;

    callItems.add(new ScriptCallItem(processor, functionName, location));
    return true;
}

juce::Identifier ScriptBroadcaster::ScriptCallListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ScriptFunctionCalls");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ScriptCallListener::getItemObjects() const
{
    // Each var takes a reference, so the items outlive the lock.
    const juce::ScopedLock sl(callItems.getLock());
    juce::Array<juce::var> list;

    for (auto* i : callItems)
        list.add(juce::var(i));

    return list;
}
} // namespace mivo::ScriptingObjects
