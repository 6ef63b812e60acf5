/*
 * Looks for the node's "NumParameters" property and writes the new count there through the undo
 * manager; without a node or that property nothing changes.
 */
#include "dsp_network/nodes/control_logic/ValueNodes.h"

#include "dsp_network/network/NodeBase.h"

namespace scriptnode::control
{
void setNumOutputsProperty(NodeBase* n, int numOutputs)
{
    if (n == nullptr)
        return;

    for (auto p : n->getPropertyTree())
    {
        if (p[GraphIds::ID].toString() == "NumParameters")
        {
            p.setProperty(GraphIds::Value, numOutputs, n->getUndoManager());
            return;
        }
    }
}
} // namespace scriptnode::control
