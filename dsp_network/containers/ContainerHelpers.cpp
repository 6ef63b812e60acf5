/*
 * Finds the nearest enclosing clone container, and runs a node's re-preparation either at once or
 * later on the message thread. trigger() picks the path by the calling thread, and both paths end
 * in runNow(), which takes the network lock if the graph changes.
 */
#include "dsp_network/containers/ContainerHelpers.h"

#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
CloneNode* ContainerHelpers::findParentCloneNode (const NodeBase* node)
{
    if (node == nullptr)
        return nullptr;

    for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
        if (auto* c = dynamic_cast<CloneNode*> (p))
            return c;

    return nullptr;
}

DeferredReprepare::DeferredReprepare (NodeBase& o, std::function<void()> f, bool graph)
    : owner (o), function (std::move (f)), changesGraph (graph)
{
}

DeferredReprepare::~DeferredReprepare()
{
    cancelPendingUpdate();
}

bool DeferredReprepare::mayReprepareNow (NodeBase& n)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager there is no message thread to hand the work to, so the caller does
    // it.
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
        return true;

    // A thread that already writes the graph (a loader holding the lock) may go on.
    if (auto* network = n.getRootNetwork())
        return network->getNetworkLock().isWriteLockedByCurrentThread();

    return false;
}

void DeferredReprepare::trigger()
{
    if (mayReprepareNow (owner))
    {
        // This run also covers a request still queued, which would otherwise repeat the work.
        cancelPendingUpdate();
        runNow();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void DeferredReprepare::handleAsyncUpdate()
{
    runNow();
}

void DeferredReprepare::runNow()
{
    auto* network = owner.getRootNetwork();

    if (network == nullptr || ! changesGraph)
    {
        function();
        return;
    }

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (network->getNetworkLock(), network->shouldLockForStructureChange());
        function();
    }

    // Runs after the scope above has released its lock.
    network->runPostInitFunctions();
}
} // namespace scriptnode
