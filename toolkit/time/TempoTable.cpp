/*
 * Turns tempo and note value into durations, frequencies and sample counts, and finds the note
 * value nearest to a time. The public functions share one constant table and keep no other state,
 * so they can be called in any order. A tempo passes through sanitizeTempo before it divides
 * anything, and an index reaches the table through a range check. Sample counts go through
 * samplesFor and then truncateToInt.
 */
#include "toolkit/time/TempoTable.h"

#include <cmath>
#include <limits>

namespace mivo
{
namespace
{
struct Entry
{
    const char* name;
    float factor;
};

// Not sorted by length: "1/2T" precedes "1/4D". Stored indices depend on this order.
constexpr Entry entries[TempoTable::numEntries] = {
    { "1/1", 4.0f },          { "1/2D", 3.0f },           { "1/2", 2.0f },
    { "1/2T", 4.0f / 3.0f },  { "1/4D", 1.5f },           { "1/4", 1.0f },
    { "1/4T", 2.0f / 3.0f },  { "1/8D", 0.75f },          { "1/8", 0.5f },
    { "1/8T", 1.0f / 3.0f },  { "1/16D", 0.375f },        { "1/16", 0.25f },
    { "1/16T", 1.0f / 6.0f }, { "1/32D", 0.1875f },       { "1/32", 0.125f },
    { "1/32T", 1.0f / 12.0f },{ "1/64D", 0.09375f },      { "1/64", 0.0625f },
    { "1/64T", 1.0f / 24.0f },
};

// Position of "1/4" in entries, the result when a search by name or time finds nothing; it must
// follow that entry if the table changes.
constexpr int quarterIndex = 5;

bool isValidIndex(int index) noexcept
{
    return index >= 0 && index < TempoTable::numEntries;
}

// Float to int without undefined behaviour: NaN gives 0, the rest truncates and clamps.
int truncateToInt(float value) noexcept
{
    // Tested first because NaN fails both range comparisons below and would reach the cast.
    if (std::isnan(value))
        return 0;

    if (value >= 2147483520.0f) // largest float below 2^31
        return std::numeric_limits<int>::max();

    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();

    return static_cast<int>(value);
}

float samplesFor(double bpm, double sampleRate, float quarters) noexcept
{
    // A missing sample rate gives no length rather than a division result from garbage.
    if (! (std::isfinite(sampleRate) && sampleRate > 0.0))
        return 0.0f;

    // At 120 BPM a quarter lasts 0.5 s, so an eighth (0.5 quarters) at 44100 Hz gives 11025
    // samples.
    const float secondsPerQuarter = 60.0f / static_cast<float>(sanitizeTempo(bpm));
    return secondsPerQuarter * quarters * static_cast<float>(sampleRate);
}
} // namespace

double sanitizeTempo(double bpm) noexcept
{
    return (std::isfinite(bpm) && bpm > 0.0) ? bpm : 120.0;
}

float getTempoFactor(int index) noexcept
{
    return isValidIndex(index) ? entries[index].factor : 1.0f;
}

juce::String getTempoName(int index)
{
    return isValidIndex(index) ? juce::String(entries[index].name) : juce::String("Invalid");
}

juce::StringArray getTempoNames()
{
    juce::StringArray names;

    for (const auto& e : entries)
        names.add(e.name);

    return names;
}

int getTempoIndex(const juce::String& name) noexcept
{
    // "Invalid" matches no entry, so the name of an out-of-range index maps back to 5, which has
    // the same factor of 1.
    for (int i = 0; i < TempoTable::numEntries; ++i)
        if (name == entries[i].name)
            return i;

    return quarterIndex;
}

float getTempoInMilliseconds(double bpm, int index) noexcept
{
    return static_cast<float>(60.0 / sanitizeTempo(bpm) * getTempoFactor(index) * 1000.0);
}

float getTempoInHertz(double bpm, int index) noexcept
{
    // The reciprocal of the length in seconds: "1/8" at 120 BPM lasts 0.25 s, giving 4 Hz.
    return static_cast<float>(1.0 / (60.0 / sanitizeTempo(bpm) * getTempoFactor(index)));
}

int getTempoInSamples(double bpm, double sampleRate, int index) noexcept
{
    return truncateToInt(samplesFor(bpm, sampleRate, getTempoFactor(index)));
}

int getSamplesForQuarters(double bpm, double sampleRate, double quarters) noexcept
{
    return truncateToInt(samplesFor(bpm, sampleRate, static_cast<float>(quarters)));
}

int getTempoIndexForTime(double bpm, double milliseconds) noexcept
{
    // Starting distance and cutoff in one. At 120 BPM, 300 ms selects index 6: "1/4T" (333.3 ms)
    // is 33.3 away, "1/8" (250 ms) is 50.
    double bestDistance = 200000.0;
    int bestIndex = quarterIndex;

    for (int i = 0; i < TempoTable::numEntries; ++i)
    {
        const double distance = std::abs(static_cast<double>(getTempoInMilliseconds(bpm, i)) - milliseconds);

        // Strictly less: on a tie the lower index stays; NaN never wins.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestIndex = i;
        }
    }

    return bestIndex;
}

} // namespace mivo
