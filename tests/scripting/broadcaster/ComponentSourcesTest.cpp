/*
 * Runs small scripts that attach a broadcaster to knobs, buttons and panels, then compares what
 * its listeners logged with an expected JSON text. Each test builds its own rig, so components and
 * broadcasters do not carry over. Attaching delivers the current state at once, so those logs are
 * read straight away, while later changes on a component are awaited with waitForLog first.
 * takeLog hands out the entries and empties the log, so each check sees only what came after the
 * one before. Where a surplus message would be the error, pumpMessages gives it time to arrive.
 */
#include "scripting/broadcaster/BroadcasterSourceRig.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/broadcaster/sources/RadioGroupListener.h"
#include "scripting/components/ScriptComponent.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// The four property numbers all differ, so a message that pairs a value with the wrong knob or
// property cannot match the expected log.
const char* const twoKnobs = R"(
const var A = Content.addKnob("A", 0, 0);
const var B = Content.addKnob("B", 0, 50);
A.set("x", 10); A.set("y", 20);
B.set("x", 30); B.set("y", 40);
)";
} // namespace

TEST(BroadcasterComponentSources, PropertyMessagesStartComponentMajorAndFollowEveryChange)
{
    BroadcasterSourceRig rig(twoKnobs);
    rig.make("bc", R"(["component", "property", "value"])");
    rig.runOk(R"(bc.addListener("", "t", rec3);)");
    EXPECT_EQ(rig.takeLog(), "[]") << "nothing to deliver before a source";

    // The listener is already there, so the attach itself delivers two components times two
    // properties, four messages. The component is the outer loop: both properties of A come before
    // those of B.
    rig.runOk(R"(bc.attachToComponentProperties(["A", "B"], ["x", "y"], "src");)");
    EXPECT_EQ(rig.takeLog(), R"([["A", "x", 10], ["A", "y", 20], ["B", "x", 30], ["B", "y", 40]])");

    rig.runOk(R"(B.set("x", 33);)");
    ASSERT_TRUE(rig.waitForLog(1));
    EXPECT_EQ(rig.takeLog(), R"([["B", "x", 33]])");

    // Each property compares with its own last value: another property taking the same value is a change.
    rig.runOk(R"(B.set("y", 33); B.set("y", 33);)");
    ASSERT_TRUE(rig.waitForLog(1));
    // waitForLog returns once the first message is there. Without this extra pumping a wrongly
    // repeated second message could arrive after the log was read and go unnoticed.
    pumpMessages(20);
    EXPECT_EQ(rig.takeLog(), R"([["B", "y", 33]])");

    // A property that leaves the tree reads as its default; a property nobody watches sends nothing.
    rig.runOk(R"(A.set("text", "new");)");
    // Takes the property out of the tree directly instead of going through set(), so the source
    // has to notice the removal itself. The change of "text" just before is not in the watched
    // list, which leaves one entry.
    rig.component("A")->getPropertyValueTree().removeProperty("y", nullptr);
    ASSERT_TRUE(rig.waitForLog(1));
    pumpMessages(20);
    // The expected value is asked from the component, so the test keeps working if the default of
    // "y" changes.
    EXPECT_EQ(rig.takeLog(), juce::String(R"([["A", "y", )") + rig.component("A")->getDefaultValueFor("y").toString() + "]]");

    // A later target hears the current state, in the same order.
    rig.runOk(R"(bc.addListener("", "t2", function(c, p, v) { log.push(["late", id(c), p]); });)");
    // Only "late" entries appear: the replay goes to the new target, and "t" does not hear the
    // state a second time.
    EXPECT_EQ(rig.takeLog(), R"([["late", "A", "x"], ["late", "A", "y"], ["late", "B", "x"], ["late", "B", "y"]])");
}

// Two outcomes are kept apart here: a property source with the wrong argument count is refused and
// not added, whereas the sources in the table are added and report their error through the
// broadcaster item.
TEST(BroadcasterComponentSources, AttachingWithTheWrongArgumentCountFailsOrRecordsTheError)
{
    BroadcasterSourceRig rig(twoKnobs);
    RecordingErrorSink errors;

    auto* two = rig.make("two", R"(["a", "b"])");
    rig.runOk(R"(two.attachToComponentProperties(["A"], ["x"], "src");)");
    EXPECT_TRUE(errors.contains("If you want to attach a broadcaster to property events, it needs three parameters (component, propertyId, value)"));
    EXPECT_EQ(two->getNumSources(), 0);

    // Value and visibility sources stay attached with their error recorded.
    struct Case
    {
        const char* code;
        const char* error;
    };

    // The first two cases fail on the count, three arguments where two are needed. The last has
    // the right count, and its one bad id is reported although "x" beside it is valid.
    const Case cases[] = {
        { "three.attachToComponentValue(\"A\", \"v\");", "If you want to attach a broadcaster to value events, it needs two parameters (component, value)" },
        { "three.attachToComponentVisibility(\"A\", \"v\");", "If you want to attach a broadcaster to visibility events, it needs two parameters (id, isVisible)" },
        { "three.attachToComponentProperties(\"A\", [\"x\", \"noSuchProperty\"], \"p\");", "Illegal property id: noSuchProperty" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        auto* three = rig.make("three", R"(["a", "b", "c"])");
        // Bound to this one broadcaster and created before the attach, so that the error is caught
        // when it is raised; waitFor allows for it coming later than the script call.
        ErrorLog itemErrors(*three);
        rig.runOk(c.code);
        EXPECT_EQ(three->getNumSources(), 1);
        EXPECT_TRUE(itemErrors.waitFor(c.error)) << itemErrors.get().joinIntoString(" | ");
    }
}

TEST(BroadcasterComponentSources, ValueSourcesReportEachComponentAndEveryChange)
{
    BroadcasterSourceRig rig(twoKnobs);
    rig.make("bc", R"(["component", "value"])");
    rig.runOk(R"(A.setValue(0.25); B.setValue(0.75); bc.addListener("", "t", rec2);)");

    // Without another source the first component's own report is delivered at once; then the
    // initial messages repeat every component's value.
    rig.runOk(R"(bc.attachToComponentValue(["A", "B"], "src");)");
    // Two components give four entries, as A and B are each reported twice. A listener on a value
    // source must therefore cope with hearing the same value again during the attach.
    EXPECT_EQ(rig.takeLog(), R"([["A", 0.25], ["B", 0.75], ["A", 0.25], ["B", 0.75]])");

    // B stood at 0.75. Both setValue and changed could report the new 0.5, yet one message is
    // expected.
    rig.runOk("B.setValue(0.5); B.changed();");
    ASSERT_TRUE(rig.waitForLog(1));
    pumpMessages(20);
    EXPECT_EQ(rig.takeLog(), R"([["B", 0.5]])") << "the same value twice is one message";
}

TEST(BroadcasterComponentSources, VisibilityFollowsTheComponentAndItsParents)
{
    // C is a child of P, so its visibility depends on both. Other belongs to neither and is hidden
    // later to show that unrelated components send nothing.
    BroadcasterSourceRig rig(R"(
const var P = Content.addPanel("P", 0, 0);
const var C = Content.addButton("C", 0, 0);
C.set("parentComponent", "P");
const var Other = Content.addKnob("Other", 0, 100);
)");
    rig.make("bc", R"(["id", "isVisible"])");
    rig.runOk(R"(bc.addListener("", "t", rec2); bc.attachToComponentVisibility("C", "src");)");
    EXPECT_EQ(rig.takeLog(), R"([["C", true]])");

    rig.runOk(R"(P.set("visible", false);)");
    ASSERT_TRUE(rig.waitForLog(1));
    EXPECT_EQ(rig.takeLog(), R"([["C", false]])") << "hiding the parent hides the child";

    // The panel comes back but the button itself is hidden: still not visible, so no change.
    rig.runOk(R"(C.set("visible", false); P.set("visible", true); Other.set("visible", false);)");
    // No message is expected, so there is nothing to wait for and a fixed time is pumped instead.
    // C is hidden before P returns; in the opposite order C would be visible in between.
    pumpMessages(50);
    EXPECT_EQ(rig.takeLog(), "[]");

    rig.runOk(R"(C.set("visible", true);)");
    ASSERT_TRUE(rig.waitForLog(1));
    EXPECT_EQ(rig.takeLog(), R"([["C", true]])");
}

TEST(BroadcasterComponentSources, RadioGroupsWorkBothWays)
{
    // The three grouped buttons take positions 0, 1 and 2. Solo stays outside the group and must
    // not shift them.
    BroadcasterSourceRig rig(R"(
const var R0 = Content.addButton("R0", 0, 0);
const var R1 = Content.addButton("R1", 0, 30);
const var R2 = Content.addButton("R2", 0, 60);
const var Solo = Content.addButton("Solo", 0, 90);
R0.set("radioGroup", 1); R1.set("radioGroup", 1); R2.set("radioGroup", 1);
)");
    RecordingErrorSink errors;

    auto* bad = rig.make("bad", "0");
    // Index 0 is refused as such, while 7 is a possible index that no button uses. The two get
    // different errors, and neither adds a source.
    rig.runOk("bad.attachToRadioGroup(0, \"g\"); bad.attachToRadioGroup(7, \"g\");");
    EXPECT_TRUE(errors.contains("illegal radio group index 0"));
    EXPECT_TRUE(errors.contains("No buttons with radio group 7 found"));
    EXPECT_EQ(bad->getNumSources(), 0);

    // With two pressed buttons the last one is the selection; a later target hears the first.
    auto* bc = rig.make("bc", "0");
    rig.runOk(R"(R1.setValue(1); R2.setValue(1); bc.attachToRadioGroup(1, "g");)");
    ASSERT_EQ(bc->getNumSources(), 1);
    // The source is reached through its concrete class because the script log cannot show what it
    // holds as initial arguments before a listener exists.
    auto* group = dynamic_cast<ScriptingObjects::ScriptBroadcaster::RadioGroupListener*>(bc->getSources().front().get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInitialArgs(0), juce::Array<juce::var>({ 2 }));
    rig.runOk(R"(bc.addListener("", "t", rec1);)");
    // The source reported 2 for R2, but this target hears 1 for R1. With a single pressed button
    // first and last coincide and the two paths give the same index.
    EXPECT_EQ(rig.takeLog(), "[[1]]");

    // A click on a button sends its position; the group follows.
    rig.runOk("R0.setValue(1); R0.changed();");
    ASSERT_TRUE(rig.waitForLog(1));
    EXPECT_EQ(rig.takeLog(), "[[0]]");
    // R1 and R2 were both pressed before, so this also shows that one click brings the group down
    // to a single pressed button.
    EXPECT_EQ(rig.json("[R0.getValue(), R1.getValue(), R2.getValue()]"), "[true, false, false]");

    // A sent index selects the button at that position.
    rig.runOk("bc.sendSyncMessage(2);");
    // Read without waiting, as a synchronous message has reached the listener by the time the
    // script call returns.
    EXPECT_EQ(rig.takeLog(), "[[2]]");
    EXPECT_EQ(rig.json("[R0.getValue(), R1.getValue(), R2.getValue()]"), "[false, false, true]");
}

TEST(BroadcasterComponentSources, ARadioGroupWithoutPressedButtonsStartsFromTheFirstDefault)
{
    // The first broadcaster has the default value 1, and that is sent as the index. The second
    // only names its argument, has no number to offer, and the group reports -1.
    const std::pair<const char*, const char*> cases[] = { { "1", "[[1]]" }, { R"(["index"])", "[[-1]]" } };

    for (const auto& [defaults, initial] : cases)
    {
        SCOPED_TRACE(defaults);
        BroadcasterSourceRig rig(R"(
const var R0 = Content.addButton("R0", 0, 0);
const var R1 = Content.addButton("R1", 0, 30);
R0.set("radioGroup", 3); R1.set("radioGroup", 3);
)");
        rig.make("bc", defaults);
        // Clearing the log after adding the listener leaves just what the attach sends, whatever
        // the listener heard when it was added.
        rig.runOk(R"(bc.addListener("", "t", rec1); log = []; bc.attachToRadioGroup(3, "g");)");
        EXPECT_EQ(rig.takeLog(), initial);
    }
}

TEST(BroadcasterComponentSources, ContextMenusAskTheStateFunctionAndDeliverEveryChoice)
{
    // The listener added below writes selected and menuState reads it, so a delivered choice moves
    // the tick. Entry 2 is the disabled one.
    BroadcasterSourceRig rig(twoKnobs + juce::String(R"(
var selected = 1;
function menuState(state, index)
{
    if (state == "active") return index == selected;
    if (state == "enabled") return index != 2;
    return "entry " + index;
}
)"));
    RecordingErrorSink errors;
    auto* wrong = rig.make("wrong", R"(["a"])");
    rig.runOk(R"(wrong.attachToContextMenu("A", menuState, ["x"], "m", false);)");
    EXPECT_TRUE(errors.contains("If you want to attach a broadcaster to context menu events, it needs to parameters (component, menuItemIndex)"));
    EXPECT_EQ(wrong->getNumSources(), 0);

    auto* bc = rig.make("bc", R"(["component", "index"])");
    rig.runOk(R"(bc.addListener("", "t", function(c, i) { log.push([id(c), i]); selected = i; });
               bc.attachToContextMenu(["A", "B"], menuState, ["One", "Two{DYNAMIC}", "Three"], "menu", true);)");
    EXPECT_TRUE(bc->isQueueEnabled());

    const auto& entries = rig.component("B")->getMouseListeners();
    ASSERT_EQ(entries.size(), 1u);
    // A reference into B's own list. It is last used before another broadcaster adds a second menu
    // to B.
    const auto& e = entries.front();
    EXPECT_EQ(e.callbackLevel, 1);
    EXPECT_EQ(e.modifiers, ScriptingObjects::BroadcasterHelpers::leftButtonFlag);
    EXPECT_EQ(e.delay, 60);
    // The items keep the raw "Two{DYNAMIC}"; the replaced wording comes from textFunction.
    EXPECT_EQ(e.itemsFunction(), juce::StringArray({ "One", "Two{DYNAMIC}", "Three" }));

    // Writes tick, enabled flag and text for each index, one past the three entries on purpose. At
    // index 3 menuState would answer enabled with "entry 3", so the expected "00;" shows that it
    // is not asked there.
    auto states = [&e] {
        juce::String s;
        for (int i = 0; i < 4; ++i)
            s << (int) (bool) e.tickedFunction(i) << (int) (bool) e.enabledFunction(i) << e.textFunction(i).toString() << ";";
        return s;
    };

    EXPECT_EQ(states(), "01entry 0;11entry 1;00entry 2;00;");

    // A choice goes to the broadcaster as (component, index); the same choice twice is two
    // messages, and every delivery refreshes the ticks.
    auto choose = [&](int index) {
        // NativeFunctionArgs keeps a pointer to the arguments, not a copy, so the array has to
        // live until the call returns.
        juce::var args[2] = { juce::var(rig.component("B")), index };
        juce::var result;
        e.listener->call(rig.processor->getScriptEngine(), juce::var::NativeFunctionArgs(juce::var(), args, 2), &result);
    };

    choose(0);
    choose(0);
    ASSERT_TRUE(rig.waitForLog(2));
    EXPECT_EQ(rig.takeLog(), R"([["B", 0], ["B", 0]])");
    // The tick has moved from entry 1 to entry 0 because the listener set selected to 0 and the
    // state function was asked again afterwards.
    EXPECT_EQ(states(), "11entry 0;01entry 1;00entry 2;00;");

    // A second menu source does not change what the components show: the first one counts.
    rig.runOk(R"(bc.attachToContextMenu("A", menuState, "Only", "second", false);)");
    ASSERT_EQ(rig.component("A")->getMouseListeners().size(), 1u);
    EXPECT_EQ(rig.component("A")->getMouseListeners().front().itemsFunction(), juce::StringArray({ "One", "Two{DYNAMIC}", "Three" }));

    auto* numbers = rig.make("numbers", R"(["component", "index"])");
    rig.runOk(R"(numbers.attachToContextMenu("B", menuState, 5, "m", false);)");
    ASSERT_EQ(numbers->getNumSources(), 1);
    EXPECT_TRUE(rig.component("B")->getMouseListeners().back().itemsFunction().isEmpty()) << "a number gives no entries";

    // Without the sources the menus are gone from the components.
    rig.runOk("numbers.removeAllSources();");
    rig.runOk("bc.removeAllSources();");
    EXPECT_TRUE(rig.component("A")->getMouseListeners().empty());
    EXPECT_TRUE(rig.component("B")->getMouseListeners().empty());
}

TEST(BroadcasterComponentSources, MouseSourcesCheckTheLevelAndRegisterTheBroadcaster)
{
    BroadcasterSourceRig rig(twoKnobs);
    RecordingErrorSink errors;
    auto* bc = rig.make("bc", R"(["component", "event"])");

    rig.runOk(R"(bc.attachToComponentMouseEvents("A", "clicks only", "m");)");
    EXPECT_TRUE(errors.contains("illegal callback level: clicks only"));
    EXPECT_EQ(bc->getNumSources(), 0);

    rig.runOk(R"(bc.attachToComponentMouseEvents(["A", "B"], "Clicks, Hover & Dragging", "m");)");
    ASSERT_EQ(bc->getNumSources(), 1);

    for (auto* name : { "A", "B" })
    {
        const auto& entries = rig.component(name)->getMouseListeners();
        ASSERT_EQ(entries.size(), 1u) << name;
        EXPECT_EQ(entries.front().callbackLevel, 4);
        EXPECT_EQ(entries.front().modifiers, ScriptingObjects::BroadcasterHelpers::rightButtonFlag);
        // The broadcaster itself is the registered listener. The cast selects the base class
        // pointer that the entry holds, so the same subobject is compared.
        EXPECT_EQ(entries.front().listener.get(), static_cast<WeakCallbackHolder::CallableObject*>(bc));
    }

    auto* one = rig.make("one", "0");
    // The level text is accepted here, which leaves the single argument as the only reason for the
    // refusal.
    rig.runOk(R"(one.attachToComponentMouseEvents("A", "All Callbacks", "m");)");
    EXPECT_TRUE(errors.contains("If you want to attach a broadcaster to mouse events, it needs two parameters (component, event)"));
    EXPECT_EQ(one->getNumSources(), 0);
}
