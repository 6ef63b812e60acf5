/*
 * Keeps one list of node ids per flag name in a single object built on first use; every static
 * call works under its lock.
 */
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

    // The map hands out a copy, empty for an unknown flag, so the extended list has to be set back
    // below.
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
} // namespace scriptnode
