/*
 * Lets a script work on one node through a handle that may outlive the node. The constructor binds
 * script names to small lambdas, which convert the script's arguments and call the C++ method of
 * the same name. Those methods fetch the node from the weak reference first and give a neutral
 * answer (void, false, 0 or an empty list) when it is gone. Changes written to the node's tree
 * here are made under a message thread hold and go through the node's undo manager. Child nodes
 * and parameters are returned as faces themselves, so the result of getParameter can be passed
 * straight to connectTo.
 */
#include "dsp_network/scripting/ScriptNode.h"

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/scripting/ScriptFaceRegistry.h"
#include "dsp_network/scripting/ScriptNetwork.h"
#include "dsp_network/scripting/ScriptParameter.h"

namespace scriptnode
{
using NodeFaces = ScriptFaceRegistry<NodeBase, ScriptNode>;

// The constructor is private, so faces are made by the lambda handed to the registry here.
// Building one elsewhere would break the rule of one face per node.
ScriptNode::Ptr ScriptNode::getFace (NodeBase* n)
{
    return NodeFaces::getOrCreate (n, [n] { return new ScriptNode (n); });
}

// The node is kept twice: the weak reference is what the methods use, while the raw pointer is
// just the key for the registry and must not be dereferenced, since it may point to a deleted
// node. The constants are a snapshot, so a property added to the node later gets no constant on a
// face that already exists.
ScriptNode::ScriptNode (NodeBase* n) : ConstScriptingObject (nullptr, numConstants), node (n), registeredAs (n)
{
    using Self = ScriptNode;
    using mivo::ApiClass;

    // Read without creating the list: a face must not edit the tree it looks at.
    for (auto p : n->getValueTree().getChildWithName (GraphIds::Properties))
        if (auto id = p[GraphIds::ID].toString(); id.isNotEmpty())
            addConstant (id, p[GraphIds::ID]);

    // The digit in addFunction0 to addFunction3 is the number of script arguments and has to match
    // the lambda's parameters after the object. The lambdas capture nothing and get the object
    // passed in, hence the cast back to Self. Methods without a result answer undefined.
    addFunction0 ("reset", [] (ApiClass* o) -> juce::var
    {
        static_cast<Self*> (o)->reset();
        return juce::var::undefined();
    });
    addFunction2 ("set", [] (ApiClass* o, juce::var id, juce::var value) -> juce::var
    {
        static_cast<Self*> (o)->set (id.toString(), value);
        return juce::var::undefined();
    });
    addFunction1 ("get", [] (ApiClass* o, juce::var id) -> juce::var { return static_cast<Self*> (o)->get (id.toString()); });
    addFunction1 ("setBypassed", [] (ApiClass* o, juce::var shouldBeBypassed) -> juce::var
    {
        static_cast<Self*> (o)->setBypassed ((bool) shouldBeBypassed);
        return juce::var::undefined();
    });
    addFunction0 ("isBypassed", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->isBypassed(); });
    addFunction2 ("setParent", [] (ApiClass* o, juce::var parent, juce::var index) -> juce::var
    {
        static_cast<Self*> (o)->setParent (parent, (int) index);
        return juce::var::undefined();
    });
    addFunction1 ("getParameter", [] (ApiClass* o, juce::var indexOrId) -> juce::var
    {
        return static_cast<Self*> (o)->getParameter (indexOrId);
    });
    addFunction2 ("connectTo", [] (ApiClass* o, juce::var target, juce::var sourceInfo) -> juce::var
    {
        return static_cast<Self*> (o)->connectTo (target, sourceInfo);
    });
    addFunction1 ("connectToBypass", [] (ApiClass* o, juce::var sourceInfo) -> juce::var
    {
        static_cast<Self*> (o)->connectToBypass (sourceInfo);
        return juce::var::undefined();
    });
    addFunction3 ("setComplexDataIndex", [] (ApiClass* o, juce::var type, juce::var slot, juce::var index) -> juce::var
    {
        return static_cast<Self*> (o)->setComplexDataIndex (type.toString(), (int) slot, (int) index);
    });
    addFunction0 ("getNumParameters", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->getNumParameters(); });
    addFunction1 ("getChildNodes", [] (ApiClass* o, juce::var recursive) -> juce::var
    {
        return static_cast<Self*> (o)->getChildNodes ((bool) recursive);
    });
}

// By now the node may be gone and the weak reference null, so the entry is found through the raw
// pointer stored at construction.
ScriptNode::~ScriptNode()
{
    NodeFaces::remove (registeredAs, this);
}

juce::String ScriptNode::getValueText() const
{
    if (auto* n = node.get())
        return n->getId();

    return {};
}

//==============================================================================
void ScriptNode::reset()
{
    if (auto* n = node.get())
        n->reset();
}

void ScriptNode::set (const juce::String& id, const juce::var& value)
{
    auto* n = node.get();

    // The empty id has to be turned away before the next lines, because a juce::Identifier must
    // not be built from an empty string.
    if (n == nullptr || id.isEmpty())
        return;

    ScopedMessageThreadHold hold;
    const juce::Identifier key (id);

    if (n->hasNodeProperty (key))
        n->setNodePropertyValue (key, value);

    // Only a property the tree already has is written, so a misspelt id cannot add a new one. The
    // check does not depend on the one above: an id known to both is written in both places.
    if (auto tree = n->getValueTree(); tree.hasProperty (key))
        tree.setProperty (key, value, n->getUndoManager());
}

juce::var ScriptNode::get (const juce::String& id)
{
    auto* n = node.get();

    if (n == nullptr || id.isEmpty())
        return {};

    ScopedMessageThreadHold hold;
    return n->getNodePropertyValue (id);
}

void ScriptNode::setBypassed (bool shouldBeBypassed)
{
    if (auto* n = node.get())
        n->setBypassed (shouldBeBypassed);
}

bool ScriptNode::isBypassed() const
{
    if (auto* n = node.get())
        return n->isBypassed();

    return false;
}

void ScriptNode::setParent (const juce::var& parent, int indexInParent)
{
    auto* n = node.get();

    // Without a network there is nothing to look the parent up in, so the call ends silently
    // instead of throwing.
    if (n == nullptr || n->getRootNetwork() == nullptr)
        return;

    // Faces go in as the ids of their nodes, so a refusal names the node as the script sees it.
    auto argument = ScriptNetwork::fromScriptValue (parent);

    // For setParent(net, -1), the network's face has become the root node above and becomes that
    // node's id here. A plain text matches no object and goes on unchanged.
    if (auto* target = dynamic_cast<NodeBase*> (argument.getObject()))
        argument = target->getId();

    ScopedMessageThreadHold hold;
    auto result = n->setParent (argument, indexInParent);

    // The message is thrown as a juce::String, as a script error. The hold is released while the
    // exception leaves the method.
    if (result.failed())
        throw result.getErrorMessage();
}

juce::var ScriptNode::getParameter (const juce::var& indexOrId)
{
    auto* n = node.get();

    if (n == nullptr)
        return {};

    // Only a text is looked up by name; a number, even one stored as a double, is converted to int
    // and used as a position.
    auto* p = indexOrId.isString() ? n->getParameterFromName (indexOrId.toString())
                                   : n->getParameterFromIndex ((int) indexOrId);

    if (p == nullptr && dynamic_cast<NodeContainer*> (n) != nullptr)
    {
        // A container makes a missing parameter a new macro parameter; its listener builds the
        // parameter object before the append returns.
        ScopedMessageThreadHold hold;
        const auto id = indexOrId.toString();

        juce::ValueTree t (GraphIds::Parameter);
        // The properties are set without undo because the tree is not attached yet. Adding the
        // finished tree is the one recorded change, so a single undo removes the whole parameter.
        // It starts with the range 0 to 1, no steps, a linear skew of 1 and the value 1.
        t.setProperty (GraphIds::ID, id, nullptr);
        t.setProperty (GraphIds::MinValue, 0.0, nullptr);
        t.setProperty (GraphIds::MaxValue, 1.0, nullptr);
        t.setProperty (GraphIds::StepSize, 0.0, nullptr);
        t.setProperty (GraphIds::SkewFactor, 1.0, nullptr);
        t.setProperty (GraphIds::Value, 1.0, nullptr);
        n->getParameterTree().addChild (t, -1, n->getUndoManager());

        p = n->getParameterFromName (id);
    }

    if (p == nullptr)
        return {};

    return juce::var (ScriptParameter::getFace (p).get());
}

juce::var ScriptNode::connectTo (const juce::var& parameterTarget, const juce::var& sourceInfo)
{
    auto* n = node.get();
    auto* face = dynamic_cast<ScriptParameter*> (parameterTarget.getObject());
    auto* target = face != nullptr ? face->getParameter() : nullptr;

    // The target must be the face of a parameter that still exists; an id, a number or a node face
    // ends up as null here and yields a void result.
    if (n == nullptr || target == nullptr)
        return {};

    ScopedMessageThreadHold hold;
    return n->addModulationConnection (sourceInfo, target);
}

void ScriptNode::connectToBypass (const juce::var& sourceInfo)
{
    if (auto* n = node.get())
    {
        ScopedMessageThreadHold hold;
        n->connectToBypass (sourceInfo);
    }
}

bool ScriptNode::setComplexDataIndex (const juce::String& dataType, int dataSlot, int indexValue)
{
    auto* n = node.get();

    if (n == nullptr || dataType.isEmpty())
        return false;

    // The group's name is the type with an "s" added, so "Table" looks in "Tables". A missing
    // child gives an invalid tree, on which further lookups are harmless, so the one validity test
    // below covers a node without complex data, an unknown type and a slot out of range.
    auto group = n->getValueTree().getChildWithName (GraphIds::ComplexData).getChildWithName (dataType + "s");
    auto slot = group.getChild (dataSlot);

    if (! slot.isValid())
        return false;

    ScopedMessageThreadHold hold;
    slot.setProperty (GraphIds::Index, indexValue, n->getUndoManager());
    return true;
}

int ScriptNode::getNumParameters() const
{
    if (auto* n = node.get())
        return n->getNumParameters();

    return 0;
}

juce::var ScriptNode::getAssignedValue (int index) const
{
    if (auto* c = dynamic_cast<NodeContainer*> (node.get()))
        if (juce::isPositiveAndBelow (index, c->getNumChildNodes()))
            if (auto* child = c->getChildNode (index))
                return juce::var (getFace (child).get());

    return DspNetwork::toVar (nullptr);
}

// An id match goes before the numeric reading: if the first child has the id "2", node["2"] gives
// 0, while node[2] gives 2.
int ScriptNode::getCachedIndex (const juce::var& indexExpression) const
{
    if (indexExpression.isString())
    {
        if (auto* c = dynamic_cast<NodeContainer*> (node.get()))
        {
            const auto id = indexExpression.toString();

            for (int i = 0; i < c->getNumChildNodes(); ++i)
                if (auto* child = c->getChildNode (i); child != nullptr && child->getId() == id)
                    return i;
        }
    }

    return (int) indexExpression;
}

juce::var ScriptNode::getChildNodes (bool recursive) const
{
    juce::Array<juce::var> list;

    // The list is filled depth first, each parent ahead of its own children: for a container
    // holding A (with child B) and C, the recursive result is A, B, C, the other A, C. The
    // starting node is not included. A std::function is used because the lambda has to call itself
    // by name.
    std::function<void (NodeBase*)> addChildren = [&] (NodeBase* parent)
    {
        auto* c = dynamic_cast<NodeContainer*> (parent);

        if (c == nullptr)
            return;

        for (int i = 0; i < c->getNumChildNodes(); ++i)
        {
            if (auto* child = c->getChildNode (i))
            {
                list.add (juce::var (getFace (child).get()));

                if (recursive)
                    addChildren (child);
            }
        }
    };

    // A node that is gone arrives as null, fails the cast to a container and leaves the list
    // empty.
    addChildren (node.get());
    return list;
}
} // namespace scriptnode
