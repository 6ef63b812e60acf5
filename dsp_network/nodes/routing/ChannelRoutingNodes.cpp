/*
 * Rewires one matrix input within a single matrix edit; a source index outside the matrix changes
 * nothing.
 */
#include "dsp_network/nodes/routing/ChannelRoutingNodes.h"

namespace scriptnode::routing
{
void dynamic_matrix::setTargets(int source, int primaryTarget, int sendTarget)
{
    if (! juce::isPositiveAndBelow(source, (int) maxChannels))
        return;

    editMatrix([&](mivo::RoutableProcessor::MatrixData& m)
    {
        // Clearing every destination first stops targets from piling up: (0, 1, -1) leaves input 0
        // with primary 1 and no send.
        for (int d = 0; d < maxChannels; ++d)
        {
            m.removeConnection(source, d);
            m.removeSendConnection(source, d);
        }

        if (primaryTarget >= 0)
            m.addConnection(source, primaryTarget);

        if (sendTarget >= 0)
            m.addSendConnection(source, sendTarget);
    });
}
} // namespace scriptnode::routing
