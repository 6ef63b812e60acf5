/*
 * Keeps two records per node id, a mode namespace and a list of parameter ids, in one object
 * shared by the process. Each public function fetches that object and holds its lock until it
 * returns. Setting a namespace again replaces the earlier one, while parameter ids accumulate.
 */
#include "dsp_network/nodes/control_logic/ControlPolicies.h"

namespace scriptnode
{
ControlNodeRegistry& ControlNodeRegistry::getInstance()
{
    static ControlNodeRegistry instance;
    return instance;
}

void ControlNodeRegistry::setModeNamespace(const juce::Identifier& nodeId, const juce::String& modeNamespace)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    if (r.modeNamespaces == nullptr)
        r.modeNamespaces = new juce::DynamicObject();

    r.modeNamespaces->setProperty(nodeId, modeNamespace);
}

juce::String ControlNodeRegistry::getModeNamespace(const juce::Identifier& nodeId)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    return r.modeNamespaces != nullptr ? r.modeNamespaces->getProperty(nodeId).toString() : juce::String();
}

void ControlNodeRegistry::addUnnormalisedParameter(const juce::Identifier& nodeId, const juce::Identifier& parameterId)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    // This is a copy of the stored array, so an added id is kept only because set() writes the
    // copy back.
    auto list = r.unnormalisedParameters[nodeId.toString()];

    if (! list.contains(parameterId))
    {
        list.add(parameterId);
        r.unnormalisedParameters.set(nodeId.toString(), list);
    }
}

juce::Array<juce::Identifier> ControlNodeRegistry::getUnnormalisedParameters(const juce::Identifier& nodeId)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    return r.unnormalisedParameters[nodeId.toString()];
}
} // namespace scriptnode
