/*
 * Runs the Engine's user preset calls from scripts inside a PresetScriptRig and compares the
 * outcome with the knob "K", the preset handler's current file and the files on disk. Presets are
 * written with known knob values, so the value read back tells which file was loaded. A load shows
 * its result as soon as the script call returns, whereas a save by name lands later and has to be
 * awaited by pumping messages. The current preset is state that carries over between calls, so the
 * case tables depend on the order of their rows.
 */
#include "scripting/api/PresetScriptRig.h"

#include "controller/automation/ModuleStateManager.h"
#include "scripting/objects/ScriptFile.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Reads the component by name, so a script that adds "K" has to be compiled before the first call.
double knob(PresetScriptRig& rig)
{
    return (double) rig.ui->component("K")->getValue();
}
} // namespace

TEST(EngineUserPresets, ListsThePresetsBelowTheFolder)
{
    PresetScriptRig rig;
    rig.compile("const k = Content.addKnob(\"K\");");

    // A folder without presets gives an empty array, not undefined; the loop below relies on
    // getting an array.
    EXPECT_EQ(rig.json("Engine.getUserPresetList()"), "[]");

    rig.writePreset("Bank/Cat/A", 0.25);
    rig.writePreset("B", 0.5);
    rig.root.getChildFile("Bank/notes.txt").replaceWithText("x");

    auto list = juce::StringArray();
    for (const auto& v : *rig.run("Engine.getUserPresetList()").getArray())
        list.add(v.toString());
    // Sorting takes the engine's own order out of the check. "B" comes before "Bank/Cat/A" because
    // it is a prefix of it.
    list.sort(false);
    // Names are paths relative to the folder with the extension cut off, and the text file in Bank
    // does not show up.
    EXPECT_EQ(list, juce::StringArray({ "B", "Bank/Cat/A" }));
    EXPECT_EQ(rig.json("Engine.isUserPresetReadOnly(\"B\")"), "false");
    EXPECT_EQ(rig.json("Engine.getCurrentUserPresetName()"), "\"\"");
}

TEST(EngineUserPresets, LoadsPresetsInsideTheFolderOnly)
{
    PresetScriptRig rig;
    rig.compile("const k = Content.addKnob(\"K\");");
    rig.writePreset("Bank/Cat/A", 0.25);
    rig.writePreset("Bank/Cat/B", 0.5);

    // Names with dots: the dots are the name's own, and "Kit 1.0" is not the preset "Kit 1".
    rig.writePreset("Bank/Cat/Kit 1", 0.125);
    rig.writePreset("Bank/Cat/Kit 1.0", 0.75);
    rig.writePreset("Bank/Cat/a.b.c", 0.375);
    rig.writePreset("Bank/Cat/Trailing.", 0.625);

    // A preset next to the folder, and one reached by an absolute path.
    const auto outside = rig.root.getSiblingFile("Outside.preset");
    // The copy holds 0.5 while the knob stands at 0.25 when the outside paths are tried, so a load
    // that left the folder would move the knob.
    rig.writePreset("Bank/Cat/B", 0.5).copyFileTo(outside);

    // The rows share one rig and run in order. The second load of "A" puts the knob back to 0.25,
    // and the rows after it are refused: a missing name, a folder, paths out of the folder and a
    // number all leave both the knob and the current name as that load set them.
    const struct { juce::String call; double value; const char* name; } cases[] = {
        { "Engine.loadUserPreset(\"Bank/Cat/A\")", 0.25, "A" },
        { "Engine.loadUserPreset(\"Bank/Cat/B.xml\")", 0.5, "B" },
        { "Engine.loadUserPreset(\"Bank/Cat/A.preset\")", 0.25, "A" },
        { "Engine.loadUserPreset(\"Bank/Cat/Kit 1.0\")", 0.75, "Kit 1.0" },
        { "Engine.loadUserPreset(\"Bank/Cat/a.b.c\")", 0.375, "a.b.c" },
        { "Engine.loadUserPreset(\"Bank/Cat/Trailing.\")", 0.625, "Trailing." },
        { "Engine.loadUserPreset(\"Bank/Cat/Kit 1\")", 0.125, "Kit 1" },
        { "Engine.loadUserPreset(\"Bank/Cat/A\")", 0.25, "A" },
        { "Engine.loadUserPreset(\"Bank/Cat/Missing\")", 0.25, "A" },
        { "Engine.loadUserPreset(\"Bank/Cat\")", 0.25, "A" },
        { "Engine.loadUserPreset(\"../Outside\")", 0.25, "A" },
        { "Engine.loadUserPreset(\"" + outside.getFullPathName() + "\")", 0.25, "A" },
        { "Engine.loadUserPreset(5)", 0.25, "A" },
    };

    for (const auto& c : cases)
    {
        rig.run(c.call);
        EXPECT_DOUBLE_EQ(knob(rig), c.value) << c.call;
        EXPECT_EQ(rig.json("Engine.getCurrentUserPresetName()"), "\"" + juce::String(c.name) + "\"") << c.call;
    }

    // A file object names its file, wherever it is.
    rig.ui->engine->setRootProperty("outside", juce::var(new ScriptingObjects::ScriptFile(rig.ui, outside)));
    // The same file was refused as a path text above; given as a file object it loads, and the
    // knob goes from 0.25 to 0.5.
    rig.run("Engine.loadUserPreset(outside)");
    EXPECT_DOUBLE_EQ(knob(rig), 0.5);
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), outside);

    // This file lies beside the rig's preset folder, not in it, so the test removes it itself.
    outside.deleteFile();
}

TEST(EngineUserPresets, LoadsNothingBeforeTheAudioHasStarted)
{
    PresetScriptRig rig(false);
    rig.compile("const k = Content.addKnob(\"K\");");
    rig.writePreset("A", 0.25);

    rig.run("Engine.loadUserPreset(\"A\")");
    // The preset exists and holds 0.25, so a knob still at 0.0 and an empty current file show that
    // the call was dropped.
    EXPECT_DOUBLE_EQ(knob(rig), 0.0);
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), juce::File());
}

TEST(EngineUserPresets, StepsThroughThePresets)
{
    PresetScriptRig rig;
    rig.compile("const k = Content.addKnob(\"K\");");
    rig.writePreset("Bank/A", 0.25);
    rig.writePreset("Bank/B", 0.5);
    rig.writePreset("Other/C", 0.75);

    // The order is Bank/A, Bank/B, Other/C. With false the steps cross folders and wrap round: C
    // is followed by A, and A is preceded by C. With true they stay in the current preset's
    // folder, so C leads to itself and B wraps to A instead of going on to C.
    const struct { const char* call; const char* name; } cases[] = {
        { "Engine.loadNextUserPreset(false)", "A" },
        { "Engine.loadNextUserPreset(false)", "B" },
        { "Engine.loadNextUserPreset(false)", "C" },
        { "Engine.loadNextUserPreset(false)", "A" },
        { "Engine.loadPreviousUserPreset(false)", "C" },
        { "Engine.loadPreviousUserPreset(true)", "C" }, // alone in its folder
        { "Engine.loadPreviousUserPreset(false)", "B" },
        { "Engine.loadNextUserPreset(true)", "A" },
    };

    for (const auto& c : cases)
    {
        rig.run(c.call);
        EXPECT_EQ(rig.json("Engine.getCurrentUserPresetName()"), "\"" + juce::String(c.name) + "\"") << c.call;
    }

    // The last step ended on A, so its 0.25 shows that stepping loads the preset and does not just
    // move the name.
    EXPECT_DOUBLE_EQ(knob(rig), 0.25);
}

TEST(EngineUserPresets, SavesByNameLaterNextToTheCurrentPreset)
{
    PresetScriptRig rig;
    rig.compile("const k = Content.addKnob(\"K\");");

    // Without a current preset a name goes into the folder itself.
    rig.ui->component("K")->setValue(0.125);
    rig.run("Engine.saveUserPreset(\"First\")");
    // Checked before any message is pumped: the script call has returned, but the file is not
    // written yet.
    EXPECT_FALSE(rig.root.getChildFile("First.preset").exists());
    ASSERT_TRUE(pumpUntil([&] { return rig.root.getChildFile("First.preset").existsAsFile(); }, 3000));
    EXPECT_EQ(rig.json("Engine.getCurrentUserPresetName()"), "\"First\"");

    rig.writePreset("Bank/Cat/A", 0.25);
    // Loading this preset makes Bank/Cat the place for later names, which is why "Init" is
    // expected there and not in the folder itself.
    rig.run("Engine.loadUserPreset(\"Bank/Cat/A\")");
    rig.ui->component("K")->setValue(0.75);

    const auto start = juce::Time::getMillisecondCounter();
    rig.run("Engine.saveUserPreset(\"Init\")");
    const auto saved = rig.root.getChildFile("Bank/Cat/Init.preset");
    ASSERT_TRUE(pumpUntil([&] { return saved.existsAsFile(); }, 3000));
    // The clock was read before the call, so this bounds the whole delay from below: a save that
    // landed at once would fail here.
    EXPECT_GE(juce::Time::getMillisecondCounter() - start, 290u);
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), saved);
    EXPECT_TRUE(saved.loadFileAsString().contains("value=\"0.75\"")) << saved.loadFileAsString();

    // Names never lead out of the folder.
    for (auto* name : { "../../Escaped", "../Escaped", "Sub/../../../Escaped", "/tmp/Escaped" })
        rig.run("Engine.saveUserPreset(\"" + juce::String(name) + "\")");

    // Waits about twice the delay measured above, so that a save still pending would have reached
    // the disk before the search.
    pumpMessages(600);

    juce::Array<juce::File> found;
    // Seen from Bank/Cat, "../../Escaped" would end in the preset folder itself. The search
    // therefore starts one level above that folder and goes down through everything, which covers
    // names landing inside as well as beside it.
    for (const auto& e : juce::RangedDirectoryIterator(rig.root.getParentDirectory(), true, "Escaped*"))
        found.add(e.getFile());
    EXPECT_TRUE(found.isEmpty()) << found[0].getFullPathName();
    EXPECT_FALSE(juce::File("/tmp/Escaped.preset").exists());
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), saved);
}

TEST(EngineUserPresets, OverwritingAPresetAsksFirst)
{
    PresetScriptRig rig;
    rig.compile("const k = Content.addKnob(\"K\");");
    const auto a = rig.writePreset("Bank/A", 0.25);
    rig.run("Engine.loadUserPreset(\"Bank/A\")");
    rig.ui->component("K")->setValue(0.75);

    // Cancel keeps the file as it was.
    rig.run("Engine.saveUserPreset(\"A\")");
    ASSERT_TRUE(pumpUntil([&] { return rig.prompts.questions.size() == 1; }, 3000));
    EXPECT_EQ(rig.prompts.questions[0], "Confirm overwrite");
    // The question has been asked and answered by now, and the file still holds the loaded 0.25,
    // not the knob's 0.75.
    EXPECT_TRUE(a.loadFileAsString().contains("value=\"0.25\""));

    // Set before the next save, because the question comes up while messages are pumped.
    rig.prompts.answer = true;
    // An empty name stands for the current preset, Bank/A. It is still an overwrite, so the number
    // of questions goes from one to two.
    rig.run("Engine.saveUserPreset(\"\")");
    ASSERT_TRUE(pumpUntil([&] { return a.loadFileAsString().contains("value=\"0.75\""); }, 3000));
    EXPECT_EQ(rig.prompts.questions.size(), 2);
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), a);
}

TEST(EngineUserPresets, SavesIntoAFileObjectAtOnce)
{
    PresetScriptRig rig;
    rig.compile("const k = Content.addKnob(\"K\");");
    rig.ui->component("K")->setValue(0.5);

    const auto target = rig.root.getChildFile("Direct.preset");
    // The var holds a counted reference to the new file object, so nothing here has to delete it.
    rig.ui->engine->setRootProperty("target", juce::var(new ScriptingObjects::ScriptFile(rig.ui, target)));
    rig.run("Engine.saveUserPreset(target)");

    // No messages are pumped in between: with a file object the file is written before the call
    // returns, unlike a save by name.
    ASSERT_TRUE(target.existsAsFile());
    EXPECT_EQ(rig.handler().getCurrentPresetFile(), target);
    EXPECT_TRUE(target.loadFileAsString().contains("value=\"0.5\""));
}

TEST(EngineUserPresets, RegistersModulesWithoutChildChains)
{
    PresetScriptRig rig;
    rig.compile("");
    auto& states = rig.mc.getModuleStateManager();

    // The rows build on each other. Registering "Interface" twice still counts one, refused names
    // leave the list alone, and the empty text clears it, so the last row starts from nothing and
    // shows that the object form adds the module too.
    const struct { const char* call; int count; const char* last; } cases[] = {
        { "Engine.addModuleStateToUserPreset(\"Interface\")", 1, "Interface" },
        { "Engine.addModuleStateToUserPreset(\"Interface\")", 1, "Interface" },
        // The root chain holds chains of its own.
        { "Engine.addModuleStateToUserPreset(\"Root\")", 1, "Interface" },
        { "Engine.addModuleStateToUserPreset(\"Nobody\")", 1, "Interface" },
        { "Engine.addModuleStateToUserPreset({ID: \"\"})", 1, "Interface" },
        { "Engine.addModuleStateToUserPreset(\"\")", 0, "" },
        { "Engine.addModuleStateToUserPreset({ID: \"Interface\", RemovedProperties: [\"Bypassed\"]})", 1, "Interface" },
    };

    for (const auto& c : cases)
    {
        rig.run(c.call);
        // Stops the test on a wrong count, since the next check uses the count as an index.
        ASSERT_EQ(states.getNumModules(), c.count) << c.call;

        if (c.count > 0)
            EXPECT_EQ(states.getModule(c.count - 1)->id, c.last) << c.call;
    }
}

TEST(EngineUserPresets, TagListTakesTextsOfAnArray)
{
    PresetScriptRig rig;
    rig.compile("");

    rig.run("Engine.setUserPresetTagList([\"Bass\", 5, \"Lead\"])");
    EXPECT_EQ(rig.handler().getTagList(), juce::StringArray({ "Bass", "5", "Lead" }));

    // A plain text is not an array, so the earlier list stays as it was; inside an array the
    // number 5 became the text "5".
    rig.run("Engine.setUserPresetTagList(\"Pad\")");
    EXPECT_EQ(rig.handler().getTagList(), juce::StringArray({ "Bass", "5", "Lead" }));
}
