#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Calls f with each listener of a locked list, with the lock released while f runs: a listener
    may take other locks (one that runs a script takes the script lock) or change the list. One
    added meanwhile hears the next call; one removed meanwhile hears no more. */
template <typename ListenerType, typename Function>
void callListenersOutsideLock(const juce::CriticalSection& lock, const juce::Array<juce::WeakReference<ListenerType>>& list,
                              Function&& f)
{
    juce::Array<juce::WeakReference<ListenerType>> current;

    {
        const juce::ScopedLock sl(lock);
        current = list;
    }

    for (auto& ref : current)
    {
        auto* l = ref.get();

        if (l == nullptr)
            continue;

        {
            const juce::ScopedLock sl(lock);

            if (! list.contains(ref))
                continue;
        }

        f(*l);
    }
}
} // namespace mivo
