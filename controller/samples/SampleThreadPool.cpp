#include "controller/samples/SampleThreadPool.h"

#include "toolkit/ThreadPriority.h"

#include <algorithm>
#include <thread>
#include <vector>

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

    // All at once: added one by one, the pool thread could take the first block's entries before the last
    // one went in, which then reused that emptied block instead of taking a second one; the audio thread
    // would ask for the second block later, when a job waits in the first.
    const std::vector<JobRef> placeholders ((size_t) numPlaceholders, placeholder);
    pool.numEnqueued.fetch_add (numPlaceholders);
   #if defined (__GNUC__) && ! defined (__clang__)
    // GCC reads the token's producer, which a made token always has, as possibly null inside the queue.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wstringop-overflow"
   #endif
    pool.queue.enqueue_bulk (token, placeholders.begin(), placeholders.size());
   #if defined (__GNUC__) && ! defined (__clang__)
    #pragma GCC diagnostic pop
   #endif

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

class SampleThreadPool::StreamingThread : public juce::Thread
{
public:
    explicit StreamingThread (SampleThreadPool& p) : juce::Thread ("Sample Streaming Thread"), pool (p) {}

    void run() override { pool.runStreaming (*this); }

    SampleThreadPool& pool;
    std::atomic<Job*> current { nullptr };
    std::atomic<double> runningSince { 0.0 };
    // When it last took or finished a refill: a thread awake that does neither for long is held up too (the
    // machine may give it no time).
    std::atomic<double> lastProgress { 0.0 };
    std::atomic<bool> asleep { false };
};

/** Looks at the streaming threads while refills are in flight: one held by the disk while others wait gets
    company. Sleeps while nothing streams. */
class SampleThreadPool::StreamingWatcher : public juce::Thread
{
public:
    explicit StreamingWatcher (SampleThreadPool& p) : juce::Thread ("Sample Streaming Watcher"), pool (p) {}

    void run() override { pool.watchStreaming (*this); }

    SampleThreadPool& pool;
};

namespace
{
// Placeholders and taken entries of both queues hold anchors; the heap is ordered earliest deadline first.
template <typename Entry>
bool laterThan (const Entry& a, const Entry& b) noexcept
{
    return a.deadline != b.deadline ? a.deadline > b.deadline : a.order > b.order;
}
} // namespace

SampleThreadPool::StreamingToken::StreamingToken (SampleThreadPool& pool)
{
    const std::lock_guard<std::mutex> sl (pool.streamLock);

    while (pool.numStreamingThreads.load() < minStreamingThreads && ! pool.streamingStopped.load())
        pool.startStreamingThread();

    if (pool.streamingWatcher == nullptr && ! pool.streamingStopped.load())
    {
        pool.streamingWatcher = std::make_unique<StreamingWatcher> (pool);
        pool.streamingWatcher->startThread (threadPriorityFor (9));
    }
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
    stopAllThreads (stopTimeoutMs);
    removeListener (this);

    if (auto* job = currentJob.load())
        job->signalJobShouldExit();

    clearPendingTasks();
}

void SampleThreadPool::stopAllThreads (int timeoutMs)
{
    stopStreamingThreads();
    stopThread (timeoutMs);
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
    // A streaming thread holds a refill's lock while it runs it and then takes the stream lock to
    // put it back: the refills are taken out under the stream lock and dropped under their own
    // locks after it. One that was put back meanwhile is taken out by the next pass.
    for (;;)
    {
        std::vector<HeapEntry> taken;

        {
            const std::lock_guard<std::mutex> ssl (streamLock);
            drainStreamQueue();
            taken.swap (streamHeap);
            numInHeap.store (0);
        }

        if (taken.empty())
            break;

        for (auto& e : taken)
        {
            const juce::ScopedLock al (e.ref->lock);

            if (auto* job = e.ref->job)
                dropJob (*job);
        }
    }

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
    const auto streaming = (int) juce::jmax ((std::int64_t) 0, numStreamEnqueued.load()) + numInHeap.load();
    const juce::ScopedLock sl (jobLock);
    return (int) (pending.size() + queue.size_approx()) + streaming;
}

SampleThreadPool::Job* SampleThreadPool::getCurrentJob() const noexcept
{
    if (auto* job = currentJob.load())
        return job;

    for (int i = 0; i < numStreamingThreads.load(); ++i)
        if (auto* job = streamingThreads[i]->current.load())
            return job;

    return nullptr;
}

//==============================================================================
void SampleThreadPool::addStreamingJob (Job* job, StreamingToken& token, double deadlineMs)
{
    juce::ignoreUnused (token);

    if (! markWaiting (job))
        return;

    // The list's reference: the job may go while its refill waits, its anchor stays until the refill is taken.
    auto* anchor = job->anchor.get();
    anchor->incReferenceCount();
    anchor->refillDeadline = deadlineMs;
    auto* head = refillList.load (std::memory_order_relaxed);

    do
        anchor->nextRefill = head;
    while (! refillList.compare_exchange_weak (head, anchor, std::memory_order_release, std::memory_order_relaxed));

    numStreamEnqueued.fetch_add (1);

    // A thread that is awake takes this refill after the ones it has (it looks at the count before it sleeps),
    // and the watcher sees to one the disk holds: only when every thread sleeps (and none is on its way), when
    // refills pile up, or when the refill may come too late behind a read as slow as the recent slowest while
    // few threads are getting on, does this one wake a thread.
    const int numIdle = numIdleStreamingThreads.load();
    const int numOwed = juce::jmax (0, numWakesOwed.load());
    const bool everyOneSleeps = numIdle >= numStreamingThreads.load() && numOwed == 0;

    // A pile (a chord's first refills) wakes threads while they are added: a thread woken for it may wait for the
    // processor as long as the block takes, and the one after it longer.
    const int numComing = numStreamingThreads.load() - numIdle + numOwed;
    const bool piled = numIdle > numOwed
                       && numStreamEnqueued.load() + numInHeap.load() > refillsPerAwakeThread * juce::jmax (1, numComing);

    if (everyOneSleeps || piled
        || (deadlineMs - juce::Time::getMillisecondCounterHiRes() < getUrgentRefillMs() && shouldWakeForUrgentRefill()))
        wakeStreamingThread();
}

bool SampleThreadPool::shouldWakeForUrgentRefill() const noexcept
{
    // Awake, or told to wake, and not held by the disk at the watcher's last look. A disk that held reads lately
    // may hold the next ones before the watcher looks again: as many more for every held-read time it took.
    const int numIdle = numIdleStreamingThreads.load();
    const int numOwed = juce::jmax (0, numWakesOwed.load());
    const int numGettingOn = numStreamingThreads.load() - numIdle + numOwed - numHeldStreamingThreads.load();
    const int numWanted = threadsGettingOnWhenUrgent
                          * (1 + (int) (slowRefillMs.load (std::memory_order_relaxed) / heldReadMs));
    return numIdle > numOwed && numGettingOn < numWanted;
}

void SampleThreadPool::wakeStreamingThread() noexcept
{
    numWakesOwed.fetch_add (1);
    streamWakeUp.signal();
}

void SampleThreadPool::watchStreaming (StreamingWatcher& watcher)
{
    auto inFlight = [this] {
        if (numStreamEnqueued.load() > 0 || numInHeap.load() > 0)
            return true;

        for (int i = 0; i < numStreamingThreads.load(); ++i)
            if (streamingThreads[i]->current.load() != nullptr)
                return true;

        return false;
    };

    while (! watcher.threadShouldExit())
    {
        if (! inFlight())
        {
            numHeldStreamingThreads.store (0);

            // Told to look again by the next refill added, checked once more after saying so.
            watcherSleeping.store (true);

            if (! inFlight())
                watcherWakeUp.wait ((std::int64_t) idleWaitMs * 1000);

            watcherSleeping.store (false);
            continue;
        }

        watcherWakeUp.wait ((std::int64_t) (heldReadMs * 500.0));

        const std::lock_guard<std::mutex> sl (streamLock);
        drainStreamQueue();
        const auto now = juce::Time::getMillisecondCounterHiRes();
        lastStreamDrainMs = now;

        // A refill held right now is slow already: refills added meanwhile are urgent before it returns.
        int numHeld = 0;

        for (int i = 0; i < numStreamingThreads.load(); ++i)
        {
            const auto& t = *streamingThreads[i];
            const auto since = t.runningSince.load();

            if (since > 0.0 && now - since > slowRefillMs.load (std::memory_order_relaxed))
                slowRefillMs.store (now - since, std::memory_order_relaxed);

            if (! t.asleep.load() && now - (since > 0.0 ? since : t.lastProgress.load()) > heldReadMs)
                ++numHeld;
        }

        numHeldStreamingThreads.store (numHeld);

        addStreamingThreads (getNumStreamingThreadsWanted (now));
    }
}

void SampleThreadPool::pushToHeap (JobRef ref, double deadline)
{
    streamHeap.push_back (HeapEntry { deadline, streamOrder++, std::move (ref) });
    std::push_heap (streamHeap.begin(), streamHeap.end(), laterThan<HeapEntry>);
    numInHeap.store ((int) streamHeap.size());
}

bool SampleThreadPool::popFromHeap (HeapEntry& e)
{
    if (streamHeap.empty())
        return false;

    std::pop_heap (streamHeap.begin(), streamHeap.end(), laterThan<HeapEntry>);
    e = std::move (streamHeap.back());
    streamHeap.pop_back();
    numInHeap.store ((int) streamHeap.size());
    return true;
}

void SampleThreadPool::drainStreamQueue()
{
    if (refillList.load (std::memory_order_relaxed) == nullptr)
        return;

    auto* taken = refillList.exchange (nullptr, std::memory_order_acquire);

    // The list holds the newest first: turned round, refills of one deadline keep the order they came in.
    JobAnchor* oldestFirst = nullptr;
    std::int64_t n = 0;

    while (taken != nullptr)
    {
        auto* next = taken->nextRefill;
        taken->nextRefill = oldestFirst;
        oldestFirst = taken;
        taken = next;
        ++n;
    }

    numStreamEnqueued.fetch_sub (n);

    while (oldestFirst != nullptr)
    {
        auto* next = oldestFirst->nextRefill;
        oldestFirst->nextRefill = nullptr;
        oldestFirst->numTaken.fetch_add (1);

        // The heap's reference replaces the list's. Whether the job still lives is asked under its lock when
        // the entry is run: a detached one is skipped there.
        JobRef ref (oldestFirst);
        oldestFirst->decReferenceCount();
        pushToHeap (std::move (ref), oldestFirst->refillDeadline);
        oldestFirst = next;
    }
}

void SampleThreadPool::startStreamingThread()
{
    const int i = numStreamingThreads.load();

    if (i >= maxStreamingThreads)
        return;

    streamingThreads[i] = std::make_unique<StreamingThread> (*this);
    streamingThreads[i]->startThread (threadPriorityFor (9));
    numStreamingThreads.store (i + 1);
}

int SampleThreadPool::getNumStreamingThreadsWanted (double now) const
{
    if (streamHeap.empty() || streamingStopped.load())
        return 0;

    // Threads awake and getting on: in a refill that has not been held up yet, or between two of them.
    int numGettingOn = 0;

    for (int i = 0; i < numStreamingThreads.load(); ++i)
    {
        const auto& t = *streamingThreads[i];
        const auto since = t.runningSince.load();

        if (! t.asleep.load() && now - (since > 0.0 ? since : t.lastProgress.load()) <= heldReadMs)
            ++numGettingOn;
    }

    // Several at a time: notes that start together swap together, so many reads may be held at once.
    const int numWaiting = (int) streamHeap.size() + (int) juce::jmax ((std::int64_t) 0, numStreamEnqueued.load());
    const bool held = numGettingOn == 0;
    const bool urgent = streamHeap.front().deadline - now < getUrgentRefillMs();
    const bool piled = numWaiting > refillsPerAwakeThread * juce::jmax (1, numGettingOn);
    return held || urgent || piled ? maxThreadsStartedAtOnce : 0;
}

void SampleThreadPool::addStreamingThreads (int count)
{
    // Sleeping threads first; a thread told to wake that has not yet woken counts as sleeping, which at worst
    // wakes one more later.
    const int numAsleep = juce::jmin (count, numIdleStreamingThreads.load());

    for (int i = 0; i < numAsleep; ++i)
        wakeStreamingThread();

    for (int i = numAsleep; i < count && ! streamingStopped.load(); ++i)
        startStreamingThread();
}

void SampleThreadPool::stopStreamingThreads()
{
    if (streamingWatcher != nullptr)
    {
        streamingWatcher->signalThreadShouldExit();
        watcherWakeUp.signal();
        streamingWatcher->stopThread (stopTimeoutMs);
    }

    {
        const std::lock_guard<std::mutex> sl (streamLock);
        streamingStopped.store (true);

        for (int i = 0; i < numStreamingThreads.load(); ++i)
            streamingThreads[i]->signalThreadShouldExit();
    }

    for (int i = 0; i < numStreamingThreads.load(); ++i)
        streamWakeUp.signal();

    for (int i = 0; i < numStreamingThreads.load(); ++i)
    {
        if (auto* job = streamingThreads[i]->current.load())
            job->signalJobShouldExit();

        streamingThreads[i]->stopThread (stopTimeoutMs);
    }
}

void SampleThreadPool::runStreaming (StreamingThread& self)
{
    self.lastProgress.store (juce::Time::getMillisecondCounterHiRes());

    while (! self.threadShouldExit())
    {
        HeapEntry next { 0.0, 0, nullptr };
        bool taken = false, wakeAnother = false;

        {
            const std::lock_guard<std::mutex> sl (streamLock);

            const auto now = juce::Time::getMillisecondCounterHiRes();
            drainStreamQueue();
            lastStreamDrainMs = now;
            taken = popFromHeap (next);

            if (taken)
                self.lastProgress.store (now);

            // A pile of refills (a chord's first ones) gets company at once rather than at the watcher's next look.
            const int numAwake = numStreamingThreads.load() - numIdleStreamingThreads.load();
            const auto numWaiting = (std::int64_t) streamHeap.size() + juce::jmax ((std::int64_t) 0, numStreamEnqueued.load());
            wakeAnother = taken && numIdleStreamingThreads.load() > 0
                          && (numWaiting > refillsPerAwakeThread * juce::jmax (1, numAwake)
                              || (! streamHeap.empty() && streamHeap.front().deadline - now < getUrgentRefillMs()
                                  && shouldWakeForUrgentRefill()));
        }

        if (wakeAnother)
            wakeStreamingThread();

        if (! taken)
        {
            // Counted as sleeping before the last look at the count, which a refill added since has raised:
            // either this thread sees it or the adding thread sees every thread asleep and wakes one.
            self.asleep.store (true);
            numIdleStreamingThreads.fetch_add (1);

            // A wake told is no longer owed once taken, before this thread looks at the list again.
            if (numStreamEnqueued.load() <= 0 && streamWakeUp.wait ((std::int64_t) idleWaitMs * 1000)
                && numWakesOwed.fetch_sub (1) <= 0)
                numWakesOwed.fetch_add (1);

            self.lastProgress.store (juce::Time::getMillisecondCounterHiRes());
            numIdleStreamingThreads.fetch_sub (1);
            self.asleep.store (false);
            continue;
        }

        // A job that another streaming thread still runs (a voice restarted meanwhile) waits its turn; so does
        // one whose owner detaches it right now. Its entry goes back, and this thread takes the next.
        if (! next.ref->lock.tryEnter())
        {
            {
                const std::lock_guard<std::mutex> sl (streamLock);
                pushToHeap (std::move (next.ref), next.deadline);
            }

            juce::Thread::sleep (1);
            continue;
        }

        // Held while the job runs, as on the loading thread: its owner's destructor waits for this run only.
        const auto release = juce::ScopeGuard { [&next] { next.ref->lock.exit(); } };
        auto* job = next.ref->job;

        if (job == nullptr)
            continue;

        job->waiting.store (false);
        self.current.store (job);
        job->pool.store (this);
        self.runningSince.store (juce::Time::getMillisecondCounterHiRes());
        job->running.store (true);

        // The watcher sleeps while no refill runs; it tells it is going to sleep before its last look at them.
        if (watcherSleeping.load())
            watcherWakeUp.signal();

        const auto status = job->runJob();
        const auto finished = juce::Time::getMillisecondCounterHiRes();
        const auto took = finished - self.runningSince.load();
        self.lastProgress.store (finished);
        self.runningSince.store (0.0);

        // Threads race here and lose an update now and then: an estimate is all the urgency needs.
        const auto slow = slowRefillMs.load (std::memory_order_relaxed);
        slowRefillMs.store (took > slow ? took : slow + (took - slow) * 0.002, std::memory_order_relaxed);

        if (next.ref->job == nullptr)
        {
            self.current.store (nullptr);
            continue;
        }

        job->running.store (false);

        if (status == Job::jobNeedsRunningAgain && ! job->shouldStop.load())
        {
            // Behind the refills of the same urgency that are waiting now.
            const std::lock_guard<std::mutex> sl (streamLock);
            drainStreamQueue();

            if (! job->waiting.exchange (true))
                pushToHeap (next.ref, next.deadline);
        }
        else if (! job->waiting.load())
            job->queued.store (false);

        self.current.store (nullptr);
    }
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
