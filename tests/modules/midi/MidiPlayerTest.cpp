/*
 * Exercises the MIDI player through its public calls: attributes, block rendering, transport,
 * recording, undo, saving, clock sync and two-thread use. Each test builds its own PlayerRig, adds
 * a sequence made from a generated MIDI file, starts the player and then looks at the events that
 * a rendered block returns or schedules. Note-offs beyond the block go to the future events of the
 * synth's MIDI chain, so several tests read or empty that store between blocks. Recording runs the
 * other way: incoming events are queued against the position of the current block, and
 * applyOverdubEvents merges them into the sequence. The expected numbers rest on 960 ticks and
 * 22050 samples per quarter, so a 4/4 bar is 3840 ticks or 88200 samples.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/midi/MidiTestFiles.h"
#include "modules/midi/PlayerRig.h"
#include "toolkit/time/TempoTable.h"

#include <map>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double rate = PlayerRig::rate;
constexpr int blockSize = PlayerRig::blockSize;

juce::Array<MivoEvent> ofType(const MivoEventBuffer& b, MivoEvent::Type t)
{
    juce::Array<MivoEvent> found;

    for (const auto& e : b)
        if (e.getType() == t)
            found.add(e);

    return found;
}

/** One bar of 4/4 with a controller at 0 and the notes. */
juce::MidiFile barWithController(std::initializer_list<std::array<int, 3>> notes)
{
    // The note track is copied because the file gives out its tracks as const. JUCE inserts an
    // event behind those with the same timestamp, so the controller at 0 follows a note-on at 0.
    auto file = makeNoteFile(notes, 3840.0);
    juce::MidiMessageSequence cc(*file.getTrack(0));
    cc.addEvent(juce::MidiMessage::controllerEvent(1, 1, 90).withTimeStamp(0));
    cc.updateMatchedPairs();
    juce::MidiFile out;
    out.setTicksPerQuarterNote(960);
    out.addTrack(cc);
    return out;
}

// Counts without building a list, so it can run while a RealtimeGuard is active; ofType fills a
// juce::Array, which allocates.
int countOf(const MivoEventBuffer& b, MivoEvent::Type t)
{
    int n = 0;

    for (const auto& e : b)
        n += e.getType() == t ? 1 : 0;

    return n;
}

// Writes each callback down as text so that a whole history can be compared in one string. A
// playback change becomes "timestamp:state", and the states appear as 0 for Stop, 1 for Play and 2
// for Record, so "8:1" is a play at sample 8.
struct PlayerListener : public MidiPlayer::PlaybackListener, public MidiPlayer::SequenceListener
{
    void playbackChanged(int timestamp, MidiPlayer::PlayState s) override { changes.add(juce::String(timestamp) + ":" + juce::String((int) s)); }
    void sequenceLoaded(MivoMidiSequence::Ptr s) override { loaded.add(s->getId().toString()); }
    void sequencesCleared() override { loaded.add("cleared"); }

    juce::StringArray changes, loaded;
};
} // namespace

// Pins the names and order of the attributes as well as their limits. The parameter index is the
// position in that list, so moving an entry changes what an index addresses.
TEST(MidiPlayer, IsAMidiProcessorTypeWithItsSevenAttributes)
{
    PlayerRig rig;
    auto* p = rig.player;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getType().toString(), "MidiPlayer");
    EXPECT_EQ(p->getName(), "MIDI Player");
    EXPECT_EQ(p->getDescription(), "A player for MIDI sequences.");
    EXPECT_TRUE(p->processesWholeBlock());

    juce::StringArray names;
    for (int i = 0; i < p->getNumParameters(); ++i)
        names.add(p->getIdentifierForParameterIndex(i).toString());
    EXPECT_EQ(names.joinIntoString(","), "CurrentPosition,CurrentSequence,CurrentTrack,LoopEnabled,LoopStart,LoopEnd,PlaybackSpeed");

    // Two sequences must exist before the cases run, because CurrentSequence is limited by their
    // number: a request for 9 reads back as 2.
    rig.add(makeNoteFile({ { 60, 0, 480 } }, 3840.0), "A");
    rig.add(makeNoteFile({ { 62, 0, 480 } }, 3840.0), "B");

    struct Case
    {
        int index;
        float value, readBack;
    };

    // CurrentSequence and CurrentTrack count from one. For the sequence 0 means none, while a
    // track below the range becomes 1. The rows run in order on one player, and the speed row with
    // 0 must stay the last one for that attribute, since the NaN check below expects its 0.01 to
    // be still in place.
    const Case cases[] = {
        { MidiPlayer::PlaybackSpeed, 100.0f, 16.0f },
        { MidiPlayer::PlaybackSpeed, 0.0f, 0.01f },
        { MidiPlayer::CurrentSequence, 0.0f, 0.0f },  // no sequence
        { MidiPlayer::CurrentSequence, 9.0f, 2.0f },  // the last one
        { MidiPlayer::CurrentTrack, -4.0f, 1.0f },
        { MidiPlayer::LoopEnabled, 0.2f, 0.0f },
        { MidiPlayer::LoopStart, -1.0f, 0.0f },
        { MidiPlayer::LoopEnd, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        p->setAttribute(c.index, c.value, juce::dontSendNotification);
        EXPECT_FLOAT_EQ(p->getAttribute(c.index), c.readBack) << c.index << " " << c.value;
    }

    p->setAttribute(MidiPlayer::PlaybackSpeed, std::numeric_limits<float>::quiet_NaN(), juce::dontSendNotification);
    EXPECT_FLOAT_EQ(p->getAttribute(MidiPlayer::PlaybackSpeed), 0.01f) << "NaN changes nothing";
}

// Follows one note through a start in the middle of a block: the note-on lands in the block and
// the matching note-off waits in the chain's future events under the same event id.
TEST(MidiPlayer, PlaysNotesAtTheirSampleOffsetsWithFreshIds)
{
    PlayerRig rig;
    rig.add(barWithController({ { 60, 0, 480 } }));
    EXPECT_DOUBLE_EQ(rig.player->getTicksPerSample(), 960.0 / 22050.0);

    ASSERT_TRUE(rig.player->play(100));
    // Peeked after the start and before the block, since rendering the note-on takes this id.
    const uint16_t nextId = rig.mc.getEventIdHandler().peekNextEventId();
    const auto b = rig.block();

    const auto on = ofType(b, MivoEvent::Type::NoteOn);
    ASSERT_EQ(on.size(), 1);
    EXPECT_EQ(on[0].getTimestamp(), 100);
    EXPECT_EQ(on[0].getChannel(), 1);
    EXPECT_TRUE(on[0].isArtificial());
    EXPECT_EQ(on[0].getEventId(), nextId);
    EXPECT_EQ(ofType(b, MivoEvent::Type::Controller).size(), 1);
    EXPECT_EQ(ofType(b, MivoEvent::Type::NoteOff).size(), 0) << "the note-off lies beyond the block";

    const auto& future = rig.synth->getMidiChain()->getFutureEvents();
    ASSERT_EQ(future.getNumEvents(), 1);
    EXPECT_TRUE(future[0].isNoteOff());
    EXPECT_EQ(future[0].getEventId(), nextId);
    // The note-off at tick 480 is 480 * 22050 / 960 = 11025 samples from the start of the
    // sequence. The 100 samples of delayed start are not part of this number.
    EXPECT_EQ(future[0].getTimestamp(), 11025);

    // Only the samples after the start move the position: a block of 512 less 100 leaves 412, and
    // 412 / 88200 of the bar is 0.00467121.
    EXPECT_NEAR(rig.player->getPlaybackPosition(), 0.00467121, 1.0e-7);
}

// Bypassing silences the notes but not the rest of the sequence. The controller and the note-on
// share tick 0, so both are due in the same block and only the event type decides.
TEST(MidiPlayer, BypassedPlayerSendsControllersButNoNotes)
{
    PlayerRig rig;
    rig.add(barWithController({ { 60, 0, 100 } }));
    rig.player->setBypassed(true);
    rig.player->play(0);

    const auto b = rig.block();
    EXPECT_EQ(ofType(b, MivoEvent::Type::Controller).size(), 1);
    EXPECT_EQ(ofType(b, MivoEvent::Type::NoteOn).size(), 0);
}

TEST(MidiPlayer, NoteOffNeverPrecedesItsNoteOn)
{
    // At half speed a short note after a delayed start would end before it begins.
    PlayerRig rig;
    // At half speed a tick lasts about 45.9 samples. The note-on at tick 5 falls near 229, or 429
    // with the delay of 200, while the note-off at tick 7 falls near 321 without it. Both are
    // inside the block, so the player itself has to move the note-off behind its note-on.
    rig.add(makeNoteFile({ { 60, 5, 7 } }, 3840.0));
    rig.player->setAttribute(MidiPlayer::PlaybackSpeed, 0.5f, juce::dontSendNotification);
    rig.player->play(200);

    const auto b = rig.block();
    const auto on = ofType(b, MivoEvent::Type::NoteOn);
    const auto off = ofType(b, MivoEvent::Type::NoteOff);
    ASSERT_EQ(on.size(), 1);
    ASSERT_EQ(off.size(), 1);
    EXPECT_GT(off[0].getTimestamp(), on[0].getTimestamp());
}

TEST(MidiPlayer, RandomSequencesLoopsAndSpeedsEndEveryBlockWithOrderedNotes)
{
    // Long random streams: every block ends, stays inside its samples and never sends a note-off
    // before the note-on of its id.
    juce::Random random(45);

    for (int round = 0; round < 40; ++round)
    {
        PlayerRig rig;
        juce::MidiFile file;
        file.setTicksPerQuarterNote(960);
        juce::MidiMessageSequence track;
        const double end = 960.0 * (1 + random.nextInt(8));

        // Zero to 299 notes: an empty draw is wanted too, as it leaves a sequence that has a
        // length but no events to play.
        for (int i = random.nextInt(300); --i >= 0;)
        {
            const double on = random.nextDouble() * end;
            const int note = random.nextInt(128);
            // The velocity starts at 1 because a MIDI note-on with velocity 0 counts as a
            // note-off.
            track.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) (1 + random.nextInt(127))).withTimeStamp(on));
            // Held to the end of the track, so that a note that starts late does not make the
            // sequence longer than the end drawn above.
            track.addEvent(juce::MidiMessage::noteOff(1, note).withTimeStamp(juce::jmin(end, on + random.nextDouble() * 200.0)));

            if (random.nextInt(4) == 0)
                track.addEvent(juce::MidiMessage::controllerEvent(1, random.nextInt(120), random.nextInt(128)).withTimeStamp(on));
        }

        track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(end));
        track.updateMatchedPairs();
        file.addTrack(track);
        rig.add(file);

        const float start = random.nextFloat();
        rig.player->setAttribute(MidiPlayer::LoopStart, start, juce::dontSendNotification);
        // Scaling by what is left above the start keeps the end between the start and 1. The two
        // may come out almost equal, which gives very short loops.
        rig.player->setAttribute(MidiPlayer::LoopEnd, start + random.nextFloat() * (1.0f - start), juce::dontSendNotification);
        rig.player->setAttribute(MidiPlayer::PlaybackSpeed, 0.01f + random.nextFloat() * 16.0f, juce::dontSendNotification);
        rig.player->setAttribute(MidiPlayer::LoopEnabled, random.nextBool() ? 1.0f : 0.0f, juce::dontSendNotification);
        rig.mc.setGlobalMidiPlaybackRatio(random.nextBool() ? 1.0 : 0.25 + random.nextDouble() * 4.0);
        // The start may lie beyond the first block, since that block can be as short as one
        // sample.
        rig.player->play(random.nextInt(blockSize));

        for (int b = 0; b < 60; ++b)
        {
            const int numSamples = 1 + random.nextInt(blockSize);
            auto events = rig.block(numSamples);
            // Built anew for each block, so a note-off is compared only with a note-on of the same
            // block. The key is the event id and not the note number, because random notes of one
            // pitch can overlap.
            std::map<int, int> onTimes;

            for (const auto& e : events)
            {
                ASSERT_GE(e.getTimestamp(), 0) << round;
                ASSERT_LT(e.getTimestamp(), numSamples) << round;

                if (e.isNoteOn())
                    onTimes[(int) e.getEventId()] = (int) e.getTimestamp();
                else if (e.isNoteOff() && onTimes.count((int) e.getEventId()) > 0)
                    ASSERT_GT((int) e.getTimestamp(), onTimes[(int) e.getEventId()]) << round;
            }

            // Empties the scheduled note-offs so that they do not pile up over the sixty blocks.
            rig.synth->getMidiChain()->getFutureEvents().clear();
        }
    }
}

// Runs the same bar with the loop on, which is the player's default, and then with it off, where
// the two blocks after the bar must stay empty.
TEST(MidiPlayer, LoopsWithinTheBlockAndStopsAtTheEndWithoutLoop)
{
    PlayerRig rig;
    // Four notes of one tick each, one per quarter: a block of 22050 samples is one quarter.
    rig.add(makeNoteFile({ { 60, 0, 10 }, { 62, 960, 970 }, { 64, 1920, 1930 }, { 65, 2880, 2890 } }, 3840.0));
    rig.player->play(0);

    juce::Array<int> notes;
    for (int i = 0; i < 6; ++i)
        for (const auto& e : ofType(rig.block(22050), MivoEvent::Type::NoteOn))
            notes.add(e.getNoteNumber());

    // Six blocks of one quarter cover the bar of four and two quarters of the next pass, so the
    // first two notes come twice.
    EXPECT_EQ(notes, juce::Array<int>({ 60, 62, 64, 65, 60, 62 }));

    rig.player->setAttribute(MidiPlayer::LoopEnabled, 0.0f, juce::dontSendNotification);
    // The player is half-way through the bar at this point. Playing again goes back to the
    // beginning, which is why the second list starts with 60 and not 64.
    rig.player->play(0);

    notes.clear();
    for (int i = 0; i < 6; ++i)
        for (const auto& e : ofType(rig.block(22050), MivoEvent::Type::NoteOn))
            notes.add(e.getNoteNumber());

    EXPECT_EQ(notes, juce::Array<int>({ 60, 62, 64, 65 }));
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Stop);
}

TEST(MidiPlayer, BlockSpanningManyLoopPassesEndsAndAllocatesNothing)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard under the sanitizers";

    // Eighteen events in a one-beat loop at speed 16 (times 4): every block covers several passes.
    PlayerRig rig;
    auto s = rig.add(makeNoteFile({ { 60, 0, 10 }, { 61, 20, 30 }, { 62, 40, 50 }, { 63, 60, 70 }, { 64, 80, 90 }, { 65, 100, 110 },
                                    { 66, 120, 130 }, { 67, 140, 150 }, { 68, 160, 170 } },
                                  3840.0));
    // Start and end of the loop are now both 0, which leaves no length between them. The block
    // must still come to an end and play notes.
    rig.player->setAttribute(MidiPlayer::LoopEnd, 0.0f, juce::dontSendNotification);
    rig.player->setAttribute(MidiPlayer::PlaybackSpeed, 16.0f, juce::dontSendNotification);
    // The global ratio multiplies the player's own speed: 16 * 4 = 64. A block of 512 samples then
    // moves on by 512 * 960 / 22050 * 64, about 1427 ticks, far past the last note-off at 170.
    rig.mc.setGlobalMidiPlaybackRatio(4.0);
    rig.player->play(0);
    rig.synth->getMidiChain()->getFutureEvents().clear();

    // Created after the set-up, so the memory taken by the file, the sequence and the attributes
    // is not counted. From here to the report the loop body itself must not allocate either, which
    // includes the event buffer and the counting.
    RealtimeGuard guard;
    int numNotes = 0;

    for (int i = 0; i < 20; ++i)
    {
        MivoEventBuffer b;
        rig.player->preprocessWholeBlock(b, blockSize);
        numNotes += countOf(b, MivoEvent::Type::NoteOn);
        rig.synth->getMidiChain()->getFutureEvents().clear();
    }

    EXPECT_EQ(guard.report(), RealtimeReport {});
    EXPECT_GT(numNotes, 20) << "the loop plays many times per block";
}

// Walks through the transport on one player: refused calls with no sequence, play, record, stop
// and a stop by MIDI event. The listener's text at the end proves the order, the timestamps and
// that the refused calls told nobody.
TEST(MidiPlayer, TransportStateMachineTellsListenersAndReachesTheAudioPath)
{
    PlayerRig rig;
    PlayerListener l;
    rig.player->addPlaybackListener(&l);

    EXPECT_FALSE(rig.player->play(0)) << "nothing to play";
    EXPECT_FALSE(rig.player->stop(0));

    rig.add(makeNoteFile({ { 60, 0, 480 } }, 3840.0));
    EXPECT_TRUE(rig.player->play(8));
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Play);

    // The rendered block of the generator sees the played note.
    rig.render({}, blockSize);
    EXPECT_EQ(ofType(rig.synth->getEventBuffer(), MivoEvent::Type::NoteOn).size(), 1);

    // Going from play to record does not restart the sequence, whereas the stop below returns the
    // position to 0.
    EXPECT_TRUE(rig.player->record(16));
    EXPECT_TRUE(rig.player->isRecording());
    EXPECT_GT(rig.player->getPlaybackPosition(), 0.0) << "recording keeps the position";
    EXPECT_TRUE(rig.player->stop(24));
    EXPECT_EQ(rig.player->getPlaybackPosition(), 0.0);

    // An all-notes-off stops the player at its timestamp.
    rig.player->play(0);
    MivoEvent allOff(MivoEvent::Type::AllNotesOff, 0, 0);
    allOff.setTimestamp(40);
    rig.player->processMivoEvent(allOff);

    // One entry for each accepted change: play at 8, record at 16, stop at 24, play at 0, and the
    // stop by the all-notes-off at its own timestamp 40. The two refused calls at the top leave no
    // entry.
    EXPECT_EQ(l.changes.joinIntoString(" "), "8:1 16:2 24:0 0:1 40:0");
    // The listener is a local that is destroyed before the rig, so it has to leave the player
    // first.
    rig.player->removePlaybackListener(&l);

    rig.render({}, blockSize);
    EXPECT_EQ(ofType(rig.synth->getEventBuffer(), MivoEvent::Type::NoteOn).size(), 0) << "stopped";
}

// Stores a player while it plays and restores it into a second rig. Sequences, selection and speed
// come back; the running transport does not.
TEST(MidiPlayer, StateRestoresSequencesFilesAndSelectionStopped)
{
    PlayerRig rig;
    rig.add(makeNoteFile({ { 60, 0, 480 } }, 3840.0), "A");
    rig.add(makeThreeFourFile(), "B");
    rig.player->setAttribute(MidiPlayer::PlaybackSpeed, 2.0f, juce::dontSendNotification);
    rig.player->play(0);

    const auto v = rig.player->exportAsValueTree();
    // The stored number counts from one, as the attribute does, while getCurrentSequenceIndex
    // counts from zero. The 2 here is therefore the index 1 checked after the restore. Adding a
    // sequence selects it, so B is the current one.
    EXPECT_EQ((int) v["CurrentSequence"], 2);
    EXPECT_EQ((int) v["CurrentTrack"], 1);
    EXPECT_EQ((int) v["LoopEnabled"], 1);
    EXPECT_EQ(v.getChildWithName("MidiFiles").getNumChildren(), 2);

    PlayerRig other;
    other.player->restoreFromValueTree(v);
    EXPECT_EQ(other.player->getNumSequences(), 2);
    EXPECT_EQ(other.player->getCurrentSequenceIndex(), 1);
    EXPECT_EQ(other.player->getCurrentSequence()->getId().toString(), "B");
    EXPECT_EQ(other.player->getPlaybackSpeed(), 2.0);
    EXPECT_EQ(other.player->getPlayState(), MidiPlayer::Stop);
    EXPECT_EQ(other.player->getCurrentSequence()->getTimeSignature().nominator, 3.0);

    // A stored state without the loop switch keeps the loop on.
    auto noLoop = v.createCopy();
    noLoop.removeProperty("LoopEnabled", nullptr);
    other.player->restoreFromValueTree(noLoop);
    EXPECT_EQ(other.player->getAttribute(MidiPlayer::LoopEnabled), 1.0f);
}

// Loads through the pool by reference, first a file with extra bytes at its end and then a sound
// one. The refused load must leave the player without a sequence.
TEST(MidiPlayer, LoadsFilesFromThePoolAndRefusesBrokenOnes)
{
    PlayerRig rig;
    auto good = rig.mc.midiFolder().getChildFile("groove.mid");
    good.replaceWithData(toBytes(makeThreeFourFile()).getData(), toBytes(makeThreeFourFile()).getSize());

    auto bytes = toBytes(makeThreeFourFile());
    bytes.append("junk", 4);
    auto broken = rig.mc.midiFolder().getChildFile("broken.mid");
    broken.replaceWithData(bytes.getData(), bytes.getSize());

    auto* pool = rig.player->getMidiFilePool();
    ASSERT_NE(pool, nullptr);

    EXPECT_FALSE(rig.player->loadMidiFile(pool->createReference(broken.getFullPathName(), SubDirectoryType::MidiFiles)))
        << "trailing bytes: the reader refuses the file";
    EXPECT_EQ(rig.player->getNumSequences(), 0);

    EXPECT_TRUE(rig.player->loadMidiFile(pool->createReference(good.getFullPathName(), SubDirectoryType::MidiFiles)));
    EXPECT_EQ(rig.player->getNumSequences(), 1);
    EXPECT_EQ(rig.player->getCurrentSequence()->getTimeSignature().nominator, 3.0);
    EXPECT_EQ(rig.player->getLoadedFiles().size(), 1);

    // An edit, then a reset from the file, as undoable steps.
    rig.player->flushEdit({}, MivoMidiSequence::Ticks);
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumEvents(), 0);
    rig.player->resetCurrentSequence();
    // The reset brings back three events: the controller, the note-on and the note-off. Tempo,
    // time signature, SysEx and end of track do not count here. Undoing the reset returns to the
    // cleared track and not to the loaded one.
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumEvents(), 3);
    rig.player->getUndoManager()->undo();
    EXPECT_EQ(rig.player->getCurrentSequence()->getNumEvents(), 0);
}

// Covers the whole way of a recorded note: queued on the audio side without allocating, filtered
// by a processor, merged into the track and then undone and redone.
TEST(MidiPlayer, RecordsNotesIntoTheCurrentTrackUndoably)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard under the sanitizers";

    PlayerRig rig;
    auto s = rig.add(makeNoteFile({ { 60, 960, 1920 } }, 3840.0));
    PlayerListener l;
    rig.player->addSequenceListener(&l);
    rig.player->record(0);

    // Marks an event as ignored before it is recorded. Note-on and note-off of 70 both pass
    // through here, so neither half is left behind.
    struct Ignorer : public MidiPlayer::EventRecordProcessor
    {
        void processRecordEvent(MivoEvent& e) override
        {
            if (e.getNoteNumber() == 70)
                e.ignoreEvent(true);
        }
    } ignorer;

    rig.player->addEventRecordProcessor(&ignorer);

    {
        RealtimeGuard guard;
        MivoEventBuffer b;
        // Must run before the events arrive, because their timestamps are offsets into the block
        // whose position this call sets.
        rig.player->preprocessWholeBlock(b, blockSize);

        for (auto e : { noteOn(64, 100, 441, 7), noteOff(64, 882, 7), noteOn(70, 100, 100, 8), noteOff(70, 200, 8) })
            rig.player->processMivoEvent(e);

        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    // The merge changes the sequence and stays outside the guarded scope. It counts as a single
    // undo step: one undo goes from four events back to two.
    rig.player->applyOverdubEvents();
    EXPECT_EQ(s->getNumEvents(), 4) << "the recorded note joins the existing one; the ignored one is not taken";

    juce::StringArray notes;
    for (const auto& e : s->getEventList(44100.0, 120.0, MivoMidiSequence::Ticks))
        notes.add(juce::String(e.getNoteNumber()) + "@" + juce::String(e.getTimestamp()));
    // Sample 441 is 441 * 960 / 22050 = 19.2 ticks and sample 882 is 38.4, which come out as 19
    // and 38.
    EXPECT_EQ(notes.joinIntoString(" "), "64@19 64@38 60@960 60@1920");

    rig.player->getUndoManager()->undo();
    EXPECT_EQ(s->getNumEvents(), 2);
    rig.player->getUndoManager()->redo();
    EXPECT_EQ(s->getNumEvents(), 4);

    // The callback does not arrive within the edit, so messages have to be pumped until it does.
    // The listener and the processor are locals and are taken off the player before they go out of
    // scope.
    EXPECT_TRUE(pumpUntil([&] { return l.loaded.contains("Seq"); })) << "sequence listeners hear on the interface tick";
    rig.player->removeSequenceListener(&l);
    rig.player->removeEventRecordProcessor(&ignorer);
}

// A recorded note-on without its note-off is kept on a stack of held notes and enters the sequence
// only once it is closed. That is why the event count is 0 while it is held and 2 afterwards.
TEST(MidiPlayer, HeldNotesCloseByTheForcedTimeRule)
{
    PlayerRig rig;
    auto s = rig.add(makeNoteFile({}, 3840.0));
    rig.player->record(0);

    struct Case
    {
        double forced;
        bool closed;
    };

    // Within 192 ticks of the forced time a note moves to 0 and stays held; else it closes there.
    for (auto c : { Case { 100.0, false }, Case { 192.0, true } })
    {
        // Clears what the previous case recorded, so the counts below start from zero.
        rig.player->flushEdit({}, MivoMidiSequence::Ticks);
        auto e = noteOn(64, 100, 0, 5);
        rig.player->processMivoEvent(e); // block position 0: tick 0
        // Without a forced time the merge only takes the queued note-on over to the held notes.
        rig.player->applyOverdubEvents();
        ASSERT_EQ(rig.player->getNumHeldRecordedNotes(), 1);

        rig.player->applyOverdubEvents(c.forced);
        EXPECT_EQ(rig.player->getNumHeldRecordedNotes(), c.closed ? 0 : 1) << c.forced;
        EXPECT_EQ(s->getNumEvents(), c.closed ? 2 : 0) << c.forced;

        // Release what is still held.
        auto off = noteOff(64, 0, 5);
        rig.player->processMivoEvent(off);
        rig.player->applyOverdubEvents();
    }

    // A full stack keeps 255 notes.
    for (int i = 0; i < 300; ++i)
    {
        auto e = noteOn(i % 128, 100, 0, (uint16_t) (1000 + i));
        rig.player->processMivoEvent(e);
    }

    rig.player->applyOverdubEvents();
    EXPECT_EQ(rig.player->getNumHeldRecordedNotes(), 255);
}

// One forced call has to take the queue in first and apply the closing rule second. In the other
// order the note would still be held afterwards. Here 300 is at least 192 ticks after the note at
// 0, so it closes at 300.
TEST(MidiPlayer, AForcedMergeRightAfterANoteClosesItThere)
{
    PlayerRig rig;
    auto s = rig.add(makeNoteFile({}, 3840.0));
    rig.player->record(0);

    // Still in the queue from the audio thread when the forced merge comes.
    auto e = noteOn(64, 100, 0, 5);
    rig.player->processMivoEvent(e);
    rig.player->applyOverdubEvents(300.0);

    EXPECT_EQ(rig.player->getNumHeldRecordedNotes(), 0);
    juce::StringArray notes;
    for (const auto& m : s->getEventList(44100.0, 120.0, MivoMidiSequence::Ticks))
        notes.add(juce::String(m.isNoteOn() ? "on" : "off") + juce::String(m.getNoteNumber()) + "@" + juce::String(m.getTimestamp()));
    EXPECT_EQ(notes.joinIntoString(" "), "on64@0 off64@300");
}

TEST(MidiPlayer, EditOfOneSequenceDoesNotUndoIntoAnother)
{
    PlayerRig rig;
    auto a = rig.add(makeNoteFile({ { 60, 0, 480 } }, 3840.0), "A");
    rig.player->flushEdit({}, MivoMidiSequence::Ticks);
    EXPECT_EQ(a->getNumEvents(), 0);

    auto b = rig.add(makeNoteFile({ { 62, 0, 480 } }, 3840.0), "B");
    // The last edit belonged to A, but B is now current. The undo must neither change B nor bring
    // the note of A back.
    rig.player->getUndoManager()->undo();
    EXPECT_EQ(b->getNumEvents(), 2);
    EXPECT_EQ(a->getNumEvents(), 0);

    // Two sequences without an id still get their own.
    auto c = rig.add(makeNoteFile({}, 3840.0), "");
    auto d = rig.add(makeNoteFile({}, 3840.0), "");
    EXPECT_NE(c->getId(), d->getId());

    // With no undo manager set, edits still have to run; they are then carried out without a step
    // to undo.
    rig.player->setExternalUndoManager(nullptr);
    rig.player->flushEdit({}, MivoMidiSequence::Ticks);
    EXPECT_EQ(rig.player->getUndoManager(), nullptr);
}

TEST(MidiPlayer, SavesTracksIntoMidiFilesWithoutLosingOthers)
{
    PlayerRig rig;
    rig.add(makeThreeFourFile());
    const auto folder = rig.mc.midiFolder();
    const auto target = folder.getChildFile("out.mid");

    // The track number counts from zero, so saving to 2 in a new file calls for two filler tracks
    // before it.
    ASSERT_TRUE(rig.player->saveAsMidiFile(target.getFullPathName(), 2));

    juce::MemoryBlock bytes;
    target.loadFileAsData(bytes);
    bool ok = false;
    auto file = readBack(bytes, &ok);
    ASSERT_TRUE(ok);
    // The source has 96 ticks per quarter; the saved file uses 960.
    EXPECT_EQ(file.getTimeFormat(), 960);
    ASSERT_EQ(file.getNumTracks(), 3);

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(file.getTrack(i)->getNumEvents(), 1) << "filler tracks hold only their end";
        EXPECT_TRUE(file.getTrack(i)->getEventPointer(0)->message.isEndOfTrackMetaEvent());
    }

    juce::MidiMessageSequence sigs;
    file.findAllTimeSigEvents(sigs);
    // The time signature is written once for the whole file and not repeated in the filler tracks.
    ASSERT_EQ(sigs.getNumEvents(), 1);
    int num = 0, den = 0;
    sigs.getEventPointer(0)->message.getTimeSignatureInfo(num, den);
    EXPECT_EQ(num, 3);
    EXPECT_EQ(den, 4);

    // Replacing track 0 keeps the others.
    ASSERT_TRUE(rig.player->saveAsMidiFile(target.getFullPathName(), 0));
    target.loadFileAsData(bytes);
    file = readBack(bytes);
    EXPECT_EQ(file.getNumTracks(), 3);

    // A file that is no MIDI file is never replaced.
    const auto text = folder.getChildFile("notes.mid");
    text.replaceWithText("my notes");
    EXPECT_FALSE(rig.player->saveAsMidiFile(text.getFullPathName(), 0));
    EXPECT_EQ(text.loadFileAsString(), "my notes");

    EXPECT_FALSE(rig.player->saveAsMidiFile(folder.getFullPathName(), 0)) << "a folder in the way";
}

// Renders through the root of the synth tree instead of calling the player directly, so the
// allocation check covers the whole audio path with recording on.
TEST(MidiPlayer, RenderedAudioPathWithAPlayingPlayerAllocatesNothing)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard under the sanitizers";

    PlayerRig rig;
    rig.add(barWithController({ { 60, 0, 480 }, { 64, 960, 1440 }, { 67, 1920, 2400 } }));
    rig.player->getCurrentSequence()->getTimeSignaturePtr()->setLoopEnd(0.5);
    rig.player->record(0);

    // Both buffers and a first block come before the guard, so that memory taken by them or on
    // first use is not counted.
    juce::AudioBuffer<float> out(2, blockSize);
    MivoEventBuffer none;
    rig.render({}, blockSize);
    int notes = 0;

    {
        RealtimeGuard guard;

        // Eight seconds: the loop wraps four times, with recording on.
        for (int i = 0; i < 700; ++i)
        {
            out.clear();
            rig.mc.root.renderNextBlock(out, none);
            notes += countOf(rig.synth->getEventBuffer(), MivoEvent::Type::NoteOn);
        }

        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    EXPECT_GE(notes, 8);
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Record);
}

// One thread renders while this one edits, moves the loop end, adds, clears and selects sequences.
// Most of the check is that it ends without a crash or a hang; the counts at the bottom only
// confirm that both sides did their work.
TEST(MidiPlayer, EditsAndSequenceChangesWhileTheAudioThreadPlays)
{
    PlayerRig rig;
    rig.add(makeNoteFile({ { 60, 0, 480 }, { 64, 960, 1440 } }, 3840.0), "A");
    rig.player->setAttribute(MidiPlayer::PlaybackSpeed, 16.0f, juce::dontSendNotification);
    rig.player->play(0);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio([&] {
        // The thread is registered as an audio thread for as long as it renders and signs off
        // before it ends.
        rig.mc.getKillStateHandler().addCurrentThreadAsAudioThread();

        // Goes on until the edits are done and at least 200 blocks were rendered, so a quick
        // editing loop cannot end the test before the audio side has run.
        while (! done.load() || blocks.load() < 200)
        {
            MivoEventBuffer b;
            rig.player->preprocessWholeBlock(b, blockSize);
            rig.synth->getMidiChain()->getFutureEvents().clear();
            blocks.fetch_add(1);
        }

        rig.mc.getKillStateHandler().removeCurrentThreadAsAudioThread();
    });

    // Built once and used for each even step: 32 notes, 100 ticks apart and 50 long, with one id
    // per pair. The odd steps flush an empty list, so the track switches between full and empty
    // under the reader.
    const juce::Array<MivoEvent> dense = [] {
        juce::Array<MivoEvent> list;
        for (int i = 0; i < 32; ++i)
        {
            list.add(noteOn(48 + i, 100, i * 100, (uint16_t) i));
            list.add(noteOff(48 + i, i * 100 + 50, (uint16_t) i));
        }
        return list;
    }();

    for (int i = 0; i < 300; ++i)
    {
        rig.player->flushEdit(i % 2 == 0 ? dense : juce::Array<MivoEvent>(), MivoMidiSequence::Ticks);
        rig.player->setAttribute(MidiPlayer::LoopEnd, (float) (i % 10) / 10.0f, juce::dontSendNotification);

        if (i % 50 == 25)
            rig.add(makeNoteFile({ { 67, 0, 100 } }, 3840.0), "B");

        // After a clear a sequence must be added before play, since play is refused without one.
        // The last step, 299, comes through here too, which leaves one sequence for the final
        // check.
        if (i % 100 == 99)
        {
            rig.player->clearSequences();
            rig.add(makeNoteFile({ { 60, 0, 480 } }, 3840.0), "A");
            rig.player->play(0);
        }

        // Asks for 1, 2 or 3 even when fewer sequences exist; the player limits the number to
        // those it has.
        rig.player->setAttribute(MidiPlayer::CurrentSequence, (float) (1 + i % 3), juce::dontSendNotification);
    }

    // Has to be set before the join, as the audio loop does not end without it.
    done.store(true);
    audio.join();

    EXPECT_GE(blocks.load(), 200);
    EXPECT_GE(rig.player->getNumSequences(), 1);
}

// The player that takes a sequence first reads it as its sole reader; a second player reads the
// same sequence through the shared side. Both play it on their own threads while edits replace
// its track (the sanitizer builds watch the reads).
TEST(MidiPlayer, TwoPlayersPlayOneSequenceWhileItIsEdited)
{
    PlayerRig rig;
    juce::MidiMessageSequence controllers;
    controllers.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64).withTimeStamp(0.0));
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    file.addTrack(controllers);
    auto s = rig.add(file, "A");
    // The track holds a single event at 0 and no end, so the length of one bar is given
    // explicitly.
    s->setLengthInQuarters(4.0);

    auto* f = rig.synth->getMidiChain()->getFactoryType();
    auto* second = dynamic_cast<MidiPlayer*>(f->createProcessor(f->getProcessorTypeIndex("MidiPlayer"), "Second"));
    ASSERT_NE(second, nullptr);
    rig.synth->getMidiChain()->getHandler()->add(second, nullptr);
    second->addSequence(s, true);

    EXPECT_TRUE(s->getLock().isSoleReader(rig.player));
    EXPECT_FALSE(s->getLock().isSoleReader(second));

    // Controllers only: note-offs would go to the generator both players share.
    for (auto* p : { rig.player, second })
    {
        p->setAttribute(MidiPlayer::PlaybackSpeed, 16.0f, juce::dontSendNotification);
        p->play(0);
    }

    std::atomic<bool> done { false };
    std::atomic<int> controllersPlayed[2] {};

    // The player pointer is captured by value because the parameter is gone once this lambda
    // returns, while the thread still uses it. The counters live in the test and outlast both
    // threads.
    auto play = [&](MidiPlayer* p, std::atomic<int>& count) {
        return std::thread([&, p] {
            rig.mc.getKillStateHandler().addCurrentThreadAsAudioThread();

            // A block that meets an edit is skipped (the audio thread only tries the lock), and on
            // a loaded machine the edits may keep a reader out of every block: each plays on for
            // a while once they are done.
            for (int i = 0, after = 0; after < 100 || i < 300; ++i)
            {
                if (done.load())
                    ++after;

                MivoEventBuffer b;
                p->preprocessWholeBlock(b, blockSize);
                count.fetch_add(countOf(b, MivoEvent::Type::Controller));
            }

            rig.mc.getKillStateHandler().removeCurrentThreadAsAudioThread();
        });
    };

    auto a = play(rig.player, controllersPlayed[0]);
    auto b = play(second, controllersPlayed[1]);

    for (int i = 0; i < 200; ++i)
    {
        // Each new track is handed to the sequence and not touched here again. It holds one to
        // eight controllers 480 ticks apart, the last at 3360 at most, so they fit into the bar of
        // 3840.
        auto* track = new juce::MidiMessageSequence();

        for (int j = 0; j < 1 + i % 8; ++j)
            track->addEvent(juce::MidiMessage::controllerEvent(1, 1 + j, i % 128).withTimeStamp(j * 480.0));

        s->replaceCurrentTrack(track);
    }

    done.store(true);
    a.join();
    b.join();

    EXPECT_GT(controllersPlayed[0].load(), 0);
    EXPECT_GT(controllersPlayed[1].load(), 0);

    // Clearing gives the slot back; the second player plays on through the shared side.
    rig.player->clearSequences();
    EXPECT_FALSE(s->getLock().isSoleReader(rig.player));

    int later = 0;

    // At speed 16 a block covers about 357 ticks, so 64 blocks pass through the bar nearly six
    // times and are sure to meet the controllers of the last track.
    for (int i = 0; i < 64; ++i)
    {
        MivoEventBuffer block;
        second->preprocessWholeBlock(block, blockSize);
        later += countOf(block, MivoEvent::Type::Controller);
    }

    EXPECT_GT(later, 0);
}

TEST(MidiPlayer, LoopWrapWhileRecordingClosesHeldNotesAtTheLoopEnd)
{
    PlayerRig rig;
    auto s = rig.add(makeNoteFile({}, 3840.0));
    rig.player->setAttribute(MidiPlayer::LoopEnd, 0.5f, juce::dontSendNotification);
    rig.player->record(0);

    // Held from the start; the loop of half a bar (1920 ticks) wraps after 87 blocks.
    auto held = noteOn(64, 100, 0, 9);
    // One block is rendered first so that the position for incoming events is known: sample 0 of
    // this block is tick 0.
    rig.block();
    rig.player->processMivoEvent(held);

    // Half a bar is 44100 samples, or 86.1 blocks of 512, so a hundred more blocks go past the
    // wrap. No note-off is ever sent; the wrap alone has to close the note.
    for (int i = 0; i < 100; ++i)
        rig.block();

    rig.player->applyOverdubEvents();
    EXPECT_EQ(rig.player->getNumHeldRecordedNotes(), 0);

    const auto events = s->getEventList(44100.0, 120.0, MivoMidiSequence::Ticks);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].getTimestamp(), 0);
    EXPECT_EQ(events[1].getTimestamp(), 1919) << "closed one tick before the loop end";
}

TEST(MidiPlayer, HostTransportAndClockDriveASyncedPlayer)
{
    PlayerRig rig;
    rig.add(makeNoteFile({ { 60, 0, 480 } }, 3840.0));
    rig.mc.getMasterClock().setSyncMode(MasterClock::SyncMode::InternalOnly);
    rig.player->setSyncToMasterClock(true);

    // With the sync on, both calls return false because nothing starts yet; they only arm the
    // player for the clock. The later call counts, so it is recording that waits.
    EXPECT_FALSE(rig.player->playWithClockSync(0));
    EXPECT_FALSE(rig.player->recordWithClockSync(0));
    EXPECT_TRUE(rig.player->isRecordOnNextClockStart());

    // The first grid of a playback starts recording; a later grid index places the position.
    rig.player->onGridChange(2, 0, true);
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Record);
    const double gridTicks = 2.0 * getTempoFactor(rig.mc.getMasterClock().getGridTempoIndex()) * 960.0;
    // Grid index times grid length gives the ticks, folded into the bar. With a grid of one
    // quarter, index 2 would be 1920 ticks and the position 0.5.
    EXPECT_DOUBLE_EQ(rig.player->getPlaybackPosition(), std::fmod(gridTicks, 3840.0) / 3840.0);

    rig.player->onResync(1.0);
    EXPECT_DOUBLE_EQ(rig.player->getPlaybackPosition(), 0.25) << "one quarter of a 4/4 bar";

    rig.player->onTransportChange(false, 0.0);
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Stop);

    // Without the sync the clock leaves the player alone.
    rig.player->setSyncToMasterClock(false);
    rig.player->onGridChange(0, 0, true);
    EXPECT_EQ(rig.player->getPlayState(), MidiPlayer::Stop);
    // The return value turns to true here, as the player no longer waits for the clock.
    EXPECT_TRUE(rig.player->playWithClockSync(0));
}

TEST(MidiPlayer, ControllersGoToMidiLearnFirstWhenAsked)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.mc.hasMidiControllerAutomationHandler());
    auto& automation = rig.mc.getMidiControllerAutomationHandler();
    // Learning is completed with controller 1, the number that barWithController puts at tick 0,
    // so the player's own output meets the learned assignment.
    automation.startLearning(rig.player, MidiPlayer::LoopEnabled, { 0.0, 1.0 }, -1);
    automation.completeLearning(1);

    rig.add(barWithController({ { 60, 0, 100 } }));

    struct Case
    {
        bool consume;
        int controllers;
    };

    // The same controller is played twice. It appears in the block while the automation handler
    // does not consume it, and is missing once it does. Each pass calls play again to return to
    // tick 0, where the controller sits.
    for (auto c : { Case { false, 1 }, Case { true, 0 } })
    {
        rig.player->setAutomationHandlerConsumesControllerEvents(c.consume);
        rig.player->play(0);
        EXPECT_EQ(ofType(rig.block(), MivoEvent::Type::Controller).size(), c.controllers) << c.consume;
    }
}
