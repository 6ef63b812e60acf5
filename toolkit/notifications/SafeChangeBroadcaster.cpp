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
    }

    addPooledListener(listener);
}

void SafeChangeBroadcaster::removeChangeListener(SafeChangeListener* listener)
{
    {
        const juce::ScopedLock sl(listenerLock);
        listeners.removeAllInstancesOf(listener);
        listeners.removeIf([](auto& w) { return w.get() == nullptr; });
    }

    removePooledListener(listener);
}

void SafeChangeBroadcaster::removeAllChangeListeners()
{
    asyncBroadcaster.cancelPendingUpdate();

    const juce::ScopedLock sl(listenerLock);
    listeners.clearQuick();
    listeners.minimiseStorageOverheads();
}

int SafeChangeBroadcaster::getNumChangeListeners() const
{
    const juce::ScopedLock sl(listenerLock);
    return listeners.size();
}

void SafeChangeBroadcaster::sendChangeMessage()
{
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
}
} // namespace mivo
