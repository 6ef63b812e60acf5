/*
 * Drives a MasterClock block by block with made-up host positions and compares its state, sample
 * position and grid points with values worked out by hand. A test usually prepares the clock,
 * picks a sync mode and a grid, requests a start or stop with changeState, and then processes
 * blocks, because a request takes effect in the next processed block. processInternal runs on the
 * clock's own sample count, processExternal on the host's position in quarters, and processBlock
 * chooses between them. Most expectations are written as short text lines, one per block, so a
 * failure shows the whole sequence.
 */
#include <gtest/gtest.h>

#include "toolkit/time/MasterClock.h"
#include "toolkit/time/TempoTable.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace mivo;
using Mode = MasterClock::SyncMode;
using State = MasterClock::State;

namespace
{
// Builds the host's record for one block. The position counts quarter notes at the block's start,
// so 1.5 at 120 BPM and 48 kHz means sample 36000. Fields other than these three stay unset.
MasterClock::PositionInfo hostAt(bool playing, double ppq, double bpm = 120.0)
{
    MasterClock::PositionInfo info;
    info.setIsPlaying(playing);
    info.setPpqPosition(ppq);
    info.setBpm(bpm);
    return info;
}

// A grid point in absolute time, so that points from different blocks can be compared in one list.
// With 512-sample blocks, timestamp 20 in block 3 becomes 1556.
struct Event
{
    int64_t at;   // absolute sample: block start + timestamp
    int index;
    bool first;

    bool operator==(const Event& o) const { return at == o.at && index == o.index && first == o.first; }
};

// Lets gtest print the fields when two event lists differ.
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "{" << e.at << ", " << e.index << (e.first ? ", first}" : "}");
}

// Turns one block's result into a line such as "4: grid 1 @3000 first". The timestamp is relative
// to the block, and a block with neither a grid point nor a resync gives "-".
std::string describe(int block, const MasterClock::GridInfo& g)
{
    if (! g.change && ! g.resync)
        return std::to_string(block) + ": -";

    return std::to_string(block) + ": " + (g.change ? "grid " + std::to_string(g.gridIndex) + " @" + std::to_string(g.timestamp) : "")
         + (g.firstGridInPlayback ? " first" : "") + (g.resync ? " resync" : "");
}
} // namespace

TEST(MasterClock, ResetValues)
{
    MasterClock clock;
    EXPECT_FALSE(clock.isGridEnabled());
    // Valid note values run from 0 to 18, so 19 means none chosen; the tempo table treats it as a
    // quarter.
    EXPECT_EQ(clock.getGridTempoIndex(), 19);
    EXPECT_EQ(clock.getSyncMode(), Mode::Inactive);
    EXPECT_EQ(clock.getState(), State::Idle);
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_EQ(clock.getPosition(), 0);
}

TEST(MasterClock, GridLengthFollowsTempoSampleRateAndNoteValue)
{
    // Lengths are truncated, not rounded. At 140 BPM and 44.1 kHz a quarter is 18900 samples, and
    // index 18 is a 24th of that: 787.5 becomes 787. In the last case index 19 falls back to the
    // quarter.
    struct Case { double bpm; double sr; int index; int expected; };
    const Case cases[] = {
        { 120.0, 44100.0, 5, 22050 }, { 120.0, 44100.0, 8, 11025 }, { 120.0, 44100.0, 0, 88200 },
        { 120.0, 48000.0, 9, 8000 },  { 60.0, 96000.0, 3, 128000 },  { 140.0, 44100.0, 18, 787 },
        { 174.0, 48000.0, 11, 4137 }, { 90.0, 88200.0, 6, 39200 },   { 120.0, 44100.0, 19, 22050 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.bpm) + " " + juce::String(c.sr) + " " + juce::String(c.index));

        // Any order of the three setters gives the same length.
        MasterClock a;
        a.prepareToPlay(c.sr, 512);
        a.setTempo(c.bpm);
        a.setGrid(true, c.index);
        EXPECT_EQ(a.getGridLength(), c.expected);

        MasterClock b;
        b.setGrid(true, c.index);
        b.setTempo(c.bpm);
        b.prepareToPlay(c.sr, 512);
        EXPECT_EQ(b.getGridLength(), c.expected);
    }

    // Switching the grid off keeps the last length. A quarter at 60 BPM would be 44100 samples, so
    // 22050 shows that the later tempo change did not touch it.
    MasterClock disabled;
    disabled.prepareToPlay(44100.0, 512);
    disabled.setGrid(true, 5);
    disabled.setGrid(false, 5);
    disabled.setTempo(60.0);
    EXPECT_EQ(disabled.getGridLength(), 22050); // not recomputed while disabled
}

// Compares the reported points with a list computed independently from the start sample and the
// grid length. The cases put the start on the first or last sample of a block and use grids
// shorter than, equal to a multiple of, or unrelated to the block size.
TEST(MasterClock, InternalGridEventsAcrossBlocks)
{
    struct Case { double bpm; double sr; int index; int block; int start; };
    const Case cases[] = {
        { 120.0, 44100.0, 5, 512, 100 },
        { 120.0, 48000.0, 5, 6000, 0 },
        { 90.0, 44100.0, 9, 256, 255 },
        { 174.0, 96000.0, 11, 1024, 1000 },
        { 140.0, 44100.0, 18, 1024, 7 },    // 787-sample grid: shorter than the block
        { 120.0, 44100.0, 17, 4096, 4095 }, // 1378-sample grid
        { 60.0, 22050.0, 0, 64, 63 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.bpm) + " bpm " + juce::String(c.sr) + " Hz index " + juce::String(c.index)
                     + " block " + juce::String(c.block));

        MasterClock clock;
        clock.prepareToPlay(c.sr, c.block);
        clock.setSyncMode(Mode::InternalOnly);
        clock.setTempo(c.bpm);
        clock.setGrid(true, c.index);

        const int64_t length = getTempoInSamples(c.bpm, c.sr, c.index);
        ASSERT_EQ(clock.getGridLength(), length);
        // The arguments are the sample inside the next block, whether the request concerns the
        // internal clock, and start or stop.
        ASSERT_TRUE(clock.changeState(c.start, true, true));

        // Five grid lengths plus spare blocks, so that point 5 is reached even with a late start.
        // In the first case 110250 / 512 gives 215, plus 3 is 218 blocks or 111616 samples, and
        // point 5 lies at 110350.
        const int numBlocks = static_cast<int>((5 * length) / c.block) + 3;
        std::vector<Event> got, expected;

        for (int b = 0; b < numBlocks; ++b)
        {
            const int64_t blockStart = int64_t(b) * c.block;
            // The host stands still but its record carries the case's tempo. Another value here
            // could change the tempo, and with it the grid length computed above.
            const auto g = clock.processInternal(c.block, hostAt(false, 0.0, c.bpm));

            if (g.change)
                got.push_back({ blockStart + g.timestamp, g.gridIndex, g.firstGridInPlayback });

            // Grid points lie at start + k * length; a block reports the first one inside it.
            for (int64_t k = 0;; ++k)
            {
                const int64_t at = c.start + k * length;

                // The points only grow from here, so this block holds none.
                if (at >= blockStart + c.block)
                    break;

                if (at >= blockStart)
                {
                    // At most one point per block is expected, which matters when the grid is
                    // shorter than the block. With 787 samples, start 7 and blocks of 1024, block
                    // 0 holds points at 7 and 794 but reports only index 0. Block 1 reports index
                    // 2 at 1581, so index 1 never shows up.
                    expected.push_back({ at, static_cast<int>(k), k == 0 });
                    break;
                }
            }

            // The position counts from the start sample, not from the block's edge: a start at 100
            // in a 512-sample block leaves 412 after block 0.
            EXPECT_EQ(clock.getPosition(), blockStart + c.block - c.start);
        }

        EXPECT_EQ(got, expected);
        EXPECT_TRUE(clock.isPlaying());
        EXPECT_EQ(clock.getState(), State::InternalClockPlay);
    }
}

TEST(MasterClock, StopAndRestartInsideBlocks)
{
    MasterClock clock;
    clock.prepareToPlay(48000.0, 6000);
    clock.setSyncMode(Mode::PreferInternal);
    clock.setGrid(true, 5);
    const auto host = hostAt(false, 0.0);

    clock.changeState(1000, true, true);
    auto g = clock.processInternal(6000, host);
    EXPECT_TRUE(g.change && g.firstGridInPlayback);
    EXPECT_EQ(g.timestamp, 1000);

    clock.processInternal(6000, host);
    // The first block contributed 5000 samples after the start at 1000, the second a full 6000.
    EXPECT_EQ(clock.getPosition(), 11000);

    // A stop is also a request for the next block. After that block the clock no longer plays, and
    // the block after it leaves the position at 0.
    EXPECT_TRUE(clock.changeState(2000, true, false));
    g = clock.processInternal(6000, host);
    EXPECT_FALSE(g.change);
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_FALSE(clock.isInternalClockStarted());

    g = clock.processInternal(6000, host);
    EXPECT_FALSE(g.change);
    EXPECT_EQ(clock.getPosition(), 0);

    // A restart counts from 0 again and is the first point.
    clock.changeState(0, true, true);
    g = clock.processInternal(6000, host);
    EXPECT_TRUE(g.change && g.firstGridInPlayback);
    EXPECT_EQ(g.gridIndex, 0);
    EXPECT_EQ(g.timestamp, 0);
    EXPECT_EQ(clock.getGridCounter(), 0);

    // Asking for the state it already has changes nothing.
    EXPECT_FALSE(clock.changeState(10, true, true));
}

TEST(MasterClock, RequestedGridSyncMarksTheNextPointFirst)
{
    MasterClock clock;
    clock.prepareToPlay(48000.0, 6000);
    clock.setSyncMode(Mode::InternalOnly);
    clock.setGrid(true, 5);
    const auto host = hostAt(false, 0.0);

    clock.changeState(0, true, true);
    clock.processInternal(6000, host); // point 0
    // Point 0 is already reported, so the request applies to the next one at 24000, the start of
    // block 4. That point is marked first but keeps index 1, because the count does not restart.
    // The mark is used up there, and block 8 is an ordinary point.
    clock.requestGridSync();

    std::vector<std::string> log;

    for (int b = 1; b <= 8; ++b)
        log.push_back(describe(b, clock.processInternal(6000, host)));

    const std::vector<std::string> expected = { "1: -", "2: -", "3: -", "4: grid 1 @0 first", "5: -", "6: -", "7: -", "8: grid 2 @0" };
    EXPECT_EQ(log, expected);
}

TEST(MasterClock, ModeQueries)
{
    struct Case { Mode mode; bool preferred; bool allowsExternal; bool internalWhenHostStopped; bool internalWhenHostPlays; };
    // PreferExternal is the one mode whose choice depends on the host: internal while it is
    // stopped, external while it plays. InternalOnly is the one mode that rules out the external
    // clock.
    const Case cases[] = {
        { Mode::Inactive, false, true, false, false },
        { Mode::ExternalOnly, false, true, false, false },
        { Mode::InternalOnly, true, false, true, true },
        { Mode::PreferInternal, true, true, true, true },
        { Mode::PreferExternal, false, true, true, false },
        { Mode::SyncInternal, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        MasterClock clock;
        clock.setSyncMode(c.mode);
        EXPECT_EQ(clock.isInternalClockPreferred(), c.preferred);
        EXPECT_EQ(clock.allowsExternalClock(), c.allowsExternal);
        EXPECT_EQ(clock.shouldUseInternalClock(hostAt(false, 0.0)), c.internalWhenHostStopped);
        EXPECT_EQ(clock.shouldUseInternalClock(hostAt(true, 0.0)), c.internalWhenHostPlays);
    }

    // PreferExternal stays on the host while it plays from the host clock.
    MasterClock clock;
    clock.prepareToPlay(44100.0, 512);
    clock.setSyncMode(Mode::PreferExternal);
    clock.processExternal(512, hostAt(true, 0.0));
    ASSERT_EQ(clock.getState(), State::ExternalClockPlay);
    // The table gave true for this mode and a stopped host, but that clock was idle. The answer
    // also depends on the state the clock is in.
    EXPECT_FALSE(clock.shouldUseInternalClock(hostAt(false, 0.0)));

    // Unknown numbers from scripts switch the clock off.
    clock.setSyncMode(static_cast<Mode>(42));
    EXPECT_EQ(clock.getSyncMode(), Mode::Inactive);
}

TEST(MasterClock, InactiveIgnoresEverything)
{
    MasterClock clock;
    clock.prepareToPlay(44100.0, 512);
    clock.setGrid(true, 5);

    EXPECT_FALSE(clock.changeState(0, true, true));
    EXPECT_FALSE(clock.isInternalClockStarted());

    const auto a = clock.processInternal(512, hostAt(true, 0.0, 90.0));
    // This record says 120 BPM, yet the tempo checked below is still the 90 from the block before.
    // In this mode processInternal takes over the host's tempo and processExternal leaves it
    // alone.
    const auto b = clock.processExternal(512, hostAt(true, 0.0));
    EXPECT_FALSE(a.change || a.resync || b.change || b.resync);
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_EQ(clock.getTempo(), 90.0); // the tempo still follows the host
}

// A refused request returns false and leaves the state as it was. The clocks here are not
// prepared, since these state changes need no sample rate.
TEST(MasterClock, RequestsAreRefusedPerSyncMode)
{
    // PreferInternal: a host start while the internal clock plays is refused.
    {
        MasterClock clock;
        clock.setSyncMode(Mode::PreferInternal);
        clock.changeState(0, true, true);
        clock.processInternal(512, hostAt(false, 0.0));
        ASSERT_EQ(clock.getState(), State::InternalClockPlay);
        EXPECT_FALSE(clock.changeState(0, false, true));
        // The refusal must not leave a pending change either, or the next block would still switch
        // to the host.
        EXPECT_EQ(clock.getNextState(), State::InternalClockPlay);
    }

    // SyncInternal: a host start is taken, a host stop is refused.
    {
        MasterClock clock;
        clock.setSyncMode(Mode::SyncInternal);
        EXPECT_TRUE(clock.changeState(0, false, true));
        // An accepted host start is carried out by processInternal too, which moves the clock to
        // the external state.
        clock.processInternal(512, hostAt(true, 0.0));
        ASSERT_EQ(clock.getState(), State::ExternalClockPlay);
        EXPECT_FALSE(clock.changeState(0, false, false));
        EXPECT_TRUE(clock.isPlaying());
    }

    // ExternalOnly and PreferExternal: an internal request while the host plays is refused.
    for (auto mode : { Mode::ExternalOnly, Mode::PreferExternal })
    {
        MasterClock clock;
        clock.setSyncMode(mode);
        // No request is needed here: a playing host record alone moves the clock to the external
        // state.
        clock.processExternal(512, hostAt(true, 0.0));
        ASSERT_EQ(clock.getState(), State::ExternalClockPlay);
        EXPECT_FALSE(clock.changeState(0, true, false));
        EXPECT_FALSE(clock.changeState(0, true, true));
        EXPECT_EQ(clock.getState(), State::ExternalClockPlay);
    }
}

// In ExternalOnly an internal start is still accepted while the host is not playing, and it is
// remembered while the host has control. Once the host stops, the clock falls back to that started
// internal clock, unless the stop option is on, in which case it goes idle.
TEST(MasterClock, HostStopHandsOverToAStartedInternalClock)
{
    for (bool stopOnExternalStop : { false, true })
    {
        SCOPED_TRACE(stopOnExternalStop);
        MasterClock clock;
        clock.setSyncMode(Mode::ExternalOnly);
        clock.setStopInternalClockOnExternalStop(stopOnExternalStop);

        EXPECT_TRUE(clock.changeState(0, true, true));
        clock.processExternal(512, hostAt(true, 0.0));
        EXPECT_EQ(clock.getState(), State::ExternalClockPlay);

        clock.processExternal(512, hostAt(false, 0.0));
        EXPECT_EQ(clock.getState(), stopOnExternalStop ? State::Idle : State::InternalClockPlay);
        EXPECT_EQ(clock.isPlaying(), ! stopOnExternalStop);
    }

    // The same through a host stop request.
    MasterClock clock;
    clock.setSyncMode(Mode::ExternalOnly);
    clock.changeState(0, true, true);
    clock.processExternal(512, hostAt(true, 0.0));
    // The option is left at its default here, which lets the internal clock carry on. Only the
    // next state is checked, because the request waits for a block to be processed.
    EXPECT_TRUE(clock.changeState(0, false, false));
    EXPECT_EQ(clock.getNextState(), State::InternalClockPlay);
}

TEST(MasterClock, ExternalGridEvents)
{
    // The index comes from the host position, not from counting reported points. Starting at 0.1,
    // block 3 begins at 0.85 quarters or sample 20400, so the point at 24000 lies 3600 samples in
    // and has index 1. It is still marked first, as no earlier point was met.
    struct Case { int index; double startPpq; std::vector<std::string> expected; };
    // 120 BPM at 48 kHz: a quarter is 24000 samples, a 6000-sample block a quarter of a quarter.
    const Case cases[] = {
        { 5, 0.0, { "0: grid 0 @0 first", "1: -", "2: -", "3: -", "4: grid 1 @0", "5: -", "6: -", "7: -", "8: grid 2 @0" } },
        { 5, 0.1, { "0: -", "1: -", "2: -", "3: grid 1 @3600 first", "4: -", "5: -", "6: -", "7: grid 2 @3600", "8: -" } },
        // Triplet eighths: points every 8000 samples.
        { 9, 0.0, { "0: grid 0 @0 first", "1: grid 1 @2000", "2: grid 2 @4000", "3: -", "4: grid 3 @0", "5: grid 4 @2000", "6: grid 5 @4000", "7: -", "8: grid 6 @0" } },
        // A sixteenth grid is as long as the block: one point at the start of each.
        { 11, 0.0, { "0: grid 0 @0 first", "1: grid 1 @0", "2: grid 2 @0", "3: grid 3 @0", "4: grid 4 @0", "5: grid 5 @0", "6: grid 6 @0", "7: grid 7 @0", "8: grid 8 @0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        MasterClock clock;
        clock.prepareToPlay(48000.0, 6000);
        clock.setSyncMode(Mode::ExternalOnly);
        clock.setGrid(true, c.index);

        std::vector<std::string> log;

        for (int b = 0; b < 9; ++b)
            log.push_back(describe(b, clock.processExternal(6000, hostAt(true, c.startPpq + 0.25 * b))));

        EXPECT_EQ(log, c.expected);
    }
}

// A resync means the host position did not continue as expected from the previous block. Going
// backwards counts as a jump, and so does a step of 3 blocks, while 2.5 blocks is still tolerated.
TEST(MasterClock, ExternalPositionJumpsAreResyncs)
{
    MasterClock clock;
    clock.prepareToPlay(44100.0, 512);
    clock.setSyncMode(Mode::ExternalOnly);

    // A quarter is 22050 samples at 120 BPM and 44.1 kHz.
    const double quarterPerBlock = 512.0 / 22050.0;
    double ppq = 4.0;
    clock.processExternal(512, hostAt(true, ppq));

    for (int i = 0; i < 5; ++i)
    {
        ppq += quarterPerBlock;
        EXPECT_FALSE(clock.processExternal(512, hostAt(true, ppq)).resync);
    }

    // From here on ppq stays fixed, so each step is measured against the position in the call
    // before: from -1 to +1.5 blocks is 2.5 on, and from +1.5 to +4.5 is 3 on.
    EXPECT_TRUE(clock.processExternal(512, hostAt(true, ppq - quarterPerBlock)).resync);              // backwards
    EXPECT_FALSE(clock.processExternal(512, hostAt(true, ppq + 1.5 * quarterPerBlock)).resync);        // 2.5 blocks on
    EXPECT_TRUE(clock.processExternal(512, hostAt(true, ppq + 4.5 * quarterPerBlock)).resync);         // 3 blocks on
    EXPECT_FALSE(clock.processExternal(512, hostAt(false, 0.0)).resync);                              // stopped
    EXPECT_EQ(clock.getPosition(), 0);
}

// The internal clock keeps running here but takes its position from the host while that plays. The
// position read after a block is its end: 1.5 quarters are 36000 samples, plus 6000 gives 42000.
TEST(MasterClock, SyncInternalFollowsTheHostPosition)
{
    MasterClock clock;
    clock.prepareToPlay(48000.0, 6000);
    clock.setSyncMode(Mode::SyncInternal);
    clock.setGrid(true, 5);

    clock.changeState(0, true, true);
    std::vector<std::string> log;
    log.push_back(describe(0, clock.processInternal(6000, hostAt(false, 0.0))));
    log.push_back(describe(1, clock.processInternal(6000, hostAt(true, 1.5))));
    EXPECT_EQ(clock.getPosition(), 42000);
    log.push_back(describe(2, clock.processInternal(6000, hostAt(true, 1.75))));
    // The point at quarter 2 falls on this block's start.
    log.push_back(describe(3, clock.processInternal(6000, hostAt(true, 2.0))));
    EXPECT_EQ(clock.getPosition(), 54000);
    log.push_back(describe(4, clock.processInternal(6000, hostAt(true, 2.25))));

    // Here the index counts reported points: quarter 2 is the second point met and gets index 1.
    // The external clock would give it index 2.
    const std::vector<std::string> expected = { "0: grid 0 @0 first", "1: -", "2: -", "3: grid 1 @0", "4: -" };
    EXPECT_EQ(log, expected);
}

// With the link on, the modes that favour the internal clock keep their own 120 BPM and ignore the
// host's 90. The grid length has to move with the tempo: a quarter at 44.1 kHz is 29400 samples at
// 90 BPM and 22050 at 120.
TEST(MasterClock, TempoFollowsTheHostUnlessLinkedToAnInternalMode)
{
    struct Case { Mode mode; bool link; double expectedTempo; };
    const Case cases[] = {
        { Mode::InternalOnly, false, 90.0 },  { Mode::InternalOnly, true, 120.0 },
        { Mode::SyncInternal, true, 120.0 },  { Mode::PreferInternal, true, 120.0 },
        { Mode::PreferExternal, true, 90.0 }, { Mode::ExternalOnly, true, 90.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        MasterClock clock;
        clock.prepareToPlay(44100.0, 512);
        clock.setGrid(true, 5);
        clock.setSyncMode(c.mode);
        clock.setLinkTempoToSyncMode(c.link);
        clock.processInternal(512, hostAt(false, 0.0, 90.0));
        EXPECT_EQ(clock.getTempo(), c.expectedTempo);
        EXPECT_EQ(clock.getGridLength(), getTempoInSamples(c.expectedTempo, 44100.0, 5));
    }
}

TEST(MasterClock, InternalPositionRecord)
{
    MasterClock clock;
    clock.prepareToPlay(44100.0, 441);
    clock.setSyncMode(Mode::InternalOnly);

    auto idle = clock.createInternalPosition();
    EXPECT_FALSE(idle.getIsPlaying());
    // The position field is filled even when idle, so reading it without a check is fine.
    EXPECT_EQ(*idle.getPpqPosition(), 0.0);

    clock.changeState(0, true, true);

    for (int i = 0; i < 10; ++i)
        clock.processInternal(441, hostAt(false, 0.0));

    // 4410 samples are exactly 100 ms, or 0.2 quarters at 120 BPM. The quarter position is built
    // from whole milliseconds, so one more sample leaves it at 0.2, while the sample count does
    // show 4411.
    clock.processInternal(1, hostAt(false, 0.0)); // 4411 samples: still 100 whole ms

    const auto p = clock.createInternalPosition();
    EXPECT_EQ(*p.getBpm(), 120.0);
    EXPECT_EQ(p.getTimeSignature()->numerator, 4);
    EXPECT_EQ(p.getTimeSignature()->denominator, 4);
    EXPECT_EQ(*p.getTimeInSamples(), 4411);
    EXPECT_EQ(*p.getTimeInSeconds(), 0.0);
    EXPECT_EQ(*p.getEditOriginTime(), 0.0);
    EXPECT_DOUBLE_EQ(*p.getPpqPosition(), 0.2);
    EXPECT_EQ(*p.getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_EQ(p.getFrameRate()->getType(), juce::AudioPlayHead::fps24);
    EXPECT_TRUE(p.getIsPlaying());
    EXPECT_FALSE(p.getIsRecording());
    EXPECT_FALSE(p.getIsLooping());
}

// The controller's block loop over a scripted transport: internal start, the host takes over,
// then stops and the started internal clock carries on.
TEST(MasterClock, ScriptedTransportSequence)
{
    MasterClock clock;
    clock.prepareToPlay(48000.0, 6000);
    clock.setSyncMode(Mode::PreferExternal);
    clock.setGrid(true, 5);

    std::vector<std::string> log;
    MasterClock::PositionInfo used;
    double hostPpq = 2.0;

    for (int b = 0; b < 20; ++b)
    {
        // Blocks 0 to 8 pass an empty record, as with no host transport at all.
        juce::Optional<MasterClock::PositionInfo> host;

        if (b == 0)
            clock.changeState(3000, true, true);

        if (b >= 9 && b <= 13)
        {
            host = hostAt(true, hostPpq);
            hostPpq += 0.25;
        }
        else if (b >= 14)
        {
            host = hostAt(false, hostPpq);
        }

        // processBlock picks the clock for the block and writes the position record it worked with
        // into used.
        log.push_back(describe(b, clock.processBlock(6000, host, false, used)));

        if (b == 13)
            EXPECT_EQ(clock.getState(), State::ExternalClockPlay);

        // The block where the host stops still carries the host's record.
        if (b != 14)
            EXPECT_TRUE(used.getIsPlaying()) << b;
    }

    // In block 9 the host takes over at quarter 2, so the index comes from its position and the
    // switch is a resync. After block 8 the internal clock stood at 51000, and it goes on from
    // there in block 15. Its point 3 at 72000 is 21000 samples away, which lands in block 18 at
    // 3000.
    const std::vector<std::string> expected = {
        "0: grid 0 @3000 first", "1: -", "2: -", "3: -", "4: grid 1 @3000", "5: -", "6: -", "7: -", "8: grid 2 @3000",
        "9: grid 2 @0 first resync", "10: -", "11: -", "12: -", "13: grid 3 @0",
        "14: -", "15: -", "16: -", "17: -", "18: grid 3 @3000", "19: -",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(clock.getState(), State::InternalClockPlay);
}

TEST(MasterClock, PreferExternalSwitchOffTheGridMarksTheNextPointFirst)
{
    MasterClock clock;
    clock.prepareToPlay(48000.0, 6000);
    clock.setSyncMode(Mode::PreferExternal);
    clock.setGrid(true, 5);
    clock.changeState(0, true, true);
    clock.processInternal(6000, hostAt(false, 0.0));

    // Host starts at 2.9: the switch is reported, the point at 3 in this block is the first.
    const auto g = clock.processExternal(6000, hostAt(true, 2.9));
    EXPECT_EQ(describe(0, g), "0: grid 3 @2400 first resync");
    EXPECT_FALSE(clock.isWaitingForGridSync());

    const auto s = clock.processExternal(6000, hostAt(true, 3.15));
    EXPECT_FALSE(s.change);
}

// Divisions and conversions that used to depend on sane input.
TEST(MasterClock, ZeroTempoReadsAs120)
{
    for (double bpm : { 0.0, -60.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE(bpm);
        MasterClock clock;
        clock.prepareToPlay(44100.0, 512);
        clock.setGrid(true, 5);
        clock.setTempo(bpm);
        EXPECT_EQ(clock.getTempo(), 120.0);
        EXPECT_EQ(clock.getGridLength(), 22050);

        // From the host: SyncInternal positions and external grids use 120 too.
        clock.setSyncMode(Mode::SyncInternal);
        clock.changeState(0, true, true);
        clock.processInternal(512, hostAt(false, 0.0));
        clock.processInternal(512, hostAt(true, 1.0, bpm));
        // Quarter 1 at 120 BPM plus the block just played, as SyncInternal positions point to the
        // block's end.
        EXPECT_EQ(clock.getPosition(), 22050 + 512);
        EXPECT_EQ(*clock.createInternalPosition().getBpm(), 120.0);

        clock.setSyncMode(Mode::ExternalOnly);
        // The external position is the block's start: 1.99 quarters are 43879.5 samples, cut to
        // 43879. The timestamp is cut separately from the remaining distance, 220.5 to 220, so the
        // two add up to 44099 rather than 44100.
        const auto g = clock.processExternal(512, hostAt(true, 1.99, bpm));
        EXPECT_EQ(clock.getPosition(), int64_t(22050 * 1.99));
        EXPECT_TRUE(g.change);
        EXPECT_EQ(g.gridIndex, 2);
        EXPECT_EQ(g.timestamp, 220); // 0.01 quarters
    }
}

TEST(MasterClock, GridLengthZeroNeverDivides)
{
    // Never enabled: SyncInternal must not take a remainder by 0.
    {
        MasterClock clock;
        clock.prepareToPlay(44100.0, 512);
        clock.setSyncMode(Mode::SyncInternal);
        clock.changeState(0, true, true);
        ASSERT_EQ(clock.getGridLength(), 0);

        for (int b = 0; b < 4; ++b)
            EXPECT_FALSE(clock.processInternal(512, hostAt(true, 0.5 * b)).change);

        EXPECT_TRUE(clock.isPlaying());
    }

    // Enabled at a sample rate that yields no samples (0 or a tiny rate).
    for (double sr : { 0.0, 1.0 })
    {
        // At 1 Hz a quarter is half a sample and index 18 a 24th of that, which truncates to 0.
        // The grid is enabled but has no length, so no points may be reported.
        SCOPED_TRACE(sr);
        MasterClock clock;
        clock.prepareToPlay(sr, 512);
        clock.setGrid(true, 18);
        clock.setSyncMode(Mode::SyncInternal);
        ASSERT_EQ(clock.getGridLength(), 0);
        clock.changeState(10, true, true);

        for (int b = 0; b < 4; ++b)
            EXPECT_FALSE(clock.processInternal(512, hostAt(true, 3.0 + b)).change);
    }
}

TEST(MasterClock, SampleRateZeroGivesPositionZero)
{
    MasterClock clock;
    clock.prepareToPlay(0.0, 512);
    clock.setGrid(true, 5);
    clock.setSyncMode(Mode::ExternalOnly);

    const auto g = clock.processExternal(512, hostAt(true, 7.5));
    EXPECT_EQ(clock.getPosition(), 0);
    EXPECT_FALSE(g.resync);
    EXPECT_FALSE(clock.processExternal(512, hostAt(true, 7.6)).change);

    clock.setSyncMode(Mode::InternalOnly);
    clock.changeState(0, true, true);
    clock.processInternal(512, hostAt(false, 0.0));
    clock.processInternal(512, hostAt(false, 0.0));
    // Without a sample rate samples cannot be turned into time, so the record must read 0 instead
    // of the NaN that 0 / 0 would give.
    EXPECT_EQ(*clock.createInternalPosition().getPpqPosition(), 0.0);
}

TEST(MasterClock, HostPositionsBeyondRangeAreClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // 1e300 is finite, but as a sample count it is far beyond a 64-bit integer, and converting it
    // unchecked would be undefined. NaN needs its own handling because every ordering comparison
    // with it is false.
    for (double ppq : { nan, inf, -inf, 1e300, -1e300 })
    {
        SCOPED_TRACE(ppq);

        for (auto mode : { Mode::SyncInternal, Mode::ExternalOnly })
        {
            MasterClock clock;
            clock.prepareToPlay(44100.0, 512);
            clock.setGrid(true, 5);
            clock.setSyncMode(mode);
            clock.changeState(0, true, true);

            const auto g = mode == Mode::SyncInternal ? clock.processInternal(512, hostAt(true, ppq))
                                                      : clock.processExternal(512, hostAt(true, ppq));

            if (std::isnan(ppq) || std::isinf(ppq))
                EXPECT_GE(clock.getPosition(), 0) << "non-finite positions read as 0";

            // 511 is the last sample of the block; a larger timestamp would point outside the
            // buffer.
            EXPECT_LE(g.timestamp, 511);
            const auto p = clock.createInternalPosition();
            EXPECT_TRUE(std::isfinite(*p.getPpqPosition()));
        }
    }
}
