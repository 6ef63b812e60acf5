#include "toolkit/events/CheckedMidiFile.h"

#include <limits>

namespace mivo::CheckedMidiFile
{
namespace
{
/** Big-endian reads that step over what they read, as JUCE's header reader does; false when
    fewer bytes remain. */
struct ByteCursor
{
    const juce::uint8* data;
    size_t remaining;

    bool read32(juce::uint32& v) noexcept
    {
        if (remaining < 4)
            return false;

        v = juce::ByteOrder::bigEndianInt(data);
        data += 4;
        remaining -= 4;
        return true;
    }

    bool read16(juce::uint16& v) noexcept
    {
        if (remaining < 2)
            return false;

        v = juce::ByteOrder::bigEndianShort(data);
        data += 2;
        remaining -= 2;
        return true;
    }
};

constexpr juce::uint32 chunkId(const char* name) noexcept
{
    return ((juce::uint32) (juce::uint8) name[0] << 24) | ((juce::uint32) (juce::uint8) name[1] << 16)
           | ((juce::uint32) (juce::uint8) name[2] << 8) | (juce::uint32) (juce::uint8) name[3];
}

/** The header as JUCE reads it: "MThd" (also found within the first words of a RIFF wrapper),
    its length, then type, track count and time format right after, whatever the length says. */
juce::Result readHeader(ByteCursor& c, juce::uint16& numTracks, short& timeFormat)
{
    juce::uint32 id = 0;

    if (! c.read32(id))
        return juce::Result::fail("The MIDI file is empty");

    if (id != chunkId("MThd"))
    {
        bool found = false;

        if (id == chunkId("RIFF"))
            for (int i = 0; i < 8 && ! found; ++i)
            {
                if (! c.read32(id))
                    return juce::Result::fail("The MIDI file has no header");

                found = id == chunkId("MThd");
            }

        if (! found)
            return juce::Result::fail("The file is no MIDI file");
    }

    juce::uint32 headerLength = 0;
    juce::uint16 type = 0, division = 0;

    if (! c.read32(headerLength) || headerLength > c.remaining)
        return juce::Result::fail("The MIDI file's header is cut short");

    if (! c.read16(type) || type > 2)
        return juce::Result::fail("The MIDI file's type is unknown");

    if (! c.read16(numTracks) || (type == 0 && numTracks != 1))
        return juce::Result::fail("The MIDI file's track count does not fit its type");

    if (! c.read16(division))
        return juce::Result::fail("The MIDI file's header is cut short");

    timeFormat = (short) division;
    return juce::Result::ok();
}

/** Walks one track chunk event by event, as JUCE's track reader does, and fails on the first
    event whose time, the sum of the deltas before it, passes the cap. */
juce::Result checkTrackTimes(const juce::uint8* data, int size, juce::int64 maxTicks)
{
    juce::int64 time = 0;
    juce::uint8 lastStatusByte = 0;

    while (size > 0)
    {
        const auto delay = juce::MidiMessage::readVariableLengthValue(data, size);

        if (! delay.isValid())
            break;

        data += delay.bytesUsed;
        size -= delay.bytesUsed;
        time += delay.value;

        if (size <= 0)
            break;

        if (time > maxTicks)
            return juce::Result::fail("The MIDI file's event times are too large: " + juce::String(time) + " ticks");

        int messageSize = 0;
        const juce::MidiMessage message(data, size, messageSize, lastStatusByte, 0.0);

        if (messageSize <= 0)
            break;

        size -= messageSize;
        data += messageSize;

        if (const auto firstByte = *message.getRawData(); (firstByte & 0xf0) != 0xf0)
            lastStatusByte = firstByte;
    }

    return juce::Result::ok();
}
} // namespace

juce::int64 getMaxTrackTicks(short timeFormat) noexcept
{
    constexpr juce::int64 maxInt = std::numeric_limits<int>::max();

    // A loaded sequence ends on a whole quarter at or after its last event: that end must fit too.
    constexpr juce::int64 maxQuarters = maxInt / engineTicksPerQuarter;

    // A division is scaled to the engine's when the sequence loads; a time format that is no
    // division (frames per second) is taken as it is.
    if (timeFormat > 0)
        return juce::jmin(maxInt, maxQuarters * timeFormat);

    return maxQuarters * engineTicksPerQuarter;
}

juce::Result check(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return juce::Result::fail("The MIDI file is empty");

    if (numBytes > maxFileBytes)
        return juce::Result::fail("The MIDI file is too large");

    ByteCursor c { static_cast<const juce::uint8*>(data), numBytes };
    juce::uint16 numTracks = 0;
    short timeFormat = 0;

    if (const auto r = readHeader(c, numTracks, timeFormat); r.failed())
        return r;

    const auto maxTicks = getMaxTrackTicks(timeFormat);

    // JUCE takes the count as a signed short: above 32767 it reads no track at all.
    for (int track = 0; track < (int) (short) numTracks; ++track)
    {
        juce::uint32 id = 0, length = 0;

        if (! c.read32(id) || ! c.read32(length) || length > c.remaining)
            return juce::Result::fail("The MIDI file's track " + juce::String(track + 1) + " is cut short");

        if (id == chunkId("MTrk"))
            if (const auto r = checkTrackTimes(c.data, (int) length, maxTicks); r.failed())
                return r;

        c.data += length;
        c.remaining -= length;
    }

    if (c.remaining != 0)
        return juce::Result::fail("The MIDI file has bytes after its last track");

    return juce::Result::ok();
}

juce::Result read(const void* data, size_t numBytes, juce::MidiFile& result, bool createMatchingNoteOffs)
{
    result.clear();

    if (const auto r = check(data, numBytes); r.failed())
        return r;

    juce::MemoryInputStream in(data, numBytes, false);

    // Everything JUCE refuses was refused above; should it still fail, no partial file is kept.
    if (! result.readFrom(in, createMatchingNoteOffs))
    {
        result.clear();
        return juce::Result::fail("The MIDI file could not be read");
    }

    return juce::Result::ok();
}

juce::Result read(juce::InputStream& input, juce::MidiFile& result, bool createMatchingNoteOffs)
{
    result.clear();
    juce::MemoryBlock bytes;

    if (input.readIntoMemoryBlock(bytes, (ssize_t) maxFileBytes + 1) > maxFileBytes)
        return juce::Result::fail("The MIDI file is too large");

    return read(bytes.getData(), bytes.getSize(), result, createMatchingNoteOffs);
}
} // namespace mivo::CheckedMidiFile
