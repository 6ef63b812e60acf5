/*
 * Represents a script object as a source of the broadcaster and brings a new target up to date by
 * passing it the broadcaster's last values in callItem.
 */
#include "scripting/broadcaster/sources/DebugableObjectListener.h"

#include "scripting/broadcaster/BroadcasterTargetBase.h"

namespace mivo::ScriptingObjects
{
ScriptBroadcaster::DebugableObjectListener::DebugableObjectListener(ScriptBroadcaster* b, const juce::var& metadata,
                                                                     DebugableObjectBase* s, const juce::Identifier& id)
    : ListenerBase(metadata), source(s), callbackId(id), broadcaster(b)
{
}

juce::Array<juce::var> ScriptBroadcaster::DebugableObjectListener::getItemObjects() const
{
    if (auto* o = dynamic_cast<juce::ReferenceCountedObject*>(source.get()))
        return { juce::var(o) };

    return {};
}

juce::Result ScriptBroadcaster::DebugableObjectListener::callItem(TargetBase* target)
{
    auto* b = broadcaster.get();

    if (b == nullptr)
        return juce::Result::ok();

    const auto values = b->getLastValues();

    // One value that was never set is enough to skip the call, which still counts as success: with
    // (1, undefined) the target hears nothing until a real message comes.
    for (auto& v : values)
        if (v.isUndefined() || v.isVoid())
            return juce::Result::ok();

    return target->callSync(values);
}
} // namespace mivo::ScriptingObjects
