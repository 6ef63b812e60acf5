#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace mivo
{
/** Told by the controller's audio block about tempo and transport. Calls come from the audio
    thread; the controller holds listeners by weak reference and skips dead ones. */
class TempoListener
{
public:
    virtual ~TempoListener() { masterReference.clear(); }

    virtual void tempoChanged(double newTempo) { juce::ignoreUnused(newTempo); }
    virtual void onTransportChange(bool isPlaying, double ppqPosition) { juce::ignoreUnused(isPlaying, ppqPosition); }
    virtual void onResync(double ppqPosition) { juce::ignoreUnused(ppqPosition); }
    virtual void onBeatChange(int beatIndex, bool isNewBar) { juce::ignoreUnused(beatIndex, isNewBar); }
    virtual void onGridChange(int gridIndex, uint16_t timestamp, bool firstGridInPlayback)
    {
        juce::ignoreUnused(gridIndex, timestamp, firstGridInPlayback);
    }
    virtual void onSignatureChange(int numerator, int denominator) { juce::ignoreUnused(numerator, denominator); }

    JUCE_DECLARE_WEAK_REFERENCEABLE(TempoListener)
};
} // namespace mivo
