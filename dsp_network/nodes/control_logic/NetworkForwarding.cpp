/*
 * Looks up the network's current handler inside the callback, at each parameter change, and drops
 * the change when the lookup returns null.
 */
#include "dsp_network/nodes/control_logic/NetworkForwarding.h"

#include "dsp_network/network/DspNetwork.h"

namespace scriptnode::parameter
{
void forwardToNetwork(indexed_forwarder_list& list, DspNetwork* network)
{
    list.setTarget(network, [](void* target, int index, double value)
    {
        if (auto* handler = static_cast<DspNetwork*>(target)->getCurrentParameterHandler())
            handler->setParameter(index, (float) value);
    });
}
} // namespace scriptnode::parameter
