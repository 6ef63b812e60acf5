#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/content/ScriptContent.h"

namespace mivo::ScriptingObjects
{
/** Registers the broadcaster as a mouse listener of interface components: their widgets call it
    with (component, event object) for the events the callback level covers. */
struct ScriptBroadcaster::MouseEventListener : public ListenerBase
{
public:
    /** The level texts in the order of their numbers ("No Callbacks" 0 ... "All Callbacks" 5). */
    static const juce::StringArray& getCallbackLevels();

    MouseEventListener(ScriptBroadcaster* b, const juce::var& componentIds, int callbackLevel, const juce::var& metadata);

    /** Fails with a script error unless the broadcaster has two arguments and the level is one of the texts. */
    static void attach(ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& callbackLevel, const juce::var& metadata);

    juce::Identifier getItemId() const override;
    juce::Array<juce::var> getItemObjects() const override;
    juce::Result callItem(TargetBase*) override { return juce::Result::ok(); }

private:
    juce::Array<juce::WeakReference<ScriptingApi::Content::ScriptComponent>> components;
};
} // namespace mivo::ScriptingObjects
