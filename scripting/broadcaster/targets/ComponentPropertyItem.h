#pragma once

#include "scripting/broadcaster/BroadcasterTargetBase.h"

namespace mivo::ScriptingObjects
{
/** Sets properties of its components: from a (component, property, value) message, or to what the
    optional callback returns for each component. Only this target skips messages while disabled. */
struct ScriptBroadcaster::ComponentPropertyItem : public TargetBase
{
    static constexpr const char* threeArgumentsError =
        "A Component property target must be added to a broadcaster with three arguments (component, property, value)";

    ComponentPropertyItem(ScriptBroadcaster* b, const juce::var& components, const juce::Array<juce::Identifier>& propertyIds,
                          const juce::var& metadataValue, const juce::var& function);

    static juce::Identifier getTypeId();
    juce::Identifier getItemId() const override { return getTypeId(); }
    juce::Array<juce::var> getItemObjects() const override;
    juce::Result callSync(const juce::Array<juce::var>& args) override;

    const juce::Array<juce::Identifier> propertyIds;

private:
    juce::Result setProperties(const juce::var& component, const juce::var& value) const;

    std::unique_ptr<WeakCallbackHolder> callback;
};
} // namespace mivo::ScriptingObjects
