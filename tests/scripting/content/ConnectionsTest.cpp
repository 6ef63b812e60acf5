/*
 * Checks where a knob's value goes once the knob is tied to a macro, a module parameter, an
 * automation slot, a global cable or another component. A Rig compiles a script with the test's
 * setup spliced in; send() then pushes a value through the control path and returns the callback
 * log, which is compared along with the state left in the controller. Script callbacks wait until
 * runJobs() is called, and slot values are awaited by pumping messages, so the matching step has
 * to come before a result is read.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "controller/automation/CustomAutomationData.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "dsp_network/routing/GlobalRoutingManager.h"

using mivo::ScopedScriptErrorCollector;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
/** An interface with one knob "K1" and a log that onControl and the own callback write into. */
struct Rig
{
    // The setup text follows the declarations of k and own, so it can use both, and it runs inside
    // onInit. Afterwards the queued callbacks are run and both records emptied, so that a test
    // sees just what its own steps cause.
    explicit Rig(const juce::String& setup)
    {
        mc.getCustomAutomationSlots().setCustomAutomationFromJSON(&mc, juce::JSON::parse(R"([{"ID":"A1","min":0,"max":10,"connections":[]}])"));

        const auto r = ui.compile("var log = [];\n"
                                  "const k = Content.addKnob(\"K1\");\n"
                                  "k.set(\"max\", 200);\n"
                                  "inline function own(c, v) { log.push(\"own \" + v); }\n"
                                      + setup,
                                  "function onControl(component, value) { log.push(\"onControl \" + value); }");
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
        ui.runJobs();
        ui.run("log.clear()");
        ui.hostChanges.clear();
    }

    // K1 has index 0 because it is the first component the script adds. The log is emptied again
    // before returning, so two calls in a row don't mix their entries.
    juce::StringArray send(float v)
    {
        ui.setControlValue(0, v);
        ui.runJobs();
        juce::StringArray entries;

        for (auto& e : *ui.global("log").getArray())
            entries.add(e.toString());

        ui.run("log.clear()");
        return entries;
    }

    float macro(int index) const { return mc.root.getMacroControlData(index)->getValue(); }

    // ui is given the address of mc, so mc must be declared first: members are built in this order
    // and destroyed in reverse.
    InterfaceController mc;
    TestInterface ui { &mc };
};

// The result is null if the slot isn't a Cable, and it is a plain pointer that doesn't keep the
// cable alive.
scriptnode::routing::GlobalRoutingManager::Cable* cableOf(InterfaceController& mc, const juce::String& id)
{
    auto m = scriptnode::routing::GlobalRoutingManager::getOrCreate(&mc);
    auto slot = m->getSlotBase(id, scriptnode::routing::GlobalRoutingManager::SlotBase::SlotType::Cable);
    return dynamic_cast<scriptnode::routing::GlobalRoutingManager::Cable*>(slot.get());
}
} // namespace

TEST(ComponentConnections, MacroNamesGiveTheirSlotIndex)
{
    struct Case
    {
        const char* text;
        int index;
    };

    // Names count from 1 and indexes from 0, so "Macro 3" gives 2. "No MacroControl" is the valid
    // way to have none and gives -1, while a wrong case or the number 9 gives -2.
    const Case cases[] = { { "Macro 3", 2 }, { "Macro 1", 0 }, { "Macro 8", 7 }, { "No MacroControl", -1 }, { "macro 3", -2 }, { "Macro 9", -2 } };

    for (const auto& c : cases)
    {
        Rig rig("k.set(\"macroControl\", \"" + juce::String(c.text) + "\");");
        EXPECT_EQ(rig.ui.component("K1")->getConnectedMacroIndex(), c.index) << c.text;
    }
}

// Rows that set two routes at once show the order. A macro, a module parameter or an automation
// slot takes the value before own, so the log stays empty. own in turn wins over a cable, whose
// last value stays 0.0, and a cable wins over onControl. A plugin parameter is no route of its
// own: the host is told and onControl still runs.
TEST(ComponentConnections, TheControlPathTakesTheFirstRouteInItsOrder)
{
    struct Case
    {
        const char* setup;
        float value;
        juce::StringArray log;
        std::function<void(Rig&)> check;
    };

    // A macro gets the value scaled from the knob's range to 127: 200 with a max of 200 arrives as
    // 127. The misspelt "macro 3" connects nothing, so its value falls through to onControl.
    // "Bypass" and "Enabled" are opposites, so 1.0 for one and 0.0 for the other both bypass the
    // module.
    const Case cases[] = {
        { "", 0.25f, { "onControl 0.25" }, {} },
        { "k.set(\"isPluginParameter\", true);", 0.5f, { "onControl 0.5" },
          [](Rig& r) {
              ASSERT_EQ(r.ui.hostChanges.size(), 1u);
              EXPECT_EQ(r.ui.hostChanges[0].first, "K1");
              EXPECT_FLOAT_EQ(r.ui.hostChanges[0].second, 0.5f);
          } },
        { "k.set(\"macroControl\", \"Macro 3\"); k.setControlCallback(own);", 200.0f, {},
          [](Rig& r) { EXPECT_FLOAT_EQ(r.macro(2), 127.0f); } },
        { "k.set(\"macroControl\", \"macro 3\");", 3.0f, { "onControl 3.0" },
          [](Rig& r) { EXPECT_FLOAT_EQ(r.macro(2), 0.0f); } },
        { "k.set(\"processorId\", \"Root\"); k.set(\"parameterId\", \"Bypass\"); k.setControlCallback(own);", 1.0f, {},
          [](Rig& r) { EXPECT_TRUE(r.mc.root.isBypassed()); } },
        { "k.set(\"processorId\", \"Root\"); k.set(\"parameterId\", \"Enabled\");", 0.0f, {},
          [](Rig& r) { EXPECT_TRUE(r.mc.root.isBypassed()); } },
        { "k.set(\"processorId\", \"Root\"); k.set(\"parameterId\", \"Balance\");", 0.5f, {},
          [](Rig& r) { EXPECT_FLOAT_EQ(r.mc.root.getAttribute(1), 0.5f); } },
        { "k.set(\"automationID\", \"A1\"); k.setControlCallback(own);", 4.0f, {},
          [](Rig& r) { EXPECT_FLOAT_EQ(r.mc.getCustomAutomationSlots().getCustomAutomationData(0)->getLastValue(), 4.0f); } },
        { "k.setControlCallback(own); k.set(\"processorId\", \"GlobalCable\"); k.set(\"parameterId\", \"c1\");", 0.75f, { "own 0.75" },
          [](Rig& r) { EXPECT_DOUBLE_EQ(cableOf(r.mc, "c1")->getLastValue(), 0.0); } },
        { "k.set(\"processorId\", \"GlobalCable\"); k.set(\"parameterId\", \"c1\");", 0.75f, {},
          [](Rig& r) { EXPECT_DOUBLE_EQ(cableOf(r.mc, "c1")->getLastValue(), 0.75); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setup);
        Rig rig(c.setup);
        EXPECT_EQ(rig.send(c.value), c.log);

        // The first row has no check, and calling an empty std::function would throw.
        if (c.check)
            c.check(rig);
    }
}

TEST(ComponentConnections, ModuleParametersReadBack)
{
    Rig rig("");
    rig.mc.root.setBypassed(true);
    auto* k = rig.ui.component("K1");
    rig.ui.run("k.set(\"processorId\", \"Root\")");

    struct Case
    {
        const char* parameter;
        int index;
        double value;
    };

    // Choosing a parameter pulls the module's present value into the knob. The root is bypassed,
    // so "Bypass" reads 1.0 and "Enabled" 0.0. These two have the special indexes -3 and -4; an
    // unknown name gives -1 and leaves the value at 0.0.
    for (const auto& c : { Case { "Bypass", -3, 1.0 }, Case { "Enabled", -4, 0.0 }, Case { "Gain", 0, (double) rig.mc.root.getAttribute(0) },
                           Case { "NoSuchParameter", -1, 0.0 } })
    {
        SCOPED_TRACE(c.parameter);
        // Wipes what the row before has read, such as the 1.0 from "Bypass".
        k->setValue(0.0);
        rig.ui.run("k.set(\"parameterId\", \"" + juce::String(c.parameter) + "\")");
        EXPECT_EQ(k->getConnectedParameterIndex(), c.index);
        EXPECT_DOUBLE_EQ((double) k->getValue(), c.value);
    }

    // A blank module id clears the module and the parameter.
    rig.ui.run("k.set(\"parameterId\", \"Bypass\")");
    rig.ui.run("k.set(\"processorId\", \" \")");
    EXPECT_EQ(k->getConnectedProcessor(), nullptr);
    EXPECT_FALSE(k->getPropertyValueTree().hasProperty("parameterId"));
    EXPECT_FALSE(k->isConnectedToProcessor());
}

// A cable counts its targets. Moving processorId from "GlobalCable" to a module must take the knob
// off the cable again, which shows as the count going from 1 to 0.
TEST(ComponentConnections, ACableConnectionEndsWhenAModuleIsChosen)
{
    Rig rig("k.set(\"processorId\", \"GlobalCable\"); k.set(\"parameterId\", \"c2\");");
    auto* cable = cableOf(rig.mc, "c2");
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->getNumTargets(), 1);
    EXPECT_TRUE(rig.ui.component("K1")->isConnectedToGlobalCable());

    rig.ui.run("k.set(\"processorId\", \"Root\")");
    EXPECT_EQ(cable->getNumTargets(), 0);
    EXPECT_FALSE(rig.ui.component("K1")->isConnectedToGlobalCable());
}

TEST(ComponentConnections, LinkingIsOneWayAndCopiesTheRange)
{
    // The restore after onInit sets B to its default; the link is made afterwards.
    Rig rig("const a = Content.addKnob(\"A\"); const b = Content.addKnob(\"B\");\n"
            "b.set(\"min\", -5); b.set(\"max\", 5);\n");
    rig.ui.run("b.setValue(2)");
    // From here a follows b: it takes b's value of 2 at once and 3 when b changes, but setting a
    // to -1 leaves b at 3.
    rig.ui.run("a.set(\"linkedTo\", \"B\")");

    auto* a = rig.ui.component("A");
    auto* b = rig.ui.component("B");

    EXPECT_EQ((double) a->getScriptObjectProperty(Content::ScriptComponent::min), -5.0);
    EXPECT_EQ((double) a->getScriptObjectProperty(Content::ScriptComponent::max), 5.0);
    EXPECT_FALSE((bool) a->getScriptObjectProperty(Content::ScriptComponent::saveInPreset));
    EXPECT_TRUE(a->isPropertyDeactivated("min"));
    EXPECT_DOUBLE_EQ((double) a->getValue(), 2.0);

    rig.ui.run("b.setValue(3)");
    EXPECT_DOUBLE_EQ((double) a->getValue(), 3.0);
    rig.ui.run("a.setValue(-1)");
    EXPECT_DOUBLE_EQ((double) b->getValue(), 3.0);

    // Unlinking frees the properties but keeps the value: a stays at -1 while b goes to 4.
    rig.ui.run("a.set(\"linkedTo\", \"\")");
    EXPECT_FALSE(a->isPropertyDeactivated("min"));
    EXPECT_FALSE(a->isPropertyDeactivated("isPluginParameter"));
    rig.ui.run("b.setValue(4)");
    EXPECT_DOUBLE_EQ((double) a->getValue(), -1.0);
}

TEST(ComponentConnections, LinksThatCloseALoopAreRefused)
{
    struct Case
    {
        const char* links;
        const char* refused;
    };

    // The refused component is the one whose call would close the ring. In the third row A to B
    // and B to C are made, then C to A is refused because A already leads to C.
    const Case cases[] = {
        { "a.set(\"linkedTo\", \"A\");", "A" },
        { "a.set(\"linkedTo\", \"B\"); b.set(\"linkedTo\", \"A\");", "B" },
        { "a.set(\"linkedTo\", \"B\"); b.set(\"linkedTo\", \"C\"); c.set(\"linkedTo\", \"A\");", "C" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.links);
        // Has to exist before the Rig, since the refusal is reported while the Rig compiles its
        // script.
        ScopedScriptErrorCollector errors;
        Rig rig("const a = Content.addKnob(\"A\"); const b = Content.addKnob(\"B\"); const c = Content.addKnob(\"C\");\n"
                + juce::String(c.links));

        auto* refused = rig.ui.component(c.refused);
        EXPECT_EQ(refused->getLinkedTarget(), nullptr);
        EXPECT_FALSE(refused->isPropertyDeactivated("min"));

        // Values still flow along the links that were made, and nothing recurses.
        for (auto* name : { "A", "B", "C" })
            rig.ui.component(name)->setValue(0.5);

        EXPECT_DOUBLE_EQ((double) rig.ui.component("A")->getValue(), 0.5);
        EXPECT_TRUE(errors.messages.joinIntoString("\n").contains("would close a loop of links"));
    }
}

TEST(ComponentConnections, AnAutomationSlotDrivesTheValueWithoutACallback)
{
    Rig rig("k.set(\"automationID\", \"A1\");");
    auto slot = rig.mc.getCustomAutomationSlots().getCustomAutomationData(0);
    slot->call(6.0f);
    mivo::test::pumpUntil([&] { return (double) rig.ui.component("K1")->getValue() == 6.0; });
    EXPECT_DOUBLE_EQ((double) rig.ui.component("K1")->getValue(), 6.0);
    // No job is waiting, because the slot sets the value without queueing a control callback.
    EXPECT_EQ(rig.ui.runJobs(), 0);

    ScopedScriptErrorCollector errors;
    // An unknown id also ends the connection to A1 instead of leaving the old slot in place.
    rig.ui.run("k.set(\"automationID\", \"Missing\")");
    EXPECT_EQ(rig.ui.component("K1")->getCustomAutomation(), nullptr);
    EXPECT_TRUE(errors.messages.contains("Automation ID Missing wasn't found"));
}

TEST(ComponentConnections, AnAutomationIdNamedBeforeTheSlotsExistConnectsWhenTheyArrive)
{
    // A Rig won't do here, because it installs its slots before the script compiles.
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\"); k.set(\"max\", 10); k.set(\"automationID\", \"Late\");"
                           "const o = Content.addKnob(\"Other\"); o.set(\"automationID\", \"Late\"); o.set(\"automationID\", \"\");")
                    .wasOk());
    EXPECT_EQ(ui.component("K")->getCustomAutomation(), nullptr);

    mc.getCustomAutomationSlots().setCustomAutomationFromJSON(&mc, juce::JSON::parse(R"([{"ID":"Late","min":0,"max":10,"connections":[]}])"));

    auto slot = ui.component("K")->getCustomAutomation();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->getId(), "Late");
    EXPECT_EQ(ui.component("Other")->getCustomAutomation(), nullptr); // its id was cleared meanwhile
    // Both knobs have stopped waiting for the slot list: K because it found its slot, Other
    // because its id was cleared.
    EXPECT_EQ(mc.getCustomAutomationSlots().listInstalledBroadcaster.getNumListeners(), 0);

    slot->call(3.0f);
    mivo::test::pumpUntil([&] { return (double) ui.component("K")->getValue() == 3.0; });
    EXPECT_DOUBLE_EQ((double) ui.component("K")->getValue(), 3.0);
}
