#pragma once

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeBase.h"
#include "dsp_network/network/SpecChecks.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>

namespace scriptnode
{
class CloneNode;

/** Small operations the containers share: finding the clone container above a node, fixed
    channel views of a buffer, and the re-preparation that must never run inside processing. */
namespace ContainerHelpers
{
/** The first clone container above the node (its parents, not the node itself); null when none. */
CloneNode* findParentCloneNode (const NodeBase* node);

/** The nodes of kind T (every node for T = NodeBase) in the network's signal path, in creation order. */
template <typename T>
juce::Array<NodeBase::WeakPtr> getNodesInSignalPathOfType (DspNetwork& network)
{
    juce::Array<NodeBase::WeakPtr> list;

    for (auto* n : network.getCurrentHolder()->nodes)
        if (n != nullptr && network.isInSignalPath (n) && dynamic_cast<T*> (n) != nullptr)
            list.add (NodeBase::WeakPtr (n));

    return list;
}

/** N channel pointers into a buffer, channel k starting at k x channelLength; a length of -1
    divides the buffer's capacity by N. */
template <int N>
std::array<float*, N> toChannelPointers (ScratchBuffer& b, int channelLength)
{
    std::array<float*, N> p {};

    if (channelLength == -1)
        channelLength = b.capacity / N;

    if (b.data == nullptr || channelLength * N > b.capacity)
        return p;

    for (int k = 0; k < N; ++k)
        p[(size_t) k] = b.data.get() + k * channelLength;

    return p;
}
} // namespace ContainerHelpers

/** Re-prepares a container after its bypass state or processing factor changed.

    The re-preparation rebuilds what the audio thread walks (oversamplers, buffers, the children's
    specs), so it runs under the write side of the network's lock. A change that arrives on a thread
    that may not wait for that lock (the audio thread, when a connection of the same network drives
    the bypass or the parameter) is handed to the message thread instead; until it ran, the container
    keeps processing with the state it was last prepared for.
*/
class DeferredReprepare : private juce::AsyncUpdater
{
public:
    /** With changesGraph, the function runs under the network's write lock and the network's
        post-initialisation functions run after it; otherwise it guards itself. */
    DeferredReprepare (NodeBase& owner, std::function<void()> reprepareFunction, bool changesGraph = true);
    ~DeferredReprepare() override;

    /** Now under the network's write lock where that is safe, else later on the message thread. */
    void trigger();

    /** True when the calling thread may take the network's write lock and edit the graph. */
    static bool mayReprepareNow (NodeBase& owner);

private:
    void handleAsyncUpdate() override;
    void runNow();

    NodeBase& owner;
    std::function<void()> function;
    const bool changesGraph;
};
} // namespace scriptnode
