/*
 * Drives EventIdHandler with blocks of events and checks the ids it hands out, how note-offs find
 * their note-ons, and how choke messages reach listeners. Real notes go through the shared buffer
 * and assignEventIds, artificial ones through storeArtificialNoteOn and takeArtificialNoteOn, and
 * both draw ids from one counter. The handler keeps held notes between blocks, so the order of the
 * calls within a test decides the ids it expects. The choke tests need no events; they register
 * listeners and count the messages each receives.
 */
#include <gtest/gtest.h>

#include "toolkit/events/EventIdHandler.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using mivo::EventIdHandler;
using mivo::MivoEvent;
using mivo::MivoEventBuffer;
using Type = MivoEvent::Type;

namespace
{
// Only note-ons get a velocity, 100; every other type gets 0. The number and channel are cut to a
// byte, which lets tests pass values outside the MIDI range, such as note 200 or channel 255.
MivoEvent make(Type type, int number, int channel = 1, int timestamp = 0)
{
    MivoEvent e(type, uint8_t(number), type == Type::NoteOn ? 100 : 0, uint8_t(channel));
    e.setTimestamp(timestamp);
    return e;
}

// GoogleTest builds a new fixture for each test, so the id counter starts at 1 every time. The
// handler is constructed from the buffer, so the buffer has to stay declared before it.
struct EventIdHandlerTest : ::testing::Test
{
    MivoEventBuffer buffer;
    EventIdHandler handler { buffer };

    /** Runs one block of events through the handler and returns them as numbered. */
    std::vector<MivoEvent> block(std::initializer_list<MivoEvent> events)
    {
        // Only the buffer is emptied; the notes the handler holds survive, so a note-off in one
        // block can end a note-on from an earlier one. The result is a copy, which stays valid
        // when the next block reuses the buffer.
        buffer.clear();
        for (const auto& e : events)
            buffer.addEvent(e);
        handler.assignEventIds();
        return { buffer.begin(), buffer.end() };
    }
};
} // namespace

TEST_F(EventIdHandlerTest, NoteOffsTakeTheIdOfTheirNoteOn)
{
    auto b1 = block({ make(Type::NoteOn, 60, 1, 0), make(Type::NoteOn, 64, 1, 8), make(Type::Controller, 1, 1, 9) });
    EXPECT_EQ(b1[0].getEventId(), 1);
    EXPECT_EQ(b1[1].getEventId(), 2);
    EXPECT_EQ(b1[2].getEventId(), 0); // other types are left alone

    // The note-offs come in the reverse order of the note-ons, so the ids can only be right if
    // they are matched by note and not by position.
    auto b2 = block({ make(Type::NoteOff, 64), make(Type::NoteOff, 60) });
    EXPECT_EQ(b2[0].getEventId(), 2);
    EXPECT_EQ(b2[1].getEventId(), 1);
    EXPECT_FALSE(b2[0].isIgnored());
    EXPECT_FALSE(b2[1].isIgnored());

    // Same note on another channel is another key.
    auto b3 = block({ make(Type::NoteOn, 60, 2), make(Type::NoteOff, 60, 1) });
    EXPECT_EQ(b3[0].getEventId(), 3);
    EXPECT_TRUE(b3[1].isIgnored());
}

TEST_F(EventIdHandlerTest, OverlappingNotesAreFoundInTheOverlapStore)
{
    // The first note-on takes the table slot of its key, and the second finds it occupied and goes
    // to the overlap store, hence a count of 1 for two held notes.
    auto on = block({ make(Type::NoteOn, 60), make(Type::NoteOn, 60) });
    EXPECT_EQ(on[0].getEventId(), 1);
    EXPECT_EQ(on[1].getEventId(), 2);
    EXPECT_EQ(handler.getNumOverlappingNoteOns(), 1);

    // Equal notes end in the order they began: the first note-off gets id 1, the second id 2.
    auto off = block({ make(Type::NoteOff, 60), make(Type::NoteOff, 60) });
    EXPECT_EQ(off[0].getEventId(), 1);
    EXPECT_EQ(off[1].getEventId(), 2);
    EXPECT_EQ(handler.getNumOverlappingNoteOns(), 0);
}

TEST_F(EventIdHandlerTest, StrayNoteOffGetsFreshIdAndIsIgnored)
{
    // The stray note-off uses up id 1 from the common counter, which is why the note-on after it
    // in the same block gets 2.
    auto b = block({ make(Type::NoteOff, 61), make(Type::NoteOn, 61) });
    EXPECT_EQ(b[0].getEventId(), 1);
    EXPECT_TRUE(b[0].isIgnored());
    EXPECT_EQ(b[1].getEventId(), 2);
    EXPECT_FALSE(b[1].isIgnored());
}

TEST_F(EventIdHandlerTest, AllNotesOffKeepsHeldNotesFindable)
{
    block({ make(Type::NoteOn, 60), make(Type::NoteOn, 62) });
    // Neither note overlaps another, yet both are counted as overlapping afterwards: all-notes-off
    // moves held notes to that store, where late note-offs can still find them.
    block({ make(Type::AllNotesOff, 0) });
    EXPECT_EQ(handler.getNumOverlappingNoteOns(), 2);

    // A second all-notes-off adds nothing twice.
    block({ make(Type::AllNotesOff, 0) });
    EXPECT_EQ(handler.getNumOverlappingNoteOns(), 2);

    // Looking an id up leaves the note in place, so the real note-off for 62 below still finds it.
    EXPECT_EQ(handler.lookUpNoteOffId(make(Type::NoteOff, 62)), 2);

    auto b = block({ make(Type::NoteOff, 62), make(Type::NoteOff, 60) });
    EXPECT_EQ(b[0].getEventId(), 2);
    EXPECT_EQ(b[1].getEventId(), 1);
    EXPECT_FALSE(b[0].isIgnored());
    EXPECT_EQ(handler.getNumOverlappingNoteOns(), 0);
}

TEST_F(EventIdHandlerTest, NoteOffTakesTheTransposeOfItsNoteOn)
{
    auto on = make(Type::NoteOn, 60);
    on.setTransposeAmount(12);
    block({ on });

    // This note-off is made without a transpose, so the 12 can only come from the stored note-on.
    auto b = block({ make(Type::NoteOff, 60) });
    EXPECT_EQ(b[0].getTransposeAmount(), 12);
    EXPECT_EQ(b[0].getEventId(), 1);
}

TEST_F(EventIdHandlerTest, OverlapStoreCountsAtMost255)
{
    std::vector<MivoEvent> ons(200, make(Type::NoteOn, 60));
    // The two rounds play 400 note-ons on one key. One sits in the table and 399 would overlap,
    // but the store stops at 255. Ids are given out regardless, so the next one is 401.
    for (int round = 0; round < 2; ++round)
    {
        buffer.clear();
        for (const auto& e : ons)
            buffer.addEvent(e);
        handler.assignEventIds();
    }

    EXPECT_EQ(handler.getNumOverlappingNoteOns(), 255);
    EXPECT_EQ(handler.peekNextEventId(), 401);
}

TEST_F(EventIdHandlerTest, NoteNumbersAbove127StayInsideTheTables)
{
    // Script-made events may carry any byte as note number; none may index past the tables.
    auto b = block({ make(Type::NoteOn, 200, 1), make(Type::NoteOn, 255, 16), make(Type::NoteOn, 128, 0) });
    EXPECT_EQ(b[0].getEventId(), 1);
    EXPECT_EQ(b[1].getEventId(), 2);
    EXPECT_EQ(b[2].getEventId(), 3);

    EXPECT_EQ(handler.lookUpNoteOffId(make(Type::NoteOff, 255, 16)), 2);

    // Note 128 on channel 0 and note 200 on channel 1 would share the clamped slot; each still finds its own.
    auto off = block({ make(Type::NoteOff, 128, 0), make(Type::NoteOff, 255, 16), make(Type::NoteOff, 200, 1) });
    EXPECT_EQ(off[0].getEventId(), 3);
    EXPECT_EQ(off[1].getEventId(), 2);
    EXPECT_EQ(off[2].getEventId(), 1);
    EXPECT_FALSE(off[0].isIgnored() || off[1].isIgnored() || off[2].isIgnored());

    // A real note 127 keeps its table slot next to such notes.
    auto top = block({ make(Type::NoteOn, 230, 1), make(Type::NoteOn, 127, 1), make(Type::NoteOff, 127, 1) });
    EXPECT_EQ(top[2].getEventId(), top[1].getEventId());

    // The channels sit at the edges of the row calculation, channel & 15: 0 and 16 give row 0, 1
    // and 17 row 1, 15 and 255 row 15. Sharing a row does no harm here, as each note is looked up
    // right after it is stored.
    for (int channel : { 0, 1, 15, 16, 17, 255 })
    {
        auto artificial = make(Type::NoteOn, 250, channel);
        artificial.setArtificialFlag();
        // Storing writes the new id into the event passed in, which is what the check below
        // compares with.
        handler.storeArtificialNoteOn(artificial);

        auto artificialOff = make(Type::NoteOff, 250, channel);
        artificialOff.setArtificialFlag();
        EXPECT_EQ(handler.lookUpNoteOffId(artificialOff), artificial.getEventId()) << channel;
    }
}

TEST_F(EventIdHandlerTest, IdCounterWrapsTo1AndNeverGivesZero)
{
    // 65534 artificial note-ons take ids 1..65534; the next three are 65535, 1, 2.
    MivoEvent scratch = make(Type::NoteOn, 60);
    for (int i = 1; i <= 65534; ++i)
    {
        // Each round starts from a new event because storing puts an id into it. Taking the
        // note-on back straight away leaves no artificial notes behind when the counter wraps.
        scratch = make(Type::NoteOn, 60);
        handler.storeArtificialNoteOn(scratch);
        (void) handler.takeArtificialNoteOn(scratch.getEventId());
    }
    EXPECT_EQ(scratch.getEventId(), 65534);

    auto b = block({ make(Type::NoteOn, 1), make(Type::NoteOn, 2), make(Type::NoteOn, 3) });
    EXPECT_EQ(b[0].getEventId(), 65535);
    EXPECT_EQ(b[1].getEventId(), 1);
    EXPECT_EQ(b[2].getEventId(), 2);

    // The note that got the id after the wrap is found again, unlike an id of 0 ("none").
    EXPECT_EQ(handler.lookUpNoteOffId(make(Type::NoteOff, 2)), 1);
}

TEST_F(EventIdHandlerTest, AfterTheWrapThePeekNamesTheIdTheNextNoteGets)
{
    MivoEvent scratch;

    // One round more than in the test above, so that id 65535 is used up too and the counter
    // stands exactly at the wrap. The peek has to say 1 there, not 65536 or 0.
    for (int i = 1; i <= 65535; ++i)
    {
        scratch = make(Type::NoteOn, 60);
        handler.storeArtificialNoteOn(scratch);
        (void) handler.takeArtificialNoteOn(scratch.getEventId());
    }

    EXPECT_EQ(scratch.getEventId(), 65535);
    EXPECT_EQ(handler.peekNextEventId(), 1);

    scratch = make(Type::NoteOn, 61);
    handler.storeArtificialNoteOn(scratch);
    EXPECT_EQ(scratch.getEventId(), 1);
    EXPECT_EQ(handler.peekNextEventId(), 2);
}

// Scripts on several threads may end the same artificial note: each stored note-on is taken once.
TEST_F(EventIdHandlerTest, AnArtificialNoteOnIsTakenOnceWhenThreadsRaceForIt)
{
    // The ids run from 1 to 2000, well below the 16384 slots, so no stored note-on overwrites
    // another.
    constexpr int numNotes = 2000;
    std::vector<MivoEvent> stored;

    for (int i = 0; i < numNotes; ++i)
    {
        auto on = make(Type::NoteOn, i % 128, 1 + i % 16);
        on.setArtificialFlag();
        handler.storeArtificialNoteOn(on);
        stored.push_back(on);
    }

    std::atomic<int> taken { 0 }, wrong { 0 };

    // All threads walk the same list in the same order, so they keep meeting at the same slots.
    auto takeAll = [&] {
        for (const auto& on : stored)
        {
            const auto e = handler.takeArtificialNoteOn(on.getEventId());

            // An empty event means that the slot had already been emptied, so it is not counted as
            // taken.
            if (! e.isEmpty())
            {
                taken.fetch_add(1);

                // The whole event is compared, not just its id, so a note-on read half-changed by
                // another thread would show up as wrong.
                if (! (e == on))
                    wrong.fetch_add(1);
            }
        }
    };

    // The lambda captures the locals by reference, so all three threads must be joined before the
    // counters are read and before the test returns.
    std::thread a(takeAll), b(takeAll), c(takeAll);
    a.join();
    b.join();
    c.join();

    // Three threads make 6000 attempts in all, and exactly 2000 of them may succeed.
    EXPECT_EQ(taken.load(), numNotes);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(handler.hasArtificialNoteOn(stored.front().getEventId()));
}

TEST_F(EventIdHandlerTest, ArtificialNoteOns)
{
    auto on = make(Type::NoteOn, 64, 3);
    on.setArtificialFlag();
    handler.storeArtificialNoteOn(on);
    EXPECT_EQ(on.getEventId(), 1);
    EXPECT_TRUE(handler.hasArtificialNoteOn(1));
    EXPECT_TRUE(handler.hasArtificialNoteOn(1 + 16384)); // ids 16384 apart share a slot
    EXPECT_FALSE(handler.hasArtificialNoteOn(2));

    // Real and artificial note-ons share the counter.
    auto b = block({ make(Type::NoteOn, 10) });
    EXPECT_EQ(b[0].getEventId(), 2);

    auto off = make(Type::NoteOff, 64, 3);
    off.setArtificialFlag();
    // The note-off has no id yet, so it is found by note and channel. Once it carries an id of its
    // own, as with 77 below, that id is returned as it is, even though no note-on with it was
    // stored.
    EXPECT_EQ(handler.lookUpNoteOffId(off), 1);
    off.setEventId(77);
    EXPECT_EQ(handler.lookUpNoteOffId(off), 77);

    // Taking returns the stored event and empties its slot. A second take of the same id then
    // yields a default event, the sign for "nothing there".
    EXPECT_EQ(handler.takeArtificialNoteOn(1), on);
    EXPECT_FALSE(handler.hasArtificialNoteOn(1));
    EXPECT_EQ(handler.takeArtificialNoteOn(1), MivoEvent());
}

TEST_F(EventIdHandlerTest, TheArtificialTableStartsEmptyAndPreparingItKeepsWhatItHolds)
{
    // The ids 0 to numArtificialSlots - 1 reach every slot once, because ids share a slot only
    // when they lie a full table apart.
    for (int id = 0; id < EventIdHandler::numArtificialSlots; ++id)
        ASSERT_FALSE(handler.hasArtificialNoteOn(uint16_t(id))) << id;

    auto on = make(Type::NoteOn, 60, 2);
    on.setArtificialFlag();
    handler.storeArtificialNoteOn(on);

    // Called twice on purpose: repeated preparation has to leave a stored note-on untouched.
    handler.prepareTables();
    handler.prepareTables();

    EXPECT_TRUE(handler.hasArtificialNoteOn(on.getEventId()));
    EXPECT_EQ(handler.takeArtificialNoteOn(on.getEventId()), on);
    EXPECT_FALSE(handler.hasArtificialNoteOn(on.getEventId()));
}

// The note tables start as zero pages too: before anything plays every note of every channel
// answers "no note-on", and preparing them, before or after notes were kept, changes nothing
// that they hold.
TEST_F(EventIdHandlerTest, TheNoteTablesStartEmptyAndPreparingThemKeepsWhatTheyHold)
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        for (int note = 0; note < 128; ++note)
        {
            ASSERT_EQ(handler.lookUpNoteOffId(make(Type::NoteOff, note, channel)), 0) << channel << " " << note;
            ASSERT_EQ(handler.getLastArtificialNoteOnId(channel, note), 0) << channel << " " << note;
        }
    }

    // Each round uses its own buffer and handler, so the second one meets tables that were never
    // prepared before notes arrived.
    for (const bool prepareFirst : { true, false })
    {
        MivoEventBuffer events;
        EventIdHandler h { events };

        if (prepareFirst)
            h.prepareTables();

        const auto played = [&](std::initializer_list<MivoEvent> in) {
            events.clear();
            for (const auto& e : in)
                events.addEvent(e);
            h.assignEventIds();
            return std::vector<MivoEvent>(events.begin(), events.end());
        };

        // The keys take the first and the last corner of the table, note 0 on channel 1 and note
        // 127 on channel 16, and one in the middle.
        const auto ons = played({ make(Type::NoteOn, 0, 1), make(Type::NoteOn, 127, 16), make(Type::NoteOn, 64, 9) });
        auto artificial = make(Type::NoteOn, 30, 5);
        artificial.setArtificialFlag();
        h.storeArtificialNoteOn(artificial);

        h.prepareTables();

        EXPECT_EQ(h.getLastArtificialNoteOnId(5, 30), artificial.getEventId()) << prepareFirst;
        // The first two note-offs are swapped against their note-ons, so offs[0] belongs to ons[1]
        // and offs[1] to ons[0].
        const auto offs = played({ make(Type::NoteOff, 127, 16), make(Type::NoteOff, 0, 1), make(Type::NoteOff, 64, 9) });
        ASSERT_EQ(offs.size(), 3u);
        EXPECT_EQ(offs[0].getEventId(), ons[1].getEventId()) << prepareFirst;
        EXPECT_EQ(offs[1].getEventId(), ons[0].getEventId()) << prepareFirst;
        EXPECT_EQ(offs[2].getEventId(), ons[2].getEventId()) << prepareFirst;

        for (const auto& off : offs)
            EXPECT_FALSE(off.isIgnored()) << prepareFirst;

        // The table slots were freed: the same note-offs again find nothing.
        EXPECT_EQ(h.lookUpNoteOffId(make(Type::NoteOff, 64, 9)), 0) << prepareFirst;
    }
}

TEST_F(EventIdHandlerTest, ArtificialLookUpOnChannel16ReadsRowZero)
{
    auto on = make(Type::NoteOn, 50, 0); // channel & 15 == 0
    on.setArtificialFlag();
    handler.storeArtificialNoteOn(on);

    // 16 & 15 is 0, so this note-off reads the row that the note-on on channel 0 was stored in and
    // finds its id.
    auto off = make(Type::NoteOff, 50, 16);
    off.setArtificialFlag();
    EXPECT_EQ(handler.lookUpNoteOffId(off), on.getEventId());
}

TEST_F(EventIdHandlerTest, RealLookUpClampsTheChannelRowAndRemovesNothing)
{
    // Real notes use another row rule than artificial ones: the channel less one, held between 0
    // and 15. Channels 0 and 1 therefore meet in row 0, and 16 and 20 in row 15.
    block({ make(Type::NoteOn, 70, 0), make(Type::NoteOn, 71, 20) });

    EXPECT_EQ(handler.lookUpNoteOffId(make(Type::NoteOff, 70, 1)), 1); // channel 0 uses row 0
    EXPECT_EQ(handler.lookUpNoteOffId(make(Type::NoteOff, 71, 16)), 2); // channels above 16 use row 15
    EXPECT_EQ(handler.lookUpNoteOffId(make(Type::NoteOff, 72, 1)), 0);
    // Repeats the first look-up; getting 1 again shows that it did not remove the note.
    EXPECT_EQ(handler.lookUpNoteOffId(make(Type::NoteOff, 70, 1)), 1);
}

namespace
{
// Counts the choke messages it receives. Its group is fixed when it is built, before any test
// registers it.
struct TestChokeListener : EventIdHandler::ChokeListener
{
    explicit TestChokeListener(int group) { setChokeGroup(group); }
    void chokeMessageSent() override { ++numChokes; }
    int numChokes = 0;
};
} // namespace

TEST(EventIdHandlerChoke, BroadcastReachesOtherMembersOfTheGroupOnly)
{
    MivoEventBuffer buffer;
    EventIdHandler handler(buffer);

    TestChokeListener a(3), b(3), c(4), none(0), noneToo(0);
    for (auto* l : { &a, &b, &c, &none, &noneToo })
        handler.registerChokeListener(l);
    handler.registerChokeListener(&a); // no second entry
    EXPECT_EQ(handler.getNumChokeListeners(), 5);

    handler.broadcastChoke(a);
    EXPECT_EQ(a.numChokes, 0);
    EXPECT_EQ(b.numChokes, 1);
    EXPECT_EQ(c.numChokes, 0);

    // Group 0 stands for no group, so two listeners that both have 0 do not choke each other.
    handler.broadcastChoke(none);
    EXPECT_EQ(noneToo.numChokes, 0);

    // Once b is deregistered, the next broadcast to group 3 leaves its count at 1.
    handler.deregisterChokeListener(&b);
    handler.broadcastChoke(a);
    EXPECT_EQ(b.numChokes, 1);
    EXPECT_EQ(handler.getNumChokeListeners(), 4);
}

TEST(EventIdHandlerChoke, DeadListenersAreSkippedAndDropped)
{
    MivoEventBuffer buffer;
    EventIdHandler handler(buffer);

    TestChokeListener source(2), survivor(2);
    // Held on the heap so that it can be destroyed while the handler still has it registered.
    auto doomed = std::make_unique<TestChokeListener>(2);

    handler.registerChokeListener(&source);
    handler.registerChokeListener(doomed.get());
    handler.registerChokeListener(&survivor);
    doomed.reset();

    // The dead listener was registered between the source and the survivor, so the broadcast must
    // skip it and carry on, not stop there.
    handler.broadcastChoke(source);
    EXPECT_EQ(survivor.numChokes, 1);

    TestChokeListener late(2);
    handler.registerChokeListener(&late);
    // Four listeners were registered in all; the three left are source, survivor and late.
    EXPECT_EQ(handler.getNumChokeListeners(), 3);
}
