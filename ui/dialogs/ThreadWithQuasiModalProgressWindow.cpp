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
    removeAllChildren();
}

void Job::Overlay::setDialog(juce::Component* w)
{
    toFront(false);
    setVisible(w != nullptr);
    dialog = w;

    if (w != nullptr)
    {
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
    jobTotal = juce::jmax(jobTotal, n);
    progress = jobTotal > 0 ? (double) (shownJobs - 1) / (double) jobTotal : 0.0;
}

int Job::Overlay::countShownJob()
{
    progress = jobTotal > 0 ? (double) shownJobs / (double) jobTotal : 0.0;
    return ++shownJobs;
}

// Holder -------------------------------------------------------------------------------------

Job::Holder::~Holder()
{
    cancelAllJobs();
    listeners.clear();
    overlay = nullptr;
    cancelPendingUpdate();
}

void Job::Holder::addJob(std::unique_ptr<Job> job)
{
    if (job == nullptr)
        return;

    job->holder = this;
    const bool wasEmpty = jobs.isEmpty();
    jobs.add(job.release());

    if (wasEmpty)
        triggerAsyncUpdate();
}

void Job::Holder::handleAsyncUpdate()
{
    if (jobs.isEmpty())
        return;

    showFirstJobWindow();

    auto* job = jobs.getFirst();

    if (! job->isThreadRunning())
        job->startThread(juce::Thread::Priority::normal);
    else
        job->setPriority(juce::Thread::Priority::normal);

    job->startRefreshing();
}

void Job::Holder::showFirstJobWindow()
{
    auto* o = getOverlay();

    if (o == nullptr || jobs.isEmpty())
        return;

    o->raiseJobTotal(jobs.size());
    o->countShownJob();

    auto& window = jobs.getFirst()->getAlertWindow();

    for (auto* child : window.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*>(child))
        {
            b->addListener(this);
            break;
        }
    }

    o->setDialog(&window);
}

void Job::Holder::jobFinished()
{
    jobs.remove(0);

    if (jobs.isEmpty())
    {
        allJobsFinished();
    }
    else
    {
        for (auto& l : listeners)
            if (auto* listener = l.get())
                listener->jobDone();

        triggerAsyncUpdate();
    }

    if (jobs.isEmpty())
        if (auto* o = getOverlay())
            o->clearJobCounters();
}

void Job::Holder::allJobsFinished()
{
    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->runEnded();

    if (auto* o = getOverlay())
        o->setDialog(nullptr);
}

void Job::Holder::cancelAllJobs()
{
    allJobsFinished();

    if (auto* o = getOverlay())
        o->clearJobCounters();

    // The last first; each thread ends before its job goes (run() is a member of the job).
    while (! jobs.isEmpty())
    {
        auto* job = jobs.getLast();
        job->signalThreadShouldExit();
        job->waitForThreadToExit(-1);
        jobs.removeLast();
    }

    jobs.clear();
}

// The job ------------------------------------------------------------------------------------

Job::ThreadWithQuasiModalProgressWindow(const juce::String& title, const juce::String& m, int stopTimeoutMs)
    : juce::Thread(title), message(m), shownMessage(m), stopTimeout(stopTimeoutMs)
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

    stopTimer();
    waitForThreadToExit(stopTimeout);
    wasCancelled = false;
    threadEnded(false); // may delete this
}

void Job::threadEnded(bool)
{
    if (holder != nullptr)
        holder->jobFinished();
}
} // namespace mivo
