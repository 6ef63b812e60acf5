#include "codec/AudioFileChunkCheck.h"

namespace mivo
{
namespace
{
constexpr juce::uint32 fourCC (const char* s) noexcept
{
    return ((juce::uint32) (juce::uint8) s[0] << 24) | ((juce::uint32) (juce::uint8) s[1] << 16)
           | ((juce::uint32) (juce::uint8) s[2] << 8) | (juce::uint32) (juce::uint8) s[3];
}

juce::uint32 readFourCC (juce::InputStream& in)
{
    return (juce::uint32) in.readIntBigEndian();
}

/** Bytes that the records a list chunk counts take at least (JUCE's readers read that many records, past the
    chunk's end if need be), or -1 for chunks without such a count. */
juce::int64 getMinimumRecordBytes (juce::InputStream& in, juce::uint32 type, bool isRiff)
{
    if (isRiff && type == fourCC ("cue "))
        return 4 + (juce::int64) (juce::uint32) in.readInt() * 24; // count, then six words per cue

    // AIFF markers: id, position, and a padded Pascal name of at least two bytes; comments: time, marker, length.
    if (! isRiff && (type == fourCC ("MARK") || type == fourCC ("COMT")))
        return 2 + (juce::int64) (juce::uint16) in.readShortBigEndian() * 8;

    return -1;
}

/** The bytes JUCE's readers read from a format chunk whatever its size says (past its end when
    it is shorter), or 0 for other chunks. */
juce::int64 getFormatChunkBytesRead (juce::uint32 type, bool isRiff)
{
    if (isRiff && type == fourCC ("fmt "))
        return 16; // tag, channels, rate, bytes per second, block size, width

    if (! isRiff && type == fourCC ("COMM"))
        return 18; // channels, frames, width, the rate's 10-byte float

    return 0;
}

/** The channel count a format chunk declares, or 0 for other chunks. */
int getDeclaredChannels (juce::InputStream& in, juce::uint32 type, bool isRiff, juce::int64 length)
{
    if (isRiff && type == fourCC ("fmt ") && length >= 4)
    {
        in.readShort(); // the format tag
        return (int) (juce::uint16) in.readShort();
    }

    if (! isRiff && type == fourCC ("COMM") && length >= 2)
        return (int) (juce::uint16) in.readShortBigEndian();

    return 0;
}
/** The sample width in bits a format chunk declares, or -1 for other chunks. */
int getDeclaredSampleWidth (juce::InputStream& in, juce::uint32 type, bool isRiff, juce::int64 length, juce::int64 start)
{
    if (isRiff && type == fourCC ("fmt ") && length >= 16 && in.setPosition (start + 14))
        return (int) (juce::uint16) in.readShort();

    if (! isRiff && type == fourCC ("COMM") && length >= 8 && in.setPosition (start + 6))
        return (int) (juce::uint16) in.readShortBigEndian();

    return -1;
}
} // namespace

juce::Result AudioFileChunkCheck::check (juce::InputStream& input)
{
    const auto total = input.getTotalLength();

    if (total < 12 || ! input.setPosition (0))
        return juce::Result::ok();

    const auto container = readFourCC (input);
    const bool isRiff = container == fourCC ("RIFF") || container == fourCC ("RF64");
    const bool isAiff = container == fourCC ("FORM");

    if (! isRiff && ! isAiff)
        return juce::Result::ok();

    input.readInt(); // the container's own size is not trusted; the walk ends at the file's end
    input.readInt(); // "WAVE", "AIFF" or "AIFC"

    juce::int64 rf64DataSize = -1;

    // Every chunk takes at least its 8-byte header, so the walk ends after total / 8 steps.
    while (input.getPosition() + 8 <= total)
    {
        const auto type = readFourCC (input);
        const auto size = (juce::uint32) (isRiff ? input.readInt() : input.readIntBigEndian());
        const auto start = input.getPosition();
        const auto remaining = total - start;
        auto length = (juce::int64) size;

        if (container == fourCC ("RF64") && type == fourCC ("ds64") && size >= 16)
        {
            input.readInt64(); // the RIFF size
            rf64DataSize = input.readInt64();
        }

        // Audio data is streamed, never allocated whole: a truncated file keeps its head.
        if (type == fourCC (isRiff ? "data" : "SSND"))
        {
            if (size == 0xffffffffu && rf64DataSize >= 0)
                length = rf64DataSize;

            if (length > remaining)
                break;
        }
        else if (length > remaining)
        {
            return juce::Result::fail ("Damaged audio file: a chunk claims " + juce::String (length)
                                       + " bytes where " + juce::String (remaining) + " remain");
        }
        else if (const auto read = getFormatChunkBytesRead (type, isRiff); length < read)
        {
            return juce::Result::fail ("Damaged audio file: a format chunk of " + juce::String (length)
                                       + " bytes where it takes " + juce::String (read));
        }
        else if (const auto channels = getDeclaredChannels (input, type, isRiff, length); channels > maxChannels)
        {
            return juce::Result::fail ("The audio file declares " + juce::String (channels) + " channels (1 to "
                                       + juce::String (maxChannels) + " can be loaded)");
        }
        else if (const auto bits = getDeclaredSampleWidth (input, type, isRiff, length, start);
                 bits >= 0 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        {
            // JUCE's readers copy no other width, and never step past a frame wider than their block.
            return juce::Result::fail ("The audio file stores samples of " + juce::String (bits)
                                       + " bits (8, 16, 24 or 32 can be loaded)");
        }
        else if (const auto needed = getMinimumRecordBytes (input, type, isRiff); needed > length)
        {
            return juce::Result::fail ("Damaged audio file: a chunk counts records of " + juce::String (needed)
                                       + " bytes in " + juce::String (length));
        }

        if (! input.setPosition (start + length + (length & 1)))
            break;
    }

    return juce::Result::ok();
}

juce::Result AudioFileChunkCheck::check (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail ("Can't open " + file.getFullPathName());

    return check (in);
}
} // namespace mivo
