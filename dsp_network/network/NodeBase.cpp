#include "dsp_network/network/NodeBase.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/network/MessageThreadEdits.h"

namespace scriptnode
{
NodeBase::Holder::~Holder()
{
    root = nullptr;
    nodes.clear();
    masterReference.clear();
}

NodeBase::NodeBase (DspNetwork* network, juce::ValueTree tree)
    : nodeTree (std::move (tree)), rootNetwork (network)
{
    idAtCreation = getId();
    lastKnownId = idAtCreation;

    if (! nodeTree.hasProperty (GraphIds::Bypassed))
        nodeTree.setProperty (GraphIds::Bypassed, false, getUndoManager());

    bypassed = (bool) nodeTree[GraphIds::Bypassed];
    nodeTree.addListener (this);

    setDefaultValue (GraphIds::NodeColour, 0);
    setDefaultValue (GraphIds::Comment, juce::String());
}

NodeBase::~NodeBase()
{
    nodeTree.removeListener (this);
    parameters.clear();
    masterReference.clear();
}

void NodeBase::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (t == nodeTree && id == GraphIds::Bypassed)
        setBypassed ((bool) nodeTree[GraphIds::Bypassed]);
}

DspNetwork* NodeBase::getRootNetwork() const
{
    return rootNetwork.get();
}

juce::UndoManager* NodeBase::getUndoManager (bool returnIfPending) const
{
    if (auto* n = getRootNetwork())
        return n->getUndoManager (returnIfPending);

    return nullptr;
}

void NodeBase::prepare (PrepareSpecs ps)
{
    if (currentSpecs.numChannels == 0)
        setBypassed (bypassed);

    currentSpecs = ps;
    processingTime = 0.0;

    for (auto* p : parameters)
        if (! (bool) p->getTreeWithValue().getProperty (GraphIds::Automated, false))
            p->setValueAsync (p->getValue());
}

void NodeBase::setBypassed (bool shouldBeBypassed)
{
    bypassed = shouldBeBypassed;
}

juce::ValueTree NodeBase::getPropertyTree()
{
    return nodeTree.getOrCreateChildWithName (GraphIds::Properties, getUndoManager());
}

juce::ValueTree NodeBase::getParameterTree()
{
    return nodeTree.getOrCreateChildWithName (GraphIds::Parameters, getUndoManager());
}

void NodeBase::setNodeProperty (const juce::Identifier& id, const juce::var& value)
{
    // Trees and the undo history belong to the message thread.
    editOnMessageThread (this, [id, value] (NodeBase& n) { n.nodeTree.setProperty (id, value, n.getUndoManager()); });
}

void NodeBase::setDefaultValue (const juce::Identifier& id, const juce::var& value)
{
    if (! nodeTree.hasProperty (id))
        nodeTree.setProperty (id, value, nullptr);
}

bool NodeBase::hasNodeProperty (const juce::Identifier& id) const
{
    return nodeTree.getChildWithName (GraphIds::Properties).getChildWithProperty (GraphIds::ID, id.toString()).isValid();
}

juce::var NodeBase::getNodePropertyValue (const juce::Identifier& id)
{
    auto child = getPropertyTree().getChildWithProperty (GraphIds::ID, id.toString());
    return child.isValid() ? child[GraphIds::Value] : juce::var();
}

void NodeBase::setNodePropertyValue (const juce::Identifier& id, const juce::var& value)
{
    auto child = getPropertyTree().getChildWithProperty (GraphIds::ID, id.toString());

    if (child.isValid())
        child.setProperty (GraphIds::Value, value, getUndoManager());
}

Parameter* NodeBase::getParameterFromIndex (int index) const
{
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters[index].get() : nullptr;
}

Parameter* NodeBase::getParameterFromName (const juce::String& id) const
{
    for (auto* p : parameters)
        if (p->getId() == id)
            return p;

    return nullptr;
}

void NodeBase::addParameter (Parameter* p)
{
    auto indexOf = [] (Parameter* x) { return x->getTreeWithValue().getParent().indexOf (x->getTreeWithValue()); };
    const int index = indexOf (p);

    // Halving search; an equal position goes after the existing entry.
    int lo = 0, hi = parameters.size();

    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;

        if (indexOf (parameters[mid].get()) <= index)
            lo = mid + 1;
        else
            hi = mid;
    }

    parameters.insert (lo, p);
}

void NodeBase::removeParameter (int index)
{
    if (juce::isPositiveAndBelow (index, parameters.size()))
        parameters.remove (index);
}

NodeBase* NodeBase::getParentNode() const
{
    if (auto* p = parentNode.get())
        return p;

    auto grandParent = nodeTree.getParent().getParent();

    if (grandParent.isValid() && grandParent.hasType (GraphIds::Node))
        if (auto* n = getRootNetwork())
            return n->getNodeForValueTree (grandParent);

    return nullptr;
}

void NodeBase::setParentNode (WeakPtr newParent)
{
    if (newParent == nullptr)
    {
        if (auto* n = getRootNetwork())
        {
            forEach ([n] (WeakPtr node)
            {
                if (node != nullptr)
                    n->getExceptionHandler().removeError (node.get(), NodeErrorHandler::allButCableKinds);

                return false;
            });
        }
    }

    parentNode = newParent;
}

bool NodeBase::isActive (bool recursive) const
{
    if (! recursive)
        return nodeTree.getParent().isValid();

    auto t = nodeTree.getParent();

    while (t.isValid())
    {
        if (t.hasType (GraphIds::Network))
            return true;

        t = t.getParent();
    }

    return false;
}

void NodeBase::isInsideMidiChain (NodeBase* node)
{
    if (node == nullptr)
        return;

    if (auto* network = node->getRootNetwork())
        if (network->isPolyphonic())
            return;

    for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
        if (p->getFactoryPath().contains ("midichain"))
            return;

    Error::throwError (Error::NoMatchingParent);
}

bool NodeBase::isBeingMoved() const
{
    for (auto* n = this; n != nullptr; n = n->getParentNode())
        if (n->moveFlag)
            return true;

    return false;
}
} // namespace scriptnode
