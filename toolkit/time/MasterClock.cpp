/*
 * Runs a transport block by block and reports where a point of a musical grid falls in each block.
 * The internal path counts samples down to the next point, while the external path derives the
 * points afresh from the host's quarter position. Both share one position, one play state and one
 * wait flag, so either can take over from the other. A requested start or stop is first stored as
 * the pending state, and the internal path applies it in the next block it processes. Grid length
 * in samples is cached and depends on tempo, sample rate and grid index, so a change to one of
 * these recomputes it while the grid is enabled.
 */
#include "toolkit/time/MasterClock.h"

#include "toolkit/time/TempoTable.h"

#include <cmath>
#include <limits>

namespace mivo
{
namespace
{
// Double to integer without undefined behaviour: NaN gives 0, the rest truncates and clamps.
template <typename Int>
Int clampToInt(double value) noexcept
{
    if (std::isnan(value))
        return 0;

    constexpr auto lo = static_cast<double>(std::numeric_limits<Int>::min());
    // For int64_t the maximum rounds up to 2^63 as a double, which the type cannot hold. The >=
    // test below therefore has to catch that value before the cast.
    constexpr auto hi = static_cast<double>(std::numeric_limits<Int>::max());

    if (value >= hi)
        return std::numeric_limits<Int>::max();

    if (value <= lo)
        return std::numeric_limits<Int>::min();

    return static_cast<Int>(value);
}

uint16_t toTimestamp(int64_t samples) noexcept
{
    // The event field has 16 bits: without the clamp an offset of 65536 would wrap to 0 and look
    // like the block start.
    return static_cast<uint16_t>(juce::jlimit<int64_t>(0, 65535, samples));
}

bool isUsableSampleRate(double sampleRate) noexcept
{
    return std::isfinite(sampleRate) && sampleRate > 0.0;
}

double hostTempo(const juce::AudioPlayHead::PositionInfo& info, double fallback) noexcept
{
    return sanitizeTempo(info.getBpm().orFallback(fallback));
}

double hostQuarterPosition(const juce::AudioPlayHead::PositionInfo& info) noexcept
{
    const double ppq = info.getPpqPosition().orFallback(0.0);
    return std::isfinite(ppq) ? ppq : 0.0;
}
} // namespace

void MasterClock::reset()
{
    // Tempo, sample rate, block size and gridLength are not touched here and keep their values
    // across a reset.
    gridEnabled = false;
    gridTempoIndex = 19;
    syncMode = SyncMode::Inactive;
    position = 0;
    samplesToNextGrid = 0;
    gridCounter = 0;
    internalClockStarted = false;
    stopInternalOnExternalStop = false;
    externalWasPlaying = false;
    linkTempoToSyncMode = false;
    changeTimeInBlock = 0;
    state = State::Idle;
    nextState = State::Idle;
    waitForGridSync = false;
}

void MasterClock::prepareToPlay(double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = juce::jmax(0, newBlockSize);

    // While the grid is off gridLength may go stale; setGrid recomputes it on enabling.
    if (gridEnabled)
        updateGridLength();
}

void MasterClock::setTempo(double newBpm)
{
    bpm = sanitizeTempo(newBpm);

    if (gridEnabled)
        updateGridLength();
}

void MasterClock::setGrid(bool enabled, int tempoIndex)
{
    gridEnabled = enabled;
    gridTempoIndex = tempoIndex;

    if (gridEnabled)
        updateGridLength();
}

void MasterClock::setSyncMode(SyncMode mode) noexcept
{
    // Scripts hand in plain numbers; anything unknown switches the clock off.
    const auto value = static_cast<int>(mode);
    syncMode = (value >= 0 && value < static_cast<int>(SyncMode::numSyncModes)) ? mode : SyncMode::Inactive;
}

void MasterClock::updateGridLength()
{
    gridLength = getTempoInSamples(bpm, sampleRate, gridTempoIndex);
}

bool MasterClock::isInternalMode() const noexcept
{
    return syncMode == SyncMode::InternalOnly || syncMode == SyncMode::PreferInternal
        || syncMode == SyncMode::SyncInternal;
}

bool MasterClock::isInternalClockPreferred() const noexcept
{
    return isInternalMode();
}

bool MasterClock::shouldUseInternalClock(const PositionInfo& hostPosition) const noexcept
{
    if (isInternalMode())
        return true;

    // The state test keeps a block on the external path just after the host stops, so that
    // processExternal sees the stop and leaves ExternalClockPlay itself.
    if (syncMode == SyncMode::PreferExternal)
        return ! hostPosition.getIsPlaying() && state != State::ExternalClockPlay;

    return false;
}

bool MasterClock::changeState(int timeInBlock, bool internal, bool shouldPlay)
{
    if (syncMode == SyncMode::Inactive)
        return false;

    // Recorded before the refusals below, so an internal start that is refused while the host
    // clock plays is still remembered. When the host stops, the internal clock can then take over.
    if (internal)
        internalClockStarted = shouldPlay;

    const auto wanted = ! shouldPlay ? State::Idle
                      : internal     ? State::InternalClockPlay
                                     : State::ExternalClockPlay;

    if (wanted == state)
        return false;

    // In the internal modes a host request cannot disturb a running internal clock, and
    // SyncInternal ignores host stops altogether.
    if (isInternalMode() && ! internal)
    {
        if (state == State::InternalClockPlay)
            return false;

        if (syncMode == SyncMode::SyncInternal && ! shouldPlay)
            return false;
    }

    // While the host clock plays in these two modes, an internal start or stop changes nothing but
    // internalClockStarted.
    if ((syncMode == SyncMode::ExternalOnly || syncMode == SyncMode::PreferExternal) && internal
        && state == State::ExternalClockPlay)
        return false;

    // The upper bound is applied in processInternal, where the length of the block is known.
    changeTimeInBlock = juce::jmax(0, timeInBlock);
    nextState = wanted;

    // The internal clock takes over when the host stops under it.
    if (! internal && ! shouldPlay && internalClockStarted && ! stopInternalOnExternalStop)
        nextState = State::InternalClockPlay;

    return true;
}

int64_t MasterClock::hostPositionInSamples(const PositionInfo& hostPosition) const noexcept
{
    if (! isUsableSampleRate(sampleRate))
        return 0;

    // The quarter length is cut to whole samples before multiplying. At 120 BPM and 44100 Hz it is
    // 22050, so a quarter position of 2.5 gives 55125.
    const auto samplesPerQuarter = clampToInt<int>(60.0 / hostTempo(hostPosition, bpm) * sampleRate);
    return clampToInt<int64_t>(static_cast<double>(samplesPerQuarter) * hostQuarterPosition(hostPosition));
}

void MasterClock::skipPassedGridPoints() noexcept
{
    // A grid shorter than the block passes several points in one block; only the first one is
    // reported, the others are counted so the index stays in step with the grid.
    if (samplesToNextGrid >= 0 || gridLength <= 0)
        return;

    // Division rounded up. With a grid of 100 and -250 samples to go, missed is (250 + 99) / 100 =
    // 3, which leaves 50 samples to go. With -100 it is 1 and leaves 0, a point due at the start
    // of the next block.
    const int64_t missed = (-static_cast<int64_t>(samplesToNextGrid) + gridLength - 1) / gridLength;
    samplesToNextGrid = static_cast<int32_t>(samplesToNextGrid + missed * gridLength);
    gridCounter = static_cast<int32_t>(gridCounter + missed);
}

MasterClock::GridInfo MasterClock::processInternal(int numSamples, const PositionInfo& hostPosition)
{
    const int n = juce::jmax(0, numSamples);

    // The host's tempo is adopted even when the clock is inactive, because this runs before the
    // mode check. With the link flag set in an internal mode, the clock keeps its own tempo.
    if (! (linkTempoToSyncMode && isInternalMode()))
    {
        if (auto hostBpm = hostPosition.getBpm())
        {
            const auto newTempo = sanitizeTempo(*hostBpm);

            if (newTempo != bpm)
                setTempo(newTempo);
        }
    }

    if (syncMode == SyncMode::Inactive)
        return {};

    GridInfo info;
    const bool gridActive = gridEnabled && gridLength > 0;

    // Position and countdown are taken anew from the host in every such block, so the internal
    // grid cannot drift away from the host's.
    if (syncMode == SyncMode::SyncInternal && hostPosition.getIsPlaying())
    {
        position = hostPositionInSamples(hostPosition);

        if (gridLength > 0)
        {
            // A point right at the block start is due now (0), not one grid later.
            const auto intoGrid = ((position % gridLength) + gridLength) % gridLength;
            samplesToNextGrid = static_cast<int32_t>((gridLength - intoGrid) % gridLength);
        }
    }

    if (nextState != state)
    {
        const int changeTime = juce::jmin(changeTimeInBlock, n);

        state = nextState;
        // Counts the samples from the change to the block end. A start at 100 in a block of 512
        // leaves position 412 and, with a grid of 22050, 21638 samples to the next point.
        position = n - changeTime;
        gridCounter = 0;

        if (isPlaying() && gridActive)
        {
            info.change = true;
            info.firstGridInPlayback = true;
            info.timestamp = toTimestamp(changeTime);
            info.gridIndex = 0;

            // Counted from the next block's start, so the next point lands one grid after the start.
            samplesToNextGrid = static_cast<int32_t>(gridLength - (n - changeTime));
            skipPassedGridPoints();
        }

        changeTimeInBlock = 0;
    }
    else if (isPlaying())
    {
        position += n;

        // Counting only while a grid exists keeps the counter from running away over long sessions.
        if (gridActive)
        {
            const auto before = samplesToNextGrid;
            samplesToNextGrid -= n;

            // The test is strict, so a point exactly at the block end is left for the next block
            // at timestamp 0. With 100 to go, 512 samples and a grid of 22050, the event lands at
            // 100 and the countdown restarts at 21638.
            if (samplesToNextGrid < 0)
            {
                ++gridCounter;
                info.change = true;
                info.gridIndex = gridCounter;
                info.timestamp = toTimestamp(before);
                // A requested grid sync marks just this one point as the first, then the flag is
                // used up.
                info.firstGridInPlayback = waitForGridSync;
                waitForGridSync = false;

                samplesToNextGrid += gridLength;
                skipPassedGridPoints();
            }
        }
    }
    else
    {
        position = 0;
    }

    return info;
}

MasterClock::GridInfo MasterClock::processExternal(int numSamples, const PositionInfo& hostPosition)
{
    const int n = juce::jmax(0, numSamples);

    if (syncMode == SyncMode::Inactive)
        return {};

    GridInfo info;
    bool startedOnGridPoint = false;
    const bool hostPlaying = hostPosition.getIsPlaying();
    const double tempo = hostTempo(hostPosition, bpm);
    const double ppq = hostQuarterPosition(hostPosition);
    const double factor = getTempoFactor(gridTempoIndex);

    const bool followHost = hostPlaying
        && (syncMode == SyncMode::ExternalOnly || syncMode == SyncMode::PreferExternal);

    // Entered only when the state disagrees with what the host asks for. In modes that do not
    // follow the host, followHost is false, so this means a leftover ExternalClockPlay state.
    if (followHost != (state == State::ExternalClockPlay))
    {
        bool accepted = false;

        switch (syncMode)
        {
            case SyncMode::ExternalOnly:
            case SyncMode::PreferExternal: accepted = true; break;
            case SyncMode::InternalOnly:
            case SyncMode::PreferInternal: accepted = state != State::InternalClockPlay; break;
            default: break;
        }

        if (accepted)
        {
            // Unlike the internal path, the switch happens within this block, at its first sample,
            // and replaces any pending change.
            changeTimeInBlock = 0;
            nextState = followHost ? State::ExternalClockPlay : State::Idle;

            if (! followHost && internalClockStarted && ! stopInternalOnExternalStop)
                nextState = State::InternalClockPlay;

            // Taking over from the running internal clock reports a restart at index 0 even with
            // the grid off. The grid code below may overwrite that index with the host's own.
            if (syncMode == SyncMode::PreferExternal && state == State::InternalClockPlay
                && nextState == State::ExternalClockPlay)
            {
                info.change = true;
                info.firstGridInPlayback = true;
                info.gridIndex = 0;
            }

            state = nextState;

            if (state == State::ExternalClockPlay && gridEnabled)
            {
                // Dividing by the grid step in quarters gives the position in grid steps: quarter
                // 2.0 with a step of 0.5 is point 4. Only an exact whole number counts as starting
                // on the grid.
                const double gridPosition = ppq / factor;

                if (gridPosition == std::floor(gridPosition))
                {
                    info.change = true;
                    info.firstGridInPlayback = true;
                    info.timestamp = 0;
                    info.gridIndex = clampToInt<int32_t>(gridPosition);
                    startedOnGridPoint = true;
                }
                else
                {
                    // The first point crossed later will then be reported as the first in
                    // playback.
                    waitForGridSync = true;
                }
            }
        }
    }

    const auto previousPosition = position;
    position = hostPositionInSamples(hostPosition);

    // Moving backwards, or ahead by three or more blocks, counts as a jump: with 512-sample blocks
    // that is 1536 samples. The old position may have been written by either clock.
    if (hostPlaying
        && (position < previousPosition || position >= previousPosition + 3 * static_cast<int64_t>(blockSize)))
        info.resync = true;

    if (hostPlaying && gridEnabled && isUsableSampleRate(sampleRate))
    {
        const double samplesPerQuarter = 60.0 / tempo * sampleRate;

        // The block covers [ppq, ppq + length): a point exactly on the block end belongs to the next
        // block at timestamp 0, never to this one at a timestamp past its end. Ceil also keeps a
        // pre-roll before the song start from reporting a false crossing at 0.
        const double blockEnd = (n / samplesPerQuarter + ppq) / factor;
        const double nextPoint = std::ceil(ppq / factor);

        // A start exactly on a grid point was reported above; keep it.
        if (nextPoint < blockEnd && ! startedOnGridPoint)
        {
            // At 120 BPM, 44100 Hz and a step of one quarter, a 512-sample block from 3.99 ends
            // near 4.013, so point 4 falls inside it, about 220 samples in.
            const auto index = clampToInt<int32_t>(nextPoint);
            const auto offset = getSamplesForQuarters(tempo, sampleRate, nextPoint * factor - ppq);

            info.change = true;
            info.gridIndex = index;
            info.timestamp = toTimestamp(juce::jmin(offset, juce::jmax(0, n - 1)));
            info.firstGridInPlayback = waitForGridSync;
            waitForGridSync = false;
        }
    }

    return info;
}

MasterClock::GridInfo MasterClock::processBlock(int numSamples, const juce::Optional<PositionInfo>& hostPosition,
                                                bool isOffline, PositionInfo& usedPosition)
{
    // Kept apart from usedPosition, which is overwritten below, so that the stop detection sees
    // the real host.
    const bool hostPlaying = hostPosition.hasValue() && hostPosition->getIsPlaying();

    // Without a host the internal record stands in, but it must not look like a playing host:
    // PreferExternal would otherwise hand the running internal clock over to itself.
    if (hostPosition.hasValue())
    {
        usedPosition = *hostPosition;
    }
    else
    {
        usedPosition = createInternalPosition();
        usedPosition.setIsPlaying(false);
    }

    GridInfo info;

    // Offline rendering takes the internal path in every mode.
    if (shouldUseInternalClock(usedPosition) || isOffline)
    {
        info = processInternal(numSamples, usedPosition);

        // Requested after the block was processed, so an accepted stop takes effect at sample 0 of
        // the next block on the internal path.
        if (externalWasPlaying && ! hostPlaying)
            changeState(0, false, false);

        // Built after processInternal, so it carries the tempo, play state and position which that
        // call has just set.
        usedPosition = createInternalPosition();
    }
    else
    {
        info = processExternal(numSamples, usedPosition);
    }

    // Updated on both paths, so a host stop is noticed once, in the block where it happens.
    externalWasPlaying = hostPlaying;
    return info;
}

MasterClock::PositionInfo MasterClock::createInternalPosition() const
{
    PositionInfo info;

    info.setBpm(bpm);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setTimeInSamples(position);
    // Stays 0 while the clock runs; progress shows in the sample and quarter positions.
    info.setTimeInSeconds(0.0);
    info.setEditOriginTime(0.0);

    double ppq = 0.0;

    if (isUsableSampleRate(sampleRate))
    {
        // Whole elapsed milliseconds over the length of a quarter.
        const auto elapsedMs = clampToInt<int64_t>(static_cast<double>(position) * 1000.0 / sampleRate);
        // At 44100 Hz, position 44100 is 1000 ms; at 120 BPM a quarter lasts 500 ms, which gives
        // 2.0.
        ppq = static_cast<double>(elapsedMs) / (60.0 / bpm * 1000.0);
    }

    info.setPpqPosition(ppq);
    info.setPpqPositionOfLastBarStart(0.0);
    info.setFrameRate(juce::AudioPlayHead::FrameRate(juce::AudioPlayHead::fps24));
    info.setIsPlaying(state != State::Idle);
    info.setIsRecording(false);
    info.setIsLooping(false);
    return info;
}

} // namespace mivo
