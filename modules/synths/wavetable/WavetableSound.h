#pragma once

#include "modules/synths/ModulatorSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo
{
/** The tables of one wavetable, as its displays read them: one or two channels, each holding
    every table back to back (table k starts at k x samples per table), with the peak of each
    table over all channels. The data is fixed once made, so displays read it while voices play. */
class WavetableSound : public ModulatorSynthSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WavetableSound>;

    /** Takes a copy of the first two channels; samples beyond the last whole table are dropped.
        A table size below 1 gives no tables. */
    WavetableSound (const juce::AudioSampleBuffer& tables, int samplesPerTable, int rootNote);

    bool appliesToNote (int) override { return true; }

    int getNumTables() const noexcept { return numTables; }
    int getSamplesPerTable() const noexcept { return samplesPerTable; }
    bool isStereo() const noexcept { return data.getNumChannels() > 1; }

    /** The largest magnitude of each table, over both channels. */
    const juce::Array<float>& getPeaks() const noexcept { return peaks; }

    /** All tables of a channel (0 left, 1 right for a stereo sound), null for other channels. */
    const float* getTableData (int channel) const noexcept;

    /** Not 0: the tables are played (and shown) from the last to the first. */
    float getReverseValue() const noexcept { return reverse; }
    void setReverseValue (float r) noexcept { reverse = r; }

    int getRootNote() const noexcept { return rootNote; }

private:
    juce::AudioSampleBuffer data;
    juce::Array<float> peaks;
    int samplesPerTable = 0;
    int numTables = 0;
    int rootNote = 60;
    float reverse = 0.0f;
};
} // namespace mivo
