#include "toolkit/notifications/SafeChangeBroadcaster.h"

namespace mivo
{
SafeChangeListener::~SafeChangeListener()
{
    masterReference.clear();
}

void SafeChangeListener::handlePooledMessage(PooledUIUpdater::Broadcaster* b)
{
    changeListenerCallback(dynamic_cast<SafeChangeBroadcaster*>(b));
}

//==============================================================================
SafeChangeBroadcaster::SafeChangeBroadcaster(const juce::String& n) : name(n), asyncBroadcaster(*this) {}

SafeChangeBroadcaster::~SafeChangeBroadcaster()
{
    asyncBroadcaster.cancelPendingUpdate();
    masterReference.clear();
}

void SafeChangeBroadcaster::addChangeListener(SafeChangeListener* listener)
{
    if (listener == nullptr)
        return;

    {
        const juce::ScopedLock sl(listenerLock);

        if (! listeners.contains(listener))
            listeners.add(listener);

        numListeners.store(listeners.size());
    }

    addPooledListener(listener);

    if (changeWaitsForListener.exchange(false))
        asyncBroadcaster.triggerAsyncUpdate();
}

void SafeChangeBroadcaster::removeChangeListener(SafeChangeListener* listener)
{
    {
        const juce::ScopedLock sl(listenerLock);
        listeners.removeAllInstancesOf(listener);
        listeners.removeIf([](auto& w) { return w.get() == nullptr; });
        numListeners.store(listeners.size());
    }

    removePooledListener(listener);
}

void SafeChangeBroadcaster::removeAllChangeListeners()
{
    asyncBroadcaster.cancelPendingUpdate();
    changeWaitsForListener.store(false);

    const juce::ScopedLock sl(listenerLock);
    listeners.clearQuick();
    listeners.minimiseStorageOverheads();
    numListeners.store(0);
}

int SafeChangeBroadcaster::getNumChangeListeners() const
{
    const juce::ScopedLock sl(listenerLock);
    return listeners.size();
}

void SafeChangeBroadcaster::sendChangeMessage()
{
    if (numListeners.load() > 0)
    {
        asyncBroadcaster.triggerAsyncUpdate();
        return;
    }

    // Nobody could hear a posted message (objects being built send many): the change waits for
    // the first listener instead. The count is read again after the flag is set, so a listener
    // that registers meanwhile either sees the flag or is seen here.
    changeWaitsForListener.store(true);

    if (numListeners.load() > 0 && changeWaitsForListener.exchange(false))
        asyncBroadcaster.triggerAsyncUpdate();
}

void SafeChangeBroadcaster::sendSynchronousChangeMessage()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // True on the message thread as well, and without the mutex of isThisTheMessageThread().
    if (mm == nullptr || ! mm->currentThreadHasLockedMessageManager())
    {
        sendChangeMessage();
        return;
    }

    const juce::ScopedLock sl(listenerLock);

    if (listeners.isEmpty())
        return;

    // Walk a copy, so that callbacks may add or remove listeners without anyone being
    // skipped: a listener removed during the walk is not called, one added is called next time.
    const auto toCall = listeners;

    for (auto& entry : toCall)
    {
        auto* l = entry.get();

        if (l == nullptr || ! listeners.contains(l))
            continue;

        l->changeListenerCallback(this);
    }

    listeners.removeIf([](auto& w) { return w.get() == nullptr; });
    numListeners.store(listeners.size());
}
} // namespace mivo
