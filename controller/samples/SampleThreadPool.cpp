#include "controller/samples/SampleThreadPool.h"

namespace mivo
{
bool SampleThreadPool::Job::shouldExit() const noexcept
{
    if (shouldStop.load())
        return true;

    auto* p = pool.load();
    return p != nullptr && p->threadShouldExit();
}

SampleThreadPool::SampleThreadPool() : juce::Thread(threadName)
{
    // The engine's highest worker priority: sample streaming must keep up with playback.
    startThread(juce::Thread::Priority::high);
}

SampleThreadPool::~SampleThreadPool()
{
    clearPendingTasks();
    stopThread(2000);
}

bool SampleThreadPool::isWaiting(const Job* job) const
{
    for (const auto& j : jobs)
        if (j.get() == job)
            return true;

    return false;
}

void SampleThreadPool::addJob(Job* job)
{
    if (job == nullptr)
        return;

    {
        const juce::ScopedLock sl(queueLock);

        if (isWaiting(job))
            return;

        job->shouldStop.store(false);
        job->pool.store(this);
        job->queued.store(true);
        jobs.emplace_back(job);
    }

    notify();
}

void SampleThreadPool::clearPendingTasks()
{
    const juce::ScopedLock sl(queueLock);

    for (auto& j : jobs)
    {
        if (auto* job = j.get())
        {
            job->queued.store(false);
            job->shouldStop.store(true);
        }
    }

    jobs.clear();
}

int SampleThreadPool::getNumWaitingJobs() const
{
    const juce::ScopedLock sl(queueLock);
    return int(jobs.size());
}

void SampleThreadPool::run()
{
    while (! threadShouldExit())
    {
        juce::WeakReference<Job> next;

        {
            const juce::ScopedLock sl(queueLock);

            while (! jobs.empty() && next.get() == nullptr)
            {
                next = jobs.front();
                jobs.pop_front();
            }
        }

        auto* job = next.get();

        if (job == nullptr)
        {
            wait(500);
            continue;
        }

        int status;

        {
            const juce::ScopedLock sl(jobLock);
            job->running.store(true);
            status = job->runJob();
            job->running.store(false);
        }

        const juce::ScopedLock sl(queueLock);

        if (status == Job::jobNeedsRunningAgain && ! job->shouldStop.load())
        {
            if (! isWaiting(job))
                jobs.emplace_back(job);
        }
        else if (! isWaiting(job))
            job->queued.store(false);
    }
}
} // namespace mivo
