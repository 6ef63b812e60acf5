/*
 * Runs queued jobs one at a time: the job at index 0 is the active one, and the rest wait. Adding
 * to an empty queue posts an async update, which shows and starts the first job. When a job ends,
 * threadEnded() leads to jobFinished(), which deletes it and posts the next update. Cancelling
 * ends the run first and then empties the queue from the back.
 */
#include "controller/services/JobQueue.h"

namespace mivo
{
void JobQueue::Job::threadEnded(bool)
{
    if (queue != nullptr)
        queue->jobFinished();
}

JobQueue::~JobQueue()
{
    cancelAllJobs();
    listeners.clear();
    display = nullptr;
    cancelPendingUpdate();
}

void JobQueue::addJob(std::unique_ptr<Job> job)
{
    if (job == nullptr)
        return;

    job->queue = this;
    const bool wasEmpty = jobs.isEmpty();
    jobs.add(job.release());

    if (wasEmpty)
        triggerAsyncUpdate();
}

void JobQueue::handleAsyncUpdate()
{
    if (jobs.isEmpty())
        return;

    showFirstJobWindow();

    auto* job = jobs.getFirst();

    if (! job->isThreadRunning())
        job->startThread(juce::Thread::Priority::normal);
    else
        job->setPriority(juce::Thread::Priority::normal);

    job->jobStarted();
}

void JobQueue::showFirstJobWindow()
{
    if (auto* d = display.get(); d != nullptr && ! jobs.isEmpty())
        d->showJob(*this, *jobs.getFirst(), jobs.size());
}

void JobQueue::jobFinished()
{
    // Deletes the job whose threadEnded() led here, so that call must not touch its members
    // afterwards.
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

    // Asked again because a listener may add a job from runEnded(); the counters then stay.
    if (jobs.isEmpty())
        if (auto* d = display.get())
            d->clearJobCounters();
}

void JobQueue::allJobsFinished()
{
    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->runEnded();

    if (auto* d = display.get())
        d->hideJobs();
}

void JobQueue::cancelAllJobs()
{
    allJobsFinished();

    if (auto* d = display.get())
        d->clearJobCounters();

    // The last first; each thread ends before its job goes (run() is a member of the job).
    while (! jobs.isEmpty())
    {
        auto* job = jobs.getLast();
        job->signalThreadShouldExit();
        // Waits without a time limit: a run() that ignores the exit signal blocks the caller here.
        job->waitForThreadToExit(-1);
        jobs.removeLast();
    }

    jobs.clear();
}
} // namespace mivo
