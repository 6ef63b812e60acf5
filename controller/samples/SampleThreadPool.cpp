#include "controller/samples/SampleThreadPool.h"

#include "toolkit/ThreadPriority.h"

#include <thread>

namespace mivo
{
namespace
{
// A block each for the few threads that add without a token (they may allocate more: none is the audio thread);
// a producer token brings its own blocks, so an instance whose voices never stream does not pay for a block per
// voice. Every block is written when the queue is made, so a large start costs pages that may never be used.
constexpr size_t initialQueueCapacity = SampleThreadPool::QueueTraits::BLOCK_SIZE * 4;
} // namespace

SampleThreadPool::ProducerToken::ProducerToken (SampleThreadPool& pool) : token (pool.queue)
{
    // The producer takes its blocks at its first additions and keeps them: add and take back placeholders
    // (anchors without a job, which the pool skips) until it holds them, so the audio thread never asks the
    // queue for a block. Counted like jobs, as the pool thread may take some of them.
    const JobRef placeholder (new JobAnchor (nullptr));
    constexpr int numPlaceholders = (blocksPerProducer - 1) * (int) QueueTraits::BLOCK_SIZE + 1;

    for (int i = 0; i < numPlaceholders; ++i)
    {
        pool.numEnqueued.fetch_add (1);
        pool.queue.enqueue (token, placeholder);
    }

    // The pool thread may take some of them meanwhile, and a dequeue that meets another consumer can fail
    // while entries remain: go on until every placeholder is out, so that both blocks are empty before the
    // audio thread comes back to them (else it would ask the queue for a new block).
    int numTakenHere = 0;
    JobRef taken;

    while (numTakenHere + placeholder->numTaken.load() < numPlaceholders)
    {
        if (pool.queue.try_dequeue_from_producer (token, taken))
        {
            pool.numEnqueued.fetch_sub (1);
            ++numTakenHere;
            taken = nullptr;
        }
        else
            std::this_thread::yield();
    }

    // Only now: a thread that started earlier would only have taken placeholders.
    pool.startThreadIfNeeded();
}

SampleThreadPool::Job::Job (const juce::String& jobName) : name (jobName), anchor (new JobAnchor (this))
{
}

void SampleThreadPool::Job::detachFromQueue() noexcept
{
    const juce::ScopedLock sl (anchor->lock);
    anchor->job = nullptr;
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
}

void SampleThreadPool::startThreadIfNeeded()
{
    // The engine's highest worker priority: sample streaming must keep up with playback. A job added
    // while another thread starts it waits in the queue until the thread runs.
    if (! threadStarted.exchange (true))
        startThread (threadPriorityFor (9));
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

    queue.enqueue (job->anchor);
    numEnqueued.fetch_add (1);
    wakeUp.signal();
    startThreadIfNeeded();
}

void SampleThreadPool::addJob (Job* job, ProducerToken& token)
{
    if (! markWaiting (job))
        return;

    queue.enqueue (token.token, job->anchor);
    numEnqueued.fetch_add (1);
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
        const juce::ScopedLock al ((*it)->lock);

        if (auto* job = (*it)->job)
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
    {
        const juce::ScopedLock al ((*it)->lock);

        if (auto* job = (*it)->job)
            dropJob (*job);
    }

    pending.erase (pending.begin(), last);
}

void SampleThreadPool::drainQueue()
{
    JobRef items[32];

    // An entry taken before its count arrives makes the count dip below zero for a moment; one not yet
    // counted is taken on the next turn, which its wake-up starts.
    if (numEnqueued.load() <= 0)
        return;

    for (;;)
    {
        const auto n = queue.try_dequeue_bulk (items, 32);
        numEnqueued.fetch_sub ((std::int64_t) n);

        for (size_t i = 0; i < n; ++i)
        {
            items[i]->numTaken.fetch_add (1);
            pending.push_back (std::move (items[i]));
        }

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
        const juce::ScopedLock al (ref->lock);

        if (auto* job = ref->job)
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
    if (threadStartCallback)
        threadStartCallback();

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
                const JobRef next (std::move (pending.front()));
                pending.pop_front();

                // Keeps the job alive while it runs: its owner's destructor waits here, for this job only.
                const juce::ScopedLock al (next->lock);

                if (auto* job = next->job)
                {
                    job->waiting.store (false);
                    currentJob.store (job);
                    job->pool.store (this);
                    job->running.store (true);
                    const auto status = job->runJob();

                    // A job whose run destroyed it leaves nothing to update.
                    if (next->job == nullptr)
                    {
                        currentJob.store (nullptr);
                        continue;
                    }

                    job->running.store (false);

                    if (status == Job::jobNeedsRunningAgain && ! job->shouldStop.load())
                    {
                        // Behind everything queued before this point.
                        drainQueue();

                        if (! job->waiting.exchange (true))
                            pending.push_back (next);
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
