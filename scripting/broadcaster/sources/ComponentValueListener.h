#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/content/ScriptContent.h"

namespace mivo::ScriptingObjects
{
/** Follows the values of interface components. The components report to the broadcaster
    itself (it becomes their value listener), so this item only remembers which ones it set up. */
struct ScriptBroadcaster::ComponentValueListener : public ListenerBase
{
public:
    ComponentValueListener(ScriptBroadcaster* b, const juce::var& componentIds, const juce::var& metadata);

    /** Attaches a new source over the components; a broadcaster without two arguments keeps
        it with its error recorded. */
    static void attach(ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& metadata);

    juce::Identifier getItemId() const override;

    juce::Array<juce::var> getItemObjects() const override;
    int getNumInitialCalls() const override { return components.size(); }
    juce::Array<juce::var> getInitialArgs(int index) const override;
    juce::Result callItem(TargetBase* target) override;

private:
    juce::Array<juce::WeakReference<ScriptingApi::Content::ScriptComponent>> components;
};
} // namespace mivo::ScriptingObjects
