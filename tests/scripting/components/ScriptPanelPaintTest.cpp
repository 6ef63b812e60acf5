/*
 * Checks how a script panel turns repaint requests into scripting jobs, runs the script's paint
 * routine and publishes the recorded drawing for replay. Most tests compile a short script into a
 * TestInterface, where jobs wait in a queue until runJobs, so the state between request and paint
 * can be checked. Where counts matter, they drain that queue after compiling, so that jobs left by
 * the compile do not disturb them. The two tests built on ScriptRig use the real scripting thread
 * instead and pump messages until the paint arrives.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "controller/files/GlobalSettingManager.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/processor/ScriptProcessorRig.h"
#include "tests/common/RealtimeGuard.h"
#include "tests/scripting/components/PanelTestHelpers.h"

#include <thread>

using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;
using mivo::test::numPublishedActions;
using Listener = mivo::test::RecordingAnimationListener;

namespace
{
// The counter tells how often the routine ran, and the opaque fill tells whether its recording
// reached the image. The global p is what later script snippets call on.
const char* paintingPanelScript = "const p = Content.addPanel(\"P\", 0, 0);\n"
                                  "var paints = 0;\n"
                                  "p.setPaintRoutine(function(g) { paints++; g.fillAll(0xff336699); });\n";

// The frontend's controller is also the global settings with their scale factor.
struct ScaledController : public mivo::GlobalSettingManager, public InterfaceController
{
};

} // namespace

TEST(ScriptPanelPaint, ARepaintQueuesOneLowPriorityJobWhoseRecordingTheReplayPaints)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(paintingPanelScript).wasOk());
    ui.runJobs();

    auto* p = ui.component<Content::ScriptPanel>("P");
    ASSERT_TRUE(p->hasPaintRoutine());
    const int before = (int) ui.global("paints");

    ui.run("p.repaint()");
    ASSERT_EQ(ui.jobs.size(), 1u);
    EXPECT_FALSE(ui.jobPriorities[0]);
    EXPECT_EQ((int) ui.global("paints"), before);

    ui.runJobs();
    EXPECT_EQ((int) ui.global("paints"), before + 1);
    EXPECT_TRUE(ui.jobResults[0].wasOk());
    EXPECT_EQ(numPublishedActions(*p), 1);
    EXPECT_EQ(mivo::test::replayPanel(*p, 100, 50).getPixelAt(50, 25), juce::Colour(0xff336699));

    // repaintImmediately is the same request.
    ui.run("p.repaintImmediately()");
    // runJobs returns how many jobs it ran, so this also rules out a second queued paint.
    EXPECT_EQ(ui.runJobs(), 1);
    EXPECT_EQ((int) ui.global("paints"), before + 2);
}

TEST(ScriptPanelPaint, TheRoutineRunsOnlyForAVisiblePanelWithPixels)
{
    struct Case
    {
        const char* setup;
        bool paints;
    };

    // A zero width or height, or a hidden panel, suppresses the routine. A popup panel paints only
    // between showAsPopup and closeAsPopup, so the last two rows differ by the close alone.
    const Case cases[] = {
        { "", true },
        { "p.set(\"width\", 0);", false },
        { "p.set(\"height\", 0);", false },
        { "p.set(\"visible\", false);", false },
        { "p.set(\"isPopupPanel\", true);", false },
        { "p.set(\"isPopupPanel\", true); p.showAsPopup(false);", true },
        { "p.set(\"isPopupPanel\", true); p.showAsPopup(false); p.closeAsPopup();", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setup);
        InterfaceController mc;
        TestInterface ui(&mc);
        ASSERT_TRUE(ui.compile(juce::String(paintingPanelScript) + c.setup).wasOk());
        ui.runJobs();

        const int before = (int) ui.global("paints");
        ui.run("p.repaint()");
        ui.runJobs();
        // The difference is used because the row's own setup may already have caused a paint. A
        // panel that must not paint leaves it at 0 even though repaint was called.
        EXPECT_EQ((int) ui.global("paints") - before, c.paints ? 1 : 0);
    }
}

TEST(ScriptPanelPaint, ChildPanelsPaintWithTheirOwnRoutineAndDefaultPosition)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                           "var childPaints = 0;\n"
                           "const c = p.addChildPanel();\n"
                           "c.setPaintRoutine(function(g) { childPaints++; g.fillAll(0xff00ff00); });\n")
                    .wasOk());
    ui.runJobs();

    auto* child = ui.component<Content::ScriptPanel>("P")->getChildPanel(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getPosition(), juce::Rectangle<int>(4, 5, 100, 50));

    ui.run("c.repaint()");
    ui.runJobs();
    // The absolute count of 1 also shows that compiling and draining the queue did not run the
    // child's routine.
    EXPECT_EQ((int) ui.global("childPaints"), 1);
    EXPECT_EQ(mivo::test::replayPanel(*child, 100, 50).getPixelAt(10, 10), juce::Colour(0xff00ff00));
}

TEST(ScriptPanelPaint, ASetRoutineAfterOnInitPaintsAndTellsTheOnScreenPanel)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\nvar paints = 0;\n").wasOk());
    ui.runJobs();

    auto* p = ui.component<Content::ScriptPanel>("P");
    Listener l;
    p->addAnimationListener(&l);
    // The second add is a duplicate: the counts below show that it still gives one notification
    // per routine, and that one removal ends them.
    p->addAnimationListener(&l);

    // Nothing callable: only stored.
    ui.run("p.setPaintRoutine(5)");
    EXPECT_TRUE(ui.jobs.empty());
    EXPECT_EQ(l.routines, 0);

    ui.run("p.setPaintRoutine(function(g) { paints++; })");
    EXPECT_EQ(l.routines, 1);
    // No repaint was called: setting a function is what queued this paint.
    EXPECT_EQ(ui.runJobs(), 1);
    EXPECT_EQ((int) ui.global("paints"), 1);

    p->removeAnimationListener(&l);
    ui.run("p.setPaintRoutine(function(g) { paints++; })");
    EXPECT_EQ(l.routines, 1);
}

TEST(ScriptPanelPaint, AnErrorEndsThePaintButWhatWasRecordedIsShown)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                           "p.setPaintRoutine(function(g) { g.fillAll(0xffff0000); undefinedFunction(); });\n")
                    .wasOk());
    ui.runJobs();

    ui.run("p.repaint()");
    ASSERT_EQ(ui.runJobs(), 1);
    EXPECT_TRUE(ui.jobResults[0].failed());

    auto* p = ui.component<Content::ScriptPanel>("P");
    // The failed job still publishes its recording: the one action made before the error replays
    // as red.
    EXPECT_EQ(numPublishedActions(*p), 1);
    EXPECT_EQ(mivo::test::replayPanel(*p, 100, 50).getPixelAt(1, 1), juce::Colours::red);
}

TEST(ScriptPanelPaint, TheCanvasScaleIsTheHighResolutionFactorTimesTheGlobalScaleAtMostTwo)
{
    struct Case
    {
        bool highResolution;
        double globalScale;
        double scale;
        // Expected canvas width in pixels for the default 100 by 50 panel. The height is half of
        // it.
        int width;
    };

    // The factor is 2 with high resolution and 1 without. With 1.5 as global scale that gives 1 *
    // 1.5 = 1.5, so 100 by 50 becomes 150 by 75. With high resolution 2 * 1.5 = 3 is cut to 2, so
    // the canvas is 200 by 100.
    const Case cases[] = { { false, 1.0, 1.0, 100 }, { false, 1.5, 1.5, 150 }, { true, 1.0, 2.0, 200 }, { true, 1.5, 2.0, 200 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String((int) c.highResolution) + " " + juce::String(c.globalScale));
        ScaledController mc;
        ASSERT_NE(mc.getGlobalSettingManager(), nullptr);
        mc.getGlobalSettingManager()->setGlobalScaleFactor(c.globalScale, juce::dontSendNotification);
        TestInterface ui(&mc);
        ASSERT_TRUE(ui.compile(juce::String("Content.setUseHighResolutionForPanels(") + (c.highResolution ? "true" : "false")
                               + ");\nconst p = Content.addPanel(\"P\", 0, 0);\n")
                        .wasOk());

        auto* p = ui.component<Content::ScriptPanel>("P");
        EXPECT_DOUBLE_EQ(p->canvasScale(), c.scale);
        EXPECT_EQ(p->canvasBounds(), juce::Rectangle<int>(0, 0, c.width, c.width / 2));
    }
}

TEST(ScriptPanelPaint, MouseAndFileDropEventsBecomeHighPriorityCallsWithTheObject)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                           "var seen = [];\n"
                           "p.setMouseCallback(function(e) { seen.push(\"mouse \" + e.x); });\n"
                           "p.setFileDropCallback(\"Drop Only\", \"*.wav\", function(f) { seen.push(\"drop \" + f.fileName); });\n")
                    .wasOk());
    ui.runJobs();

    auto* p = ui.component<Content::ScriptPanel>("P");
    EXPECT_EQ(p->getFileDropLevel(), "Drop Only");
    EXPECT_EQ(p->getFileDropPattern(), "*.wav");

    // Held by the test: the jobs let go of their copies once they ran.
    const juce::var event(new juce::DynamicObject());
    event.getDynamicObject()->setProperty("x", 12);
    p->deliverMouseEvent(event);

    const juce::var drop(new juce::DynamicObject());
    drop.getDynamicObject()->setProperty("fileName", "/a.wav");
    p->deliverFileDrop(drop);

    // Each delivery queued a job of its own and ran no script yet. The order in seen below is the
    // order of delivery.
    ASSERT_EQ(ui.jobs.size(), 2u);
    EXPECT_TRUE(ui.jobPriorities[0]);
    EXPECT_TRUE(ui.jobPriorities[1]);
    ui.runJobs();
    EXPECT_EQ(ui.global("seen")[0].toString(), "mouse 12");
    EXPECT_EQ(ui.global("seen")[1].toString(), "drop /a.wav");

    // Released before a recompile: the mouse callback goes, the file-drop callback stays.
    ui.content().releaseScriptReferences();
    p->deliverMouseEvent(event);
    p->deliverFileDrop(drop);
    // After the release neither delivery queues a job, while the file-drop level set by the script
    // can still be read.
    EXPECT_TRUE(ui.jobs.empty());
    EXPECT_EQ(p->getFileDropLevel(), "Drop Only");
}

TEST(ScriptPanelPaint, TheLoadingCallbackListensToPreloadingOnlyWhileItIsAFunction)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n").wasOk());

    auto* p = ui.component<Content::ScriptPanel>("P");
    EXPECT_FALSE(p->listensToPreloading());
    ui.run("p.setLoadingCallback(function(isLoading) {})");
    EXPECT_TRUE(p->listensToPreloading());
    // A value that is not a function takes the panel off the preloading listeners, just as
    // releasing the script references does further down.
    ui.run("p.setLoadingCallback(0)");
    EXPECT_FALSE(p->listensToPreloading());
    ui.run("p.setLoadingCallback(function(isLoading) {})");
    ui.content().releaseScriptReferences();
    EXPECT_FALSE(p->listensToPreloading());
}

TEST(ScriptPanelPaint, ARepaintFromTheAudioThreadIsQueuedWithoutAllocatingAndPaintedOnTheScriptingThread)
{
    // Without the guard nothing would watch the repaint for allocations, so the test skips instead
    // of passing emptily.
    if (! mivo::test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard in this build";

    mivo::test::ScriptRig rig;
    ASSERT_TRUE(rig.compile(mivo::test::scriptText("Content.makeFrontInterface(200, 100);\n" + juce::String(paintingPanelScript))).r.wasOk());
    auto* p = dynamic_cast<Content::ScriptPanel*>(rig.processor->getScriptingContent()->getComponentWithName("P"));
    ASSERT_NE(p, nullptr);

    // Nothing paints before someone asks (the on-screen panel does when it is made).
    EXPECT_EQ((int) rig.get("paints"), 0);
    p->repaint();
    // This first paint has to finish before the audio thread starts, so that it is already in the
    // baseline read next.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return (int) rig.get("paints") == 1; }));
    const int before = (int) rig.get("paints");
    auto& pool = mivo::JavascriptThreadPool::getFor(rig.mc);

    mivo::test::RealtimeReport report;

    std::thread audio([&] {
        auto& ksh = rig.mc.getKillStateHandler();
        // Registers this thread with the kill state handler, so that repaint is called from what
        // the handler knows as an audio thread. The registration is undone before the thread ends.
        ksh.addCurrentThreadAsAudioThread();
        {
            // The guard's scope holds just the repaint and the reading of the report. Registering
            // the thread and removing it stay outside and are not measured.
            mivo::test::RealtimeGuard guard;
            p->repaint();
            report = guard.report();
        }
        ksh.removeCurrentThreadAsAudioThread();
    });
    audio.join();

    EXPECT_EQ(report, mivo::test::RealtimeReport {});
    // The count may pass before + 1 if more than one paint runs, so the test waits for growth and
    // not for an exact number.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return (int) rig.get("paints") > before; }, 5000));
    EXPECT_FALSE(pool.isRepaintPending());
}

TEST(ScriptPanelPaint, ARepaintOffTheMessageThreadBeforeAnyViewIsPaintedByTheFirstView)
{
    mivo::test::ScriptRig rig;
    ASSERT_TRUE(rig.compile(mivo::test::scriptText("Content.makeFrontInterface(200, 100);\n" + juce::String(paintingPanelScript))).r.wasOk());
    auto* p = dynamic_cast<Content::ScriptPanel*>(rig.processor->getScriptingContent()->getComponentWithName("P"));
    ASSERT_NE(p, nullptr);
    auto& pool = mivo::JavascriptThreadPool::getFor(rig.mc);
    // Precondition for the later check that the repaint from the host thread starts no scripting
    // thread.
    ASSERT_FALSE(pool.hasStartedThread());

    // The paint routine counts on the scripting thread, under the script lock.
    const auto paints = [&rig] {
        mivo::ScopedEngineLock sl(rig.mc, mivo::LockHelpers::ScriptLock);
        return (int) rig.get("paints");
    };

    // A host that makes the instance on a thread of its own: nothing shows the panel yet.
    std::thread host([&] { p->repaint(); });
    host.join();
    // Gives a wrongly posted paint 100 ms to show up before the count is checked.
    mivo::test::pumpMessages(100);
    EXPECT_EQ(paints(), 0);
    EXPECT_FALSE(pool.hasStartedThread());
    EXPECT_FALSE(p->hasCurrentPaint());

    // The view asks for the drawing when it is made, and for the paint it does not have.
    auto& drawing = p->getDrawActionHandler();
    p->repaint();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return paints() == 1; }));
    // The paint must fill the recording that the view already holds. A replaced handler would
    // leave the view's reference on an object the panel no longer uses.
    EXPECT_EQ(&drawing, &p->getDrawActionHandler());
    EXPECT_EQ(mivo::test::replayPanel(*p, 200, 100).getPixelAt(50, 25), juce::Colour(0xff336699));

    // Once shown, a repaint from that thread is painted on the scripting thread.
    std::thread again([&] { p->repaint(); });
    again.join();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return paints() == 2; }, 5000));
    EXPECT_TRUE(pool.hasStartedThread());
}

TEST(ScriptPanelPaint, TheDebuggerListsDataChildPanelsRoutineAndTheFourCallbacks)
{
    struct Case
    {
        const char* setup;
        int numEntries;
        const char* firstName;
    };

    // Four entries, the callbacks, are present in every row. Non-empty data, child panels and a
    // paint routine each add one, so the last row has 4 + 3 = 7. These extras are listed ahead of
    // the callbacks, with data first.
    const Case cases[] = {
        { "", 4, nullptr },
        { "p.data.x = 1;", 5, "%PARENT%.data" },
        { "p.addChildPanel();", 5, "%PARENT%.childPanels" },
        { "p.setPaintRoutine(function(g) {});", 5, "%PARENT%.paintRoutine" },
        { "p.data.x = 1; p.addChildPanel(); p.setPaintRoutine(function(g) {});", 7, "%PARENT%.data" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setup);
        InterfaceController mc;
        TestInterface ui(&mc);
        ASSERT_TRUE(ui.compile(juce::String("const p = Content.addPanel(\"P\", 0, 0);\n") + c.setup).wasOk());

        auto* p = ui.component<Content::ScriptPanel>("P");
        ASSERT_EQ(p->getNumChildren(), c.numEntries);
        EXPECT_EQ(p->getChild(c.numEntries), nullptr);

        if (c.firstName != nullptr)
            EXPECT_EQ(p->getChild(0)->getNameText(), c.firstName);

        // Built once: later changes show after the next recompile's release.
        ui.run("p.data.y = 2");
        EXPECT_EQ(p->getNumChildren(), c.numEntries);
    }
}

TEST(ScriptPanelPaint, TheViewAndTheFirstPaintShareOneRecordingWhicheverComesFirst)
{
    // Which thread asks first can change from round to round, so the race is repeated 20 times.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        InterfaceController mc;
        TestInterface ui(&mc);
        ASSERT_TRUE(ui.compile(paintingPanelScript).wasOk());
        ui.runJobs();
        auto* p = ui.component<Content::ScriptPanel>("P");

        // The recording is made by whoever asks first: a view on its thread or the first paint.
        mivo::DrawActions::Handler* seenByView = nullptr;
        std::thread view([&] { seenByView = &p->getDrawActionHandler(); });
        ui.run("p.repaint()");
        ui.runJobs();
        view.join();

        // If each side made its own handler, these addresses would differ and the view could be
        // left with an empty recording.
        EXPECT_EQ(seenByView, &p->getDrawActionHandler());
        EXPECT_EQ(mivo::test::replayPanel(*p, 100, 50).getPixelAt(50, 25), juce::Colour(0xff336699));
    }
}
