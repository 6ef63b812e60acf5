#pragma once

#include "dsp_network/network/GraphIds.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace scriptnode
{
class NodeBase;

/** A persistent setting of one node that is not a parameter: one "Property" child of the
    node's "Properties" tree, saved with the network and part of its undo history. */
class NodeProperty
{
public:
    NodeProperty (const juce::Identifier& baseId, const juce::var& defaultValue) : baseId (baseId), defaultValue (defaultValue) {}
    virtual ~NodeProperty() = default;

    /** Finds or creates the entry in the node's tree (a stored value wins) and starts listening. */
    void initialise (NodeBase* node);

    juce::ValueTree getPropertyTree() const { return propertyTree; }
    juce::Identifier getId() const { return id; }

protected:
    virtual void startListening (NodeBase* node) = 0;

    juce::UndoManager* um = nullptr;
    juce::ValueTree propertyTree;
    juce::Identifier id;
    juce::Identifier baseId;
    juce::var defaultValue;
};

/** A typed node property (int, String or bool) that caches its value and tells its owner when
    the tree changes from outside (an editor, undo, a restore). */
template <typename T>
class NodePropertyT : public NodeProperty, private juce::ValueTree::Listener
{
public:
    NodePropertyT (const juce::Identifier& baseId, T defaultValue) : NodeProperty (baseId, juce::var (defaultValue)), value (defaultValue) {}
    ~NodePropertyT() override { propertyTree.removeListener (this); }

    /** Called with the id and the new value after the cache is updated. */
    std::function<void (juce::Identifier, juce::var)> changeCallback;

    T getValue() const noexcept { return value; }

    /** Writes the value (without telling this property's own listener) and caches it. */
    void storeValue (T newValue, juce::UndoManager* undoManager)
    {
        if (propertyTree.isValid())
            propertyTree.setPropertyExcludingListener (this, GraphIds::Value, juce::var (newValue), undoManager);

        value = newValue;
    }

private:
    void startListening (NodeBase*) override
    {
        propertyTree.addListener (this);
        onValueTreeChange (GraphIds::Value, propertyTree[GraphIds::Value]);
    }

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& changed) override
    {
        if (t == propertyTree && changed == GraphIds::Value)
            onValueTreeChange (changed, t[changed]);
    }

    void onValueTreeChange (const juce::Identifier& changed, const juce::var& newValue)
    {
        if constexpr (std::is_same_v<T, int>)
            value = (int) newValue;
        else if constexpr (std::is_same_v<T, bool>)
            value = (bool) newValue;
        else
            value = newValue.toString();

        if (changeCallback)
            changeCallback (changed, newValue);
    }

    T value;
};
} // namespace scriptnode
