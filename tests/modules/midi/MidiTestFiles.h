#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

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
} // namespace mivo::test
