#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace mivo::expansion
{
/** How onsets are found and matched. */
struct OnsetSettings
{
    int hop = 64;             // frames of the energy envelope
    int futureHops = 4;       // level after a candidate onset
    int pastHops = 12;        // level before it
    float risedB = 9.0f;
    float floordB = -60.0f;
    float highFrequencyWeight = 100.0f; // of the first difference's energy: above ~1 kHz it dominates
    float noteRisedB = 6.0f;  // the step at a note's own time, in its loudest-rising band
    double minGapSeconds = 0.04;
    double toleranceSeconds = 0.015; // after the common latency is taken off
    double maxLatencySeconds = 0.06;
};

/** What a comparison of a render with its note times found. */
struct OnsetResult
{
    std::vector<double> expected, detected;
    std::vector<double> missed; // expected times where no band steps up
    std::vector<juce::String> dropped; // missed notes the engine did not let sound, each with why
    int numMatched = 0;      // expected times where a band steps up
    int numUnexpected = 0;   // detected onsets near no expected time
    double latency = 0.0;    // the common delay of the detected onsets
    float peak = 0.0f;

    bool isSilent() const noexcept { return peak < 1.0e-4f; }
    /** Of the notes that sounded: a note the engine dropped is no miss of the check. */
    double getRecall() const
    {
        const auto sounding = (int) expected.size() - (int) dropped.size();
        return sounding <= 0 ? 0.0 : (double) numMatched / (double) sounding;
    }

    /** Moves the missed times that reason names (a non-empty text saying why the engine dropped
        the note there) from missed to dropped. */
    void explainMissed(const std::function<juce::String(double)>& reason);
    double getPrecision() const { return detected.empty() ? 0.0 : 1.0 - (double) numUnexpected / (double) detected.size(); }

    /** Not silent, and at least the given share of notes found with few onsets elsewhere. */
    bool passes(double minRecall = 0.9, double minPrecision = 0.9) const
    {
        return ! isSilent() && getRecall() >= minRecall && getPrecision() >= minPrecision;
    }

    juce::String describe() const;
};

/** Finds where notes start in a rendered buffer and compares them with the times the notes
    were sent, so a render can prove that it played what it was given.

    The detector follows the rise of a short-time energy (of the signal and, weighted, of its
    first difference, so that hi-hats under a decaying kick still rise) over the level just
    before: a rise of more than risedB above a floor of floordB marks an onset, one per minGap,
    placed at the first hop that reaches half the energy of the loud part after it.
*/
struct OnsetCheck
{
    using Settings = OnsetSettings;
    using Result = OnsetResult;

    /** Onset times in seconds. */
    static std::vector<double> detect(const juce::AudioBuffer<float>& audio, double sampleRate, const Settings& s = {});

    /** All tracks of a MIDI file (at most 1 MB) merged, with timestamps in seconds; false when it
        cannot be read. */
    static bool readMidiFile(const juce::File& midiFile, juce::MidiMessageSequence& sequence);

    /** The note-on times of a MIDI file in seconds (notes closer than minGap count once);
        empty when the file cannot be read. */
    static std::vector<double> readNoteOnTimes(const juce::File& midiFile, double minGapSeconds = OnsetSettings().minGapSeconds);

    /** Detects, estimates the common latency from the detected onsets, and tests every expected
        time for a step of its own: a note counts as played when, near its time plus the latency,
        the level of any band (low, middle, high, or the detector's weighted one) rises by
        noteRisedB over the level just before. A soft note under a louder one (a ghost snare
        under an open hat, a tom in a fill) steps up in its own band even when the detector's
        single band hides it. Detected onsets near no note count as unexpected. */
    static Result compare(const juce::AudioBuffer<float>& audio, double sampleRate, std::vector<double> expected,
                          const Settings& s = {});
};

/** How a render rings on after its last note, to hear an effect chain against a dry render. */
struct TailLevel
{
    static constexpr double skipSeconds = 0.5; // the last hits themselves are left out of the level

    double decaySeconds = 0.0; // from the last note until the level stays below the floor
    float leveldB = -100.0f;   // RMS from skipSeconds after the last note to the end

    static TailLevel measure(const juce::AudioBuffer<float>& audio, double sampleRate, double lastNoteTime,
                             float floordB = -60.0f);

    juce::String describe() const;
};
} // namespace mivo::expansion
