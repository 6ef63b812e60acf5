/*
 * Checks that the controller connects its services to the audio blocks, the message loop and each
 * other, from buffer preview and logging to tempo, settings, undo, fonts and presets. Tests about
 * audio prepare the block size adapter, push MIDI through processBlockCommon with runBlock and
 * read the first output channel or the state a service is left in. What a block leaves for the
 * message thread is awaited with pumpUntil. Listeners are local to a test and have to be off the
 * controller's lists before they are destroyed.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/ControlledObject.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/TestSoundGenerator.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/presets/UserPresetHandler.h"
#include "controller/logging/DebugLogger.h"
#include "controller/services/BufferPreview.h"
#include "controller/services/ControllerServices.h"
#include "controller/services/LottieManager.h"
#include "controller/services/UpdateDispatcher.h"
#include "controller/settings/SettingIds.h"

#include <atomic>
#include <thread>

using namespace mivo;
using test::TestController;

namespace
{
constexpr int blockSize = 64;

// Runs one block on the calling thread and returns its first channel. The buffer starts silent, so
// whatever comes back was put there by the controller, and the MIDI is taken by value, so the
// caller's buffer stays as it was.
std::vector<float> runBlock(TestController& mc, juce::MidiBuffer midi = {}, int numSamples = blockSize)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    buffer.clear();
    mc.processBlockCommon(buffer, midi);
    // A float pointer cannot be an element of this vector, so the braces choose the range
    // constructor and copy the samples out before the buffer dies.
    return { buffer.getReadPointer(0), buffer.getReadPointer(0) + numSamples };
}

// Each sample has its own value, so a shift by one is noticed. The ramp begins at 1/1024 and not
// at zero, so a lost first sample shows as well, and dividing by a power of two keeps the values
// exact.
juce::AudioBuffer<float> rampBuffer(int numSamples)
{
    juce::AudioBuffer<float> b(2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(c, i, float(i + 1) / 1024.0f);
    return b;
}

// Registering already reports the current state, so the list starts with one entry before any
// preview is played.
struct PreviewStates : public BufferPreviewListener
{
    void previewStateChanged(bool isPlaying, const juce::AudioSampleBuffer&) override { states.push_back(isPlaying); }
    std::vector<bool> states;
};

// Writes all three kinds of call as text into one list, so a test checks their order across the
// callbacks as well as their values.
struct TempoRecorder : public TempoListener
{
    void tempoChanged(double t) override { calls.add("tempo " + juce::String(t)); }
    void onTransportChange(bool p, double ppq) override
    {
        calls.add("transport " + juce::String(int(p)) + " " + juce::String(ppq));
    }
    void onSignatureChange(int n, int d) override { calls.add("signature " + juce::String(n) + "/" + juce::String(d)); }

    juce::StringArray calls;
};

juce::String readLog(DebugLogger& logger)
{
    // Entries may still be waiting to be written, so they are flushed before the file is read.
    logger.flush();
    return logger.getLogFile().loadFileAsString();
}
} // namespace

// Buffer preview -----------------------------------------------------------------------------

TEST(ControllerWiring, PlayingPreviewIsMixedUnderTheInstrumentAndEndsItself)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, blockSize);

    PreviewStates states;
    mc.addPreviewListener(&states);
    EXPECT_EQ(states.states, std::vector<bool> { false });

    // The preview has the rate the adapter was prepared with, so one preview sample corresponds to
    // one output sample. Position and listener change within this call, before any block has run.
    mc.startBufferPreview(rampBuffer(100), 48000.0);
    EXPECT_EQ(mc.getPreviewPosition(), 0);
    EXPECT_EQ(states.states, (std::vector<bool> { false, true }));

    // A held note adds the generator's constant level on top of the preview.
    juce::MidiBuffer midi;
    // No note-off follows, so the note also sounds through the second block.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    const auto first = runBlock(mc, midi);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ(first[size_t(i)], float(i + 1) / 1024.0f + test::TestSoundGenerator::voiceLevel) << i;

    EXPECT_EQ(mc.getPreviewPosition(), blockSize);

    // The rest of the preview, then the instrument alone.
    const auto second = runBlock(mc);
    // The first block used 64 of the 100 preview samples, which leaves 36. Index 35 is the last of
    // them, with the value 100/1024, and from index 36 the instrument is alone.
    EXPECT_FLOAT_EQ(second[35], 100.0f / 1024.0f + test::TestSoundGenerator::voiceLevel);
    EXPECT_FLOAT_EQ(second[36], test::TestSoundGenerator::voiceLevel);
    // A position of -1 means that no preview is playing.
    EXPECT_EQ(mc.getPreviewPosition(), -1);

    // The preview ends inside an audio block, so its listener is told later through the message
    // loop, unlike at the start. The list is then false, true, false.
    ASSERT_TRUE(test::pumpUntil([&] { return states.states.size() == 3; }));
    EXPECT_FALSE(states.states.back());
    mc.removePreviewListener(&states);
}

TEST(ControllerWiring, StoppedPreviewFadesOutInTheBlocks)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, blockSize);

    // A full second of ones makes the output equal to the fade's gain, and is long enough that the
    // preview cannot run out before the fade ends.
    juce::AudioBuffer<float> ones(2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(ones.getWritePointer(c), 1.0f, ones.getNumSamples());

    mc.startBufferPreview(ones, 48000.0);
    EXPECT_FLOAT_EQ(runBlock(mc)[blockSize - 1], 1.0f);

    mc.stopBufferPreview();
    int blocks = 0;
    float last = 1.0f;

    // The limit of 100 blocks keeps the loop from running on if the fade does not come to its end.
    while (mc.getPreviewPosition() != -1 && blocks < 100)
    {
        const auto out = runBlock(mc);
        // Comparing the last sample of each block shows that the level keeps falling from block to
        // block instead of being cut.
        EXPECT_LT(out[blockSize - 1], last);
        last = out[blockSize - 1];
        ++blocks;
    }

    // 25 blocks of 64 samples are 1600 samples, so at 48000 Hz the fade is over within about 33
    // ms.
    EXPECT_EQ(blocks, 25);
    const auto after = runBlock(mc);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float x) { return x == 0.0f; }));
}

// Debug logger -------------------------------------------------------------------------------

TEST(ControllerWiring, RecordingLoggerGetsEachBlocksSettingsAndEvents)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, blockSize);
    auto& logger = mc.getDebugLogger();

    juce::MidiBuffer before;
    before.addEvent(juce::MidiMessage::noteOn(1, 61, 1.0f), 0);
    runBlock(mc, before); // not recording: nothing is kept

    logger.startLogging();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.5f), 8);
    midi.addEvent(juce::MidiMessage::channelPressureChange(1, 20), 16);
    runBlock(mc, midi);
    // A block with the same settings and no events, run while the log is still recording.
    runBlock(mc);

    const auto log = readLog(logger);
    logger.stopLogging();

    // The first recorded block logs its rate and size although neither was changed, so a log can
    // be read without knowing what came before.
    EXPECT_TRUE(log.contains("SampleRateChange")) << log;
    EXPECT_TRUE(log.contains("BufferSizeChange")) << log;
    EXPECT_TRUE(log.contains("**NoteOn** CI: `1`")) << log;
    EXPECT_TRUE(log.contains("V1: `E3`")) << log; // note 64, middle C written as C3
    // With middle C written as C3, this is note 61, the one played before recording began.
    EXPECT_FALSE(log.contains("C#3")) << log;
    // Equal first and last positions mean a single entry, given that the check above has found at
    // least one.
    EXPECT_EQ(log.indexOf("**NoteOn**"), log.lastIndexOf("**NoteOn**")) << log; // the earlier block is not there
    // The block did carry a channel pressure event, so this shows that the log leaves that kind
    // out.
    EXPECT_FALSE(log.contains("Aftertouch")) << log;

    // A changed block length is logged from the block that has it.
    logger.startLogging();
    runBlock(mc, {}, 32);
    runBlock(mc, {}, 32);
    const auto second = readLog(logger);
    logger.stopLogging();
    EXPECT_EQ(second.indexOf("BufferSizeChange"), second.lastIndexOf("BufferSizeChange")) << second;
    // This is needed next to the check above, which would also hold with no entry at all, since
    // both positions would then be -1.
    EXPECT_TRUE(second.contains("32")) << second;
}

TEST(ControllerWiring, RefusedLocksReachTheRecordingLogger)
{
    TestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    {
        // Taking the script lock while holding the audio lock breaks the order, which is counted
        // as refused even though the lock was free and is granted.
        ScopedEngineLock audio(mc, LockHelpers::AudioLock);
        ScopedEngineLock script(mc, LockHelpers::ScriptLock); // against the lock order
        EXPECT_TRUE(script.holdsLock()) << "free: taken without waiting";
    }

    ASSERT_EQ(mc.getKillStateHandler().getNumRefusedLocks(), 1);
    // The count is there at once, but the entry is written from the message loop, so messages are
    // pumped until the file contains it.
    EXPECT_TRUE(test::pumpUntil([&] { return logger.getLogFile().loadFileAsString().contains("Refused lock"); }, 3000));

    // Reported once, not on every tick.
    test::pumpMessages(1200);
    const auto log = readLog(logger);
    EXPECT_EQ(log.indexOf("Refused lock"), log.lastIndexOf("Refused lock")) << log;
    logger.stopLogging();
}

// Tempo listeners ----------------------------------------------------------------------------

TEST(ControllerWiring, AddedTempoListenerHearsTheCurrentState)
{
    TestController mc;

    TempoRecorder fresh;
    mc.addTempoListener(&fresh);
    // No block has run yet, so these are the controller's starting values. The order is part of
    // the check: tempo, signature, transport.
    EXPECT_EQ(fresh.calls, juce::StringArray({ "tempo 120", "signature 4/4", "transport 0 0" }));

    test::TestPlayHead playHead;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(140.0);
    info.setIsPlaying(true);
    info.setPpqPosition(2.5);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature { 3, 8 });
    playHead.set(info);
    mc.playHead = &playHead;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, blockSize);
    // The play head is read while a block is processed, so the listener added below would still
    // hear the old values without this.
    runBlock(mc);

    TempoRecorder late;
    mc.addTempoListener(&late);
    EXPECT_EQ(late.calls, juce::StringArray({ "tempo 140", "signature 3/8", "transport 1 2.5" }));

    // Adding again repeats the calls but keeps one entry.
    mc.addTempoListener(&late);
    // Three calls from the first registration and three from the second.
    EXPECT_EQ(late.calls.size(), 6);
    late.calls.clear();
    info.setBpm(100.0);
    playHead.set(info);
    runBlock(mc);
    // One entry for one change: a listener stored twice would have been called twice, and the
    // unchanged signature and transport are not sent again.
    EXPECT_EQ(late.calls, juce::StringArray({ "tempo 100" }));

    mc.removeTempoListener(&fresh);
    mc.removeTempoListener(&late);
}

TEST(ControllerWiring, TempoListenerMayChangeTheListsFromItsInitialCall)
{
    TestController mc;

    // The calls come after the list lock was released: this would hang otherwise.
    struct SelfRemoving : public TempoListener
    {
        explicit SelfRemoving(MainController& c) : mc(c) {}
        void tempoChanged(double) override
        {
            // Both calls change listener lists while the controller is still inside
            // addTempoListener.
            mc.removeTempoListener(this);
            mc.addBeatListener(this);
            ++numCalls;
        }
        MainController& mc;
        int numCalls = 0;
    } listener(mc);

    mc.addTempoListener(&listener);
    EXPECT_EQ(listener.numCalls, 1);

    mc.getBlockSizeAdapter().prepareToPlay(48000.0, blockSize);
    // The controller is given the address of this variable, so it has to stay alive for as long as
    // blocks are run.
    double global = 90.0;
    mc.setGlobalTempoSource(&global);
    runBlock(mc);
    EXPECT_EQ(mc.getBpm(), 90.0);
    EXPECT_EQ(listener.numCalls, 1); // removed: the tempo change did not reach it
    // The listener added itself to the beat list in its callback, so that is the list it must be
    // taken off before it is destroyed.
    mc.removeBeatListener(&listener);
}

// Settings -----------------------------------------------------------------------------------

namespace
{
// Answers the two autosave keys from its members and leaves the rest to the test controller. The
// members are vars because the cases store booleans, text and numbers in them.
struct SettingsController : public GlobalSettingManager, public TestController
{
    juce::var getGlobalSetting(const juce::Identifier& key) const override
    {
        if (key == OtherSettingIds::EnableAutosave)
            return enableAutosave;
        if (key == OtherSettingIds::AutosaveInterval)
            return interval;
        return TestController::getGlobalSetting(key);
    }

    juce::var enableAutosave { true };
    juce::var interval { 10 };
};
} // namespace

TEST(ControllerWiring, AutoSaverFollowsTheControllersSettings)
{
    struct Case
    {
        juce::var enabled, interval;
        bool running;
        int intervalMs;
    };

    // Minutes are turned into milliseconds: 10 gives 600000 and 30 gives 1800000. An interval of 0
    // or 31 is not taken, and the timer falls back to 5 minutes, 300000. The switch may be a
    // boolean or text.
    const Case cases[] = {
        { true, 10, true, 600000 },
        { "Yes", 30, true, 1800000 },
        { true, 0, true, 300000 },
        { true, 31, true, 300000 },
        { false, 10, false, 0 },
        { "No", 10, false, 0 },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own controller, so a timer started by the case before cannot make
        // this one pass.
        SettingsController mc;
        EXPECT_FALSE(mc.getAutoSaver().isRunning()); // built, not started

        mc.enableAutosave = c.enabled;
        mc.interval = c.interval;
        mc.getAutoSaver().updateFromSettings();
        EXPECT_EQ(mc.getAutoSaver().isRunning(), c.running) << c.enabled.toString() << " " << c.interval.toString();

        // The interval is compared for a running timer alone; the 0 in the switched-off cases is
        // just a filler.
        if (c.running)
            EXPECT_EQ(mc.getAutoSaver().getTimerIntervalMs(), c.intervalMs) << c.interval.toString();
    }

    // Without settings data the key table's defaults hold: enabled, every 5 minutes.
    TestController plain;
    plain.getAutoSaver().updateFromSettings();
    EXPECT_TRUE(plain.getAutoSaver().isRunning());
    EXPECT_EQ(plain.getAutoSaver().getTimerIntervalMs(), 300000);
}

TEST(ControllerWiring, SettingsOwnerIsReachedFromTheControllerAndSetsTheTempo)
{
    TestController plain;
    EXPECT_EQ(plain.getGlobalSettingManager(), nullptr);

    SettingsController mc;
    // The settings manager is one of two base classes, so its address can differ from that of the
    // whole object. The cast picks the matching part for the comparison.
    ASSERT_EQ(mc.getGlobalSettingManager(), static_cast<GlobalSettingManager*>(&mc));

    mc.globalBPM = 95.0;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, blockSize);
    // A new global tempo takes effect with the next block and not on assignment.
    runBlock(mc);
    EXPECT_EQ(mc.getBpm(), 95.0);

    mc.globalBPM = -1.0; // follow the host again
    runBlock(mc);
    // No play head is set in this test, so following the host ends at the starting tempo of 120.
    EXPECT_EQ(mc.getBpm(), 120.0);
}

// Keyboard, overlays, Lottie, files ----------------------------------------------------------

TEST(ControllerWiring, KeyboardStateFollowsTheBlocksAndPlaysIntoThem)
{
    TestController mc;
    mc.getBlockSizeAdapter().prepareToPlay(48000.0, blockSize);
    auto& keyboard = mc.getKeyboardState();

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    runBlock(mc, midi);
    // The block hands its notes over to the display, which takes them up on the message thread.
    // Asking right after the block could be too early.
    EXPECT_TRUE(mivo::test::pumpUntil([&]() { return keyboard.isNoteOn(1, 60); }))
        << "the display shows the block's notes on the message thread";

    // A key pressed on screen is played by the next block.
    keyboard.noteOn(1, 64, 1.0f);
    // Empties the record of received events, so the list below holds what the next block brings
    // and not the note from the first one.
    mc.chain.takeReceived();
    runBlock(mc);
    const auto received = mc.chain.takeReceived();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].event.isNoteOn());
    EXPECT_EQ(received[0].event.getNoteNumber(), 64);

    // All notes off clears what the keyboard shows.
    mc.allNotesOff();
    runBlock(mc);
    // Called directly instead of waiting for the message loop, so the display is up to date for
    // the two checks.
    keyboard.updateFromAudioThread();
    EXPECT_FALSE(keyboard.isNoteOn(1, 60));
    EXPECT_FALSE(keyboard.isNoteOn(1, 64));

    mc.setKeyboardColour(12, juce::Colours::red);
    // 127 is the highest MIDI note, so this also covers the end of the key range.
    mc.setKeyboardColour(127, juce::Colours::red);
    EXPECT_EQ(keyboard.getKeyColour(12), juce::Colours::red);
    // The neighbour of a coloured key stays without a colour.
    EXPECT_FALSE(keyboard.hasKeyColour(13));
    mc.setStoredKeyNumber(52);
    EXPECT_EQ(keyboard.getStoredKeyNumber(), 52);
}

TEST(ControllerWiring, ControllerCarriesOverlaysAndMakesOneLottieManager)
{
    TestController mc;
    auto first = mc.getRLottieManager();
    ASSERT_NE(first.get(), nullptr);
    EXPECT_TRUE(first->isInitialised());
    EXPECT_TRUE(first->getErrorText().isEmpty());
    // The manager is made once and then shared: a second request returns the same object.
    EXPECT_EQ(mc.getRLottieManager().get(), first.get());
    EXPECT_EQ(mc.getCurrentOverlayState(), 0);

    mc.sendOverlayMessage(DeactiveOverlayState::ErrorMessage, "Something failed");
    EXPECT_EQ(mc.getCurrentOverlayState(), int(DeactiveOverlayState::ErrorMessage));
    EXPECT_EQ(mc.getCurrentOverlayMessage(), "Something failed");

    EXPECT_EQ(mc.getProjectHandler().getMainController(), &mc);
    EXPECT_EQ(mc.getProjectHandler().getRootFolder(), FrontendHandler::getAppDataDirectory());
    ASSERT_NE(mc.getGlobalUIUpdater(), nullptr);
    EXPECT_EQ(mc.getGlobalUIUpdater()->getMainController(), &mc);
}

TEST(ControllerWiring, GlobalUIUpdaterDeliversRequests)
{
    TestController mc;

    // A listener is bound to its dispatcher on construction, so it needs no separate call to
    // register.
    struct Counter : public UpdateDispatcher::Listener
    {
        using Listener::Listener;
        void handleUpdate() override { ++count; }
        int count = 0;
    } counter(mc.getGlobalUIUpdater());

    counter.requestUpdate();
    // The second request arrives before the first was delivered and is merged with it, giving a
    // single update.
    counter.requestUpdate();
    EXPECT_TRUE(test::pumpUntil([&] { return counter.count > 0; }));
    // Keeps pumping after the first delivery, so that a second one would show up in the count.
    test::pumpMessages(100);
    EXPECT_EQ(counter.count, 1);
}

// The global updater is made by the first call, which may come from two threads at once: both
// get the one updater, and it delivers to a listener made on either.
TEST(ControllerWiring, GlobalUIUpdaterAskedForOnTwoThreadsAtOnceIsOneUpdater)
{
    TestController mc;
    std::atomic<bool> go { false };
    // Each thread writes its own slot, so the two writes need no lock.
    UpdateDispatcher* seen[2] = { nullptr, nullptr };

    std::thread other([&] {
        // Spins without sleeping, so that both first calls fall as close together as possible once
        // the flag is set.
        while (! go.load())
        {
        }

        seen[1] = mc.getGlobalUIUpdater();
    });

    go.store(true);
    seen[0] = mc.getGlobalUIUpdater();
    // The join has to come before the slots are compared. It makes the other thread's write
    // complete and visible here.
    other.join();

    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(mc.getGlobalUIUpdater(), seen[0]);

    struct Counter : public UpdateDispatcher::Listener
    {
        using Listener::Listener;
        void handleUpdate() override { ++count; }
        int count = 0;
    } counter(seen[1]);

    counter.requestUpdate();
    EXPECT_TRUE(test::pumpUntil([&] { return counter.count > 0; }));
}

// The controller's half-second tick begins a new undo transaction: control changes made between
// two ticks undo as one step, a later change is a step of its own.
TEST(ControllerWiring, ControlChangesBetweenTwoTicksAreOneUndoStep)
{
    TestController mc;
    auto* undo = mc.getControlUndoManager();
    ASSERT_NE(undo, nullptr);

    // Counts up on perform and down on undo, so the value tells how many steps are in effect.
    struct Step : public juce::UndoableAction
    {
        explicit Step(int& v) : value(v) {}
        bool perform() override { ++value; return true; }
        bool undo() override { --value; return true; }
        int& value;
    };

    int value = 0;
    // The undo manager takes ownership of an action given to perform, so the test does not delete
    // it.
    undo->perform(new Step(value));
    undo->perform(new Step(value));
    EXPECT_EQ(undo->getNumActionsInCurrentTransaction(), 2);
    // A new transaction holds no actions yet, so a count of 0 shows that the tick has happened.
    EXPECT_TRUE(test::pumpUntil([&] { return undo->getNumActionsInCurrentTransaction() == 0; }, 3000));

    undo->perform(new Step(value));
    EXPECT_EQ(value, 3);
    // From 3, the first undo takes back the single late change and leaves 2. The second takes back
    // both early ones together and leaves 0.
    EXPECT_TRUE(undo->undo());
    EXPECT_EQ(value, 2) << "the later change is a step of its own";
    EXPECT_TRUE(undo->undo());
    EXPECT_EQ(value, 0) << "the two changes before the tick are one step";
}

// Controlled objects -------------------------------------------------------------------------

namespace
{
// The flag decides whether the object registers with the controller, which is what entitles it to
// the call. The log is a reference and must outlive the controller, because it is written while
// the controller is being destroyed.
struct Watcher : public ControlledObject
{
    Watcher(MainController* mc, std::vector<int>& log, int id, bool reg) : ControlledObject(mc, reg), log(log), id(id) {}
    void controllerIsBeingDeleted() override { log.push_back(id); }
    std::vector<int>& log;
    int id;
};
} // namespace

TEST(ControllerWiring, RegisteredObjectsAreToldOfTheControllersEndInOrder)
{
    std::vector<int> told;
    // Declared outside the inner block, so the objects are still alive when the controller ends.
    std::unique_ptr<Watcher> first, unregistered, gone, last;

    {
        TestController mc;
        first = std::make_unique<Watcher>(&mc, told, 1, true);
        unregistered = std::make_unique<Watcher>(&mc, told, 2, false);
        gone = std::make_unique<Watcher>(&mc, told, 3, true);
        last = std::make_unique<Watcher>(&mc, told, 4, true);

        EXPECT_EQ(first->getMainController(), &mc);
        // Four objects exist, but the one with id 2 did not register.
        EXPECT_EQ(mc.getNumRegisteredObjects(), 3);
        gone.reset(); // unregisters itself
        EXPECT_EQ(mc.getNumRegisteredObjects(), 2);
    }

    // The calls come in order of registration. Id 2 was not registered and id 3 was destroyed
    // earlier, so 1 and 4 remain.
    EXPECT_EQ(told, (std::vector<int> { 1, 4 }));
    // The link is cut when the controller ends, so destroying the object later does not lead back
    // to a controller that is gone.
    EXPECT_FALSE(first->isRegisteredAtController());

    // Objects that outlive their controller are destroyed without reaching it.
    first.reset();
    last.reset();
    unregistered.reset();
}

TEST(ControllerWiring, CustomFontsLoadAndResolveThroughTheController)
{
    TestController mc;

    // A Windows code font resolves to the built-in monospace face.
    EXPECT_EQ(mc.getFontByName("Consolas", 13.0f).getTypefaceName(), "DejaVu Sans Mono");

    juce::MemoryBlock lato;
    // The font is read from the system's font folder, so the test stops here on a machine that
    // does not have it installed.
    ASSERT_TRUE(juce::File("/usr/share/fonts/truetype/lato/Lato-Black.ttf").loadFileAsData(lato));
    // The font is registered under the name given here, and the lookups below use that name and
    // not the one stored in the font data.
    ASSERT_TRUE(mc.getFontRegistry().addCustomFont(lato.getData(), lato.getSize(), "Heading").wasOk());

    juce::StringArray names;
    mc.fillCustomFontNames(names);
    EXPECT_TRUE(names.contains("Heading")) << names.joinIntoString(", ");
    EXPECT_NE(mc.getCustomTypeface("Heading"), nullptr);

    // Bad data is refused and leaves the fonts already loaded in place.
    const char garbage[100] = {};
    EXPECT_TRUE(mc.getFontRegistry().addCustomFont(garbage, sizeof(garbage), "Broken").failed());
    EXPECT_NE(mc.getCustomTypeface("Heading"), nullptr);
    EXPECT_EQ(mc.getCustomTypeface("Broken"), nullptr);
}

TEST(ControllerWiring, UserPresetHandlerWorksInTheProductsPresetFolder)
{
    TestController mc;
    auto& handler = mc.getUserPresetHandler();

    // Saves by name land in the product's preset folder; names that leave it are refused.
    const auto root = FrontendHandler::getUserPresetDirectory();
    // The handler adds the file extension itself, so callers pass the bare preset name.
    EXPECT_EQ(handler.getSaveTarget("Lead"), root.getChildFile("Lead.preset"));
    // An empty juce::File is the sign of refusal. This name would otherwise lead to the folder
    // above the preset folder.
    EXPECT_EQ(handler.getSaveTarget("../Escape"), juce::File());
    EXPECT_EQ(handler.getSaveTarget(""), juce::File());

    // Stepping through an empty preset folder loads nothing.
    EXPECT_EQ(handler.stepPreset(true, false), juce::File());
    EXPECT_EQ(handler.stepPreset(false, false), juce::File());
}
