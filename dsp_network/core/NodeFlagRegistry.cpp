#include "dsp_network/core/NodeFlagRegistry.h"

namespace scriptnode
{
NodeFlagRegistry& NodeFlagRegistry::getInstance()
{
    static NodeFlagRegistry instance;
    return instance;
}

void NodeFlagRegistry::addNodeId(const juce::Identifier& nodeId, const juce::Identifier& flagId)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    auto list = r.lists[flagId.toString()];

    if (list.contains(nodeId))
        return;

    list.add(nodeId);
    r.lists.set(flagId.toString(), list);
}

bool NodeFlagRegistry::hasFlag(const juce::Identifier& nodeId, const juce::Identifier& flagId)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    return r.lists.contains(flagId.toString()) && r.lists[flagId.toString()].contains(nodeId);
}

juce::Array<juce::Identifier> NodeFlagRegistry::getNodeIds(const juce::Identifier& flagId)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    return r.lists[flagId.toString()];
}

void NodeFlagRegistry::setModeNamespace(const juce::Identifier& nodeId, const juce::String& modeNamespace)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    if (r.modeNamespaces == nullptr)
        r.modeNamespaces = new juce::DynamicObject();

    r.modeNamespaces->setProperty(nodeId, modeNamespace);
}

juce::String NodeFlagRegistry::getModeNamespace(const juce::Identifier& nodeId)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    return r.modeNamespaces != nullptr ? r.modeNamespaces->getProperty(nodeId).toString() : juce::String();
}

void NodeFlagRegistry::addUnnormalisedParameter(const juce::Identifier& nodeId, const juce::Identifier& parameterId)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    auto list = r.unnormalisedParameters[nodeId.toString()];

    if (! list.contains(parameterId))
    {
        list.add(parameterId);
        r.unnormalisedParameters.set(nodeId.toString(), list);
    }
}

juce::Array<juce::Identifier> NodeFlagRegistry::getUnnormalisedParameters(const juce::Identifier& nodeId)
{
    auto& r = getInstance();
    const juce::ScopedLock sl(r.lock);

    return r.unnormalisedParameters[nodeId.toString()];
}
} // namespace scriptnode
