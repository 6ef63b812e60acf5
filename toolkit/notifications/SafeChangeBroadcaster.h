#pragma once

#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace mivo
{
class SafeChangeBroadcaster;

/** Hears of changes of SafeChangeBroadcasters. It never has to unregister: the broadcasters hold it weakly. */
class SafeChangeListener : public PooledUIUpdater::Listener
{
public:
    ~SafeChangeListener() override;

    /** A pooled delivery; the broadcaster argument is empty when it is not a SafeChangeBroadcaster. */
    void handlePooledMessage(PooledUIUpdater::Broadcaster* b) override;

    virtual void changeListenerCallback(SafeChangeBroadcaster* b) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(SafeChangeListener)
};

/** A change broadcaster that may outlive its listeners and may be told of a change from any thread.

    Changes reach the listeners on the message thread only: synchronously, through a coalescing
    asynchronous message, or through the pooled UI updater (postUpdate). The audio thread uses
    postUpdate(): sendChangeMessage() posts a JUCE message, which takes a lock on Linux.
*/
class SafeChangeBroadcaster : public PooledUIUpdater::Broadcaster
{
public:
    explicit SafeChangeBroadcaster(const juce::String& name = {});
    ~SafeChangeBroadcaster() override;

    void addChangeListener(SafeChangeListener* listener);
    void removeChangeListener(SafeChangeListener* listener);

    /** Cancels a pending message and forgets every listener; the pooled registrations stay. */
    void removeAllChangeListeners();

    /** Asynchronous and coalescing: any number of calls before the delivery give one. While no
        listener is registered nothing is posted: the change waits for the first listener. */
    void sendChangeMessage();

    /** Delivers at once on the message thread (or under its lock); from another thread it falls back
        to sendChangeMessage(). The callbacks run under the listener lock: they may add and remove
        listeners, but must not delete the broadcaster. */
    void sendSynchronousChangeMessage();

    bool isChangeMessagePending() const
    {
        const auto* a = asyncBroadcaster.load();
        return (a != nullptr && a->isUpdatePending()) || changeWaitsForListener.load();
    }
    int getNumChangeListeners() const;
    const juce::String& getBroadcasterName() const noexcept { return name; }

private:
    struct AsyncBroadcaster : public juce::AsyncUpdater
    {
        explicit AsyncBroadcaster(SafeChangeBroadcaster& o) : owner(o) {}
        void handleAsyncUpdate() override { owner.sendSynchronousChangeMessage(); }
        SafeChangeBroadcaster& owner;
    };

    void triggerAsync();

    const juce::String name;
    // Made with the first listener: most broadcasters (one per module and component) never get
    // one, and a JUCE updater costs a message object each. Only posted to once a listener counts.
    std::atomic<AsyncBroadcaster*> asyncBroadcaster { nullptr };
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<SafeChangeListener>> listeners;
    // Read without the lock by sendChangeMessage(), which any thread may call.
    std::atomic<int> numListeners { 0 };
    // A change sent while nobody listened: the first listener to come is told of it.
    std::atomic<bool> changeWaitsForListener { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE(SafeChangeBroadcaster)
    JUCE_DECLARE_NON_COPYABLE(SafeChangeBroadcaster)
};
} // namespace mivo
