#include "controller/services/DllBoundaryTempoSyncer.h"

namespace snex::Types
{
DllBoundaryTempoSyncer::~DllBoundaryTempoSyncer()
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl(lock);

    listeners.reset();

    numRegistered.store(0);
}

template <typename F>
void DllBoundaryTempoSyncer::forEachListener(F&& f)
{
    // The writer's own thread passes the read side (a node registering from a callback).
    mivo::ReadWriteSpinLock::ScopedReadLock sl(lock);
    const int n = numRegistered.load();

    for (int i = 0; i < n; ++i)
        if (auto* l = listeners[size_t(i)].get())
            f(*l);
}

void DllBoundaryTempoSyncer::tempoChanged(double newTempo)
{
    if (newTempo == bpm.load())
        return;

    bpm.store(newTempo);
    forEachListener([newTempo](mivo::TempoListener& l) { l.tempoChanged(newTempo); });
}

void DllBoundaryTempoSyncer::onTransportChange(bool shouldBePlaying, double ppq)
{
    if (shouldBePlaying == isPlaying.load() && ppq == ppqPosition.load())
        return;

    isPlaying.store(shouldBePlaying);
    ppqPosition.store(ppq);
    forEachListener([shouldBePlaying, ppq](mivo::TempoListener& l) { l.onTransportChange(shouldBePlaying, ppq); });
}

void DllBoundaryTempoSyncer::onResync(double ppq)
{
    ppqPosition.store(ppq);
    forEachListener([ppq](mivo::TempoListener& l) { l.onResync(ppq); });
}

bool DllBoundaryTempoSyncer::registerItem(mivo::TempoListener* l)
{
    jassert(l != nullptr);

    if (l == nullptr)
        return false;

    // The slots are made outside the lock the audio thread reads under; a list made by a thread
    // that lost the race is freed after the lock.
    std::unique_ptr<juce::WeakReference<mivo::TempoListener>[]> slots;

    if (! slotsMade.load())
        slots = std::make_unique<juce::WeakReference<mivo::TempoListener>[]>(size_t(numSlots));

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl(lock);

        if (listeners == nullptr)
        {
            listeners = std::move(slots);
            slotsMade.store(true);
        }

        const int n = numRegistered.load();
        bool present = false;

        for (int i = 0; i < n; ++i)
            present = present || listeners[size_t(i)].get() == l;

        if (! present)
        {
            // The last slot stays empty; a node past it would never be called, so say so.
            if (n >= maxNumListeners)
                return false;

            listeners[size_t(n)] = l;
            numRegistered.store(n + 1);
        }
    }

    l->tempoChanged(bpm.load());
    l->onTransportChange(isPlaying.load(), ppqPosition.load());
    return true;
}

void DllBoundaryTempoSyncer::deregisterItem(mivo::TempoListener* l)
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl(lock);
    int n = numRegistered.load();

    for (int i = 0; i < n;)
    {
        // Entries of dead nodes go as well: they only hold slots.
        if (listeners[size_t(i)].get() == l || listeners[size_t(i)].get() == nullptr)
        {
            listeners[size_t(i)] = listeners[size_t(n - 1)];
            listeners[size_t(n - 1)] = nullptr;
            --n;
        }
        else
        {
            ++i;
        }
    }

    numRegistered.store(n);
}
} // namespace snex::Types
