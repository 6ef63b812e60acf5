#pragma once

#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/content/ScriptContent.h"

namespace mivo::ScriptingObjects
{
/** Sets the value of its components: to the message's last argument, or to what the optional
    callback returns for each component (called with the component's index first). */
struct ScriptBroadcaster::ComponentValueItem : public TargetBase
{
    ComponentValueItem(ScriptBroadcaster* b, const juce::var& components, const juce::var& function, const juce::var& metadataValue);

    static juce::Identifier getTypeId();
    juce::Identifier getItemId() const override { return getTypeId(); }
    juce::Array<juce::var> getItemObjects() const override { return TargetBase::getItemObjects(); }
    juce::Result callSync(const juce::Array<juce::var>& args) override;
    bool deliver(const juce::Array<juce::var>& args, juce::Result& failure) override;

private:
    /** The components set to what the callback returns for each. */
    juce::Result callThroughCallback(const juce::Array<juce::var>& args);

    std::unique_ptr<WeakCallbackHolder> callback;
    // The script components among the objects, by position (null for other values), looked up
    // once: the object never changes and keeps them alive.
    juce::Array<ScriptingApi::Content::ScriptComponent*> components;
};
} // namespace mivo::ScriptingObjects
