#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace mivo
{
/** The coefficients that filter nodes publish for their displays: one entry per registered
    broadcaster. Entries are written in place under the read side of the data lock, so nodes
    writing their own entries never wait for each other; adding and removing broadcasters takes
    the write side. Coefficients are never stored. */
class FilterDataObject : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FilterDataObject>;

    /** What a filter node implements to own an entry; the object never calls back into it. */
    class Broadcaster
    {
    public:
        virtual ~Broadcaster() { masterReference.clear(); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Broadcaster)
    };

    static constexpr int numSlots = 256;

    /** Entries counted at most; a further broadcaster takes the last slot uncounted. */
    static constexpr int maxNumEntries = numSlots - 1;

    ~FilterDataObject() override { masterReference.clear(); }

    bool restoreFromText(const juce::String&) override { return true; }
    juce::String exportAsText() const override { return {}; }

    int getNumCoefficients() const;

    /** The entry's coefficients; all zero for an index that is not in use. */
    juce::IIRCoefficients getCoefficients(int index) const;

    /** Copies the coefficients into the source's entry and tells the editors (any thread, never
        waits: a write that meets a broadcaster being added or removed is dropped). */
    void setCoefficients(Broadcaster* source, const juce::IIRCoefficients& c);

    /** Both do nothing and answer false when target is not a filter data object. */
    static bool addBroadcaster(Broadcaster* b, ComplexDataUIBase* target);
    static bool removeBroadcaster(Broadcaster* b, ComplexDataUIBase* target);

    /** A new rate is posted to the editors on the next pooled tick. */
    void setSampleRate(double newRate);
    double getSampleRate() const noexcept { return sampleRate.load(); }

private:
    struct Entry
    {
        juce::WeakReference<Broadcaster> broadcaster;
        juce::IIRCoefficients coefficients;
    };

    static juce::IIRCoefficients zeroCoefficients();

    std::atomic<double> sampleRate{ -1.0 };
    std::array<Entry, numSlots> entries;
    int numEntries = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(FilterDataObject)
};
} // namespace mivo
