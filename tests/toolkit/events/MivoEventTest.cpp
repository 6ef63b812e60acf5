/*
 * Checks the 16-byte event record: its exact memory layout, conversion from and to JUCE MIDI
 * messages, the limits of the setters, the factory functions and the pitch arithmetic. Much of it
 * turns on the last 32-bit word, which holds the timestamp together with the artificial and
 * ignored flags, so time changes are checked for their effect on the flags and the other way
 * round. Conversion is not symmetric for every message, and the expected tables record where it
 * differs.
 */
#include <gtest/gtest.h>

#include "toolkit/events/MivoEvent.h"

#include <vector>

using mivo::MivoEvent;
using Type = MivoEvent::Type;

namespace
{
// Copies the raw bytes into a vector, so that one comparison covers both the length and the
// content of a message.
std::vector<uint8_t> bytesOf(const juce::MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}
} // namespace

TEST(MivoEvent, DefaultIsAllZeroEmptyEvent)
{
    MivoEvent e;
    uint8_t raw[16];
    // Copying the object out as bytes also covers fields that have no getter in this test. The
    // record must be at least 16 bytes long for this read.
    std::memcpy(raw, &e, sizeof(raw));

    for (auto b : raw)
        EXPECT_EQ(b, 0);

    EXPECT_TRUE(e.isEmpty());
    EXPECT_STREQ(e.getTypeString(), "Empty");
}

TEST(MivoEvent, FieldLayoutIsThePackedRecord)
{
    MivoEvent e(Type::NoteOn, 60, 100, 3);
    e.setTransposeAmount(-2);
    e.setGain(-6);
    e.setCoarseDetune(1);
    e.setFineDetune(-50);
    e.setEventId(0x1234);
    e.setStartOffset(0x5678);
    e.setTimestamp(0x0ABCDEF);
    e.setArtificialFlag();

    // Multi-byte fields are little-endian: id 0x1234 is stored as 34 12. The time 0x00ABCDEF gives
    // EF CD AB 00, and the artificial flag sets the top bit of the word, turning the last byte
    // into 0x80. Negative values are two's complement, so -2 is 0xFE.
    const uint8_t expected[16] = { 1, 3, 60, 100, uint8_t(-2), uint8_t(-6), 1, uint8_t(-50),
                                   0x34, 0x12, 0x78, 0x56, 0xEF, 0xCD, 0xAB, 0x80 };
    uint8_t raw[16];
    std::memcpy(raw, &e, sizeof(raw));

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(raw[i], expected[i]) << "byte " << i;
}

TEST(MivoEvent, ConversionFromMidi)
{
    struct Case
    {
        juce::MidiMessage message;
        Type type;
        int channel, number, value;
    };

    // Pitch wheel 0x2345 splits into 7-bit halves, low 0x45 and high 0x46. Channel pressure has
    // one data byte, which fills both number and value. Controllers 120 and 123 remain plain
    // Controller events, and unsupported messages give an Empty event with channel 0.
    const Case cases[] = {
        { juce::MidiMessage::noteOn(1, 60, (uint8_t) 100), Type::NoteOn, 1, 60, 100 },
        { juce::MidiMessage(0x92, 64, 0), Type::NoteOff, 3, 64, 0 }, // note-on with velocity 0
        { juce::MidiMessage::noteOff(16, 10, (uint8_t) 40), Type::NoteOff, 16, 10, 40 },
        { juce::MidiMessage::controllerEvent(2, 7, 99), Type::Controller, 2, 7, 99 },
        { juce::MidiMessage::controllerEvent(1, 123, 0), Type::Controller, 1, 123, 0 },
        { juce::MidiMessage::controllerEvent(1, 120, 0), Type::Controller, 1, 120, 0 },
        { juce::MidiMessage::pitchWheel(5, 0x2345), Type::PitchBend, 5, 0x45, 0x46 },
        { juce::MidiMessage::channelPressureChange(1, 90), Type::Aftertouch, 1, 90, 90 },
        { juce::MidiMessage::aftertouchChange(4, 61, 33), Type::Aftertouch, 4, 61, 33 },
        { juce::MidiMessage::programChange(9, 42), Type::ProgramChange, 9, 42, 0 },
        { juce::MidiMessage::midiStart(), Type::Empty, 0, 0, 0 },
        { juce::MidiMessage::songPositionPointer(100), Type::Empty, 0, 0, 0 },
        { juce::MidiMessage::createSysExMessage("\x01\x02", 2), Type::Empty, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message.getDescription().toStdString());
        const MivoEvent e(c.message);
        EXPECT_EQ(e.getType(), c.type);
        EXPECT_EQ(e.getChannel(), c.channel);
        EXPECT_EQ(e.getNoteNumber(), c.number);
        EXPECT_EQ(e.getVelocity(), c.value);
        EXPECT_FALSE(e.isArtificial());
        EXPECT_FALSE(e.isIgnored());
    }
}

TEST(MivoEvent, PitchBendValueComesBackWhole)
{
    const MivoEvent e(juce::MidiMessage::pitchWheel(1, 0x2345));
    // The halves are joined again: 0x46 * 128 + 0x45 = 0x2345.
    EXPECT_EQ(e.getPitchBendValue(), 0x2345);
    EXPECT_EQ(e.getControllerNumber(), 128);
    EXPECT_EQ(bytesOf(e.toMidiMessage()), bytesOf(juce::MidiMessage::pitchWheel(1, 0x2345)));
}

TEST(MivoEvent, TimestampFromMidiIsTruncatedAndClamped)
{
    // The fraction is cut off, so 12.9 gives 12. 5.0e9 saturates at 0x3FFFFFFF when written and
    // reads back as 0x0FFFFFFF. NaN must be caught before the conversion, since casting it to an
    // integer is undefined in C++.
    const std::pair<double, int> cases[] = { { 12.9, 12 }, { -3.0, 0 }, { 0.0, 0 },
                                             { 5.0e9, 0x3FFFFFFF & 0x0FFFFFFF }, { std::nan(""), 0 } };

    for (auto [time, expected] : cases)
    {
        auto m = juce::MidiMessage::noteOn(1, 60, (uint8_t) 1);
        m.setTimeStamp(time);
        const MivoEvent e(m);
        SCOPED_TRACE(time);
        EXPECT_EQ(e.getTimestamp(), expected);
        EXPECT_FALSE(e.isIgnored());
        EXPECT_FALSE(e.isArtificial());
    }

    // An unknown message keeps a zero timestamp.
    auto sys = juce::MidiMessage::midiStop();
    sys.setTimeStamp(100.0);
    EXPECT_EQ(MivoEvent(sys), MivoEvent());
}

TEST(MivoEvent, ConversionToMidi)
{
    struct Case
    {
        MivoEvent event;
        std::vector<uint8_t> bytes;
    };

    MivoEvent transposed(Type::NoteOn, 60, 100, 1);
    transposed.setTransposeAmount(-12);

    MivoEvent transposedOff(Type::NoteOff, 60, 0, 2);
    transposedOff.setTransposeAmount(5);

    MivoEvent transposedOutOfRange(Type::NoteOn, 120, 90, 1);
    transposedOutOfRange.setTransposeAmount(24);

    // The transpose amount is added to the note on output. Channel pressure comes out as
    // polyphonic aftertouch (0xA0), because the event has one type for both. AllNotesOff becomes
    // controller 123 (0x7B) with the channel limited to 1 to 16, so 40 is sent as 16. Types with
    // no MIDI form give an empty SysEx, F0 F7.
    const Case cases[] = {
        { transposed, { 0x90, 48, 100 } },
        { transposedOff, { 0x81, 65, 0 } },
        { transposedOutOfRange, { 0x90, 127, 90 } }, // stays at the top key instead of wrapping to 16
        { MivoEvent(Type::Controller, 74, 12, 16), { 0xBF, 74, 12 } },
        { MivoEvent(juce::MidiMessage::channelPressureChange(1, 90)), { 0xA0, 90, 90 } },
        { MivoEvent(Type::AllNotesOff, 0, 0, 0), { 0xB0, 0x7B, 0x00 } },
        { MivoEvent(Type::AllNotesOff, 0, 0, 3), { 0xB2, 0x7B, 0x00 } },
        { MivoEvent(Type::AllNotesOff, 0, 0, 40), { 0xBF, 0x7B, 0x00 } },
        { MivoEvent(Type::ProgramChange, 42, 0, 9), { 0xC8, 42 } },
        { MivoEvent(Type::ProgramChange, 5, 1, 1), { 0xC0, 5 } }, // (1 << 7) + 5 keeps its low 7 bits
        { MivoEvent(Type::Controller, 1, 2, 0), { 0xB0, 1, 2 } },  // channel 0 is clamped to 1
        { MivoEvent(Type::TimerEvent, 0, 0, 1), { 0xF0, 0xF7 } },
        { MivoEvent(), { 0xF0, 0xF7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.event.getTypeString());
        EXPECT_EQ(bytesOf(c.event.toMidiMessage()), c.bytes);
    }
}

TEST(MivoEvent, TimestampWrittenWith30BitsReadWith28)
{
    MivoEvent e(Type::NoteOn, 60, 100, 1);
    e.setArtificialFlag();
    e.ignoreEvent(true);

    // 300000000 needs 29 bits. It is stored whole, but the getter keeps 28 bits and returns
    // 300000000 - 268435456 = 31564544, so only times below 2^28 read back unchanged.
    e.setTimestamp(300000000);
    EXPECT_EQ(e.getRawTimestampWord() & MivoEvent::timestampWriteMask, 300000000u);
    EXPECT_EQ(e.getTimestamp(), 300000000 & 0x0FFFFFFF);

    // Too large a value saturates at the write mask instead of spilling into the flag bits above
    // it.
    e.setTimestamp(int64_t(1) << 40);
    EXPECT_EQ(e.getRawTimestampWord() & MivoEvent::timestampWriteMask, 0x3FFFFFFFu);

    e.setTimestamp(-5);
    EXPECT_EQ(e.getTimestamp(), 0);

    e.setTimestamp(4);
    // 4 - 10 would be negative and stops at 0, so the next addition starts from 0 and gives 20,
    // not 14.
    e.addToTimestamp(-10);
    EXPECT_EQ(e.getTimestamp(), 0);

    e.addToTimestamp(20);
    EXPECT_EQ(e.getTimestamp(), 20);

    // Both flags were set before all these writes and must have survived each of them.
    EXPECT_TRUE(e.isArtificial());
    EXPECT_TRUE(e.isIgnored());

    e.ignoreEvent(false);
    EXPECT_FALSE(e.isIgnored());
    EXPECT_TRUE(e.isArtificial());
}

TEST(MivoEvent, SettersClamp)
{
    MivoEvent e(Type::NoteOn, 0, 0, 1);

    e.setNoteNumber(200);
    EXPECT_EQ(e.getNoteNumber(), 127);
    e.setNoteNumber(64);
    EXPECT_EQ(e.getNoteNumber(), 64);
    // The cut to one byte comes before the limit of 127: 266 becomes 10, whereas 200 fits in a
    // byte and is limited to 127.
    e.setNoteNumber(256 + 10); // taken as an unsigned byte
    EXPECT_EQ(e.getNoteNumber(), 10);

    e.setGain(50);
    EXPECT_EQ(e.getGain(), 36);
    // -100 is the lower end of the gain range and means true silence: the factor is exactly 0, not
    // the small value the decibel formula would give.
    e.setGain(-120);
    EXPECT_EQ(e.getGain(), -100);
    EXPECT_EQ(e.getGainFactor(), 0.0f);

    // Pitch bend is a 14-bit value, so anything larger stops at 0x3FFF.
    e.setPitchBendValue(0x7FFFF);
    EXPECT_EQ(e.getPitchBendValue(), 0x3FFF);

    e.setTransposeAmount(500);
    EXPECT_EQ(e.getTransposeAmount(), 127);
}

TEST(MivoEvent, MadeEvents)
{
    const auto timer = MivoEvent::createTimerEvent(3, 77);
    EXPECT_EQ(timer.getType(), Type::TimerEvent);
    EXPECT_EQ(timer.getChannel(), 3);
    EXPECT_EQ(timer.getTimestamp(), 77);
    EXPECT_TRUE(timer.isArtificial());

    // The requested gain of 80 is limited to 36, as in setGain. The fade refers to its note by
    // event id and carries timestamp 0 until one is set.
    const auto fade = MivoEvent::createVolumeFade(42, 1000, 80);
    EXPECT_EQ(fade.getType(), Type::VolumeFade);
    EXPECT_EQ(fade.getChannel(), 1);
    EXPECT_EQ(fade.getEventId(), 42);
    EXPECT_EQ(fade.getFadeTime(), 1000);
    EXPECT_EQ(fade.getGain(), 36);
    EXPECT_EQ(fade.getTimestamp(), 0);
    EXPECT_TRUE(fade.isArtificial());

    const auto pitch = MivoEvent::createPitchFade(7, 250, -12, 30);
    EXPECT_EQ(pitch.getType(), Type::PitchFade);
    EXPECT_EQ(pitch.getEventId(), 7);
    EXPECT_EQ(pitch.getFadeTime(), 250);
    EXPECT_EQ(pitch.getCoarseDetune(), -12);
    EXPECT_EQ(pitch.getFineDetune(), 30);
    EXPECT_EQ(pitch.getGain(), 0);
    EXPECT_TRUE(pitch.isArtificial());
}

TEST(MivoEvent, PitchAndFrequency)
{
    MivoEvent e(Type::NoteOn, 69, 100, 1);
    EXPECT_EQ(e.getPitchFactor(), 1.0);
    EXPECT_DOUBLE_EQ(e.getFrequency(), 440.0);

    e.setTransposeAmount(12);
    EXPECT_DOUBLE_EQ(e.getFrequency(), 880.0);

    // Transposing by 12 stays in force here, yet the pitch factor is 0.5: it reflects detune only.
    // The frequency uses both, 440 * 2 * 0.5 = 440.
    e.setCoarseDetune(-12);
    EXPECT_DOUBLE_EQ(e.getPitchFactor(), 0.5);
    EXPECT_DOUBLE_EQ(e.getFrequency(), 440.0);

    e.setCoarseDetune(0);
    // Fine detune counts in cents, so 100 equals one semitone.
    e.setFineDetune(100);
    EXPECT_DOUBLE_EQ(e.getPitchFactor(), std::pow(2.0, 1.0 / 12.0));
}

TEST(MivoEvent, ControllerNumberAndNames)
{
    // Pitch bend and aftertouch report 128 and 129, just above the MIDI controller range of 0 to
    // 127, and the stored number 5 is disregarded.
    EXPECT_EQ(MivoEvent(Type::PitchBend, 5, 0, 1).getControllerNumber(), 128);
    EXPECT_EQ(MivoEvent(Type::Aftertouch, 5, 0, 1).getControllerNumber(), 129);
    EXPECT_EQ(MivoEvent(Type::Controller, 5, 0, 1).getControllerNumber(), 5);

    // The position of each name is the numeric value of its type, so inserting or reordering types
    // breaks this list. Values from 14 upwards have no name.
    const char* names[] = { "Empty", "NoteOn", "NoteOff", "Controller", "PitchBend", "Aftertouch",
                            "AllNotesOff", "SongPosition", "MidiStart", "MidiStop", "VolumeFade",
                            "PitchFade", "TimerEvent", "ProgramChange" };

    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(MivoEvent::getTypeString(static_cast<Type>(i)), names[i]);

    EXPECT_STREQ(MivoEvent::getTypeString(static_cast<Type>(14)), "Undefined");
    EXPECT_STREQ(MivoEvent::getTypeString(static_cast<Type>(255)), "Undefined");
}

TEST(MivoEvent, EqualityIsBitwiseIncludingFlags)
{
    MivoEvent a(Type::NoteOn, 60, 100, 1);
    MivoEvent b = a;
    EXPECT_EQ(a, b);

    b.ignoreEvent(true);
    EXPECT_NE(a, b);

    // Clearing the flag first makes the timestamp the only difference left in the next comparison.
    b.ignoreEvent(false);
    b.setTimestamp(1);
    EXPECT_NE(a, b);

    MivoEvent c(Type::NoteOff, 1, 2, 3);
    // Copies are taken before the exchange, since afterwards neither object holds its own former
    // value.
    const MivoEvent aCopy = a, cCopy = c;
    a.exchangeWith(c);
    EXPECT_EQ(a, cCopy);
    EXPECT_EQ(c, aCopy);
}
