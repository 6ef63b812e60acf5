#pragma once

#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/content/ScriptContent.h"
#include "toolkit/notifications/ValueTreeListeners.h"

#include <memory>
#include <vector>

namespace mivo::ScriptingObjects
{
/** Follows whether interface components are effectively visible (they and every parent
    component): a change of "visible" on a component or one of its parents sends [id, isVisible]. */
struct ScriptBroadcaster::ComponentVisibilityListener : public ListenerBase
{
public:
    ComponentVisibilityListener(ScriptBroadcaster* b, const juce::var& componentIds, const juce::var& metadata);
    ~ComponentVisibilityListener() override;

    /** Attaches a new source; a broadcaster without two arguments keeps it with its error recorded. */
    static void attach(ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& metadata);

    juce::Identifier getItemId() const override;

    juce::Array<juce::var> getItemObjects() const override;
    int getNumInitialCalls() const override { return (int) internalListeners.size(); }
    juce::Array<juce::var> getInitialArgs(int index) const override;
    juce::Result callItem(TargetBase* target) override;

private:
    /** The watch on one component: its tree's root, for "visible" anywhere below it. */
    class InternalListener
    {
    public:
        InternalListener(ScriptBroadcaster& b, ScriptingApi::Content::ScriptComponent* c);

        /** [id, visible]: the component's and its parent components' "visible" together. */
        juce::Array<juce::var> getVisibility() const;

        ScriptingApi::Content::ScriptComponent* getComponent() const { return component.get(); }

    private:
        void visibilityChanged(const juce::ValueTree& changedTree);

        juce::WeakReference<ScriptingApi::Content::ScriptComponent> component;
        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::ValueTree componentTree;
        valuetree::RecursivePropertyListener listener;
    };

    std::vector<std::unique_ptr<InternalListener>> internalListeners;
};
} // namespace mivo::ScriptingObjects
