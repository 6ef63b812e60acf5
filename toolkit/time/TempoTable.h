#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/* The engine's fixed list of note values ("1/1" .. "1/64T").

   The index is stored in presets and parameters, so the order never changes.
   Any index outside 0..18 behaves as a quarter note named "Invalid". A tempo of 0
   or less (or not a number) reads as 120 BPM everywhere.
*/

/** The tempo that calculations use: 120 for 0, negative or non-finite tempos. */
double sanitizeTempo(double bpm) noexcept;

/** Length of a note value in quarter notes. */
float getTempoFactor(int index) noexcept;

/** "1/4", "1/8T", ...; "Invalid" outside the table. */
juce::String getTempoName(int index);

/** All 19 names in table order. */
juce::StringArray getTempoNames();

/** The index of the entry whose name matches exactly; 5 ("1/4") when none does. */
int getTempoIndex(const juce::String& name) noexcept;

float getTempoInMilliseconds(double bpm, int index) noexcept;
float getTempoInHertz(double bpm, int index) noexcept;

/** Samples of one note value, computed in single precision and truncated.
    Results that do not fit an int (absurd sample rates) are clamped; a non-finite result is 0. */
int getTempoInSamples(double bpm, double sampleRate, int index) noexcept;

/** As getTempoInSamples, with the length in quarters given directly. */
int getSamplesForQuarters(double bpm, double sampleRate, double quarters) noexcept;

/** The index whose duration at this tempo is nearest to the time; the lowest index wins a tie;
    5 when every entry is 200000 ms or more away. */
int getTempoIndexForTime(double bpm, double milliseconds) noexcept;

/** The same table under the names that modulators, nodes and effects use. */
struct TempoTable
{
    static constexpr int numEntries = 19;

    static int getIndexForTime(double bpm, double milliseconds) noexcept { return getTempoIndexForTime(bpm, milliseconds); }
    static float getQuarterLength(int index) noexcept { return getTempoFactor(index); }
    static int getIndexOfName(const juce::String& name) noexcept { return getTempoIndex(name); }
};

struct TempoSync
{
    static float getTempoFactor(int index) noexcept { return mivo::getTempoFactor(index); }
};

} // namespace mivo
