#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/content/ScriptContent.h"

#include <atomic>

namespace mivo::ScriptingObjects
{
/** A group of buttons with the same "radioGroup" number, both ways: a click on a button sends its
    position in the group, and a delivered index switches the button at that position on and the
    others off. */
struct ScriptBroadcaster::RadioGroupListener : public ListenerBase
{
public:
    /** Reports a script error and finds no buttons for group 0 or a group no button has: check
        isValid() before attaching. */
    RadioGroupListener(ScriptBroadcaster* b, int radioGroup, const juce::var& metadata);

    static void attach(ScriptBroadcaster& b, int radioGroup, const juce::var& metadata);

    bool isValid() const noexcept { return ! buttons.isEmpty(); }

    juce::Identifier getItemId() const override;

    juce::Array<juce::var> getItemObjects() const override;
    int getNumInitialCalls() const override { return 1; }
    juce::Array<juce::var> getInitialArgs(int) const override { return { currentIndex.load() }; }
    juce::Result callItem(TargetBase* target) override;

    /** The button's position in the group, -1 when it is not in it. */
    int indexOfButton(const juce::var& button) const;

    /** A new first value switches the button at that position on and the others off. */
    void messageDelivered(const juce::Array<juce::var>& currentValues) override;

    /** The buttons call the broadcaster: a button switched on sends its position. */
    bool handlesFunctionCalls() const override { return true; }
    juce::Result handleFunctionCall(const juce::var::NativeFunctionArgs& args) override;

    int getCurrentIndex() const noexcept { return currentIndex.load(); }

private:
    std::atomic<int> currentIndex { -1 };
    const int radioGroup;
    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::Array<juce::WeakReference<ScriptingApi::Content::ScriptComponent>> buttons;
};
} // namespace mivo::ScriptingObjects
