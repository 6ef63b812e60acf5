#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Checks the chunk layout of a WAV (RIFF, RF64) or AIFF (FORM) file before JUCE's readers see it.

    JUCE's WAV and AIFF readers allocate the size a metadata chunk ("smpl", "inst", "cue ",
    "bext", "INST") declares before reading it, so four bytes of a damaged or hostile file could
    ask for gigabytes. This walks the top-level chunks and refuses any chunk other than the
    audio data that claims more bytes than the file holds, and any cue, marker or comment chunk that
    counts more records than it holds (the readers would read that many, one map entry each), and a
    format chunk that declares more channels than any loader takes (JUCE's WAV reader names the
    channels past 127 with values its channel type cannot hold), or a sample width other than 8, 16,
    24 or 32 bits (the readers copy no other and read a frame wider than their block forever).
    Files of other formats pass unchanged.
*/
struct AudioFileChunkCheck
{
    /** The most channels a file may declare. */
    static constexpr int maxChannels = 64;

    /** The stream is read from its start and left at an undefined position. */
    static juce::Result check (juce::InputStream& input);

    static juce::Result check (const juce::File& file);
};
} // namespace mivo
