/*
 * Keeps loaded sample records in a list that is searched by exact reference text, with a lock held
 * for the whole of each access. A record added under a known text takes the old one's place, so
 * lookups do not meet outdated data.
 */
#include "sampler/import/XYZPool.h"

namespace mivo
{
XYZPool::SampleReference::Ptr XYZPool::find (const juce::String& referenceText) const
{
    const juce::ScopedLock sl (lock);

    for (auto* e : entries)
        if (e->reference == referenceText)
            return e;

    return nullptr;
}

void XYZPool::add (SampleReference::Ptr data)
{
    if (data == nullptr)
        return;

    const juce::ScopedLock sl (lock);

    for (int i = 0; i < entries.size(); ++i)
    {
        if (entries[i]->reference == data->reference)
        {
            entries.set (i, data);
            return;
        }
    }

    entries.add (data);
}

void XYZPool::remove (const juce::String& referenceText)
{
    const juce::ScopedLock sl (lock);

    // Counts down so that a removal does not shift entries still to be checked.
    for (int i = entries.size(); --i >= 0;)
        if (entries[i]->reference == referenceText)
            entries.remove (i);
}

void XYZPool::clear()
{
    const juce::ScopedLock sl (lock);
    entries.clear();
}

int XYZPool::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return entries.size();
}
} // namespace mivo
