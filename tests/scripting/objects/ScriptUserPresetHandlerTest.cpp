/*
 * Tests the script object through which an interface follows and shapes the loading and saving of
 * user presets. UserPresetHandlerRig compiles an interface with a knob and a button and then
 * creates the handler; CustomModelRig adds script-defined preset data and three automation slots.
 * The callbacks note their calls in the script array "calls", which tests compare as JSON. Some
 * callbacks run inside the call that causes them, others wait in a queue until settle(), so the
 * place of a check before or after settle() is part of what is tested.
 */
#include "scripting/api/PresetScriptRig.h"
#include "common/CountingUndoAction.h"

#include "controller/automation/ModuleStateManager.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ScriptUserPresetHandler.h"

using namespace mivo;
using namespace mivo::test;
using ScriptingObjects::ScriptUserPresetHandler;

namespace
{
/** An interface with a knob "K" and a button "B", a user-preset handler "uph" and a list "calls". */
struct UserPresetHandlerRig : public PresetScriptRig
{
    // The extra code follows the declarations, so it can use k, b and calls. The handler is
    // created afterwards by a separate run, so uph is still undefined while the extra code
    // executes.
    explicit UserPresetHandlerRig(const juce::String& extraInit = {})
    {
        compile("var uph; var calls = []; const k = Content.addKnob(\"K\"); const b = Content.addButton(\"B\");\n" + extraInit);
        run("uph = Engine.createUserPresetHandler()");
    }

    // Dereferences the cast without a check, so uph must still hold the handler. It cannot be used
    // after a test has set uph to undefined.
    ScriptUserPresetHandler& object() { return *dynamic_cast<ScriptUserPresetHandler*>(ui->global("uph").getObject()); }

    /** Lets the message thread deliver, then runs the calls queued for the script. */
    void settle()
    {
        // The order matters: messages delivered here may queue calls for the script, and runJobs()
        // then carries them out. The other way round those calls would stay in the queue.
        pumpMessages(30);
        ui->runJobs();
    }

    juce::String calls() { return json("calls"); }
};

// The three slots differ in their ranges: A goes from 0 to 10 in steps of 1, B from -1 to 1
// without a step, and C names no range. Tests that round or limit values depend on these numbers.
const juce::String customAutomation = "[{\"ID\": \"A\", \"min\": 0, \"max\": 10, \"stepSize\": 1, \"connections\": [{\"cableId\": \"c1\"}]},"
                                      " {\"ID\": \"B\", \"min\": -1, \"max\": 1, \"connections\": [{\"cableId\": \"c2\"}]},"
                                      " {\"ID\": \"C\", \"connections\": [{\"cableId\": \"c3\"}]}]";

/** A custom data model whose state is the object "state"; automation slots A, B and C. */
struct CustomModelRig : public UserPresetHandlerRig
{
    CustomModelRig()
        : UserPresetHandlerRig("var state = {a: 1}; var data;")
    {
        // The custom model has to be switched on before the slots are set, since
        // setCustomAutomation() has no effect without it. Loading replaces "state" and saving
        // returns it, so a test sets up and inspects preset data through that one variable.
        run("uph.setUseCustomUserPresetModel(function(obj) { state = obj; calls.push(\"load\"); },"
            " function(name) { calls.push(\"save \" + name); return state; }, false)");
        run("uph.setCustomAutomation(" + customAutomation + ")");
    }

    CustomAutomationData::Ptr slot(const char* id) { return mc.getCustomAutomationSlots().getCustomAutomationData(juce::Identifier(id)); }
};
} // namespace

TEST(ScriptUserPresetHandler, ComparesVersionsWithTheProducts)
{
    UserPresetHandlerRig rig;

    // The product's version here is 1.0.0, and an equal version is not old. A leading "V" is
    // ignored. Text that is not a full three-part version, such as "1.0" or an empty string,
    // counts as old.
    const struct { const char* version; bool old; } cases[] = {
        { "0.9.9", true }, { "V0.9.9", true }, { "garbage", true }, { "1.0", true }, { "", true },
        { "1.0.0", false }, { "2.0.0", false }, { "V1.2.0", false }, { "1.0.1", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(rig.json("uph.isOldVersion(\"" + juce::String(c.version) + "\")"), c.old ? "true" : "false") << c.version;
}

TEST(ScriptUserPresetHandler, PreAndPostCallbacksSeeTheFiles)
{
    UserPresetHandlerRig rig;
    const auto a = rig.writePreset("Bank/A", 0.25);

    // Moves the knob to 0.9 while the load is starting. The value from the file is applied after
    // it, so this change is overwritten.
    rig.run("uph.setPreCallback(function(f) { calls.push(\"pre \" + f.toString(3)); k.setValue(0.9); })");
    rig.run("uph.setPostCallback(function(f) { calls.push(\"post \" + f.toString(3)); })");
    rig.run("uph.setPostSaveCallback(function(f) { calls.push(\"saved \" + f.toString(3)); })");

    rig.run("Engine.loadUserPreset(\"Bank/A\")");
    // Without preprocessing the preset loads as it is, whatever the callback does.
    EXPECT_DOUBLE_EQ((double) rig.ui->component("K")->getValue(), 0.25);
    // The pre callback ran inside the load call, while the post callback is still waiting for
    // settle().
    EXPECT_EQ(rig.calls(), "[\"pre A.preset\"]");

    rig.settle();
    EXPECT_EQ(rig.calls(), "[\"pre A.preset\", \"post A.preset\"]");

    const auto b = rig.root.getChildFile("Bank/B.preset");
    // The path goes in as a file object under a script global, which saveUserPreset() accepts just
    // as loadUserPreset() accepts a name.
    rig.ui->engine->setRootProperty("target", juce::var(new ScriptingObjects::ScriptFile(rig.ui, b)));
    rig.run("Engine.saveUserPreset(target)");
    rig.settle();
    // Saving calls the post-save callback alone; the pre and post callbacks belong to loading.
    EXPECT_EQ(rig.calls(), "[\"pre A.preset\", \"post A.preset\", \"saved B.preset\"]");

    // A current preset that is gone reaches the post callback as undefined.
    rig.run("calls = []");
    rig.run("uph.setPostCallback(function(f) { calls.push(f == undefined ? \"none\" : \"file\"); })");
    // Bank/B became the current preset when it was saved. With the file deleted, the notification
    // below finds no file to hand over.
    b.deleteFile();
    rig.handler().sendPresetLoadedSynchronously();
    rig.settle();
    EXPECT_EQ(rig.calls(), "[\"none\"]");

    // A value that is no function switches a callback off.
    rig.run("calls = []; uph.setPreCallback(0); uph.setPostCallback(0)");
    rig.run("Engine.loadUserPreset(\"Bank/A\")");
    rig.settle();
    EXPECT_EQ(rig.calls(), "[]");
}

TEST(ScriptUserPresetHandler, PreprocessingChangesThePresetBeforeItLoads)
{
    UserPresetHandlerRig rig;
    rig.writePreset("A", 0.25);

    rig.run("uph.setEnableUserPresetPreprocessing(true, false)");
    // With preprocessing on, the callback gets the preset's content as an object and not the file.
    // Content[0] is the knob, the first component added.
    rig.run("uph.setPreCallback(function(p) { calls.push(p.version); calls.push(p.Content[0].id);"
            " p.Content[0].value = 0.75; })");

    rig.run("Engine.loadUserPreset(\"A\")");
    // The file says 0.25, so 0.75 can only come from the object the callback edited before the
    // load went on.
    EXPECT_DOUBLE_EQ((double) rig.ui->component("K")->getValue(), 0.75);
    EXPECT_EQ(rig.calls(), "[\"1.0.0\", \"K\"]");
    // The file itself stays as it was.
    EXPECT_TRUE(rig.root.getChildFile("A.preset").loadFileAsString().contains("value=\"0.25\""));
}

TEST(ScriptUserPresetHandler, CustomDataModelStoresWhatTheScriptGives)
{
    CustomModelRig rig;
    const auto file = rig.root.getChildFile("Custom.preset");
    rig.ui->engine->setRootProperty("target", juce::var(new ScriptingObjects::ScriptFile(rig.ui, file)));

    rig.run("state = {a: 2, list: [1, 2, 3]}");
    rig.run("Engine.saveUserPreset(target)");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().contains("CustomJSON")) << file.loadFileAsString();
    // The save function receives the text "Unused" and not the preset's name, so a script cannot
    // tell from it which file is being written.
    EXPECT_EQ(rig.calls(), "[\"save Unused\"]");

    // Emptied before loading, so that the values compared below must have come from the file and
    // not from the earlier assignment.
    rig.run("state = {}; calls = []");
    rig.run("Engine.loadUserPreset(target)");
    EXPECT_EQ(rig.calls(), "[\"load\"]");
    EXPECT_EQ(rig.json("state"), "{\"a\": 2, \"list\": [1, 2, 3]}");
}

TEST(ScriptUserPresetHandler, OneFunctionDoesNotSwitchTheCustomModelOn)
{
    UserPresetHandlerRig rig;
    // Both arguments have to be functions. The 5 makes the call leave the normal data model in
    // place, and later calls that need the custom one do nothing.
    rig.run("uph.setUseCustomUserPresetModel(function(obj) {}, 5, false)");
    EXPECT_FALSE(rig.handler().isUsingCustomDataModel());

    // Slots need the custom model.
    rig.run("uph.setCustomAutomation(" + customAutomation + ")");
    EXPECT_EQ(rig.mc.getCustomAutomationSlots().getCustomAutomationList().size(), 0);
    EXPECT_EQ(rig.json("uph.getAutomationIndex(\"A\")"), "-1");
    EXPECT_EQ(rig.json("uph.setAutomationValue(0, 0.5)"), "false");
}

TEST(ScriptUserPresetHandler, AutomationSlotsAreFoundAndSetByIndex)
{
    CustomModelRig rig;

    // The calls run in order on one rig, and the last case reads what the earlier ones set. A: 3.4
    // snaps to the step of 1 and gives 3. B: 5 is limited to the maximum of 1. C was not touched
    // and stays 0. Slot names are compared with their case, so "a" is not found, and the indices
    // -1 and 3 lie just outside 0 to 2.
    const struct { const char* call; const char* json; } cases[] = {
        { "uph.getAutomationIndex(\"A\")", "0" },
        { "uph.getAutomationIndex(\"C\")", "2" },
        { "uph.getAutomationIndex(\"a\")", "-1" },
        { "uph.setAutomationValue(-1, 0.5)", "false" },
        { "uph.setAutomationValue(3, 0.5)", "false" },
        { "uph.setAutomationValue(0, 3.4)", "true" },
        { "uph.setAutomationValue(1, 5)", "true" },
        { "uph.createObjectForAutomationValues()", "[{\"id\": \"A\", \"value\": 3.0}, {\"id\": \"B\", \"value\": 1.0}, {\"id\": \"C\", \"value\": 0.0}]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(rig.json(c.call), c.json) << c.call;
}

TEST(ScriptUserPresetHandler, AutomationValuesFromAListAreSortedAndSanitised)
{
    CustomModelRig rig;

    // Out of slot order on purpose, with one unknown ID and one NaN, so a single call shows the
    // sorting, the skipping and the replacement of NaN by 0.
    rig.run("data = [{id: \"C\", value: 0.5}, {id: \"Nope\", value: 1}, {id: \"B\", value: Math.sqrt(-1)}, {id: \"A\", value: 4}]");
    rig.run("uph.updateAutomationValues(data, false, false)");

    // The caller's list comes back in slot order (an unknown id counts as slot 0).
    EXPECT_EQ(rig.json("data.map(function(e) { return e.id; })"), "[\"Nope\", \"A\", \"B\", \"C\"]");
    EXPECT_FLOAT_EQ(rig.slot("A")->getLastValue(), 4.0f);
    EXPECT_FLOAT_EQ(rig.slot("B")->getLastValue(), 0.0f);
    EXPECT_FLOAT_EQ(rig.slot("C")->getLastValue(), 0.5f);

    // An object is refused; an integer takes every slot's value from its connection.
    rig.run("uph.updateAutomationValues({id: \"A\", value: 7}, false, false)");
    // The refused object would have set 7, so the 4 from the list before is still there.
    EXPECT_FLOAT_EQ(rig.slot("A")->getLastValue(), 4.0f);
}

TEST(ScriptUserPresetHandler, UndoableAutomationChangesRestoreTheNamedSlots)
{
    CustomModelRig rig;
    rig.run("uph.setAutomationValue(0, 2); uph.setAutomationValue(2, 0.25)");
    auto* um = rig.mc.getControlUndoManager();
    // Opens a new step, so that undo() below takes back the coming update and nothing older.
    um->beginNewTransaction();

    rig.run("uph.updateAutomationValues([{id: \"A\", value: 8}, {id: \"Nope\", value: 1}], true, true)");
    EXPECT_FLOAT_EQ(rig.slot("A")->getLastValue(), 8.0f);
    // Changes C after the undoable update, which named just A. Undo must bring A back from 8 to 2
    // and leave C at 0.75; a snapshot of all slots would have put C back to 0.25.
    rig.run("uph.setAutomationValue(2, 0.75)");

    ASSERT_TRUE(um->undo());
    EXPECT_FLOAT_EQ(rig.slot("A")->getLastValue(), 2.0f);
    EXPECT_FLOAT_EQ(rig.slot("C")->getLastValue(), 0.75f);
    ASSERT_TRUE(um->redo());
    EXPECT_FLOAT_EQ(rig.slot("A")->getLastValue(), 8.0f);

    // With the handler gone the action changes nothing.
    rig.run("uph = undefined");
    // The global and the engine hold script references to the handler, so both have to go before
    // the undo action finds it missing.
    rig.ui->engine.reset();
    // Sets the slot directly to a value the undo action does not know. If the action still worked,
    // undo() would give 2 and not 1.
    rig.slot("A")->call(1.0f);
    um->undo();
    EXPECT_FLOAT_EQ(rig.slot("A")->getLastValue(), 1.0f);
}

TEST(ScriptUserPresetHandler, AnAutomationStepWhoseHandlerIsGoneKeepsTheRestOfTheHistory)
{
    CustomModelRig rig;
    auto* um = rig.mc.getControlUndoManager();
    // Starts from an empty history, so the two transactions below are the whole of it.
    um->clearUndoHistory();

    int value = 0;
    um->beginNewTransaction("control");
    // The undo manager takes ownership of the action. It changes "value", which shows at the end
    // whether the older step was really taken back.
    um->perform(new mivo::test::CountingUndoAction(value));
    um->beginNewTransaction("automation");
    rig.run("uph.updateAutomationValues([{id: \"A\", value: 8}], true, true)");

    rig.run("uph = undefined");
    rig.ui->engine.reset();

    // JUCE's undo manager clears its whole history when an action reports failure. The automation
    // step therefore has to report success even without its handler, or the control's step below
    // it would be lost.
    EXPECT_TRUE(um->undo());
    EXPECT_TRUE(um->canUndo()) << "the control's step survives the dead automation step";
    EXPECT_TRUE(um->redo());
    // Steps back over the dead automation step again. The undo after it reaches the control's
    // action and returns "value" to 0.
    EXPECT_TRUE(um->undo());
    EXPECT_TRUE(um->undo());
    EXPECT_EQ(value, 0);
}

TEST(ScriptUserPresetHandler, AttachedCallbacksHearTheirSlot)
{
    CustomModelRig rig;

    // Replaced by the next line, because a slot has one attached callback in this handler: "first"
    // must not appear among the calls.
    rig.run("uph.attachAutomationCallback(\"A\", function(i, v) { calls.push(\"first \" + i + \" \" + v); }, SyncNotification)");
    rig.run("uph.attachAutomationCallback(\"A\", function(i, v) { calls.push(\"sync \" + i + \" \" + v); }, true)");
    rig.run("uph.attachAutomationCallback(\"B\", function(i, v) { calls.push(\"async \" + i + \" \" + v); }, AsyncNotification)");
    // No slot has this name, so nothing is attached and the script does not fail.
    rig.run("uph.attachAutomationCallback(\"Nope\", function(i, v) { calls.push(\"nope\"); }, true)");

    rig.run("uph.setAutomationValue(0, 3)");
    rig.run("uph.setAutomationValue(1, 0.5)");
    // The synchronous callback has already run inside setAutomationValue(). The asynchronous one
    // for B waits until settle().
    EXPECT_EQ(rig.calls(), "[\"sync 0 3.0\"]");
    rig.settle();
    EXPECT_EQ(rig.calls(), "[\"sync 0 3.0\", \"async 1 0.5\"]");

    // A value that is no function removes the callback; clearing removes all.
    rig.run("calls = []; uph.attachAutomationCallback(\"A\", 0, true); uph.setAutomationValue(0, 4)");
    EXPECT_EQ(rig.calls(), "[]");
    rig.run("uph.clearAttachedCallbacks(); uph.setAutomationValue(1, 0.25)");
    // B's callback was asynchronous, so the queue has to run before an empty list proves anything.
    rig.settle();
    EXPECT_EQ(rig.calls(), "[]");
}

TEST(ScriptUserPresetHandler, SavedComponentsAsScriptValues)
{
    UserPresetHandlerRig rig;
    rig.ui->component("K")->setValue(0.5);
    rig.ui->component("B")->setValue(1);

    EXPECT_EQ(rig.json("uph.createObjectForSaveInPresetComponents()"), "[{\"id\": \"K\", \"value\": 0.5}, {\"id\": \"B\", \"value\": 1}]");

    // Values are matched by ID, and the entry without a component is skipped.
    rig.run("uph.updateSaveInPresetComponents([{id: \"K\", value: 0.25}, {id: \"B\", value: 0}, {id: \"Nope\", value: 1}])");
    EXPECT_DOUBLE_EQ((double) rig.ui->component("K")->getValue(), 0.25);
    EXPECT_EQ((int) rig.ui->component("B")->getValue(), 0);

    // One saved component gives the single-object shape, which is read back as well.
    rig.run("b.set(\"saveInPreset\", false)");
    EXPECT_EQ(rig.json("uph.createObjectForSaveInPresetComponents()"), "{\"Control\": {\"id\": \"K\", \"value\": 0.25}}");
    rig.run("uph.updateSaveInPresetComponents({Control: {id: \"K\", value: 0.75}})");
    EXPECT_DOUBLE_EQ((double) rig.ui->component("K")->getValue(), 0.75);
}

TEST(ScriptUserPresetHandler, ConnectedComponentsTakeTheModulesValue)
{
    UserPresetHandlerRig rig;
    // Connects the knob to the bypass state of the script processor itself, so the test needs no
    // further module.
    rig.run("k.set(\"processorId\", \"Interface\"); k.set(\"parameterId\", \"Bypass\")");
    // Changes the module from outside the script. The knob is then brought in line by the explicit
    // update, which turns bypassed into 1.
    rig.ui->setBypassed(true);

    rig.run("uph.updateConnectedComponentsFromModuleState()");
    EXPECT_DOUBLE_EQ((double) rig.ui->component("K")->getValue(), 1.0);
}

TEST(ScriptUserPresetHandler, LoadStateQueries)
{
    CustomModelRig rig;
    // Replaces the rig's model. The load function records the loading flag from inside the load,
    // and the save function records nothing, so "calls" ends up with the single entry true.
    rig.run("uph.setUseCustomUserPresetModel(function(obj) { calls.push(uph.isCurrentlyLoadingPreset()); },"
            " function(name) { return {a: 1}; }, false)");
    const auto file = rig.root.getChildFile("State.preset");
    rig.ui->engine->setRootProperty("target", juce::var(new ScriptingObjects::ScriptFile(rig.ui, file)));
    rig.run("Engine.saveUserPreset(target)");

    EXPECT_EQ(rig.json("uph.isCurrentlyLoadingPreset()"), "false");
    EXPECT_EQ(rig.json("uph.isInternalPresetLoad()"), "false");

    {
        // The flag is up as long as this object lives, so the query has to be made inside the
        // braces.
        UserPresetHandler::ScopedInternalPresetLoadSetter internal(rig.handler());
        EXPECT_EQ(rig.json("uph.isInternalPresetLoad()"), "true");
    }

    // Gives the first query a time above zero. It also puts 20 ms on the clock that must be gone
    // after the next load.
    juce::Thread::sleep(20);
    EXPECT_GT((double) rig.run("uph.getSecondsSinceLastPresetLoad()"), 0.0);
    // The clock starts again during the load: no more than the load and the query took has passed
    // (measured around them, so a slow machine cannot fail it).
    const auto before = juce::Time::getMillisecondCounterHiRes();
    rig.run("Engine.loadUserPreset(target)");
    const auto sinceLoad = (double) rig.run("uph.getSecondsSinceLastPresetLoad()");
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - before) / 1000.0;
    EXPECT_EQ(rig.calls(), "[true]");
    // The extra millisecond allows for rounding between the two time measurements.
    EXPECT_LE(sinceLoad, elapsed + 0.001) << "still counting from before the 20 ms sleep";
}

TEST(ScriptUserPresetHandler, UndoablePresetLoads)
{
    UserPresetHandlerRig rig;
    rig.writePreset("A", 0.25);
    rig.run("uph.setUseUndoForPresetLoading(true)");

    // The state before the load, which the undo has to restore. It is set ahead of the new
    // transaction, so the step holds just the preset load.
    rig.ui->component("K")->setValue(0.5);
    rig.mc.getControlUndoManager()->beginNewTransaction();
    rig.run("Engine.loadUserPreset(\"A\")");
    EXPECT_DOUBLE_EQ((double) rig.ui->component("K")->getValue(), 0.25);

    ASSERT_TRUE(rig.mc.getControlUndoManager()->undo());
    EXPECT_DOUBLE_EQ((double) rig.ui->component("K")->getValue(), 0.5);
}

TEST(ScriptUserPresetHandler, TestReportOfAnEmptyInterface)
{
    // The plain base rig is used because UserPresetHandlerRig adds a knob and a button, while this
    // report has to count zero components.
    PresetScriptRig rig;
    rig.compile("var uph;");
    rig.run("uph = Engine.createUserPresetHandler()");
    auto& object = *dynamic_cast<ScriptUserPresetHandler*>(rig.ui->global("uph").getObject());

    // A script gets no value from runTest(). The report text is what the C++ method returns, which
    // the next check compares in full.
    EXPECT_EQ(rig.json("uph.runTest()"), "undefined");
    EXPECT_EQ(object.runTest(), "\n"
                                "| ====================== USER PRESET TEST ================== |\n"
                                "| Stats: isCustomModel: false\n"
                                "|        isCustomAutomation: false\n"
                                "|        numSaveInPreset: 0\n"
                                "|        totalComponents: 0\n"
                                "|        automationSlots: 0\n"
                                "|        moduleStates: 0\n"
                                "| ========================================================== |\n"
                                "Testing persistency of connected components...\n"
                                "...OK\n");
}

TEST(ScriptUserPresetHandler, TestReportWarnsAboutConnectionsStatesAndInconsistentData)
{
    CustomModelRig rig;
    // The knob is connected but not saved, which causes the first warning and leaves the button as
    // the one saved component of two.
    rig.run("k.set(\"processorId\", \"Interface\"); k.set(\"saveInPreset\", false)");
    // The knob's module is now also restored by a module state, which causes the second warning
    // and the module section at the end of the report.
    rig.run("Engine.addModuleStateToUserPreset(\"Interface\")");
    // The save function gives another random number whenever it is called, so data gathered twice
    // cannot match and the consistency test has to warn.
    rig.run("uph.setUseCustomUserPresetModel(function(obj) {}, function(name) { return {r: Math.random()}; }, false)");

    const auto report = rig.object().runTest();

    EXPECT_TRUE(report.contains("| Stats: isCustomModel: true\n|        isCustomAutomation: true\n")) << report;
    EXPECT_TRUE(report.contains("|        numSaveInPreset: 1\n|        totalComponents: 2\n|        automationSlots: 3\n"
                                "|        moduleStates: 1\n")) << report;
    // Warnings do not turn the section's result into a failure: it still ends with "...OK".
    EXPECT_TRUE(report.contains("WARNING: K is connected to a processor but does not have saveInPreset enabled\n"
                                "WARNING: K is connected to a processor that is restored with a module state.\n...OK\n"))
        << report;
    EXPECT_TRUE(report.contains("Test custom data consistency...\nWARNING: Data inconsistency detected\n...OK\n")) << report;
    EXPECT_TRUE(report.contains("| ============== Module State Information ================== |\nModule State for Interface\n"
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << report;
    EXPECT_TRUE(report.endsWith("| ========================================================== |\n")) << report;
    // The report contains XML, which JUCE may write with "\r\n", so the line ends have to be
    // reduced to "\n" for the whole text.
    EXPECT_FALSE(report.containsChar('\r'));
}

TEST(ScriptUserPresetHandler, TheDebuggerShowsThePreAndPostCallbacks)
{
    UserPresetHandlerRig rig;
    auto& object = rig.object();
    // The two entries exist before a function is set, in the fixed order pre and post. An index
    // past them gives null.
    ASSERT_EQ(object.getNumChildren(), 2);
    EXPECT_EQ(object.getChild(2), nullptr);

    // Until a function is set an entry stands for nothing.
    EXPECT_FALSE(object.getChild(0)->getNameText().contains("preCallback"));

    // The same child objects are asked again below, so an entry looks up the callback when its
    // name is read or is given it later by the setter.
    rig.run("uph.setPreCallback(function(f) {}); uph.setPostCallback(function(f) {})");
    EXPECT_TRUE(object.getChild(0)->getNameText().endsWith(".preCallback")) << object.getChild(0)->getNameText();
    EXPECT_TRUE(object.getChild(1)->getNameText().endsWith(".postCallback")) << object.getChild(1)->getNameText();
}

TEST(ScriptUserPresetHandler, ChangedStateAndTheSaveFlow)
{
    UserPresetHandlerRig rig;
    EXPECT_EQ(rig.json("uph.isCurrentPresetChanged()"), "false") << "no current preset";
    EXPECT_EQ(rig.json("uph.startSaveFlow()"), "false") << "no browser to ask for a name";

    const auto file = rig.root.getChildFile("State.preset");
    rig.ui->engine->setRootProperty("target", juce::var(new ScriptingObjects::ScriptFile(rig.ui, file)));
    // Saving makes the file the current preset and 0.25 the value that later ones are compared
    // with.
    rig.run("k.setValue(0.25); Engine.saveUserPreset(target)");
    EXPECT_EQ(rig.json("uph.isCurrentPresetChanged()"), "false");
    rig.run("k.setValue(0.75)");
    EXPECT_EQ(rig.json("uph.isCurrentPresetChanged()"), "true");
    rig.run("k.setValue(0.25)");
    // The answer comes from comparing the values with the saved ones and not from a mark set by
    // the first change, so returning to 0.25 makes the preset unchanged again.
    EXPECT_EQ(rig.json("uph.isCurrentPresetChanged()"), "false") << "back as saved";
}
