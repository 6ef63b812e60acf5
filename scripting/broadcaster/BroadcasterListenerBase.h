#pragma once

#include "scripting/broadcaster/BroadcasterItemBase.h"

namespace mivo::ScriptingObjects
{
/** A source: feeds messages into its broadcaster. Its metadata is optional. Sources are held in
    the order they were added and may be told about deliveries through the hooks below. */
struct ScriptBroadcaster::ListenerBase : public ItemBase
{
    explicit ListenerBase(const juce::var& metadataValue) : ItemBase(Metadata::parse(metadataValue, false)) {}
    ~ListenerBase() override { masterReference.clear(); }

    /** How many initial messages the source produces when it is added. */
    virtual int getNumInitialCalls() const { return 0; }

    /** The argument values of initial message index. */
    virtual juce::Array<juce::var> getInitialArgs(int index) const
    {
        juce::ignoreUnused(index);
        return {};
    }

    /** Calls one target with the source's current state (a new target's first message). */
    virtual juce::Result callItem(TargetBase* target) = 0;

    /** After every target took a message without failing (radio groups follow the value). */
    virtual void messageDelivered(const juce::Array<juce::var>& currentValues) { juce::ignoreUnused(currentValues); }

    /** Refreshes what the source shows of the broadcaster's state (context menu ticks). */
    virtual void refreshItemStates() {}

    /** A source that answers true takes the calls made to the broadcaster as a function instead of
        the broadcaster (the first such source only). */
    virtual bool handlesFunctionCalls() const { return false; }
    virtual juce::Result handleFunctionCall(const juce::var::NativeFunctionArgs& args)
    {
        juce::ignoreUnused(args);
        return juce::Result::ok();
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE(ListenerBase)
};
} // namespace mivo::ScriptingObjects
