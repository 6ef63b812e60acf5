#include "toolkit/complex_data/ComplexDataUIBase.h"

#include "toolkit/notifications/PooledUIUpdater.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace mivo
{
namespace
{
// Held only for copying the pending record in or out, never while a listener runs.
struct ScopedRecordFlag
{
    explicit ScopedRecordFlag(std::atomic_flag& f) noexcept : flag(f)
    {
        while (flag.test_and_set(std::memory_order_acquire))
        {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
    }

    ~ScopedRecordFlag() { flag.clear(std::memory_order_release); }

    std::atomic_flag& flag;
};

using EventType = ComplexDataUIUpdaterBase::EventType;

bool isSync(juce::NotificationType n) noexcept { return n == juce::sendNotificationSync; }
} // namespace

class ComplexDataUIUpdaterBase::Updater : public PooledUIUpdater::SimpleTimer
{
public:
    // Started once whole: data objects are made on any thread, and a tick may call it at once.
    Updater(ComplexDataUIUpdaterBase& p, PooledUIUpdater* u) : SimpleTimer(u, false), parent(p) { start(); }

    // The data object may die on another thread: a running tick ends before this does.
    ~Updater() override { stop(); }

    // Nothing may touch this object after the delivery: a listener may remove itself and
    // with it this updater.
    void timerCallback() override { parent.deliverPending(); }

    /** Makes the object's updater when it has listeners and a pooled updater but no updater yet. */
    static void installIfNeeded(ComplexDataUIUpdaterBase& p)
    {
        PooledUIUpdater* u = nullptr;

        {
            const juce::ScopedLock sl(p.listenerLock);

            if (p.updater != nullptr || p.listeners.isEmpty() || p.pooledUpdater == nullptr)
                return;

            u = p.pooledUpdater;
        }

        // Made outside the listener lock: starting its timer takes the pooled updater's locks, and
        // a tick holds those while it delivers under the listener lock.
        auto fresh = std::make_unique<Updater>(p, u);

        {
            const juce::ScopedLock sl(p.listenerLock);

            if (p.updater == nullptr && ! p.listeners.isEmpty())
                p.updater = std::move(fresh);
        }

        // One that lost the race to another thread, or to the last listener leaving, ends here.
    }

private:
    ComplexDataUIUpdaterBase& parent;
};

ComplexDataUIUpdaterBase::ComplexDataUIUpdaterBase() = default;

// A retired updater is destroyed after the listener lock is released (it is declared before the
// lock): destroying it waits for a running tick, and the tick takes that lock.
ComplexDataUIUpdaterBase::~ComplexDataUIUpdaterBase()
{
    std::unique_ptr<Updater> retired;
    {
        const juce::ScopedLock sl(listenerLock);
        retired = std::move(updater);
    }
    retired.reset();

    const juce::ScopedLock sl(listenerLock);
    listeners.clear();
    ScopedRecordFlag rf(recordFlag);
    lastValue = juce::var();
}

void ComplexDataUIUpdaterBase::addEventListener(EventListener* l)
{
    {
        const juce::ScopedLock sl(listenerLock);

        if (l != nullptr && ! listeners.contains(l))
            listeners.add(l);
    }

    Updater::installIfNeeded(*this);
}

void ComplexDataUIUpdaterBase::removeEventListener(EventListener* l)
{
    std::unique_ptr<Updater> retired;
    const juce::ScopedLock sl(listenerLock);

    // A null argument matches the references whose listener is gone.
    listeners.removeAllInstancesOf(l);
    retired = rebuildUpdater();
}

void ComplexDataUIUpdaterBase::setUpdater(PooledUIUpdater* u)
{
    if (pooledUpdater != nullptr)
        return;

    {
        const juce::ScopedLock sl(listenerLock);
        pooledUpdater = u;
    }

    Updater::installIfNeeded(*this);
}

int ComplexDataUIUpdaterBase::getNumEventListeners() const
{
    const juce::ScopedLock sl(listenerLock);
    return listeners.size();
}

bool ComplexDataUIUpdaterBase::hasActiveUpdater() const
{
    const juce::ScopedLock sl(listenerLock);
    return updater != nullptr;
}

ComplexDataUIUpdaterBase::EventType ComplexDataUIUpdaterBase::getPendingType() const
{
    ScopedRecordFlag rf(recordFlag);
    return pendingType;
}

std::unique_ptr<ComplexDataUIUpdaterBase::Updater> ComplexDataUIUpdaterBase::rebuildUpdater()
{
    if (listeners.isEmpty() || pooledUpdater == nullptr)
        return std::move(updater);

    return nullptr;
}

void ComplexDataUIUpdaterBase::sendUpdateEvent(EventType type, juce::var value, juce::NotificationType notification, bool force)
{
    if (notification == juce::dontSendNotification)
        return;

    if (type == EventType::DisplayPosition)
        lastDisplayValue.store((float) (double) value, std::memory_order_relaxed);

    if (isSync(notification))
    {
        bool shouldDeliver = force;
        EventType effectiveType;

        {
            ScopedRecordFlag rf(recordFlag);
            shouldDeliver = shouldDeliver || ((int) type >= (int) pendingType && value != lastValue);
            effectiveType = (EventType) juce::jmax((int) pendingType, (int) type);
        }

        if (shouldDeliver)
            deliver(type, value, effectiveType);

        // A synchronous send always clears what was pending.
        ScopedRecordFlag rf(recordFlag);
        pendingType = EventType::Idle;
        return;
    }

    // Audio-thread path: no lock, no allocation for number values.
    ScopedRecordFlag rf(recordFlag);

    if ((int) type >= (int) pendingType)
    {
        pendingType = type;
        lastValue = std::move(value);
    }
}

void ComplexDataUIUpdaterBase::deliverPending()
{
    EventType type;
    juce::var value;

    {
        // Take and clear in one step, so a record made during the delivery waits for the next tick.
        ScopedRecordFlag rf(recordFlag);
        type = pendingType;

        if (type == EventType::Idle)
            return;

        value = lastValue;
        pendingType = EventType::Idle;
    }

    deliver(type, value, type);
}

void ComplexDataUIUpdaterBase::deliver(EventType type, const juce::var& value, EventType effectiveType)
{
    const juce::ScopedLock sl(listenerLock);

    // A copy, so that listeners may add or remove listeners while they are called.
    const auto toCall = listeners;
    const double displayValue = (double) lastDisplayValue.load(std::memory_order_relaxed);

    for (const auto& ref : toCall)
    {
        juce::WeakReference<EventListener> held(ref);

        if (auto* l = held.get())
        {
            l->onComplexDataEvent(type, value);

            if (effectiveType != EventType::DisplayPosition && (l = held.get()) != nullptr)
                l->onComplexDataEvent(EventType::DisplayPosition, displayValue);
        }
    }
}

//==============================================================================
void ComplexDataUIBase::SourceChangeNotifier::registerSourceListener(SourceListener* l)
{
    if (l != nullptr && ! listeners.contains(l))
        listeners.add(l);
}

void ComplexDataUIBase::SourceChangeNotifier::unregisterSourceListener(SourceListener* l)
{
    listeners.removeAllInstancesOf(l);
}

void ComplexDataUIBase::SourceChangeNotifier::replaceSource(ComplexDataUIBase* newSource)
{
    auto* oldSource = currentSource.get();

    if (oldSource == newSource)
        return;

    const auto toCall = listeners;

    for (const auto& ref : toCall)
    {
        juce::WeakReference<SourceListener> held(ref);

        if (auto* l = held.get())
            l->dataSourceReplaced(oldSource, newSource);
    }

    currentSource = newSource;
}
} // namespace mivo
