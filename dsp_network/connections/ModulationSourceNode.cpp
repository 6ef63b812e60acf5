/*
 * Links nodes that produce a control value to the parameters listed under their
 * "ModulationTargets". Preparing a node sets the prepared flag and builds one callback object from
 * that list, which is handed to the receiver of the derived class. InterpretedModNode then asks
 * its wrapped object for a new value after each piece of work and sends it through the receiver,
 * while InterpretedCableNode only looks the receiver up inside its object.
 */
#include "dsp_network/connections/ModulationSourceNode.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeProfiler.h"

namespace scriptnode
{
ModulationSourceNode::ModulationSourceNode (DspNetwork* n, juce::ValueTree d)
    : WrapperNode (n, d), ConnectionSourceManager (n, {})
{
    // The manager base was built with an empty tree, so the real list is put in place here, before
    // initSource() starts listening.
    connectionTree = getTargetsTree();
}

ModulationSourceNode::~ModulationSourceNode()
{
    // Weak references to this node turn null here, before any member is destroyed.
    masterReference.clear();
}

void ModulationSourceNode::initSource()
{
    startListening();
}

juce::ValueTree ModulationSourceNode::getTargetsTree()
{
    auto t = nodeTree.getChildWithName (ConnectionIds::ModulationTargets);

    if (! t.isValid())
    {
        t = juce::ValueTree (ConnectionIds::ModulationTargets);
        auto* n = getRootNetwork();
        nodeTree.addChild (t, -1, n != nullptr ? n->getUndoManager() : nullptr);
    }

    return t;
}

void ModulationSourceNode::prepare (PrepareSpecs ps)
{
    NodeBase::prepare (ps);
    prepared = true;
    updateTargetCallback();
}

void ModulationSourceNode::updateTargetCallback()
{
    // Changes to the list before the first prepare() build nothing; prepare() sets the flag and
    // calls this method again, so they are picked up then.
    if (! prepared)
        return;

    auto* receiver = getCallbackReceiver();

    if (receiver == nullptr)
        return;

    auto callback = buildTargetCallback (this, getTargetsTree(), usesScaledModulation());
    receiver->setParameter (callback);
}

juce::var ModulationSourceNode::addModulationConnection (const juce::var& source, Parameter* target)
{
    // A node with "SwitchTargets" keeps its connections per slot, so source selects the slot
    // there. Otherwise there is a single list and source is ignored.
    if (nodeTree.getChildWithName (ConnectionIds::SwitchTargets).isValid())
        return WrapperNode::addModulationConnection (source, target);

    return addTargetParameter (target);
}

//==============================================================================
InterpretedModNode::InterpretedModNode (DspNetwork* n, juce::ValueTree d) : ModulationSourceNode (n, std::move (d)) {}

void InterpretedModNode::prepare (PrepareSpecs ps)
{
    prepareWrappedObject (*this, obj, ps);
    ModulationSourceNode::prepare (ps);
}

void InterpretedModNode::sendModulation()
{
    double v = 0.0;

    // Targets are called only when the object reports a value; otherwise they keep the last one.
    if (obj.handleModulation (v))
        receiver->call (v);
}

void InterpretedModNode::process (ProcessDataDyn& data)
{
    NodeProfiler np (this, data.getNumSamples());

    if (isBypassed())
        return;

    obj.process (data);
    sendModulation();
}

void InterpretedModNode::processFrame (float* frame, int numChannels)
{
    if (isBypassed())
        return;

    obj.processFrame (frame, numChannels);
    sendModulation();
}

void InterpretedModNode::handleMivoEvent (mivo::MivoEvent& e)
{
    obj.handleMivoEvent (e);
    sendModulation();
}

void InterpretedModNode::reset()
{
    if (! isBypassed())
        obj.reset();
}

//==============================================================================
InterpretedCableNode::InterpretedCableNode (DspNetwork* n, juce::ValueTree d) : ModulationSourceNode (n, std::move (d)) {}

parameter::dynamic_base_holder* InterpretedCableNode::getCallbackReceiver()
{
    // A null result makes updateTargetCallback() stop before it builds anything.
    if (receiverFunction == nullptr || ! obj.hasObject())
        return nullptr;

    return receiverFunction (obj.getObjectPtr());
}

void InterpretedCableNode::prepare (PrepareSpecs ps)
{
    if (obj.hasObject())
        obj.prepare (ps);

    ModulationSourceNode::prepare (ps);
}
} // namespace scriptnode
