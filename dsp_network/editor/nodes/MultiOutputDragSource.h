#pragma once

namespace juce
{
class ValueTree;
}

namespace scriptnode
{
class NodeBase;
class Parameter;

/** A drag handle of one output of a node with several outputs: the graph draws a cable from it to
    every knob that output drives, and a bypass cable to every node it switches. */
class MultiOutputDragSource
{
public:
    virtual ~MultiOutputDragSource() = default;

    virtual NodeBase* getNode() const = 0;
    virtual int getOutputIndex() const = 0;
    /** How many outputs the node has now (0 once they are gone). */
    virtual int countOutputs() const = 0;
    /** Whether this output drives the parameter; false for an index at or beyond the output count. */
    virtual bool isConnectedToParameter (Parameter* p) const = 0;

    /** Whether the output's entry in the node's "SwitchTargets" lists the parameter. */
    static bool outputListsParameter (const NodeBase* n, int outputIndex, const Parameter* p);
};
} // namespace scriptnode
