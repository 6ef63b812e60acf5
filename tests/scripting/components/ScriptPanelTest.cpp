/*
 * Checks the parts of a script panel other than painting: its timer, child panels, popups, data
 * object and default value. Timer tests follow two steps: pumping messages lets the timer tick and
 * queue a script job, then runJobs runs the callback. A panel keeps the interval that the script
 * asked for apart from the timer itself, which is why suspended timers can resume with the right
 * value. Two tests add threads of their own to check that the timer's function and the panel's
 * weak references can be used from more than one thread.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/components/ScriptPanel.h"
#include "tests/scripting/components/KeyEventHelpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using mivo::ScopedScriptErrorCollector;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
const char* timerPanelScript = "const p = Content.addPanel(\"P\", 0, 0);\n"
                               "var ticks = 0;\n"
                               "p.data.count = 1;\n"
                               "p.setTimerCallback(function() { ticks++; });\n";
} // namespace

TEST(ScriptPanel, TheTimerCallbackRunsAsAScriptJob)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(timerPanelScript).wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    ui.run("p.startTimer(10)");
    EXPECT_TRUE(p->isTimerRunning());
    EXPECT_EQ(p->getTimerInterval(), 10);

    // The tick comes through the message loop, so without pumping no job would ever be queued.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! ui.jobs.empty(); }));
    ui.runJobs();
    EXPECT_GE((int) ui.global("ticks"), 1);

    ui.run("p.stopTimer()");
    EXPECT_FALSE(p->isTimerRunning());
    // -1 is the answer for no requested interval, which keeps it apart from any interval a timer
    // can run with.
    EXPECT_EQ(p->getRequestedInterval(), -1);
}

TEST(ScriptPanel, AnIntervalOfZeroOrLessStopsTheTimer)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(timerPanelScript).wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");

    for (const char* call : { "p.startTimer(0)", "p.startTimer(-1)", "p.startTimer(-50)" })
    {
        SCOPED_TRACE(call);
        ui.run("p.startTimer(100)");
        ui.run(call);
        EXPECT_FALSE(p->isTimerRunning());
        EXPECT_EQ(p->getRequestedInterval(), -1);

        // Resuming after a suspension must not bring such a timer back.
        ui.setTimersSuspended(true);
        ui.setTimersSuspended(false);
        // Resuming starts a timer from its requested interval. That is -1 here, so nothing starts.
        EXPECT_FALSE(p->isTimerRunning());
    }
}

TEST(ScriptPanel, SuspendedTimersKeepTheirIntervalAndResumeWithIt)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // Both timers run before the suspension. The child keeps its 40 ms through it, while the
    // parent's 20 is replaced by the 100 asked for in between.
    ASSERT_TRUE(ui.compile(std::string(timerPanelScript) + "var child = p.addChildPanel(); child.startTimer(40); p.startTimer(20);").wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    auto* child = p->getChildPanel(0);
    ASSERT_NE(child, nullptr);

    ui.setTimersSuspended(true);
    EXPECT_FALSE(p->isTimerRunning());
    EXPECT_FALSE(child->isTimerRunning());

    // A timer started while suspended records its interval and starts nothing.
    ui.run("p.startTimer(100)");
    EXPECT_EQ(p->getRequestedInterval(), 100);
    EXPECT_FALSE(p->isTimerRunning());

    ui.setTimersSuspended(false);
    EXPECT_TRUE(p->isTimerRunning());
    EXPECT_EQ(p->getTimerInterval(), 100);
    EXPECT_TRUE(child->isTimerRunning());
    EXPECT_EQ(child->getTimerInterval(), 40);
}

TEST(ScriptPanel, ARemovedChildPanelTakesItsRunningTimerWithIt)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(std::string(timerPanelScript)
                           + "var childTicks = 0; var child = p.addChildPanel();"
                             "child.setTimerCallback(function() { childTicks++; }); child.startTimer(5);")
                    .wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    juce::WeakReference<Content::ScriptPanel> child = p->getChildPanel(0);
    ASSERT_NE(child.get(), nullptr);
    ASSERT_TRUE(child->isTimerRunning());

    // The parent and the script variable both hold the child, so both must let go before it is
    // freed.
    ui.run("child.removeFromParent(); child = undefined;");
    ASSERT_EQ(child.get(), nullptr);

    // The freed child's timer must not fire any more (no call reaches it, no job is queued); the
    // parent's still runs.
    mivo::test::pumpMessages(200);
    // 200 ms would have been time for about 40 ticks of the 5 ms timer, so an empty queue shows
    // that it is gone.
    EXPECT_TRUE(ui.jobs.empty());
    ui.runJobs();
    EXPECT_EQ((int) ui.global("childTicks"), 0);

    ui.run("p.startTimer(5)");
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! ui.jobs.empty(); }));
    ui.runJobs();
    EXPECT_GE((int) ui.global("ticks"), 1);
}

TEST(ScriptPanel, APanelThatNeverStartedItsTimerAnswersAsStoppedAndKeepsASuspension)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(std::string(timerPanelScript) + "var child = p.addChildPanel();").wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    auto* child = p->getChildPanel(0);
    ASSERT_NE(child, nullptr);

    for (auto* panel : { p, child })
    {
        EXPECT_FALSE(panel->isTimerRunning());
        EXPECT_EQ(panel->getRequestedInterval(), -1);
        // The two getters report a stopped timer differently: 0 for the running interval, -1 for
        // the requested one.
        EXPECT_EQ(panel->getTimerInterval(), 0);
    }

    ui.run("p.stopTimer()");
    EXPECT_EQ(p->getRequestedInterval(), -1);

    // Suspended before either timer exists: the first start only records its interval.
    ui.setTimersSuspended(true);
    EXPECT_TRUE(p->isSuspended());
    EXPECT_TRUE(child->isSuspended());
    ui.run("p.startTimer(30); child.startTimer(60);");
    EXPECT_FALSE(p->isTimerRunning());
    EXPECT_FALSE(child->isTimerRunning());
    EXPECT_EQ(p->getRequestedInterval(), 30);
    EXPECT_EQ(child->getRequestedInterval(), 60);

    ui.setTimersSuspended(false);
    EXPECT_TRUE(p->isTimerRunning());
    EXPECT_EQ(p->getTimerInterval(), 30);
    EXPECT_TRUE(child->isTimerRunning());
    EXPECT_EQ(child->getTimerInterval(), 60);

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! ui.jobs.empty(); }));
    ui.runJobs();
    EXPECT_GE((int) ui.global("ticks"), 1);
}

TEST(ScriptPanel, ARecompileStopsTheTimerAndEmptiesTheDataObject)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(std::string(timerPanelScript)
                           + "p.startTimer(10);\n"
                             "var child = p.addChildPanel();\n"
                             "child.setTimerCallback(function() { ticks++; });\n"
                             "child.startTimer(10);\n"
                             "p.setKeyPressCallback(function(e) { return true; });\n")
                    .wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    auto* child = p->getChildPanel(0);
    EXPECT_EQ((int) ui.run("p.data.count"), 1);
    // True while the key callback is set. The same call gives false after the release, which shows
    // that the function was dropped.
    EXPECT_TRUE(p->createKeyEventObject(mivo::test::characterKey('a')));

    // Child panels stop too, and no script function stays held.
    ui.content().releaseScriptReferences();
    EXPECT_FALSE(p->isTimerRunning());
    EXPECT_FALSE(child->isTimerRunning());
    // The data object itself survives the release, only its properties go, so the pointer can
    // still be used here.
    EXPECT_EQ(p->getDataObject()->getProperties().size(), 0);
    EXPECT_FALSE(p->createKeyEventObject(mivo::test::characterKey('a')));
}

// The timer ticks on the message thread while the scripting thread sets the panel's function, starts
// the timer and drops the script's links, as a recompile does: each tick calls a whole function or
// none, and the drop leaves the timer stopped.
TEST(ScriptPanel, ATimerTickingWhileTheScriptSetsAndDropsItsFunctionCallsAWholeOneOrNone)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(std::string(timerPanelScript) + "var f = function() { ticks++; };").wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    // Taken before the thread starts, so that the loop passes in the same function value without
    // evaluating script on that thread.
    const auto f = ui.global("f");
    std::atomic<bool> done { false };

    std::thread scripting([&] {
        for (int i = 0; i < 1500; ++i)
        {
            p->setTimerCallback(f);
            p->startScriptTimer(1);
            // The wait runs from 300 microseconds (i % 8 = 0) to 300 + 7 * 150 = 1350 (i % 8 = 7).
            // With a 1 ms timer the drop can thus fall before a tick in some rounds and close to
            // it or after it in others.
            std::this_thread::sleep_for(std::chrono::microseconds(300 + (i % 8) * 150));
            p->dropScriptLinks();
        }

        done = true;
    });

    // The ticks need the message loop of this thread, so it pumps until the loop is done, for at
    // most 60 seconds.
    const bool finished = mivo::test::pumpUntil([&] { return done.load(); }, 60000);
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the program.
    scripting.join();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(p->isTimerRunning());

    // The ticks reached the functions; each call they queued that ran counted once.
    EXPECT_GT(ui.runJobs(), 0);
    // Not every queued job has to succeed, so just the successful ones are compared with ticks. A
    // call lost or run twice would break the equality.
    const auto ran = std::count_if(ui.jobResults.begin(), ui.jobResults.end(), [](const auto& r) { return r.wasOk(); });
    EXPECT_EQ((int) ui.global("ticks"), (int) ran);
}

TEST(ScriptPanel, ChildPanelsKnowTheirParentAndLeaveItOnce)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                           "var c = p.addChildPanel();\n")
                    .wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    auto* c = p->getChildPanel(0);
    ASSERT_NE(c, nullptr);

    // A child panel that the script does not position sits at 4, 5 with the panel's size.
    EXPECT_EQ(c->getPosition(), juce::Rectangle<int>(4, 5, 100, 50));
    EXPECT_TRUE(c->getName().isNull());
    // Child panels have no name and are not among the content's components, so just P is counted.
    EXPECT_EQ(ui.content().getNumComponents(), 1);

    EXPECT_EQ((int) ui.run("p.getChildPanelList().length"), 1);
    EXPECT_TRUE((bool) ui.run("c.getParentPanel() == p"));
    EXPECT_TRUE(ui.run("p.getParentPanel()").isUndefined());
    EXPECT_EQ((int) ui.run("c.getChildPanelList().length"), 0);

    // A panel without a parent has nothing to leave and answers false. The child answers true once
    // and then false as well, since the first call cleared its parent.
    EXPECT_FALSE((bool) ui.run("p.removeFromParent()"));
    EXPECT_TRUE((bool) ui.run("c.removeFromParent()"));
    EXPECT_FALSE((bool) ui.run("c.removeFromParent()"));
    EXPECT_EQ(p->getNumChildPanels(), 0);
    EXPECT_TRUE(ui.run("c.getParentPanel()").isUndefined());
}

TEST(ScriptPanel, PopupsShowCloseAndCloseEachOther)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const a = Content.addPanel(\"A\", 0, 0);\n"
                           "a.set(\"isPopupPanel\", true);\n"
                           "const b = Content.addPanel(\"B\", 0, 0);\n"
                           "b.setIsModalPopup(true);\n")
                    .wasOk());

    auto* a = ui.component<Content::ScriptPanel>("A");
    auto* b = ui.component<Content::ScriptPanel>("B");

    // A popup panel counts as visible only while it is shown.
    EXPECT_FALSE(a->isEffectivelyVisible(true));
    // setIsModalPopup alone does not make b a popup panel, so it is visible without being shown.
    EXPECT_TRUE(b->isEffectivelyVisible(true));
    EXPECT_TRUE(b->isPopupModal());

    ui.run("a.showAsPopup(false)");
    EXPECT_TRUE(a->isEffectivelyVisible(true));
    EXPECT_TRUE((bool) ui.run("a.isVisibleAsPopup()"));

    ui.run("a.closeAsPopup()");
    EXPECT_FALSE((bool) ui.run("a.isVisibleAsPopup()"));
    // closeAsPopup hides the panel but leaves it in the content's count of open popups, so this is
    // 1 and not 0.
    EXPECT_EQ(ui.content().getNumOpenPopups(), 1);

    ui.run("a.showAsPopup(false)");
    // With true the other popups are closed, so a goes and b is the one left open.
    ui.run("b.showAsPopup(true)");
    EXPECT_FALSE(a->isShownAsPopup());
    EXPECT_TRUE(b->isShownAsPopup());
    EXPECT_EQ(ui.content().getNumOpenPopups(), 1);
}

TEST(ScriptPanel, PopupDataAndDraggingBounds)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                           "p.setPopupData({\"x\": 1}, [10, 20, 30, 40]);\n"
                           "p.setDraggingBounds([0, 0, 300, 200]);\n"
                           "p.set(\"popupMenuItems\", \"One\\n\\n  \\nTwo\");\n")
                    .wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    EXPECT_EQ(p->getPopupArea(), juce::Rectangle<int>(10, 20, 30, 40));
    EXPECT_EQ((int) p->getPopupDataValue()["x"], 1);
    EXPECT_EQ(p->getDragArea(), juce::Rectangle<int>(0, 0, 300, 200));
    // The text splits into One, an empty line, a line of two spaces and Two. Lines without visible
    // characters are dropped, which leaves two items.
    EXPECT_EQ(p->splitPopupMenuItems(), juce::StringArray({ "One", "Two" }));

    struct Case
    {
        const char* position;
        const char* message;
    };

    const Case cases[] = {
        { "5", "Rectangle data is not an array" },
        { "[1, 2]", "Rectangle array needs 4 elements" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position);
        ui.run(juce::String("p.setPopupData(\"kept\", ") + c.position + ")", false);
        EXPECT_TRUE(ui.lastRun.failed());
        EXPECT_TRUE(ui.lastRun.getErrorMessage().contains(c.message)) << ui.lastRun.getErrorMessage();
        // The data is stored before the position is checked, so it is kept although the call
        // fails. The area becomes empty instead of staying at 10, 20, 30, 40.
        EXPECT_EQ(p->getPopupDataValue().toString(), "kept");
        EXPECT_TRUE(p->getPopupArea().isEmpty());
    }

    ui.run("p.setDraggingBounds(12)");
    EXPECT_TRUE(p->getDragArea().isEmpty());
}

TEST(ScriptPanel, TheDefaultValueIsSanitisedAndLinkedToIsHidden)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                           "p.set(\"defaultValue\", 1e-40);\n"
                           "p.setValue([1, 2]);\n")
                    .wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    EXPECT_TRUE(p->getValue().isArray());
    p->restoreDefaultValue();
    // 1e-40 is smaller than the smallest normal float, about 1.2e-38, so it is replaced by 0.0.
    // The array set as value before is overwritten by this number.
    EXPECT_EQ(p->getValue(), juce::var(0.0));

    EXPECT_TRUE(p->canBeHostParameter());
    EXPECT_TRUE(p->isPropertyDeactivated("linkedTo"));
    EXPECT_TRUE(p->isPropertyDeactivated("isPluginParameter"));
    EXPECT_EQ(p->getOptionsFor("allowCallbacks"), Content::ScriptPanel::getCallbackLevelNames());
}

TEST(ScriptPanel, TwoThreadsThatTakeReferencesToAFreshPanelShareOneBlock)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);").wasOk());

    // The message thread and the scripting thread both take references to a panel: neither
    // may be the one that makes the panel's reference block.
    auto* panel = ui.component<Content::ScriptPanel>("P");
    ASSERT_NE(panel, nullptr);
    juce::WeakReference<Content::ScriptPanel> a, b;

    // Each thread writes a variable of its own, so the panel's reference block is the one thing
    // both touch at once.
    std::thread first([&] { a = panel; });
    std::thread second([&] { b = panel; });
    first.join();
    second.join();

    EXPECT_EQ(a.get(), panel);
    EXPECT_EQ(b.get(), panel);
}
