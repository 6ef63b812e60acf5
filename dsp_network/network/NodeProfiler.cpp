/*
 * Two scope objects do their work between construction and destruction: one times a processing
 * call and blends the result into the node's stored time, the other raises moveFlag, which
 * isMovedWithParents looks for up the parent chain.
 */
#include "dsp_network/network/NodeProfiler.h"

#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
NodeProfiler::NodeProfiler (NodeBase* n, int samples) noexcept
    : node (n), enabled (false), numSamples (samples)
{
    // Profiling is read once, so switching it during the call can't leave the destructor without a
    // target.
    if (node != nullptr)
        if (auto* network = node->getRootNetwork())
            enabled = network->enableProfiling.load (std::memory_order_relaxed);

    if (enabled)
    {
        target = &node->getProcessingTimeRef();
        startTime = juce::Time::getMillisecondCounterHiRes();
    }
}

NodeProfiler::~NodeProfiler()
{
    if (! enabled)
        return;

    // A stored 2.0 ms and a new 4.0 ms give 2.2 ms.
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - startTime;
    *target = elapsed * 0.1 + *target * 0.9;
    node->processProfileInfo (*target, numSamples);
}

MoveGuard::MoveGuard (NodeBase* n) noexcept : node (n), previous (n != nullptr && n->moveFlag)
{
    if (node != nullptr)
        node->moveFlag = true;
}

// Putting back the previous value, not false, lets guards nest on one node.
MoveGuard::~MoveGuard()
{
    if (node != nullptr)
        node->moveFlag = previous;
}

bool isMovedWithParents (NodeBase* node)
{
    for (auto* n = node; n != nullptr; n = n->getParentNode())
        if (n->moveFlag)
            return true;

    return false;
}
} // namespace scriptnode
