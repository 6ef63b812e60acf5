/*
 * Checks how a script processor keeps breakpoints, injects their code on compile, and passes hits
 * to listeners and editor windows. Records are set per callback and outlast a compile, which puts
 * their code in front of the matching row. A hit is given as an index into the record list; it
 * marks that record, informs the listeners directly and repaints the windows later on the message
 * thread. Listeners and windows are not owned, and deleted ones drop out by themselves.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include <memory>

using namespace mivo;
using namespace mivo::test;

namespace
{
using Record = JavascriptProcessor::BreakpointRecord;

// The callback id stays empty here because setBreakpoints fills it in from its first argument.
// Rows count from zero.
Record at(int row, const juce::String& code) { return Record { {}, row, code, false }; }

struct HitRecorder : public MivoJavascriptEngine::Breakpoint::Listener
{
    void onBreakpointHit(int index) override { hits.add(index); }
    juce::Array<int> hits;
};

// Counts the requests but does not remove itself, so the tests can tell whether the processor
// empties its own list.
struct ClosingWindow : public JavascriptProcessor::EditorWindow
{
    void repaintEditorWindow() override { ++repaints; }
    void closeEditorWindow() override { ++closeRequests; }
    int closeRequests = 0;
    int repaints = 0;
};
} // namespace

TEST(ScriptBreakpoints, TheirCodeGoesInFrontOfTheirRowsAndKeepsEveryRowNumber)
{
    ScriptRig rig;
    // Row 1 is the second line, which becomes "var seen = b0 + 10; var b1 = seen + 1;". With b0 =
    // 1 this gives seen = 11 and b1 = 12. Row 7 is kept as a record although the text has three
    // rows.
    rig.processor->setBreakpoints("onInit", { at(1, "var seen = b0 + 10; "), at(7, "var never = 1; "), at(-1, "x"), at(0, "") });
    ASSERT_EQ(rig.processor->getBreakpoints().size(), 2) << "rows below zero and empty code are not kept";

    auto result = rig.compile(scriptText("var b0 = 1;\nvar b1 = seen + 1;\nvar b2 = 3;"));
    ASSERT_TRUE(result.r.wasOk()) << result.r.getErrorMessage();
    EXPECT_EQ((int) rig.get("seen"), 11);
    EXPECT_EQ((int) rig.get("b1"), 12);
    EXPECT_TRUE(rig.get("never").isVoid()) << "a row past the text's end injects nothing";

    // An error below an injected row still names its own row.
    result = rig.compile(scriptText("var b0 = 1;\nvar b1 = seen;\nundefinedCall();"));
    ASSERT_TRUE(result.r.failed());
    EXPECT_TRUE(result.r.getErrorMessage().contains("Line 3")) << result.r.getErrorMessage();

    // Setting a callback's list replaces only that callback's breakpoints.
    rig.processor->setBreakpoints("onNoteOn", { at(2, "var inNote = 1; ") });
    // An empty list is the way to clear a callback's breakpoints.
    rig.processor->setBreakpoints("onInit", {});
    const auto left = rig.processor->getBreakpoints();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].callbackId.toString(), "onNoteOn");

    result = rig.compile(scriptText("var b0 = 1;"));
    ASSERT_TRUE(result.r.wasOk()) << result.r.getErrorMessage();
    EXPECT_TRUE(rig.get("seen").isVoid());
}

TEST(ScriptBreakpoints, AHitMarksItsRecordAndTellsTheLiveListeners)
{
    ScriptRig rig;
    rig.processor->setBreakpoints("onInit", { at(0, "a; "), at(2, "b; ") });

    HitRecorder kept;
    rig.processor->addBreakpointListener(&kept);
    // Adding a listener twice must register it once; otherwise the hits below would be doubled.
    rig.processor->addBreakpointListener(&kept);
    {
        HitRecorder gone;
        // Goes out of scope without being removed, so the next hit would reach a dead object if
        // the processor held plain pointers.
        rig.processor->addBreakpointListener(&gone);
    }

    rig.processor->onBreakpointHit(1);
    auto records = rig.processor->getBreakpoints();
    EXPECT_FALSE(records[0].hit);
    EXPECT_TRUE(records[1].hit);

    // An index of -1 clears the marks, and listeners are told about it as well.
    rig.processor->onBreakpointHit(-1);
    records = rig.processor->getBreakpoints();
    EXPECT_FALSE(records[0].hit || records[1].hit);
    EXPECT_EQ(kept.hits, juce::Array<int>({ 1, -1 }));

    rig.processor->removeBreakpointListener(&kept);
    rig.processor->onBreakpointHit(0);
    EXPECT_EQ(kept.hits.size(), 2);
    EXPECT_TRUE(rig.processor->getBreakpoints()[0].hit);

    // The engine of a compilation reaches the processor's listeners through the processor.
    rig.processor->addBreakpointListener(&kept);
    // Row 0 now reads "a; var x = 1;". Reading the unknown name a is no error, so the compile
    // succeeds.
    ASSERT_TRUE(rig.compile(scriptText("var x = 1;")).r.wasOk());
    rig.processor->getScriptEngine()->notifyBreakpointHit(1);
    EXPECT_EQ(kept.hits.getLast(), 1);
    EXPECT_TRUE(rig.processor->getBreakpoints()[1].hit);
}

TEST(ScriptBreakpoints, EditorWindowsAreAskedToCloseOnceAndWithTheProcessor)
{
    ScriptRig rig;
    ClosingWindow first, second;
    auto deleted = std::make_unique<ClosingWindow>();

    rig.processor->addEditorWindow(&first);
    rig.processor->addEditorWindow(&first);
    rig.processor->addEditorWindow(deleted.get());
    deleted.reset();
    // Three additions leave one window: the second is a duplicate and the third has been deleted.
    EXPECT_EQ(rig.processor->getNumEditorWindows(), 1);

    // A hit repaints the open windows on the message thread.
    rig.processor->onBreakpointHit(0);
    // The repaint is posted, not called directly, so the message loop has to run before it
    // arrives.
    EXPECT_TRUE(pumpUntil([&] { return first.repaints == 1; }));
    rig.processor->onBreakpointHit(-1);

    rig.processor->closeEditorWindows();
    EXPECT_EQ(first.closeRequests, 1);
    EXPECT_EQ(rig.processor->getNumEditorWindows(), 0);
    rig.processor->closeEditorWindows();
    EXPECT_EQ(first.closeRequests, 1) << "the list was emptied";

    // Removing the processor from its chain deletes it, and its windows are asked to close.
    rig.processor->addEditorWindow(&second);
    auto* chain = rig.synth->getMidiChain()->getHandler();
    // From here on rig.processor points to a deleted object and must not be used.
    chain->remove(rig.processor);
    EXPECT_EQ(second.closeRequests, 1);
}
