#pragma once

#include "modules/core/MidiProcessor.h"
#include "modules/midi/MivoMidiSequence.h"
#include "pools/PoolReference.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/notifications/LockfreeQueue.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>

namespace mivo
{
/** The MIDI processor that plays the current track of one of its sequences into its chain in
    time with the host, loops, records incoming events into the track (always as an overdub) and
    puts every edit of the track through an undoable action.

    Positions are ticks at 960 per quarter; the normalised position 0 .. 1 spans the current
    sequence. The audio thread plays and records without allocating or waiting: it reads the
    sequence list and the track through try-read scopes and hands recorded events to the message
    thread through a single-producer queue.
*/
class MidiPlayer : public MidiProcessor,
                   public TempoListener
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("MidiPlayer"); }

    enum SpecialParameters
    {
        CurrentPosition = 0,
        CurrentSequence,
        CurrentTrack,
        LoopEnabled,
        LoopStart,
        LoopEnd,
        PlaybackSpeed,
        numSpecialParameters
    };

    enum PlayState
    {
        Stop = 0,
        Play,
        Record
    };

    /** Told on the message thread when the current sequence changed or all were cleared. */
    class SequenceListener
    {
    public:
        virtual ~SequenceListener() { masterReference.clear(); }
        virtual void sequenceLoaded(MivoMidiSequence::Ptr newSequence) = 0;
        virtual void sequencesCleared() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(SequenceListener)
    };

    /** Told on the thread that changed the play state (the audio thread at a loop end). */
    class PlaybackListener
    {
    public:
        virtual ~PlaybackListener() { masterReference.clear(); }
        virtual void playbackChanged(int timestamp, PlayState newState) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(PlaybackListener)
    };

    /** Sees every event about to be recorded, on the recording (audio) thread; may change it or
        mark it ignored. */
    class EventRecordProcessor
    {
    public:
        virtual ~EventRecordProcessor() { masterReference.clear(); }
        virtual void processRecordEvent(MivoEvent& e) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(EventRecordProcessor)
    };

    /** Replaces the current track's events; matched to its sequence by id, so an action whose
        sequence is no longer current (or whose player is gone) does nothing. */
    class EditAction : public juce::UndoableAction
    {
    public:
        EditAction(MidiPlayer* player, const juce::Array<MivoEvent>& newEvents, double sampleRate, double bpm, int format);

        bool perform() override { return apply(newEvents); }
        bool undo() override { return apply(oldEvents); }

    private:
        bool apply(const juce::Array<MivoEvent>& events);

        MivoMidiSequence::TimeSignature signature;
        juce::WeakReference<MidiPlayer> player;
        juce::Array<MivoEvent> newEvents, oldEvents;
        double sampleRate, bpm;
        juce::Identifier sequenceId;
        int format;
    };

    MidiPlayer(MainController* mc, const juce::String& id);
    ~MidiPlayer() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "MIDI Player"; }
    juce::String getDescription() const override { return "A player for MIDI sequences."; }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float newValue) override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    bool processesWholeBlock() const override { return true; }
    void processMivoEvent(MivoEvent& e) override;
    void preprocessWholeBlock(MivoEventBuffer& events, int numSamples) override;

    // Tempo ------------------------------------------------------------------------------

    void tempoChanged(double newTempo) override;
    void onTransportChange(bool isPlaying, double ppqPosition) override;
    void onResync(double ppqPosition) override;
    void onGridChange(int gridIndex, juce::uint16 timestamp, bool firstGridEventInPlayback) override;

    // Transport (any thread; the timestamp places the command inside the next block) ------

    bool play(int timestamp);
    /** Switches to recording; true (the state is always reached). */
    bool record(int timestamp);
    bool stop(int timestamp);

    bool playWithClockSync(int timestamp);
    bool recordWithClockSync(int timestamp);
    bool stopWithClockSync(int timestamp);

    void setSyncToMasterClock(bool shouldSync);
    bool isSyncedToMasterClock() const noexcept { return syncToMasterClock.load(); }
    void setRecordOnNextClockStart(bool shouldRecord) noexcept { recordOnNextClockStart.store(shouldRecord); }
    bool isRecordOnNextClockStart() const noexcept { return recordOnNextClockStart.load(); }

    PlayState getPlayState() const noexcept { return (PlayState) playState.load(); }
    bool isRecording() const noexcept { return getPlayState() == Record; }
    double getPlaybackPosition() const noexcept;
    double getPlaybackSpeed() const noexcept;
    double getTicksPerSample() const noexcept;

    void setAutomationHandlerConsumesControllerEvents(bool shouldConsume) noexcept { automationConsumesControllers.store(shouldConsume); }
    bool doesAutomationHandlerConsumeControllerEvents() const noexcept { return automationConsumesControllers.load(); }

    // Sequences ----------------------------------------------------------------------------

    MivoMidiSequence::Ptr getCurrentSequence() const;
    MivoMidiSequence::Ptr getSequence(int index) const;
    int getNumSequences() const;
    int getCurrentSequenceIndex() const noexcept { return currentSequenceIndex.load(); }
    int getCurrentTrackIndex() const noexcept { return currentTrackIndex.load(); }

    void addSequence(MivoMidiSequence::Ptr sequence, bool select);
    void clearSequences();

    /** Loads the file from the pool of the reference (its expansion's, else the product's) and
        makes it current; false (nothing added) when no MIDI file could be read. */
    bool loadMidiFile(const PoolReference& reference);
    juce::Array<PoolReference> getLoadedFiles() const;

    /** Puts the current sequence's events back from its file, as an undoable edit. */
    void resetCurrentSequence();

    void updatePositionInCurrentSequence();

    /** The MIDI-file pool references resolve against (null without pools). */
    PoolBase* getMidiFilePool() const;

    // Listeners ----------------------------------------------------------------------------

    void addSequenceListener(SequenceListener* l);
    void removeSequenceListener(SequenceListener* l);
    void addPlaybackListener(PlaybackListener* l);
    void removePlaybackListener(PlaybackListener* l);
    void addEventRecordProcessor(EventRecordProcessor* p);
    void removeEventRecordProcessor(EventRecordProcessor* p);

    /** Asynchronous: the listeners hear on the next interface tick. Synchronous: at once unless
        another thread holds the listener lock (then nothing happens and false is answered). */
    bool sendSequenceUpdateMessage(juce::NotificationType type);
    void sendPlaybackChangeMessage(int timestamp);

    // Editing --------------------------------------------------------------------------------

    /** Replaces the current track's events as one action through the undo manager in use, or
        once directly without one. */
    void flushEdit(const juce::Array<MivoEvent>& events, int format = MivoMidiSequence::OwnFormat);

    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    /** Drops the player's own manager; null leaves the player without undo. */
    void setExternalUndoManager(juce::UndoManager* manager);

    /** Writes the track of the current sequence into the MIDI file the reference text names
        (replacing that track of an existing file, filling up with empty tracks before it). */
    bool saveAsMidiFile(const juce::String& fileReference, int trackIndex);

    /** Merges what was recorded since the last merge into the current track (message thread).
        A forced time (ticks, or -1) closes held notes there. */
    void applyOverdubEvents(double forcedNoteOffTime = -1.0);

    /** The recording stacks' use, for views and tests: held notes and waiting other events. */
    int getNumHeldRecordedNotes() const noexcept { return noteStackCount; }
    int getNumWaitingRecordedEvents() const noexcept { return eventStackCount; }

    /** Forgets the notes still held in the recording (message thread); waiting other events stay. */
    void clearHeldRecordedNotes();

    // Take (message thread) ----------------------------------------------------------------------

    /** The events the merges of the running recording wrote into the current track, in ticks.
        Emptied when the current sequence or track changes and when the sequences are cleared. */
    juce::Array<MivoEvent> getTake() const;
    void clearTake();

    // State ----------------------------------------------------------------------------------

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    static constexpr int recordStackSize = 256;

private:
    struct Updater : public PooledUIUpdater::SimpleTimer
    {
        // Both started once whole: the player is made on any thread, and a tick may call them at once.
        Updater(MidiPlayer& p, PooledUIUpdater* u) : SimpleTimer(u, false), player(p) { start(); }
        ~Updater() override { stop(); }
        void timerCallback() override;
        void post(MivoMidiSequence::Ptr s);

        MidiPlayer& player;
        juce::SpinLock pendingLock;
        MivoMidiSequence::Ptr pendingSequence;
        bool pending = false;
    };

    struct OverdubUpdater : public PooledUIUpdater::SimpleTimer
    {
        OverdubUpdater(MidiPlayer& p, PooledUIUpdater* u) : SimpleTimer(u, false), player(p) { start(); }
        ~OverdubUpdater() override { stop(); }
        void timerCallback() override;

        MidiPlayer& player;
    };

    /** What the audio thread hands over: a recorded event, or (forcedTime >= 0) the request to
        close the held notes at that tick. */
    struct RecordItem
    {
        MivoEvent e;
        double forcedTime = -1.0;
    };

    void changePlayState(PlayState newState, int timestamp);
    void playBlock(MivoMidiSequence& seq, MivoEventBuffer& events, int numSamples);
    /** The block that only moves the position; false (nothing done) for any other block. */
    bool playQuietBlock(MivoMidiSequence& seq, int numSamples) noexcept;
    void emitEvent(MivoMidiSequence& seq, juce::MidiMessageSequence::MidiEventHolder& holder, double dt, int numSamples,
                   MivoEventBuffer& events);
    void drainRecordQueue();
    /** Merges the recording stacks as they are (applyOverdubEvents drains the queue first). */
    void mergeRecordedEvents(double forcedNoteOffTime);
    void releaseRetiredSequences();
    double getControllerTempo() const;
    double getSampleRateOrDefault() const;

    // Recording
    ReadWriteSpinLock recordProcessorLock;
    juce::Array<juce::WeakReference<EventRecordProcessor>> eventRecordProcessors;
    LockfreeQueue<RecordItem> recordQueue { 1024, LockfreeQueue<RecordItem>::Producers::one, LockfreeQueue<RecordItem>::Pages::touchedAtCreation };
    std::array<std::pair<MivoEvent, MivoEvent>, recordStackSize> noteStack;
    int noteStackCount = 0;
    std::array<MivoEvent, recordStackSize> eventStack;
    int eventStackCount = 0;
    std::atomic<bool> recordDirty { false };

    // Touched only on the message thread; writers of the selection on other threads just ask for
    // it to be emptied.
    juce::Array<MivoEvent> take;
    std::atomic<bool> takeIsStale { false };

    std::atomic<bool> recordOnNextClockStart { false };
    std::atomic<bool> syncToMasterClock { false };

    mutable ReadWriteSpinLock sequenceLock;
    juce::ReferenceCountedArray<MivoMidiSequence> sequences;
    juce::ReferenceCountedArray<MivoMidiSequence> retiredSequences; // released on the message thread
    std::atomic<int> numRetired { 0 };
    int numUnnamedSequences = 0;
    juce::Array<PoolReference> loadedFiles;

    ReadWriteSpinLock listenerLock;
    juce::Array<juce::WeakReference<SequenceListener>> sequenceListeners;
    juce::Array<juce::WeakReference<PlaybackListener>> playbackListeners;

    std::unique_ptr<juce::UndoManager> ownUndoManager;
    juce::UndoManager* undoManager = nullptr;

    std::atomic<int> playState { Stop };
    std::atomic<double> ticksSincePlaybackStart { 0.0 };
    std::atomic<double> currentPosition { -1.0 };
    std::atomic<double> blockStartPosition { -1.0 };
    std::atomic<int> currentSequenceIndex { -1 };
    std::atomic<int> currentTrackIndex { 0 };
    std::atomic<bool> loopEnabled { true };
    std::atomic<int> timestampForNextCommand { 0 };
    std::atomic<double> ticksPerSample { 0.0 };
    std::atomic<double> playbackSpeed { 1.0 };
    std::atomic<bool> automationConsumesControllers { false };

    /** Where the last block ended (audio thread only): its tick, position and length. */
    struct BlockEnd
    {
        double tick = 0.0, position = -1.0, length = 0.0;
    } lastBlockEnd;

    // Last members: their timers reach everything above.
    Updater sequenceUpdater;
    OverdubUpdater overdubUpdater;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MidiPlayer)
};
} // namespace mivo
