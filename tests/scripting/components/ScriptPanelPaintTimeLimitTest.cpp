/*
 * Runs a paint routine that loops forever and checks that the time limit stops it, that its
 * earlier drawing stays readable and that the script works afterwards. One script flag switches
 * between the returning and the endless routine.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/components/ScriptPanel.h"
#include "scripting/graphics/ScriptedDrawActions.h"

using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

TEST(ScriptPanelPaintTimeLimit, ARoutineThatNeverReturnsIsStoppedAndWhatItDrewIsShown)
{
    InterfaceController mc;
    TestInterface ui { &mc };
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\nvar spin = false;\n"
                           "p.setPaintRoutine(function(g) { g.fillAll(0xff204060); while (spin) {} });\n")
                    .wasOk());
    ui.runJobs();

    auto* panel = ui.component<Content::ScriptPanel>("P");
    ASSERT_NE(panel, nullptr);
    // Called directly, not through the job queue. An empty string means the routine ended without
    // an error.
    EXPECT_EQ(panel->runPaintRoutine(true), "");

    ui.run("spin = true");
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto error = panel->runPaintRoutine(true);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    EXPECT_TRUE(error.contains("timed-out")) << error;
    // The limit, not the test's patience, ended it.
    EXPECT_GE(seconds, Content::ScriptPanel::paintTimeLimitSeconds - 0.5);
    // The upper bound is loose, four times the limit, so that a slow machine does not fail it.
    EXPECT_LT(seconds, Content::ScriptPanel::paintTimeLimitSeconds * 4.0);

    mivo::DrawActions::Handler::Iterator it(&panel->getDrawActionHandler());
    EXPECT_NE(dynamic_cast<mivo::ScriptedDrawActions::fillAll*>(it.getNextAction()), nullptr);

    // The script still runs afterwards.
    ui.run("spin = false");
    EXPECT_EQ(panel->runPaintRoutine(true), "");
}
