/*
 * Copies the whole tables out of the given buffer and measures their peaks once, in the
 * constructor. Pointers from getTableData() lead into that copy and last as long as the sound.
 */
#include "modules/synths/wavetable/WavetableSound.h"

namespace mivo
{
WavetableSound::WavetableSound (const juce::AudioSampleBuffer& tables, int tableSize, int root)
    : samplesPerTable (juce::jmax (0, tableSize)), rootNote (root)
{
    const int numChannels = juce::jmin (2, tables.getNumChannels());
    // Integer division drops the remainder: 5000 samples at 2048 per table give 2 tables, and 4096
    // samples are copied.
    numTables = samplesPerTable > 0 && numChannels > 0 ? tables.getNumSamples() / samplesPerTable : 0;
    data.setSize (numTables > 0 ? numChannels : 0, numTables * samplesPerTable);

    for (int c = 0; c < data.getNumChannels(); ++c)
        data.copyFrom (c, 0, tables, c, 0, data.getNumSamples());

    for (int t = 0; t < numTables; ++t)
    {
        float peak = 0.0f;

        for (int c = 0; c < data.getNumChannels(); ++c)
            peak = juce::jmax (peak, data.getMagnitude (c, t * samplesPerTable, samplesPerTable));

        peaks.add (peak);
    }
}

const float* WavetableSound::getTableData (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, data.getNumChannels()) ? data.getReadPointer (channel) : nullptr;
}
} // namespace mivo
