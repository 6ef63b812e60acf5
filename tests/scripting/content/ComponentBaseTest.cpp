/*
 * Exercises what script components have in common: which properties are kept in the property tree,
 * how value changes reach the control callback, and how parents, positions, z-levels, undo and
 * debug names behave. The tests compile a small script, run further script lines against it, then
 * read the component or its tree node. A callback is not immediate: after changed(),
 * deliverChanges passes the change on, and runJobs executes it and returns the number of jobs.
 * Compiling queues restore callbacks too, so tests that count log entries deal with those first.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include <atomic>
#include <thread>

using mivo::ScopedScriptErrorCollector;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::propertyNames;
using mivo::test::TestInterface;

namespace
{
/** Counts the property-change notices a tree sends. */
struct ChangeCounter : public juce::ValueTree::Listener
{
    // A ValueTree keeps its listeners in the object they were added to, not in the shared node.
    // The struct therefore registers on its own copy and must remove itself from that same copy.
    explicit ChangeCounter(juce::ValueTree t) : tree(t) { tree.addListener(this); }
    ~ChangeCounter() override { tree.removeListener(this); }
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& id) override { changed.add(id.toString()); }

    juce::ValueTree tree;
    juce::StringArray changed;
};

const char* logScript = "var log = [];\n";
// Each callback adds one entry such as "K1 5", so the log shows which component called, with what
// value and how often.
const char* logControl = "function onControl(component, value) { log.push(component.getId() + \" \" + value); }";
} // namespace

TEST(ScriptComponent, PropertiesEqualToTheirDefaultLeaveTheTreeExceptThePosition)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K1\");").wasOk());
    auto* k = ui.component("K1");
    auto node = k->getPropertyValueTree();

    struct Case
    {
        const char* script;
        const char* property;
        // True if the node must hold the property after the script line. get must return the
        // expected value either way, from the node or from the default.
        bool inTree;
        juce::var expected;
    };

    // The cases run in order on one knob, so clearing the tooltip removes what the case before
    // stored. The 0 for x stays although it is the default, as positions are exempt. 0xFF00FF00
    // does not fit a signed 32-bit int and is expected as -16711936, while 0x55FFFFFF stays
    // positive. Colour index 4 leaves textColour at its default.
    const Case cases[] = {
        { "k.set(\"tooltip\", \"tip\")", "tooltip", true, "tip" },
        { "k.set(\"tooltip\", \"\")", "tooltip", false, "" },
        { "k.set(\"x\", 0)", "x", true, 0 },
        { "k.set(\"visible\", false)", "visible", true, false },
        { "k.set(\"visible\", true)", "visible", false, true },
        { "k.set(\"noSuchProperty\", 1)", "noSuchProperty", false, juce::var() },
        { "k.setColour(0, 0x55FFFFFF)", "bgColour", true, (juce::int64) 0x55FFFFFF },
        { "k.setColour(1, 0xFF00FF00)", "itemColour", true, (juce::int64) (int) 0xFF00FF00 },
        { "k.setColour(4, 0xFF00FF00)", "textColour", false, (juce::int64) 0xFFFFFFFF },
        { "k.setTooltip(42)", "tooltip", true, "42" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        ui.run(c.script);
        EXPECT_EQ(node.hasProperty(c.property), c.inTree);
        EXPECT_EQ(ui.run("k.get(\"" + juce::String(c.property) + "\")"), c.expected);
    }

    EXPECT_FALSE(node.hasProperty("processorId"));
    EXPECT_EQ(k->getScriptObjectProperty(Content::ScriptComponent::processorId).toString(), " ");
}

TEST(ScriptComponent, ATextIsNeverTakenForTheNumberOrBoolDefault)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const i = Content.addImage(\"I\", 0, 0);").wasOk());
    auto node = ui.component("I")->getPropertyValueTree();

    // "allowCallbacks" defaults to false; a level name converts to false as a number would.
    for (auto* level : { "Clicks Only", "All Callbacks", "No Callbacks" })
    {
        SCOPED_TRACE(level);
        ui.run("i.set(\"allowCallbacks\", \"" + juce::String(level) + "\")");
        EXPECT_TRUE(node.hasProperty("allowCallbacks"));
        EXPECT_EQ(ui.run("i.get(\"allowCallbacks\")").toString(), level);
    }

    // A real false equals the default in type as well as in value, so here the entry goes.
    ui.run("i.set(\"allowCallbacks\", false)");
    EXPECT_FALSE(node.hasProperty("allowCallbacks"));
}

TEST(ScriptComponent, SetNotifiesTheTreeOnlyAfterOnInit)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    juce::ValueTree tree = ui.content().getContentProperties();

    // The content of the next compile is new; watch the tree it will use.
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K1\"); k.set(\"text\", \"during\");").wasOk());
    auto node = ui.component("K1")->getPropertyValueTree();
    EXPECT_EQ(node["text"].toString(), "during");

    // The listener is attached after the compile, so the write of "during" is not in its list and
    // both entries below come from the later calls.
    ChangeCounter counter(node);
    ui.run("k.set(\"text\", \"after\")");
    ui.run("k.set(\"tooltip\", \"t\")");
    EXPECT_EQ(counter.changed, juce::StringArray({ "text", "tooltip" }));
}

TEST(ScriptComponent, AssignmentSyntaxSkipsDeactivatedProperties)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const b = Content.addButton(\"B1\");").wasOk());

    ui.run("b.text = \"hello\"");
    EXPECT_EQ(ui.component("B1")->getPropertyValueTree()["text"].toString(), "hello");
    EXPECT_EQ(ui.run("b.text").toString(), "hello");

    // A button hides "min" and "max": get and set reach them, the dot syntax does not.
    ui.run("b.set(\"max\", 4)");
    EXPECT_EQ((int) ui.run("b.get(\"max\")"), 4);
    ui.run("b.max = 5", false);
    EXPECT_TRUE(ui.lastRun.failed());

    const auto names = ui.run("b.getAllProperties()");
    juce::StringArray list;

    for (auto& v : *names.getArray())
        list.add(v.toString());

    EXPECT_FALSE(list.contains("max"));
    EXPECT_FALSE(list.contains("min"));
    EXPECT_TRUE(list.contains("isPluginParameter"));
    EXPECT_TRUE(list.contains("radioGroup"));
}

TEST(ScriptComponent, ChangedDeliversOneCallbackWithTheNewestValue)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(juce::String(logScript) + "const k = Content.addKnob(\"K1\"); k.setValue(3); k.changed();", logControl).wasOk());

    // During onInit changed() does nothing; the one entry is the restore of the saved knob.
    ui.deliverChanges();
    ui.runJobs();
    ASSERT_EQ(ui.global("log").size(), 1);
    EXPECT_EQ(ui.global("log")[0].toString(), "K1 0.0");
    ui.run("log.clear()");

    ui.run("k.setValue(4)");
    ui.deliverChanges();
    EXPECT_EQ(ui.runJobs(), 0); // setValue alone never calls back

    ui.run("k.changed()");
    ui.run("k.setValue(5)");
    ui.run("k.changed()");
    ui.deliverChanges();
    // Two changed() calls before the delivery merge into one job, and the value is read late: the
    // log gets "K1 5" and no entry for 4.
    EXPECT_EQ(ui.runJobs(), 1);
    ASSERT_EQ(ui.global("log").size(), 1);
    EXPECT_EQ(ui.global("log")[0].toString(), "K1 5");
}

TEST(ScriptComponent, TheFirstChangedFromTwoThreadsAtOnceDeliversOneCallback)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(juce::String(logScript) + "const k = Content.addKnob(\"K1\");\nconst other = Content.addKnob(\"K2\");", logControl).wasOk());
    ui.deliverChanges();
    ui.runJobs();
    ui.run("log.clear()");

    // A component that never sent a callback drops its script links as one that did.
    ui.component("K2")->dropScriptLinks();
    ui.component("K2")->changed();
    ui.deliverChanges();
    EXPECT_EQ(ui.runJobs(), 1);
    ui.run("log.clear()");

    // K1 has not called changed() so far, so both threads below meet its very first use.
    auto* k = ui.component("K1");
    ui.run("k.setValue(7)");

    // Each thread raises ready; the main thread waits for 2 and then sets go, so both calls to
    // changed() start as close together as possible. Without this handshake the main thread could
    // be done before the other had started.
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::thread other([&] {
        ++ready;
        while (! go.load())
            std::this_thread::yield();
        k->changed();
    });

    ++ready;
    while (ready.load() < 2)
        std::this_thread::yield();

    go = true;
    k->changed();
    // The join has to come before the jobs are counted, and before ready and go, which the thread
    // uses by reference, leave scope.
    other.join();

    ui.deliverChanges();
    EXPECT_EQ(ui.runJobs(), 1);
    ASSERT_EQ(ui.global("log").size(), 1);
    EXPECT_EQ(ui.global("log")[0].toString(), "K1 7");

    // Later changes go through the same sender as before.
    ui.run("k.changed()");
    ui.deliverChanges();
    EXPECT_EQ(ui.runJobs(), 1);
}

TEST(ScriptComponent, ControlCallbackAcceptsTwoParameterInlineFunctionsAndEmptyValues)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(juce::String(logScript) + "const k = Content.addKnob(\"K1\");\n"
                                                     "inline function own(c, v) { log.push(\"own \" + v); }\n"
                                                     "inline function one(c) { log.push(\"one\"); }\n",
                           logControl)
                    .wasOk());

    auto* k = ui.component("K1");
    ui.runJobs();
    ui.run("log.clear()");

    struct Case
    {
        const char* call;
        bool ownCallback;
    };

    // The order matters. The function with one parameter and the number 1 are refused, and true
    // there means that the callback set by the first case is still in place. 0, false and an empty
    // text clear it, so own is set again before each later clearing case to give it something to
    // remove.
    const Case cases[] = {
        { "k.setControlCallback(own)", true },
        { "k.setControlCallback(one)", true },
        { "k.setControlCallback(1)", true },
        { "k.setControlCallback(0)", false },
        { "k.setControlCallback(own)", true },
        { "k.setControlCallback(false)", false },
        { "k.setControlCallback(own)", true },
        { "k.setControlCallback(\"\")", false },
    };

    ScopedScriptErrorCollector errors;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        ui.run(c.call);
        EXPECT_EQ(k->getCustomControlCallback().isObject(), c.ownCallback);
    }

    EXPECT_TRUE(errors.messages.contains("Control Callback function must have 2 parameters: component and value"));
    EXPECT_TRUE(errors.messages.contains("Control Callback function must be a inline function"));

    ui.run("k.setControlCallback(own)");
    ui.setControlValue(0, 0.5f);
    ui.runJobs();
    // The single entry begins with "own" and not with "K1": the component's own callback takes the
    // place of onControl instead of running beside it.
    ASSERT_EQ(ui.global("log").size(), 1);
    EXPECT_EQ(ui.global("log")[0].toString(), "own 0.5");
}

TEST(ScriptComponent, ZLevelBoundsAndChildren)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K1\", 10, 20); k.setPosition(10, 20, 50, 30);\n"
                           "const b = Content.addButton(\"B1\", 5, 5); b.set(\"parentComponent\", \"K1\");\n"
                           "const c = Content.addButton(\"C1\", 1, 2); c.set(\"parentComponent\", \"B1\");\n"
                           "k.set(\"parentComponent\", \"C1\");\n")
                    .wasOk());

    auto* k = ui.component("K1");
    auto* c = ui.component("C1");

    // A component under its own child stays where it is.
    EXPECT_EQ(k->getPropertyValueTree().getParent(), ui.content().getContentProperties());
    EXPECT_EQ(ui.component("B1")->getParentScriptComponent(), k);
    // Positions add up along the parents: 10 + 5 + 1 = 16 for x and 20 + 5 + 2 = 27 for y.
    EXPECT_EQ(c->getGlobalPositionX(), 16);
    EXPECT_EQ(c->getGlobalPositionY(), 27);

    const auto children = k->getChildComponents();
    // The list goes deeper than one level: C1 is a child of B1, not of K1 itself.
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0]->getName().toString(), "B1");
    EXPECT_EQ(children[1]->getName().toString(), "C1");

    // The margin moves the origin and comes off both sides of the 50 by 30 knob. With 5 this
    // leaves 50 - 10 = 40 by 30 - 10 = 20; with 100 the size would be negative and is held at 0.
    EXPECT_EQ(ui.run("k.getLocalBounds(100)"), juce::var(juce::Array<juce::var> { 100.0, 100.0, 0.0, 0.0 }));
    EXPECT_EQ(ui.run("k.getLocalBounds(5)"), juce::var(juce::Array<juce::var> { 5.0, 5.0, 40.0, 20.0 }));

    struct Case
    {
        const char* level;
        int index;
    };

    // The level name must match exactly: lower-case "front" is unknown and gives -1, and the valid
    // name after it still works.
    for (const auto& z : { Case { "Back", 0 }, Case { "AlwaysOnTop", 3 }, Case { "front", -1 }, Case { "Default", 1 } })
    {
        ui.run("k.setZLevel(\"" + juce::String(z.level) + "\")");
        EXPECT_EQ(k->getZLevel(), z.index) << z.level;
    }

    ui.run("k.addToMacroControl(2)");
    EXPECT_EQ(k->getConnectedMacroIndex(), 2);
    EXPECT_FALSE(k->getPropertyValueTree().hasProperty("macroControl"));
}

TEST(ScriptComponent, ValuesWithUndoGoThroughTheControllersUndoManager)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // A is added ahead of K1, so a value sent to the wrong component would show up in the log
    // under its name.
    ASSERT_TRUE(ui.compile(juce::String(logScript) + "const a = Content.addKnob(\"A\"); const k = Content.addKnob(\"K1\");", logControl).wasOk());
    ui.runJobs();
    ui.run("log.clear()");

    // The new transaction separates this change from earlier ones, so a single undo takes back
    // this step alone.
    mc.getControlUndoManager()->beginNewTransaction();
    ui.run("k.setValueWithUndo(0.75)");
    ui.runJobs();
    EXPECT_DOUBLE_EQ((double) ui.component("K1")->getValue(), 0.75);

    mc.getControlUndoManager()->undo();
    ui.runJobs();
    EXPECT_DOUBLE_EQ((double) ui.component("K1")->getValue(), 0.0);
    // The undo calls back just as the change did, so the log has one entry for each direction.
    ASSERT_EQ(ui.global("log").size(), 2);
    EXPECT_EQ(ui.global("log")[0].toString(), "K1 0.75");
    EXPECT_EQ(ui.global("log")[1].toString(), "K1 0.0");
}

TEST(ScriptComponent, DebugIdentityNamesTheTypeAndTheComponent)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K1\"); const b = Content.addButton(\"B1\");"
                           "const c = Content.addComboBox(\"C1\"); const l = Content.addLabel(\"L1\");")
                    .wasOk());

    struct Case
    {
        const char* name;
        const char* type;
    };

    for (const auto& c : { Case { "K1", "ScriptSlider" }, Case { "B1", "ScriptButton" }, Case { "C1", "ScriptComboBox" }, Case { "L1", "ScriptLabel" } })
    {
        auto* sc = ui.component(c.name);
        EXPECT_EQ(sc->getObjectName().toString(), c.type);
        EXPECT_EQ(sc->getNameText(), c.name);
        EXPECT_EQ(sc->getValueText(), sc->getValue().toString());
        // The script variable is the first letter of the name in lower case: "K1" leads to
        // "k.getId()".
        EXPECT_EQ(ui.run(juce::String(c.name).substring(0, 1).toLowerCase() + ".getId()").toString(), c.name);
    }

    ui.run("k.set(\"text\", \"shown\")");
    EXPECT_EQ(ui.run("k.getId()").toString(), "K1");
    EXPECT_EQ(ui.component("L1")->getValueText(), "L1");
}

TEST(ScriptComponent, TheParentPropertyMovesTheNodeOfEveryType)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);"
                           "const k = Content.addKnob(\"K\"); const b = Content.addButton(\"B\"); const c = Content.addComboBox(\"C\");"
                           "const l = Content.addLabel(\"L\"); const q = Content.addPanel(\"Q\", 0, 0); const i = Content.addImage(\"I\", 0, 0);"
                           "const v = Content.addViewport(\"V\", 0, 0); const f = Content.addFloatingTile(\"F\", 0, 0);")
                    .wasOk());

    const auto root = ui.content().getContentProperties();
    const auto panelNode = ui.component("P")->getPropertyValueTree();

    // P is the target and so not in the list. Each component goes back to the root before the next
    // is tried, so P holds one child at a time.
    for (const char* name : { "K", "B", "C", "L", "Q", "I", "V", "F" })
    {
        SCOPED_TRACE(name);
        const auto variable = juce::String(name).toLowerCase();
        const auto node = ui.component(name)->getPropertyValueTree();

        ui.run(variable + ".set(\"parentComponent\", \"P\")");
        EXPECT_EQ(node.getParent(), panelNode);
        EXPECT_EQ(ui.run(variable + ".get(\"parentComponent\")").toString(), "P");

        // A parent that does not exist leaves the node and the property as they were.
        {
            // The block ends the collector's scope before the next script lines, which are not
            // expected to raise errors.
            ScopedScriptErrorCollector errors;
            ui.run(variable + ".set(\"parentComponent\", \"Missing\")");
            EXPECT_TRUE(errors.messages.contains("parentComponent Missing can't be found"));
        }

        EXPECT_EQ(node.getParent(), panelNode);
        EXPECT_EQ(ui.run(variable + ".get(\"parentComponent\")").toString(), "P");

        // An empty parent means the root, and as this is the default the property is removed
        // instead of being stored empty.
        ui.run(variable + ".set(\"parentComponent\", \"\")");
        EXPECT_EQ(node.getParent(), root);
        EXPECT_FALSE(node.hasProperty("parentComponent"));
    }
}
