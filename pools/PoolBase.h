#pragma once

#include "pools/PoolReference.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace mivo
{
class MainController;
class FileHandlerBase;

/** The type-independent part of a pool: its file handler, its type, its embedded-data provider
    and the listeners that hear about added, removed, changed and reloaded entries.
    The typed pools implement the entry operations. */
class PoolBase
{
public:
    class DataProvider;

    enum EventType
    {
        EntryAdded = 0,
        EntryRemoved,
        EntryChanged,
        EntryReloaded
    };

    /** Pools keep weak references to their listeners: a listener that dies is skipped. */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        virtual void onEntryAdded() {}
        virtual void onEntryRemoved() {}
        virtual void onEntryChanged(PoolReference) {}
        virtual void onEntryReloaded(PoolReference) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** Delivers the last stored event on the message thread; repeated triggers coalesce. */
    class Notifier : public juce::AsyncUpdater
    {
    public:
        explicit Notifier(PoolBase& p) : pool(p) {}
        void handleAsyncUpdate() override;

    private:
        PoolBase& pool;
    };

    /** Bulk operations: asynchronous notifications sent while it lives are dropped, and its end
        sends one asynchronous notification of its own event type with an empty reference.
        (An asynchronous notification of a pool without listeners posts nothing: a listener reads
        the pool's state when it registers, and an event before it has nobody to tell.) */
    class ScopedNotificationHold
    {
    public:
        ScopedNotificationHold(EventType eventType, PoolBase& pool);
        ~ScopedNotificationHold();

    private:
        const EventType eventType;
        PoolBase& pool;

        JUCE_DECLARE_NON_COPYABLE(ScopedNotificationHold)
    };

    PoolBase(MainController* mc, FileHandlerBase* handler);
    virtual ~PoolBase();

    virtual int getNumLoadedFiles() const = 0;

    /** An empty reference when the index is out of range. */
    virtual PoolReference getReference(int index) const = 0;

    virtual void clearData() = 0;

    /** The metadata object of the entry with that reference. */
    virtual juce::var getAdditionalData(PoolReference reference) const = 0;

    virtual juce::StringArray getTextDataForId(int index) const = 0;

    /** Encodes one entry through the data provider's compressor. */
    virtual void writeItemToOutput(juce::OutputStream& output, PoolReference reference) = 0;

    virtual juce::Identifier getFileTypeName() const = 0;

    /** Every loaded reference, then every embedded item's reference not loaded yet. */
    juce::Array<PoolReference> getAllReferences() const;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /** Only juce::sendNotificationAsync is delivered later; any other value delivers now, on this thread. */
    void sendPoolNotification(EventType eventType, juce::NotificationType notificationType,
                              const PoolReference& reference);

    bool areNotificationsHeld() const noexcept { return numHolds.load() > 0; }

    DataProvider* getDataProvider() const noexcept { return dataProvider.get(); }

    /** Takes ownership; the previous provider goes unless it is the same object. */
    void setDataProvider(DataProvider* newProvider);

    SubDirectoryType getFileType() const noexcept { return fileType; }
    void setUseSharedCache() noexcept { useSharedCache = true; }
    bool isUsingSharedCache() const noexcept { return useSharedCache; }

    FileHandlerBase* getFileHandler() const noexcept { return fileHandler; }
    MainController* getMainController() const noexcept { return mainController; }

    /** The folders references are resolved against. Unless one is set, a pool with a file handler
        answers from that handler; without either every text resolves to an invalid reference. */
    const PoolReferenceContext& getReferenceContext() const noexcept;

    /** Not owned; it must outlive the pool (nullptr returns to the default). */
    void setReferenceContext(const PoolReferenceContext* context) noexcept { referenceContext = context; }

    /** A reference of the pool's own folders, resolved against the pool's context. */
    PoolReference createReference(const juce::String& text, SubDirectoryType type) const;

protected:
    SubDirectoryType fileType = SubDirectoryType::NoSubDirectory;
    std::atomic<bool> useSharedCache { false };

private:
    void deliver();

    MainController* const mainController;
    FileHandlerBase* const fileHandler;

    Notifier notifier;
    std::atomic<int> numHolds { 0 };

    // Events sent close together from different threads may be reported as one; this only keeps the fields whole.
    juce::SpinLock lastEventLock;
    EventType lastEventType = EntryAdded;
    PoolReference lastReference;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
    std::atomic<int> numListeners { 0 };

    /** Posts the delivery of the stored event unless nobody listens. */
    void triggerDelivery();

    std::unique_ptr<PoolReferenceContext> defaultContext;
    const PoolReferenceContext* referenceContext = nullptr;

    std::unique_ptr<DataProvider> dataProvider;

    JUCE_DECLARE_NON_COPYABLE(PoolBase)
};
} // namespace mivo
