/*
 * Checks how component values move between live components, a stored ValueTree state and preset
 * files on disk. A typical test compiles a short script into a TestInterface, sets or restores
 * values, then reads back the components, the script's log array or what the harness recorded. A
 * restore on the message thread leaves its onControl callbacks queued as jobs, so runJobs() has to
 * come before the log is read; on another thread the callbacks run during the restore itself.
 * Because compile() also restores values, tests that count callbacks or messages first drain the
 * queue and, where they read the log, empty it.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "controller/automation/MacroControlBroadcaster.h"

#include <cmath>
#include <functional>
#include <thread>

using mivo::ScopedScriptErrorCollector;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::ScopedTempFolder;
using mivo::test::TestInterface;
using mivo::test::storedControl;

namespace
{
// Declaration order matters: it gives Knob index 0, TextKnob 1, ObjectKnob 2, BadJson 3, Label 4,
// Combo 5 and NotSaved 6. Tests pick exported children by these positions and expect callbacks in
// the same order. Six of the seven components are saved; NotSaved is the control case that a state
// must neither contain nor change. A component added here changes the expected counts and logs
// below.
const char* valueControlsScript = "var log = [];\n"
                       "const k = Content.addKnob(\"Knob\"); k.set(\"max\", 100);\n"
                       "const t = Content.addKnob(\"TextKnob\"); t.set(\"max\", 100);\n"
                       "const o = Content.addKnob(\"ObjectKnob\");\n"
                       "const j = Content.addKnob(\"BadJson\");\n"
                       "const l = Content.addLabel(\"Label\"); l.set(\"saveInPreset\", true);\n"
                       "const c = Content.addComboBox(\"Combo\"); c.set(\"items\", \"A\\nB\\nC\");\n"
                       "const n = Content.addKnob(\"NotSaved\"); n.set(\"saveInPreset\", false);\n";

// Records which component called back, and in which order. It needs a global array named log in
// the script given as onInit.
const char* valuesLogControl = "function onControl(component, value) { log.push(component.getId()); }";


// Copies the ids pushed by onControl into a StringArray for comparison. The script must have
// declared log as an array, because getArray() gives null for any other value and the loop
// dereferences it.
juce::StringArray logOf(TestInterface& ui)
{
    juce::StringArray entries;

    for (auto& e : *ui.global("log").getArray())
        entries.add(e.toString());

    return entries;
}
} // namespace

// Sets three values of different kinds and checks the exported tree by child position, so it
// covers both the stored format and the order of the entries.
TEST(ControlValues, ExportHoldsOneControlPerSavedComponent)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(valueControlsScript).wasOk());

    ui.component("Knob")->setValue(0.5);
    ui.component("ObjectKnob")->setValue(juce::JSON::parse(R"({"a": [1, 2.5]})"));
    ui.component("Label")->setValue("hello");

    const auto state = ui.content().exportAsValueTree();
    ASSERT_TRUE(state.hasType("Content"));
    // The plain export does not name its owner. The Processor attribute appears on the content
    // stored in a preset file, where parts of several processors sit side by side.
    EXPECT_FALSE(state.hasProperty("Processor"));
    ASSERT_EQ(state.getNumChildren(), 6);

    const auto knob = state.getChild(0);
    // Compared as an ordered list, so writing the same three properties in another order fails
    // too.
    EXPECT_EQ(mivo::test::propertyNames(knob), juce::StringArray({ "type", "id", "value" }));
    EXPECT_EQ(knob["type"].toString(), "ScriptSlider");
    EXPECT_EQ(knob["id"].toString(), "Knob");
    EXPECT_EQ((double) knob["value"], 0.5);
    // Child 2 is ObjectKnob. An object value is stored as text: the marker JSON followed directly
    // by the serialised object, which is the form the restore tests below feed back in.
    EXPECT_EQ(state.getChild(2)["value"].toString(), "JSON{\"a\": [1, 2.5]}");
    EXPECT_EQ(state.getChild(4)["value"].toString(), "hello");
    EXPECT_FALSE(state.getChildWithProperty("id", "NotSaved").isValid());
}

// Feeds one state with a different kind of stored value per component. The text "12" must become
// the number 12.0 for a slider but stay text for a label, so the result depends on the receiving
// component and not on the stored value alone.
TEST(ControlValues, RestoreConvertsStoredValuesAndCallsBackOncePerSavedComponent)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(valueControlsScript, valuesLogControl).wasOk());
    // Runs whatever compile() queued before the log is emptied. In the other order those callbacks
    // would land in the log afterwards and be counted as part of the restore under test.
    ui.runJobs();
    ui.run("log.clear()");
    // Both values differ from what a wrong restore would leave. NotSaved holds 0.9 while the state
    // offers 0.1, so reading 0.9 proves the entry was ignored. Combo holds 3 and has no entry at
    // all, so reading 1 proves a saved component without an entry is reset.
    ui.component("NotSaved")->setValue(0.9);
    ui.component("Combo")->setValue(3);

    juce::ValueTree state("Content");
    state.addChild(storedControl("ScriptSlider", "Knob", 0.5), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "TextKnob", "12"), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "ObjectKnob", "JSON{\"a\": 1}"), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "BadJson", "JSON{nope"), -1, nullptr);
    state.addChild(storedControl("ScriptLabel", "Label", "12"), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "NotSaved", 0.1), -1, nullptr);

    // Restoring the state alone keeps a broken "JSON" text as the empty value; the control pass
    // then hands every non-object value to the processor as a number.
    ui.content().restoreFromValueTree(state);
    EXPECT_TRUE(ui.component("BadJson")->getValue().isVoid());

    ui.content().restoreControlValues(state);
    ui.runJobs();

    EXPECT_DOUBLE_EQ((double) ui.component("Knob")->getValue(), 0.5);
    EXPECT_TRUE(ui.component("TextKnob")->getValue().isDouble());
    EXPECT_DOUBLE_EQ((double) ui.component("TextKnob")->getValue(), 12.0);
    EXPECT_EQ(juce::JSON::toString(ui.component("ObjectKnob")->getValue(), true), "{\"a\": 1}");
    EXPECT_DOUBLE_EQ((double) ui.component("BadJson")->getValue(), 0.0);
    EXPECT_TRUE(ui.component("Label")->getValue().isString());
    EXPECT_EQ(ui.component("Label")->getValue().toString(), "12");
    EXPECT_EQ((int) ui.component("Combo")->getValue(), 1); // missing: back to its default
    EXPECT_DOUBLE_EQ((double) ui.component("NotSaved")->getValue(), 0.9);

    auto log = logOf(ui);
    // Sorted because this test is about each saved component calling back exactly once; the order
    // is checked by the test that restores off the message thread. NotSaved must not show up.
    log.sort(false);
    EXPECT_EQ(log, juce::StringArray({ "BadJson", "Combo", "Knob", "Label", "ObjectKnob", "TextKnob" }));
}

// Calls the conversion directly, without an interface. Text after the JSON marker is parsed into
// an object or array, and text that cannot be parsed gives a void value instead of an error or a
// half-read one.
TEST(ControlValues, StoredJsonValuesAreReadThroughTheCheckedParser)
{
    struct Case
    {
        const char* stored;
        const char* expected; // the value as JSON, or null for the empty value
    };

    const Case cases[] = {
        { "JSON{\"a\": [1, 2.5]}", "{\"a\": [1, 2.5]}" },
        { "JSON[1, 2]", "[1, 2]" },
        { "JSON{nope", nullptr },
        // JUCE's parser alone overflows on an integer beyond 64 bits.
        { "JSON{\"a\": 44444444444444444444444444}", nullptr },
        { "JSON[99999999999999999999]", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto value = Content::convertStoredValue(c.stored, true);

        if (c.expected == nullptr)
            EXPECT_TRUE(value.isVoid()) << c.stored;
        else
            EXPECT_EQ(juce::JSON::toString(value, true), c.expected) << c.stored;
    }
}

// The value is normalised to the knob's range and scaled to 0..127. With range 0..10, a value of 5
// gives 0.5 * 127 = 63.5, and 20 is limited to the top of the range and gives 127. With range
// 2..4, a value of 3 is again the middle, 63.5.
TEST(ControlValues, AMacroConnectedKnobSetsItsMacroToTheNormalisedValue)
{
    struct Case
    {
        double min, max;
        const char* macro;
        float value;
        // Counts from 0 while the macro names count from 1, so "Macro 4" is slot 3.
        int slot;
        float expected;
    };

    const Case cases[] = {
        { 0.0, 10.0, "Macro 1", 5.0f, 0, 63.5f },
        { 0.0, 10.0, "Macro 4", 20.0f, 3, 127.0f },
        { 2.0, 4.0, "Macro 2", 3.0f, 1, 63.5f },
        // A range without width cannot be normalised: the macro keeps what the control path
        // gave it (the value itself) instead of turning into NaN.
        { 3.0, 3.0, "Macro 2", 3.0f, 1, 3.0f },
    };

    for (const auto& c : cases)
    {
        InterfaceController mc;
        TestInterface ui(&mc);
        SCOPED_TRACE(c.macro + juce::String(" ") + juce::String(c.max));
        ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\");"
                               "k.set(\"min\", "
                               + juce::String(c.min) + "); k.set(\"max\", " + juce::String(c.max) + ");"
                               + "k.set(\"macroControl\", \"" + c.macro + "\");")
                        .wasOk());

        juce::ValueTree state("Content");
        state.addChild(storedControl("ScriptSlider", "K", c.value), -1, nullptr);
        // Puts the macro at 0 after compile(), which has already restored values once, so the
        // number read below comes from this restore.
        mc.root.setMacroValue(c.slot, 0.0f, juce::dontSendNotification);
        ui.content().restoreControlValues(state);

        const float macro = mc.root.getMacroControlData(c.slot)->getValue();
        EXPECT_FALSE(std::isnan(macro));
        EXPECT_FLOAT_EQ(macro, c.expected);
    }
}

// Follows one preset file through its life: created by the first store, extended with another
// processor's part, then stored again. After that it tries names that point inside and outside the
// preset folder.
TEST(ControlValues, PresetFilesAreWrittenInsideTheUserPresetFolder)
{
    ScopedTempFolder temp;
    // Lies one level below the temp folder, so a name that climbs out with ".." would land beside
    // it, still within the test's own folder, where the check on outside can see it.
    auto root = temp.folder.getChildFile("UserPresets");
    root.createDirectory();

    InterfaceController mc;
    TestInterface ui(&mc);
    ui.presetFolder = root;
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\"); const b = Content.addButton(\"B\");").wasOk());

    ui.component("K")->setValue(0.25);
    ui.run("Content.storeAllControlsAsPreset(\"t1.xml\")");

    const auto file = root.getChildFile("t1.xml");
    ASSERT_TRUE(file.existsAsFile());
    const auto text = file.loadFileAsString();
    // Pins the file format: line feeds only, with the XML declaration on a line of its own.
    EXPECT_FALSE(text.containsChar('\r'));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));

    auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("Preset"));
    ASSERT_EQ(xml->getNumChildElements(), 1);
    EXPECT_EQ(xml->getChildElement(0)->getStringAttribute("Processor"), "Interface");

    // A second processor's part stays; storing again replaces this processor's part.
    {
        // Goes through a ValueTree and back to text, so the second store meets a file that its own
        // writer did not produce.
        auto tree = juce::ValueTree::fromXml(*xml);
        juce::ValueTree other("Content");
        other.setProperty("Processor", "Other", nullptr);
        tree.addChild(other, -1, nullptr);
        file.replaceWithText(tree.toXmlString());
    }

    ui.component("K")->setValue(0.75);
    ui.run("Content.storeAllControlsAsPreset(\"t1.xml\")");
    xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    // Two children mean that the old Interface part was replaced and not joined by a new one: K
    // reads 0.75 instead of the 0.25 stored first, and the Other part is still there.
    ASSERT_EQ(xml->getNumChildElements(), 2);
    auto* mine = xml->getChildByAttribute("Processor", "Interface");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->getNumChildElements(), 2);
    EXPECT_EQ(mine->getChildByAttribute("id", "K")->getDoubleAttribute("value"), 0.75);
    EXPECT_NE(xml->getChildByAttribute("Processor", "Other"), nullptr);
    // Checked again because the file was rewritten by JUCE's text writer in between; the store
    // writes its own line ends for the whole file, including the part it kept.
    EXPECT_FALSE(file.loadFileAsString().containsChar('\r'));

    struct Case
    {
        const char* name;
        // An empty File means that the name must be refused, with exactly one script error.
        juce::File written;
    };

    // Names that would leave the folder write nothing; sub-folders and absolute paths work.
    const auto outside = temp.folder.getChildFile("escape.xml");
    // The second name goes down one folder and up two, so it resolves to the same escape.xml
    // beside UserPresets as the first. The third needs two sub-folders that do not exist yet, so
    // the store has to create them.
    const Case cases[] = {
        { "../escape.xml", {} },
        { "sub/../../escape.xml", {} },
        { "Bank/Category/p.xml", root.getChildFile("Bank/Category/p.xml") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedScriptErrorCollector errors;
        ui.run("Content.storeAllControlsAsPreset(\"" + juce::String(c.name) + "\")");

        if (c.written == juce::File())
            EXPECT_EQ(errors.messages.size(), 1);
        else
            EXPECT_TRUE(c.written.existsAsFile());
    }

    EXPECT_FALSE(outside.exists());

    const auto absolute = temp.folder.getChildFile("absolute.xml");
    ui.run("Content.storeAllControlsAsPreset(\"" + absolute.getFullPathName() + "\")");
    EXPECT_TRUE(absolute.existsAsFile());
}

// Storing merges into an existing file, so it must be able to read that file first. If the content
// is not a preset, the store reports an error and leaves the file as it was, whether it is
// well-formed XML with another root tag or cut off in the middle.
TEST(ControlValues, FilesThatAreNoPresetAreNeverTouched)
{
    ScopedTempFolder temp;
    InterfaceController mc;
    TestInterface ui(&mc);
    ui.presetFolder = temp.folder;
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\");").wasOk());

    struct Case
    {
        const char* name;
        const char* text;
    };

    const Case cases[] = { { "notes.xml", "<Notes><Line text=\"keep\"/></Notes>" }, { "broken.xml", "<Preset><Content" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto f = temp.folder.getChildFile(c.name);
        f.replaceWithText(c.text);
        ScopedScriptErrorCollector errors;
        ui.run("Content.storeAllControlsAsPreset(\"" + juce::String(c.name) + "\")");
        EXPECT_EQ(f.loadFileAsString(), c.text);
        EXPECT_TRUE(errors.messages.contains(f.getFullPathName() + " is not a valid .xml file"));
    }

    // Bytes JUCE's parser alone never finishes with or reads past the end of.
    const std::string hostile[] = { "<Preset><?b?>c</Preset>", "<Preset>\xe6", std::string("<Preset>\0<Content/></Preset>", 28) };

    for (const auto& bytes : hostile)
    {
        auto f = temp.folder.getChildFile("hostile.xml");
        ASSERT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));
        ScopedScriptErrorCollector errors;
        ui.run("Content.storeAllControlsAsPreset(\"hostile.xml\")");
        // Read back as raw bytes, since loading as text could convert or cut off at the very bytes
        // this case is about.
        juce::MemoryBlock after;
        ASSERT_TRUE(f.loadFileAsData(after));
        EXPECT_EQ(std::string(static_cast<const char*>(after.getData()), after.getSize()), bytes);
        EXPECT_TRUE(errors.messages.contains(f.getFullPathName() + " is not a valid .xml file"));
    }
}

// Looks presets up by their FileName. A name that is not found is not a no-op: it reports an error
// and still puts the saved components back to their defaults, with callbacks.
TEST(ControlValues, RestoringFromThePresetCollectionUsesTheLastMatch)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("var log = []; const k = Content.addKnob(\"K\"); const c = Content.addComboBox(\"C\");", valuesLogControl).wasOk());
    ui.runJobs();

    // Builds a collection entry as the lookup expects it: the file name on the Preset, and below
    // it a Content whose Processor matches the harness's default id, "Interface".
    auto addPreset = [&](const juce::String& fileName, double value) {
        juce::ValueTree preset("Preset");
        preset.setProperty("FileName", fileName, nullptr);
        juce::ValueTree content("Content");
        content.setProperty("Processor", "Interface", nullptr);
        content.addChild(storedControl("ScriptSlider", "K", value), -1, nullptr);
        content.addChild(storedControl("ScriptComboBox", "C", 2), -1, nullptr);
        preset.addChild(content, -1, nullptr);
        ui.presetCollection.addChild(preset, -1, nullptr);
    };

    // Two presets share one name with the values 0.25 and 0.5, so reading 0.5 shows that the later
    // one was used. Entries with the same id inside a single state follow the opposite rule, see
    // the next test.
    addPreset("p1", 0.25);
    addPreset("p1", 0.5);

    ui.run("Content.restoreAllControlsFromPreset(\"p1\")");
    EXPECT_DOUBLE_EQ((double) ui.component("K")->getValue(), 0.5);
    EXPECT_EQ((int) ui.component("C")->getValue(), 2);

    // The first restore's callbacks are still queued here; they have to run before the log is
    // cleared, or they would be logged together with those of the second restore.
    ui.runJobs();
    ui.run("log.clear()");
    ScopedScriptErrorCollector errors;
    ui.run("Content.restoreAllControlsFromPreset(\"missing\")");
    ui.runJobs();
    EXPECT_DOUBLE_EQ((double) ui.component("K")->getValue(), 0.0);
    EXPECT_EQ((int) ui.component("C")->getValue(), 1);
    EXPECT_EQ(logOf(ui), juce::StringArray({ "K", "C" }));
    EXPECT_TRUE(errors.messages.contains("Preset ID not found"));
}

// Entries are matched by id, so their order in the state must not matter. One interface serves all
// cases, which makes leftovers visible: the second case leaves B at 0.2, and the third has no
// entry for B, so reading 0.0 proves the reset. Its second entry for A, 0.9, is ignored. In the
// last case the extra C must not keep the B behind it from being found.
TEST(ControlValues, StatesInAnyOrderRestoreByIdAndTheFirstOfTwinsWins)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const a = Content.addKnob(\"A\"); const b = Content.addKnob(\"B\"); const c = Content.addKnob(\"C\");").wasOk());

    struct Case
    {
        std::vector<std::pair<const char*, double>> children;
        double a, b, c;
    };

    const Case cases[] = {
        { { { "A", 0.1 }, { "B", 0.2 }, { "C", 0.3 } }, 0.1, 0.2, 0.3 },
        { { { "C", 0.3 }, { "B", 0.2 }, { "A", 0.1 } }, 0.1, 0.2, 0.3 },
        { { { "A", 0.1 }, { "A", 0.9 }, { "C", 0.3 } }, 0.1, 0.0, 0.3 },
        { { { "A", 0.1 }, { "C", 0.3 }, { "C", 0.7 }, { "B", 0.2 } }, 0.1, 0.2, 0.3 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree state("Content");

        for (const auto& [id, v] : c.children)
            state.addChild(storedControl("ScriptSlider", id, v), -1, nullptr);

        ui.content().restoreControlValues(state);
        EXPECT_FLOAT_EQ((float) (double) ui.component("A")->getValue(), (float) c.a);
        EXPECT_FLOAT_EQ((float) (double) ui.component("B")->getValue(), (float) c.b);
        EXPECT_FLOAT_EQ((float) (double) ui.component("C")->getValue(), (float) c.c);
    }
}

// Guards against one change message per component, which would refresh the widgets twenty times
// for a single preset load.
TEST(ControlValues, ARestoreOnTheMessageThreadSendsOneChangeMessageForAllControls)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    juce::String init;

    for (int i = 0; i < 20; ++i)
        init << "Content.addKnob(\"K" << i << "\", 0, 0);\n";

    ASSERT_TRUE(ui.compile(init, "").wasOk());
    ui.runJobs();

    struct : public mivo::SafeChangeListener
    {
        void changeListenerCallback(mivo::SafeChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    // Registered only after compile() and its jobs are done, so their messages are not counted.
    ui.addChangeListener(&counter);

    juce::ValueTree state("Content");

    for (int i = 0; i < 20; ++i)
        state.addChild(storedControl("ScriptSlider", "K" + juce::String(i), 0.05 * i), -1, nullptr);

    // The single message is expected for a restore on this thread, so the test states the
    // precondition instead of failing later with a confusing count.
    ASSERT_TRUE(mc.getKillStateHandler().isCurrentThreadTheMessageThread());
    ui.content().restoreControlValues(state);

    // The widgets refresh once, after every value is in place; a single change still reports.
    EXPECT_EQ(counter.count, 1);
    EXPECT_FLOAT_EQ((float) (double) ui.component("K19")->getValue(), 0.95f);

    ui.setControlValue(3, 0.5f);
    EXPECT_EQ(counter.count, 2);
    // The counter is declared after ui and destroyed before it, so it has to be taken off the
    // listener list while it still exists.
    ui.removeChangeListener(&counter);
}

// The property tree can be changed without the script or the component's set() being involved. A
// restore therefore has to go by the flags as they stand in the tree at that moment, including the
// default that applies again once a property is removed.
TEST(ControlValues, TheRestoreFollowsPresetFlagsWrittenStraightIntoThePropertyTree)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\");\n"
                           "const a = Content.addButton(\"A\");\n"
                           "const b = Content.addButton(\"B\");",
                           "function onControl(component, value) {}")
                    .wasOk());
    ui.runJobs();

    // As the interface designer edits a component: through its tree, not through the script.
    auto tree = ui.component("K")->getPropertyValueTree();

    struct Case
    {
        const char* what;
        std::function<void()> change;
        // Whether the stored value reaches the knob, and whether the harness sees one host
        // parameter change for it.
        bool restored, hostParameter;
    };

    // The rows run in order on the same tree, and each builds on the state the previous one left:
    // "saved again" means something only after "not saved". Reordering or removing a row changes
    // what the later ones test.
    const Case cases[] = {
        { "default", [] {}, true, false },
        { "not saved", [&] { tree.setProperty("saveInPreset", false, nullptr); }, false, false },
        { "saved again", [&] { tree.setProperty("saveInPreset", true, nullptr); }, true, false },
        { "not saved by script", [&] { ui.run("k.set(\"saveInPreset\", false)"); }, false, false },
        { "back to the default", [&] { tree.removeProperty("saveInPreset", nullptr); }, true, false },
        { "host parameter", [&] { tree.setProperty("isPluginParameter", true, nullptr); }, true, true },
        { "no host parameter", [&] { tree.removeProperty("isPluginParameter", nullptr); }, true, false },
    };

    double next = 0.1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.change();
        // Resets the knob so that a skipped restore reads as 0. The stored value also grows by 0.1
        // per case, so a value left from an earlier case cannot pass for the current one.
        ui.component("K")->setValue(0.0);
        ui.hostChanges.clear();

        juce::ValueTree state("Content");
        state.addChild(storedControl("ScriptSlider", "K", next), -1, nullptr);
        ui.content().restoreControlValues(state);
        ui.runJobs();

        EXPECT_FLOAT_EQ((float) (double) ui.component("K")->getValue(), c.restored ? (float) next : 0.0f);
        EXPECT_EQ(ui.hostChanges.size(), c.hostParameter ? 1u : 0u);
        next += 0.1;
    }

    // A radio group set through the tree takes effect on the next value.
    ui.component("A")->getPropertyValueTree().setProperty("radioGroup", 5, nullptr);
    ui.component("B")->getPropertyValueTree().setProperty("radioGroup", 5, nullptr);
    ui.component("B")->setValue(1);
    // Index 1 is A, as K is 0 and B is 2. Switching A on must switch B off while both are in group
    // 5. Further down, B has left the group, and the same call must leave it at 1.
    ui.setControlValue(1, 1.0f);
    EXPECT_EQ((int) ui.component("A")->getValue(), 1);
    EXPECT_EQ((int) ui.component("B")->getValue(), 0);

    ui.component("B")->getPropertyValueTree().removeProperty("radioGroup", nullptr);
    ui.component("B")->setValue(1);
    ui.setControlValue(1, 1.0f);
    EXPECT_EQ((int) ui.component("B")->getValue(), 1);
}

namespace
{
/** Notes, after each control callback, whether another thread could take the script lock. */
struct LockProbe : public TestInterface
{
    using TestInterface::TestInterface;

    // Runs the normal handling first and then asks for the lock, while the code that ran the
    // callback is still on the stack. The answer therefore shows whether that caller, or a restore
    // around it, holds the lock.
    void setControlCallbackResult(const juce::Result& r) override
    {
        TestInterface::setControlCallbackResult(r);
        freeForOthers.push_back(otherThreadGetsScriptLock(*getContentController()));
    }

    // Asks from a fresh thread, because a re-entrant lock would let the thread that already holds
    // it in again and hide the hold. The join makes the result ready before it is read.
    static bool otherThreadGetsScriptLock(mivo::MainController& mc)
    {
        bool got = false;
        std::thread t([&] {
            const auto& lock = mc.getLockForType(mivo::LockHelpers::ScriptLock);
            got = lock.tryEnter();

            if (got)
                lock.exit();
        });
        t.join();
        return got;
    }

    // One entry per callback result; true means the lock was free at that point.
    std::vector<bool> freeForOthers;
};
} // namespace

// Off the message thread the callbacks are not queued but run inside the restore. One hold of the
// script lock has to span all six, so that no other thread can run script code between two of them
// and see a half-restored interface.
TEST(ControlValues, CallbacksOfARestoreOffTheMessageThreadRunInOrderUnderOneHoldOfTheScriptLock)
{
    InterfaceController mc;
    LockProbe ui(&mc);
    ASSERT_TRUE(ui.compile(juce::String(valueControlsScript), valuesLogControl).wasOk());
    ui.runJobs();
    ui.run("log.clear()");
    ui.freeForOthers.clear();

    // Lists only three of the six saved components, with Label ahead of ObjectKnob. The log must
    // still show all six in the order they were declared, since the restore goes through the
    // components and not through the stored entries.
    juce::ValueTree state("Content");
    state.addChild(storedControl("ScriptSlider", "Knob", 0.5), -1, nullptr);
    state.addChild(storedControl("ScriptLabel", "Label", "x"), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "ObjectKnob", "JSON{\"a\": 1}"), -1, nullptr);

    // Off the message thread, as a preset load on the loading thread: the callbacks run at once.
    std::thread loader([&] { ui.content().restoreControlValues(state); });
    loader.join();

    // Zero jobs proves that the callbacks in the log ran on the loader thread and were not left
    // for the scripting thread.
    EXPECT_EQ(ui.runJobs(), 0);
    EXPECT_EQ(logOf(ui), juce::StringArray({ "Knob", "TextKnob", "ObjectKnob", "BadJson", "Label", "Combo" }));
    ASSERT_EQ(ui.freeForOthers.size(), 6u);

    for (bool free : ui.freeForOthers)
        EXPECT_FALSE(free);

    // The hold ends with the restore; a single value set afterwards takes and frees the lock.
    EXPECT_TRUE(LockProbe::otherThreadGetsScriptLock(mc));
    EXPECT_DOUBLE_EQ((double) ui.component("Knob")->getValue(), 0.5);
    EXPECT_EQ(ui.component("Label")->getValue().toString(), "x");

    ui.freeForOthers.clear();
    std::thread single([&] { ui.setControlValue(0, 0.25f); });
    single.join();
    // For a single value the result is reported after the lock has been released, so the probe
    // gets it. This also shows that the probe can succeed from within a callback report, and that
    // the false entries above come from the restore's own hold.
    ASSERT_EQ(ui.freeForOthers.size(), 1u);
    EXPECT_TRUE(ui.freeForOthers[0]);
}
