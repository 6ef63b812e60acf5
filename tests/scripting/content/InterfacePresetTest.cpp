/*
 * Follows control values through user presets, the plugin state and the module state, and checks
 * which processor counts as the interface. The usual path is to compile a script, set values, save
 * them to a ValueTree, change the values and load the tree again, so that a restore that does
 * nothing is noticed. Loading may finish later than the call: tests that count callbacks first
 * pump messages until a value arrives and then run the script jobs that call onControl. Processors
 * put into the MIDI chain belong to it, while those on the stack stay outside the module tree.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "controller/presets/UserPresetHandler.h"
#include "presets/UserPresetIO.h"

using mivo::test::InterfaceController;
using mivo::test::TestInterface;

TEST(InterfaceInUserPresets, TheFrontInterfaceSavesAndRestoresItsControls)
{
    InterfaceController mc;
    // Created with new because the chain's handler takes ownership in add; there is no delete
    // here, and a TestInterface on the stack must not be added this way.
    auto* ui = new TestInterface(&mc);
    mc.root.getMidiChain()->getHandler()->add(ui, nullptr);

    auto& handler = mc.getUserPresetHandler();

    // Until its script makes it the interface, the processor is just a script processor.
    ASSERT_TRUE(ui->compile("var log = []; const k = Content.addKnob(\"K\"); const b = Content.addButton(\"B\");").wasOk());
    EXPECT_FALSE(handler.hasInterfaceProcessor());

    ASSERT_TRUE(ui->compile("var log = []; Content.makeFrontInterface(600, 400);"
                            "const k = Content.addKnob(\"K\"); const b = Content.addButton(\"B\");",
                            "function onControl(component, value) { log.push(component.getId() + \" \" + value); }")
                    .wasOk());
    // Jobs left by the compile run before the log is emptied, so callbacks they make are not
    // counted further down.
    ui->runJobs();
    ui->run("log.clear()");

    EXPECT_TRUE(handler.hasInterfaceProcessor());
    EXPECT_EQ(handler.getInterfaceProcessorId(), "Interface");

    ui->component("K")->setValue(0.5);
    ui->component("B")->setValue(1);

    const auto preset = mivo::UserPresetIO::createPresetData(handler);
    auto content = preset.getChildWithName("Content");
    ASSERT_TRUE(content.isValid());
    EXPECT_EQ(content["Processor"].toString(), "Interface");
    EXPECT_EQ(content.getNumChildren(), 2);

    // Both values move away from those in the preset; otherwise the checks after the load would
    // hold without any restore.
    ui->component("K")->setValue(0.0);
    ui->component("B")->setValue(0);
    handler.loadUserPresetTree(preset, false);
    // The result is not tested here: if the value never arrives, the comparison of K below reports
    // it. The jobs come after the pump because the callbacks follow from the load.
    mivo::test::pumpUntil([&] { return (double) ui->component("K")->getValue() == 0.5; });
    ui->runJobs();

    EXPECT_DOUBLE_EQ((double) ui->component("K")->getValue(), 0.5);
    EXPECT_EQ((int) ui->component("B")->getValue(), 1);
    // Two entries in total, one for each restored control. The direct setValue calls made since
    // the log was emptied must not add any.
    EXPECT_EQ(ui->global("log").size(), 2);
}

TEST(InterfaceInUserPresets, ThePluginStateCarriesOneContentPerInterface)
{
    InterfaceController mc;
    auto* ui = new TestInterface(&mc, "Interface");
    // This processor has a knob K as well, so just the Processor property can tell the two
    // contents apart.
    auto* other = new TestInterface(&mc, "NotTheInterface");
    mc.root.getMidiChain()->getHandler()->add(ui, nullptr);
    mc.root.getMidiChain()->getHandler()->add(other, nullptr);

    ASSERT_TRUE(ui->compile("Content.makeFrontInterface(600, 400); const k = Content.addKnob(\"K\");").wasOk());
    ASSERT_TRUE(other->compile("const k = Content.addKnob(\"K\");").wasOk());
    ui->component("K")->setValue(0.75);

    juce::ValueTree state("ControlData");
    // The values go into a child named InterfaceData of the given tree, and restoreInterfaceData
    // below takes that child, not the whole state.
    mc.root.saveInterfaceData(state);
    const auto data = state.getChildWithName("InterfaceData");
    ASSERT_EQ(data.getNumChildren(), 1);
    EXPECT_EQ(data.getChild(0)["Processor"].toString(), "Interface");
    EXPECT_EQ(data.getChild(0).getChild(0)["id"].toString(), "K");

    ui->component("K")->setValue(0.0);
    mc.root.restoreInterfaceData(data);
    EXPECT_FLOAT_EQ((float) (double) ui->component("K")->getValue(), 0.75f);
    // A restore that matched by control id alone would have put 0.75 here too.
    EXPECT_DOUBLE_EQ((double) other->component("K")->getValue(), 0.0);
}

TEST(InterfaceInUserPresets, RestoringTheModuleStateKeepsTheValuesForTheNextCompile)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\");").wasOk());

    // Built by hand in the nesting that restoreContent reads: Processor, then Content, then one
    // Control for each component with its type, id and value.
    juce::ValueTree moduleState("Processor");
    juce::ValueTree content("Content");
    juce::ValueTree knob("Control");
    knob.setProperty("type", "ScriptSlider", nullptr);
    knob.setProperty("id", "K", nullptr);
    knob.setProperty("value", 0.25, nullptr);
    content.appendChild(knob, nullptr);
    moduleState.appendChild(content, nullptr);

    // One call does two things: it sets the living knob and keeps the value by id, where
    // getSavedControlValue finds it.
    ui.restoreContent(moduleState);
    EXPECT_DOUBLE_EQ((double) ui.component("K")->getValue(), 0.25);
    EXPECT_DOUBLE_EQ((double) ui.getSavedControlValue("K"), 0.25);
    // Undefined, not 0, so that a control without a saved value can be told from one saved at 0.
    EXPECT_TRUE(ui.getSavedControlValue("Missing").isUndefined());

    juce::ValueTree saved("Processor");
    ui.saveContent(saved);
    EXPECT_EQ(saved.getChildWithName("Content").getChild(0)["id"].toString(), "K");

    // With the interface's own persistent data model the module state is kept whole.
    mc.getUserPresetHandler().setUseCustomDataModel(true);
    ui.restoreContent(moduleState);
    // Comparing ValueTrees with == asks whether both refer to the same node, so an equal copy or
    // just the Content child would not do.
    EXPECT_EQ(ui.getStoredValues(), moduleState);
}

TEST(InterfaceInUserPresets, TheHandlerFollowsWhichProcessorIsTheFrontInterface)
{
    InterfaceController mc;
    auto* a = new TestInterface(&mc, "A");
    auto* b = new TestInterface(&mc, "B");
    mc.root.getMidiChain()->getHandler()->add(a, nullptr);
    mc.root.getMidiChain()->getHandler()->add(b, nullptr);
    auto& handler = mc.getUserPresetHandler();
    const juce::String front = "Content.makeFrontInterface(600, 400);";

    // The cases run in order on the same two processors, each starting from what the one before
    // left, so they cannot be reordered or run alone.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* id; // empty: no interface
    };

    // Declared after the controller and so destroyed before it: B is deleted while the controller
    // it was made with still exists.
    std::unique_ptr<TestInterface> keptOut;

    // The last case deletes A, so no case that uses A may follow it.
    const Case cases[] = {
        { "none yet", [] {}, "" },
        { "A", [&] { ASSERT_TRUE(a->compile(front).wasOk()); }, "A" },
        { "A again", [] {}, "A" },
        { "A stops", [&] { ASSERT_TRUE(a->compile("").wasOk()); }, "" },
        { "B", [&] { ASSERT_TRUE(b->compile(front).wasOk()); }, "B" },
        { "B leaves the tree alive", [&] {
              // With false the handler lets go of B without deleting it, and keptOut becomes its
              // owner. B is still alive and compiled as the front interface when the checks run,
              // so leaving the tree must be enough to clear the handler's answer.
              mc.root.getMidiChain()->getHandler()->remove(b, false);
              keptOut.reset(b);
          }, "" },
        { "A once more", [&] { ASSERT_TRUE(a->compile(front).wasOk()); }, "A" },
        { "A deleted", [&] { mc.root.getMidiChain()->getHandler()->remove(a); }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An ASSERT that fails inside a change returns from that lambda alone; the two checks
        // below still run.
        c.change();
        EXPECT_EQ(handler.hasInterfaceProcessor(), juce::String(c.id).isNotEmpty());
        EXPECT_EQ(handler.getInterfaceProcessorId(), c.id);
    }
}

TEST(InterfaceInUserPresets, ALoadLeavesThePresetItWasGivenAsItWas)
{
    InterfaceController mc;
    auto* ui = new TestInterface(&mc);
    mc.root.getMidiChain()->getHandler()->add(ui, nullptr);
    auto& handler = mc.getUserPresetHandler();

    ASSERT_TRUE(ui->compile("var log = []; Content.makeFrontInterface(600, 400);"
                            "const k = Content.addKnob(\"K\"); const l = Content.addLabel(\"L\"); l.set(\"saveInPreset\", true);"
                            "const o = Content.addKnob(\"O\");",
                            "function onControl(component, value) { log.push(component.getId()); }")
                    .wasOk());
    ui->runJobs();

    ui->component("K")->setValue(0.5);
    ui->component("L")->setValue("text");
    ui->component("O")->setValue(juce::JSON::parse("{\"a\": [1, 2]}"));
    const auto preset = mivo::UserPresetIO::createPresetData(handler);
    // A deep copy is needed, since plain assignment of a ValueTree shares the node and the
    // comparison would then be of the tree with itself.
    const auto before = preset.createCopy();

    // Twice, with the values changed in between: the second load finds the same tree.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ui->component("K")->setValue(0.0);
        ui->component("L")->setValue("other");
        ui->component("O")->setValue(0.0);
        ui->run("log.clear()");

        handler.loadUserPresetTree(preset, false);
        // K reaching 0.5 is the sign that the load has arrived; it was set to 0 at the start of
        // the round, so the previous round cannot satisfy it.
        mivo::test::pumpUntil([&] { return (double) ui->component("K")->getValue() == 0.5; });
        ui->runJobs();

        EXPECT_TRUE(preset.isEquivalentTo(before));
        EXPECT_DOUBLE_EQ((double) ui->component("K")->getValue(), 0.5);
        EXPECT_EQ(ui->component("L")->getValue().toString(), "text");
        // Compared as text because two object values are equal only when they are the same object,
        // and a restored one may be a new object.
        EXPECT_EQ(juce::JSON::toString(ui->component("O")->getValue(), true), "{\"a\": [1, 2]}");
        // The log is emptied in each round, so the count is 3 both times, for K, L and O, and not
        // 6 after the second.
        EXPECT_EQ(ui->global("log").size(), 3);
    }
}
