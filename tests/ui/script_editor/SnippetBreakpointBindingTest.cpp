#include "ui/script_editor/SnippetBreakpointBinding.h"
#include "ui/script_editor/SnippetCodeDocument.h"

#include "scripting/processor/ScriptProcessorRig.h"
#include "controller/ControllerTestHelpers.h"

#include <atomic>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A script processor whose kill state a host thread advances, so that compilations and their
    stops run on the scripting thread; and a gutter over its onInit text. */
struct BindingRig : public ScriptRig
{
    BindingRig() : audio("audio", [this]() { mc.getKillStateHandler().handleKillState(); })
    {
        audio.startThread();
        EXPECT_TRUE(pumpUntil([this]() { return mc.getKillStateHandler().isActive(); }));
        EXPECT_TRUE(processor->splitScriptIntoSnippets(scriptText("var a = 1;\nvar b = 2;\nvar c = 3;")));
        document = std::make_unique<mcl::TextDocument>(SnippetCodeDocument::of(*processor->getSnippet(0)));
        gutter = std::make_unique<mcl::GutterComponent>(*document);
        binding = std::make_unique<SnippetBreakpointBinding>(*gutter, *processor, "onInit");
    }

    ~BindingRig()
    {
        binding.reset();
        gutter.reset();
        document.reset();
        audio.stopThread(2000);
    }

    JavascriptThreadPool& pool() { return JavascriptThreadPool::getFor(mc); }

    CallbackThread audio;
    std::unique_ptr<mcl::TextDocument> document;
    std::unique_ptr<mcl::GutterComponent> gutter;
    std::unique_ptr<SnippetBreakpointBinding> binding;
};
} // namespace

TEST(SnippetBreakpointBinding, AGutterBreakpointStopsTheScriptAndMarksTheRowUntilItGoesOn)
{
    BindingRig rig;
    rig.gutter->addBreakpoint(2);
    rig.gutter->sendBreakpointChange();

    const auto records = rig.processor->getBreakpoints();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].row, 2);
    EXPECT_EQ(records[0].injectedCode, "0 + Console.stop(true); ");

    // The change recompiles; the script waits in front of the third row, which the gutter marks.
    // The breakpoint's option values announce themselves later: that changes no code and so
    // does not end the pause.
    ASSERT_TRUE(pumpUntil([&] { return rig.gutter->getHitRow() == 2; }, 5000));
    pumpMessages(500);
    EXPECT_EQ(rig.gutter->getHitRow(), 2);
    EXPECT_TRUE(rig.pool().isPausing());
    EXPECT_EQ((int) rig.get("b"), 2);
    EXPECT_TRUE(rig.get("c").isVoid()) << "the row with the breakpoint has not run";

    rig.pool().resume();
    // The compilation then runs to its end.
    ASSERT_TRUE(pumpUntil([&] { return rig.gutter->getHitRow() == -1 && rig.processor->wasLastCompileOk(); }, 5000));
    EXPECT_EQ((int) rig.get("c"), 3);
}

TEST(SnippetBreakpointBinding, OnlyLiveBreakpointsBecomeCodeAndOtherCallbacksLeaveTheGutterAlone)
{
    BindingRig rig;

    // A gutter that does not recompile on changes keeps them to itself.
    rig.gutter->recompileOnChange = false;
    rig.gutter->addBreakpoint(2);
    rig.gutter->sendBreakpointChange();
    EXPECT_TRUE(rig.processor->getBreakpoints().isEmpty());
    rig.gutter->removeAllBreakpoints();
    rig.gutter->recompileOnChange = true;

    auto* conditional = rig.gutter->addBreakpoint(1);
    conditional->condition = "a > 5";
    conditional->useCondition = true;
    auto* disabled = rig.gutter->addBreakpoint(0);
    disabled->enabled = false;
    rig.gutter->sendBreakpointChange();

    auto records = rig.processor->getBreakpoints();
    ASSERT_EQ(records.size(), 1) << "a disabled breakpoint injects nothing";
    EXPECT_EQ(records[0].row, 1);
    EXPECT_EQ(records[0].injectedCode, "0 + Console.stop(a > 5); ");

    // Its condition is false: the compilation runs through. Each change of the gutter may have
    // started one: a compilation of the test's own queues behind them, and once it has answered
    // here none of them runs any more, so the script's values may be read from this thread.
    ASSERT_TRUE(pumpUntil([&] { return rig.processor->wasLastCompileOk(); }, 5000));
    ASSERT_TRUE(rig.compileCurrent().r.wasOk());
    EXPECT_EQ((int) rig.get("c"), 3);
    EXPECT_FALSE(rig.pool().isPausing());

    rig.gutter->deactivateBreakpoints();
    rig.gutter->sendBreakpointChange();
    EXPECT_TRUE(rig.processor->getBreakpoints().isEmpty());

    // A stop in another callback is not this gutter's.
    rig.binding->sleepStateChanged("onNoteOn", 3, true);
    EXPECT_EQ(rig.gutter->getHitRow(), -1);
    rig.binding->sleepStateChanged("onInit", 3, true);
    EXPECT_EQ(rig.gutter->getHitRow(), 2);
    rig.binding->sleepStateChanged("onInit", -1, true);
    EXPECT_EQ(rig.gutter->getHitRow(), -1) << "a stop that knows no row marks none";
}
