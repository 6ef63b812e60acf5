#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

namespace mivo
{
/** The engine's single event record: notes, controllers and the events the engine makes itself.

    Sixteen bytes without padding, copied as a whole and compared bit for bit. An all-zero
    record is an Empty event.

    The timestamp word is written with 30 bits and read with 28: writes clamp to 0..2^30-1,
    reads mask with 0x0FFFFFFF. Bit 30 is the ignored flag, bit 31 the artificial flag.
*/
class MivoEvent
{
public:
    enum class Type : uint8_t
    {
        Empty = 0,
        NoteOn,
        NoteOff,
        Controller,
        PitchBend,
        Aftertouch,
        AllNotesOff,
        SongPosition,
        MidiStart,
        MidiStop,
        VolumeFade,
        PitchFade,
        TimerEvent,
        ProgramChange,
        numTypes
    };

    static constexpr uint32_t timestampWriteMask = 0x3FFFFFFFu; // largest storable timestamp
    static constexpr uint32_t timestampReadMask = 0x0FFFFFFFu;
    static constexpr uint32_t ignoredFlag = 0x40000000u;
    static constexpr uint32_t artificialFlag = 0x80000000u;
    static constexpr int minGain = -100;
    static constexpr int maxGain = 36;

    MivoEvent() noexcept = default;

    MivoEvent(Type t, uint8_t noteOrControllerNumber, uint8_t valueOrVelocity, uint8_t midiChannel = 1) noexcept
        : type(t), channel(midiChannel), number(noteOrControllerNumber), value(valueOrVelocity)
    {
    }

    /** Converts a MIDI message; unknown kinds (system, SysEx) give an Empty event. */
    explicit MivoEvent(const juce::MidiMessage& message) noexcept;

    /** The same conversion from raw MIDI bytes, with the timestamp given in samples (clamped).
        An Empty result keeps every field 0, the timestamp included.
    */
    static MivoEvent fromRawMidi(const uint8_t* data, int numBytes, int64_t timestamp) noexcept;

    static MivoEvent createTimerEvent(uint8_t timerIndex, int offset) noexcept;
    static MivoEvent createVolumeFade(uint16_t eventId, int fadeTimeMilliseconds, int targetGain) noexcept;
    static MivoEvent createPitchFade(uint16_t eventId, int fadeTimeMilliseconds, int coarseTune, int fineTune) noexcept;

    static const char* getTypeString(Type t) noexcept;
    const char* getTypeString() const noexcept { return getTypeString(type); }

    juce::MidiMessage toMidiMessage() const noexcept;

    // ---- type

    Type getType() const noexcept { return type; }
    void setType(Type t) noexcept { type = t; }
    bool isEmpty() const noexcept { return type == Type::Empty; }
    bool isNoteOn() const noexcept { return type == Type::NoteOn; }
    bool isNoteOff() const noexcept { return type == Type::NoteOff; }
    bool isNoteOnOrOff() const noexcept { return isNoteOn() || isNoteOff(); }
    bool isController() const noexcept { return type == Type::Controller; }
    bool isPitchWheel() const noexcept { return type == Type::PitchBend; }
    bool isAftertouch() const noexcept { return type == Type::Aftertouch; }
    bool isAllNotesOff() const noexcept { return type == Type::AllNotesOff; }
    bool isProgramChange() const noexcept { return type == Type::ProgramChange; }
    bool isVolumeFade() const noexcept { return type == Type::VolumeFade; }
    bool isPitchFade() const noexcept { return type == Type::PitchFade; }
    bool isTimerEvent() const noexcept { return type == Type::TimerEvent; }

    // ---- plain fields

    int getChannel() const noexcept { return channel; }
    void setChannel(int newChannel) noexcept { channel = clampToByte(newChannel); }

    int getNoteNumber() const noexcept { return number; }
    /** Takes the value as an unsigned byte and stores at most 127. */
    void setNoteNumber(int newNumber) noexcept
    {
        const auto asByte = static_cast<uint8_t>(newNumber);
        number = asByte > 127 ? uint8_t(127) : asByte;
    }

    int getVelocity() const noexcept { return value; }
    void setVelocity(uint8_t newVelocity) noexcept { value = newVelocity; }

    /** 128 for pitch bend, 129 for aftertouch, otherwise the number field. */
    int getControllerNumber() const noexcept
    {
        if (type == Type::PitchBend)
            return 128;
        if (type == Type::Aftertouch)
            return 129;
        return number;
    }
    void setControllerNumber(int newNumber) noexcept { number = clampToByte(newNumber); }

    int getControllerValue() const noexcept { return value; }
    void setControllerValue(int newValue) noexcept { value = clampToByte(newValue); }

    int getProgramChangeNumber() const noexcept { return number; }

    int getTransposeAmount() const noexcept { return transpose; }
    void setTransposeAmount(int semitonesToAdd) noexcept { transpose = clampToSignedByte(semitonesToAdd); }

    int getCoarseDetune() const noexcept { return semitones; }
    void setCoarseDetune(int newSemitones) noexcept { semitones = clampToSignedByte(newSemitones); }

    int getFineDetune() const noexcept { return cents; }
    void setFineDetune(int newCents) noexcept { cents = clampToSignedByte(newCents); }

    int getGain() const noexcept { return gain; }
    void setGain(int decibels) noexcept { gain = static_cast<int8_t>(juce::jlimit(minGain, maxGain, decibels)); }
    float getGainFactor() const noexcept { return juce::Decibels::decibelsToGain(static_cast<float>(gain), float(minGain)); }

    uint16_t getEventId() const noexcept { return eventId; }
    void setEventId(uint16_t newId) noexcept { eventId = newId; }

    uint16_t getStartOffset() const noexcept { return startOffset; }
    void setStartOffset(int newOffset) noexcept { startOffset = static_cast<uint16_t>(juce::jlimit(0, 0xFFFF, newOffset)); }

    /** The 14-bit value (value << 7) + number. */
    int getPitchBendValue() const noexcept { return (int(value) << 7) + number; }
    void setPitchBendValue(int position) noexcept
    {
        number = static_cast<uint8_t>(position & 0x7F);
        value = static_cast<uint8_t>((position >> 7) & 0x7F);
    }

    int getFadeTime() const noexcept { return getPitchBendValue(); }
    void setFadeTime(int milliseconds) noexcept { setPitchBendValue(milliseconds); }

    /** 2 ^ ((semitones + cents / 100) / 12), exactly 1 without detune. */
    double getPitchFactor() const noexcept;
    /** The note's frequency in Hz, transpose and detune included. */
    double getFrequency() const noexcept;

    // ---- timestamp and flags

    int getTimestamp() const noexcept { return static_cast<int>(timestampWord & timestampReadMask); }
    void setTimestamp(int64_t newTimestamp) noexcept
    {
        timestampWord = (timestampWord & (ignoredFlag | artificialFlag)) | clampTimestamp(newTimestamp);
    }
    void addToTimestamp(int64_t delta) noexcept { setTimestamp(int64_t(getTimestamp()) + delta); }

    bool isArtificial() const noexcept { return (timestampWord & artificialFlag) != 0; }
    /** There is no way back: an event made by the engine stays artificial. */
    void setArtificialFlag() noexcept { timestampWord |= artificialFlag; }

    bool isIgnored() const noexcept { return (timestampWord & ignoredFlag) != 0; }
    void ignoreEvent(bool shouldBeIgnored) noexcept
    {
        if (shouldBeIgnored)
            timestampWord |= ignoredFlag;
        else
            timestampWord &= ~ignoredFlag;
    }

    /** The whole timestamp word, flags and unread bits included. */
    uint32_t getRawTimestampWord() const noexcept { return timestampWord; }

    void exchangeWith(MivoEvent& other) noexcept
    {
        const MivoEvent copy = other;
        other = *this;
        *this = copy;
    }

    bool operator==(const MivoEvent& other) const noexcept { return std::memcmp(this, &other, sizeof(MivoEvent)) == 0; }
    bool operator!=(const MivoEvent& other) const noexcept { return ! (*this == other); }

    static uint32_t clampTimestamp(int64_t t) noexcept
    {
        return static_cast<uint32_t>(juce::jlimit<int64_t>(0, timestampWriteMask, t));
    }

private:
    static uint8_t clampToByte(int v) noexcept { return static_cast<uint8_t>(juce::jlimit(0, 255, v)); }
    static int8_t clampToSignedByte(int v) noexcept { return static_cast<int8_t>(juce::jlimit(-128, 127, v)); }

    Type type = Type::Empty;
    uint8_t channel = 0;
    uint8_t number = 0;
    uint8_t value = 0;
    int8_t transpose = 0;
    int8_t gain = 0;
    int8_t semitones = 0;
    int8_t cents = 0;
    uint16_t eventId = 0;
    uint16_t startOffset = 0;
    uint32_t timestampWord = 0;
};

static_assert(sizeof(MivoEvent) == 16, "the event record is 128 bits without gaps");
static_assert(std::is_trivially_copyable<MivoEvent>::value, "events are copied as plain bytes");
} // namespace mivo
