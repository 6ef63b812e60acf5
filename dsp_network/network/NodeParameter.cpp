#include "dsp_network/network/NodeParameter.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "dsp_network/network/NodeProfiler.h"

namespace scriptnode
{
Parameter::Parameter (NodeBase* p, juce::ValueTree d) : parent (p), data (std::move (d))
{
    wasAttached = data.getParent().isValid();
    data.addListener (this);
}

Parameter::~Parameter()
{
    data.removeListener (this);
    masterReference.clear();
}

void Parameter::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (t != data)
        return;

    if (id == GraphIds::Value)
        setValueAsync ((double) data[GraphIds::Value]);
    else if (id == GraphIds::MinValue || id == GraphIds::MaxValue || id == GraphIds::StepSize || id == GraphIds::SkewFactor)
    {
        if (dynamicParameter != nullptr)
            dynamicParameter->updateRange (data);
    }
}

void Parameter::valueTreeParentChanged (juce::ValueTree& t)
{
    if (t != data)
        return;

    const bool attached = data.getParent().isValid();

    // Removed (not attached elsewhere): the connection that drove the parameter goes with it,
    // unless the node is only being moved.
    if (wasAttached && ! attached && ! isMovedWithParents (parent) && connectionTree.isValid())
        connectionTree.getParent().removeChild (connectionTree, parent->getUndoManager());

    wasAttached = attached;
}

void Parameter::setDynamicParameter (parameter::dynamic_base::Ptr p)
{
    auto* network = parent->getRootNetwork();
    const bool shouldLock = network != nullptr && parent->isActive (true) && network->isInitialised();

    std::unique_ptr<mivo::ReadWriteSpinLock::ScopedWriteLock> sl;

    if (network != nullptr)
        sl = std::make_unique<mivo::ReadWriteSpinLock::ScopedWriteLock> (network->getNetworkLock(), shouldLock);

    auto old = dynamicParameter;
    dynamicParameter = p;

    if (p != nullptr)
    {
        p->updateRange (data);

        if (data.hasProperty (GraphIds::Value))
            p->call ((double) data[GraphIds::Value]);
    }
}

void Parameter::setValueSync (double v)
{
    editOnMessageThread (this, [v] (Parameter& p) { p.data.setProperty (GraphIds::Value, v, p.parent->getUndoManager()); });
}

void Parameter::setValueAsync (double v)
{
    if (dynamicParameter == nullptr)
        return;

    auto* network = parent->getRootNetwork();
    auto* handler = network != nullptr ? DspNetwork::Holder::getPolyHandler (network) : nullptr;

    if (handler == nullptr)
    {
        dynamicParameter->call (v);
        return;
    }

    // Polyphonic targets write every voice while this thread holds the all-voices mark.
    snex::Types::PolyHandler::ScopedAllVoiceSetter allVoices (handler);
    dynamicParameter->call (v);
}

double Parameter::getValue() const
{
    if (dynamicParameter != nullptr)
        return dynamicParameter->getLastValue();

    return (double) data.getProperty (GraphIds::Value, 0.0);
}
} // namespace scriptnode
