/*
 * Forwards a container parameter's value to the targets in its "Connections" list. The constructor
 * makes sure the list exists, builds the forwarding once and then starts listening. Later edits of
 * the list reach rebuild() through the watcher, and rebuild() turns the list into one callback
 * that setDynamicParameter() places in the holder.
 */
#include "dsp_network/containers/MacroParameter.h"

#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
NodeContainer::MacroParameter::MacroParameter (NodeBase* containerNode, juce::ValueTree parameterTree)
    : Parameter (containerNode, parameterTree),
      ConnectionSourceManager (containerNode->getRootNetwork(), getOrCreateConnections (containerNode, parameterTree)),
      node (containerNode),
      holder (new parameter::dynamic_base_holder())
{
    // Range changes rebuild the forwarding; they must not reach the targets' own ranges.
    holder->setIgnoreRangeUpdates (true);
    watcher = std::make_unique<ConnectionListWatcher> (parameterTree, GraphIds::Connections, [this] { rebuild(); });
    rebuild();
    startListening();
}

NodeContainer::MacroParameter::~MacroParameter()
{
    // Weak references turn null first. The watcher goes next, because its callback captures this,
    // while the holder and both base classes still exist.
    masterReference.clear();
    watcher = nullptr;
}

// Runs while the constructor is still initialising its bases, so it takes the node as an argument:
// the member isn't set yet.
juce::ValueTree NodeContainer::MacroParameter::getOrCreateConnections (NodeBase* containerNode, juce::ValueTree parameterTree)
{
    auto c = parameterTree.getChildWithName (GraphIds::Connections);

    if (! c.isValid())
    {
        auto* network = containerNode->getRootNetwork();
        // With no network, or with undo disabled, the list is added without an undo step.
        auto* um = network != nullptr && network->isUndoEnabled() ? containerNode->getUndoManager() : nullptr;
        c = juce::ValueTree (GraphIds::Connections);
        parameterTree.addChild (c, -1, um);
    }

    return c;
}

juce::ValueTree NodeContainer::MacroParameter::getConnectionTree()
{
    return getOrCreateConnections (node, getTreeWithValue());
}

void NodeContainer::MacroParameter::rebuild()
{
    auto list = getConnectionTree();

    // A list made again replaces the watched one: the old entries' watchers go (and clear their
    // targets' "Automated"), the new entries get theirs, which rebuild once more.
    if (list != ConnectionSourceManager::connectionTree)
    {
        childListener.setCallback ({}, mivo::valuetree::AsyncMode::Inactive, {});
        watchers.clear();
        ConnectionSourceManager::connectionTree = list;

        if (listening)
            startListening();
    }

    setDynamicParameter (ConnectionSourceManager::buildTargetCallback (node, list, true));
}

void NodeContainer::MacroParameter::setDynamicParameter (parameter::dynamic_base::Ptr p)
{
    holder->setParameter (p);

    // True on the first call only as long as nothing else replaces the holder; later calls just
    // swap what the holder calls.
    if (getDynamicParameter() != holder.get())
        Parameter::setDynamicParameter (holder.get());
}
} // namespace scriptnode
