/*
 * Checks the selection that an interface editor works on: which components it holds, how edits are
 * applied and undone, and how a component learns from a node parameter. The tests compile one
 * shared script into a TestInterface and fetch its components by name. Selection changes and
 * property edits are reported to listeners bound to a processor, while a finished learn is
 * announced through learnBroadcaster. The selection is ordered, and that order also governs the
 * edits and their undo.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/processor/ScriptComponentEditSelection.h"

#include <cmath>

using mivo::ScriptComponentEditListener;
using mivo::ScriptComponentEditSelection;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
// The tests depend on these details: Child lies inside P, K and Box start at x = 200 and 300,
// which an undo must restore, and K has its own control callback, which learning must remove.
const char* editScript = "const P = Content.addPanel(\"P\", 0, 0);\n"
                         "const Child = Content.addPanel(\"Child\", 5, 5);\n"
                         "Child.set(\"parentComponent\", \"P\");\n"
                         "const K = Content.addKnob(\"K\", 200, 0);\n"
                         "const Box = Content.addComboBox(\"Box\", 300, 0);\n"
                         "inline function onK(c, v) {}\n"
                         "K.setControlCallback(onK);\n";

// Takes over the base constructor, whose argument is the processor to listen to.
struct RecordingEditListener : public ScriptComponentEditListener
{
    using ScriptComponentEditListener::ScriptComponentEditListener;

    void scriptComponentSelectionChanged() override { ++selectionChanges; }

    void scriptComponentPropertyChanged(ScriptComponent* c, const juce::Identifier& id, const juce::var& v) override
    {
        // Gives entries such as K.x=42, so order and number of the notifications can be checked as
        // one string.
        properties.add(c->getName().toString() + "." + id.toString() + "=" + v.toString());
    }

    int selectionChanges = 0;
    juce::StringArray properties;
};

// Weakly referenceable because the broadcaster takes it as a listener target.
struct LearnEnds
{
    Content::ScriptComponent* last = nullptr;
    int count = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LearnEnds)
};

juce::StringArray namesOf(const ScriptComponentEditSelection& s)
{
    juce::StringArray names;

    for (int i = 0; i < s.getNumSelected(); ++i)
        names.add(s.getSelected(i)->getName().toString());

    return names;
}
} // namespace

TEST(ScriptComponentEditSelection, SelectingFollowsTheParentRules)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(editScript).wasOk());

    ScriptComponentEditSelection selection;
    RecordingEditListener listener(&ui), other(nullptr);
    selection.addEditListener(&listener);
    selection.addEditListener(&other);

    struct Step
    {
        const char* add;
        const char* expected;
    };

    // A selected panel carries its children: adding a child changes nothing, adding the panel
    // removes its selected children.
    const Step steps[] = { { "Child", "Child" }, { "K", "Child,K" }, { "P", "K,P" }, { "Child", "K,P" }, { "K", "K,P" } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.add);
        selection.addToSelection(ui.component(s.add));
        EXPECT_EQ(namesOf(selection).joinIntoString(","), s.expected);
    }

    EXPECT_EQ(selection.getCurrentProcessor(), &ui);
    EXPECT_EQ(listener.selectionChanges, 3);
    EXPECT_EQ(other.selectionChanges, 0); // a listener of another processor hears nothing

    // The same list again sends nothing; another list replaces the selection.
    juce::ReferenceCountedArray<Content::ScriptComponent> same;
    // Repeats the present order K,P. The order is part of the comparison, which is why the swap
    // below counts as a new selection.
    same.add(ui.component("K"));
    same.add(ui.component("P"));
    selection.setSelection(same);
    EXPECT_EQ(listener.selectionChanges, 3);
    same.swap(0, 1);
    selection.setSelection(same);
    EXPECT_EQ(namesOf(selection).joinIntoString(","), "P,K");
    EXPECT_EQ(listener.selectionChanges, 4);

    selection.setSelection(ui.component("Box"));
    EXPECT_EQ(namesOf(selection).joinIntoString(","), "Box");
    selection.setSelection(nullptr);
    EXPECT_EQ(selection.getNumSelected(), 0);
    // Selecting Box and clearing with a null component add one notification each to the four
    // before.
    EXPECT_EQ(listener.selectionChanges, 6);
}

TEST(ScriptComponentEditSelection, PropertyEditsAreUndoableAndStopAtAGoneComponent)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(editScript).wasOk());

    ScriptComponentEditSelection selection;
    RecordingEditListener listener(&ui);
    selection.addEditListener(&listener);
    selection.addToSelection(ui.component("K"));
    selection.addToSelection(ui.component("Box"));

    ASSERT_TRUE(selection.setPropertyOfSelection("x", 42));
    EXPECT_EQ((int) ui.component("K")->getPropertyValue("x"), 42);
    EXPECT_EQ((int) ui.component("Box")->getPropertyValue("x"), 42);
    // Listeners hear of each component twice per edit, in two passes that both follow the
    // selection order.
    EXPECT_EQ(listener.properties.joinIntoString(","), "K.x=42,Box.x=42,K.x=42,Box.x=42");

    // One step takes back the edit of both components, each to its own earlier position.
    ASSERT_TRUE(selection.getUndoManager().undo());
    EXPECT_EQ((int) ui.component("K")->getPropertyValue("x"), 200);
    EXPECT_EQ((int) ui.component("Box")->getPropertyValue("x"), 300);
    ASSERT_TRUE(selection.getUndoManager().redo());
    EXPECT_EQ((int) ui.component("K")->getPropertyValue("x"), 42);

    // A component that is gone fails the undo from there on; the ones before it are undone.
    ScriptComponentEditSelection other;
    {
        InterfaceController mc2;
        auto gone = std::make_unique<TestInterface>(&mc2);
        ASSERT_TRUE(gone->compile(editScript).wasOk());
        other.addToSelection(ui.component("K"));
        // Puts components of two processors in one selection, so that one of them can disappear
        // while the other stays alive.
        other.addToSelection(gone->component("Box"));
        ASSERT_TRUE(other.setPropertyOfSelection("y", 7));
        // The selection must let go of its components first; a reference held here would keep Box
        // alive and the undo would not meet a missing one.
        other.clearSelection(false);
        gone.reset();
    }

    // The undo manager drops a history whose undo failed.
    other.getUndoManager().undo();
    EXPECT_FALSE(other.getUndoManager().canRedo());
    EXPECT_FALSE(other.getUndoManager().canUndo());
    // K stands before Box in the selection, so its y is already back at 0 when the undo reaches
    // the missing component.
    EXPECT_EQ((int) ui.component("K")->getPropertyValue("y"), 0);
}

TEST(ScriptComponentEditSelection, ANodeParameterIsLearnedByTheTarget)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(editScript).wasOk());

    ScriptComponentEditSelection selection;
    LearnEnds ends;
    selection.learnBroadcaster.addListener(ends, [](LearnEnds& e, Content::ScriptComponent* c) { e.last = c; ++e.count; }, false);

    ScriptComponentEditSelection::LearnableParameter p;
    p.processorId = "Network1";
    p.parameterId = "Frequency";
    p.displayName = "Freq";
    p.modeName = "Frequency";
    p.value = 1000.0;
    p.minimum = 20.0;
    p.maximum = 20000.0;
    p.skew = 0.2;
    p.itemNames = { "A", "B" };

    // Without a target nothing happens.
    selection.learnFromParameter(p);
    // Also shows that adding the listener did not call it.
    EXPECT_EQ(ends.count, 0);

    auto* knob = ui.component("K");
    selection.setLearnTarget(knob);
    selection.learnFromParameter(p);

    EXPECT_EQ(knob->getPropertyValue("text").toString(), "Freq");
    EXPECT_EQ(knob->getPropertyValue("mode").toString(), "Frequency");
    EXPECT_DOUBLE_EQ((double) knob->getPropertyValue("min"), 20.0);
    EXPECT_DOUBLE_EQ((double) knob->getPropertyValue("max"), 20000.0);
    // The middle position is the value at half of the skewed range. With skew 0.2 the factor is
    // 0.5 to the power of 5 = 0.03125, so the result is 20 + 19980 * 0.03125 = 644.375.
    EXPECT_NEAR((double) knob->getPropertyValue("middlePosition"), 20.0 + 19980.0 * std::exp(std::log(0.5) / 0.2), 1.0e-6);
    EXPECT_EQ(knob->getPropertyValue("processorId").toString(), "Network1");
    EXPECT_EQ(knob->getPropertyValue("parameterId").toString(), "Frequency");
    EXPECT_DOUBLE_EQ((double) knob->getValue(), 1000.0);
    // The script gave K a callback of its own; a component that controls a parameter directly no
    // longer has one.
    EXPECT_TRUE(knob->getCustomControlCallback().isVoid() || knob->getCustomControlCallback().isUndefined());
    // A target serves for one learn and is then dropped, so the steps below have to set it again.
    EXPECT_EQ(selection.getLearnTarget(), nullptr);
    EXPECT_EQ(ends.last, knob);
    EXPECT_EQ(ends.count, 1);

    // A combo box takes the items; skew 1 leaves the middle position of a knob alone.
    auto* box = ui.component("Box");
    selection.setLearnTarget(box);
    selection.learnFromParameter(p);
    // The item names are joined by line breaks, the form in which the items property keeps its
    // list.
    EXPECT_EQ(box->getPropertyValue("items").toString(), "A\nB");

    auto* fresh = ui.component("K");
    // This is still the knob from above, with the middle position it learned there.
    const auto middle = fresh->getPropertyValue("middlePosition");
    p.skew = 1.0;
    p.maximum = 100.0;
    selection.setLearnTarget(fresh);
    selection.learnFromParameter(p);
    // Although the range now ends at 100, the old middle position stays; it is not replaced by the
    // linear middle of 60.
    EXPECT_EQ(fresh->getPropertyValue("middlePosition"), middle);
    // Knob, box and knob again; the call without a target did not count.
    EXPECT_EQ(ends.count, 3);
}
