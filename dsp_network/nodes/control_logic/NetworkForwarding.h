#pragma once

#include "dsp_network/core/ParameterDescription.h"

namespace scriptnode
{
class DspNetwork;

namespace parameter
{
/** Points the forwarders of a node that stands for a whole network at that network: each passes its
    index and value (in single precision) to the network's current parameter handler, which is the
    compiled replacement while the network forwards to it and the network itself otherwise. The
    choice is made at every call, and every index is forwarded. */
void forwardToNetwork(indexed_forwarder_list& list, DspNetwork* network);
} // namespace parameter
} // namespace scriptnode
