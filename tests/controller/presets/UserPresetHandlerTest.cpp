/*
 * Drives UserPresetHandler through stepping, loading, saving, tag caching, undo, custom data and
 * state managers, with fakes in place of a real engine. FakeEngine sits behind the handler's
 * engine interface and keeps what it is handed, so a test acts on the handler and then reads the
 * fake, the listeners or the files on disk. Questions are answered within the call, while change
 * notifications and delayed saves come through the message loop, so tests pump it before they
 * expect those. The fixture owns the temporary folder, the engine and the handler and wires them
 * together before a test body runs.
 */
#include "controller/presets/UserPresetHandler.h"
#include "presets/UserPresetIO.h"
#include "toolkit/identifiers/EngineIdentifiers.h"
#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include <atomic>
#include <chrono>
#include <thread>

using namespace mivo;

namespace
{
struct FakeEngine : public UserPresetHandler::EngineAccess
{
    // Only a path until a test creates it: some tests need the state where the user-preset folder
    // doesn't exist yet.
    juce::File root;
    bool answer = true;
    int numQuestions = 0;
    juce::StringArray log;
    // Stays invalid until interface content is restored, so isValid() tells whether a load reached
    // the interface at all.
    juce::ValueTree restoredContent;

    juce::File getUserPresetRoot() const override { return root; }
    bool hasInterfaceProcessor() const override { return true; }
    juce::String getInterfaceProcessorId() const override { return "Interface"; }

    // Exports the same single control with the value 0.5 on every call, whatever was restored
    // before. The tree has no Processor property; the tests that look for one in a saved file rely
    // on the saving code to add it.
    juce::ValueTree exportInterfaceContent() override
    {
        juce::ValueTree content("Content");
        juce::ValueTree control("Control");
        control.setProperty("id", "Knob", nullptr);
        control.setProperty("value", 0.5, nullptr);
        content.appendChild(control, nullptr);
        return content;
    }

    void restoreInterfaceContent(const juce::ValueTree& content) override { restoredContent = content; }
    void logMessage(const juce::String& text) override { log.add(text); }

    // Answers at once on the caller's stack. A save that needs confirmation is therefore finished
    // when saveCurrentPreset() returns, and the tests can check the file without pumping messages.
    void askOkCancel(const juce::String&, const juce::String&, int, std::function<void(bool)> onAnswer) override
    {
        ++numQuestions;
        onAnswer(answer);
    }
};

struct RecordingListener : public UserPresetHandler::Listener
{
    juce::Array<juce::File> loaded, saved;
    int listChanges = 0;

    void presetChanged(const juce::File& f) override { loaded.add(f); }
    void presetSaved(const juce::File& f) override { saved.add(f); }
    void presetListUpdated() override { ++listChanges; }
};

// A state with one value that counts its restores and resets. A reset leaves value as it is, so
// the two counters are what tells a reset from a restore.
struct TestStateManager : public UserPresetStateManager
{
    explicit TestStateManager(juce::Identifier i) : id(i) {}

    juce::ValueTree exportAsValueTree() const override
    {
        juce::ValueTree t(id);
        t.setProperty("value", value, nullptr);
        return t;
    }

    void restoreFromValueTree(const juce::ValueTree& state) override { value = state["value"]; ++numRestores; }
    juce::Identifier getStateId() const override { return id; }
    void resetState() override { ++numResets; }

    juce::Identifier id;
    juce::var value { 0 };
    int numRestores = 0, numResets = 0;
};

// Writes a preset whose Marker number identifies it after a load. Without tags the Tags attribute
// is left out rather than written empty. A failed write marks the test as failed but still returns
// the file, since EXPECT doesn't stop the helper.
juce::File writePreset(const juce::File& f, int marker, const juce::String& tags = {})
{
    juce::XmlElement xml("Preset");
    xml.setAttribute("Marker", marker);

    if (tags.isNotEmpty())
        xml.setAttribute("Tags", tags);

    f.getParentDirectory().createDirectory();
    EXPECT_TRUE(UserPresetIO::writePresetFile(f, xml).wasOk());
    return f;
}

// The order of the members matters: temp comes first, so the folder exists before anything uses it
// and goes last, and engine comes before handler, which is constructed with its address. Listeners
// are added in the constructor body, when all members are alive.
struct PresetHandlerTest : public ::testing::Test
{
    PresetHandlerTest() : handler(&engine)
    {
        engine.root = temp.folder.getChildFile("UserPresets");
        handler.addListener(&listener);
    }

    // Two presets in Keys and one in Pads give the stepping order A, B, C with the markers 1, 2,
    // 3. The folder change between B and C is what tells stepping through the whole list from
    // stepping in one folder.
    void makeBank()
    {
        a = writePreset(engine.root.getChildFile("Bank/Keys/A.preset"), 1);
        b = writePreset(engine.root.getChildFile("Bank/Keys/B.preset"), 2);
        c = writePreset(engine.root.getChildFile("Bank/Pads/C.preset"), 3);
    }

    /** The marker of the preset last handed to the interface: loads without a voice kill run at once. */
    int loadedMarker() const { return (int)lastApplied["Marker"]; }

    test::ScopedTempFolder temp;
    FakeEngine engine;
    UserPresetHandler handler;
    RecordingListener listener;
    juce::File a, b, c;
    // Tests clear this before a load they want to see. An invalid tree has no Marker and reads as
    // 0, so a marker left by an earlier load can't pass for a new one.
    juce::ValueTree lastApplied;
};

// Hooks into prePresetLoad(), which sees the preset before it is applied, and passes it on
// unchanged. This way the loaded data can be observed without waiting for presetChanged().
struct MarkerRecorder : public UserPresetHandler::Listener
{
    explicit MarkerRecorder(juce::ValueTree& t) : target(t) {}
    void presetChanged(const juce::File&) override {}
    void presetListUpdated() override {}

    juce::ValueTree prePresetLoad(const juce::ValueTree& preset, const juce::File&) override
    {
        target = preset;
        return preset;
    }

    // A reference, so the tree given to the constructor has to outlive the recorder.
    juce::ValueTree& target;
};
} // namespace

TEST_F(PresetHandlerTest, StepsForwardAndBackwardWithWrap)
{
    makeBank();
    MarkerRecorder recorder(lastApplied);
    handler.addListener(&recorder);

    // Each case sets its own starting file, so a wrong step in one case doesn't shift the ones
    // after it.
    struct Case { juce::File from; bool forward; juce::File expected; };
    const Case cases[] = {
        { a, true, b }, { b, true, c }, { c, true, a }, // last wraps to first
        { a, false, c },                                // first wraps to last
        { c, false, b },
    };

    for (const auto& cs : cases)
    {
        handler.setCurrentPresetFile(cs.from);
        EXPECT_EQ(handler.stepPreset(cs.forward, false), cs.expected) << cs.from.getFileName();
        EXPECT_EQ(handler.getCurrentPresetFile(), cs.expected);
        // The current file alone could change without a load. Comparing the recorded marker with
        // the one in the expected file shows that its content was really handed on, for example 1
        // after the step from C to A.
        EXPECT_EQ(lastApplied["Marker"].toString(), UserPresetIO::readPresetXml(cs.expected)->getStringAttribute("Marker"));
    }
}

TEST_F(PresetHandlerTest, MissingCurrentFileLoadsFirstInEitherDirection)
{
    makeBank();
    MarkerRecorder recorder(lastApplied);
    handler.addListener(&recorder);

    for (bool forward : { true, false })
    {
        // This path lies below the root but no such file was written. A current file that doesn't
        // exist gives no position to step from, so backward also starts at A instead of wrapping
        // to C.
        handler.setCurrentPresetFile(engine.root.getChildFile("Gone.preset"));
        // Without this the second pass could succeed on the marker 1 left by the first.
        lastApplied = {};
        EXPECT_EQ(handler.stepPreset(forward, false), a);
        EXPECT_EQ(loadedMarker(), 1);
    }
}

TEST_F(PresetHandlerTest, StayInFolderOnlyStepsThroughTheCurrentFolder)
{
    makeBank();
    handler.setCurrentPresetFile(b);
    // Keys holds A and B only. From B forward wraps to A, and the next call goes back from A and
    // wraps to B, so both ends of the folder are covered.
    EXPECT_EQ(handler.stepPreset(true, true), a); // C in Pads is not reached
    EXPECT_EQ(handler.stepPreset(false, true), b);

    // Pads holds one preset: it steps onto itself (the next test shows the load).
    handler.setCurrentPresetFile(c);
    EXPECT_EQ(handler.stepPreset(true, true), c);
    EXPECT_EQ(handler.getCurrentPresetFile(), c);
}

TEST_F(PresetHandlerTest, AloneInTheListAPresetStepsOntoItselfAndLoadsAgain)
{
    // Alone in its folder (stepping in the folder), then alone below the root.
    c = writePreset(engine.root.getChildFile("Bank/Pads/C.preset"), 3);
    MarkerRecorder recorder(lastApplied);
    handler.addListener(&recorder);

    struct Case { bool forward, stayInFolder; };

    // The first two cases limit the list to Pads, the last two use everything below the root. Both
    // lists hold just C here, because makeBank() isn't called.
    for (const auto& cs : { Case { true, true }, Case { false, true }, Case { true, false }, Case { false, false } })
    {
        handler.setCurrentPresetFile(c);
        // All four cases load the same file, so the marker 3 only proves a new load when the old
        // one is gone.
        lastApplied = {};
        EXPECT_EQ(handler.stepPreset(cs.forward, cs.stayInFolder), c) << cs.forward << cs.stayInFolder;
        EXPECT_EQ(handler.getCurrentPresetFile(), c);
        EXPECT_EQ(loadedMarker(), 3) << "loaded again: a changed sound comes back as saved";
    }
}

// An empty list gives back an empty File, leaves the current file alone and loads nothing. That
// holds for a missing root, an empty root and a current file that lives elsewhere.
TEST_F(PresetHandlerTest, SteppingAnEmptyListDoesNothing)
{
    MarkerRecorder recorder(lastApplied);
    handler.addListener(&recorder);

    // No folder at all, then an empty one.
    EXPECT_EQ(handler.stepPreset(true, false), juce::File());
    engine.root.createDirectory();
    EXPECT_EQ(handler.stepPreset(false, false), juce::File());
    EXPECT_EQ(handler.getCurrentPresetFile(), juce::File());
    EXPECT_FALSE(lastApplied.isValid());

    // An existing current file outside the (empty) list stays current.
    auto outside = writePreset(temp.folder.getChildFile("Elsewhere/X.preset"), 9);
    handler.setCurrentPresetFile(outside);
    EXPECT_EQ(handler.stepPreset(true, false), juce::File());
    EXPECT_EQ(handler.getCurrentPresetFile(), outside);
    EXPECT_FALSE(lastApplied.isValid());
}

// An existing file outside the list is treated differently from a missing one: forward enters the
// list at its first preset, A, and backward at its last, C.
TEST_F(PresetHandlerTest, BackwardFromAFileNotInTheListGoesToTheLast)
{
    makeBank();
    auto outside = writePreset(temp.folder.getChildFile("Elsewhere/X.preset"), 9);
    handler.setCurrentPresetFile(outside);
    EXPECT_EQ(handler.stepPreset(false, false), c);
    // The step before made C the current file, so the outside file has to be set again to test the
    // other direction.
    handler.setCurrentPresetFile(outside);
    EXPECT_EQ(handler.stepPreset(true, false), a);
}

// loadPresetFile() applies a file but doesn't make it the current one; that is left to the caller
// or to stepPreset(). A file that can't be parsed or doesn't exist returns false before any
// listener sees a tree.
TEST_F(PresetHandlerTest, LoadPresetFileIgnoresBrokenFilesAndKeepsCurrentFile)
{
    MarkerRecorder recorder(lastApplied);
    handler.addListener(&recorder);

    auto broken = temp.folder.getChildFile("Broken.preset");
    // The tag is never closed, so the XML parser yields no document.
    broken.replaceWithText("<Preset unterminated");
    handler.setCurrentPresetFile(broken);

    EXPECT_FALSE(handler.loadPresetFile(broken));
    EXPECT_FALSE(handler.loadPresetFile(temp.folder.getChildFile("Missing.preset")));
    EXPECT_FALSE(lastApplied.isValid());

    auto good = writePreset(temp.folder.getChildFile("Good.preset"), 5);
    EXPECT_TRUE(handler.loadPresetFile(good));
    EXPECT_EQ(loadedMarker(), 5);
    // The good preset was loaded, yet the current file is still the one set at the start.
    EXPECT_EQ(handler.getCurrentPresetFile(), broken);
}

TEST_F(PresetHandlerTest, SaveByNameWritesNextToTheCurrentFile)
{
    auto warm = writePreset(engine.root.getChildFile("Pads/Warm.preset"), 1);
    handler.setCurrentPresetFile(warm);

    // Starts as a failure so that a callback that is never called fails the test instead of
    // passing unnoticed.
    juce::Result result = juce::Result::fail("not called");
    // A bare name gets the preset extension and lands in the folder of the current file, here
    // Pads, not in the root. The new file then becomes the current one.
    handler.saveCurrentPreset("Bright", [&](const juce::Result& r) { result = r; });

    auto bright = engine.root.getChildFile("Pads/Bright.preset");
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE(bright.existsAsFile());
    EXPECT_EQ(handler.getCurrentPresetFile(), bright);
    ASSERT_EQ(listener.saved.size(), 1);
    EXPECT_EQ(listener.saved[0], bright);

    auto xml = UserPresetIO::readPresetXml(bright);
    ASSERT_NE(xml, nullptr);
    // Read back from disk to show that the control exported by FakeEngine went into the file,
    // under a child that names its processor.
    auto content = xml->getChildByAttribute("Processor", "Interface");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getChildByName("Control")->getStringAttribute("id"), "Knob");
}

// An empty name means the current file itself, which already exists, so each of the two saves asks
// first. Marker tells the outcomes apart: it was written by the helper and isn't part of what the
// handler saves, so it survives a refusal and disappears with a replacement.
TEST_F(PresetHandlerTest, SaveWithEmptyNameReplacesCurrentFileAfterConfirmation)
{
    auto warm = writePreset(engine.root.getChildFile("Pads/Warm.preset"), 1);
    handler.setCurrentPresetFile(warm);

    engine.answer = false;
    handler.saveCurrentPreset({});
    EXPECT_EQ(engine.numQuestions, 1);
    EXPECT_EQ(UserPresetIO::readPresetXml(warm)->getStringAttribute("Marker"), "1");

    engine.answer = true;
    handler.saveCurrentPreset({});
    EXPECT_EQ(engine.numQuestions, 2);
    EXPECT_FALSE(UserPresetIO::readPresetXml(warm)->hasAttribute("Marker"));
    // The refused save sends no presetSaved(), only the accepted one does.
    EXPECT_EQ(listener.saved.size(), 1);
}

TEST_F(PresetHandlerTest, NamesThatLeaveTheFolderAndEmptyTargetsAreRefused)
{
    auto warm = writePreset(engine.root.getChildFile("Pads/Warm.preset"), 1);
    handler.setCurrentPresetFile(warm);

    // Path separators and the dot names would move the target out of the current folder or name
    // the folder itself. Each is refused as a whole; nothing is stripped to make a usable name.
    for (auto name : { "../Escaped", "../../x", "a/b", "..", "." })
    {
        // Starts as ok, the opposite of what is expected, so a missing callback shows up as an
        // error.
        juce::Result result = juce::Result::ok();
        handler.saveCurrentPreset(name, [&](const juce::Result& r) { result = r; });
        EXPECT_TRUE(result.failed()) << name;
        EXPECT_EQ(handler.getCurrentPresetFile(), warm) << name;
    }

    // From Pads, "../Escaped" would end up in the root and "../../x" one level above it, so these
    // are the places to look.
    EXPECT_FALSE(engine.root.getChildFile("Escaped.preset").exists());
    EXPECT_FALSE(engine.root.getParentDirectory().getChildFile("x.preset").exists());
    // Folders are counted as well, so "a/b" would also be noticed if only the folder a had been
    // made. The one entry is Warm.
    EXPECT_EQ(engine.root.getChildFile("Pads").findChildFiles(juce::File::findFilesAndDirectories, true).size(), 1);

    // No current file: an empty name has no target; a name goes to the user-preset folder.
    handler.setCurrentPresetFile({});
    juce::Result result = juce::Result::ok();
    handler.saveCurrentPreset({}, [&](const juce::Result& r) { result = r; });
    EXPECT_TRUE(result.failed());
    EXPECT_FALSE(engine.log.isEmpty());

    engine.root.createDirectory();
    handler.saveCurrentPreset("First", [&](const juce::Result& r) { result = r; });
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE(engine.root.getChildFile("First.preset").existsAsFile());
}

TEST_F(PresetHandlerTest, ARefusedNameIsReportedWithItsReason)
{
    auto warm = writePreset(engine.root.getChildFile("Pads/Warm.preset"), 1);
    handler.setCurrentPresetFile(warm);

    // why is a part of the message, so the wording around it may change without breaking the test.
    struct Case { juce::String name; const char* why; };
    const Case cases[] = { { "Drums/Kick", "can't hold \"/\"" },
                           { juce::String::repeatedString("y", 300), "too long (300 characters)" } };

    for (const auto& c : cases)
    {
        // Cleared for each case, since exactly one log line is expected per refused save.
        engine.log.clear();
        juce::Result result = juce::Result::ok();
        handler.saveCurrentPreset(c.name, [&](const juce::Result& r) { result = r; });
        ASSERT_TRUE(result.failed());
        // The reason goes two ways, to the caller through the result and to the log, and both must
        // hold it.
        EXPECT_TRUE(result.getErrorMessage().contains(c.why)) << result.getErrorMessage();
        ASSERT_EQ(engine.log.size(), 1);
        EXPECT_TRUE(engine.log[0].contains(c.why)) << engine.log[0];
        EXPECT_EQ(handler.getCurrentPresetFile(), warm);
    }

    EXPECT_EQ(engine.root.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 2) << "Pads and Warm only";
}

// The second request neither replaces nor cancels the first while both are waiting. With no
// current file set, both names are saved directly in the root, which is why it is created first.
TEST_F(PresetHandlerTest, DelayedSavesEachRunAfterTheirDelay)
{
    engine.root.createDirectory();
    handler.saveCurrentPresetLater("One");
    handler.saveCurrentPresetLater("Two");

    test::pumpMessages(100);
    // Nothing may be saved yet even though messages have been running, which shows that the save
    // waits for its delay and not just for the next message.
    EXPECT_TRUE(listener.saved.isEmpty());

    EXPECT_TRUE(test::pumpUntil([&] { return listener.saved.size() == 2; }, 3000));
    EXPECT_TRUE(engine.root.getChildFile("One.preset").existsAsFile());
    EXPECT_TRUE(engine.root.getChildFile("Two.preset").existsAsFile());
}

TEST(UserPresetHandlerLifetime, DelayedSaveSkipsADeletedHandler)
{
    test::ScopedTempFolder temp;
    FakeEngine engine;
    engine.root = temp.folder.getChildFile("UserPresets");
    engine.root.createDirectory();

    auto handler = std::make_unique<UserPresetHandler>(&engine);
    handler->saveCurrentPresetLater("Late");
    // Destroys the handler while its save is still waiting. The pending call must notice this and
    // do nothing, as it would otherwise use a deleted object.
    handler.reset();

    // This has to last longer than the save delay; a shorter wait would find no file whether or
    // not the save was skipped.
    test::pumpMessages(600);
    EXPECT_FALSE(engine.root.getChildFile("Late.preset").exists());
}

// AdditionalStates isn't the id of one manager but selects the ones without a core id. Of the
// three managers here that is only the matrix, since Modules and MidiAutomation are core ids.
TEST_F(PresetHandlerTest, StateManagersExchangeByIdAndAdditionalStatesSkipCoreIds)
{
    TestStateManager modules(UserPresetStateIds::Modules), matrix("ModulationMatrix"), midi(UserPresetStateIds::MidiAutomation);
    handler.addStateManager(&modules);
    handler.addStateManager(&matrix);
    handler.addStateManager(&matrix); // no duplicates
    handler.addStateManager(&midi);

    matrix.value = 7;
    juce::ValueTree preset("Preset");
    handler.storeStateManagers(preset, UserPresetStateIds::AdditionalStates);
    // One child also proves that adding the matrix twice registered it once; a duplicate would
    // have stored two.
    ASSERT_EQ(preset.getNumChildren(), 1);
    EXPECT_EQ(preset.getChild(0).getType().toString(), "ModulationMatrix");

    // Changed after storing, so the 7 below can only come from the preset.
    matrix.value = 0;
    handler.restoreStateManagers(preset, UserPresetStateIds::AdditionalStates);
    EXPECT_EQ((int)matrix.value, 7);
    // Restoring the additional states must not touch a core manager, neither with a restore nor
    // with a reset.
    EXPECT_EQ(modules.numRestores + modules.numResets, 0);

    // A preset without a child for a manager resets it.
    handler.restoreStateManagers(preset, UserPresetStateIds::Modules);
    EXPECT_EQ(modules.numResets, 1);
}

TEST_F(PresetHandlerTest, LoadAppliesAdjustedTreeAndNotifiesOnMessageThread)
{
    // Returns a new tree from prePresetLoad() instead of the one it was given. The handler must
    // apply the returned tree, and only that one carries the Replaced property.
    struct Adjuster : public RecordingListener
    {
        juce::ValueTree prePresetLoad(const juce::ValueTree&, const juce::File&) override
        {
            juce::ValueTree replaced("Preset");
            juce::ValueTree content("Content");
            content.setProperty("Processor", "Interface", nullptr);
            content.setProperty("Replaced", true, nullptr);
            replaced.appendChild(content, nullptr);
            return replaced;
        }
    } adjuster;

    handler.addListener(&adjuster);
    handler.setCurrentPresetFile(temp.folder.getChildFile("Current.preset"));

    juce::ValueTree original("Preset");
    juce::ValueTree content("Content");
    content.setProperty("Processor", "Interface", nullptr);
    original.appendChild(content, nullptr);

    handler.loadUserPresetTree(original, true);
    EXPECT_TRUE((bool)engine.restoredContent["Replaced"]);
    EXPECT_TRUE(listener.loaded.isEmpty()); // not before the message loop runs

    EXPECT_TRUE(test::pumpUntil([&] { return listener.loaded.size() == 1; }));
    EXPECT_EQ(listener.loaded[0], handler.getCurrentPresetFile());
    // The adjuster is local to this test while the handler belongs to the fixture, so it is taken
    // out before it goes.
    handler.removeListener(&adjuster);
}

TEST_F(PresetHandlerTest, AFailingInterfaceRestoreIsLoggedAndTheLoadContinues)
{
    // Stands for an interface that fails in the middle of a load. The exception is a juce::String,
    // not a std::exception, and its text is expected in the log.
    struct ThrowingEngine : public FakeEngine
    {
        void restoreInterfaceContent(const juce::ValueTree&) override { throw juce::String("bad control"); }
    } throwing;
    throwing.root = engine.root;
    handler.setEngineAccess(&throwing);

    // The MIDI state is restored after the interface content, so its value 3 shows that the load
    // went on past the exception.
    TestStateManager midi(UserPresetStateIds::MidiAutomation);
    handler.addStateManager(&midi);

    juce::ValueTree preset("Preset");
    juce::ValueTree content("Content");
    content.setProperty("Processor", "Interface", nullptr);
    preset.appendChild(content, nullptr);
    juce::ValueTree midiState(UserPresetStateIds::MidiAutomation);
    midiState.setProperty("value", 3, nullptr);
    preset.appendChild(midiState, nullptr);

    handler.loadUserPresetTree(preset, false);
    EXPECT_EQ((int)midi.value, 3);
    ASSERT_EQ(throwing.log.size(), 1);
    EXPECT_TRUE(throwing.log[0].contains("bad control"));
    EXPECT_TRUE(test::pumpUntil([&] { return listener.loaded.size() == 1; }));
    // The throwing engine ends with this function, before the fixture's handler does, so the
    // handler is pointed back at the fixture's engine.
    handler.setEngineAccess(&engine);
}

TEST_F(PresetHandlerTest, TagCacheFillsAndStaysCleanForTheSameRoot)
{
    // The empty pieces behind the last two semicolons are dropped, which leaves the two tags Warm
    // and Pad.
    auto x = writePreset(engine.root.getChildFile("Bank/X.preset"), 1, "Warm;Pad;;");
    auto y = writePreset(engine.root.getChildFile("Bank/Sub/Y.preset"), 2, "Bright");
    // The dot file and the text file below must both be left out. Of the four files in the bank
    // only X and Y become entries, Y from a nested folder.
    writePreset(engine.root.getChildFile("Bank/.Hidden.preset"), 3, "Secret");
    engine.root.getChildFile("Bank/notes.txt").replaceWithText("x");

    auto& cache = handler.getTagCache();
    cache.setRootDirectory(engine.root);
    EXPECT_TRUE(cache.isDirty());
    EXPECT_TRUE(cache.buildIfNeeded(false));
    EXPECT_FALSE(cache.isDirty());

    EXPECT_EQ(cache.getNumEntries(), 2);
    EXPECT_EQ(cache.getTags(x), (juce::Array<juce::Identifier> { "Warm", "Pad" }));
    EXPECT_EQ(cache.getTags(y), (juce::Array<juce::Identifier> { "Bright" }));

    for (const auto& e : cache.getEntries())
        EXPECT_FALSE(e.flag);

    // Same root: stays clean and is not rebuilt, so a new file is not seen.
    writePreset(engine.root.getChildFile("Bank/Z.preset"), 4, "New");
    cache.setRootDirectory(engine.root);
    EXPECT_FALSE(cache.buildIfNeeded(false));
    EXPECT_EQ(cache.getNumEntries(), 2);

    // Passing true rebuilds a clean cache as well. It now finds Z, so the count goes from 2 to 3.
    EXPECT_TRUE(cache.buildIfNeeded(true));
    EXPECT_EQ(cache.getNumEntries(), 3);

    // Every handler in the process shares the one cache.
    UserPresetHandler other(&engine);
    EXPECT_EQ(&other.getTagCache(), &cache);

    // A different root makes the cache dirty again. This folder doesn't exist, and the rebuild
    // then drops the old entries and ends with none.
    cache.setRootDirectory(temp.folder.getChildFile("Other"));
    EXPECT_TRUE(cache.isDirty());
    cache.rebuild();
    EXPECT_EQ(cache.getNumEntries(), 0);
}

namespace
{
// Adds an undo manager to the fake. Having one isn't enough for an undoable load: the handler must
// also be switched to undoable loads and the load itself must ask for it.
struct UndoEngine : public FakeEngine
{
    juce::UndoManager undoManager;
    juce::UndoManager* getUndoManager() override { return &undoManager; }
};

// Builds the smallest preset that sets the knob. The Processor property has to equal the id from
// getInterfaceProcessorId(), as it ties the content to the interface.
juce::ValueTree presetWithKnob(double value)
{
    juce::ValueTree preset("Preset");
    juce::ValueTree content("Content");
    content.setProperty("Processor", "Interface", nullptr);
    juce::ValueTree control("Control");
    control.setProperty("id", "Knob", nullptr);
    control.setProperty("value", value, nullptr);
    content.appendChild(control, nullptr);
    preset.appendChild(content, nullptr);
    return preset;
}

// Reads the value last handed to the engine. If no knob was restored the lookup gives an invalid
// tree and the result is 0, which none of the tests use as a knob value.
double restoredKnob(const FakeEngine& e)
{
    return (double)e.restoredContent.getChildWithProperty("id", "Knob")["value"];
}
} // namespace

TEST(UserPresetHandlerUndo, LoadsInOneTransactionUndoToTheStateBeforeTheFirst)
{
    UndoEngine engine;
    UserPresetHandler handler(&engine);
    handler.setUndoablePresetLoads(true);

    handler.loadUserPresetTree(presetWithKnob(0.1), true);
    EXPECT_DOUBLE_EQ(restoredKnob(engine), 0.1);
    // No new transaction is begun between the two loads, so the undo manager keeps them as one
    // step.
    handler.loadUserPresetTree(presetWithKnob(0.2), true);
    EXPECT_DOUBLE_EQ(restoredKnob(engine), 0.2);

    ASSERT_TRUE(engine.undoManager.canUndo());
    engine.undoManager.undo();
    // A single undo takes back both loads, and the knob returns to the 0.5 that FakeEngine exports
    // rather than to the 0.1 in between.
    EXPECT_DOUBLE_EQ(restoredKnob(engine), 0.5); // the engine's state before the first load
    EXPECT_FALSE(engine.undoManager.canUndo());

    engine.undoManager.redo();
    // Redo runs the whole transaction again and so ends at the second preset.
    EXPECT_DOUBLE_EQ(restoredKnob(engine), 0.2);
    // The loads have posted their change notifications; they run here, while the handler and the
    // engine still exist.
    test::pumpMessages(20);
}

// Covers both conditions one at a time: first the load asks for undo but the handler isn't
// switched to it, then the handler is switched but the load doesn't ask.
TEST(UserPresetHandlerUndo, NonUndoableLoadsBypassTheUndoManager)
{
    UndoEngine engine;
    UserPresetHandler handler(&engine);

    handler.loadUserPresetTree(presetWithKnob(0.3), true);
    EXPECT_DOUBLE_EQ(restoredKnob(engine), 0.3);
    EXPECT_FALSE(engine.undoManager.canUndo());

    handler.setUndoablePresetLoads(true);
    handler.loadUserPresetTree(presetWithKnob(0.4), false);
    EXPECT_FALSE(engine.undoManager.canUndo());
    test::pumpMessages(20);
}

TEST(UserPresetHandlerCustomState, CustomDataTravelsThroughTheListeners)
{
    // Supplies the custom data when a preset is made and takes it back on a load, so the value
    // makes a full round trip through the preset tree.
    struct CustomListener : public UserPresetHandler::Listener
    {
        void presetChanged(const juce::File&) override {}
        void presetListUpdated() override {}

        juce::var saveCustomValue(const juce::String&) override
        {
            // The returned var holds a reference to the object and frees it with the last
            // reference, so it must not be deleted here.
            auto* o = new juce::DynamicObject();
            o->setProperty("Volume", 0.75);
            return juce::var(o);
        }

        void loadCustomValue(const juce::var& state) override { restored = state; }
        juce::var restored;
    } listener;

    FakeEngine engine;
    UserPresetHandler handler(&engine);
    handler.addListener(&listener);
    EXPECT_FALSE(handler.isUsingCustomDataModel());

    handler.setUseCustomDataModel(true);
    handler.setUseCustomDataModel(false); // one manager only
    EXPECT_TRUE(handler.isUsingCustomDataModel());
    EXPECT_FALSE(handler.isPersistentCustomState());

    auto preset = UserPresetIO::createPresetData(handler);
    auto custom = preset.getChildWithName(UserPresetStateIds::CustomJSON);
    ASSERT_TRUE(custom.isValid());
    EXPECT_EQ(preset.getNumChildren(), 1); // no interface values next to the custom data
    // The properties of the custom object sit directly on the CustomJSON child and can be read by
    // name.
    EXPECT_DOUBLE_EQ((double)custom["Volume"], 0.75);

    handler.loadUserPresetTree(preset, false);
    EXPECT_DOUBLE_EQ((double)listener.restored["Volume"], 0.75);
    // The preset holds custom data only, so the load must leave the interface content alone.
    EXPECT_FALSE(engine.restoredContent.isValid());
    test::pumpMessages(20);
    handler.removeListener(&listener);
}

namespace
{
// Writes a word for each call into steps. The state managers of the test add to the same array,
// which gives one sequence across the engine and the managers.
struct OrderEngine : public FakeEngine
{
    juce::StringArray steps;
    bool macros = true;
    bool throwInInterface = false;

    bool areMacrosInUserPresets() const override { return macros; }
    void loadMacrosFromPreset(const juce::ValueTree&) override { steps.add("macros"); }
    void loadMacroValuesFromPreset(const juce::ValueTree&) override { steps.add("macroValues"); }
    void setShouldSkipPreloading(bool skip) override { steps.add(skip ? "skip" : "noSkip"); }
    void preloadEverything() override { steps.add("preload"); }

    void restoreInterfaceContent(const juce::ValueTree&) override
    {
        // Noted before the throw, so the failing run still shows that the interface step was
        // reached.
        steps.add("interface");

        if (throwInInterface)
            throw juce::String("broken");
    }
};

// Adds its id to an array owned by someone else, which must outlive it. A reset is noted
// differently from a restore, so a child missing from the preset would show in the sequence.
struct LoggingManager : public UserPresetStateManager
{
    LoggingManager(juce::Identifier i, juce::StringArray& s) : id(i), steps(s) {}
    juce::ValueTree exportAsValueTree() const override { return {}; }
    void restoreFromValueTree(const juce::ValueTree&) override { steps.add(id.toString()); }
    juce::Identifier getStateId() const override { return id; }
    void resetState() override { steps.add("reset " + id.toString()); }

    juce::Identifier id;
    juce::StringArray& steps;
};
} // namespace

TEST(UserPresetHandlerApply, StepsRunInOrderAndPreloadsRunEvenAfterAThrow)
{
    OrderEngine engine;
    UserPresetHandler handler(&engine);
    LoggingManager modules(UserPresetStateIds::Modules, engine.steps), midi(UserPresetStateIds::MidiAutomation, engine.steps),
        mpe(UserPresetStateIds::MPEData, engine.steps), matrix("ModulationMatrix", engine.steps);

    // Registered in the reverse of the expected order, so the sequence below must come from the
    // handler and not from the order of registration.
    for (auto* m : { &matrix, &mpe, &midi, &modules })
        handler.addStateManager(m);

    auto preset = presetWithKnob(0.1);
    for (auto id : { "Modules", "MidiAutomation", "MPEData", "ModulationMatrix" })
        preset.appendChild(juce::ValueTree(id), nullptr);

    handler.loadUserPresetTree(preset, false);
    // Preloading is held back from the first step and released after the last, then done once for
    // everything. The additional states, here the matrix, come after the core states and the macro
    // values.
    EXPECT_EQ(engine.steps.joinIntoString(","),
              "skip,macros,Modules,interface,MidiAutomation,MPEData,macroValues,ModulationMatrix,noSkip,preload");

    engine.steps.clear();
    // With macros off, both macro steps drop out. With the throw, the steps behind the interface
    // must still run, above all noSkip and preload: without them preloading would stay held back.
    engine.macros = false;
    engine.throwInInterface = true;
    handler.loadUserPresetTree(preset, false);
    EXPECT_EQ(engine.steps.joinIntoString(","), "skip,Modules,interface,MidiAutomation,MPEData,ModulationMatrix,noSkip,preload");
    EXPECT_EQ(engine.log.size(), 1);
    test::pumpMessages(20);
}

// The end of the inner scope must not clear the state while the outer one is still open. A plain
// flag set to false in the destructor would fail at the check between the two closing braces.
TEST(UserPresetHandlerApply, InternalPresetLoadSetterNests)
{
    UserPresetHandler handler;
    EXPECT_FALSE(handler.isInternalPresetLoad());
    {
        UserPresetHandler::ScopedInternalPresetLoadSetter outer(handler);
        {
            UserPresetHandler::ScopedInternalPresetLoadSetter inner(handler);
            EXPECT_TRUE(handler.isInternalPresetLoad());
        }
        EXPECT_TRUE(handler.isInternalPresetLoad());
    }
    EXPECT_FALSE(handler.isInternalPresetLoad());
}

// The handler has no engine here, as sending the list change doesn't need one.
TEST(UserPresetHandlerListeners, AListenerMayRemoveItselfWhileTheListChangeIsSent)
{
    UserPresetHandler handler;

    struct SelfRemover : public UserPresetHandler::Listener
    {
        explicit SelfRemover(UserPresetHandler& h) : handler(h) {}
        void presetChanged(const juce::File&) override {}
        // Removes itself in the middle of the handler's pass over its listeners. The listener
        // after it must still be reached in that same pass.
        void presetListUpdated() override { ++calls; handler.removeListener(this); }
        UserPresetHandler& handler;
        int calls = 0;
    } first(handler);

    struct Counter : public UserPresetHandler::Listener
    {
        void presetChanged(const juce::File&) override {}
        void presetListUpdated() override { ++calls; }
        int calls = 0;
    } second;

    handler.addListener(&first);
    handler.addListener(&second);

    {
        Counter dead;
        handler.addListener(&dead); // dies before the message runs: skipped
    }

    handler.notifyPresetListChanged();
    handler.notifyPresetListChanged();
    // Two notifications give two separate calls and aren't merged into one. The first listener
    // gets just one of them, since it is gone by the second.
    EXPECT_TRUE(test::pumpUntil([&] { return second.calls == 2; }));
    EXPECT_EQ(first.calls, 1);
}

// The answer on the calling thread only says whether a flow is registered; the flow itself is
// asked later on the message thread. What the flow returns therefore can't be part of that answer.
TEST_F(PresetHandlerTest, ASaveFlowAskedForFromAnotherThreadAsksOnTheMessageThread)
{
    struct Flow : public UserPresetHandler::SaveFlow
    {
        bool startSaveFlow() override
        {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++calls;
            return true;
        }

        // Atomic because the flow could be called from the script thread if the handler got this
        // wrong, and the test should report that cleanly.
        std::atomic<int> calls { 0 };
        std::atomic<bool> onMessageThread { false };
    };

    struct Case
    {
        bool withFlow;
        bool expectedAnswer;
    };

    for (const auto& c : { Case { true, true }, Case { false, false } })
    {
        Flow flow;

        if (c.withFlow)
            handler.addSaveFlow(&flow);

        // Starts as the opposite of the expected answer, so it has to be written by the script
        // thread to pass.
        bool answer = !c.expectedAnswer;
        std::thread script([&] { answer = handler.startSaveFlow(); });
        // The message thread is blocked in join() at this point. If startSaveFlow() waited for the
        // message thread to reply, neither would get any further.
        script.join();

        EXPECT_EQ(answer, c.expectedAnswer) << "with a flow: " << c.withFlow;
        EXPECT_EQ(flow.calls.load(), 0) << "nothing asked on the calling thread";

        if (c.withFlow)
        {
            EXPECT_TRUE(test::pumpUntil([&] { return flow.calls.load() == 1; }, 3000));
            EXPECT_TRUE(flow.onMessageThread.load());
            // The flow is local to this pass of the loop, so it is removed before it goes out of
            // scope.
            handler.removeSaveFlow(&flow);
        }
        else
        {
            // There is no event to wait for without a flow, so messages run for a while to give a
            // wrong call the chance to appear.
            test::pumpMessages(100);
            EXPECT_EQ(flow.calls.load(), 0);
        }
    }
}

TEST_F(PresetHandlerTest, AComparisonFromAScriptThreadNeverExportsAlongsideARestore)
{
    // A module state whose restore takes a while and notes whether an export met it.
    struct SlowState : public UserPresetStateManager
    {
        juce::ValueTree exportAsValueTree() const override
        {
            if (restoring.load())
                exportedDuringRestore = true;

            juce::ValueTree t(getStateId());
            t.setProperty("value", value.load(), nullptr);
            return t;
        }

        void restoreFromValueTree(const juce::ValueTree& state) override
        {
            // The flag stays up across the sleep. An export on the other thread in this time would
            // see it, and the 2 ms make such a meeting likely enough to be caught.
            restoring = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            value = (int) state["value"];
            restoring = false;
        }

        juce::Identifier getStateId() const override { return UserPresetStateIds::Modules; }
        void resetState() override {}

        std::atomic<bool> restoring { false };
        // Mutable because exportAsValueTree() is const but has to record what it saw.
        mutable std::atomic<bool> exportedDuringRestore { false };
        std::atomic<int> value { 0 };
    } state;

    handler.addStateManager(&state);
    const auto file = engine.root.getChildFile("Bank/Keys/Mine.preset");
    file.getParentDirectory().createDirectory();
    // Saves the state while its value is 0; this is what the comparison measures the current state
    // against.
    ASSERT_TRUE(UserPresetIO::writeUserPreset(handler, file, false).wasOk());
    handler.setCurrentPresetFile(file);

    // The script's timer asks again and again while the loading thread restores states.
    std::atomic<bool> stop { false };
    std::atomic<int> numAnswers { 0 };
    // Each question exports the current state to compare it with the file, so this thread is a
    // constant source of exports during the restores below.
    std::thread script([&] {
        while (! stop.load())
        {
            handler.isCurrentPresetChanged();
            ++numAnswers;
        }
    });

    juce::ValueTree preset("Preset");
    juce::ValueTree modules(UserPresetStateIds::Modules);
    preset.appendChild(modules, nullptr);

    for (int i = 0; i < 100; ++i)
    {
        // preset and modules refer to the same node, so the new value is in the preset without
        // adding the child again.
        modules.setProperty("value", i, nullptr);
        handler.restoreStateManagers(preset, UserPresetStateIds::Modules);
    }

    // Must be set before join(), as the script thread loops until it sees it.
    stop = true;
    script.join();
    EXPECT_FALSE(state.exportedDuringRestore.load());
    // Makes the check above meaningful: with no finished comparison there would have been no
    // export to collide with. The loop ends with i = 99, which is the value compared with the
    // saved 0 below.
    EXPECT_GT(numAnswers.load(), 0);

    // Without a restore the comparison answers as before: the restored value differs from the file's.
    EXPECT_TRUE(handler.isCurrentPresetChanged());
    // The state ends with this function, before the fixture's handler, which must not keep a
    // pointer to it.
    handler.removeStateManager(&state);
}
