/*
 * Keeps one set of filter coefficients per counted broadcaster and tells the editors when they or
 * the sample rate change. addBroadcaster claims a slot, setCoefficients writes to it and
 * removeBroadcaster gives it back, while readers go by index through getCoefficients. Slots 0 to
 * numEntries - 1 are in use, and dataLock guards them and the count. Coefficient events start only
 * once setSampleRate has stored a rate above zero.
 */
#include "toolkit/complex_data/FilterDataObject.h"

namespace mivo
{
juce::IIRCoefficients FilterDataObject::zeroCoefficients()
{
    juce::IIRCoefficients c;
    std::fill(std::begin(c.coefficients), std::end(c.coefficients), 0.0f);
    return c;
}

int FilterDataObject::getNumCoefficients() const
{
    // The writer's own thread reads through without entering.
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    // The count can be out of date once the lock is released, so getCoefficients tests its index
    // again.
    return numEntries;
}

juce::IIRCoefficients FilterDataObject::getCoefficients(int index) const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);

    if (juce::isPositiveAndBelow(index, numEntries))
        return entries[(size_t) index].coefficients;

    return zeroCoefficients();
}

void FilterDataObject::setCoefficients(Broadcaster* source, const juce::IIRCoefficients& c)
{
    bool found = false;

    {
        const ReadWriteSpinLock::ScopedTryRead sl(dataLock);

        if (! sl.ok())
            return;

        for (int i = 0; i < numEntries; ++i)
        {
            if (entries[(size_t) i].broadcaster.get() == source)
            {
                entries[(size_t) i].coefficients = c;
                found = true;
                break;
            }
        }
    }

    // The read lock has ended here, so listeners are not called under it. The values stay stored
    // even when the rate is still the initial -1 and no event follows.
    const double rate = sampleRate.load();

    if (! found || rate <= 0.0)
        return;

    // The message thread's own test, without the mutex of isThisTheMessageThread(): audio threads call this.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = mm != nullptr && mm->currentThreadHasLockedMessageManager();
    sendUpdateEvent(EventType::DisplayPosition, (float) rate,
                    onMessageThread ? juce::sendNotificationSync : juce::sendNotificationAsync, true);
}

bool FilterDataObject::addBroadcaster(Broadcaster* b, ComplexDataUIBase* target)
{
    auto* fd = dynamic_cast<FilterDataObject*>(target);

    if (fd == nullptr || b == nullptr)
        return false;

    const ReadWriteSpinLock::ScopedWriteLock sl(fd->dataLock);

    for (int i = 0; i < fd->numEntries; ++i)
        if (fd->entries[(size_t) i].broadcaster.get() == b)
            return false;

    // Past the last counted entry a broadcaster still gets the last slot, but stays invisible.
    auto& e = fd->entries[(size_t) juce::jmin(fd->numEntries, maxNumEntries)];
    // With 255 entries counted the slot is 255 and the count stays 255, so index 255 reads as
    // zeros and setCoefficients does not find this broadcaster.
    e.broadcaster = b;
    e.coefficients = zeroCoefficients();
    fd->numEntries = juce::jmin(fd->numEntries + 1, maxNumEntries);
    return true;
}

bool FilterDataObject::removeBroadcaster(Broadcaster* b, ComplexDataUIBase* target)
{
    auto* fd = dynamic_cast<FilterDataObject*>(target);

    if (fd == nullptr || b == nullptr)
        return false;

    const ReadWriteSpinLock::ScopedWriteLock sl(fd->dataLock);

    for (int i = 0; i < fd->numEntries; ++i)
    {
        if (fd->entries[(size_t) i].broadcaster.get() != b)
            continue;

        // The last entry fills the gap: display indices are not stable across removals.
        const int last = fd->numEntries - 1;
        // Removing B from A, B, C, D leaves A, D, C; the last entry is swapped with itself.
        std::swap(fd->entries[(size_t) i], fd->entries[(size_t) last]);
        --fd->numEntries;
        fd->entries[(size_t) last].broadcaster = nullptr;
        fd->entries[(size_t) last].coefficients = zeroCoefficients();
        return true;
    }

    return false;
}

void FilterDataObject::setSampleRate(double newRate)
{
    // exchange stores and compares in one step, so of two threads setting the same new rate only
    // one posts the event.
    if (sampleRate.exchange(newRate) == newRate)
        return;

    sendUpdateEvent(EventType::DisplayPosition, (float) newRate, juce::sendNotificationAsync);
}
} // namespace mivo
