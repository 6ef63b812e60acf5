#pragma once

#include "modules/midi/MidiPlayerBaseType.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <atomic>
#include <memory>

namespace mivo::ScriptingObjects
{
class ScriptingMessageHolder;

/** "MidiPlayer": a script's handle to a MIDI player module. It loads and creates sequences,
    plays, stops and records, reads and rewrites the current track as message holders, draws
    notes as rectangles and calls script functions when sequences, play state or recorded events
    change. The module is held weakly: a gone player gives neutral answers. */
class ScriptedMidiPlayer : public MidiPlayerBaseType,
                           public ConstScriptingObject,
                           public SuspendableTimer
{
public:
    ScriptedMidiPlayer(ScriptEngineOwner* owner, MidiPlayer* player);
    ~ScriptedMidiPlayer() override;

    juce::Identifier getObjectName() const override { return "MidiPlayer"; }
    bool objectExists() const override { return getPlayer() != nullptr; }
    bool objectDeleted() const override { return getPlayer() == nullptr; }
    juce::String getValueText() const override;

    void sequenceLoaded(MivoMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;
    void timerCallback() override;

    // The script API ------------------------------------------------------------------------

    double getPlaybackPosition() const;
    void setPlaybackPosition(double newPosition);
    juce::var getNoteRectangleList(const juce::var& targetBounds) const;
    void connectToPanel(const juce::var& panel);
    void setRepaintOnPositionChange(bool shouldRepaintPanel);
    juce::var getEventList() const;
    void flushMessageList(const juce::var& messageList);
    void reset();
    void undo();
    void redo();
    bool play(int timestamp);
    juce::var convertEventListToNoteRectangles(const juce::var& eventList, const juce::var& targetBounds) const;
    bool stop(int timestamp);
    bool record(int timestamp);
    bool setFile(const juce::var& fileName, bool clearExistingSequences, bool selectNewSequence);
    bool saveAsMidiFile(const juce::var& file, int trackIndex);
    juce::var getMidiFileList() const;
    void setTrack(int trackIndex);
    void setSequence(int sequenceIndex);
    bool isEmpty() const;
    void create(int nominator, int denominator, int barLength);
    int getNumTracks() const;
    int getNumSequences() const;
    juce::var getTimeSignature() const;
    bool setTimeSignature(const juce::var& timeSignatureObject);
    void setSyncToMasterClock(bool shouldSync);
    void setUseTimestampInTicks(bool shouldUseTicks) noexcept { useTimestampInTicks = shouldUseTicks; }
    static int getTicksPerQuarter() noexcept { return MivoMidiSequence::ticksPerQuarter; }
    juce::var getLastPlayedNotePosition() const;
    void setAutomationHandlerConsumesControllerEvents(bool shouldConsume);
    void setSequenceCallback(const juce::var& updateFunction);
    juce::var asMidiProcessor();
    void setGlobalPlaybackRatio(double globalRatio);
    void setPlaybackCallback(const juce::var& playbackCallback, const juce::var& synchronous);
    void setRecordEventCallback(const juce::var& recordEventCallback);
    void setUseGlobalUndoManager(bool shouldUseGlobalUndoManager);
    void connectToMetronome(const juce::var& metronome);

private:
    struct Wrapper;

    /** Calls the playback callback when the play state changes: at once on the reporting thread
        (synchronous), or once per interface tick with the latest values. */
    struct PlaybackUpdater : public PooledUIUpdater::SimpleTimer,
                             public MidiPlayer::PlaybackListener
    {
        PlaybackUpdater(ScriptedMidiPlayer& parent, const juce::var& function, bool synchronous);
        ~PlaybackUpdater() override;

        void timerCallback() override;
        void playbackChanged(int timestamp, MidiPlayer::PlayState newState) override;

        ScriptedMidiPlayer& parent;
        juce::WeakReference<MidiPlayer> player;
        WeakCallbackHolder callback;
        const bool synchronous;
        std::atomic<int> lastTimestamp { 0 }, lastState { 0 };
        std::atomic<bool> pending { false };
    };

    /** Lets the script function see and change every event the player records, synchronously on
        the recording thread. */
    struct ScriptEventRecordProcessor : public MidiPlayer::EventRecordProcessor
    {
        ScriptEventRecordProcessor(ScriptedMidiPlayer& parent, const juce::var& function);
        ~ScriptEventRecordProcessor() override;

        void processRecordEvent(MivoEvent& e) override;

        WeakCallbackHolder callback;
        juce::WeakReference<MidiPlayer> player;
        ScriptingMessageHolder* holder = nullptr;
        juce::var holderValue;
    };

    MivoMidiSequence::Ptr getValidSequence() const;
    MainController* getController() const;
    void callSequenceCallback();
    void repaintPanel();
    static juce::var toScriptRectangles(const juce::RectangleList<float>& list);

    WeakCallbackHolder sequenceCallback;
    std::unique_ptr<ScriptEventRecordProcessor> recordProcessor;
    std::unique_ptr<PlaybackUpdater> playbackUpdater;
    bool useTimestampInTicks = false;
    bool repaintOnPositionChange = false;
    double lastPosition = 0.0;
    juce::WeakReference<ConstScriptingObject> connectedPanel;

};
} // namespace mivo::ScriptingObjects
