#pragma once

#include "dsp_network/data/ExternalData.h"
#include "toolkit/events/MivoEvent.h"

namespace scriptnode::core
{
/** Finds the sample data an audio-file slot plays for a note: the item of a multi-sample source
    whose velocity, note and round-robin group match, or the single file (which plays at its own
    pitch for every note). Audio thread: never waits for the data's lock. */
struct sample_lookup
{
    /** One channel of sample data. */
    struct Span
    {
        const float* data = nullptr;
        int size = 0;

        bool isEmpty() const noexcept { return data == nullptr || size <= 0; }
    };

    /** Root note -1 until found; loop points relative to the start of the playable range. */
    struct Result
    {
        double rootNote = -1.0;
        double note = 0.0;
        int loopStart = 0;
        int loopEnd = 0;
        int velocity = 0;
        /** Set by the caller; below 0 any group matches. */
        int rrGroup = -1;
        double sampleRate = 0.0;
        /** False for a single file: its root note is the note asked for. */
        bool fromMultiSample = false;
        Span channels[2];

        int getNumSamples() const noexcept { return channels[0].size; }
    };

    /** Fills the result for the event; false when nothing plays it (no data, a writer holds the
        lock, or no item matches). A mono sample gives both spans the same channel. */
    static bool find(const snex::ExternalData& d, const mivo::MivoEvent& e, Result& r) noexcept;

    /** The loop of a single file relative to its playable range [rangeStart, rangeEnd]: the whole
        range when the loop is empty or starts at or after the range end. */
    static juce::Range<int> getRelativeLoop(juce::Range<int> range, juce::Range<int> loop) noexcept;
};
} // namespace scriptnode::core
