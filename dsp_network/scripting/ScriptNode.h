#pragma once

#include "dsp_network/network/NodeBase.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace scriptnode
{
/** The face through which scripts reach one node ("Node"): reset, bypass, move and connect it,
    read and write its properties, reach its parameters and children, choose the data object of
    a data slot. One face per node (getFace); it holds the node weakly, and a face whose node is
    gone answers every method as a failed lookup.

    Its constants are the ids of the node's properties (the first eight), so a script can pass
    node.Mode where an id is expected. A container's face is also indexed: node[i] and node["id"]
    give its children.
*/
class ScriptNode : public mivo::ConstScriptingObject,
                   public mivo::AssignableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptNode>;

    static constexpr int numConstants = 8;

    /** The one face of the node (null for null). */
    static Ptr getFace (NodeBase* n);

    ~ScriptNode() override;

    NodeBase* getNode() const { return node.get(); }
    NodeBase* getTarget() const { return node.get(); }

    // ---- the script methods
    void reset();
    /** Sets the node property of that id and, independently, the node tree's property of that name. */
    void set (const juce::String& id, const juce::var& value);
    juce::var get (const juce::String& id);
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const;
    /** Moves the node into the container (a node face, a node id, the network or its id) at the
        index (-1 appends); an empty text moves it to the end of its current container. A parent
        that is no container, the node itself or one of its children is refused with
        "parent node <text> not found." and the node stays where it was. */
    void setParent (const juce::var& parent, int indexInParent);
    /** The parameter of that id (a text) or index; a container creates a missing named one as
        a macro parameter. A void var when nothing is found. */
    juce::var getParameter (const juce::var& indexOrId);
    juce::var connectTo (const juce::var& parameterTarget, const juce::var& sourceInfo);
    void connectToBypass (const juce::var& sourceInfo);
    bool setComplexDataIndex (const juce::String& dataType, int dataSlot, int indexValue);
    int getNumParameters() const;
    juce::var getChildNodes (bool recursive) const;

    // ---- index operator
    /** Children are changed through setParent, not by assigning to an index: nothing happens. */
    void assign (int, juce::var) override {}
    /** The container's child at the index, a null object for any other index or node. */
    juce::var getAssignedValue (int index) const override;
    /** The index of the child with that id (a text), else the expression as a number. */
    int getCachedIndex (const juce::var& indexExpression) const override;

    // ---- ApiClass / debugger
    juce::Identifier getObjectName() const override { return "Node"; }
    juce::String getValueText() const override;
    bool objectExists() const override { return node != nullptr; }
    bool objectDeleted() const override { return node == nullptr; }

private:
    explicit ScriptNode (NodeBase* n);

    juce::WeakReference<NodeBase> node;
    NodeBase* registeredAs;

    JUCE_DECLARE_NON_COPYABLE (ScriptNode)
};
} // namespace scriptnode
