#pragma once

#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

namespace mivo
{
/** Loaded sample data of multi-sample items, kept by reference text so that items and buffers
    naming the same file share one copy. Entries are never changed once added: an item that needs
    its audio altered works on a copy of its own.
*/
class XYZPool : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XYZPool>;
    using SampleReference = MultiChannelAudioBuffer::SampleReference;

    /** The entry for exactly this text, or null. */
    SampleReference::Ptr find (const juce::String& referenceText) const;

    /** Adds or replaces the entry for the data's reference text. */
    void add (SampleReference::Ptr data);

    void remove (const juce::String& referenceText);
    void clear();
    int getNumEntries() const;

private:
    // Parses of different buffers may run on different threads; never used on the audio thread.
    juce::CriticalSection lock;
    juce::ReferenceCountedArray<SampleReference> entries;
};
} // namespace mivo
