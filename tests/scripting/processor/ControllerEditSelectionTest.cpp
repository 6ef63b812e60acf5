/*
 * Checks the selection of script components that a controller shares among its users. A single
 * test selects a knob, recompiles, selects again and then removes the processor, reading the
 * number of selected components after each step. A listener counts the change notifications, so
 * the test also sees that emptying the selection on recompile is announced.
 */
#include "tests/scripting/processor/ScriptProcessorRig.h"

#include "scripting/content/ScriptContent.h"
#include "scripting/processor/ScriptComponentEditSelection.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
struct CountingEditListener : public ScriptComponentEditListener
{
    using ScriptComponentEditListener::ScriptComponentEditListener;

    void scriptComponentSelectionChanged() override { ++selectionChanges; }
    void scriptComponentPropertyChanged(ScriptComponent*, const juce::Identifier&, const juce::var&) override {}

    int selectionChanges = 0;
};

ScriptingApi::Content::ScriptComponent* knobOf(JavascriptMidiProcessor& p)
{
    // Looked up afresh for each selection, because a compilation replaces the interface and a knob
    // pointer kept from before it must not be used again.
    return p.getScriptingContent()->getComponentWithName("K");
}
} // namespace

TEST(ControllerEditSelection, TheControllerKeepsOneSelectionThatACompilationEmpties)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("const K = Content.addKnob(\"K\", 0, 0);")).r.wasOk());
    EXPECT_EQ(rig.mc.getEditSelection(), nullptr); // made on first use only

    auto& selection = ScriptComponentEditSelection::of(rig.mc);
    EXPECT_EQ(&ScriptComponentEditSelection::of(rig.mc), &selection);

    CountingEditListener listener(rig.processor);
    selection.addEditListener(&listener);
    selection.setSelection(knobOf(*rig.processor));
    ASSERT_EQ(selection.getNumSelected(), 1);
    EXPECT_EQ(listener.selectionChanges, 1);

    // The selected knob belongs to the old interface: the new one starts with nothing selected.
    ASSERT_TRUE(rig.compileCurrent().r.wasOk());
    EXPECT_EQ(selection.getNumSelected(), 0);
    // One change came from selecting the knob, the second from the compilation that emptied the
    // selection.
    EXPECT_EQ(listener.selectionChanges, 2);

    selection.setSelection(knobOf(*rig.processor));
    ASSERT_EQ(selection.getNumSelected(), 1);
    selection.removeEditListener(&listener);

    // A processor that goes takes its components out of the selection.
    rig.mc.getScriptThread()->stop();
    rig.synth->getMidiChain()->getHandler()->remove(rig.processor);
    // The rig's pointer is cleared, so nothing later reaches the removed processor through it.
    rig.processor = nullptr;
    EXPECT_EQ(selection.getNumSelected(), 0);
}
