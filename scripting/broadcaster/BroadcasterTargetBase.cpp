/*
 * Settles a target's metadata and source location once, at construction, and later lists what it
 * acts on from the stored value.
 */
#include "scripting/broadcaster/BroadcasterTargetBase.h"

namespace mivo::ScriptingObjects
{
namespace
{
DebugableObjectBase::SourceLocation locationOf(const juce::var& function)
{
    // A value holding no object gives null here, which the cast passes through.
    if (auto* d = dynamic_cast<DebugableObjectBase*>(function.getObject()))
        return d->getLocation();

    return {};
}
} // namespace

ScriptBroadcaster::TargetBase::TargetBase(const juce::var& object, const juce::var& function, const juce::var& metadataValue)
    : TargetBase(object, function, Metadata::parse(metadataValue, true))
{
}

ScriptBroadcaster::TargetBase::TargetBase(const juce::var& object, const juce::var& function, const Metadata& m)
    : ItemBase(m), obj(object), location(locationOf(function))
{
}

juce::Array<juce::var> ScriptBroadcaster::TargetBase::getItemObjects() const
{
    if (auto* a = obj.getArray())
        return *a;

    // Even a void obj gives one entry; only an empty array gives none.
    return { obj };
}
} // namespace mivo::ScriptingObjects
