/*
 * Shows quasi-modal dialogs and a queue of progress jobs over a real message loop, then checks
 * what is on screen, what is counted and what has been deleted. The jobs block on a shared atomic
 * counter, so a test raises it to end them one at a time and pumps messages until the holder and
 * the overlay have caught up. The dialogs are raw pointers that their window or destroy() deletes;
 * a counter outside them records each deletion.
 */
#include "common/TestHelpers.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/dialogs/QuasiModalComponent.h"
#include "ui/dialogs/ThreadWithQuasiModalProgressWindow.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace mivo;
using namespace mivo::test;

namespace
{
struct BaseWindow : public juce::Component,
                    public ModalBaseWindow
{
    BaseWindow() { setSize(800, 600); }
};

struct Dialog : public juce::Component,
                public QuasiModalComponent
{
    explicit Dialog(int& deaths) : deleted(deaths) { setSize(300, 200); }
    ~Dialog() override { ++deleted; }
    int& deleted;
};

/** A job that runs until it is released (or asked to stop). */
struct HeldJob : public ThreadWithQuasiModalProgressWindow
{
    explicit HeldJob(std::atomic<int>& releasedCount) : ThreadWithQuasiModalProgressWindow("Job", "Working"), released(releasedCount)
    {
    }

    void run() override
    {
        const int mine = index;

        // Job i keeps running while released <= i: released = 1 ends job 0 (1 <= 0 is false) but
        // still holds job 1 (1 <= 1). The exit check lets a cancelled job leave without being
        // released.
        while (! threadShouldExit() && released.load() <= mine)
            juce::Thread::sleep(2);
    }

    std::atomic<int>& released;
    int index = 0;
};

struct RunListener : public ThreadWithQuasiModalProgressWindow::Holder::Listener
{
    void jobDone() override { ++done; }
    void runEnded() override { ++ended; }
    int done = 0, ended = 0;
};

/** Three held jobs in a queue with an overlay of 800 x 600. */
struct JobRig
{
    JobRig()
    {
        overlay.setSize(800, 600);
        holder.setOverlay(&overlay);
        holder.addListener(&listener);

        for (int i = 0; i < 3; ++i)
        {
            auto job = std::make_unique<HeldJob>(released);
            // Set before the job is handed over, because run() reads it on the job's own thread.
            job->index = i;
            job->getAlertWindow().setSize(300, 100);
            holder.addJob(std::move(job));
        }
    }

    ~JobRig()
    {
        // Lets jobs 0 to 2 finish if a test leaves early. The listener is removed here because it
        // is destroyed before the holder.
        released = 100;
        holder.removeListener(&listener);
    }

    // Declared first and so destroyed last: the jobs in the holder refer to it until they are
    // gone.
    std::atomic<int> released { 0 };
    ThreadWithQuasiModalProgressWindow::Overlay overlay;
    ThreadWithQuasiModalProgressWindow::Holder holder;
    RunListener listener;
};
} // namespace

TEST(QuasiModalWindows, ADialogIsCentredAndASecondOneDeletesTheFirst)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    BaseWindow window;
    juce::Component child;
    window.addAndMakeVisible(child);
    window.addToDesktop(0);
    window.setVisible(true);

    int deaths = 0;
    auto* first = new Dialog(deaths);
    // The child is only a starting point: the dialog is parented to the base window around it and
    // centred there, at (800 - 300) / 2 = 250 and (600 - 200) / 2 = 200.
    first->setModalBaseWindowComponent(&child);
    EXPECT_TRUE(first->isQuasiModal());
    EXPECT_EQ(window.getModalComponent(), first);
    EXPECT_EQ(first->getParentComponent(), &window);
    EXPECT_EQ(first->getBounds(), juce::Rectangle<int>(250, 200, 300, 200));
    EXPECT_TRUE(pumpUntil([&] { return first->hasKeyboardFocus(true); }));

    auto* second = new Dialog(deaths);
    // The first dialog is deleted inside this call, so its pointer must not be used below.
    second->setModalBaseWindowComponent(&window);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(window.getModalComponent(), second);

    second->destroy();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(window.getModalComponent(), nullptr);

    // Outside a base window nothing is shown; destroy() then just deletes it.
    juce::Component loose;
    auto* stray = new Dialog(deaths);
    stray->setModalBaseWindowComponent(&loose);
    EXPECT_FALSE(stray->isQuasiModal());
    stray->destroy();
    EXPECT_EQ(deaths, 3);

    // The base window deletes what it still shows.
    {
        BaseWindow other;
        (new Dialog(deaths))->setModalBaseWindowComponent(&other);
    }
    EXPECT_EQ(deaths, 4);
    window.removeFromDesktop();
}

TEST(QuasiModalWindows, AQueueOfThreeJobsCountsItsWindowsAndHidesAfterTheLast)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    JobRig rig;
    EXPECT_EQ(rig.holder.getNumJobs(), 3);

    ASSERT_TRUE(pumpUntil([&] { return rig.overlay.isVisible(); }));
    EXPECT_DOUBLE_EQ(rig.overlay.getProgress(), 0.0);
    auto* window = rig.overlay.getDialog();
    ASSERT_NE(window, nullptr);
    // Centred as well, at (600 - 100) / 2 = 250 down. The bar has the same width and starts 20
    // pixels under the window: 250 + 100 + 20 = 370.
    EXPECT_EQ(window->getBounds(), juce::Rectangle<int>(250, 250, 300, 100));
    EXPECT_EQ(rig.overlay.getProgressBar().getBounds(), juce::Rectangle<int>(250, 370, 300, 24));

    rig.released = 1;
    ASSERT_TRUE(pumpUntil([&] { return rig.holder.getNumJobs() == 2 && rig.overlay.getNumShownJobs() == 2; }));
    // Progress counts the finished jobs against the whole queue, not the one being shown: window 2
    // of 3 gives (2 - 1) / 3.
    EXPECT_NEAR(rig.overlay.getProgress(), 1.0 / 3.0, 1.0e-12);
    EXPECT_EQ(rig.listener.done, 1);

    rig.released = 2;
    ASSERT_TRUE(pumpUntil([&] { return rig.overlay.getNumShownJobs() == 3; }));
    EXPECT_NEAR(rig.overlay.getProgress(), 2.0 / 3.0, 1.0e-12);

    rig.released = 3;
    ASSERT_TRUE(pumpUntil([&] { return rig.holder.getNumJobs() == 0; }));
    EXPECT_FALSE(rig.overlay.isVisible());
    EXPECT_EQ(rig.overlay.getNumShownJobs(), 0);
    EXPECT_EQ(rig.overlay.getJobTotal(), 0);
    // The last job reports runEnded() instead of jobDone(), so three jobs give 2 and 1.
    EXPECT_EQ(rig.listener.done, 2);
    EXPECT_EQ(rig.listener.ended, 1);
}

TEST(QuasiModalWindows, TheWindowsFirstButtonCancelsTheWholeQueue)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    JobRig rig;
    // Once job 0 has ended, job 1 cannot end through the counter, so only the cancellation can
    // empty the queue.
    rig.released = 1;
    ASSERT_TRUE(pumpUntil([&] { return rig.overlay.getNumShownJobs() == 2; }));

    juce::TextButton* cancel = nullptr;

    for (auto* c : rig.overlay.getDialog()->getChildren())
        if ((cancel = dynamic_cast<juce::TextButton*>(c)) != nullptr)
            break;

    ASSERT_NE(cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return rig.holder.getNumJobs() == 0; }));
    EXPECT_EQ(rig.listener.ended, 1);
    EXPECT_FALSE(rig.overlay.isVisible());
    EXPECT_EQ(rig.overlay.getNumShownJobs(), 0);
}

TEST(QuasiModalWindows, JobsRunWithoutAnOverlayAndTheirMessageReachesTheWindow)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    std::atomic<int> released { 0 };
    ThreadWithQuasiModalProgressWindow::Holder holder;
    auto job = std::make_unique<HeldJob>(released);
    // The holder takes ownership; the raw pointer is good only while the job is held, so it is not
    // touched after released = 1.
    auto* raw = job.get();
    holder.addJob(std::move(job));
    ASSERT_TRUE(pumpUntil([&] { return raw->isThreadRunning(); }));

    raw->setMessage("Half way");
    EXPECT_TRUE(pumpUntil([&] { return raw->getShownMessage() == "Half way"; }));

    released = 1;
    EXPECT_TRUE(pumpUntil([&] { return holder.getNumJobs() == 0; }));
}
