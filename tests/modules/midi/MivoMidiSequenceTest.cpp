/*
 * Checks how a MIDI sequence takes in files, stored trees and event lists, and what it gives back
 * as tracks, rectangles, files and playback events. Most tests build a small file in memory, load
 * it through `loaded` and compare a text dump of the track or times worked out by hand from 960
 * ticks per quarter. The length lives in the time signature as a number of bars, so tests that
 * need a given length set the signature after loading. The tests of stored data feed broken or
 * extreme bytes through the restore call and look at which tracks are left.
 */
#include <gtest/gtest.h>

#include "modules/midi/MidiTestFiles.h"
#include "modules/midi/MivoMidiSequence.h"
#include "toolkit/compression/ZCompressor.h"

#include <limits>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Writes the raw bytes in hex and the tick of each event into one string, so a single comparison
// covers content, order and time, and a failure prints both tracks in full.
juce::String describe(const juce::MidiMessageSequence& track)
{
    juce::StringArray lines;

    for (auto* e : track)
        lines.add(juce::String::toHexString(e->message.getRawData(), e->message.getRawDataSize()) + " @" + juce::String(e->message.getTimeStamp()));

    return lines.joinIntoString(", ");
}

MivoMidiSequence::Ptr loaded(const juce::MidiFile& file)
{
    MivoMidiSequence::Ptr s = new MivoMidiSequence();
    s->loadFrom(file);
    return s;
}

// One bar of 4/4 is 4 quarters of 960 ticks, hence 3840. The signature set after loading replaces
// the imported one as a whole, so tempo and loop range are back at their defaults too.
MivoMidiSequence::Ptr sequenceOfBars(double bars, std::initializer_list<std::array<int, 3>> notes = {})
{
    auto s = loaded(makeNoteFile(notes, bars * 3840.0));
    MivoMidiSequence::TimeSignature ts;
    ts.numBars = bars;
    s->setTimeSignature(ts);
    return s;
}
} // namespace

TEST(MivoMidiSequence, ImportsAnyDivisionAt960TicksWithoutMetaOrSysExEvents)
{
    auto s = loaded(makeThreeFourFile());

    ASSERT_EQ(s->getNumTracks(), 1) << "the track of only meta events is dropped";
    EXPECT_EQ(describe(s->getTrackCopy()), "b0 07 40 @480, 90 3c 64 @960, 80 3c 00 @1920");

    const auto ts = s->getTimeSignature();
    EXPECT_EQ(ts.nominator, 3.0);
    EXPECT_EQ(ts.denominator, 4.0);
    EXPECT_EQ(ts.numBars, 1.0);
    EXPECT_EQ(ts.bpm, 120.0);
    EXPECT_EQ(s->getLengthInQuarters(), 3.0);
    // Three quarters of 960 ticks, which is exactly one bar of 3/4.
    EXPECT_EQ(s->getLength(), 2880.0);

    struct Expected
    {
        MivoEvent::Type type;
        int timestamp;
    };

    // At 120 BPM a quarter lasts half a second, 22050 samples at 44.1 kHz, so the ticks 480, 960
    // and 1920 become 11025, 22050 and 44100.
    const Expected expected[] = { { MivoEvent::Type::Controller, 11025 }, { MivoEvent::Type::NoteOn, 22050 }, { MivoEvent::Type::NoteOff, 44100 } };
    const auto events = s->getEventList(44100.0, 120.0, MivoMidiSequence::Samples);
    ASSERT_EQ(events.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(events[i].getType(), expected[i].type) << i;
        EXPECT_EQ(events[i].getTimestamp(), expected[i].timestamp) << i;
        EXPECT_EQ(events[i].getChannel(), 1);
    }

    EXPECT_EQ(events[1].getEventId(), events[2].getEventId()) << "a note's two halves share an id";

    const auto ticks = s->getEventList(44100.0, 120.0, MivoMidiSequence::Ticks);
    EXPECT_EQ(ticks[1].getTimestamp(), 960);

    const auto rects = s->getNoteRectangles({ 0.0f, 0.0f, 300.0f, 128.0f });
    ASSERT_EQ(rects.getNumRectangles(), 1);
    // The 2880 ticks span 300 units, so the note from 960 to 1920 starts at 100 and is 100 wide.
    // The 128 keys share a height of 128 with the highest on top, which puts key 60 at 127 - 60 =
    // 67.
    EXPECT_EQ(rects.getRectangle(0), juce::Rectangle<float>(100.0f, 67.0f, 100.0f, 1.0f));
}

TEST(MivoMidiSequence, MetreAndLengthFollowTheFileOrFallBack)
{
    // Tick 3841 is one past four quarters, so the length becomes five quarters or 1.25 bars of
    // 4/4. Tick 1920 is exactly two quarters and stays half a bar.
    struct Case
    {
        double endTick;
        double bars;
    };

    // The length is rounded up to whole quarters, not bars.
    for (auto c : { Case { 3840.0, 1.0 }, Case { 3841.0, 1.25 }, Case { 1920.0, 0.5 } })
    {
        auto s = loaded(makeNoteFile({ { 60, 0, 480 } }, c.endTick));
        EXPECT_EQ(s->getTimeSignature().nominator, 4.0) << "no FF 58: 4/4";
        EXPECT_EQ(s->getTimeSignature().denominator, 4.0);
        EXPECT_EQ(s->getTimeSignature().numBars, c.bars) << c.endTick;
    }

    // Without tempo events the tempo stays; nonsense signatures become playable ones.
    MivoMidiSequence::Ptr s = new MivoMidiSequence();
    // The pointer reaches the signature inside the sequence, so this tempo is in place before the
    // load and would be lost if the import wrote a default over it.
    s->getTimeSignaturePtr()->bpm = 90.0;
    s->loadFrom(makeNoteFile({ { 60, 0, 480 } }, 3840.0));
    EXPECT_EQ(s->getTimeSignature().bpm, 90.0);

    juce::MidiFile odd = makeNoteFile({ { 60, 0, 480 } }, 3840.0);
    juce::MidiMessageSequence meta;
    const juce::uint8 zeroBeats[] = { 0xFF, 0x58, 0x04, 0x00, 0x1F, 0x18, 0x08 };
    meta.addEvent(juce::MidiMessage(zeroBeats, (int) sizeof(zeroBeats), 0.0));
    // One microsecond per quarter would be 60 million BPM. The meta events sit in a track behind
    // the notes, so the import must look for tempo and signature beyond the first track.
    meta.addEvent(juce::MidiMessage::tempoMetaEvent(1).withTimeStamp(0));
    odd.addTrack(meta);
    s->loadFrom(odd);
    EXPECT_EQ(s->getTimeSignature().nominator, 4.0) << "no beats count as 4";
    EXPECT_EQ(s->getTimeSignature().denominator, 64.0) << "the note value stops at 1/64";
    EXPECT_EQ(s->getTimeSignature().bpm, 1000.0) << "tempo clamped";
    // The length depends on the signature, so an unusable value that got through would show here
    // as infinity or NaN.
    EXPECT_TRUE(std::isfinite(s->getLength()));
}

TEST(MivoMidiSequence, StoredFormRestoresEventsIdAndSignature)
{
    auto s = loaded(makeThreeFourFile());
    s->setId("Groove");
    s->getTimeSignaturePtr()->setLoopStart(0.25);

    const auto v = s->exportAsValueTree();
    EXPECT_EQ(v.getType().toString(), "MidiFile");
    EXPECT_EQ(v["ID"].toString(), "Groove");
    // The text has the form JUCE's MemoryBlock writes: the byte count in decimal, a dot, then the
    // encoded bytes.
    EXPECT_TRUE(v["Data"].toString().upToFirstOccurrenceOf(".", false, false).containsOnly("0123456789"));

    const auto ts = v.getChildWithName("TimeSignature");
    juce::StringArray names;
    for (int i = 0; i < ts.getNumProperties(); ++i)
        names.add(ts.getPropertyName(i).toString());
    // This pins the order of the properties as well as their names, so moving one in the export
    // fails here.
    EXPECT_EQ(names.joinIntoString(","), "NumBars,Nominator,Denominator,LoopStart,LoopEnd,Tempo");

    MivoMidiSequence::Ptr r = new MivoMidiSequence();
    r->restoreFromValueTree(v);
    EXPECT_EQ(r->getId().toString(), "Groove");
    EXPECT_EQ(describe(r->getTrackCopy()), describe(s->getTrackCopy()));
    EXPECT_EQ(r->getTimeSignature().loopStart, 0.25);
    EXPECT_EQ(r->getLengthInQuarters(), 3.0);
    EXPECT_EQ(describe(s->clone()->getTrackCopy()), describe(s->getTrackCopy()));
}

TEST(MivoMidiSequence, BrokenStoredDataNeverAllocatesWhatItClaims)
{
    struct Case
    {
        // The number before the dot is the claimed size. The first text claims two billion bytes
        // and brings one character, the second claims a negative size, the third has no dot. The
        // last claims 8 bytes and brings 12 characters of six bits, enough to fill them, so it
        // decodes and is turned down at a later stage.
        const char* data;
        bool keepsTracks;
    };

    // Text that does not decode leaves the sequence as it was; bytes that are no zstd frame or
    // no MIDI file give a sequence without tracks.
    const Case cases[] = { { "2000000000.A", true }, { "-1.A", true }, { "garbage", true }, { "8.ABCDEFGHIJKL", false } };

    for (const auto& c : cases)
    {
        // Starting from one track makes the two outcomes differ: a count of 1 means the old
        // content survived, 0 means it was dropped.
        auto s = loaded(makeThreeFourFile());
        juce::ValueTree v("MidiFile");
        v.setProperty("Data", c.data, nullptr);
        s->restoreFromValueTree(v);
        EXPECT_EQ(s->getNumTracks(), c.keepsTracks ? 1 : 0) << c.data;
    }
}

TEST(MivoMidiSequence, StoredDataWhoseTimesOverflowGivesNoTracks)
{
    using namespace rawmidi;

    // The stored form's bytes are a zstd frame of a MIDI file; these two differ in one tick.
    auto storedOf = [](const Bytes& midi) {
        juce::MemoryBlock block(midi.data(), midi.size());
        zstd::ZCompressor<> compressor;
        // EXPECT is needed here because the lambda returns a value, while a failing ASSERT returns
        // without one and would not compile.
        EXPECT_TRUE(compressor.compressInplace(block).wasOk());
        juce::ValueTree v("MidiFile");
        v.setProperty("Data", block.toBase64Encoding(), nullptr);
        return v;
    };

    // The last whole quarter of 960 ticks an int holds, then one tick past it.
    constexpr juce::uint32 maxDelta = 0x0fffffff;
    constexpr double lastTick = 2236962.0 * 960.0;
    // A delta time holds at most 28 bits, so tick 2147483520 takes eight of them: seven full ones
    // reach 1879048185 and the last adds 268435335.
    const std::vector<juce::uint32> upToLastQuarter { maxDelta, maxDelta, maxDelta, maxDelta, maxDelta, maxDelta, maxDelta,
                                                      (juce::uint32) (lastTick - 7.0 * maxDelta) };
    // One more tick would still fit an int, whose limit is 2147483647. Rounded up to whole
    // quarters, though, the length would be 2236963 * 960 = 2147484480, which does not fit.
    auto pastIt = upToLastQuarter;
    pastIt.back() += 1;

    // JUCE's default division, as the stored form writes it: ticks are taken as they are.
    MivoMidiSequence::Ptr s = new MivoMidiSequence();
    s->restoreFromValueTree(storedOf(fileOf(0xe728, { trackOf(upToLastQuarter) })));
    ASSERT_EQ(s->getNumTracks(), 1);
    EXPECT_EQ(s->getTrackCopy().getEndTime(), lastTick);
    EXPECT_EQ(s->getLengthInQuarters(), 2236962.0);

    // Written again, the last note and the end keep their times: no tick wrapped on the way.
    juce::MemoryOutputStream out;
    ASSERT_TRUE(s->createMidiFile().writeTo(out, 1));
    const auto written = readBack(out.getMemoryBlock());
    ASSERT_GT(written.getNumTracks(), 0);
    EXPECT_EQ(written.getTrack(0)->getEndTime(), lastTick);

    // The sequence still holds the track restored above, so a count of 0 also shows that the old
    // content does not stay behind.
    s->restoreFromValueTree(storedOf(fileOf(0xe728, { trackOf(pastIt) })));
    EXPECT_EQ(s->getNumTracks(), 0);
}

TEST(MivoMidiSequence, AStoredLengthPastWhatAFileHoldsEndsTheWrittenTrackAsLateAsItCan)
{
    struct Case
    {
        double numBars;
        // The end of the written track in ticks. It never lies before the last note-off at 1920,
        // and it lies at most one longest delta after it, since the end event stores its distance
        // from the event before. NaN adds nothing, so the track ends with its notes.
        double expectedEnd;
    };

    // One bar of 4/4 is 3840 ticks; the notes end at 1920, and the longest delta a file holds is
    // 0x0fffffff ticks.
    const Case cases[] = { { 1.0, 3840.0 },
                           { 1.0e12, 1920.0 + 0x0fffffff },
                           { std::numeric_limits<double>::infinity(), 1920.0 + 0x0fffffff },
                           { std::numeric_limits<double>::quiet_NaN(), 1920.0 } };

    for (const auto& c : cases)
    {
        auto s = loaded(makeNoteFile({ { 60, 0, 1920 } }, 1920.0));
        auto ts = s->getTimeSignature();
        ts.numBars = c.numBars;
        s->setTimeSignature(ts);

        juce::MemoryOutputStream out;
        ASSERT_TRUE(s->createMidiFile().writeTo(out, 1));
        const auto written = readBack(out.getMemoryBlock());
        ASSERT_EQ(written.getNumTracks(), 1) << c.numBars;
        EXPECT_EQ(written.getTrack(0)->getEndTime(), c.expectedEnd) << c.numBars;
        // Note-on, note-off and the end of the track: a far end is reached with one long delta and
        // no filler events.
        EXPECT_EQ(written.getTrack(0)->getNumEvents(), 3) << c.numBars;
    }
}

TEST(MivoMidiSequence, LoopRangeKeepsItsMinimumLength)
{
    struct Case
    {
        bool start;
        double value, expectedStart, expectedEnd;
    };

    // Four bars of 4/4: the shortest loop is 1/16 of the sequence.
    const Case cases[] = {
        { false, 0.1, 0.0, 0.1 },
        { false, 0.01, 0.0, 1.0 / 16.0 },
        { true, 1.0, 15.0 / 16.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        auto s = sequenceOfBars(4.0);
        auto* ts = s->getTimeSignaturePtr();

        // The bound being set is the one that gives way. An end of 0.01 is pushed out to 1/16
        // while the start stays at 0, and a start of 1.0 is pulled back to 15/16 while the end
        // stays at 1.
        if (c.start)
            ts->setLoopStart(c.value);
        else
            ts->setLoopEnd(c.value);

        EXPECT_DOUBLE_EQ(ts->loopStart, c.expectedStart) << c.value;
        EXPECT_DOUBLE_EQ(ts->loopEnd, c.expectedEnd) << c.value;
    }

    // Without bars the range only stays ordered: the end never goes below the start.
    MivoMidiSequence::TimeSignature none;
    none.setLoopStart(0.5);
    none.setLoopEnd(0.25);
    EXPECT_EQ(none.loopStart, 0.5);
    EXPECT_EQ(none.loopEnd, 0.5);
}

TEST(MivoMidiSequence, PlaybackIterationWrapsAtTheLoopEnd)
{
    // Notes at each quarter of one bar; the loop covers the first half.
    auto s = sequenceOfBars(1.0, { { 60, 0, 480 }, { 62, 960, 1440 }, { 64, 1920, 2400 }, { 65, 2880, 3360 } });
    // Half of the 3840 ticks puts the loop end at 1920, exactly on the start of the third note.
    // That note lies inside the range asked for below but already outside the loop.
    s->getTimeSignaturePtr()->setLoopEnd(0.5);
    s->setPlaybackPosition(0.4);

    juce::StringArray seen;
    // `getNextEventUnlocked` leaves the locking to its caller, so the read lock is held over the
    // whole loop. Each call moves the sequence on by one event, and a null result ends the range.
    ReadWriteSpinLock::ScopedTryRead sl(s->getLock());
    ASSERT_TRUE(sl.ok());

    // The range crosses the loop end at 1920 and wraps 300 ticks into the loop start.
    while (auto* e = s->getNextEventUnlocked({ 1700.0, 2100.0 }))
        seen.add(juce::String(e->message.getNoteNumber()) + (e->message.isNoteOn() ? "+" : "-") + "@" + juce::String(e->message.getTimeStamp()));

    EXPECT_EQ(seen.joinIntoString(" "), "60+@0") << "never the note-off at the loop start, never the note behind the loop end";
}

TEST(MivoMidiSequence, MidiFileRoundTripThroughJuce)
{
    auto s = loaded(makeThreeFourFile());
    s->createEmptyTrack();
    EXPECT_EQ(s->getNumTracks(), 2);
    EXPECT_EQ(s->getCurrentTrackIndex(), 1);
    // `createEmptyTrack` made the new track the current one. Going back to track 0 matters for the
    // end of the test, where trimming keeps the current track and drops the other.
    s->setCurrentTrackIndex(0);

    bool ok = false;
    const auto file = readBack(toBytes(s->createMidiFile()), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(file.getTimeFormat(), 960);
    ASSERT_EQ(file.getNumTracks(), 2);
    EXPECT_TRUE(file.getTrack(1)->getEventPointer(0)->message.isEndOfTrackMetaEvent());

    auto r = loaded(file);
    EXPECT_EQ(r->getNumTracks(), 1) << "the empty track carries nothing back";
    EXPECT_EQ(describe(r->getTrackCopy()), describe(s->getTrackCopy(0)));

    s->trimInactiveTracks();
    EXPECT_EQ(s->getNumTracks(), 1);
    EXPECT_EQ(s->getNumEvents(), 3);
}

TEST(MivoMidiSequence, TemporaryFileStaysInTheTemporaryFolderAndEndsAfterTheNotes)
{
    const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);

    for (auto id : { "../../evil", "/etc/evil", "..", "Groove" })
    {
        // Notes past the signature's length: the end must not cut them off.
        auto s = loaded(makeNoteFile({ { 60, 0, 480 }, { 62, 3840, 7680 } }, 7680.0));
        // One bar ends at tick 3840, exactly where the second note starts, so an end taken from
        // the signature alone would lose that note.
        MivoMidiSequence::TimeSignature ts;
        ts.numBars = 1.0;
        s->setTimeSignature(ts);
        s->setId(juce::Identifier(id));

        const auto f = s->writeToTempFile();
        ASSERT_TRUE(f.existsAsFile()) << id;
        EXPECT_TRUE(f.isAChildOf(temp)) << f.getFullPathName();
        // An id with separators or dots must not choose the folder, so the parent is compared
        // directly; being somewhere below the temporary folder is not enough.
        EXPECT_EQ(f.getParentDirectory(), temp) << id;

        juce::MemoryBlock bytes;
        f.loadFileAsData(bytes);
        const auto back = readBack(bytes);
        ASSERT_EQ(back.getNumTracks(), 1);
        EXPECT_EQ(back.getTrack(0)->getEndTime(), 7680.0);
        f.deleteFile();
    }
}

TEST(MivoMidiSequence, EventListRoundTripAndConversionGuards)
{
    auto s = sequenceOfBars(1.0, { { 60, 0, 480 }, { 64, 960, 1920 } });
    const auto events = s->getEventList(44100.0, 0.0, MivoMidiSequence::Samples);
    // Event 1 is the note-off at tick 480, half a quarter, which is 11025 samples at 120 BPM.
    EXPECT_EQ(events[1].getTimestamp(), 11025) << "tempo 0 counts as 120";

    MivoMidiSequence::Ptr copy = new MivoMidiSequence();
    copy->setTimeSignature(s->getTimeSignature());
    // The target is prepared before the events arrive: it has the same signature and an empty
    // track, which becomes the current one.
    copy->createEmptyTrack();
    MivoMidiSequence::loadFromEventList(copy, events, 120.0, 44100.0, MivoMidiSequence::Samples);
    EXPECT_EQ(describe(copy->getTrackCopy()), describe(s->getTrackCopy()));

    // A rate of 0 still gives finite times.
    const auto noRate = s->getEventList(0.0, 120.0, MivoMidiSequence::Samples);
    for (const auto& e : noRate)
        EXPECT_GE(e.getTimestamp(), 0);

    // The result is at least one sample, so a caller can divide by it even when the rate is 0.
    EXPECT_EQ(MivoMidiSequence::getSamplesPerQuarter(0.0, 120.0), 1);
    EXPECT_EQ(MivoMidiSequence::getSamplesPerQuarter(44100.0, 120.0), 22050);

    // A null target is accepted; the check is that the call returns.
    MivoMidiSequence::loadFromEventList(nullptr, events, 120.0, 44100.0, 0);

    // A sequence without length has no position in it.
    s->setLengthInQuarters(0.0);
    s->setPlaybackPosition(0.5);
    EXPECT_EQ(s->getLastPlayedNotePosition(), 0.0);
}
