/*
 * Holds three independent helpers: a timer whose period comes from the settings, a keyboard state
 * shared by the screen and the audio thread, and a delayed call that deletes itself. The keyboard
 * uses two queues, toDisplay for notes to show and toAudio for keys pressed on screen. Counts of
 * screen keys queued and taken let a release of all notes spare the keys pressed after it.
 */
#include "controller/services/ControllerServices.h"

#include "controller/settings/SettingIds.h"

#include <cmath>

namespace mivo
{
AutoSaver::AutoSaver(MainController* controller, SettingGetter getter)
    : mc(controller), getSetting(std::move(getter))
{
}

AutoSaver::~AutoSaver()
{
    stopTimer();
}

bool AutoSaver::isEnabledInSettings() const
{
    // Without a getter autosaving counts as off, and the interval falls back to the default.
    if (! getSetting)
        return false;

    const auto v = getSetting(OtherSettingIds::EnableAutosave);
    return v.isString() ? (v.toString() == "Yes" || v.toString() == "1" || v.toString().equalsIgnoreCase("true"))
                        : bool(v);
}

int AutoSaver::getIntervalMinutes() const
{
    if (! getSetting)
        return defaultIntervalMinutes;

    const auto v = getSetting(OtherSettingIds::AutosaveInterval);

    if (v.isVoid() || v.isUndefined())
        return defaultIntervalMinutes;

    const int minutes = int(v);
    // A value out of range is replaced, not clamped: 45 gives the default rather than 30, and so
    // does text that reads as 0.
    return (minutes >= 1 && minutes <= 30) ? minutes : defaultIntervalMinutes;
}

void AutoSaver::start()
{
    // Starting again while the timer runs begins a new full interval.
    startTimer(getIntervalMinutes() * 60000);
}

void AutoSaver::stop()
{
    stopTimer();
}

void AutoSaver::updateFromSettings()
{
    if (isEnabledInSettings())
        start();
    else
        stop();
}

//==============================================================================

CustomKeyboardState::CustomKeyboardState() : SafeChangeBroadcaster("Keyboard State")
{
    for (int i = 0; i < numColouredKeys; ++i)
        setKeyColour(i, juce::Colours::transparentBlack);

    // The state listens to itself, so that keys pressed on the screen keyboard come back through
    // handleNoteOn and handleNoteOff and are queued for the audio thread.
    addListener(this);
    startTimer(displayIntervalMs);
}

CustomKeyboardState::~CustomKeyboardState()
{
    // A controller may go on a host's thread while the message thread shows the notes: a tick that
    // runs is waited for, and none starts after it.
    closeTimer();
    stopTimer();
    removeListener(this);
}

void CustomKeyboardState::processNextBlock(const juce::MidiBuffer& hostMidi, MivoEventBuffer& events) noexcept
{
    for (const auto m : hostMidi)
    {
        if (m.numBytes != 3)
            continue;

        // The mask removes the channel: 0x93, a note on for channel 4, becomes 0x90.
        const auto status = m.data[0] & 0xf0;
        const bool allNotesOffMessage = status == 0xb0 && m.data[1] == 123;

        if (status != 0x80 && status != 0x90 && ! allNotesOffMessage)
            continue;

        QueuedMessage q;
        std::copy(m.data, m.data + 3, q.bytes.begin());
        q.size = 3;
        toDisplay.push(q); // a full queue only costs the display a key
    }

    QueuedMessage q;
    const auto now = juce::Time::getMillisecondCounter();

    while (toAudio.pop(q))
    {
        // Counted before the age test, so stale messages count as taken too and the number stays
        // comparable with screenKeysQueued.
        ++screenKeysTaken;

        // The unsigned subtraction survives the counter's wrap: a stamp 5 ms before it and a time
        // 5 ms after it give 10.
        if (q.stampMs != 0 && now - q.stampMs > maxPendingMessageAgeMs)
            continue;

        const auto e = MivoEvent::fromRawMidi(q.bytes.data(), q.size, 0);

        if (! e.isEmpty())
            events.addEvent(e);
    }
}

void CustomKeyboardState::allNotesOffFromAudioThread() noexcept
{
    QueuedMessage q;

    while (toAudio.pop(q))
        ++screenKeysTaken;

    // If the queue is full the flag releases everything after the queue.
    QueuedMessage cue;
    // The cue holds no note; updateFromAudioThread takes an entry of size 0 as a release. Its
    // place in the queue keeps it behind earlier notes and ahead of later ones.
    cue.screenKeysTaken = screenKeysTaken;

    if (! toDisplay.push(cue))
    {
        // The count is stored before the flag, so a reader that sees the flag finds the count that
        // belongs to it.
        releaseAllScreenKeysTaken.store(screenKeysTaken);
        releaseAllPending.store(true);
    }
}

void CustomKeyboardState::releaseAllKeys(juce::MidiBuffer& notes, juce::uint32 screenKeysTakenByThen)
{
    // Notes collected so far are applied first, then cleared so that they are not played again
    // after the release. Channel 0 releases the notes of all channels.
    processNextMidiBuffer(notes, 0, 0, false);
    notes.clear();
    allNotesOff(0);
    reset();

    // Keys pressed on screen after the release reached the audio thread still play: show them.
    const juce::SpinLock::ScopedLockType sl(screenKeyLock);
    const auto queued = screenKeysQueued.load();
    // With 10 keys queued and 7 taken by then, 3 came later, and the loop adds numbers 7, 8 and 9
    // in that order. Older ones than the ring holds are overwritten, hence the upper limit.
    const auto numLater = juce::jmin(int(queued - screenKeysTakenByThen), int(numRecentScreenKeys));

    for (auto i = juce::uint32(juce::jmax(0, numLater)); i > 0; --i)
    {
        const auto& key = recentScreenKeys[(queued - i) % numRecentScreenKeys];
        notes.addEvent(key.bytes.data(), key.size, 0);
    }
}

void CustomKeyboardState::updateFromAudioThread()
{
    if (toDisplay.isEmpty() && ! releaseAllPending.load())
        return;

    // Marks this thread while notes are applied, releases included. Without it queueScreenKey
    // would send every displayed host note back to the audio thread as a pressed key.
    applyingThread.store(juce::Thread::getCurrentThreadId());

    juce::MidiBuffer notes;
    QueuedMessage q;

    while (toDisplay.pop(q))
    {
        if (q.size == 0)
            releaseAllKeys(notes, q.screenKeysTaken);
        else
            notes.addEvent(q.bytes.data(), q.size, 0);
    }

    if (releaseAllPending.exchange(false))
        releaseAllKeys(notes, releaseAllScreenKeysTaken.load());

    processNextMidiBuffer(notes, 0, 0, false);

    applyingThread.store(nullptr);
}

void CustomKeyboardState::handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    queueScreenKey(juce::MidiMessage::noteOn(channel, note, velocity));
}

void CustomKeyboardState::handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    queueScreenKey(juce::MidiMessage::noteOff(channel, note, velocity));
}

void CustomKeyboardState::addMessage(const juce::MidiMessage& m)
{
    // 0 is the stamp of messages that never go stale.
    queueScreenKey(m, juce::jmax(1u, juce::Time::getMillisecondCounter()));
    // Listeners are called even when the message did not fit into the queue.
    messageListeners.call([this, &m](MessageListener& l) { l.handleIncomingMessage(this, m); });
}

void CustomKeyboardState::queueScreenKey(const juce::MidiMessage& m, juce::uint32 stampMs)
{
    const auto size = m.getRawDataSize();

    // The display's own updates call back too: they are not keys pressed on screen.
    if (applyingThread.load() == juce::Thread::getCurrentThreadId() || size < 1 || size > 3)
        return;

    QueuedMessage q;
    std::copy(m.getRawData(), m.getRawData() + size, q.bytes.begin());
    q.size = (juce::uint8) size;
    q.stampMs = stampMs;

    // Keeps the push, the ring entry and the count together for adding threads and for
    // releaseAllKeys. The audio thread only pops and never takes this lock.
    const juce::SpinLock::ScopedLockType sl(screenKeyLock);

    // A message that does not fit is not counted, since the audio thread will never take it.
    if (! toAudio.push(q))
        return;

    const auto number = screenKeysQueued.load();
    recentScreenKeys[number % numRecentScreenKeys] = q;
    screenKeysQueued.store(number + 1);
}

void CustomKeyboardState::setKeyColour(int key, juce::Colour colour)
{
    if (juce::isPositiveAndBelow(key, numColouredKeys))
        keyColours[size_t(key)].store(colour.getARGB());

    sendChangeMessage();
}

juce::Colour CustomKeyboardState::getKeyColour(int key) const
{
    if (! juce::isPositiveAndBelow(key, numColouredKeys))
        return juce::Colours::transparentBlack;

    return juce::Colour(keyColours[size_t(key)].load());
}

bool CustomKeyboardState::hasKeyColour(int key) const
{
    return getKeyColour(key) != juce::Colours::transparentBlack;
}

//==============================================================================

DelayedFunctionCaller::DelayedFunctionCaller(std::function<void()> f, int delayMs)
    : function(std::move(f)),
      dueTime(juce::Time::getMillisecondCounterHiRes() + juce::jmax(1, delayMs))
{
    startTimer(juce::jmax(1, delayMs));
}

DelayedFunctionCaller::~DelayedFunctionCaller() = default;

void DelayedFunctionCaller::timerCallback()
{
    // JUCE's timer thread may fire a new timer early (it counts time from before the timer
    // was added); the delay is a promise, so wait out the rest.
    const auto remaining = dueTime - juce::Time::getMillisecondCounterHiRes();

    if (remaining >= 1.0)
    {
        // Rounded up so the next tick is not early again: 2.3 ms left gives a 3 ms timer.
        startTimer(juce::roundToInt(std::ceil(remaining)));
        return;
    }

    // Stopped before the call, so a function that runs a message loop cannot be entered a second
    // time.
    stopTimer();

    if (function)
        function();

    // The object owns itself: it must be made with new, and its creator must not delete it after
    // this point.
    delete this;
}
} // namespace mivo
