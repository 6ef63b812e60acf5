#pragma once

#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "scripting/content/ScriptContent.h"


namespace mivo::ScriptingObjects::BroadcasterHelpers
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

/** The mouse-button flags a listener entry asks for, as juce::ModifierKeys has them: the
    interface compares them with its mouse events. */
constexpr int leftButtonFlag = 16;
constexpr int rightButtonFlag = 32;

/** A component for a value: a text names one of the owner's interface components, an object must
    be a script component; anything else gives null. */
ScriptComponent* toComponent(const ScriptBroadcaster& b, const juce::var& value);

/** The components an argument names: one value or an array, in the order given; values that name
    no component are left out. */
juce::Array<ScriptComponent*> toComponentList(const ScriptBroadcaster& b, const juce::var& value);

/** The components as a target's object: the one component, or an array of all (maybe empty). */
juce::var componentsToVar(const juce::Array<ScriptComponent*>& list, bool alwaysArray);

/** The callback of a component target, made only for a callable function: high priority, the
    broadcaster's arguments plus the component's index expected, the function kept alive and the
    components as this. */
std::unique_ptr<WeakCallbackHolder> makeComponentCallback(ScriptBroadcaster& b, const juce::var& function, const juce::var& components);

/** Property names: each element's text for an array, else the value's text once. */
juce::Array<juce::Identifier> toPropertyIdList(const juce::var& value);

/** The names as a script array of texts. */
juce::var propertyIdsToVar(const juce::Array<juce::Identifier>& list);

/** Calls f for the value, or for each element of an array until f answers false. */
template <typename F>
void callForEachObject(const juce::var& value, F&& f)
{
    if (auto* a = value.getArray())
    {
        // By index, each element copied: a callback that changes the array cannot leave the walk
        // with a dangling element.
        for (int i = 0; i < a->size(); ++i)
            if (const auto element = (*a)[i]; ! f(element))
                return;

        return;
    }

    f(value);
}
} // namespace mivo::ScriptingObjects::BroadcasterHelpers
