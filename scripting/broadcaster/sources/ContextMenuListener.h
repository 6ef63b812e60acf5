#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"

namespace mivo::ScriptingObjects
{
/** A context menu on interface components whose entries the script gives and whose ticked,
    enabled and text states a script function answers; a chosen entry sends (component, index).

    The states are refreshed on the thread that delivers the broadcaster's messages and read by
    the menu on the message thread, so they are swapped under a lock. */
struct ScriptBroadcaster::ContextMenuListener : public ListenerBase
{
public:
    ContextMenuListener(ScriptBroadcaster* b, const juce::var& componentIds, const juce::var& stateFunction, const juce::StringArray& items,
                        const juce::var& metadata, bool useLeftClick);
    ~ContextMenuListener() override;

    /** Fails with a script error unless the broadcaster has two arguments; switches the queue on. */
    static void attach(ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& stateFunction, const juce::var& itemList,
                       const juce::var& metadata, const juce::var& useLeftClick);

    juce::Identifier getItemId() const override;
    juce::Array<juce::var> getItemObjects() const override { return {}; }
    juce::Result callItem(TargetBase*) override { return juce::Result::ok(); }

    /** Asks the state function for every entry: ("active", i), ("enabled", i), ("text", i). */
    void refreshItemStates() override;

    /** Every delivery may change what the entries show. */
    void messageDelivered(const juce::Array<juce::var>&) override { refreshItemStates(); }

    juce::StringArray getItems() const { return items; }
    juce::var getText(int index) const;
    bool isEnabled(int index) const;
    bool isTicked(int index) const;

private:
    struct State
    {
        juce::Array<bool> active, enabled;
        juce::StringArray texts;
    };

    const juce::StringArray items;
    const int numItems;
    WeakCallbackHolder stateFunction;
    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::Array<juce::WeakReference<ScriptingApi::Content::ScriptComponent>> components;

    mutable juce::SpinLock stateLock;
    State state;
};
} // namespace mivo::ScriptingObjects
