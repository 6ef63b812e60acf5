/*
 * Feeds hand-built MIDI bytes to CheckedMidiFile::read and checks which files it takes, what it
 * leaves in the juce::MidiFile, and the error text it returns. One group of cases walks the limit
 * on event times from both sides, another runs the same bytes through JUCE's own reader and
 * expects the same verdict, and the last repeats the check through an input stream. Time cases are
 * built from a target tick by deltasReaching, and lastTime reads the result back.
 */
#include <gtest/gtest.h>

#include "modules/midi/MidiTestFiles.h"
#include "toolkit/events/CheckedMidiFile.h"

#include <climits>
#include <string>
#include <vector>

using namespace mivo;

namespace
{
using namespace mivo::test::rawmidi;

// A delta time in a MIDI file takes at most four bytes of seven payload bits each, so 28 bits, or
// 268,435,455, is the most one event can add.
constexpr juce::uint32 maxDelta = 0x0fffffff;

/** The largest deltas and a last one: the last note lands at the given tick. */
std::vector<juce::uint32> deltasReaching(juce::int64 tick)
{
    std::vector<juce::uint32> deltas;

    // The strict comparison leaves a remainder of at least 1 for any positive tick. INT_MAX, for
    // example, becomes eight largest deltas (2,147,483,640) and a last one of 7, while tick 0
    // gives a single delta of 0.
    for (; tick > maxDelta; tick -= maxDelta)
        deltas.push_back(maxDelta);

    deltas.push_back((juce::uint32) tick);
    return deltas;
}

/** The ticks of the last event of the file's first track, as JUCE read them. */
double lastTime(const juce::MidiFile& file)
{
    // The track pointer is used unchecked, so callers first make sure that the read succeeded and
    // left a track.
    const auto* track = file.getTrack(0);
    return track->getEventTime(track->getNumEvents() - 1);
}
} // namespace

TEST(CheckedMidiFile, RefusesTimesPastWhatAnIntHoldsAtTheEngineResolution)
{
    // 2,236,962 whole quarters of 960 ticks fit an int (2,147,483,520 ticks); a file at a
    // division of 96 is scaled tenfold when it loads, one at 3840 shrinks and may use the whole int.
    constexpr juce::int64 wholeQuarters = 2236962;

    struct Case
    {
        const char* name;
        juce::uint16 division;
        std::vector<juce::uint32> deltas;
        bool accepted;
    };

    // The cap falls on a whole quarter, not on the last int: at 960 the tick after 2,147,483,520
    // is refused although it would still fit. At 96 the last accepted tick is 214,748,352, which
    // times ten gives the same 2,147,483,520.
    const Case cases[] = {
        { "960: the last whole quarter", 960, deltasReaching(wholeQuarters * 960), true },
        { "960: one tick more", 960, deltasReaching(wholeQuarters * 960 + 1), false },
        { "3840: up to INT_MAX", 3840, deltasReaching(INT_MAX), true },
        { "3840: past INT_MAX", 3840, deltasReaching((juce::int64) INT_MAX + 1), false },
        { "SMPTE: taken as ticks of 960", 0xe728, deltasReaching(wholeQuarters * 960), true },
        { "SMPTE: one tick more", 0xe728, deltasReaching(wholeQuarters * 960 + 1), false },
        { "96: the last whole quarter", 96, deltasReaching(wholeQuarters * 96), true },
        { "96: one tick more", 96, deltasReaching(wholeQuarters * 96 + 1), false },
        { "ordinary times", 96, { 0, 96, 96 }, true },
    };

    for (const auto& c : cases)
    {
        const auto bytes = fileOf(c.division, { trackOf(c.deltas) });
        juce::MidiFile file;
        const auto r = CheckedMidiFile::read(bytes.data(), bytes.size(), file);

        EXPECT_EQ(r.wasOk(), c.accepted) << c.name << ": " << r.getErrorMessage();

        if (c.accepted)
        {
            // Asserted, not expected, because lastTime dereferences track 0. A failure here ends
            // the whole test, so the remaining cases do not run.
            ASSERT_EQ(file.getNumTracks(), 1) << c.name;
            double sum = 0.0;

            // The plain sum of the deltas is the expected time, since an accepted file keeps its
            // own ticks: the 96 case ends at 214,748,352, not at the tenfold value. A double holds
            // these whole numbers exactly, so comparing with EXPECT_EQ is sound.
            for (const auto d : c.deltas)
                sum += d;

            EXPECT_EQ(lastTime(file), sum) << c.name;
        }
        else
        {
            EXPECT_TRUE(r.getErrorMessage().startsWith("The MIDI file's event times are too large")) << c.name;
            EXPECT_EQ(file.getNumTracks(), 0) << c.name << ": nothing of a refused file is kept";
        }
    }
}

TEST(CheckedMidiFile, EachTrackIsCheckedAndTimesAreSummedPerTrack)
{
    // Two tracks that each stay below the cap, but not together: times start again in every track.
    const auto half = trackOf(deltasReaching(INT_MAX / 2));
    auto bytes = fileOf(960, { half, half });
    juce::MidiFile file;
    EXPECT_TRUE(CheckedMidiFile::read(bytes.data(), bytes.size(), file).wasOk());
    EXPECT_EQ(file.getNumTracks(), 2);

    // The second track alone passes the cap.
    bytes = fileOf(960, { trackOf({ 1 }), trackOf(deltasReaching(INT_MAX)) });
    EXPECT_TRUE(CheckedMidiFile::read(bytes.data(), bytes.size(), file).failed());
}

TEST(CheckedMidiFile, RefusesWhatJuceRefusesAndReadsWhatItReads)
{
    const auto good = fileOf(96, { trackOf({ 0, 96 }) });

    auto trailing = good;
    trailing.push_back(0);

    auto cut = good;
    cut.resize(cut.size() - 3);

    // A chunk of another type is skipped, as JUCE skips it.
    Bytes other;
    appendId(other, "XFIH");
    append32(other, 3);
    other.insert(other.end(), { 0xff, 0xff, 0xff });
    const auto withOtherChunk = fileOf(96, { other, trackOf({ 0, 96 }) });

    // A RIFF wrapper in front of the header.
    Bytes riff;
    appendId(riff, "RIFF");
    append32(riff, (juce::uint32) good.size() + 4);
    appendId(riff, "RMID");
    appendId(riff, "data");
    const auto wrapped = [&] {
        auto b = riff;
        b.insert(b.end(), good.begin(), good.end());
        return b;
    }();

    auto typeZeroWithTwoTracks = fileOf(96, { trackOf({ 0 }), trackOf({ 0 }) });
    // Byte 9 is the low byte of the format field, which follows the four-byte id and the four-byte
    // length. Clearing it makes the file type 0 while both tracks stay in place.
    typeZeroWithTwoTracks[9] = 0;

    const std::string text = "not a MIDI file";

    // No expected verdict is stored, because JUCE's own result on the same bytes is the reference.
    struct Case
    {
        const char* name;
        Bytes bytes;
    };

    const Case cases[] = {
        { "good", good },
        { "trailing byte", trailing },
        { "cut track", cut },
        { "other chunk", withOtherChunk },
        { "RIFF wrapper", wrapped },
        { "type 0 with two tracks", typeZeroWithTwoTracks },
        { "text", Bytes(text.begin(), text.end()) },
        { "header only", header(1, 96) },
        { "empty", {} },
    };

    for (const auto& c : cases)
    {
        juce::MidiFile ours, juces;
        // The false tells the stream not to copy the bytes, so they have to outlive it; here they
        // belong to the cases array.
        juce::MemoryInputStream in(c.bytes.data(), c.bytes.size(), false);
        const bool juceRead = juces.readFrom(in);
        const auto r = CheckedMidiFile::read(c.bytes.data(), c.bytes.size(), ours);

        EXPECT_EQ(r.wasOk(), juceRead) << c.name << ": " << r.getErrorMessage();
        // A message must be present exactly when the read failed, so callers can show it without a
        // fallback.
        EXPECT_EQ(r.failed(), r.getErrorMessage().isNotEmpty()) << c.name;

        if (juceRead)
        {
            ASSERT_EQ(ours.getNumTracks(), juces.getNumTracks()) << c.name;
            EXPECT_EQ(ours.getTrack(0)->getNumEvents(), juces.getTrack(0)->getNumEvents()) << c.name;
        }
        else
            EXPECT_EQ(ours.getNumTracks(), 0) << c.name;
    }
}

TEST(CheckedMidiFile, ReadsFromStreamsAsFromBytes)
{
    const auto good = fileOf(960, { trackOf({ 0, 960 }) });
    juce::MemoryInputStream in(good.data(), good.size(), false);
    juce::MidiFile file;
    ASSERT_TRUE(CheckedMidiFile::read(in, file).wasOk());
    EXPECT_EQ(lastTime(file), 960.0);

    const auto overflowing = fileOf(960, { trackOf(deltasReaching(INT_MAX)) });
    juce::MemoryInputStream bad(overflowing.data(), overflowing.size(), false);
    // The file still holds the track of the good read above. Passing it in again shows that a
    // refused read also clears what was there before.
    EXPECT_TRUE(CheckedMidiFile::read(bad, file).failed());
    EXPECT_EQ(file.getNumTracks(), 0);
}
