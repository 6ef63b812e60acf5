/*
 * Restores saved control states into small compiled interfaces and checks which values, callbacks,
 * linked components and panel paints result. Each case compiles a script, builds a "Content" tree
 * of stored controls, restores it, and then reads the script's log or the components. The calling
 * thread decides how callbacks run: on the message thread they are queued until runJobs(), on
 * another thread they run inside the restore, so those cases expect runJobs() to find none. Stored
 * numbers are mostly exact in binary, such as 0.125, so passing through a float leaves them equal
 * to what was stored.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "tests/common/TestHelpers.h"

#include "controller/KillStateHandler.h"

#include <cmath>
#include <functional>
#include <string>
#include <thread>

using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;
using mivo::test::storedControl;

namespace
{

/** Makes the calling thread the controller's sample loading thread while it lives. */
struct LoadingThread : public mivo::MainController::KillStateHandler::WorkerQueue
{
    explicit LoadingThread(mivo::MainController& c) : mc(c)
    {
        // Members are initialised before this body runs, so id already holds the constructing
        // thread when the controller receives the pointer. The object therefore has to be created
        // on the very thread it stands for.
        mc.getKillStateHandler().setWorkerQueue(mivo::MainController::KillStateHandler::SampleLoadingThread, this);
    }

    // Clears the registration so that the controller does not keep a pointer to a destroyed
    // object; the controller must outlive this one, as mc is only a reference.
    ~LoadingThread() override { mc.getKillStateHandler().setWorkerQueue(mivo::MainController::KillStateHandler::SampleLoadingThread, nullptr); }

    juce::Thread::ThreadID getWorkerThreadId() const override { return id; }
    // Functions deferred to this queue are dropped, never run: only the thread id matters here.
    void addDeferredFunction(mivo::Processor*, const mivo::SafeFunctionCall::Function&) override {}

    mivo::MainController& mc;
    // Taken once at construction; getWorkerThreadId() may then be asked from other threads and
    // still names the loader.
    const juce::Thread::ThreadID id = juce::Thread::getCurrentThreadId();
};

// Counts the change messages that arrive, not the setValue() calls, so several sets covered by one
// pending message add one.
struct ChangeCounter : public mivo::SafeChangeListener
{
    void changeListenerCallback(mivo::SafeChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST(RestorePasses, EveryCallbackSeesEveryRestoredValueAndTheValueItWasGiven)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("var log = [];\n"
                           "const a = Content.addKnob(\"A\");\n"
                           "const b = Content.addKnob(\"B\");\n"
                           "const o = Content.addKnob(\"O\");\n"
                           "const l = Content.addLabel(\"L\"); l.set(\"saveInPreset\", true);\n",
                           "function onControl(component, value) {\n"
                           "  var shown = component == o ? value.x : value;\n"
                           "  log.push(component.getId() + \" \" + shown + \" \" + a.getValue() + \" \" + b.getValue() + \" \" + l.getValue());\n"
                           "  if (component == o) { value.touched = 1; log.push(\"O keeps \" + (o.getValue().touched == undefined)); }\n"
                           "}")
                    .wasOk());
    // Work the compile left queued has to run before the log is cleared, or its entries would mix
    // with those of the restore.
    ui.runJobs();
    ui.run("log.clear()");
    // B must still go through the shared onControl, otherwise its expected line would be missing
    // from the log.
    ASSERT_FALSE(ui.component("B")->hasCustomControlCallback());

    juce::ValueTree state("Content");
    state.addChild(storedControl("ScriptSlider", "A", 0.25), -1, nullptr);
    // The number is stored as a text here on purpose, and O's object as a text behind a JSON
    // prefix, to cover the conversions.
    state.addChild(storedControl("ScriptSlider", "B", "0.75"), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "O", "JSON{\"x\": 2}"), -1, nullptr);
    state.addChild(storedControl("ScriptLabel", "L", 7), -1, nullptr);
    ui.content().restoreControlValues(state);
    // The restore ran on the message thread, so the log stays empty until the queued callbacks are
    // run here.
    ui.runJobs();

    // Every value is in place before the first callback; a text holding a number arrives as the
    // number, a number stored for a label as its text, and the callback's object is its own copy.
    juce::StringArray log;

    for (auto& e : *ui.global("log").getArray())
        log.add(e.toString());

    // "O keeps 1" is the script's true for touched being undefined: writing to the object given
    // did not reach the one O holds. L's line shows both forms of its value, 7.0 as given and 7 as
    // the label holds it.
    EXPECT_EQ(log.joinIntoString(" | "), juce::StringArray({ "A 0.25 0.25 0.75 7", "B 0.75 0.25 0.75 7", "O 2 0.25 0.75 7", "O keeps 1",
                                       "L 7.0 0.25 0.75 7" })
                                              .joinIntoString(" | "));
    EXPECT_EQ((int) ui.component("O")->getValue()["x"], 2);
}

TEST(RestorePasses, AChangedValueBetweenThePassesIsSetBackBeforeItsCallback)
{
    InterfaceController mc;
    TestInterface ui(&mc);

    // A's callback moves B; B's own callback must still see the restored value. Off the message
    // thread, as on the loading thread, the callbacks run in the restore.
    ASSERT_TRUE(ui.compile("var seen = [];\n"
                           "const a = Content.addKnob(\"A\");\n"
                           "const b = Content.addKnob(\"B\");\n",
                           "function onControl(component, value) {\n"
                           "  if (component == a) b.setValue(0.9);\n"
                           "  else seen.push(value + \" \" + b.getValue());\n"
                           "}")
                    .wasOk());
    ui.runJobs();

    juce::ValueTree state("Content");
    state.addChild(storedControl("ScriptSlider", "A", 0.5), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "B", 0.125), -1, nullptr);

    // The second round starts with B already at 0.125, so the value put in place equals the old
    // one; A's callback still moves B to 0.9 and it must be set back again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // Emptied each round, so that exactly one entry, from B's callback, is expected below.
        ui.run("seen = []");
        std::thread loader([&] { ui.content().restoreControlValues(state); });
        loader.join();
        // No job left over shows that the callbacks ran inside the restore, where A's change to B
        // falls between the passes.
        EXPECT_EQ(ui.runJobs(), 0);
        ASSERT_EQ(ui.global("seen").size(), 1);
        // The first number is the value given, the second what B holds. Had A's change stayed, the
        // entry would read "0.125 0.9".
        EXPECT_EQ(ui.global("seen")[0].toString(), "0.125 0.125");
        EXPECT_DOUBLE_EQ((double) ui.component("B")->getValue(), 0.125);
    }
}

// A's callback changes routes only for values above 0.2: a call with A at 0 leaves them alone,
// while the restored 0.25 triggers all three changes.
TEST(RestorePasses, ARouteThatACallbackGivesALaterControlIsTakenInTheSameRestore)
{
    InterfaceController mc;
    TestInterface ui(&mc);

    // A's callback in the restore gives B its own callback, leaves C out of presets and gives D
    // a macro: each later control takes its new route, as a control set on its own would.
    ASSERT_TRUE(ui.compile("var log = [];\n"
                           "const a = Content.addKnob(\"A\");\n"
                           "const b = Content.addKnob(\"B\");\n"
                           "const c = Content.addKnob(\"C\");\n"
                           "const d = Content.addKnob(\"D\");\n"
                           "const e = Content.addKnob(\"E\");\n"
                           "inline function own(component, value) { log.push(\"own \" + component.getId() + \" \" + value); }\n",
                           "function onControl(component, value) {\n"
                           "  log.push(component.getId() + \" \" + value);\n"
                           "  if (component == a && value > 0.2) {\n"
                           "    b.setControlCallback(own);\n"
                           "    c.set(\"saveInPreset\", false);\n"
                           "    d.set(\"macroControl\", \"Macro 1\");\n"
                           "  }\n"
                           "}")
                    .wasOk());
    ui.runJobs();
    ui.run("log.clear()");
    // Confirms that the route has not changed yet, so B's own callback can only come from A's
    // callback during the restore.
    ASSERT_FALSE(ui.component("B")->hasCustomControlCallback());

    juce::ValueTree state("Content");
    state.addChild(storedControl("ScriptSlider", "A", 0.25), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "B", 0.5), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "C", 0.75), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "D", 0.125), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "E", 0.375), -1, nullptr);

    std::thread loader([&] { ui.content().restoreControlValues(state); });
    loader.join();
    EXPECT_EQ(ui.runJobs(), 0);

    juce::StringArray log;

    for (auto& entry : *ui.global("log").getArray())
        log.add(entry.toString());

    // D now drives its macro instead of calling back; E still calls back.
    EXPECT_EQ(log.joinIntoString(" | "), "A 0.25 | own B 0.5 | E 0.375");
    // The index counts from zero, so "Macro 1" reads as 0.
    EXPECT_EQ(ui.component("D")->getConnectedMacroIndex(), 0);

    // Every value was in place before the first callback, C's too.
    EXPECT_DOUBLE_EQ((double) ui.component("C")->getValue(), 0.75);
}

TEST(RestorePasses, TheSameNumberAgainStillReachesLinkedComponentsAndTheWidgets)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const a = Content.addKnob(\"A\");\n"
                           "const f = Content.addKnob(\"F\"); f.set(\"linkedTo\", \"A\");\n")
                    .wasOk());
    ui.runJobs();

    auto* a = ui.component("A");
    auto* follower = ui.component("F");
    ChangeCounter widgets;
    // Added before the first setValue(), so the count covers every message from here on.
    a->addChangeListener(&widgets);

    a->setValue(0.5);
    EXPECT_DOUBLE_EQ((double) follower->getValue(), 0.5);

    // With a follower the same number is passed on, although a change is still on its way.
    follower->setValue(0.2);
    // The message from the first 0.5 has not been delivered yet. This is the state in which a
    // repeated number could be skipped, and the follower, moved to 0.2, would then stay there.
    ASSERT_TRUE(a->isChangeMessagePending());
    a->setValue(0.5);
    EXPECT_DOUBLE_EQ((double) follower->getValue(), 0.5);

    mivo::test::pumpMessages(50);
    // Both sets of 0.5 came before the pump and share one message.
    EXPECT_EQ(widgets.count, 1);

    // Once the widgets had the change, the same number tells them again.
    a->setValue(0.5);
    EXPECT_TRUE(a->isChangeMessagePending());
    mivo::test::pumpMessages(50);
    EXPECT_EQ(widgets.count, 2);

    // Without a follower, a number set again while the change is on its way adds nothing; a
    // different number or a text still lands.
    follower->set("linkedTo", "");
    a->setValue(0.75);
    a->setValue(0.75);
    // Negative and positive zero compare equal, so a plain == would take the second for a repeat.
    // The sign bit is what tells whether each one landed.
    a->setValue(-0.0);
    EXPECT_TRUE(std::signbit((double) a->getValue()));
    a->setValue(0.0);
    EXPECT_FALSE(std::signbit((double) a->getValue()));
    a->setValue("text");
    EXPECT_EQ(a->getValue().toString(), "text");
    mivo::test::pumpMessages(50);
    // Five sets since the last pump, 0.75 twice, both zeros and the text, raise the count by one,
    // from 2 to 3.
    EXPECT_EQ(widgets.count, 3);
    // The counter is declared after ui and so destroyed before it; it is taken off while both
    // still exist.
    a->removeChangeListener(&widgets);
}

// Runs the same stored states through three restore routes and expects the same converted values
// from each.
TEST(RestorePasses, StatesRestoredAloneConvertTheirValuesAsTheControlPassDoes)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\"); k.set(\"style\", \"Range\");\n"
                           "const l = Content.addLabel(\"L\"); l.set(\"saveInPreset\", true);\n"
                           "const o = Content.addKnob(\"O\");\n")
                    .wasOk());

    // The value is a text, while the range ends are numbers in properties of their own beside it.
    auto knob = storedControl("ScriptSlider", "K", "0.5");
    knob.setProperty("rangeMin", 0.25, nullptr);
    knob.setProperty("rangeMax", 0.75, nullptr);

    juce::ValueTree state("Content");
    state.addChild(knob, -1, nullptr);
    state.addChild(storedControl("ScriptLabel", "L", 3.5), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "O", "JSON[1, 2]"), -1, nullptr);

    struct Case
    {
        const char* what;
        std::function<void()> restore;
    };

    // The last route gets the knob's own node rather than the whole tree, so it can reach K alone.
    const Case cases[] = {
        { "state alone", [&] { ui.content().restoreFromValueTree(state); } },
        { "with the control pass", [&] { ui.content().restoreControlValues(state); } },
        { "one component", [&] { ui.component("K")->restoreFromValueTree(knob); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting values differ from the stored ones, so a route that restores nothing cannot
        // pass on what the round before left.
        ui.component("K")->setValue(0.0);
        ui.component("L")->setValue("old");
        ui.component("O")->setValue(0.0);
        c.restore();

        // Checks the type as well as the number, since a text "0.5" would also convert to 0.5 in
        // the next comparison.
        EXPECT_TRUE(ui.component("K")->getValue().isDouble());
        EXPECT_DOUBLE_EQ((double) ui.component("K")->getValue(), 0.5);
        const auto exported = ui.component("K")->exportAsValueTree();
        EXPECT_DOUBLE_EQ((double) exported["rangeMin"], 0.25);
        EXPECT_DOUBLE_EQ((double) exported["rangeMax"], 0.75);

        // Compared as std::string because == on two char pointers compares addresses. In the
        // left-out case L and O keep "old" and 0.0.
        if (std::string(c.what) != "one component")
        {
            EXPECT_EQ(ui.component("L")->getValue().toString(), "3.5");
            EXPECT_TRUE(ui.component("O")->getValue().isArray());
            EXPECT_EQ(ui.component("O")->getValue().size(), 2);
        }
    }
}

// A control whose id matches but whose type is empty or absent is left alone, whereas one without
// a matching state goes to its default. With a state for "8" only, component "7" ends at 0.
TEST(RestorePasses, IdsAndTypesThatAreNotTextsAreReadAsTheirTexts)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"7\");\nconst a = Content.addKnob(\"A\");\n").wasOk());

    struct Case
    {
        const char* what;
        juce::var id, type;
        double expected; // 0.625 restored, 0.125 left as it was, 0 the default for no state
    };

    const Case cases[] = {
        { "text id and type", "7", "ScriptSlider", 0.625 },
        { "number id", 7, "ScriptSlider", 0.625 },
        { "another id", "8", "ScriptSlider", 0.0 },
        { "number type", "7", 1, 0.625 },
        { "empty type", "7", juce::String(), 0.125 },
        { "no type", "7", juce::var(), 0.125 },
    };

    // The state in its usual place, and behind another one, where it is found by the index.
    for (const bool inOrder : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(c.what) + (inOrder ? " in order" : " out of order"));

            juce::ValueTree control("Control");

            // A void type stands for a node without the property, which differs from a property
            // that is present but empty.
            if (! c.type.isVoid())
                control.setProperty("type", c.type, nullptr);

            control.setProperty("id", c.id, nullptr);
            control.setProperty("value", 0.625, nullptr);

            juce::ValueTree state("Content");
            state.addChild(control, -1, nullptr);
            // Index -1 appends A behind the other state, 0 inserts it in front. In the second
            // arrangement component "7" comes first in the interface but its state is second.
            state.addChild(storedControl("ScriptSlider", "A", 0.5), inOrder ? -1 : 0, nullptr);

            // 0.125 is neither the stored 0.625 nor the default 0, so restored, left alone and
            // reset can be told apart.
            ui.component("7")->setValue(0.125);
            ui.content().restoreFromValueTree(state);
            EXPECT_DOUBLE_EQ((double) ui.component("7")->getValue(), c.expected);
            // A is restored in every case: a neighbour that is skipped or unmatched does not
            // disturb it.
            EXPECT_DOUBLE_EQ((double) ui.component("A")->getValue(), 0.5);
        }
    }
}

TEST(RestorePasses, AStateWithoutARangeGivesARangeSliderTheRangeOfNone)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\"); k.set(\"style\", \"Range\");\n").wasOk());

    auto ranged = storedControl("ScriptSlider", "K", 0.5);
    ranged.setProperty("rangeMin", 0.25, nullptr);
    ranged.setProperty("rangeMax", 0.75, nullptr);

    // A ValueTree node can have only one parent, so a copy is added; ranged is used again for the
    // second route.
    const auto stateOf = [](const juce::ValueTree& control) {
        juce::ValueTree state("Content");
        state.addChild(control.createCopy(), -1, nullptr);
        return state;
    };

    struct Case
    {
        const char* what;
        std::function<void(const juce::ValueTree&)> restore;
    };

    const Case cases[] = {
        { "with the control pass", [&](const juce::ValueTree& state) { ui.content().restoreControlValues(state); } },
        { "state alone", [&](const juce::ValueTree& state) { ui.content().restoreFromValueTree(state); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Moves the range away from 0..1 first, otherwise the return to it below would prove
        // nothing.
        c.restore(stateOf(ranged));
        EXPECT_DOUBLE_EQ((double) ui.component("K")->exportAsValueTree()["rangeMin"], 0.25);

        // Type, id and value alone: the range goes back to 0..1.
        c.restore(stateOf(storedControl("ScriptSlider", "K", 0.5)));
        const auto exported = ui.component("K")->exportAsValueTree();
        EXPECT_DOUBLE_EQ((double) exported["rangeMin"], 0.0);
        EXPECT_DOUBLE_EQ((double) exported["rangeMax"], 1.0);
    }
}

// The callbacks make four repaint requests, P from A, B and C and Q from B, which must end as two
// paints.
TEST(RestorePasses, PanelsRepaintedByTheCallbacksOfOneRestorePaintOnceAfterThem)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("var paintsP = 0; var paintsQ = 0; var log = [];\n"
                           "const p = Content.addPanel(\"P\", 0, 0); p.setPaintRoutine(function(g) { paintsP++; log.push(\"paint P\"); });\n"
                           "const q = Content.addPanel(\"Q\", 0, 0); q.setPaintRoutine(function(g) { paintsQ++; log.push(\"paint Q\"); });\n"
                           "const a = Content.addKnob(\"A\"); const b = Content.addKnob(\"B\"); const c = Content.addKnob(\"C\");\n",
                           "function onControl(component, value) {\n"
                           "  log.push(component.getId());\n"
                           "  if (component == b) q.repaint();\n"
                           "  if (component == a || component == b || component == c) p.repaint();\n"
                           "}")
                    .wasOk());

    // The first paints queue more work of their own.
    while (ui.runJobs() > 0)
        ;

    // The first paints have raised the counters and filled the log, so both start afresh for the
    // restore.
    ui.run("paintsP = 0; paintsQ = 0; log = [];");

    juce::ValueTree state("Content");
    state.addChild(storedControl("ScriptSlider", "A", 0.1), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "B", 0.2), -1, nullptr);
    state.addChild(storedControl("ScriptSlider", "C", 0.3), -1, nullptr);

    // On the loading thread the callbacks run in the restore; each panel is asked once, P
    // before Q as A asked for P before B asked for Q.
    std::thread loader([&] {
        // Created inside the thread's function so that it records the loader's id, and gone again
        // before the thread ends.
        LoadingThread asLoader(mc);
        ui.content().restoreControlValues(state);
    });
    loader.join();
    // Checked before running them: the four requests are already merged when the restore returns,
    // not while the jobs run.
    ASSERT_EQ(ui.jobs.size(), 2u);
    EXPECT_EQ(ui.runJobs(), 2);

    juce::StringArray log;

    for (auto& e : *ui.global("log").getArray())
        log.add(e.toString());

    // The panels (P and Q) take part in the restore too: only the knobs call back here.
    log.removeString("P");
    log.removeString("Q");
    EXPECT_EQ(log.joinIntoString(" "), "A B C paint P paint Q");
    EXPECT_EQ((int) ui.global("paintsP"), 1);
    EXPECT_EQ((int) ui.global("paintsQ"), 1);

    // Outside a restore every request is its own paint.
    ui.run("paintsP = 0;");
    std::thread single([&] {
        LoadingThread asLoader(mc);

        // The same value is set three times, and each call still reaches onControl and asks P to
        // repaint. With no restore around them the requests stay apart, giving three jobs and
        // three paints.
        for (int i = 0; i < 3; ++i)
            ui.setControlValue(ui.content().getComponentIndex(juce::Identifier("A")), 0.5f);
    });
    single.join();
    EXPECT_EQ(ui.runJobs(), 3);
    EXPECT_EQ((int) ui.global("paintsP"), 3);
}
