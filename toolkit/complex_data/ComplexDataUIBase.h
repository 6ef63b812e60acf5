#pragma once

#include "toolkit/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace mivo
{
class PooledUIUpdater;

/** Observable part of the complex data objects: events go out at once on the calling thread,
    or are recorded and delivered (coalesced, the higher type winning) on the next pooled tick.
*/
class ComplexDataUIUpdaterBase
{
public:
    enum class EventType
    {
        Idle = 0,
        DisplayPosition = 1,
        ContentChange = 2,
        ContentRedirect = 3
    };

    class EventListener
    {
    public:
        virtual ~EventListener() { masterReference.clear(); }
        virtual void onComplexDataEvent(EventType type, juce::var value) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(EventListener)
    };

    /** Ticks on the pooled updater and delivers what was recorded since the last tick. */
    class Updater;

    ComplexDataUIUpdaterBase();
    virtual ~ComplexDataUIUpdaterBase();

    void addEventListener(EventListener* l);

    /** Removes every reference to the listener; nullptr removes the references of dead listeners. */
    void removeEventListener(EventListener* l);

    /** Sets the pooled updater once; later calls are ignored. */
    void setUpdater(PooledUIUpdater* updater);
    PooledUIUpdater* getUpdater() const noexcept { return pooledUpdater; }

    float getLastDisplayValue() const noexcept { return lastDisplayValue.load(std::memory_order_relaxed); }

    void sendUpdateEvent(EventType type, juce::var value, juce::NotificationType notification, bool force = false);

    void notifyContentChange(juce::NotificationType n, int index) { sendUpdateEvent(EventType::ContentChange, index, n, true); }
    void notifyRedirect() { sendUpdateEvent(EventType::ContentRedirect, {}, juce::sendNotificationSync, true); }
    void postDisplayPosition(float position) { sendUpdateEvent(EventType::DisplayPosition, (double) position, juce::sendNotificationAsync); }
    void postContentChange() { sendUpdateEvent(EventType::ContentChange, -1, juce::sendNotificationAsync); }

    void notifyDisplayPosition(float position, juce::NotificationType n, bool force = false)
    {
        sendUpdateEvent(EventType::DisplayPosition, (double) position, n, force);
    }

    // Names used by some callers.
    void sendDisplayPosition(float position, juce::NotificationType n = juce::sendNotificationAsync) { notifyDisplayPosition(position, n); }

    int getNumEventListeners() const;
    bool hasActiveUpdater() const;
    EventType getPendingType() const;

private:
    friend class Updater;

    /** The updater that is no longer needed, to be destroyed outside the listener lock. */
    std::unique_ptr<Updater> rebuildUpdater();

    /** Runs on the tick: takes what is pending (and clears it) and delivers it forced. */
    void deliverPending();

    void deliver(EventType type, const juce::var& value, EventType effectiveType);

    PooledUIUpdater* pooledUpdater = nullptr;
    juce::CriticalSection listenerLock;
    std::unique_ptr<Updater> updater;
    std::atomic<float> lastDisplayValue { 1.0f };

    // The pending record is written by the audio thread and read by the message thread:
    // both sides copy it under this flag, so the type and value never tear.
    mutable std::atomic_flag recordFlag = ATOMIC_FLAG_INIT;
    EventType pendingType = EventType::Idle;
    juce::var lastValue;

    juce::Array<juce::WeakReference<EventListener>> listeners;

    JUCE_DECLARE_NON_COPYABLE(ComplexDataUIUpdaterBase)
};

/** The shared base of the editable data objects (tables, slider packs, audio files, ring buffers,
    filter data): counted, lockable, observable, with a text form for storage.
*/
class ComplexDataUIBase : public juce::ReferenceCountedObject,
                          public ComplexDataUIUpdaterBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ComplexDataUIBase>;

    /** The editor side of a data object (binding, look-and-feel); the interface library
        defines it with its components. */
    class EditorBase;

    class SourceListener
    {
    public:
        virtual ~SourceListener() { masterReference.clear(); }
        virtual void dataSourceReplaced(ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(SourceListener)
    };

    /** Kept by the owners of a replaceable data slot: tells its listeners when the slot's object changes. */
    class SourceChangeNotifier
    {
    public:
        void registerSourceListener(SourceListener* l);
        void unregisterSourceListener(SourceListener* l);

        void replaceSource(ComplexDataUIBase* newSource);
        ComplexDataUIBase* getCurrentSource() const { return currentSource.get(); }
        int getNumSourceListeners() const noexcept { return listeners.size(); }

    private:
        juce::Array<juce::WeakReference<SourceListener>> listeners;
        juce::WeakReference<ComplexDataUIBase> currentSource;
    };

    using SourceBroadcaster = SourceChangeNotifier;

    ComplexDataUIBase() = default;
    ~ComplexDataUIBase() override { masterReference.clear(); }

    virtual bool restoreFromText(const juce::String& text) = 0;
    virtual juce::String exportAsText() const = 0;

    // Names used by the data editors.
    bool restoreFromString(const juce::String& text) { return restoreFromText(text); }
    juce::String exportToString() const { return exportAsText(); }

    ReadWriteSpinLock& getDataLock() const noexcept { return dataLock; }

    /** The owner's undo manager for user edits; none by default. */
    void setUndoManager(juce::UndoManager* um) noexcept { undoManager = um; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

protected:
    mutable ReadWriteSpinLock dataLock;

private:
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ComplexDataUIBase)
};
} // namespace mivo
