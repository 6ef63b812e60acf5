#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/routing/GlobalRoutingNodes.h"
#include "dsp_network/routing/LocalCables.h"
#include "dsp_network/nodes/routing/PublicModNode.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode
{
void registerRoutingNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns != MIVO_STATIC_ID("routing"))
        return;

    using namespace routing;

    // Listed before the first registration, so the registry knows the slot node even before
    // one is built.
    NodeFlagRegistry::addNodeId (public_mod::getStaticId(), NodeFlagRegistry::Flags::IsPublicMod);

    // Local cables inside one network.
    f.addNode<send<cable::dynamic>, editors::CableEditor>();
    f.addNode<receive<cable::dynamic>, editors::ReceiveCableEditor>();
    f.addNode<public_mod>();

    // Global slots between networks; only the receive node has its own polyphonic form.
    f.addItem ({ &GlobalSendNode::createNode, GlobalSendNode::getStaticId() }, false);
    f.addItem ({ &GlobalReceiveNode<256>::createNode, GlobalReceiveNode<256>::getStaticId() }, true);
    f.addItem ({ &GlobalReceiveNode<1>::createNode, GlobalReceiveNode<1>::getStaticId() }, false);
    f.addItem ({ &GlobalCableNode::createNode, GlobalCableNode::getStaticId() }, false);
}
} // namespace scriptnode
