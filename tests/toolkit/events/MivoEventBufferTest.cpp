/*
 * Checks the fixed-capacity event buffer: sorted insertion, filling from MIDI, raster alignment,
 * positional insertion, moving events between buffers, timestamp arithmetic, resorting and
 * iteration. The tests build small buffers of note-ons whose note number serves as a tag, so a
 * wrong order shows even among equal timestamps. Two rules recur: events with the same timestamp
 * stay in insertion order, and a full buffer stays at 256 events. Slots above the count are
 * inspected as well, since several operations must leave them empty.
 */
#include <gtest/gtest.h>

#include "toolkit/events/MivoEventBuffer.h"

#include <random>
#include <vector>

using mivo::MivoEvent;
using mivo::MivoEventBuffer;
using Type = MivoEvent::Type;

namespace
{
// The number identifies the event in later checks and the other fields stay constant. It has to
// stay within 0 to 127 to come back unchanged, which is why longer loops pass i % 128.
MivoEvent noteAt(int timestamp, int number = 60)
{
    MivoEvent e(Type::NoteOn, uint8_t(number), 100, 1);
    e.setTimestamp(timestamp);
    return e;
}

std::vector<int> timestampsOf(const MivoEventBuffer& b)
{
    std::vector<int> t;
    for (const auto& e : b)
        t.push_back(e.getTimestamp());
    return t;
}

std::vector<int> numbersOf(const MivoEventBuffer& b)
{
    std::vector<int> n;
    for (const auto& e : b)
        n.push_back(e.getNoteNumber());
    return n;
}

// Relies on getEventCopy reading any slot within the capacity, also those past the count, so
// events left behind by a removal are found here.
bool slotsAboveCountAreEmpty(const MivoEventBuffer& b)
{
    for (int i = b.getNumEvents(); i < MivoEventBuffer::capacity; ++i)
        if (b.getEventCopy(i) != MivoEvent())
            return false;
    return true;
}
} // namespace

TEST(MivoEventBuffer, AddEventKeepsTimestampOrderAndInsertionOrderOfEqualTimes)
{
    MivoEventBuffer b;
    b.addEvent(noteAt(10, 1));
    b.addEvent(noteAt(5, 2));
    b.addEvent(noteAt(10, 3));
    b.addEvent(noteAt(0, 4));

    EXPECT_EQ(timestampsOf(b), (std::vector<int> { 0, 5, 10, 10 }));
    EXPECT_EQ(numbersOf(b), (std::vector<int> { 4, 2, 1, 3 }));
}

TEST(MivoEventBuffer, RandomFillIsSortedAndStable)
{
    std::mt19937 rng(7);
    // Only 41 different times for 300 events, so many collide and the stability of the insertion
    // is really exercised.
    std::uniform_int_distribution<int> time(0, 40);
    MivoEventBuffer b;
    std::vector<std::pair<int, int>> reference; // (timestamp, insertion order)

    for (int i = 0; i < 300; ++i)
    {
        const int t = time(rng);
        b.addEvent(noteAt(t, i % 128));
        // The buffer accepts the first 256 events and drops the rest, so the reference stops there
        // too. A late event is dropped even if its time would sort before stored ones.
        if (i < 256)
            reference.emplace_back(t, i);
    }

    // A stable sort by time alone gives the order the buffer must reach by inserting one event at
    // a time.
    std::stable_sort(reference.begin(), reference.end(), [](auto& a, auto& c) { return a.first < c.first; });

    ASSERT_EQ(b.getNumEvents(), 256);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(b[i].getTimestamp(), reference[i].first);
        EXPECT_EQ(b[i].getNoteNumber(), reference[i].second % 128);
    }
}

TEST(MivoEventBuffer, FullBufferIgnoresFurtherEvents)
{
    MivoEventBuffer b;
    for (int i = 0; i < 256; ++i)
        b.addEvent(noteAt(100 + i));

    // A snapshot of the full buffer, to prove that the rejected events change nothing at all.
    MivoEventBuffer copy;
    copy.copyFrom(b);

    // Time 0 lies before every stored event, so a wrongly accepted one would shift the whole array
    // and show in the comparison.
    b.addEvent(noteAt(0, 1));
    b.addMidiMessage(juce::MidiMessage::noteOn(1, 1, (uint8_t) 1), 0);

    ASSERT_EQ(b.getNumEvents(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(b[i], copy[i]);
}

TEST(MivoEventBuffer, AddMidiMessageSetsTimestampEvenForUnknownKinds)
{
    MivoEventBuffer b;
    b.addMidiMessage(juce::MidiMessage::noteOn(2, 64, (uint8_t) 90), 40);
    // A MIDI clock has no event type of its own here. It still takes a slot as an Empty event at
    // sample 20, unlike in fillFromMidiBuffer, which leaves such messages out.
    b.addMidiMessage(juce::MidiMessage::midiClock(), 20);
    // The negative position is clamped to 0, which sorts this last-added event to the front.
    b.addMidiMessage(juce::MidiMessage::controllerEvent(1, 1, 1), -7);

    ASSERT_EQ(b.getNumEvents(), 3);
    EXPECT_EQ(b[0].getType(), Type::Controller);
    EXPECT_EQ(b[0].getTimestamp(), 0);
    EXPECT_EQ(b[1].getType(), Type::Empty);
    EXPECT_EQ(b[1].getTimestamp(), 20);
    EXPECT_EQ(b[2].getType(), Type::NoteOn);
    EXPECT_EQ(b[2].getChannel(), 2);
    EXPECT_EQ(b[2].getTimestamp(), 40);
}

TEST(MivoEventBuffer, FillFromMidiBufferDropsUnknownAndStopsAt256)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (uint8_t) 100), 3);
    midi.addEvent(juce::MidiMessage::midiClock(), 4);
    midi.addEvent(juce::MidiMessage::createSysExMessage("\x01\x02\x03", 3), 5);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 17);

    MivoEventBuffer b;
    // Three old events against two usable new ones: filling replaces the content, and slot 2 would
    // still hold an old event if the rest were not cleared.
    b.addEvent(noteAt(1, 99));
    b.addEvent(noteAt(2, 98));
    b.addEvent(noteAt(3, 97));
    b.fillFromMidiBuffer(midi);

    ASSERT_EQ(b.getNumEvents(), 2);
    EXPECT_EQ(b[0].getType(), Type::NoteOn);
    EXPECT_EQ(b[0].getTimestamp(), 3);
    EXPECT_EQ(b[1].getType(), Type::NoteOff);
    EXPECT_EQ(b[1].getTimestamp(), 17);
    EXPECT_TRUE(slotsAboveCountAreEmpty(b));

    // One event per sample from 0 to 299, so the last one kept, in slot 255, must carry timestamp
    // 255.
    juce::MidiBuffer many;
    for (int i = 0; i < 300; ++i)
        many.addEvent(juce::MidiMessage::controllerEvent(1, i % 128, 0), i);

    b.fillFromMidiBuffer(many);
    ASSERT_EQ(b.getNumEvents(), 256);
    EXPECT_EQ(b[255].getTimestamp(), 255);
}

TEST(MivoEventBuffer, MidiRoundTripThroughBuffer)
{
    juce::MidiBuffer in;
    in.addEvent(juce::MidiMessage::noteOn(3, 60, (uint8_t) 100), 0);
    in.addEvent(juce::MidiMessage::controllerEvent(3, 64, 127), 8);
    // 9000 is 70 * 128 + 40, so both 7-bit halves are non-zero and swapping or losing one changes
    // the bytes.
    in.addEvent(juce::MidiMessage::pitchWheel(3, 9000), 16);
    in.addEvent(juce::MidiMessage::noteOff(3, 60, (uint8_t) 0), 24);
    in.addEvent(juce::MidiMessage::programChange(3, 12), 32);

    MivoEventBuffer b;
    b.fillFromMidiBuffer(in);

    juce::MidiBuffer out;
    for (const auto& e : b)
        out.addEvent(e.toMidiMessage(), e.getTimestamp());

    // This must be an assertion that stops the test: the loop below advances the output iterator
    // once per input event without checking for its end.
    ASSERT_EQ(out.getNumEvents(), in.getNumEvents());
    auto o = out.begin();
    for (const auto metadata : in)
    {
        const auto expected = metadata.getMessage();
        const auto actual = (*o).getMessage();
        EXPECT_EQ((*o).samplePosition, metadata.samplePosition);
        EXPECT_TRUE(expected.getRawDataSize() == actual.getRawDataSize()
                    && std::memcmp(expected.getRawData(), actual.getRawData(), (size_t) expected.getRawDataSize()) == 0)
            << expected.getDescription() << " vs " << actual.getDescription();
        ++o;
    }
}

TEST(MivoEventBuffer, AlignToRaster)
{
    // The step is 8 and halves go down: 4 becomes 0 and 12 becomes 8, while 5 becomes 8. Rounding
    // 509 would give 512, which is outside the block, so the result is capped at 512 - 8 = 504.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 3, 0 }, { 4, 0 }, { 5, 8 }, { 7, 8 }, { 12, 8 }, { 13, 16 },
                                          { 509, 504 }, { 510, 504 }, { 511, 504 } };
    MivoEventBuffer b;
    for (auto [in, out] : cases)
    {
        auto e = noteAt(in);
        // Both flags share a word with the timestamp, so rewriting the time must not disturb them.
        e.setArtificialFlag();
        e.ignoreEvent(true);
        b.addEvent(e);
    }

    b.alignTimestampsToRaster(512);

    ASSERT_EQ(b.getNumEvents(), (int) std::size(cases));
    // The inputs ascend, so adding them does not reorder anything and slot i still belongs to case
    // i.
    for (int i = 0; i < b.getNumEvents(); ++i)
    {
        EXPECT_EQ(b[i].getTimestamp(), cases[i].second) << "from " << cases[i].first;
        EXPECT_TRUE(b[i].isArtificial());
        EXPECT_TRUE(b[i].isIgnored());
    }

    // A block shorter than the raster step never gives a negative timestamp.
    MivoEventBuffer tiny;
    tiny.addEvent(noteAt(3));
    // With a block size of 0 the cap of blockSize - 8 would be -8; the timestamp has to end at 0
    // instead.
    tiny.alignTimestampsToRaster(0);
    EXPECT_EQ(tiny[0].getTimestamp(), 0);
}

TEST(MivoEventBuffer, InsertAt)
{
    MivoEventBuffer b;
    b.insertAt(noteAt(0, 1), 17); // empty buffer: slot 0 whatever the position
    EXPECT_EQ(numbersOf(b), (std::vector<int> { 1 }));

    // Insertion goes by position and not by time. The numbers run from 1 to 2 1, then 2 1 3, then
    // 2 4 1 3.
    b.insertAt(noteAt(0, 2), 0);
    b.insertAt(noteAt(0, 3), 2);
    b.insertAt(noteAt(0, 4), 1);
    EXPECT_EQ(numbersOf(b), (std::vector<int> { 2, 4, 1, 3 }));

    // Out-of-range positions are clamped instead of writing past the array.
    b.insertAt(noteAt(0, 5), 1000);
    b.insertAt(noteAt(0, 6), -3);
    EXPECT_EQ(numbersOf(b), (std::vector<int> { 6, 2, 4, 1, 3, 5 }));

    MivoEventBuffer full;
    for (int i = 0; i < 256; ++i)
        full.addEvent(noteAt(i, i % 128));

    // Inserting at the front of a full buffer moves everything up one slot. The event with time
    // 255 falls out, and the one with time 254 takes the last slot.
    full.insertAt(noteAt(0, 100), 0);
    EXPECT_EQ(full.getNumEvents(), 256);
    EXPECT_EQ(full[0].getNoteNumber(), 100);
    EXPECT_EQ(full[255].getTimestamp(), 254); // the former last event is lost

    // On a full buffer the position is clamped to the last slot, 255, so the new event replaces
    // the one there.
    full.insertAt(noteAt(0, 101), 5000);
    EXPECT_EQ(full.getNumEvents(), 256);
    EXPECT_EQ(full[255].getNoteNumber(), 101);
    // Indices outside the array yield an empty event, both just past the end and below zero.
    EXPECT_EQ(full.getEventCopy(256), MivoEvent());
    EXPECT_EQ(full.getEventCopy(-1), MivoEvent());
}

TEST(MivoEventBuffer, ClearAndCopyFrom)
{
    MivoEventBuffer a, b;
    for (int i = 0; i < 5; ++i)
        a.addEvent(noteAt(i, i));
    b.addEvent(noteAt(9, 9));

    a.copyFrom(b);
    EXPECT_EQ(a.getNumEvents(), 1);
    EXPECT_EQ(a[0].getNoteNumber(), 9);
    EXPECT_EQ(a.getEventCopy(3).getNoteNumber(), 3); // slots above the count keep what they held

    // Clearing resets the slots as well as the count, whereas copyFrom above left slot 3
    // untouched.
    a.clear();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.getEventCopy(0), MivoEvent());
}

TEST(MivoEventBuffer, MoveEventsFromTimestamp)
{
    MivoEventBuffer source, target;
    for (int t : { 0, 8, 16, 16, 24 })
        source.addEvent(noteAt(t, t));
    target.addEvent(noteAt(20, 1));

    // The limit is inclusive: both events at 16 move. They are merged by time into the target, so
    // its own event at 20 ends up between 16 and 24.
    source.moveEventsFromTimestamp(target, 16);

    EXPECT_EQ(timestampsOf(source), (std::vector<int> { 0, 8 }));
    EXPECT_TRUE(slotsAboveCountAreEmpty(source));
    EXPECT_EQ(timestampsOf(target), (std::vector<int> { 16, 16, 20, 24 }));

    source.moveEventsFromTimestamp(target, 100); // nothing that late
    EXPECT_EQ(source.getNumEvents(), 2);
}

TEST(MivoEventBuffer, MoveEventsBeforeTimestamp)
{
    MivoEventBuffer source, target;
    for (int t : { 0, 8, 16, 24 })
        source.addEvent(noteAt(t, t));

    // The events that stay, 16 and 24, close up to slots 0 and 1, and the two slots freed behind
    // them are emptied.
    source.moveEventsBeforeTimestamp(target, 10);

    EXPECT_EQ(timestampsOf(source), (std::vector<int> { 16, 24 }));
    EXPECT_TRUE(slotsAboveCountAreEmpty(source));
    EXPECT_EQ(timestampsOf(target), (std::vector<int> { 0, 8 }));

    source.moveEventsBeforeTimestamp(target, 1000);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_TRUE(slotsAboveCountAreEmpty(source));
    EXPECT_EQ(target.getNumEvents(), 4);
}

TEST(MivoEventBuffer, TimestampArithmeticAndResort)
{
    MivoEventBuffer b;
    for (int t : { 5, 10, 200 })
        b.addEvent(noteAt(t));

    // Times stop at zero: 5 - 8 becomes 0, 10 - 8 is 2 and 200 - 8 is 192. The scaling below then
    // turns these into 0, 6 and 576.
    b.moveTimestampsBack(8);
    EXPECT_EQ(timestampsOf(b), (std::vector<int> { 0, 2, 192 }));

    b.scaleTimestamps(3);
    EXPECT_EQ(timestampsOf(b), (std::vector<int> { 0, 6, 576 }));

    // Writing through the index operator does not reorder the buffer, so sortByTimestamp has to
    // follow before the order can be relied on.
    b[0].setTimestamp(1000);
    b[2].setTimestamp(1);
    b.sortByTimestamp();
    EXPECT_EQ(timestampsOf(b), (std::vector<int> { 1, 6, 1000 }));

    MivoEventBuffer two;
    two.addEvent(noteAt(4, 1));
    two.addEvent(noteAt(4, 2));
    two.sortByTimestamp(); // equal: no swap
    EXPECT_EQ(numbersOf(two), (std::vector<int> { 1, 2 }));
    two[1].setTimestamp(0);
    two.sortByTimestamp();
    EXPECT_EQ(numbersOf(two), (std::vector<int> { 2, 1 }));
}

TEST(MivoEventBuffer, ResortingKeepsTheOrderOfEventsWithTheSameTimestamp)
{
    MivoEventBuffer b;

    for (int i = 0; i < 6; ++i)
        b.addEvent(noteAt(0, i + 1));

    b.addEvent(noteAt(10, 7));
    b.addEvent(noteAt(20, 8));

    // Two events moved in place, one of them onto the crowded sample.
    b[7].setTimestamp(0);
    b[2].setTimestamp(15);
    b.sortByTimestamp();

    EXPECT_EQ(timestampsOf(b), (std::vector<int> { 0, 0, 0, 0, 0, 0, 10, 15 }));
    EXPECT_EQ(numbersOf(b), (std::vector<int> { 1, 2, 4, 5, 6, 8, 7, 3 }));

    // A full buffer in reverse order comes out ascending, equal ones in their order.
    MivoEventBuffer full;

    // Appending with insertAt bypasses the sorting of addEvent. Times fall from 128 to 1 in pairs,
    // and each pair has numbers such as 0 and 1, or 126 and 127, so the strict number check below
    // holds after a stable sort.
    for (int i = 0; i < MivoEventBuffer::capacity; ++i)
        full.insertAt(noteAt(MivoEventBuffer::capacity / 2 - i / 2, i % 128), full.getNumEvents());

    full.sortByTimestamp();

    for (int i = 1; i < full.getNumEvents(); ++i)
    {
        ASSERT_LE(full[i - 1].getTimestamp(), full[i].getTimestamp());

        if (full[i - 1].getTimestamp() == full[i].getTimestamp())
            ASSERT_LT(full[i - 1].getNoteNumber(), full[i].getNoteNumber());
    }
}

TEST(MivoEventBuffer, IteratorSkipsIgnoredEventsWhenAsked)
{
    MivoEventBuffer b;
    for (int i = 0; i < 4; ++i)
    {
        auto e = noteAt(i * 8, i);
        e.ignoreEvent(i == 1);
        b.addEvent(e);
    }

    // Passing false returns ignored events too, so all four are counted; nextEvent below is called
    // without the argument and skips number 1.
    MivoEventBuffer::Iterator all(b);
    int count = 0;
    while (all.nextEventPointer(false) != nullptr)
        ++count;
    EXPECT_EQ(count, 4);

    MivoEventBuffer::ConstIterator it(b);
    MivoEvent e;
    int pos = -1;
    std::vector<int> seen;
    while (it.nextEvent(e, pos))
    {
        EXPECT_EQ(pos, e.getTimestamp());
        seen.push_back(e.getNoteNumber());
    }
    EXPECT_EQ(seen, (std::vector<int> { 0, 2, 3 }));

    // The count is read at every step: events added while walking are seen.
    MivoEventBuffer::Iterator growing(b);
    int walked = 0;
    while (auto* p = growing.nextEventPointer(true))
    {
        // The post-increment limits this to the first step; adding on every step would keep the
        // walk going until the buffer is full. Time 100 sorts behind the cursor's remaining
        // events, so the walk sees 0, 2, 3 and the new one.
        if (walked++ == 0)
            b.addEvent(noteAt(100, 50));
        (void) p;
    }
    EXPECT_EQ(walked, 4);
}
