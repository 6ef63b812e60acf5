#pragma once

#include "dsp_network/core/DynamicParameter.h"
#include "dsp_network/network/GraphIds.h"

#include <juce_data_structures/juce_data_structures.h>

namespace scriptnode
{
class NodeBase;

/** One parameter of a node: binds a "Parameter" tree to the target that sets the value on the
    node's DSP object.

    A value arrives through the tree ("Value" changes, undoable, a synchronous listener forwards
    it) or directly (setValueAsync, which calls the target and leaves the tree alone). Tree edits
    happen on the message thread only: a write asked for on another thread is posted there.
*/
class Parameter : public juce::ReferenceCountedObject, private juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Parameter>;

    Parameter (NodeBase* parent, juce::ValueTree data);
    ~Parameter() override;

    /** Assigns (or clears) the target, under the network's write lock once the node runs. */
    virtual void setDynamicParameter (parameter::dynamic_base::Ptr p);
    parameter::dynamic_base* getDynamicParameter() const noexcept { return dynamicParameter.get(); }

    /** Writes "Value" to the tree with the undo manager; the listener then reaches the target.
        NaN is refused and an infinity becomes the nearer end of the range (as in setValueAsync). */
    void setValueSync (double v);
    /** Calls the target directly for all voices; the tree keeps its value. */
    void setValueAsync (double v);
    double getValue() const;
    juce::String getId() const { return data[GraphIds::ID].toString(); }
    juce::ValueTree getTreeWithValue() const { return data; }
    NodeBase* getParentNode() const noexcept { return parent; }

    // ---- connections
    /** For a "Node" tree: whether it is this parameter's node or one above it; for an entry:
        whether "NodeId" and "ParameterId" name this parameter. */
    bool matchesConnectionTree (const juce::ValueTree& tree) const;
    /** The entry that drives this parameter (macro parameters first, then modulation sources and
        output slots), remembered in connectionTree; an invalid tree when nothing does. */
    juce::ValueTree findIncomingConnection();
    /** An object describing a source connects it (void when already automated, when the source is
        missing or is this parameter); anything else disconnects whatever drives it. */
    juce::var addConnectionFrom (const juce::var& sourceDescription);
    /** The parameters of enclosing containers that are connection sources driving this one,
        nearest container first. */
    juce::Array<Parameter*> findSourceMacroParameters() const;

    /** The connection entry that drives this parameter; removed with the parameter's tree. */
    juce::ValueTree connectionTree;

    /** Names of the parameter's steps, when it has any. */
    juce::StringArray valueNames;

    /** Set while the graph editor lists the parameter in its parameter list. */
    bool isProbed = false;

private:
    /** Replaces a non-finite "Value" in the tree (without undo); true when it did. */
    bool repairStoredValue();
    double getUsableFallbackValue() const;

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void valueTreeParentChanged (juce::ValueTree& t) override;

    NodeBase* parent;
    juce::ValueTree data;
    parameter::dynamic_base::Ptr dynamicParameter;
    bool wasAttached = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Parameter)
    JUCE_DECLARE_NON_COPYABLE (Parameter)
};
/** What a connection drag carries: "Automated" (true for a modulation source), "ID" (the source
    node) and "ParameterId" (the source parameter, empty for a modulation source). */
juce::var createDragDescription (const juce::String& sourceNodeId, const juce::String& parameterId, bool automated);
} // namespace scriptnode
