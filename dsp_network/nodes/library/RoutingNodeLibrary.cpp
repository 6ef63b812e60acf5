#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/routing/GlobalRoutingNodes.h"
#include "dsp_network/routing/LocalCables.h"

namespace scriptnode
{
void registerRoutingNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns != juce::Identifier ("routing"))
        return;

    using namespace routing;

    // Local cables inside one network.
    f.addNode<send<cable::dynamic>>();
    f.addNode<receive<cable::dynamic>>();

    // Global slots between networks; only the receive node has its own polyphonic form.
    f.addItem ({ &GlobalSendNode::createNode, GlobalSendNode::getStaticId() }, false);
    f.addItem ({ &GlobalReceiveNode<256>::createNode, GlobalReceiveNode<256>::getStaticId() }, true);
    f.addItem ({ &GlobalReceiveNode<1>::createNode, GlobalReceiveNode<1>::getStaticId() }, false);
    f.addItem ({ &GlobalCableNode::createNode, GlobalCableNode::getStaticId() }, false);
}
} // namespace scriptnode
