#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"

namespace mivo
{
/** The coefficients that filter nodes publish for their displays: the toolkit's minimal part.
    Coefficients are never stored. */
class FilterDataObject : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FilterDataObject>;

    ~FilterDataObject() override { masterReference.clear(); }

    bool restoreFromText(const juce::String&) override { return true; }
    juce::String exportAsText() const override { return {}; }

    /** Stores the rate and posts it as a display-position event. */
    void setSampleRate(double newRate)
    {
        sampleRate = newRate;
        sendUpdateEvent(EventType::DisplayPosition, newRate, juce::sendNotificationAsync);
    }

    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 44100.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(FilterDataObject)
};
} // namespace mivo
