#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"

namespace mivo::ScriptingObjects
{
/** A script object that holds the broadcaster as one of its callbacks, named by the callback.
    A new target gets the broadcaster's current values from it. */
struct ScriptBroadcaster::DebugableObjectListener : public ListenerBase
{
public:
    DebugableObjectListener(ScriptBroadcaster* b, const juce::var& metadata, DebugableObjectBase* source, const juce::Identifier& callbackId);

    juce::Identifier getItemId() const override { return callbackId; }

    juce::Array<juce::var> getItemObjects() const override;
    juce::Result callItem(TargetBase* target) override;

private:
    juce::WeakReference<DebugableObjectBase> source;
    const juce::Identifier callbackId;
    juce::WeakReference<ScriptBroadcaster> broadcaster;
};
} // namespace mivo::ScriptingObjects
