#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace mivo
{
/** The engine's transport: an internal clock that can run alone, follow the host, or switch
    between the two according to the sync mode, emitting grid events on a note-value grid.

    The controller drives it once per audio block; all calls happen on the audio thread or
    while audio is suspended. Nothing here allocates or locks.
*/
class MasterClock
{
public:
    enum class SyncMode
    {
        Inactive = 0,
        ExternalOnly,
        InternalOnly,
        PreferInternal,
        PreferExternal,
        SyncInternal,
        numSyncModes
    };

    enum class State
    {
        Idle = 0,
        InternalClockPlay,
        ExternalClockPlay
    };

    /** The result of one block: whether (and where) a grid point falls into it. */
    struct GridInfo
    {
        bool change = false;        // the block contains a grid point
        bool firstGridInPlayback = false;
        bool resync = false;        // the host position jumped
        uint16_t timestamp = 0;     // samples from the block start
        int32_t gridIndex = 0;
    };

    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    MasterClock() { reset(); }

    void reset();

    void prepareToPlay(double newSampleRate, int newBlockSize);
    void setTempo(double bpm);
    void setGrid(bool enabled, int tempoIndex);
    void setSyncMode(SyncMode mode) noexcept;
    void setStopInternalClockOnExternalStop(bool shouldStop) noexcept { stopInternalOnExternalStop = shouldStop; }
    void setLinkTempoToSyncMode(bool shouldLink) noexcept { linkTempoToSyncMode = shouldLink; }
    void requestGridSync() noexcept { waitForGridSync = true; }

    /** Requests a start or stop at a time inside the next block; returns false when refused or ignored. */
    bool changeState(int timeInBlock, bool internal, bool shouldPlay);

    GridInfo processInternal(int numSamples, const PositionInfo& hostPosition);
    GridInfo processExternal(int numSamples, const PositionInfo& hostPosition);

    /** One block as the controller runs it: picks the clock, follows host stops when the internal
        clock runs, and writes the position that the block should use. */
    GridInfo processBlock(int numSamples, const juce::Optional<PositionInfo>& hostPosition,
                          bool isOffline, PositionInfo& usedPosition);

    /** A host-style position of the internal clock: 4/4, 24 fps, no loop, not recording. */
    PositionInfo createInternalPosition() const;

    bool isPlaying() const noexcept { return state != State::Idle; }
    bool shouldUseInternalClock(const PositionInfo& hostPosition) const noexcept;
    bool isInternalClockPreferred() const noexcept;
    bool allowsExternalClock() const noexcept { return syncMode != SyncMode::InternalOnly; }

    SyncMode getSyncMode() const noexcept { return syncMode; }
    State getState() const noexcept { return state; }
    State getNextState() const noexcept { return nextState; }
    bool isGridEnabled() const noexcept { return gridEnabled; }
    int getGridTempoIndex() const noexcept { return gridTempoIndex; }
    int getGridLength() const noexcept { return gridLength; }
    int getSamplesToNextGrid() const noexcept { return samplesToNextGrid; }
    int getGridCounter() const noexcept { return gridCounter; }
    int64_t getPosition() const noexcept { return position; }
    double getTempo() const noexcept { return bpm; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    bool isInternalClockStarted() const noexcept { return internalClockStarted; }
    bool isWaitingForGridSync() const noexcept { return waitForGridSync; }

private:
    void updateGridLength();
    int64_t hostPositionInSamples(const PositionInfo& hostPosition) const noexcept;
    void skipPassedGridPoints() noexcept;
    bool isInternalMode() const noexcept;

    bool gridEnabled = false;
    int gridTempoIndex = 19;
    SyncMode syncMode = SyncMode::Inactive;
    int64_t position = 0;
    int32_t samplesToNextGrid = 0;
    int32_t gridLength = 0;
    int32_t gridCounter = 0;
    int blockSize = 512;
    bool internalClockStarted = false;
    bool stopInternalOnExternalStop = false;
    bool externalWasPlaying = false;
    bool linkTempoToSyncMode = false;
    double sampleRate = 44100.0;
    double bpm = 120.0;
    int changeTimeInBlock = 0;
    State state = State::Idle;
    State nextState = State::Idle;
    bool waitForGridSync = false;
};

} // namespace mivo
