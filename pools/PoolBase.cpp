/*
 * Resolves references for a pool, owns its embedded-data provider and delivers its events to
 * listeners. A notification stores its type and reference in a single slot, and delivery reads
 * that slot, either at once on the caller's thread or later through the notifier, so a newer event
 * replaces one still waiting. Holds are counted, and asynchronous notifications are dropped while
 * the count is above zero. The slot and the listener list have separate locks.
 */
#include "pools/PoolBase.h"

#include "pools/ControllerReferenceContext.h"
#include "pools/PoolDataProvider.h"

namespace mivo
{
namespace
{
/** Resolves nothing: the context of a pool that knows no folders. */
struct NoFoldersContext final : PoolReferenceContext
{
    juce::File getProductSubDirectory(SubDirectoryType) const override { return {}; }
    juce::File getAudioFileDirectory() const override { return {}; }
    bool areExpansionsEnabled() const override { return false; }
    juce::File getExpansionFolder() const override { return {}; }
    std::optional<juce::File> getExpansionSubDirectoryForWildcard(const juce::String&, SubDirectoryType) const override
    {
        return std::nullopt;
    }
    std::optional<juce::String> getInstalledExpansionName(const juce::File&) const override { return std::nullopt; }
};
} // namespace

void PoolBase::Notifier::handleAsyncUpdate()
{
    pool.deliver();
}

PoolBase::ScopedNotificationHold::ScopedNotificationHold(EventType type, PoolBase& p) : eventType(type), pool(p)
{
    ++pool.numHolds;
}

PoolBase::ScopedNotificationHold::~ScopedNotificationHold()
{
    --pool.numHolds;

    {
        // Stored here rather than through sendPoolNotification(), so an inner hold posts its event
        // even while an outer one lives.
        const juce::SpinLock::ScopedLockType sl(pool.lastEventLock);
        pool.lastEventType = eventType;
        pool.lastReference = PoolReference();
    }

    pool.triggerDelivery();
}

PoolBase::PoolBase(MainController* mc, FileHandlerBase* handler)
    : mainController(mc), fileHandler(handler), notifier(*this), dataProvider(std::make_unique<DataProvider>(this))
{
    // One of the two is made in either case, so getReferenceContext() can dereference the default
    // without a check.
    if (handler != nullptr)
        defaultContext = std::make_unique<ControllerReferenceContext>(*handler);
    else
        defaultContext = std::make_unique<NoFoldersContext>();
}

PoolBase::~PoolBase()
{
    // A delivery still pending would call into a pool being torn down, so it is cancelled first.
    // The provider was given a pointer to this pool and goes while the pool's members still exist.
    notifier.cancelPendingUpdate();
    dataProvider.reset();

    const juce::ScopedLock sl(listenerLock);
    listeners.clear();
}

const PoolReferenceContext& PoolBase::getReferenceContext() const noexcept
{
    return referenceContext != nullptr ? *referenceContext : *defaultContext;
}

PoolReference PoolBase::createReference(const juce::String& text, SubDirectoryType type) const
{
    return PoolReference(getReferenceContext(), text, type);
}

void PoolBase::setDataProvider(DataProvider* newProvider)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the object and keep the
    // dangling pointer.
    if (newProvider != dataProvider.get())
        dataProvider.reset(newProvider);
}

juce::Array<PoolReference> PoolBase::getAllReferences() const
{
    juce::Array<PoolReference> references;

    for (int i = 0; i < getNumLoadedFiles(); ++i)
        references.add(getReference(i));

    if (dataProvider != nullptr)
        for (auto& embedded : dataProvider->getEmbeddedReferences())
            if (!references.contains(embedded))
                references.add(embedded);

    return references;
}

void PoolBase::addListener(Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl(listenerLock);

    // A second entry would make the listener hear each event twice.
    for (auto& l : listeners)
        if (l.get() == listener)
            return;

    listeners.add(listener);
    // Kept beside the list so that triggerDelivery() can read the count without taking
    // listenerLock.
    numListeners.store(listeners.size());
}

void PoolBase::removeListener(Listener* listener)
{
    const juce::ScopedLock sl(listenerLock);

    // Runs backwards because a removal shifts the later elements down.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference(i).get() == listener)
            listeners.remove(i);

    numListeners.store(listeners.size());
}

void PoolBase::triggerDelivery()
{
    // A listener that died without unregistering still counts: the delivery skips it.
    if (numListeners.load() > 0)
        notifier.triggerAsyncUpdate();
}

void PoolBase::sendPoolNotification(EventType eventType, juce::NotificationType notificationType,
                                    const PoolReference& reference)
{
    const auto async = notificationType == juce::sendNotificationAsync;

    // Returns before the slot is touched, so the stored event stays as it was; synchronous
    // notifications go out even during a hold.
    if (async && areNotificationsHeld())
        return;

    {
        const juce::SpinLock::ScopedLockType sl(lastEventLock);
        lastEventType = eventType;
        lastReference = reference;
    }

    if (async)
        triggerDelivery();
    else
        deliver();
}

void PoolBase::deliver()
{
    EventType type;
    PoolReference reference;

    {
        // Copied out so the lock is free during the callbacks: a listener may send a notification
        // itself, and a SpinLock is not re-entrant.
        const juce::SpinLock::ScopedLockType sl(lastEventLock);
        type = lastEventType;
        reference = lastReference;
    }

    // Held through all the callbacks. It is re-entrant, so a callback can change the list on this
    // thread, while removeListener() on another thread waits until the delivery is over.
    const juce::ScopedLock sl(listenerLock);

    // A listener may add or remove listeners from its callback: walk a copy.
    auto current = listeners;

    for (auto& weak : current)
    {
        auto* l = weak.get();

        // Skips listeners that have died or that an earlier callback in this walk removed; one
        // added during the walk waits for the next delivery.
        if (l == nullptr || !listeners.contains(weak))
            continue;

        switch (type)
        {
            case EntryAdded: l->onEntryAdded(); break;
            case EntryRemoved: l->onEntryRemoved(); break;
            case EntryChanged: l->onEntryChanged(reference); break;
            case EntryReloaded: l->onEntryReloaded(reference); break;
            default: break;
        }
    }
}
} // namespace mivo
