/*
 * Converts MIDI messages to event records and back, builds the engine's own timer and fade events,
 * and computes note frequencies. Both input routes end in fromRawMidi(), which writes fields only
 * once the status byte is recognised, so a rejected message stays all zero. Pitch bends, fade
 * times and outgoing program numbers go through the same 14-bit number and value pair, so the type
 * decides how those two bytes are read.
 */
#include "toolkit/events/MivoEvent.h"

#include <cmath>

namespace mivo
{
namespace
{
int clampMidiChannel(int channel) noexcept { return juce::jlimit(1, 16, channel); }
int clampMidiData(int v) noexcept { return juce::jlimit(0, 127, v); }
} // namespace

MivoEvent::MivoEvent(const juce::MidiMessage& message) noexcept
{
    // Truncated toward zero; negative and NaN times give 0, huge ones the largest timestamp.
    const double time = message.getTimeStamp();
    int64_t t = 0;

    // The range is tested before the cast because converting a double that int64_t cannot hold is
    // undefined. NaN fails both comparisons and leaves t at 0.
    if (time >= double(timestampWriteMask))
        t = timestampWriteMask;
    else if (time > 0.0)
        t = static_cast<int64_t>(time);

    *this = fromRawMidi(message.getRawData(), message.getRawDataSize(), t);
}

MivoEvent MivoEvent::fromRawMidi(const uint8_t* data, int size, int64_t timestamp) noexcept
{
    MivoEvent e;

    if (data == nullptr || size <= 0)
        return e;

    const int status = data[0];

    if (status >= 0xF0)
        return e; // system and SysEx messages have no event kind

    // Missing data bytes count as 0, so a two-byte program change is never read past its end.
    const int data1 = size > 1 ? data[1] : 0;
    const int data2 = size > 2 ? data[2] : 0;

    switch (status & 0xF0)
    {
        // MIDI lets a note-on with velocity 0 stand for a note-off: 90 3C 00 becomes a NoteOff for
        // note 60.
        case 0x90: e.type = data2 > 0 ? Type::NoteOn : Type::NoteOff; break;
        case 0x80: e.type = Type::NoteOff; break;
        case 0xE0: e.type = Type::PitchBend; break;
        case 0xB0: e.type = Type::Controller; break;
        case 0xD0:
        case 0xA0: e.type = Type::Aftertouch; break;
        case 0xC0: e.type = Type::ProgramChange; break;
        default: return e;
    }

    e.channel = static_cast<uint8_t>((status & 0x0F) + 1);
    e.number = static_cast<uint8_t>(data1);
    // Channel pressure carries its pressure in the first byte: keep it in both fields.
    e.value = static_cast<uint8_t>((status & 0xF0) == 0xD0 ? data1 : data2);
    e.setTimestamp(timestamp);
    return e;
}

MivoEvent MivoEvent::createTimerEvent(uint8_t timerIndex, int offset) noexcept
{
    // The channel field carries the timer index here, not a MIDI channel.
    MivoEvent e(Type::TimerEvent, 0, 0, timerIndex);
    e.setTimestamp(offset);
    e.setArtificialFlag();
    return e;
}

MivoEvent MivoEvent::createVolumeFade(uint16_t eventId, int fadeTimeMilliseconds, int targetGain) noexcept
{
    MivoEvent e(Type::VolumeFade, 0, 0, 1);
    e.setEventId(eventId);
    // Split over number and value, which hold 0 to 16383 ms: 1000 is stored as number 104 and
    // value 7, since 7 * 128 + 104 = 1000.
    e.setFadeTime(fadeTimeMilliseconds);
    e.setGain(targetGain);
    e.setArtificialFlag();
    return e;
}

MivoEvent MivoEvent::createPitchFade(uint16_t eventId, int fadeTimeMilliseconds, int coarseTune, int fineTune) noexcept
{
    MivoEvent e(Type::PitchFade, 0, 0, 1);
    e.setEventId(eventId);
    e.setFadeTime(fadeTimeMilliseconds);
    e.setCoarseDetune(coarseTune);
    e.setFineDetune(fineTune);
    e.setArtificialFlag();
    return e;
}

const char* MivoEvent::getTypeString(Type t) noexcept
{
    switch (t)
    {
        case Type::Empty: return "Empty";
        case Type::NoteOn: return "NoteOn";
        case Type::NoteOff: return "NoteOff";
        case Type::Controller: return "Controller";
        case Type::PitchBend: return "PitchBend";
        case Type::Aftertouch: return "Aftertouch";
        case Type::AllNotesOff: return "AllNotesOff";
        case Type::SongPosition: return "SongPosition";
        case Type::MidiStart: return "MidiStart";
        case Type::MidiStop: return "MidiStop";
        case Type::VolumeFade: return "VolumeFade";
        case Type::PitchFade: return "PitchFade";
        case Type::TimerEvent: return "TimerEvent";
        case Type::ProgramChange: return "ProgramChange";
        case Type::numTypes: break;
    }

    return "Undefined";
}

juce::MidiMessage MivoEvent::toMidiMessage() const noexcept
{
    const int midiChannel = clampMidiChannel(channel);

    switch (type)
    {
        case Type::NoteOn:
            // A transposed note that leaves the MIDI range stays at its edge instead of wrapping.
            return juce::MidiMessage::noteOn(midiChannel, clampMidiData(number + transpose), value);
        case Type::NoteOff:
            // Transposed and clamped exactly like the note-on, so a pair with equal number and
            // transpose ends the key it started.
            return juce::MidiMessage::noteOff(midiChannel, clampMidiData(number + transpose));
        case Type::Controller:
            return juce::MidiMessage::controllerEvent(midiChannel, number & 0x7F, value & 0x7F);
        case Type::PitchBend:
            return juce::MidiMessage::pitchWheel(midiChannel, getPitchBendValue() & 0x3FFF);
        case Type::Aftertouch:
            return juce::MidiMessage::aftertouchChange(midiChannel, number & 0x7F, value & 0x7F);
        case Type::AllNotesOff:
            // The stored channel is 1-based while the status nibble is 0-based; the clamp keeps
            // channel 0 from turning 0xB0 into another status.
            return juce::MidiMessage(0xB0 + juce::jlimit(0, 15, int(channel) - 1), 123, 0);
        case Type::ProgramChange:
            return juce::MidiMessage::programChange(midiChannel, getPitchBendValue() & 0x7F);
        case Type::Empty:
        case Type::SongPosition:
        case Type::MidiStart:
        case Type::MidiStop:
        case Type::VolumeFade:
        case Type::PitchFade:
        case Type::TimerEvent:
        case Type::numTypes:
            break;
    }

    // A default JUCE message is an empty SysEx, so callers that forward the result should check
    // the event type first.
    return {};
}

double MivoEvent::getPitchFactor() const noexcept
{
    if (semitones == 0 && cents == 0)
        return 1.0;

    return std::pow(2.0, (double(semitones) + double(cents) / 100.0) / 12.0);
}

double MivoEvent::getFrequency() const noexcept
{
    // Note 69 is A4 at 440 Hz: number 57 with transpose 12 gives 440, and a coarse detune of 12
    // doubles that to 880. The transposed note is not clamped here, unlike in toMidiMessage().
    return 440.0 * std::pow(2.0, (double(number) + double(transpose) - 69.0) / 12.0) * getPitchFactor();
}
} // namespace mivo
