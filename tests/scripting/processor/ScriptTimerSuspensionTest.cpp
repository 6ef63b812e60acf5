#include "scripting/processor/ScriptProcessorRig.h"

#include "scripting/components/ScriptPanel.h"

using namespace mivo;
using namespace mivo::test;

TEST(ScriptTimerSuspension, TheProcessorHoldsItsPanelTimersAndDeferredEventsUntilResumed)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var seen = [];\n"
                                       "const p = Content.addPanel(\"P\", 0, 0);\n"
                                       "p.setTimerCallback(function() {});\n"
                                       "p.startTimer(25);\n",
                                       "seen.push(Message.getNoteNumber());"))
                    .r.wasOk());

    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*>(
        rig.processor->getScriptingContent()->getComponentWithName("P"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isTimerRunning());

    rig.processor->setDeferred(true);
    rig.processor->setTimersSuspended(true);
    EXPECT_FALSE(panel->isTimerRunning());
    EXPECT_EQ(panel->getRequestedInterval(), 25);

    // The deferred event waits in its queue while the poller is suspended.
    rig.process(noteOn(60, 100, 0, 1));
    pumpMessages(200);
    EXPECT_EQ(rig.get("seen").size(), 0);

    rig.processor->setTimersSuspended(false);
    EXPECT_TRUE(panel->isTimerRunning());
    EXPECT_EQ(panel->getTimerInterval(), 25);
    EXPECT_TRUE(pumpUntil([&] { return rig.get("seen").size() == 1; }, 5000));
}
