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
SafeChangeBroadcaster::SafeChangeBroadcaster(const juce::String& n) : name(n) {}

SafeChangeBroadcaster::~SafeChangeBroadcaster()
{
    masterReference.clear();

    if (auto* a = asyncBroadcaster.exchange(nullptr))
    {
        a->cancelPendingUpdate();
        delete a;
    }
}

void SafeChangeBroadcaster::triggerAsync()
{
    // Only called once a listener counts, and the updater exists before the count is raised.
    if (auto* a = asyncBroadcaster.load())
        a->triggerAsyncUpdate();
}

void SafeChangeBroadcaster::addChangeListener(SafeChangeListener* listener)
{
    if (listener == nullptr)
        return;

    {
        const juce::ScopedLock sl(listenerLock);

        if (asyncBroadcaster.load() == nullptr)
            asyncBroadcaster.store(new AsyncBroadcaster(*this));

        if (! listeners.contains(listener))
            listeners.add(listener);

        numListeners.store(listeners.size());
    }

    addPooledListener(listener);

    if (changeWaitsForListener.exchange(false))
        triggerAsync();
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
    if (auto* a = asyncBroadcaster.load())
        a->cancelPendingUpdate();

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
        triggerAsync();
        return;
    }

    // Nobody could hear a posted message (objects being built send many): the change waits for
    // the first listener instead. The count is read again after the flag is set, so a listener
    // that registers meanwhile either sees the flag or is seen here.
    changeWaitsForListener.store(true);

    if (numListeners.load() > 0 && changeWaitsForListener.exchange(false))
        triggerAsync();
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
