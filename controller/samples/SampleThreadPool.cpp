#include "controller/samples/SampleThreadPool.h"

namespace mivo
{
namespace
{
// Room for the blocks of many producers (each stream loader keeps one), so that adding from the audio thread
// finds a block ready instead of allocating one.
constexpr size_t initialQueueCapacity = SampleThreadPool::QueueTraits::BLOCK_SIZE * 1024;
} // namespace

SampleThreadPool::Job::Job (const juce::String& jobName) : name (jobName)
{
    // The weak-reference master is made here, so adding the job later never allocates it.
    const juce::WeakReference<Job> ref (this);
    juce::ignoreUnused (ref);
}

bool SampleThreadPool::Job::shouldExit() const noexcept
{
    if (shouldStop.load())
        return true;

    auto* p = pool.load();
    return p != nullptr && p->threadShouldExit();
}

void SampleThreadPool::Job::resetJob() noexcept
{
    queued.store (false);
    running.store (false);
    shouldStop.store (false);
    pool.store (nullptr);
}

//==============================================================================
SampleThreadPool::SampleThreadPool() : juce::Thread (threadName), queue (initialQueueCapacity)
{
    addListener (this);

    // The engine's highest worker priority: sample streaming must keep up with playback.
    startThread (juce::Thread::Priority::high);
}

SampleThreadPool::~SampleThreadPool()
{
    stopThread (stopTimeoutMs);
    removeListener (this);

    if (auto* job = currentJob.load())
        job->signalJobShouldExit();

    clearPendingTasks();
}

bool SampleThreadPool::markWaiting (Job* job)
{
    if (job == nullptr)
        return false;

    // A stopped job that is added again starts afresh.
    job->shouldStop.store (false);
    job->queued.store (true);
    return ! job->waiting.exchange (true);
}

void SampleThreadPool::addJob (Job* job)
{
    if (! markWaiting (job))
        return;

    queue.enqueue (juce::WeakReference<Job> (job));
    wakeUp.signal();
}

void SampleThreadPool::addJob (Job* job, ProducerToken& token)
{
    if (! markWaiting (job))
        return;

    queue.enqueue (token.token, juce::WeakReference<Job> (job));
    wakeUp.signal();
}

void SampleThreadPool::addJobAfterClearingQueue (Job* job)
{
    if (job == nullptr)
        return;

    // Counted before the entry is visible, so the thread that dequeues it also sees the request.
    if (! job->clearsAhead.exchange (true))
        clearRequests.fetch_add (1);

    addJob (job);
}

void SampleThreadPool::dropJob (Job& job) noexcept
{
    job.waiting.store (false);
    job.queued.store (false);
    job.shouldStop.store (true);
}

void SampleThreadPool::dropJobsAheadOfClearingJob()
{
    if (clearRequests.load() == 0)
        return;

    // The last clearing job in the queue decides: everything ahead of it goes.
    auto last = pending.end();

    for (auto it = pending.begin(); it != pending.end(); ++it)
    {
        if (auto* job = it->get())
        {
            if (job->clearsAhead.exchange (false))
            {
                clearRequests.fetch_sub (1);
                last = it;
            }
        }
    }

    if (last == pending.end())
        return;

    for (auto it = pending.begin(); it != last; ++it)
        if (auto* job = it->get())
            dropJob (*job);

    pending.erase (pending.begin(), last);
}

void SampleThreadPool::drainQueue()
{
    juce::WeakReference<Job> items[32];

    for (;;)
    {
        const auto n = queue.try_dequeue_bulk (items, 32);

        for (size_t i = 0; i < n; ++i)
            pending.push_back (std::move (items[i]));

        if (n < 32)
            break;
    }
}

void SampleThreadPool::clearPendingTasks()
{
    const juce::ScopedLock sl (jobLock);
    drainQueue();

    for (auto& ref : pending)
    {
        if (auto* job = ref.get())
        {
            if (job->clearsAhead.exchange (false))
                clearRequests.fetch_sub (1);

            dropJob (*job);
        }
    }

    pending.clear();
}

int SampleThreadPool::getNumWaitingJobs() const
{
    const juce::ScopedLock sl (jobLock);
    return (int) (pending.size() + queue.size_approx());
}

void SampleThreadPool::run()
{
    while (! threadShouldExit())
    {
        bool ranJob = false;

        {
            const juce::ScopedLock sl (jobLock);
            drainQueue();
            dropJobsAheadOfClearingJob();

            if (! pending.empty())
            {
                ranJob = true;
                juce::WeakReference<Job> next (std::move (pending.front()));
                pending.pop_front();

                if (auto* job = next.get())
                {
                    job->waiting.store (false);
                    currentJob.store (job);
                    job->pool.store (this);
                    job->running.store (true);
                    const auto status = job->runJob();
                    job->running.store (false);

                    if (status == Job::jobNeedsRunningAgain && ! job->shouldStop.load())
                    {
                        // Behind everything queued before this point.
                        drainQueue();

                        if (! job->waiting.exchange (true))
                            pending.push_back (std::move (next));
                    }
                    else if (status == Job::jobHasFinished && ! job->waiting.load())
                        job->queued.store (false);
                    else if (status == Job::jobNeedsRunningAgain && ! job->waiting.load())
                        job->queued.store (false);

                    currentJob.store (nullptr);
                }
            }
        }

        if (! ranJob)
            wakeUp.wait ((std::int64_t) idleWaitMs * 1000);
    }
}
} // namespace mivo
