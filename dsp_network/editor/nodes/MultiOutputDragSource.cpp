/*
 * Checks in the value tree, without needing a component, whether one output of a node drives a
 * given parameter.
 */
#include "dsp_network/editor/nodes/MultiOutputDragSource.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/network/NodeBase.h"
#include "dsp_network/network/NodeParameter.h"

namespace scriptnode
{
bool MultiOutputDragSource::outputListsParameter (const NodeBase* n, int outputIndex, const Parameter* p)
{
    if (n == nullptr || p == nullptr || p->getParentNode() == nullptr || outputIndex < 0)
        return false;

    // A missing list or an index past the end yields an invalid tree, whose loop runs zero times,
    // so the result is false.
    const auto output = n->getValueTree().getChildWithName (ConnectionIds::SwitchTargets).getChild (outputIndex);
    const auto nodeId = p->getParentNode()->getId();
    const auto parameterId = p->getId();

    for (auto c : output.getChildWithName (ConnectionIds::Connections))
        if (c[ConnectionIds::NodeId].toString() == nodeId && c[ConnectionIds::ParameterId].toString() == parameterId)
            return true;

    return false;
}
} // namespace scriptnode
