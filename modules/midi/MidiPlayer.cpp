/*
 * Plays the current MIDI sequence into the event buffer block by block and merges live input back
 * into it. The audio thread enters through preprocessWholeBlock, which either just moves the
 * position in playQuietBlock or sends events through playBlock and emitEvent. processMivoEvent
 * puts incoming events on recordQueue; the overdub timer drains that queue into stacks, and the
 * merge writes them back as an undoable EditAction. The position is kept as a fraction of the
 * sequence length, with -1 for stopped, and also as ticks since playback started. Block processing
 * tries its locks and gives up, while editors take the write side.
 */
#include "modules/midi/MidiPlayer.h"

#include "controller/MainController.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/core/FactoryType.h"
#include "pools/PoolCollection.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "toolkit/events/CheckedMidiFile.h"
#include "toolkit/time/TempoTable.h"

#include <cmath>

namespace mivo
{
namespace
{
using Holder = juce::MidiMessageSequence::MidiEventHolder;

// Wraps a position into one pass of the sequence: 2.25 gives 0.25, -0.25 gives 0.75, and the
// stopped marker -1 gives 0.
double fractionalPart(double position) noexcept
{
    // Inside the sequence already on almost every block: no rounding call.
    if (position >= 0.0 && position < 1.0)
        return position;

    if (std::isnan(position))
        return 0.0;

    return position - std::floor(position);
}

/** Blocks that span many loop passes are cut into at most this many passes; the rest is
    skipped (a block can never play a loop forever). */
constexpr int maxLoopPassesPerBlock = 64;

/** The player's own speed times the controller's global one. Here rather than behind the
    member function: the block's quiet path inlines it. */
inline double playbackSpeedOf(const MainController* mc, double ownSpeed) noexcept
{
    // With no controller the global ratio counts as 1.
    return (mc != nullptr ? mc->getGlobalMidiPlaybackRatio() : 1.0) * ownSpeed;
}

/** Loops shorter than this many ticks play once per block at most. */
constexpr double minimumLoopTicks = 1.0;

// Prefers the pool of the expansion that the reference belongs to and falls back to the product's
// pool when any link in that chain is null. The result can still be null.
MidiFilePool* findMidiFilePool(MainController* mc, const PoolReference& ref)
{
    if (mc == nullptr)
        return nullptr;

    if (auto* handler = mc->getExpansionHandlerIfCreated())
        if (auto* e = handler->getExpansionForWildcardReference(ref.getReferenceString()))
            if (auto* pools = e->getPoolCollection())
                if (auto* pool = pools->getMidiFilePool())
                    return pool;

    auto* pools = mc->getProductPoolCollection();
    return pools != nullptr ? pools->getMidiFilePool() : nullptr;
}

/** FF 58 04 nn dd 01 60, dd the power of two of the denominator. */
juce::MidiMessage timeSignatureEvent(const MivoMidiSequence::TimeSignature& s)
{
    // Clamped so that the cast to one byte below cannot wrap; zero or a negative value becomes 1.
    const int nominator = juce::jlimit(1, 255, (int) s.nominator);
    const int denominator = juce::jlimit(1, 64, (int) s.denominator);
    int exponent = 0;

    // Finds the smallest power of two that is not below the denominator: 8 gives exponent 3, and
    // 6, which the event cannot express, gives 3 as well.
    while ((1 << exponent) < denominator)
        ++exponent;

    const juce::uint8 data[] = { 0xFF, 0x58, 0x04, (juce::uint8) nominator, (juce::uint8) exponent, 0x01, 0x60 };
    return juce::MidiMessage(data, (int) sizeof(data), 0.0);
}

/** The track with its tick timestamps scaled from the file's division to ours. */
juce::MidiMessageSequence rescaledTrack(const juce::MidiMessageSequence& track, short division)
{
    juce::MidiMessageSequence copy(track);

    if (division > 0 && division != MivoMidiSequence::ticksPerQuarter)
    {
        // A file with half our division gives a factor of 2, so its tick 100 moves to 200 and
        // stays on the same beat.
        const double factor = (double) MivoMidiSequence::ticksPerQuarter / (double) division;

        for (auto* e : copy)
            e->message.setTimeStamp(e->message.getTimeStamp() * factor);
    }

    return copy;
}

// Holds a place in the file, so that the tracks after it keep their index.
juce::MidiMessageSequence fillerTrack()
{
    juce::MidiMessageSequence filler;
    filler.addEvent(juce::MidiMessage::endOfTrack());
    return filler;
}
} // namespace

// Updaters ------------------------------------------------------------------------------------

void MidiPlayer::Updater::post(MivoMidiSequence::Ptr s)
{
    // A newer post replaces one that was not delivered yet. The separate flag is needed because a
    // null sequence is a message too: it says that none is current.
    const juce::SpinLock::ScopedLockType sl(pendingLock);
    pendingSequence = s;
    pending = true;
}

void MidiPlayer::Updater::timerCallback()
{
    // Comes before the early return below, so retired sequences are released even when no update
    // is pending.
    player.releaseRetiredSequences();

    MivoMidiSequence::Ptr s;

    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);

        if (! pending)
            return;

        // Only the pointer is copied under the spin lock. The listeners are called after its
        // release, so post does not wait for them.
        s = pendingSequence;
    }

    bool delivered = false;

    {
        // While the listener list is being changed nothing is delivered, and the request stays
        // pending for the next tick.
        ReadWriteSpinLock::ScopedTryRead sl(player.listenerLock);

        if (sl)
        {
            for (auto& l : player.sequenceListeners)
            {
                if (auto* listener = l.get())
                {
                    if (s != nullptr)
                        listener->sequenceLoaded(s);
                    else
                        listener->sequencesCleared();
                }
            }

            delivered = true;
        }
    }

    if (delivered)
    {
        const juce::SpinLock::ScopedLockType sl(pendingLock);

        // A newer request that arrived meanwhile stays pending.
        if (pendingSequence == s)
        {
            pendingSequence = nullptr;
            pending = false;
        }
    }
}

// The merge allocates and creates an undo action, so it runs on this timer and not in the audio
// callback.
void MidiPlayer::OverdubUpdater::timerCallback()
{
    // The flag is cleared before the queue is drained, so an event that sets it during the merge
    // causes another run. The argument -1 means that held notes are not closed by force.
    if (player.recordDirty.exchange(false) || ! player.recordQueue.isEmpty())
        player.applyOverdubEvents(-1.0);
}

// EditAction ----------------------------------------------------------------------------------

MidiPlayer::EditAction::EditAction(MidiPlayer* p, const juce::Array<MivoEvent>& events, double sr, double tempo, int f)
    : player(p), newEvents(events), sampleRate(sr), bpm(tempo), format(f)
{
    // The old events are read in the same format, rate and tempo as the new ones, so apply can
    // load either list with the same parameters.
    if (auto s = p != nullptr ? p->getCurrentSequence() : nullptr)
    {
        oldEvents = s->getEventList(sampleRate, bpm, format);
        // apply sets this again after loading, which keeps the metre and the loop range across the
        // edit.
        signature = s->getTimeSignature();
        sequenceId = s->getId();
    }
}

bool MidiPlayer::EditAction::apply(const juce::Array<MivoEvent>& events)
{
    // The undo history may still hold this action when the player is gone.
    auto* p = player.get();
    auto s = p != nullptr ? p->getCurrentSequence() : nullptr;

    // The edit is refused when another sequence has become current, because the stored events
    // belong to the one with this id.
    if (s == nullptr || s->getId() != sequenceId)
        return false;

    MivoMidiSequence::loadFromEventList(s, events, bpm, sampleRate, format);
    s->setTimeSignature(signature);
    // The load can change the length, so the position fraction is computed again from the ticks
    // played.
    p->updatePositionInCurrentSequence();
    p->sendSequenceUpdateMessage(juce::sendNotificationAsync);
    return true;
}

// Construction --------------------------------------------------------------------------------

MidiPlayer::MidiPlayer(MainController* mc, const juce::String& id)
    : MidiProcessor(mc, id),
      ownUndoManager(std::make_unique<juce::UndoManager>()),
      undoManager(ownUndoManager.get()),
      sequenceUpdater(*this, mc != nullptr ? mc->getPooledUIUpdater() : nullptr),
      overdubUpdater(*this, mc != nullptr ? mc->getPooledUIUpdater() : nullptr)
{
    // The names are in the same order as the cases in getAttribute, so that index and name agree.
    for (auto name : { "CurrentPosition", "CurrentSequence", "CurrentTrack", "LoopEnabled", "LoopStart", "LoopEnd", "PlaybackSpeed" })
        parameterNames.add(name);

    eventRecordProcessors.ensureStorageAllocated(16);
    playbackListeners.ensureStorageAllocated(16);

    // The block is the list's only frequent reader: its read takes no locked instruction.
    sequenceLock.enableSoleReader();
    // The sole-reader locks in preprocessWholeBlock pass the same pointer; the claim and the reads
    // must name the same owner.
    sequenceLock.claimSoleReader(this);

    if (mc != nullptr)
        mc->addTempoListener(this);
}

MidiPlayer::~MidiPlayer()
{
    // Both updaters call into the player, so they stop before anything else is taken down.
    sequenceUpdater.stop();
    overdubUpdater.stop();

    if (auto* mc = getMainController())
    {
        mc->removeTempoListener(this);
        mc->removeBeatListener(this);
    }

    // The sequences may outlive the player in undo actions and script objects.
    for (auto* s : sequences)
        s->getLock().releaseSoleReader(this);

    for (auto* s : retiredSequences)
        s->getLock().releaseSoleReader(this);

    // From here on weak references to the player read as null.
    masterReference.clear();
}

// Attributes ----------------------------------------------------------------------------------

float MidiPlayer::getAttribute(int index) const
{
    switch (index)
    {
        case CurrentPosition: return (float) getPlaybackPosition();
        // Sequences and tracks count from 1 outside and from 0 inside, so 0 means that no sequence
        // is selected.
        case CurrentSequence: return (float) (currentSequenceIndex.load() + 1);
        case CurrentTrack: return (float) (currentTrackIndex.load() + 1);
        case LoopEnabled: return loopEnabled.load() ? 1.0f : 0.0f;
        case LoopStart:
        {
            // Without a sequence the loop reads as the full range, 0 to 1.
            auto s = getCurrentSequence();
            return s != nullptr ? (float) s->getTimeSignature().loopStart : 0.0f;
        }
        case LoopEnd:
        {
            auto s = getCurrentSequence();
            return s != nullptr ? (float) s->getTimeSignature().loopEnd : 1.0f;
        }
        // The player's own speed, without the global ratio that getPlaybackSpeed multiplies in.
        // The state saves this value.
        case PlaybackSpeed: return (float) playbackSpeed.load();
        default: return 0.0f;
    }
}

void MidiPlayer::setInternalAttribute(int index, float newValue)
{
    // NaN would slip through every clamp below.
    if (std::isnan(newValue))
        return;

    switch (index)
    {
        case CurrentPosition:
        {
            if (auto s = getCurrentSequence())
            {
                const auto ts = s->getTimeSignature();
                const double v = juce::jlimit(ts.loopStart, ts.loopEnd, (double) newValue);
                ticksSincePlaybackStart.store(s->getLengthInQuarters() * MivoMidiSequence::ticksPerQuarter * v);
                updatePositionInCurrentSequence();
            }
            break;
        }
        case CurrentSequence:
        {
            const int n = getNumSequences();
            // A value of 3 selects index 2 and 0 gives -1, no selection. A number past the end
            // selects the last sequence, and with an empty list both limits are -1.
            currentSequenceIndex.store(juce::jlimit(-1, n - 1, (int) (newValue - 1.0f)));
            // The take belongs to the sequence it was recorded into. Marked stale, it reads as
            // empty until the next merge clears it.
            takeIsStale.store(true);
            updatePositionInCurrentSequence();
            sendSequenceUpdateMessage(juce::sendNotificationAsync);
            break;
        }
        case CurrentTrack:
        {
            // The upper limit keeps the conversion to int in range, and values below 1 select the
            // first track.
            const int t = juce::jmax(0, (int) juce::jmin(newValue - 1.0f, 1.0e6f));
            currentTrackIndex.store(t);
            takeIsStale.store(true);

            if (auto s = getCurrentSequence())
                s->setCurrentTrackIndex(t);

            break;
        }
        case LoopEnabled: loopEnabled.store(newValue > 0.5f); break;
        case LoopStart:
        case LoopEnd:
        {
            if (auto s = getCurrentSequence())
            {
                const double v = juce::jlimit(0.0, 1.0, (double) newValue);

                {
                    // The block reads the loop points through the signature pointer under the read
                    // side, so they change only under the write side.
                    ReadWriteSpinLock::ScopedWriteLock sl(s->getLock());

                    if (index == LoopStart)
                        s->getTimeSignaturePtr()->setLoopStart(v);
                    else
                        s->getTimeSignaturePtr()->setLoopEnd(v);
                }

                // The loop length enters the position, so the same tick count can now land
                // elsewhere.
                updatePositionInCurrentSequence();
            }
            break;
        }
        case PlaybackSpeed:
        {
            // Zero or negative requests become 0.01, which keeps the sequence moving forward.
            if ((double) newValue != playbackSpeed.load())
                playbackSpeed.store(juce::jlimit(0.01, 16.0, (double) newValue));
            break;
        }
        default: break;
    }
}

void MidiPlayer::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // The base class gets the new rate first, because tempoChanged reads it through
    // getSampleRate().
    MidiProcessor::prepareToPlay(sampleRate, samplesPerBlock);
    tempoChanged(getControllerTempo());
}

double MidiPlayer::getControllerTempo() const
{
    auto* mc = getMainController();
    return TempoListener::getCurrentTempo(mc != nullptr ? mc->getBpm() : 0.0);
}

double MidiPlayer::getSampleRateOrDefault() const
{
    // Edits and recording convert times even before prepareToPlay has supplied a rate; they then
    // use 44100.
    return getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
}

// Tempo ---------------------------------------------------------------------------------------

void MidiPlayer::tempoChanged(double newTempo)
{
    // Before preparation there is no rate: the player does not advance.
    if (getSampleRate() <= 0.0)
    {
        ticksPerSample.store(0.0);
        return;
    }

    // Samples per quarter are a whole number, and the tick rate follows that integer length. A
    // tempo of 0 counts as 120 BPM. The playback speed is left out because getTicksPerSample
    // multiplies it in.
    const int spq = MivoMidiSequence::getSamplesPerQuarter(getSampleRate(), newTempo == 0.0 ? 120.0 : newTempo);
    ticksPerSample.store((double) MivoMidiSequence::ticksPerQuarter / (double) spq);
}

void MidiPlayer::onTransportChange(bool isPlaying, double)
{
    // In sync the master clock decides: stopWithClockSync leaves the actual stop to this callback.
    if (syncToMasterClock.load() && ! isPlaying)
        stop(0);
}

void MidiPlayer::onResync(double ppqPosition)
{
    auto* mc = getMainController();
    const double ratio = mc != nullptr ? mc->getGlobalMidiPlaybackRatio() : 1.0;
    // Scaled by both speeds: at double speed, quarter 4 of the clock is 8 quarters of the sequence
    // before the loop wraps it.
    ticksSincePlaybackStart.store(ratio * playbackSpeed.load() * ppqPosition * MivoMidiSequence::ticksPerQuarter);
    updatePositionInCurrentSequence();
}

void MidiPlayer::onGridChange(int gridIndex, juce::uint16 timestamp, bool firstGridEventInPlayback)
{
    // Later grid events of the same run are ignored, so the player is started and aligned once per
    // playback.
    if (! syncToMasterClock.load() || ! firstGridEventInPlayback)
        return;

    if (getPlayState() == Stop)
    {
        if (recordOnNextClockStart.load())
            record(timestamp);
        else
            play(timestamp);
    }

    // A nonzero index means that the clock began partway through: with a grid of half a quarter,
    // index 6 at speed 1 starts three quarters in. This must follow play or record, which set the
    // ticks back to 0.
    if (gridIndex != 0)
    {
        auto* mc = getMainController();
        int tempoIndex = mc != nullptr ? mc->getMasterClock().getGridTempoIndex() : 0;

        // An index outside the tempo table falls back to quarter notes before the lookup.
        if (tempoIndex < 0 || tempoIndex >= TempoTable::numEntries)
            tempoIndex = getTempoIndex("1/4");

        const double gridQuarters = getTempoFactor(tempoIndex);
        ticksSincePlaybackStart.store(gridQuarters * gridIndex * MivoMidiSequence::ticksPerQuarter * playbackSpeed.load());
        updatePositionInCurrentSequence();
    }
}

// Transport -----------------------------------------------------------------------------------

void MidiPlayer::changePlayState(PlayState newState, int timestamp)
{
    // Events recorded before the next block count from the new position.
    blockStartPosition.store(-1.0);
    // Stored before the listeners are told, since sendPlaybackChangeMessage reads the state back.
    playState.store(newState);
    // playBlock starts this many samples into the next block and then resets the value to 0. A
    // negative timestamp counts as the block start.
    timestampForNextCommand.store(juce::jmax(0, timestamp));
    sendPlaybackChangeMessage(timestamp);
    postUpdate();
}

bool MidiPlayer::play(int timestamp)
{
    auto s = getCurrentSequence();

    if (s == nullptr)
        return false;

    // Ending a recording this way changes only the state; the position runs on without a restart.
    if (isRecording())
    {
        playState.store(Play);
        sendPlaybackChangeMessage(timestamp);
        postUpdate();
        return true;
    }

    // Any value other than -1 lets preprocessWholeBlock get past its early exit, so this also
    // wakes the player.
    currentPosition.store(0.0);
    s->resetPlayback();
    ticksSincePlaybackStart.store(0.0);
    changePlayState(Play, timestamp);
    return true;
}

bool MidiPlayer::record(int timestamp)
{
    auto s = getCurrentSequence();

    // Only a stopped player goes back to the start; punching in during playback keeps the
    // position.
    if (getPlayState() == Stop)
    {
        currentPosition.store(0.0);
        ticksSincePlaybackStart.store(0.0);

        if (s != nullptr)
            s->resetPlayback();
    }

    changePlayState(Record, timestamp);
    // Has to follow the state change: with the state still at Stop the position would come out as
    // 0.
    updatePositionInCurrentSequence();
    return true;
}

bool MidiPlayer::stop(int timestamp)
{
    auto s = getCurrentSequence();

    if (s == nullptr)
        return false;

    s->resetPlayback();
    // The stopped marker, on which preprocessWholeBlock returns before it takes a lock.
    currentPosition.store(-1.0);
    changePlayState(Stop, timestamp);

    // What was recorded in the last block is merged on the next tick.
    recordDirty.store(true);
    return true;
}

bool MidiPlayer::playWithClockSync(int timestamp)
{
    // In sync the start is left to onGridChange. A running recording is the exception, because
    // play then merely switches it to playback.
    if (syncToMasterClock.load() && ! isRecording())
        return false;

    return play(timestamp);
}

bool MidiPlayer::recordWithClockSync(int timestamp)
{
    if (syncToMasterClock.load() && getPlayState() == Stop)
    {
        // Arms the recording, and onGridChange checks the flag when the clock starts. The result
        // false says that nothing runs yet.
        recordOnNextClockStart.store(true);
        return false;
    }

    return record(timestamp);
}

bool MidiPlayer::stopWithClockSync(int timestamp)
{
    if (syncToMasterClock.load())
    {
        // Disarms a waiting recording; a running player stops through onTransportChange.
        recordOnNextClockStart.store(false);
        return false;
    }

    return stop(timestamp);
}

void MidiPlayer::setSyncToMasterClock(bool shouldSync)
{
    if (shouldSync != syncToMasterClock.load())
    {
        syncToMasterClock.store(shouldSync);

        if (auto* mc = getMainController())
        {
            if (shouldSync)
                mc->addBeatListener(this);
            else
                mc->removeBeatListener(this);
        }
    }

    // Requested on every call, even when the mode stays the same.
    stop(0);
}

double MidiPlayer::getPlaybackPosition() const noexcept
{
    return fractionalPart(currentPosition.load());
}

double MidiPlayer::getPlaybackSpeed() const noexcept
{
    return playbackSpeedOf(getMainController(), playbackSpeed.load());
}

double MidiPlayer::getTicksPerSample() const noexcept
{
    return getPlaybackSpeed() * ticksPerSample.load();
}

// Sequences -----------------------------------------------------------------------------------

MivoMidiSequence::Ptr MidiPlayer::getCurrentSequence() const
{
    return getSequence(currentSequenceIndex.load());
}

MivoMidiSequence::Ptr MidiPlayer::getSequence(int index) const
{
    if (index < 0)
        return nullptr;

    // A thread that already holds the write side would fail the try-read below and get null, so it
    // reads the list directly.
    if (sequenceLock.isWriteLockedByCurrentThread())
        return sequences[index];

    // Never waits: the audio thread skips a block rather than wait for a writer.
    ReadWriteSpinLock::ScopedTryRead sl(sequenceLock);

    // Null can therefore mean a busy list as well as a missing sequence, and callers have to
    // handle both alike.
    if (! sl)
        return nullptr;

    // An index past the end gives null, as the array checks the range itself.
    return sequences[index];
}

int MidiPlayer::getNumSequences() const
{
    // Waits for a writer, unlike the read in getSequence.
    ReadWriteSpinLock::ScopedReadLock sl(sequenceLock);
    return sequences.size();
}

void MidiPlayer::addSequence(MivoMidiSequence::Ptr sequence, bool select)
{
    if (sequence == nullptr)
        return;

    // Edits find their sequence by id: every sequence of the player gets its own.
    const auto isTaken = [this](const juce::Identifier& id) {
        ReadWriteSpinLock::ScopedReadLock sl(sequenceLock);

        for (auto* other : sequences)
            if (other->getId() == id)
                return true;

        return false;
    };

    // Unnamed sequences become Sequence1, Sequence2 and so on. A second Drums gets the next number
    // of the same counter appended.
    if (sequence->getId().isNull() || isTaken(sequence->getId()))
    {
        const auto base = sequence->getId().isNull() ? juce::String("Sequence") : sequence->getId().toString();
        juce::Identifier id;

        // Counts on until the id is free, because a sequence may already bear a numbered name.
        do
            id = juce::Identifier(base + juce::String(++numUnnamedSequences));
        while (isTaken(id));

        sequence->setId(id);
    }

    {
        ReadWriteSpinLock::ScopedWriteLock sl(sequenceLock);
        sequences.add(sequence);

        // A sequence that another player reads first is read through its shared side here.
        sequence->getLock().claimSoleReader(this);

        // Set after the add and under the same lock, so no reader finds the new index before the
        // sequence is in the list.
        if (select)
            currentSequenceIndex.store(sequences.size() - 1);
    }

    if (select)
        sendChangeMessage();

    sendSequenceUpdateMessage(juce::sendNotificationAsync);
}

void MidiPlayer::clearSequences()
{
    {
        ReadWriteSpinLock::ScopedWriteLock sl(sequenceLock);

        // The audio thread may still hold one: the last reference goes on the message thread.
        for (auto* s : sequences)
        {
            s->getLock().releaseSoleReader(this);
            retiredSequences.add(s);
        }

        sequences.clear();
        // List, index and file references are cleared in one locked step, so no block looks up an
        // old index in the new list.
        currentSequenceIndex.store(-1);
        loadedFiles.clear();
        // Lets releaseRetiredSequences see without the lock whether there is work.
        numRetired.store(retiredSequences.size());
    }

    takeIsStale.store(true);
}

void MidiPlayer::releaseRetiredSequences()
{
    // The write side makes the audio thread skip a block: only taken when there is work.
    if (numRetired.load() == 0)
        return;

    // Declared outside the locked scope, so the sequences are destroyed after the write side is
    // released.
    juce::ReferenceCountedArray<MivoMidiSequence> unused;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(sequenceLock);

        // A count of 1 means that this array holds the last reference. Going backwards keeps the
        // remaining indices valid while entries are removed.
        for (int i = retiredSequences.size(); --i >= 0;)
            if (retiredSequences.getObjectPointerUnchecked(i)->getReferenceCount() == 1)
                unused.add(retiredSequences.removeAndReturn(i));

        numRetired.store(retiredSequences.size());
    }
}

juce::Array<PoolReference> MidiPlayer::getLoadedFiles() const
{
    ReadWriteSpinLock::ScopedReadLock sl(sequenceLock);
    return loadedFiles;
}

PoolBase* MidiPlayer::getMidiFilePool() const
{
    auto* mc = getMainController();
    auto* pools = mc != nullptr ? mc->getProductPoolCollection() : nullptr;
    return pools != nullptr ? pools->getMidiFilePool() : nullptr;
}

// Builds a sequence from the pool's file and selects it. A false result leaves the list as it was.
bool MidiPlayer::loadMidiFile(const PoolReference& reference)
{
    auto* pool = findMidiFilePool(getMainController(), reference);

    if (pool == nullptr || reference.getMode() == PoolReference::Invalid)
        return false;

    auto entry = pool->loadFromReference(reference, CacheWeak);
    auto* data = entry.getData();

    // The pool keeps an empty file for data it could not read.
    if (data == nullptr || data->getFile().getNumTracks() == 0)
        return false;

    MivoMidiSequence::Ptr s = new MivoMidiSequence();
    // When nothing legal is left of the file name, the id stays unset and addSequence picks one.
    if (const auto name = juce::File::createLegalFileName(reference.getFile().getFileNameWithoutExtension()); name.isNotEmpty())
        s->setId(juce::Identifier(name));

    s->loadFrom(data->getFile());

    {
        ReadWriteSpinLock::ScopedWriteLock sl(sequenceLock);
        // Added just before the sequence so that both lists match by index; resetCurrentSequence
        // and the state export look the file up that way.
        loadedFiles.add(reference);
    }

    addSequence(s, true);
    return true;
}

// Brings back the file's events as an ordinary edit, so the reset itself can be undone.
void MidiPlayer::resetCurrentSequence()
{
    auto s = getCurrentSequence();

    if (s == nullptr)
        return;

    PoolReference ref;

    {
        ReadWriteSpinLock::ScopedReadLock sl(sequenceLock);
        ref = loadedFiles[currentSequenceIndex.load()];
    }

    auto* pool = findMidiFilePool(getMainController(), ref);

    if (pool == nullptr || ref.getMode() == PoolReference::Invalid)
        return;

    auto entry = pool->loadFromReference(ref, CacheWeak);

    if (auto* data = entry.getData(); data != nullptr && data->getFile().getNumTracks() > 0)
    {
        MivoMidiSequence::Ptr fresh = new MivoMidiSequence();
        fresh->loadFrom(data->getFile());
        // The fresh copy points at the same track, so the edited track is replaced by its own
        // counterpart from the file.
        fresh->setCurrentTrackIndex(s->getCurrentTrackIndex());

        // Both sides in ticks: no tempo or rate conversion can move the events.
        flushEdit(fresh->getEventList(getSampleRateOrDefault(), getControllerTempo(), MivoMidiSequence::Ticks), MivoMidiSequence::Ticks);
    }
}

void MidiPlayer::updatePositionInCurrentSequence()
{
    auto s = getCurrentSequence();

    if (s == nullptr)
        return;

    double position = 0.0;

    // A stopped player gets 0 here, not -1; preprocessWholeBlock puts the marker back on its next
    // run.
    if (getPlayState() != Stop)
    {
        const auto ts = s->getTimeSignature();
        const double length = s->getLength();
        const double loopLength = (ts.loopEnd - ts.loopStart) * length;

        // With 4000 ticks in all, a loop from 0.25 to 0.75 and 2500 ticks played, the loop is 2000
        // long, the remainder 500 and the position (500 + 1000) / 4000 = 0.375. fmod by an empty
        // loop gives NaN, so the position stays 0 then.
        if (loopLength > 0.0 && length > 0.0)
            position = (std::fmod(ticksSincePlaybackStart.load(), loopLength) + ts.loopStart * length) / length;
    }

    currentPosition.store(position);
    // The sequence keeps a position of its own for fetching events, and it must move together with
    // the player's.
    s->setPlaybackPosition(position);
}

// Listeners -----------------------------------------------------------------------------------

void MidiPlayer::addSequenceListener(SequenceListener* l)
{
    ReadWriteSpinLock::ScopedWriteLock sl(listenerLock);
    sequenceListeners.addIfNotAlreadyThere(l);
}

void MidiPlayer::removeSequenceListener(SequenceListener* l)
{
    // Waits until a running round of callbacks on another thread has ended, so the listener is not
    // called after its removal.
    ReadWriteSpinLock::ScopedWriteLock sl(listenerLock);
    sequenceListeners.removeAllInstancesOf(l);
}

void MidiPlayer::addPlaybackListener(PlaybackListener* l)
{
    ReadWriteSpinLock::ScopedWriteLock sl(listenerLock);
    playbackListeners.addIfNotAlreadyThere(l);
}

void MidiPlayer::removePlaybackListener(PlaybackListener* l)
{
    ReadWriteSpinLock::ScopedWriteLock sl(listenerLock);
    playbackListeners.removeAllInstancesOf(l);
}

void MidiPlayer::addEventRecordProcessor(EventRecordProcessor* p)
{
    ReadWriteSpinLock::ScopedWriteLock sl(recordProcessorLock);
    eventRecordProcessors.addIfNotAlreadyThere(p);
}

void MidiPlayer::removeEventRecordProcessor(EventRecordProcessor* p)
{
    ReadWriteSpinLock::ScopedWriteLock sl(recordProcessorLock);
    eventRecordProcessors.removeAllInstancesOf(p);
}

bool MidiPlayer::sendSequenceUpdateMessage(juce::NotificationType type)
{
    auto s = getCurrentSequence();

    if (type == juce::sendNotificationAsync)
    {
        // Posts made before the updater's next tick replace each other. Null is posted too and
        // tells the listeners that no sequence is current.
        sequenceUpdater.post(s);
        return true;
    }

    ReadWriteSpinLock::ScopedTryRead sl(listenerLock);

    // False tells the caller that no listener was called, because the list was being changed.
    if (! sl)
        return false;

    for (auto& l : sequenceListeners)
    {
        if (auto* listener = l.get())
        {
            if (s != nullptr)
                listener->sequenceLoaded(s);
            else
                listener->sequencesCleared();
        }
    }

    return true;
}

void MidiPlayer::sendPlaybackChangeMessage(int timestamp)
{
    // The audio thread may get here at a loop end: it never waits for a registration.
    ReadWriteSpinLock::ScopedTryRead sl(listenerLock);

    // The state has changed already; only this message is dropped.
    if (! sl)
        return;

    for (auto& l : playbackListeners)
        if (auto* listener = l.get())
            listener->playbackChanged(timestamp, getPlayState());
}

// Playback ------------------------------------------------------------------------------------

void MidiPlayer::preprocessWholeBlock(MivoEventBuffer& events, int numSamples)
{
    double position = currentPosition.load();

    // NaN compares unequal to everything and would pass the checks below, so it becomes the
    // stopped marker.
    if (std::isnan(position))
    {
        position = -1.0;
        currentPosition.store(position);
    }

    const int index = currentSequenceIndex.load();

    if (index < 0 || position == -1.0)
        return;

    // The list's read side keeps the sequence alive for the block (sequences are released only
    // under the write side), so no reference is counted up and down on every block. Both reads
    // are the sole reader's, without locked instructions.
    ReadWriteSpinLock::ScopedSoleTryRead listLock(sequenceLock, this);

    // A list that is being changed costs this one block: the position is left alone and playback
    // goes on with the next.
    if (! listLock)
        return;

    // Gives null for an index outside the list.
    auto* s = sequences.getObjectPointer(index);

    if (s == nullptr)
        return;

    // Editors wait for the end of the block; a block that meets an editor plays nothing.
    ReadWriteSpinLock::ScopedSoleTryRead sl(s->getLock(), this);

    if (! sl)
        return;

    // At the end exactly the position would read as the start again: that is the end too.
    if (position >= s->getTimeSignaturePtr()->loopEnd && ! isRecording() && ! loopEnabled.load())
    {
        // In sync, reaching the end only disarms the recording and leaves state and position as
        // they are.
        if (syncToMasterClock.load())
            recordOnNextClockStart.store(false);
        else
            stop(0);

        return;
    }

    // Reached when the position was written while the player was stopped, since
    // updatePositionInCurrentSequence stores 0 then.
    if (getPlayState() == Stop)
    {
        s->resetPlayback();
        timestampForNextCommand.store(0);
        currentPosition.store(-1.0);
        return;
    }

    // Most blocks of a sparse track stay inside the loop and meet no event: only the position moves.
    if (! playQuietBlock(*s, numSamples))
        playBlock(*s, events, numSamples);
}

// Handles a block without events by moving the position alone. When a condition fails it returns
// false with nothing changed, and playBlock does the whole work.
bool MidiPlayer::playQuietBlock(MivoMidiSequence& seq, int numSamples) noexcept
{
    // Only a block that goes on from where the last one ended, with no command, track change or
    // recording: the general path would find exactly what is checked here.
    if (timestampForNextCommand.load(std::memory_order_relaxed) != 0 || isRecording()
        || currentTrackIndex.load(std::memory_order_relaxed) != seq.getCurrentTrackIndex())
        return false;

    const double position = currentPosition.load(std::memory_order_relaxed);
    const double length = seq.getLengthUnlocked();
    const auto* signature = seq.getTimeSignaturePtr();

    // Compared exactly: after a seek or a length change the stored tick no longer belongs to this
    // position.
    if (position != lastBlockEnd.position || length != lastBlockEnd.length || position < signature->loopStart
        || position > signature->loopEnd)
        return false;

    const double deltaTicks = playbackSpeedOf(getMainController(), playbackSpeed.load()) * ticksPerSample.load() * (double) numSamples;
    const double start = lastBlockEnd.tick;
    const double end = start + deltaTicks;

    // Reaching the loop end needs the wrap of the general path, hence the strict comparison.
    // Written as a negation, the test also turns away a NaN step.
    if (! (deltaTicks > 0.0 && end < signature->loopEnd * length) || ! seq.isQuietUnlocked(start, end))
        return false;

    const bool looping = loopEnabled.load();
    // In a sequence of 4000 ticks, a step of 10 from tick 1000 moves the position from 0.25 to
    // 0.2525.
    const double endPosition = looping ? end / length : position + deltaTicks / length;

    blockStartPosition.store(position, std::memory_order_release);
    currentPosition.store(endPosition, std::memory_order_release);
    // This count runs on without wrapping; updatePositionInCurrentSequence applies the loop when
    // it derives a position.
    ticksSincePlaybackStart.store(ticksSincePlaybackStart.load(std::memory_order_relaxed) + deltaTicks, std::memory_order_release);
    lastBlockEnd = { looping ? end : endPosition * length, endPosition, length };
    return true;
}

// Plays the block as one or more passes over the loop. The caller must hold the sequence's read
// side, because the Unlocked calls rely on it.
void MidiPlayer::playBlock(MivoMidiSequence& seq, MivoEventBuffer& events, int numSamples)
{
    // Catches up when the sequence still has another track index, for instance after a different
    // sequence was selected.
    if (const int track = currentTrackIndex.load(); track != seq.getCurrentTrackIndex())
        seq.setCurrentTrackIndexUnlocked(track);

    const auto* signature = seq.getTimeSignaturePtr();
    const double loopStart = signature->loopStart;
    const double loopEnd = signature->loopEnd;
    const double length = seq.getLengthUnlocked();
    // A start at sample 128 of a 512-sample block advances the sequence by only 384 samples' worth
    // of ticks.
    const int offsetInBlock = juce::jlimit(0, numSamples, timestampForNextCommand.load());
    const double deltaTicks = getTicksPerSample() * (double) (numSamples - offsetInBlock);

    // The position is a division by the length, and an infinite step would spoil the stored
    // position for later blocks.
    if (length <= 0.0 || ! std::isfinite(deltaTicks))
        return;

    double position = fractionalPart(currentPosition.load());

    // Happens when a loop point moved past the position, or when play starts at 0 and the loop
    // starts later: with no ticks played and a loop from 0.25, the position becomes 0.25.
    if (position < loopStart || position > loopEnd)
    {
        const double loopLength = (loopEnd - loopStart) * length;
        position = loopLength > 0.0 ? (std::fmod(ticksSincePlaybackStart.load(), loopLength) + loopStart * length) / length : loopStart;
        seq.setPlaybackPositionUnlocked(position);
    }

    // The audio thread is the only writer of the position fields: release stores are enough
    // for the readers and spare a full fence per field on every block.
    blockStartPosition.store(position, std::memory_order_release);

    const double loopStartTick = loopStart * length;
    // At least one tick long, so that every full pass consumes something.
    const double loopEndTick = juce::jmax(loopEnd * length, loopStartTick + minimumLoopTicks);
    const bool recording = isRecording();
    const bool looping = loopEnabled.load() || recording;

    // The tick the last block ended on, while nobody moved the position since: it keeps the
    // multiplication and division out of the chain that runs from block to block.
    double tick = position == lastBlockEnd.position && length == lastBlockEnd.length ? lastBlockEnd.tick : position * length;
    // Stays negative unless a recording block wraps.
    double forcedNoteOff = -1.0;
    double consumed = 0.0;

    // Each pass plays up to the loop end and wraps; a block never crosses the end inside one
    // range, so every event index comes back at most once per pass.
    for (int pass = 0; pass < maxLoopPassesPerBlock && consumed < deltaTicks; ++pass)
    {
        // With a loop from tick 0 to 1000, a start at 990 and a step of 25, the passes are 990 to
        // 1000 and 0 to 15. Without the loop the range may run on to the sequence end.
        const double passEnd = juce::jmin(tick + (deltaTicks - consumed), looping ? loopEndTick : juce::jmax(loopEndTick, length));
        const juce::Range<double> range(tick, juce::jmax(passEnd, tick));
        // Bounds the fetches, so a pass ends even if the sequence keeps returning events for the
        // range.
        const int maxFetches = seq.getNumEventsUnlocked() + 1;

        for (int i = 0; i < maxFetches; ++i)
        {
            auto* e = seq.getNextEventUnlocked(range);

            if (e == nullptr)
                break;

            // With 10 ticks consumed and this pass starting at tick 0, an event at tick 5 lies 15
            // ticks after the start of the played part.
            emitEvent(seq, *e, consumed + e->message.getTimeStamp() - tick, numSamples, events);
        }

        consumed += range.getLength();
        tick = range.getEnd();

        if (! looping || tick < loopEndTick)
            break;

        // The last tick of the loop, where the merge ends notes that are still held. Later wraps
        // in the same block keep the first value.
        if (recording && forcedNoteOff < 0.0)
            forcedNoteOff = loopEndTick - 1.0;

        tick = loopStartTick;
        // The sequence's own position wraps too, so the next fetch begins at the loop start.
        seq.setPlaybackPositionUnlocked(loopStartTick / length);
    }

    // Only a command sets it: most blocks find it at 0 already.
    if (timestampForNextCommand.load(std::memory_order_relaxed) != 0)
        timestampForNextCommand.store(0);

    // Without the loop the position runs on past the end, and the next block stops there.
    const double endPosition = looping ? tick / length : position + deltaTicks / length;
    currentPosition.store(endPosition, std::memory_order_release);
    // Tick, position and length are stored as one set; the next block uses the tick only if the
    // other two still match.
    lastBlockEnd = { looping ? tick : endPosition * length, endPosition, length };
    ticksSincePlaybackStart.store(ticksSincePlaybackStart.load(std::memory_order_relaxed) + deltaTicks, std::memory_order_release);

    if (recording)
    {
        // Queued behind the events recorded so far, so drainRecordQueue has seen those before it
        // closes held notes.
        if (forcedNoteOff >= 0.0)
            recordQueue.push({ MivoEvent(), forcedNoteOff });

        recordDirty.store(true);
    }
}

// dt is the distance in ticks from where playback in this block began. A note-off of the sequence
// is not sent when it is fetched itself, but together with its note-on, so a bypassed player sends
// neither. Controllers and pitch wheel still pass.
void MidiPlayer::emitEvent(MivoMidiSequence& seq, Holder& holder, double dt, int numSamples, MivoEventBuffer& events)
{
    auto* mc = getMainController();
    const auto& m = holder.message;
    // Kept away from zero because the offset is divided by it.
    const double speed = juce::jmax(0.0001, getPlaybackSpeed());
    const int spq = MivoMidiSequence::getSamplesPerQuarter(getSampleRateOrDefault(), getControllerTempo());
    // The track number becomes the channel, and tracks beyond the sixteenth share channel 16.
    const int channel = juce::jlimit(1, 16, currentTrackIndex.load() + 1);
    // Dividing by the speed turns sequence ticks back into real time: with 22050 samples per
    // quarter and speed 2, a dt of half a quarter gives 5512 samples after the command's offset.
    const int64_t offset = timestampForNextCommand.load() + (int64_t) (juce::jmax(0.0, dt) / speed * spq / MivoMidiSequence::ticksPerQuarter);

    MivoEvent e(m);
    e.setChannel(channel);
    e.setTimestamp(offset);
    // processMivoEvent skips events with this flag, so the player's output is not recorded again.
    e.setArtificialFlag();

    if (m.isController())
    {
        // A controller that the automation handler uses up is not sent on as an event as well.
        if (automationConsumesControllers.load() && mc != nullptr && mc->hasMidiControllerAutomationHandler()
            && mc->getMidiControllerAutomationHandler().applyControllerEvent(e))
            return;

        events.addEvent(e);
    }
    else if (m.isPitchWheel())
        events.addEvent(e);
    else if (m.isNoteOn() && ! isBypassed())
    {
        // Runs before the event is added and before its id goes to the note-off, so both carry the
        // id that this call leaves in it.
        if (mc != nullptr)
            mc->getEventIdHandler().storeArtificialNoteOn(e);

        events.addEvent(e);

        if (auto* off = seq.getMatchingNoteOffForCurrentEventUnlocked())
        {
            const double offDt = dt + (off->message.getTimeStamp() - m.getTimeStamp());
            MivoEvent noteOff(off->message);
            noteOff.setChannel(channel);
            noteOff.setArtificialFlag();
            noteOff.setEventId(e.getEventId());

            // The note length stays unscaled, but never ends before the note starts.
            const int64_t offOffset = juce::jmax((int64_t) (spq * offDt / MivoMidiSequence::ticksPerQuarter), offset + 1);
            noteOff.setTimestamp(offOffset);

            // A note-off beyond this block goes to the owner synth; the buffer takes it when that
            // call returns false.
            if (offOffset < numSamples || ! addEventToOwnerSynth(noteOff))
                events.addEvent(noteOff);
        }
    }
}

// Recording -----------------------------------------------------------------------------------

void MidiPlayer::processMivoEvent(MivoEvent& e)
{
    if (isBypassed())
        return;

    if (e.isAllNotesOff())
    {
        // In sync the message only disarms the recording, and the transport decides when to stop.
        if (syncToMasterClock.load())
            recordOnNextClockStart.store(false);
        else
            stop(e.getTimestamp());

        return;
    }

    if (! isRecording() || e.isArtificial() || e.isIgnored() || currentSequenceIndex.load() < 0)
        return;

    auto s = getCurrentSequence();

    if (s == nullptr)
        return;

    double quarters = 0.0;

    {
        // The lock is only tried: while an editor holds the sequence, the incoming event is not
        // recorded.
        ReadWriteSpinLock::ScopedTryRead sl(s->getLock());

        if (! sl)
            return;

        quarters = s->getLengthInQuartersUnlocked();
    }

    // Timestamps count from the start of the block, while currentPosition may already stand at its
    // end. After a state change the stored start is -1, and the current position is used.
    const double startPosition = blockStartPosition.load() >= 0.0 ? blockStartPosition.load() : getPlaybackPosition();
    const double positionTicks = quarters * fractionalPart(startPosition) * MivoMidiSequence::ticksPerQuarter;

    // The record processors may alter or ignore the event; a copy leaves the live one as it was.
    MivoEvent copy(e);
    copy.setChannel(currentTrackIndex.load() + 1);
    // With a block start at 0.25 of 4 quarters, the event lands one quarter into the sequence plus
    // its offset within the block.
    copy.setTimestamp((int64_t) (MivoMidiSequence::samplesToTicks(e.getTimestamp(), getSampleRateOrDefault(), getControllerTempo()) + positionTicks));

    {
        ReadWriteSpinLock::ScopedTryRead sl(recordProcessorLock);

        // While a processor is being added or removed, the event is recorded without their
        // changes.
        if (sl)
            for (auto& p : eventRecordProcessors)
                if (auto* processor = p.get())
                    processor->processRecordEvent(copy);
    }

    // A note-off always counts: it may close a note recorded before.
    if (copy.isNoteOff())
        copy.ignoreEvent(false);

    // The time -1 marks a real event; 0 or more marks a forced note-off.
    if (! copy.isIgnored())
        recordQueue.push({ copy, -1.0 });
}

// Sorts queued events into two stacks: notes wait there for their note-off, and everything else is
// ready for the next merge.
void MidiPlayer::drainRecordQueue()
{
    RecordItem item;

    while (recordQueue.pop(item))
    {
        if (item.forcedTime >= 0.0)
        {
            // Merging before later items are popped means that only notes held at that loop end
            // are closed.
            mergeRecordedEvents(item.forcedTime);
            continue;
        }

        auto& e = item.e;

        if (e.isNoteOn())
        {
            bool present = false;

            // A note-on equal to one already waiting is dropped, or it would be merged twice.
            for (int i = 0; i < noteStackCount; ++i)
                present |= noteStack[(size_t) i].first == e;

            if (! present)
            {
                noteStack[(size_t) noteStackCount] = { e, MivoEvent() };
                // The count stops at recordStackSize - 1. Later notes are written to the slot
                // behind the counted ones, where the merge does not look.
                noteStackCount = juce::jmin(noteStackCount + 1, recordStackSize - 1);
            }
        }
        else if (e.isNoteOff())
        {
            for (int i = 0; i < noteStackCount; ++i)
            {
                auto& entry = noteStack[(size_t) i];

                // Matched by event id and not by pitch, so overlapping notes of the same pitch
                // keep their own ends. A note-off without an open partner is dropped.
                if (entry.first.getEventId() == e.getEventId() && entry.second.isEmpty())
                {
                    entry.second = e;
                    break;
                }
            }
        }
        else
        {
            eventStack[(size_t) eventStackCount] = e;
            eventStackCount = juce::jmin(eventStackCount + 1, recordStackSize - 1);
        }
    }
}

void MidiPlayer::applyOverdubEvents(double forcedNoteOffTime)
{
    // What was played before this call belongs to the merge, forced time or not.
    drainRecordQueue();
    mergeRecordedEvents(forcedNoteOffTime);
}

// Builds a new event list from the sequence and the stacks and submits it as one edit. A negative
// time leaves held notes waiting for their note-off.
void MidiPlayer::mergeRecordedEvents(double forcedNoteOffTime)
{
    auto s = getCurrentSequence();

    if ((noteStackCount == 0 && eventStackCount == 0) || s == nullptr)
        return;

    // The stacks hold ticks as well, so old and new events share one time base.
    auto events = s->getEventList(44100.0, 120.0, MivoMidiSequence::Ticks);
    bool changed = eventStackCount > 0;
    juce::Array<MivoEvent> takeNow;

    for (int i = 0; i < eventStackCount; ++i)
    {
        events.add(eventStack[(size_t) i]);
        takeNow.add(eventStack[(size_t) i]);
    }

    eventStackCount = 0;

    for (int i = 0; i < noteStackCount; ++i)
    {
        auto& [on, off] = noteStack[(size_t) i];

        if (off.isEmpty() && forcedNoteOffTime >= 0.0)
        {
            // With a forced time of 3839, a note held since tick 3000 gets its note-off there. One
            // that began at 3700 is only 139 ticks old, so it moves to tick 0 and stays on the
            // stack for the next pass.
            if (forcedNoteOffTime - on.getTimestamp() < 192.0)
                on.setTimestamp(0);
            else
            {
                off = MivoEvent(MivoEvent::Type::NoteOff, (uint8_t) on.getNoteNumber(), 0, (uint8_t) on.getChannel());
                // The same id and transpose amount pair the new note-off with its note-on.
                off.setEventId(on.getEventId());
                off.setTransposeAmount(on.getTransposeAmount());
                off.setTimestamp((int64_t) forcedNoteOffTime);
            }
        }

        if (! off.isEmpty())
        {
            events.add(on);
            events.add(off);
            takeNow.add(on);
            takeNow.add(off);
            changed = true;
        }
    }

    for (int i = noteStackCount; --i >= 0;)
    {
        if (! noteStack[(size_t) i].second.isEmpty())
        {
            // The last entry fills the gap. Going from the back, that entry has been checked
            // already, so none is missed.
            noteStack[(size_t) i] = noteStack[(size_t) noteStackCount - 1];
            noteStack[(size_t) noteStackCount - 1] = {};
            --noteStackCount;
        }
    }

    // A merge that found only held notes creates no undo step.
    if (changed)
    {
        // Drops the events of the former sequence or track before the new ones are added.
        if (takeIsStale.exchange(false))
            take.clearQuick();

        take.addArray(takeNow);
        flushEdit(events, MivoMidiSequence::Ticks);
    }
}

void MidiPlayer::clearHeldRecordedNotes()
{
    // Notes still on their way from the audio thread belong to the stack as well.
    drainRecordQueue();

    for (int i = 0; i < noteStackCount; ++i)
        noteStack[(size_t) i] = {};

    // Events on eventStack are left alone and still reach the next merge.
    noteStackCount = 0;
}

juce::Array<MivoEvent> MidiPlayer::getTake() const
{
    // A stale take is only hidden here; the next merge with new events or clearTake empties it.
    if (takeIsStale.load())
        return {};

    return take;
}

void MidiPlayer::clearTake()
{
    takeIsStale.store(false);
    take.clearQuick();
}

// Editing -------------------------------------------------------------------------------------

void MidiPlayer::flushEdit(const juce::Array<MivoEvent>& events, int format)
{
    const double bpm = getControllerTempo();
    // The action reads the old events in its constructor, so it must be built before anything
    // changes.
    auto action = std::make_unique<EditAction>(this, events, getSampleRateOrDefault(), bpm, format);

    if (undoManager != nullptr)
    {
        // Gives each edit a transaction of its own, undone in one step.
        undoManager->beginNewTransaction();
        // The undo manager takes ownership of the action, hence the release.
        undoManager->perform(action.release());
    }
    else
        action->perform();
}

void MidiPlayer::setExternalUndoManager(juce::UndoManager* manager)
{
    // Redirected before the own manager is destroyed, so the pointer does not dangle. With null,
    // flushEdit applies edits without undo.
    undoManager = manager;
    ownUndoManager.reset();
}

// Writes the current track into one slot of a MIDI file and keeps the other tracks of an existing
// one. A false result means that the target was not replaced.
bool MidiPlayer::saveAsMidiFile(const juce::String& fileReference, int trackIndex)
{
    auto s = getCurrentSequence();

    if (s == nullptr)
        return false;

    const int playerTrack = currentTrackIndex.load();
    auto track = s->getTrackCopy(playerTrack >= 0 ? playerTrack : -1);

    if (s->getNumTracks() == 0 || ! juce::isPositiveAndBelow(playerTrack, s->getNumTracks()))
        return false;

    // Bounds how many filler tracks a large index can add.
    trackIndex = juce::jlimit(0, 127, trackIndex);

    const auto ts = s->getTimeSignature();
    track.addEvent(timeSignatureEvent(ts));
    // The end marker sits at the sequence length or the last event, whichever is later, so silence
    // at the end is kept.
    track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(juce::jmax(s->getLength(), track.getEndTime())));
    track.updateMatchedPairs();

    // References resolve against the product's MIDI-file folder; absolute paths stay as they are.
    juce::File target;

    if (auto* pool = getMidiFilePool())
        target = pool->createReference(fileReference, SubDirectoryType::MidiFiles).getFile();

    if (target == juce::File() && juce::File::isAbsolutePath(fileReference))
        target = juce::File(fileReference);

    if (target == juce::File() || target.isDirectory())
        return false;

    juce::MidiFile file;
    file.setTicksPerQuarterNote(MivoMidiSequence::ticksPerQuarter);

    if (target.existsAsFile())
    {
        // Only a readable MIDI file with a tick division is rewritten; anything else stays.
        juce::FileInputStream in(target);
        juce::MidiFile existing;

        if (! in.openedOk() || CheckedMidiFile::read(in, existing).failed() || existing.getTimeFormat() <= 0)
            return false;

        // With 2 existing tracks and a trackIndex of 3 the file ends up with 4: both old tracks,
        // one filler and the new track.
        for (int i = 0; i < juce::jmax(existing.getNumTracks(), trackIndex + 1); ++i)
        {
            if (i == trackIndex)
                file.addTrack(track);
            else if (i < existing.getNumTracks())
                file.addTrack(rescaledTrack(*existing.getTrack(i), existing.getTimeFormat()));
            else
                file.addTrack(fillerTrack());
        }
    }
    else
    {
        // The fillers give the track its requested index in a new file too.
        for (int i = 0; i < trackIndex; ++i)
            file.addTrack(fillerTrack());

        file.addTrack(track);
    }

    if (! target.getParentDirectory().createDirectory())
        return false;

    // The content goes to a temporary file first, so a failed write leaves an existing target as
    // it was.
    juce::TemporaryFile temp(target);

    {
        // The surrounding scope closes this stream before the temporary file replaces the target.
        juce::FileOutputStream out(temp.getFile(), 16384);

        if (! out.openedOk() || ! file.writeTo(out, 1))
            return false;

        // Buffered data may fail only when it is written out, so the status is read after the
        // flush.
        out.flush();

        if (! out.getStatus().wasOk())
            return false;
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return false;

    // Asks the pool to load the reference again, now that the file has new content.
    if (auto* pool = findMidiFilePool(getMainController(), PoolReference()))
        pool->loadFromReference(pool->createReference(fileReference, SubDirectoryType::MidiFiles), ReloadWeak);

    return true;
}

// State ---------------------------------------------------------------------------------------

juce::ValueTree MidiPlayer::exportAsValueTree() const
{
    auto v = MidiProcessor::exportAsValueTree();

    // The play position and the loop points are not among the attributes written here.
    for (auto index : { CurrentSequence, CurrentTrack, LoopEnabled, PlaybackSpeed })
        v.setProperty(getIdentifierForParameterIndex(index), getAttribute(index), nullptr);

    juce::ValueTree files("MidiFiles");

    {
        ReadWriteSpinLock::ScopedReadLock sl(sequenceLock);

        for (int i = 0; i < sequences.size(); ++i)
        {
            auto child = sequences[i]->exportAsValueTree();
            // Relies on both lists matching by index; an index without a file gives the string of
            // a default reference.
            child.setProperty("FileName", loadedFiles[i].getReferenceString(), nullptr);
            files.addChild(child, -1, nullptr);
        }
    }

    v.addChild(files, -1, nullptr);
    return v;
}

// Replaces the sequences first and applies the attributes afterwards. CurrentSequence is clamped
// to the number of sequences, so it would end as no selection if it were set while the list is
// empty.
void MidiPlayer::restoreFromValueTree(const juce::ValueTree& v)
{
    MidiProcessor::restoreFromValueTree(v);
    clearSequences();

    auto* pool = getMidiFilePool();

    for (const auto& child : v.getChildWithName("MidiFiles"))
    {
        MivoMidiSequence::Ptr s = new MivoMidiSequence();
        s->restoreFromValueTree(child);

        const auto name = child.getProperty("FileName").toString();
        // Without a pool or a name the reference is a default one. It is added all the same, which
        // keeps both lists in step.
        const auto ref = pool != nullptr && name.isNotEmpty() ? pool->createReference(name, SubDirectoryType::MidiFiles) : PoolReference();

        {
            ReadWriteSpinLock::ScopedWriteLock sl(sequenceLock);
            loadedFiles.add(ref);
        }

        addSequence(s, false);
    }

    // The loop is on unless the state says otherwise.
    setInternalAttribute(CurrentSequence, (float) (double) v.getProperty("CurrentSequence", 0.0));
    setInternalAttribute(CurrentTrack, (float) (double) v.getProperty("CurrentTrack", 0.0));
    setInternalAttribute(LoopEnabled, (float) (double) v.getProperty("LoopEnabled", 1.0));

    // Without a saved value the present speed stays, while the attributes above fall back to
    // defaults.
    if (v.hasProperty("PlaybackSpeed"))
        setInternalAttribute(PlaybackSpeed, (float) (double) v.getProperty("PlaybackSpeed"));
}

namespace
{
// Registers the player with the catalogue while the static object below is constructed.
struct MidiPlayerRegistration
{
    MidiPlayerRegistration()
    {
        ModuleCatalogue::registerType(ModuleCatalogue::MidiProcessors, MidiPlayer::getTypeName(), "MIDI Player",
                                      [](const ModuleCatalogue::CreateArgs& a) -> Processor* { return new MidiPlayer(a.mc, a.id); });
    }
};

const MidiPlayerRegistration midiPlayerRegistration;
} // namespace
} // namespace mivo
