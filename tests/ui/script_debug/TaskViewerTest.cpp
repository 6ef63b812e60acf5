/*
 * Checks the viewer of a background task, with its progress bar, info text and Cancel button, and
 * the debugger entries that open it and the FFT view. Most drawing checks take a snapshot and test
 * single pixels or count them with the colour helpers. Tests that need a real window skip
 * themselves without a display. The fixture keeps task, updater and view together, and show() must
 * be called before any click.
 */
#include <gtest/gtest.h>

#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "ui/DrawActionTestHelpers.h"
#include "ui/script_debug/FFTDebugComponent.h"
#include "ui/script_debug/TaskViewer.h"
#include "ui/widgets/WidgetWindow.h"

using mivo::ScriptingObjects::ScriptBackgroundTask;
using mivo::ScriptingObjects::ScriptFFT;
using TaskViewer = ScriptBackgroundTask::TaskViewer;

namespace task_viewer_test
{
bool isBarColour(juce::Colour c)
{
    // All three channels must be high, so (230, 230, 230) passes while a pure yellow (255, 255, 0)
    // does not.
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

bool isBlack(juce::Colour c)
{
    // Leaves a small tolerance above 0. A mid grey is neither black nor bar colour.
    return c.getRed() < 20 && c.getGreen() < 20 && c.getBlue() < 20;
}

/** The viewer's own drawing, without the Cancel button on top. */
juce::Image snapshot(TaskViewer& view)
{
    // A snapshot includes child components, so the button is hidden for it and shown again
    // afterwards, since later clicks need it visible. The scale of 1 keeps image pixels equal to
    // component coordinates.
    view.getCancelButton().setVisible(false);
    auto image = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    view.getCancelButton().setVisible(true);
    return image;
}

/** The right end of the filled bar on its middle row. */
int barEnd(const juce::Image& image)
{
    // Stays at -1 if no bar is found. The scan leaves out 8 pixels on both sides because the
    // outline's left and right edges have the bar's colour too. Row 12 is the middle of an outline
    // that starts at 4 and is 16 high.
    int last = -1;
    for (int x = 8; x < image.getWidth() - 8; ++x)
        if (isBarColour(image.getPixelAt(x, 12)))
            last = x;
    return last;
}

using mivo::test::countPixels;

juce::MouseEvent makeMouseEvent(juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    // A single click without dragging, with the component as both target and origin. The event
    // points to it, so the component must outlive the event.
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now, 1, false };
}

/** A viewer of a task named "loader", put into a real window by show(). */
struct ShownTaskViewer : public ::testing::Test
{
    void show()
    {
        window = std::make_unique<mivo::test::WidgetWindow>(500, 200);
        window->add(view, { 0, 0, 500, 200 });
    }

    // The order of these members matters: the view is built from task and updater, so they come
    // first. Destruction runs backwards, so the window goes while the view it shows still exists.
    juce::ReferenceCountedObjectPtr<ScriptBackgroundTask> task { new ScriptBackgroundTask(nullptr, "loader") };
    mivo::PooledUIUpdater updater;
    TaskViewer view { task.get(), &updater };
    std::unique_ptr<mivo::test::WidgetWindow> window;
};
} // namespace task_viewer_test

using namespace task_viewer_test;

TEST(TaskViewer, IsNamedSizedAndPutsTheCancelButtonAlongTheBottom)
{
    juce::ReferenceCountedObjectPtr<ScriptBackgroundTask> task(new ScriptBackgroundTask(nullptr, "loader"));
    mivo::PooledUIUpdater updater;
    TaskViewer view(task.get(), &updater);

    EXPECT_EQ(view.getName(), "Task Viewer");
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 500, 200));
    EXPECT_TRUE(view.isActive()) << "repaints on the pooled updater's ticks";

    auto& cancel = view.getCancelButton();
    EXPECT_EQ(cancel.getButtonText(), "Cancel");
    // The button is 24 high and ends at the bottom edge: 200 - 24 = 176.
    EXPECT_EQ(cancel.getBounds(), juce::Rectangle<int>(0, 176, 500, 24));
    EXPECT_NE(dynamic_cast<mivo::BlackTextButtonLookAndFeel*>(&cancel.getLookAndFeel()), nullptr);

    // 16 is less than the button's usual 24, so its height shrinks to 16 and its top stays at 0
    // instead of going negative.
    view.setSize(300, 16);
    EXPECT_EQ(cancel.getBounds(), juce::Rectangle<int>(0, 0, 300, 16)) << "a low viewer gives the button its whole height";
}

TEST_F(ShownTaskViewer, TheBarFollowsTheProgressAndIsACircleAtZero)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    show();

    // Outline (4, 4, 492, 16), bar from x 8 with height 8 and up to 484 wide.
    const struct
    {
        double progress;
        // The last lit pixel is 8 + width - 1. A progress of 0.25 gives 0.25 * 484 = 121, so 128.
        // At 0 the bar stays as wide as it is high, 8 + 8 - 1 = 15, and 3.0 is held at the full
        // width.
        int expectedEnd;
    } cases[] = { { 0.0, 15 }, { 0.25, 8 + 121 - 1 }, { 0.5, 8 + 242 - 1 }, { 1.0, 8 + 484 - 1 }, { 3.0, 8 + 484 - 1 } };

    for (const auto& c : cases)
    {
        task->setProgress(c.progress);
        const auto image = snapshot(view);
        // Two pixels of tolerance, because the bar's rounded end is smoothed.
        EXPECT_NEAR(barEnd(image), c.expectedEnd, 2) << c.progress;
        EXPECT_TRUE(isBarColour(image.getPixelAt(4, 12))) << "the outline's left edge";
        EXPECT_TRUE(isBlack(image.getPixelAt(250, 40))) << "the background between bar and text";
    }

    const auto image = snapshot(view);
    // The area lies below the outline, which ends at 20, and above the button at 176, so only text
    // can light it.
    EXPECT_GT(countPixels(image, { 10, 34, 480, 132 }, [](juce::Colour c) { return ! isBlack(c); }), 100) << "the name and state text";
    // The two spaces before each line end are Markdown's line break. The task was never started,
    // so it is not active.
    EXPECT_EQ(TaskViewer::createInfoText(*task), "**Name: ** loader  \n**Active: ** No  \n");
}

TEST_F(ShownTaskViewer, CancelInAWindowAsksTheThreadToExitAndAGoneTaskLeavesOnlyBlack)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    show();

    ASSERT_FALSE(task->threadShouldExit());
    window->input.click(window->input.centreOf(view.getCancelButton()));
    mivo::test::pumpMessages(30);
    EXPECT_TRUE(task->threadShouldExit());

    // Set just before the task goes, so a viewer that still drew its last progress would show half
    // a bar in the snapshot.
    task->setProgress(0.5);
    task = nullptr;
    const auto image = snapshot(view);
    // The whole image can be checked because snapshot() leaves out the button.
    EXPECT_EQ(countPixels(image, image.getBounds(), [](juce::Colour c) { return ! isBlack(c); }), 0);

    // Clicking with the task gone changes nothing and does not fail.
    window->input.waitOutDoubleClick();
    window->input.click(window->input.centreOf(view.getCancelButton()));
    mivo::test::pumpMessages(30);
}

TEST(TaskViewer, GoesWhileShownAndTickingWithoutTouchingItsParts)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::ReferenceCountedObjectPtr<ScriptBackgroundTask> task(new ScriptBackgroundTask(nullptr, "loader"));
    mivo::PooledUIUpdater updater;
    mivo::test::WidgetWindow window(500, 200);

    // Three rounds on the same task, updater and window, so anything a removed viewer leaves
    // behind meets the next one.
    for (int i = 0; i < 3; ++i)
    {
        auto view = std::make_unique<TaskViewer>(task.get(), &updater);
        window.add(*view, { 0, 0, 500, 200 });
        // The button has its own look and feel instead of the shared default, so taking the viewer
        // down involves both objects.
        auto* laf = &view->getCancelButton().getLookAndFeel();
        EXPECT_NE(laf, &juce::LookAndFeel::getDefaultLookAndFeel());
        mivo::test::pumpMessages(40);
        // Deleted while still a child of the window. The pumping before lets it tick while shown,
        // and the pumping after gives a late tick the chance to reach a viewer that is gone.
        view.reset();
        mivo::test::pumpMessages(40);
    }

    EXPECT_EQ(window.content.getNumChildComponents(), 0);
}

TEST(DebugPopups, TheDebuggerEntriesOfTheTaskAndTheFftOpenTheirViews)
{
    juce::Component parent;
    const auto e = makeMouseEvent(parent);

    juce::ReferenceCountedObjectPtr<ScriptBackgroundTask> task(new ScriptBackgroundTask(nullptr, "loader"));
    mivo::DebugInformationBase::Ptr taskEntry(new mivo::DebugableObjectInformation(task.get(), "task", mivo::DebugInformation::Globals));
    // The caller owns the popup, so it goes into a unique_ptr straight away.
    std::unique_ptr<juce::Component> taskPopup(taskEntry->createPopupComponent(e, &parent));
    auto* viewer = dynamic_cast<TaskViewer*>(taskPopup.get());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->getName(), "Task Viewer");
    // The view must refer to the very task the entry was made for, not to a copy.
    EXPECT_EQ(viewer->getObject(), task.get());
    EXPECT_EQ(viewer->getExpression(), taskEntry->getInsertText()) << "the entry tells the view what it shows";

    juce::ReferenceCountedObjectPtr<ScriptFFT> fft(new ScriptFFT(nullptr));
    mivo::DebugInformationBase::Ptr fftEntry(new mivo::DebugableObjectInformation(fft.get(), "fft", mivo::DebugInformation::Globals));
    std::unique_ptr<juce::Component> fftPopup(fftEntry->createPopupComponent(e, &parent));
    auto* view = dynamic_cast<ScriptFFT::FFTDebugComponent*>(fftPopup.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), "FFT Display");
    // The size is there as soon as the popup is made, before anything lays it out.
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 500, 500));
    EXPECT_EQ(view->getObject(), fft.get());
}
