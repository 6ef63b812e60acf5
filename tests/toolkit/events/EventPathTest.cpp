/*
 * Pushes 400 random notes through the event buffer and the id handler in 512-sample blocks and
 * follows them by id from note-on to note-off. A time-sorted sequence is cut into blocks; for each
 * one the buffer is refilled, aligned to the raster and then numbered by the handler in place. The
 * record of sounding ids lives outside the block loop, because a note of up to 3000 samples can
 * end several blocks after it began.
 */
#include <gtest/gtest.h>

#include "toolkit/events/EventIdHandler.h"

#include <map>
#include <random>
#include <set>
#include <vector>

using mivo::MivoEvent;
using mivo::MivoEventBuffer;

// A played sequence goes block by block through the controller's steps: host MIDI into the
// buffer, onto the raster, numbered. Every note-off must end a note that is sounding on its key.
TEST(EventPath, SequenceBlockByBlockPairsEveryNoteOff)
{
    constexpr int blockSize = 512;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> start(0, 40000), length(1, 3000), note(30, 90), channel(1, 4);

    juce::MidiMessageSequence sequence;
    int numNotes = 0;
    for (int i = 0; i < 400; ++i)
    {
        const int s = start(rng), ch = channel(rng), n = note(rng);
        sequence.addEvent(juce::MidiMessage::noteOn(ch, n, (uint8_t) 90), s);
        // A short note can have both ends on one raster step: samples 1 and 2 both go to 0. It
        // pairs up only if events with equal times keep their order.
        sequence.addEvent(juce::MidiMessage::noteOff(ch, n), s + length(rng));
        sequence.addEvent(juce::MidiMessage::controllerEvent(ch, 1, i & 127), s + 1);
        ++numNotes;
    }
    sequence.sort();

    MivoEventBuffer buffer;
    mivo::EventIdHandler handler(buffer);
    // Random notes may overlap on one channel and key, so a key holds a set of ids rather than a
    // single one.
    std::map<std::pair<int, int>, std::multiset<int>> sounding;
    std::set<int> usedIds;
    int numOns = 0, numOffs = 0, next = 0;

    for (int blockStart = 0; next < sequence.getNumEvents(); blockStart += blockSize)
    {
        juce::MidiBuffer midi;
        while (next < sequence.getNumEvents()
               && sequence.getEventPointer(next)->message.getTimeStamp() < blockStart + blockSize)
        {
            const auto& m = sequence.getEventPointer(next++)->message;
            // Buffer positions count from the block start: time 1030 in the block starting at 1024
            // becomes 6.
            midi.addEvent(m, int(m.getTimeStamp()) - blockStart);
        }

        buffer.fillFromMidiBuffer(midi);
        buffer.alignTimestampsToRaster(blockSize);
        handler.assignEventIds();

        int previous = 0;
        for (const auto& e : buffer)
        {
            ASSERT_EQ(e.getTimestamp() % 8, 0);
            ASSERT_LT(e.getTimestamp(), blockSize);
            ASSERT_GE(e.getTimestamp(), previous); // rounding keeps the order
            previous = e.getTimestamp();

            const auto key = std::make_pair(e.getChannel(), e.getNoteNumber());

            if (e.isNoteOn())
            {
                ++numOns;
                ASSERT_NE(e.getEventId(), 0);
                ASSERT_TRUE(usedIds.insert(e.getEventId()).second) << "id given twice";
                sounding[key].insert(e.getEventId());
            }
            else if (e.isNoteOff())
            {
                ++numOffs;
                ASSERT_FALSE(e.isIgnored());
                auto& ids = sounding[key];
                const auto found = ids.find(e.getEventId());
                ASSERT_NE(found, ids.end()) << "note-off " << e.getNoteNumber() << " on channel " << e.getChannel();
                ids.erase(found);
            }
        }
    }

    EXPECT_EQ(numOns, numNotes);
    EXPECT_EQ(numOffs, numNotes);
    for (const auto& [key, ids] : sounding)
        EXPECT_TRUE(ids.empty());
    EXPECT_EQ(handler.getNumOverlappingNoteOns(), 0);
}
