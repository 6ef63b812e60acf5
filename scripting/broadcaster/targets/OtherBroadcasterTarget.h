#pragma once

#include "scripting/broadcaster/BroadcasterTargetBase.h"

namespace mivo::ScriptingObjects
{
/** Forwards every message to another broadcaster, through a transform function when one is given;
    its metadata is the receiver's. The receiver is held weakly only (not as the object): two
    broadcasters that forward to each other would otherwise keep each other alive. */
struct ScriptBroadcaster::OtherBroadcasterTarget : public TargetBase
{
    OtherBroadcasterTarget(ScriptBroadcaster* sender, ScriptBroadcaster* receiver, const juce::var& transformFunction, bool sync,
                           const juce::var& metadataValue);

    static juce::Identifier getTypeId();
    juce::Identifier getItemId() const override { return getTypeId(); }
    juce::Array<juce::var> getItemObjects() const override;
    juce::Result callSync(const juce::Array<juce::var>& args) override;

    ScriptBroadcaster* getReceiver() const { return receiver.get(); }

    const bool sync;

private:
    juce::WeakReference<ScriptBroadcaster> sender, receiver;
    WeakCallbackHolder transform;
};
} // namespace mivo::ScriptingObjects
