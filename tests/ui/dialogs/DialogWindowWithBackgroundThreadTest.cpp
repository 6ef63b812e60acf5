/*
 * Runs a controllable job inside a DialogWindowWithBackgroundThread and checks when the dialog
 * starts a worker, closes, stays open or deletes itself. TestDialog's job spins until the test
 * releases it or the thread is told to stop, which lets a test hold it at a known point. Since the
 * dialog may delete itself, a shared counter that outlives it records the deletion. Shown puts the
 * dialog on the desktop and clicks through its window; other tests call the dialog directly.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/DialogWindowWithBackgroundThread.h"

#include <atomic>

using namespace mivo;

namespace
{
/** A job that runs until it is released or asked to stop (or, when stubborn, only until released). */
struct TestDialog : public DialogWindowWithBackgroundThread
{
    explicit TestDialog(bool withOk = true) : DialogWindowWithBackgroundThread("Test Job")
    {
        addBasicComponents(withOk);
        setSize(400, 200);
    }

    // The counter is shared, so whoever copied the pointer beforehand can still read it once the
    // dialog is gone.
    ~TestDialog() override { ++*deleted; }

    void run() override
    {
        ++runs;
        // Written before the "working" status, which a test waits for before it reads the name. It
        // stays empty when run() is not on a JUCE thread.
        threadName = juce::Thread::getCurrentThread() != nullptr ? juce::Thread::getCurrentThread()->getThreadName() : "";
        showStatusMessage("working");
        setProgress(0.5);

        while (! release.load() && (stubborn || ! threadShouldExit()))
            juce::Thread::sleep(1);
    }

    void threadFinished() override { ++finished; }
    void resultButtonClicked(const juce::String& name) override { otherButtons.add(name); }
    bool checkConditionsBeforeStartingThread() override { return conditionsMet; }

    juce::String status() { return getTextEditor("state") != nullptr ? getTextEditor("state")->getText() : "<none>"; }

    // runs and release are touched by both the worker and the test, hence atomic; stubborn is set
    // before the job starts.
    std::atomic<int> runs { 0 };
    std::atomic<bool> release { false };
    bool stubborn = false;
    bool conditionsMet = true;
    int finished = 0;
    juce::String threadName;
    juce::StringArray otherButtons;
    std::shared_ptr<int> deleted = std::make_shared<int>(0);
};

/** The dialog on the desktop, with events sent through its window. */
struct Shown
{
    explicit Shown(TestDialog* d) : dialog(d), deleted(d->deleted)
    {
        EXPECT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
        d->setTopLeftPosition(40, 40);
        d->addToDesktop(0);
        d->setVisible(true);
        test::pumpUntil([d] { return d->isShowing(); });
        // Created once the dialog is showing, as the events go through its window.
        input = std::make_unique<test::PeerEvents>(*d);
    }

    ~Shown()
    {
        // The event sender refers to the dialog and so goes first.
        input.reset();

        if (*deleted == 0)
        {
            // Released before deletion, because a stubborn job ignores the request to stop and
            // would keep run() from returning.
            dialog->release = true;
            delete dialog;
        }
    }

    void click(const juce::String& buttonName)
    {
        auto* b = dialog->findButton(buttonName);
        ASSERT_NE(b, nullptr) << buttonName.toStdString();
        // Two quick clicks on one spot would otherwise count as a double click.
        input->waitOutDoubleClick();
        input->click(dialog->getLocalPoint(b, b->getLocalBounds().getCentre()).toFloat());
    }

    bool isDeleted() const { return *deleted > 0; }

    TestDialog* dialog;
    std::shared_ptr<int> deleted;
    std::unique_ptr<test::PeerEvents> input;
};
} // namespace

TEST(BackgroundTaskDialog, OkTwiceStartsOneWorkerAndTheCompletionCloses)
{
    Shown s(new TestDialog());
    s.click("OK");
    auto* first = s.dialog->getCurrentThread();
    ASSERT_NE(first, nullptr);
    s.click("OK");
    // The same thread pointer shows that the second click neither replaced nor restarted the
    // worker.
    EXPECT_EQ(s.dialog->getCurrentThread(), first);

    ASSERT_TRUE(test::pumpUntil([&] { return s.dialog->status() == "working"; }));
    EXPECT_EQ(s.dialog->threadName, "Test Job");
    ASSERT_TRUE(test::pumpUntil([&] { return s.dialog->getShownProgress() == 0.5; })) << "the bar follows the job";

    s.dialog->release = true;
    ASSERT_TRUE(test::pumpUntil([&] { return s.isDeleted(); }));
    EXPECT_EQ(*s.deleted, 1);
}

TEST(BackgroundTaskDialog, CancelBeforeOkStartsNothing)
{
    Shown s(new TestDialog());
    s.click("Cancel");
    // With no worker to wait for, the dialog is gone as soon as the click is handled, so nothing
    // is pumped.
    EXPECT_TRUE(s.isDeleted());
}

TEST(BackgroundTaskDialog, FailedConditionsKeepTheDialogEditing)
{
    Shown s(new TestDialog());
    s.dialog->conditionsMet = false;
    s.click("OK");
    EXPECT_EQ(s.dialog->getCurrentThread(), nullptr);
    EXPECT_FALSE(s.isDeleted());
}

TEST(BackgroundTaskDialog, ResetKeepsTheDialogOpenWithoutCompletion)
{
    Shown s(new TestDialog());
    s.click("OK");
    ASSERT_TRUE(test::pumpUntil([&] { return s.dialog->runs == 1; }));

    // The job is not released here; it leaves its loop through threadShouldExit().
    s.dialog->resetThread();
    ASSERT_TRUE(test::pumpUntil([&] { return s.dialog->getCurrentThread() == nullptr; }));
    // Gives a completion that was wrongly queued the time to arrive before its absence is checked.
    test::pumpMessages(50);
    EXPECT_FALSE(s.isDeleted());
    EXPECT_EQ(s.dialog->finished, 0);

    s.click("OK");
    ASSERT_TRUE(test::pumpUntil([&] { return s.dialog->runs == 2; })) << "a later OK starts a new worker";
    s.dialog->release = true;
    ASSERT_TRUE(test::pumpUntil([&] { return s.isDeleted(); }));
}

TEST(BackgroundTaskDialog, CancelNeverKillsAJobThatIsSlowToStop)
{
    Shown s(new TestDialog());
    // Set before OK, since the worker reads it. The job now ignores the stop request and runs far
    // past the 20 ms timeout, the case in which a thread might be killed.
    s.dialog->stubborn = true;
    s.dialog->setTimeoutMs(20);
    s.click("OK");
    ASSERT_TRUE(test::pumpUntil([&] { return s.dialog->runs == 1; }));

    s.click("Cancel");
    EXPECT_FALSE(s.isDeleted()) << "the job is still inside run()";
    // Cancel hides the dialog at once, but the object has to live until run() has returned,
    // because the worker still uses it.
    EXPECT_FALSE(s.dialog->isVisible());
    EXPECT_TRUE(s.dialog->isCancelled());

    s.dialog->release = true;
    ASSERT_TRUE(test::pumpUntil([&] { return s.isDeleted(); }));
}

TEST(BackgroundTaskDialog, OtherButtonsReachTheDerivedDialog)
{
    auto* d = new TestDialog();
    auto row = std::make_unique<DialogWindowWithBackgroundThread::AdditionalRow>(d);
    row->addColumn(std::make_unique<juce::TextButton>("Refresh"));
    row->addColumn(std::make_unique<juce::TextButton>("Cancel"));
    row->setSize(300, 30);
    auto* refresh = dynamic_cast<juce::Button*>(row->columns[0]->content.get());
    auto* cancel = dynamic_cast<juce::Button*>(row->columns[1]->content.get());
    // Copied now, because the Cancel click below deletes d.
    auto deleted = d->deleted;

    // triggerClick posts the click, so its effect shows after the loop has been pumped.
    refresh->triggerClick();
    test::pumpMessages(20);
    EXPECT_EQ(d->otherButtons, juce::StringArray({ "Refresh" }));
    EXPECT_EQ(d->getCurrentThread(), nullptr);

    // "Cancel" in a row acts like the dialog's own.
    cancel->triggerClick();
    ASSERT_TRUE(test::pumpUntil([&] { return *deleted == 1; }));
}

TEST(BackgroundTaskDialog, SynchronousModeRunsOnTheMessageThread)
{
    auto* d = new TestDialog();
    auto deleted = d->deleted;
    // The job has to be released up front: run() would block the message thread, and nothing could
    // release it later.
    d->release = true;
    d->setSynchronous(true);
    // This call deletes d, so only the copied counter may be used afterwards.
    d->buttonClicked(d->findButton("OK"));
    EXPECT_EQ(*deleted, 1) << "closed before the click returned";
}

TEST(BackgroundTaskDialog, StayingOpenCallsTheFinishCallbackOnce)
{
    Shown s(new TestDialog());
    int finishCalls = 0;
    s.dialog->setDestroyWhenFinished(false);
    s.dialog->setFinishCallback([&] { ++finishCalls; });
    // Released before OK, so the job ends by itself shortly after it starts.
    s.dialog->release = true;
    s.click("OK");
    ASSERT_TRUE(test::pumpUntil([&] { return s.dialog->finished == 1; }));
    EXPECT_EQ(finishCalls, 1);
    EXPECT_FALSE(s.isDeleted());

    s.click("OK");
    // Leaves a second worker time to start, if one were going to.
    test::pumpMessages(50);
    EXPECT_EQ(s.dialog->runs, 1) << "the finished worker blocks a second job";
}

TEST(BackgroundTaskDialog, ForwardedStatusNeverLoops)
{
    auto* d = new TestDialog(false);
    auto deleted = d->deleted;
    EXPECT_EQ(d->findButton("OK"), nullptr);

    juce::StringArray received;
    // Turns null when the dialog is deleted, which the last call of this test relies on.
    juce::Component::SafePointer<juce::Component> self(d);
    d->setStatusCallback([&](const juce::String& t) {
        received.add(t);
        // Forwards back to the dialog that sent the message. If that triggered the callback again,
        // received would grow with "hello!", "hello!!" and so on; instead it holds one entry and
        // the status keeps "hello".
        DialogWindowWithBackgroundThread::forwardStatusMessage(self, t + "!");
    });

    d->showStatusMessage("hello");
    EXPECT_EQ(received, juce::StringArray({ "hello" }));
    EXPECT_EQ(d->status(), "hello");

    juce::Label notADialog;
    DialogWindowWithBackgroundThread::forwardStatusMessage(&notADialog, "ignored");
    delete d;
    EXPECT_EQ(*deleted, 1);
    // The target is null by now, and the call has to do nothing.
    DialogWindowWithBackgroundThread::forwardStatusMessage(self, "after deletion");
}

TEST(BackgroundTaskDialog, RowsShareTheirFreeWidth)
{
    DialogWindowWithBackgroundThread::AdditionalRow row(nullptr);
    row.addColumn(std::make_unique<juce::Label>());
    row.addColumn(std::make_unique<juce::Label>(), {}, 100);
    row.addColumn(std::make_unique<juce::Label>());
    row.setSize(320, 30);

    // Of 320 pixels, 100 are fixed and two gaps take 10 each; the remaining 200 are split between
    // the two free columns. The starts are therefore 0, 100 + 10 = 110 and 110 + 100 + 10 = 220.
    EXPECT_EQ(row.columns[0]->getBounds(), juce::Rectangle<int>(0, 0, 100, 30));
    EXPECT_EQ(row.columns[1]->getBounds(), juce::Rectangle<int>(110, 0, 100, 30));
    EXPECT_EQ(row.columns[2]->getBounds(), juce::Rectangle<int>(220, 0, 100, 30));

    DialogWindowWithBackgroundThread::AdditionalRow fixed(nullptr);
    fixed.addColumn(std::make_unique<juce::Label>(), {}, 50);
    fixed.addColumn(std::make_unique<juce::Label>(), {}, 70);
    fixed.setSize(400, 20);
    // Fixed columns do not stretch: the second starts at 50 + 10 = 60 and stays 70 wide, although
    // the row has 400 pixels.
    EXPECT_EQ(fixed.columns[1]->getBounds(), juce::Rectangle<int>(60, 0, 70, 20));

    DialogWindowWithBackgroundThread::AdditionalRow::Column titled(std::make_unique<juce::Label>(), "Title", 0,
                                                                    std::make_unique<juce::Label>());
    titled.setSize(200, 100);
    // The title takes a strip 16 high. The corner component sits at its right end, at 200 - 16 =
    // 184, and the content gets the remaining 100 - 16 = 84.
    EXPECT_EQ(titled.cornerComponent->getBounds(), juce::Rectangle<int>(184, 0, 16, 16));
    EXPECT_EQ(titled.content->getBounds(), juce::Rectangle<int>(0, 16, 200, 84));

    DialogWindowWithBackgroundThread::AdditionalRow::Column plain(std::make_unique<juce::Label>(), {}, 0);
    plain.setSize(200, 100);
    // Without a title there is no strip, and the content fills the column.
    EXPECT_EQ(plain.content->getBounds(), juce::Rectangle<int>(0, 0, 200, 100));
}
