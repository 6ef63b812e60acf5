#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/content/ScriptContent.h"
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace mivo::ScriptingObjects
{
/** Follows chosen properties of interface components through their property trees: every
    change becomes a message (component, property name, value). */
struct ScriptBroadcaster::ComponentPropertyListener : public ListenerBase
{
public:
    ComponentPropertyListener(ScriptBroadcaster* b, const juce::var& componentIds, const juce::Array<juce::Identifier>& propertyIds,
                              const juce::var& metadata);
    ~ComponentPropertyListener() override;

    /** Fails with a script error unless the broadcaster has three arguments; an unknown property
        id is recorded against the attached source. */
    static void attach(ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& propertyIds, const juce::var& metadata);

    juce::Identifier getItemId() const override;

    juce::Array<juce::var> getItemObjects() const override;
    int getNumInitialCalls() const override;
    juce::Array<juce::var> getInitialArgs(int index) const override;
    juce::Result callItem(TargetBase* target) override;

    /** The first listed id that one of the components lacks, or empty. */
    const juce::Identifier& getIllegalId() const noexcept { return illegalId; }

private:
    /** The watch on one component's tree, synchronous on the changing thread. Each property
        keeps the value it passed on last: an equal value of one property is no change, whatever
        the other properties did. */
    class InternalListener : public juce::ValueTree::Listener
    {
    public:
        InternalListener(ScriptBroadcaster& b, ScriptingApi::Content::ScriptComponent* c, const juce::Array<juce::Identifier>& ids);
        ~InternalListener() override;

        ScriptingApi::Content::ScriptComponent* getComponent() const { return component.get(); }

        void valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& id) override;

    private:
        juce::WeakReference<ScriptingApi::Content::ScriptComponent> component;
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::Array<juce::Identifier> ids;
        juce::ValueTree tree;
        juce::Array<juce::var> lastValues;
    };

    juce::Array<juce::Identifier> propertyIds;
    juce::Identifier illegalId;
    std::vector<std::unique_ptr<InternalListener>> internalListeners;
};
} // namespace mivo::ScriptingObjects
