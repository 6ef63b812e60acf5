#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace mivo::expansion
{
/** What the engine made of one note-on of a MIDI file. */
struct NoteFate
{
    enum class Kind
    {
        sounded,      // voices started and were not ended before the note could be heard
        neverReached, // a MIDI processor ignored it, or it reached no sound generator
        bypassed,     // the sampler was bypassed
        noZone,       // no zone (key, velocity, round-robin group) fits it
        cut           // its voices were ended early: voice limit, a retrigger or a killed note
    };

    double time = 0.0; // seconds, as the MIDI file gives it
    int note = 0, velocity = 0;
    Kind kind = Kind::neverReached;
    juce::String cutBy;         // for cut: "the voice limit", "a retrigger" or "a killed note"
    double cutAfterSeconds = 0.0;

    /** True when the engine did not let the note sound. */
    bool isDropped() const noexcept { return kind != Kind::sounded; }

    /** "dropped at 1.250 s (key 36, velocity 100): no zone fits" and the like. */
    juce::String describe() const;
};

/** Plays a MIDI file through the plug-in, built from its product data, after restoring a state
    chunk, as the test host's offline bounce does, and reports what the sampler made of each
    note-on. A render check uses it to tell notes the engine dropped from notes it failed to find.
    Must run on the message thread. */
struct NoteReplay
{
    /** A voice ended within this time of its start is taken as never heard. */
    static constexpr double audibleSeconds = 0.03;

    static juce::Result play(const juce::File& stateChunk, const juce::File& midiFile, double sampleRate, int blockSize,
                             std::vector<NoteFate>& fates);

    /** The fate of the note-on at the time (within tolerance), or nullptr. */
    static const NoteFate* find(const std::vector<NoteFate>& fates, double time, double tolerance = 0.002);
};
} // namespace mivo::expansion
