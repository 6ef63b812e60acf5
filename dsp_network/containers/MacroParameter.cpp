#include "dsp_network/containers/MacroParameter.h"

#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
NodeContainer::MacroParameter::MacroParameter (NodeBase* containerNode, juce::ValueTree parameterTree)
    : Parameter (containerNode, parameterTree), node (containerNode), holder (new parameter::dynamic_base_holder())
{
    // Range changes rebuild the forwarding; they must not reach the targets' own ranges.
    holder->setIgnoreRangeUpdates (true);
    getConnectionTree();
    watcher = std::make_unique<ConnectionListWatcher> (parameterTree, GraphIds::Connections, [this] { rebuild(); });
    rebuild();
}

NodeContainer::MacroParameter::~MacroParameter()
{
    masterReference.clear();
    watcher = nullptr;
}

juce::ValueTree NodeContainer::MacroParameter::getConnectionTree()
{
    auto t = getTreeWithValue();
    auto c = t.getChildWithName (GraphIds::Connections);

    if (! c.isValid())
    {
        auto* network = node->getRootNetwork();
        auto* um = network != nullptr && network->isUndoEnabled() ? node->getUndoManager() : nullptr;
        c = juce::ValueTree (GraphIds::Connections);
        t.addChild (c, -1, um);
    }

    return c;
}

void NodeContainer::MacroParameter::rebuild()
{
    auto list = getConnectionTree();
    setDynamicParameter (ConnectionForwarding::buildTargetCallback (node, list, true));
}

void NodeContainer::MacroParameter::setDynamicParameter (parameter::dynamic_base::Ptr p)
{
    holder->setParameter (p);

    if (getDynamicParameter() != holder.get())
        Parameter::setDynamicParameter (holder.get());
}
} // namespace scriptnode
