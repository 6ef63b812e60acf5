#pragma once

#include "scripting/broadcaster/BroadcasterTargetBase.h"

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

private:
    std::unique_ptr<WeakCallbackHolder> callback;
};
} // namespace mivo::ScriptingObjects
