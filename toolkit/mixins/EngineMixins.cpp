/*
 * Guards a list of weakly held sample map listeners with one lock and refuses null or duplicate
 * entries.
 */
#include "toolkit/mixins/EngineMixins.h"

namespace mivo
{
void SampleMapListenerList::addListener(SampleMapListener* l)
{
    const juce::ScopedLock sl(lock);

    if (l != nullptr && ! listeners.contains(l))
        listeners.add(l);
}

void SampleMapListenerList::removeListener(SampleMapListener* l)
{
    const juce::ScopedLock sl(lock);
    listeners.removeAllInstancesOf(l);
}

juce::Array<SampleMapListener*> SampleMapListenerList::getListeners() const
{
    juce::Array<SampleMapListener*> result;
    const juce::ScopedLock sl(lock);

    // A listener that has died yields a null entry here, so check each pointer before use.
    for (const auto& ref : listeners)
        result.add(ref.get());

    return result;
}
} // namespace mivo
