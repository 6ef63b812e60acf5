#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace scriptnode
{
/** Calls back at once for every change of some properties of one tree, each change on its own
    (the toolkit's property listener drops a change that equals the last value of any of its
    ids, which loses a slot's "Index" 0 after another property's 0). Binding reports the current
    values once. */
class TreePropertyWatcher : private juce::ValueTree::Listener
{
public:
    using Callback = std::function<void (const juce::Identifier&, const juce::var&)>;

    TreePropertyWatcher() = default;
    ~TreePropertyWatcher() override { tree.removeListener (this); }

    void watch (juce::ValueTree t, juce::Array<juce::Identifier> propertyIds, Callback cb, bool reportCurrent = true)
    {
        tree.removeListener (this);
        tree = std::move (t);
        ids = std::move (propertyIds);
        callback = std::move (cb);
        tree.addListener (this);

        if (reportCurrent && callback)
            for (const auto& id : ids)
                callback (id, tree[id]);
    }

    void stop()
    {
        tree.removeListener (this);
        tree = {};
        callback = nullptr;
    }

private:
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override
    {
        if (t == tree && callback && ids.contains (id))
            callback (id, t[id]);
    }

    juce::ValueTree tree;
    juce::Array<juce::Identifier> ids;
    Callback callback;

    JUCE_DECLARE_NON_COPYABLE (TreePropertyWatcher)
};
} // namespace scriptnode
