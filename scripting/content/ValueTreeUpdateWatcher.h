#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace mivo
{
/** Tells one listener that a tree's structure needs a new look: a child was added, removed or
    moved, or the "id" or "parentComponent" of a node changed.

    The flags are atomic: the interface tree is changed from the scripting thread and from the
    message thread (widgets write positions after drags).
*/
class ValueTreeUpdateWatcher : public juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void onTreeStructureChange() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** Holds the notices back while it lives and lets one through at its end. Scopes do not
        count: the end of an inner scope already ends the delay. */
    class DelayScope
    {
    public:
        explicit DelayScope(ValueTreeUpdateWatcher* w);
        ~DelayScope();

    private:
        juce::WeakReference<ValueTreeUpdateWatcher> watcher;
        JUCE_DECLARE_NON_COPYABLE(DelayScope)
    };

    ValueTreeUpdateWatcher(juce::ValueTree tree, Listener* listener);
    ~ValueTreeUpdateWatcher() override;

    void notifyListener();

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged(juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged(juce::ValueTree&) override {}

private:
    std::atomic<bool> delayActive { false };
    std::atomic<bool> changeHeldBack { false };
    std::atomic<bool> notifying { false };
    juce::ValueTree watchedTree;
    juce::WeakReference<Listener> listener;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ValueTreeUpdateWatcher)
    JUCE_DECLARE_NON_COPYABLE(ValueTreeUpdateWatcher)
};
} // namespace mivo
