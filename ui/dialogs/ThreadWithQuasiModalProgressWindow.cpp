/*
 * Shows queued jobs in an overlay, one alert window at a time, above a bar that counts the jobs of
 * the run. setMessage only stores the text under a lock; a 100 ms timer copies it into the window,
 * notices when the thread has ended and then calls threadEnded. A click on the window's cancel
 * button goes to the queue and so ends the whole run, not just the job shown.
 */
#include "ui/dialogs/ThreadWithQuasiModalProgressWindow.h"

#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
using Job = ThreadWithQuasiModalProgressWindow;

// Overlay ------------------------------------------------------------------------------------

Job::Overlay::Overlay() : lookAndFeel(std::make_unique<AlertWindowLookAndFeel>())
{
    setInterceptsMouseClicks(true, true);
    bar = std::make_unique<juce::ProgressBar>(progress);
    bar->setLookAndFeel(lookAndFeel.get());
    bar->setOpaque(true);
    addAndMakeVisible(*bar);
}

Job::Overlay::~Overlay()
{
    masterReference.clear();
    bar->setLookAndFeel(nullptr);

    // The job, and the window with its button, may outlive the overlay.
    if (auto* w = dialog.getComponent())
        for (auto* child : w->getChildren())
            if (auto* b = dynamic_cast<juce::Button*>(child))
                b->removeListener(&cancelListener);

    removeAllChildren();
}

void Job::Overlay::setDialog(juce::Component* w)
{
    toFront(false);
    setVisible(w != nullptr);
    dialog = w;

    if (w != nullptr)
    {
        // This only detaches the children: the bar still belongs to the overlay and the window to
        // its job. The overlay's own size has not changed, so the layout has to be run by hand
        // below.
        removeAllChildren();
        addAndMakeVisible(w);
        addAndMakeVisible(*bar);
        resized();
    }
}

void Job::Overlay::resized()
{
    if (auto* w = dynamic_cast<juce::AlertWindow*>(dialog.getComponent()))
    {
        // An 800 x 600 overlay puts a 300 x 100 window at (250, 250) and the bar at y = 370.
        w->setTopLeftPosition((getWidth() - w->getWidth()) / 2, (getHeight() - w->getHeight()) / 2);
        bar->setBounds(w->getX(), w->getBottom() + 20, w->getWidth(), 24);
    }
}

void Job::Overlay::clearJobCounters()
{
    shownJobs = 0;
    jobTotal = 0;
    progress = 0.0;
}

void Job::Overlay::raiseJobTotal(int n)
{
    // The total never shrinks until the counters are cleared, so a later call with a smaller n
    // does not make the bar jump.
    jobTotal = juce::jmax(jobTotal, n);
    progress = jobTotal > 0 ? (double) (shownJobs - 1) / (double) jobTotal : 0.0;
}

int Job::Overlay::countShownJob()
{
    // Progress counts the jobs before this one, so it is set before the increment: with 4 jobs,
    // the third shows 2 / 4 = 0.5.
    progress = jobTotal > 0 ? (double) shownJobs / (double) jobTotal : 0.0;
    return ++shownJobs;
}

void Job::Overlay::showJob(JobQueue& queue, JobQueue::Job& job, int numQueued)
{
    raiseJobTotal(numQueued);
    countShownJob();

    auto* windowJob = dynamic_cast<ThreadWithQuasiModalProgressWindow*>(&job);

    // A job without such a window is counted, but the overlay keeps what it showed before.
    if (windowJob == nullptr)
        return;

    auto& window = windowJob->getAlertWindow();
    cancelListener.queue = &queue;

    for (auto* child : window.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*>(child))
        {
            b->addListener(&cancelListener);
            break;
        }
    }

    setDialog(&window);
}

void Job::Overlay::CancelButtonListener::buttonClicked(juce::Button*)
{
    if (queue != nullptr)
        queue->cancelAllJobs();
}

// The job ------------------------------------------------------------------------------------

Job::ThreadWithQuasiModalProgressWindow(const juce::String& title, const juce::String& m, int stopTimeoutMs)
    : JobQueue::Job(title), message(m), shownMessage(m), stopTimeout(stopTimeoutMs)
{
    alertWindow = std::make_unique<juce::AlertWindow>(title, m, juce::MessageBoxIconType::NoIcon);
    alertWindow->addButton("Cancel", 0);
    alertWindow->setSize(300, 100);
}

Job::~ThreadWithQuasiModalProgressWindow()
{
    // A thread killed by force could leave locks held or files half written: ask it to end and
    // wait for it (run() checks threadShouldExit()).
    signalThreadShouldExit();
    waitForThreadToExit(-1);

    {
        const juce::ScopedLock sl(messageLock);
        message = {};
    }

    alertWindow.reset();
    stopTimer();
}

bool Job::startJob()
{
    startThread(juce::Thread::Priority::normal);
    startRefreshing();
    return ! wasCancelled;
}

void Job::startRefreshing()
{
    startTimer(100);
    copyMessage();
}

void Job::copyMessage()
{
    const juce::ScopedLock sl(messageLock);

    if (shownMessage != message)
    {
        shownMessage = message;
        alertWindow->setMessage(shownMessage);
    }
}

void Job::setMessage(const juce::String& newMessage)
{
    const juce::ScopedLock sl(messageLock);
    message = newMessage;
}

juce::String Job::getMessage() const
{
    const juce::ScopedLock sl(messageLock);
    return message;
}

void Job::timerCallback()
{
    if (isThreadRunning())
    {
        copyMessage();
        return;
    }

    // The timer stops first and threadEnded comes last, since no member may be touched once this
    // is deleted.
    stopTimer();
    waitForThreadToExit(stopTimeout);
    wasCancelled = false;
    threadEnded(false); // may delete this
}
} // namespace mivo
