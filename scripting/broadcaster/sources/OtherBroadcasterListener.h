#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"

namespace mivo::ScriptingObjects
{
/** Other broadcasters as a source: each gets a forwarding target to this broadcaster; this item
    only remembers them, for the initial messages and the debug views. */
struct ScriptBroadcaster::OtherBroadcasterListener : public ListenerBase
{
public:
    OtherBroadcasterListener(const juce::Array<ScriptBroadcaster*>& sources, const juce::var& metadata);

    /** Every element must be a broadcaster other than this one ("not a broadcaster", "can't attach
        a broadcaster to itself"); each gets a forwarding target appended to its targets. */
    static void attach(ScriptBroadcaster& b, const juce::var& otherBroadcasters, const juce::var& transformFunction, bool async,
                       const juce::var& metadata);

    juce::Identifier getItemId() const override;
    juce::Array<juce::var> getItemObjects() const override;
    int getNumInitialCalls() const override { return sourceBroadcasters.size(); }
    juce::Array<juce::var> getInitialArgs(int index) const override;
    juce::Result callItem(TargetBase*) override { return juce::Result::ok(); }

private:
    juce::Array<juce::WeakReference<ScriptBroadcaster>> sourceBroadcasters;
};
} // namespace mivo::ScriptingObjects
