#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace mivo
{
/** The one entry for standard MIDI files from outside (pool files, MIDI players' stored
    sequences, script file objects).

    JUCE's reader sums a track's delta times without bound, and its writer and every tick
    conversion after it hold times in an int: a crafted file whose deltas add up past that
    overflows them. The bytes are walked here first, chunk by chunk and event by event as JUCE
    walks them, with the times summed in 64 bits; a file whose times do not fit is refused before
    JUCE sees it. Every failure comes back as a Result with a readable reason.
*/
namespace CheckedMidiFile
{
/** The resolution a loaded sequence's times are converted to, in ticks per quarter note. */
constexpr int engineTicksPerQuarter = 960;

/** The longest delta time a file holds: four bytes of seven bits (JUCE's reader takes no more). */
constexpr juce::uint32 maxDeltaTicks = 0x0fffffff;

/** Largest file read whole, as JUCE's own cap. */
constexpr size_t maxFileBytes = 200 * 1024 * 1024;

/** The latest event time a file of that time format may reach, in its own ticks: it fits an int,
    and so does the whole quarter it ends on once converted to engineTicksPerQuarter. */
juce::int64 getMaxTrackTicks(short timeFormat) noexcept;

/** Checks the bytes of a standard MIDI file as JUCE's reader reads them: a header, complete
    chunks, and track times within getMaxTrackTicks. */
juce::Result check(const void* data, size_t numBytes);

/** check, then JUCE's reader; result is empty whenever the Result failed. */
juce::Result read(const void* data, size_t numBytes, juce::MidiFile& result, bool createMatchingNoteOffs = true);

/** Reads the whole stream (at most maxFileBytes), then read. */
juce::Result read(juce::InputStream& input, juce::MidiFile& result, bool createMatchingNoteOffs = true);
} // namespace CheckedMidiFile
} // namespace mivo
