#include "controller/services/UpdateDispatcher.h"

#include "controller/ScopedTryEngineLock.h"


namespace mivo
{
UpdateDispatcher::Listener::Listener(UpdateDispatcher* d) : dispatcher(d)
{
    // The weak-reference master is made lazily by JUCE, which is not safe when two threads make
    // the first reference at once: make it here.
    juce::WeakReference<Listener> ensureMaster(this);
}

UpdateDispatcher::Listener::~Listener()
{
    masterReference.clear();
}

void UpdateDispatcher::Listener::requestUpdate()
{
    // One thread wins the request; the others see it pending and leave.
    if (pending.exchange(true))
        return;

    cancelled.store(false);

    // A request to a dead dispatcher is lost; the listener stays pending on purpose, so that
    // later requests do not keep trying.
    if (auto* d = dispatcher.get())
    {
        // A full queue must not leave the listener pending forever: the next request retries.
        if (! d->enqueue(this))
            pending.store(false);
    }
}

bool UpdateDispatcher::Listener::cancelUpdate()
{
    if (! pending.load())
        return false;

    return cancelled.exchange(true);
}

UpdateDispatcher::UpdateDispatcher(MainController* controller) : mc(controller)
{
    startTimer(timerIntervalMs);
}

UpdateDispatcher::~UpdateDispatcher()
{
    juce::WeakReference<Listener> l;

    while (queue.pop(l))
    {
    }

    stopTimer();
    masterReference.clear();
}

bool UpdateDispatcher::enqueue(Listener* l)
{
    return queue.push(juce::WeakReference<Listener>(l));
}

void UpdateDispatcher::setSuspended(bool shouldBeSuspended)
{
    if (shouldBeSuspended)
        stopTimer();
    else
        startTimer(timerIntervalMs);
}

void UpdateDispatcher::timerCallback()
{
    // Only what was queued before this round: a listener that requests again from its own
    // delivery is served at the next tick instead of looping here.
    auto numToDeliver = queue.size();
    juce::WeakReference<Listener> ref;

    while (numToDeliver-- > 0 && queue.pop(ref))
    {
        if (auto* l = ref.get())
        {
            l->pending.store(false);

            if (! l->cancelled.load())
                l->handleUpdate();
        }
    }
}

//==============================================================================

AsyncValueTreePropertyListener::AsyncValueTreePropertyListener(juce::ValueTree s, UpdateDispatcher* d, int recordsToReserve)
    : state(s), dispatcher(d), asyncHandler(*this, d)
{
    pendingChanges.ensureStorageAllocated(recordsToReserve);
    // juce::ValueTree::addListener ignores a listener that is already registered.
    state.addListener(this);
}

AsyncValueTreePropertyListener::~AsyncValueTreePropertyListener()
{
    state.removeListener(this);
    masterReference.clear();
}

void AsyncValueTreePropertyListener::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    {
        const juce::ScopedLock sl(pendingLock);
        pendingChanges.addIfNotAlreadyThere({ tree, property });
    }

    asyncHandler.requestUpdate();
}

int AsyncValueTreePropertyListener::getNumPendingChanges() const
{
    const juce::ScopedLock sl(pendingLock);
    return pendingChanges.size();
}

void AsyncValueTreePropertyListener::AsyncHandler::handleUpdate()
{
    juce::WeakReference<AsyncValueTreePropertyListener> safeOwner(&owner);
    auto* d = owner.needsScriptLock ? owner.dispatcher.get() : nullptr;

    // Never waits: a script holding the lock may itself wait for the message thread.
    const ScopedTryEngineLockIfAny scriptLock(d != nullptr ? d->getMainController() : nullptr, LockHelpers::ScriptLock);

    if (scriptLock.wasRefused())
    {
        requestUpdate();
        return;
    }

    for (;;)
    {
        PendingPropertyChange change;

        {
            const juce::ScopedLock sl(owner.pendingLock);

            if (owner.pendingChanges.isEmpty())
                return;

            change = owner.pendingChanges.removeAndReturn(0);
        }

        // Outside the lock: changes made by the callback are picked up by this same loop.
        owner.handleAsyncPropertyChange(change.tree, change.property);

        // The callback may have deleted the listener.
        if (safeOwner == nullptr)
            return;
    }
}
} // namespace mivo
