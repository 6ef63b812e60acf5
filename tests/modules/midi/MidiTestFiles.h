#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace mivo::test
{
/** A format-1 file at division 96: tempo 120, 3/4, a SysEx, CC7 = 64 at 48, note 60 from 96 to
    192 and an end at 288 (one bar); a second, named track holds nothing else. */
inline juce::MidiFile makeThreeFourFile()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(96);

    juce::MidiMessageSequence first;
    first.addEvent(juce::MidiMessage::tempoMetaEvent(500000).withTimeStamp(0));
    first.addEvent(juce::MidiMessage::timeSignatureMetaEvent(3, 4).withTimeStamp(0));
    const juce::uint8 sysex[] = { 0x7E, 0x7F, 0x09, 0x01 };
    first.addEvent(juce::MidiMessage::createSysExMessage(sysex, (int) sizeof(sysex)).withTimeStamp(0));
    first.addEvent(juce::MidiMessage::controllerEvent(1, 7, 64).withTimeStamp(48));
    first.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100).withTimeStamp(96));
    first.addEvent(juce::MidiMessage::noteOff(1, 60, (juce::uint8) 0).withTimeStamp(192));
    first.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(288));

    juce::MidiMessageSequence second;
    second.addEvent(juce::MidiMessage::textMetaEvent(3, "Empty").withTimeStamp(0));
    second.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(0));

    file.addTrack(first);
    file.addTrack(second);
    return file;
}

/** One track at 960 per quarter with the notes (note number, on tick, off tick) and an end. */
inline juce::MidiFile makeNoteFile(std::initializer_list<std::array<int, 3>> notes, double endTick)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    juce::MidiMessageSequence track;

    for (const auto& n : notes)
    {
        track.addEvent(juce::MidiMessage::noteOn(1, n[0], (juce::uint8) 100).withTimeStamp(n[1]));
        track.addEvent(juce::MidiMessage::noteOff(1, n[0], (juce::uint8) 0).withTimeStamp(n[2]));
    }

    track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(endTick));
    track.updateMatchedPairs();
    file.addTrack(track);
    return file;
}

inline juce::MemoryBlock toBytes(const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
}

inline juce::MidiFile readBack(const juce::MemoryBlock& bytes, bool* ok = nullptr)
{
    juce::MidiFile file;
    juce::MemoryInputStream in(bytes, false);
    const bool read = file.readFrom(in);

    if (ok != nullptr)
        *ok = read;

    return file;
}

/** Standard MIDI files written byte by byte, for times JUCE's writer cannot write. */
namespace rawmidi
{
using Bytes = std::vector<juce::uint8>;

inline void append32(Bytes& b, juce::uint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back((juce::uint8) (v >> shift));
}

inline void appendId(Bytes& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}

/** A delta time as a file stores it: seven bits per byte, the high bit on all but the last. */
inline void appendDelta(Bytes& b, juce::uint32 v)
{
    juce::uint8 groups[5];
    int n = 0;

    do
    {
        groups[n++] = (juce::uint8) (v & 0x7f);
        v >>= 7;
    } while (v != 0);

    while (--n > 0)
        b.push_back((juce::uint8) (groups[n] | 0x80));

    b.push_back(groups[0]);
}

/** One track of note-ons, each after its delta, ended by an end-of-track event. */
inline Bytes trackOf(const std::vector<juce::uint32>& deltas)
{
    Bytes events;

    for (const auto d : deltas)
    {
        appendDelta(events, d);
        events.insert(events.end(), { 0x90, 60, 100 });
    }

    events.insert(events.end(), { 0x00, 0xff, 0x2f, 0x00 });

    Bytes chunk;
    appendId(chunk, "MTrk");
    append32(chunk, (juce::uint32) events.size());
    chunk.insert(chunk.end(), events.begin(), events.end());
    return chunk;
}

inline Bytes header(juce::uint16 numTracks, juce::uint16 division)
{
    Bytes b;
    appendId(b, "MThd");
    append32(b, 6);
    b.insert(b.end(), { 0x00, 0x01, (juce::uint8) (numTracks >> 8), (juce::uint8) numTracks, (juce::uint8) (division >> 8),
                        (juce::uint8) division });
    return b;
}

inline Bytes fileOf(juce::uint16 division, const std::vector<Bytes>& chunks)
{
    auto b = header((juce::uint16) chunks.size(), division);

    for (const auto& c : chunks)
        b.insert(b.end(), c.begin(), c.end());

    return b;
}
} // namespace rawmidi
} // namespace mivo::test
