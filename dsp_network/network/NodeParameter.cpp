#include "dsp_network/network/NodeParameter.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "dsp_network/network/NodeProfiler.h"

#include <cmath>

namespace scriptnode
{
namespace
{
/** Values come from files, scripts and hosts: NaN means nothing and is refused, an infinity is
    the nearer end of the parameter's range. False when the value must not be used. */
bool makeParameterValueUsable (const juce::ValueTree& data, double& v)
{
    if (std::isfinite (v))
        return true;

    if (std::isnan (v))
        return false;

    const auto r = ParameterRange::fromValueTree (data, ParameterRange::ValueTreeScheme);
    v = v > 0.0 ? juce::jmax (r.getStart(), r.getEnd()) : juce::jmin (r.getStart(), r.getEnd());
    return std::isfinite (v);
}
} // namespace

Parameter::Parameter (NodeBase* p, juce::ValueTree d) : parent (p), data (std::move (d))
{
    wasAttached = data.getParent().isValid();

    // A stored value that cannot be used is replaced before anything reads it, so a save writes
    // the replacement.
    if (data.hasProperty (GraphIds::Value))
        repairStoredValue();

    data.addListener (this);
}

double Parameter::getUsableFallbackValue() const
{
    if (dynamicParameter != nullptr)
        if (const auto last = dynamicParameter->getLastValue(); std::isfinite (last))
            return last;

    if (const auto v = (double) data.getProperty (GraphIds::MinValue, 0.0); std::isfinite (v))
        return v;

    return 0.0;
}

bool Parameter::repairStoredValue()
{
    auto v = (double) data[GraphIds::Value];

    if (std::isfinite (v))
        return false;

    if (! makeParameterValueUsable (data, v))
        v = getUsableFallbackValue();

    data.setProperty (GraphIds::Value, v, nullptr);
    return true;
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
    {
        // The repair writes a usable value, which comes back here.
        if (! repairStoredValue())
            setValueAsync ((double) data[GraphIds::Value]);
    }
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

        if (const auto v = (double) data[GraphIds::Value]; data.hasProperty (GraphIds::Value) && std::isfinite (v))
            p->call (v);
    }
}

void Parameter::setValueSync (double v)
{
    if (! makeParameterValueUsable (data, v))
        return;

    editOnMessageThread (this, [v] (Parameter& p) { p.data.setProperty (GraphIds::Value, v, p.parent->getUndoManager()); });
}

void Parameter::setValueAsync (double v)
{
    if (dynamicParameter == nullptr || ! makeParameterValueUsable (data, v))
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
