/*
 * Copies channels onto other channels of the same buffer as the routing matrix directs, and
 * reports peak levels to the matrix while someone is listening.
 */
#include "modules/effects/RouteEffect.h"

#include <array>

namespace mivo
{
RouteEffect::RouteEffect(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    finaliseModulationChains();
}

// Channels beyond the buffer or the matrix keep a peak of 0, as do all channels of a buffer marked
// clear, which needs no scan.
void RouteEffect::storePeaks(const juce::AudioSampleBuffer& buffer, bool isSource)
{
    std::array<float, maxChannels> peaks {};
    const int n = buffer.getNumSamples();
    const int numUsed = isSource ? matrix.getNumSourceChannels() : matrix.getNumDestinationChannels();

    if (! buffer.hasBeenCleared())
        for (int c = 0; c < std::min({ buffer.getNumChannels(), numUsed, (int) maxChannels }); ++c)
            peaks[(size_t) c] = buffer.getMagnitude(c, 0, n);

    matrix.setGainValues(peaks.data(), isSource);
}

void RouteEffect::renderWholeBuffer(juce::AudioSampleBuffer& buffer)
{
    // Bypassed, the sends stop; the source channels pass on untouched either way.
    if (isBypassed())
        return;

    const bool metering = matrix.anyChannelHasPeakListener();
    const int n = buffer.getNumSamples();

    if (metering)
        storePeaks(buffer, true);

    const int numSources = matrix.getNumSourceChannels();
    const int numDestinations = matrix.getNumDestinationChannels();

    // The order matters because sums are made in place: with 0 sent to 2 and 2 sent to 4, channel
    // 4 also receives channel 0.
    for (int i = 0; i < buffer.getNumChannels(); ++i)
    {
        if (i >= numSources)
            break;

        const int s = matrix.getSendForSourceChannel(i);

        if (s == -1 || s >= numDestinations || s >= buffer.getNumChannels())
            continue;

        // Not AudioBuffer::addFrom: it skips a source marked clear, but a send must pass what it has.
        juce::FloatVectorOperations::add(buffer.getWritePointer(s), buffer.getReadPointer(i), n);
    }

    // Measured after the sends, so these peaks include what was added.
    if (metering)
        storePeaks(buffer, false);
}
} // namespace mivo
