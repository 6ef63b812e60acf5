#pragma once

#include "toolkit/events/MivoEventBuffer.h"
#include "toolkit/notifications/LockfreeQueue.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>

namespace mivo
{
class MainController;

/** The controller's auto-save timer. Its tick saves nothing; only its schedule follows the
    settings "EnableAutosave" and "AutosaveInterval". */
class AutoSaver : private juce::Timer
{
public:
    /** Reads one global setting; the controller binds it to its settings data. */
    using SettingGetter = std::function<juce::var(const juce::Identifier&)>;

    static constexpr int defaultIntervalMinutes = 5;

    AutoSaver(MainController* mc, SettingGetter getter);
    ~AutoSaver() override;

    bool isEnabledInSettings() const;

    /** "AutosaveInterval" in minutes; a value outside 1..30 gives 5. */
    int getIntervalMinutes() const;

    void start();
    void stop();

    /** Starts or stops by "EnableAutosave"; the settings window calls it when either setting changes. */
    void updateFromSettings();

    bool isRunning() const { return isTimerRunning(); }
    int getTimerIntervalMs() const { return getTimerInterval(); }

private:
    void timerCallback() override {}

    juce::StringArray filesToSave;
    MainController* mc;
    SettingGetter getSetting;
};

/** The controller's keyboard state with one colour per key (keys 0..126; 127 has none).

    The on-screen keyboard works on it through JUCE's interface, which takes a lock; the audio
    thread never does. It hands the notes of each block to the message thread through a queue
    (shown there on the next timer tick or updateFromAudioThread()), and takes the keys pressed
    on screen from a second queue.
*/
class CustomKeyboardState : public juce::MidiKeyboardState,
                            public SafeChangeBroadcaster,
                            private juce::MidiKeyboardState::Listener,
                            private SuspendableTimer
{
public:
    static constexpr int numColouredKeys = 127;
    // One below a power of two: the ring keeps a slot free, so 1024 would take 2048 slots.
    // Every note of a block goes to the display, which takes them every 30 ms: a host may send
    // any number, and a full ring costs the display keys.
    static constexpr int queueSize = 1023;
    static constexpr int displayIntervalMs = 30;

    CustomKeyboardState();
    ~CustomKeyboardState() override;

    /** Any thread. Keys outside 0..126 change nothing, but a change message is still requested. */
    void setKeyColour(int key, juce::Colour colour);

    /** Transparent black for keys without a colour and keys outside 0..126. */
    juce::Colour getKeyColour(int key) const;
    bool hasKeyColour(int key) const;

    void setStoredKeyNumber(int number) noexcept { storedKeyNumber.store(number); }
    int getStoredKeyNumber() const noexcept { return storedKeyNumber.load(); }

    /** Audio thread: queues the block's notes for the display and adds the keys pressed on
        screen since the last block to the events, at the block's start. No lock, no allocation. */
    void processNextBlock(const juce::MidiBuffer& hostMidi, MivoEventBuffer& events) noexcept;

    /** Audio thread: drops the keys pressed on screen that no block played yet and asks the
        display to release every key (JUCE's allNotesOff, then reset, on the message thread). */
    void allNotesOffFromAudioThread() noexcept;

    /** Message thread: shows what the audio thread queued. The timer calls it too. */
    void updateFromAudioThread();

    /** Told of the messages other than notes that on-screen keyboards add (pitch bend, slide,
        pressure). Message thread only. */
    struct MessageListener
    {
        virtual ~MessageListener() = default;
        virtual void handleIncomingMessage(CustomKeyboardState* source, const juce::MidiMessage& m) = 0;
    };

    void addMessageListener(MessageListener* l) { messageListeners.add(l); }
    void removeMessageListener(MessageListener* l) { messageListeners.remove(l); }

    static constexpr juce::uint32 maxPendingMessageAgeMs = 500;

    /** Message thread: queues a short message for the next block, stamped with the millisecond
        counter (a block drops the ones older than maxPendingMessageAgeMs), and tells the
        message listeners. */
    void addMessage(const juce::MidiMessage& m);

private:
    /** A short MIDI message, or (size 0) the display's cue to release every key; the cue
        carries how many screen keys the audio thread had taken by then. */
    struct QueuedMessage
    {
        std::array<juce::uint8, 3> bytes {};
        juce::uint8 size = 0;
        juce::uint32 screenKeysTaken = 0;
        juce::uint32 stampMs = 0; // 0: never stale
    };

    static constexpr juce::uint32 numRecentScreenKeys = 64;

    void releaseAllKeys(juce::MidiBuffer& notes, juce::uint32 screenKeysTakenByThen);
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void queueScreenKey(const juce::MidiMessage& m, juce::uint32 stampMs = 0);
    void timerCallback() override { updateFromAudioThread(); }

    // Scripts set colours on their own thread while the keyboard paints them.
    std::array<std::atomic<juce::uint32>, numColouredKeys> keyColours;
    std::atomic<int> storedKeyNumber { 40 };

    LockfreeQueue<QueuedMessage> toDisplay { queueSize, LockfreeQueue<QueuedMessage>::Producers::one,
                                              LockfreeQueue<QueuedMessage>::Pages::touchedAtCreation };
    LockfreeQueue<QueuedMessage> toAudio { queueSize, LockfreeQueue<QueuedMessage>::Producers::many };

    // Set while the display applies queued notes: its own callbacks are not keys pressed on screen.
    std::atomic<juce::Thread::ThreadID> applyingThread { nullptr };
    std::atomic<bool> releaseAllPending { false };
    std::atomic<juce::uint32> releaseAllScreenKeysTaken { 0 };

    // Keys pressed on screen, numbered: the ones a release cue did not cover are shown again.
    juce::SpinLock screenKeyLock;
    std::array<QueuedMessage, numRecentScreenKeys> recentScreenKeys {};
    std::atomic<juce::uint32> screenKeysQueued { 0 };
    juce::uint32 screenKeysTaken = 0; // audio thread only

    juce::ListenerList<MessageListener> messageListeners;
};

/** Runs a function once after a delay on the message thread and then deletes itself.
    Create it with new and do not keep it. */
class DelayedFunctionCaller : private juce::Timer
{
public:
    DelayedFunctionCaller(std::function<void()> f, int delayMs);
    ~DelayedFunctionCaller() override;

    /** Like the constructor, but the call is skipped when the guard object died before the delay ran out. */
    template <typename T>
    static void callIfAlive(T* guard, std::function<void(T&)> f, int delayMs)
    {
        juce::WeakReference<T> ref(guard);
        new DelayedFunctionCaller([ref, f]() mutable {
            if (auto* g = ref.get())
                if (f)
                    f(*g);
        }, delayMs);
    }

private:
    void timerCallback() override;

    std::function<void()> function;
    const double dueTime;
};
} // namespace mivo
