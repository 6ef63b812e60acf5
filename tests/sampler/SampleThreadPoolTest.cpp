#include "controller/samples/SampleThreadPool.h"

#include "common/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace mivo;

namespace
{
/** Writes its tag into a log on the pool thread (only that thread writes the log). */
struct TagJob : public SampleThreadPool::Job
{
    TagJob (std::vector<int>& l, int t, int again = 0) : SampleThreadPool::Job ("Tag"), log (l), tag (t), runsAgain (again) {}

    int runJob() override
    {
        log.push_back (tag);
        ranCount++;
        return runsAgain-- > 0 ? jobNeedsRunningAgain : jobHasFinished;
    }

    std::vector<int>& log;
    int tag;
    int runsAgain;
    std::atomic<int> ranCount { 0 };
};

/** Holds the pool thread until released, so that the queue fills up behind it. */
struct GateJob : public SampleThreadPool::Job
{
    GateJob() : SampleThreadPool::Job ("Gate") {}

    int runJob() override
    {
        entered.signal();
        release.wait (5000);
        returned = true;
        return jobHasFinished;
    }

    juce::WaitableEvent entered, release;
    std::atomic<bool> returned { false };
};

bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

bool idle (SampleThreadPool& pool)
{
    return pool.getNumWaitingJobs() == 0 && pool.getCurrentJob() == nullptr;
}
} // namespace

TEST (SampleThreadPool, RunsJobsOfSeveralProducersInTheOrderEachProducerAddedThem)
{
    constexpr int numProducers = 4;
    constexpr int jobsPerProducer = 400;

    SampleThreadPool pool;
    std::vector<int> log;
    std::vector<std::unique_ptr<TagJob>> jobs;

    for (int p = 0; p < numProducers; ++p)
        for (int i = 0; i < jobsPerProducer; ++i)
            jobs.push_back (std::make_unique<TagJob> (log, p * 100000 + i));

    // One producer adds through a token, as the audio thread's stream loaders do; the others without.
    SampleThreadPool::ProducerToken token (pool);
    std::vector<std::thread> producers;

    for (int p = 0; p < numProducers; ++p)
    {
        producers.emplace_back ([&, p]
        {
            for (int i = 0; i < jobsPerProducer; ++i)
            {
                auto* job = jobs[(size_t) (p * jobsPerProducer + i)].get();

                if (p == 0)
                    pool.addJob (job, token);
                else
                    pool.addJob (job);
            }
        });
    }

    for (auto& t : producers)
        t.join();

    ASSERT_TRUE (waitUntil ([&] { return idle (pool); }));

    std::vector<int> next (numProducers, 0);

    ASSERT_EQ ((int) log.size(), numProducers * jobsPerProducer);

    for (int tag : log)
    {
        const int producer = tag / 100000;
        EXPECT_EQ (tag % 100000, next[(size_t) producer]) << "producer " << producer;
        next[(size_t) producer] = tag % 100000 + 1;
    }

    for (auto& j : jobs)
        EXPECT_FALSE (j->isQueued());
}

TEST (SampleThreadPool, StartsItsThreadWithTheFirstWorkAndTellsTheStartBeforeAnyJob)
{
    // The two ways work arrives off the audio thread: a job without a token, and a producer token.
    for (const bool throughToken : { false, true })
    {
        SCOPED_TRACE (throughToken ? "producer token" : "job without a token");
        SampleThreadPool pool;
        std::vector<int> log;
        juce::Thread::ThreadID startedOn = nullptr;
        pool.setThreadStartCallback ([&] {
            startedOn = juce::Thread::getCurrentThreadId();
            log.push_back (-1);
        });

        juce::Thread::sleep (20);
        EXPECT_FALSE (pool.hasStartedThread());
        EXPECT_FALSE (pool.isThreadRunning()) << "no thread before there is work";

        TagJob job (log, 7);
        std::unique_ptr<SampleThreadPool::ProducerToken> token;

        if (throughToken)
        {
            token = std::make_unique<SampleThreadPool::ProducerToken> (pool);
            EXPECT_TRUE (pool.hasStartedThread());
            pool.addJob (&job, *token);
        }
        else
        {
            pool.addJob (&job);
        }

        ASSERT_TRUE (waitUntil ([&] { return job.ranCount.load() == 1 && idle (pool); }));
        EXPECT_TRUE (pool.isThreadRunning());
        EXPECT_EQ (startedOn, pool.getThreadId());
        EXPECT_EQ (log, std::vector<int> ({ -1, 7 })) << "the start callback runs once, before the first job";
    }
}

TEST (SampleThreadPool, ARequeuedJobRunsAfterEverythingQueuedBeforeIt)
{
    SampleThreadPool pool;
    std::vector<int> log;
    GateJob gate;
    TagJob a (log, 1, 1), b (log, 2), c (log, 3);

    pool.addJob (&gate);
    ASSERT_TRUE (gate.entered.wait (5000));

    for (auto* j : { &a, &b, &c })
        pool.addJob (j);

    gate.release.signal();
    ASSERT_TRUE (waitUntil ([&] { return idle (pool) && log.size() == 4; }));
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 3, 1 }));
    EXPECT_FALSE (a.isQueued());
}

TEST (SampleThreadPool, AJobAddedWhileItRunsRunsOnceMore)
{
    SampleThreadPool pool;
    std::vector<int> log;

    struct SelfAdding : public SampleThreadPool::Job
    {
        SelfAdding (SampleThreadPool& p, std::vector<int>& l) : SampleThreadPool::Job ("Self"), pool (p), log (l) {}
        int runJob() override
        {
            log.push_back ((int) log.size());

            if (log.size() == 1)
                pool.addJob (this);

            return jobHasFinished;
        }
        SampleThreadPool& pool;
        std::vector<int>& log;
    } job (pool, log);

    pool.addJob (&job);
    ASSERT_TRUE (waitUntil ([&] { return idle (pool) && ! job.isQueued(); }));
    EXPECT_EQ (log.size(), 2u);
}

TEST (SampleThreadPool, AJobDestroyedWhileQueuedIsSkippedAndTheNextStillRuns)
{
    SampleThreadPool pool;
    std::vector<int> log;
    GateJob gate;
    auto doomed = std::make_unique<TagJob> (log, 1);
    TagJob survivor (log, 2);

    pool.addJob (&gate);
    ASSERT_TRUE (gate.entered.wait (5000));
    pool.addJob (doomed.get());
    pool.addJob (&survivor);
    doomed.reset();
    gate.release.signal();

    ASSERT_TRUE (waitUntil ([&] { return idle (pool) && ! survivor.isQueued(); }));
    EXPECT_EQ (log, (std::vector<int> { 2 }));
}

TEST (SampleThreadPool, ADetachingJobWaitsForItsOwnRunButNeverForAnotherJob)
{
    struct DetachingGate : public GateJob
    {
        ~DetachingGate() override { detachFromQueue(); }
    };

    struct DetachingTag : public TagJob
    {
        using TagJob::TagJob;
        ~DetachingTag() override { detachFromQueue(); }
    };

    SampleThreadPool pool;
    std::vector<int> log;

    // Destroyed while it runs: the destructor returns once the run has.
    auto running = std::make_unique<DetachingGate>();
    auto* gate = running.get();
    pool.addJob (gate);
    ASSERT_TRUE (gate->entered.wait (5000));

    std::atomic<bool> destroyed { false };
    std::thread destroyer ([&] { running.reset(); destroyed = true; });
    juce::Thread::sleep (50);
    EXPECT_FALSE (destroyed.load()) << "the job was destroyed under its own run";

    gate->release.signal();
    destroyer.join();
    EXPECT_TRUE (destroyed.load());

    // Destroyed while another job runs: neither the pool nor the other job holds it up, and the
    // queue skips it.
    GateJob other;
    auto doomed = std::make_unique<DetachingTag> (log, 1);
    TagJob survivor (log, 2);
    pool.addJob (&other);
    ASSERT_TRUE (other.entered.wait (5000));
    pool.addJob (doomed.get());
    pool.addJob (&survivor);

    doomed.reset();
    EXPECT_FALSE (other.returned.load()) << "the destructor waited for the other job (its gate timed out)";

    other.release.signal();
    ASSERT_TRUE (waitUntil ([&] { return idle (pool) && ! survivor.isQueued(); }));
    EXPECT_EQ (log, (std::vector<int> { 2 }));
}

TEST (SampleThreadPool, ClearPendingTasksWaitsForTheRunningJobAndStopsTheQueuedOnes)
{
    SampleThreadPool pool;
    std::vector<int> log;
    GateJob gate;
    TagJob y (log, 1), z (log, 2);

    pool.addJob (&gate);
    ASSERT_TRUE (gate.entered.wait (5000));
    pool.addJob (&y);
    pool.addJob (&z);

    std::atomic<bool> cleared { false };
    std::thread clearer ([&] { pool.clearPendingTasks(); cleared = true; });

    juce::Thread::sleep (50);
    EXPECT_FALSE (cleared.load()) << "clearing must wait until the running job returned";

    gate.release.signal();
    clearer.join();

    EXPECT_TRUE (gate.returned.load());
    EXPECT_TRUE (cleared.load());

    for (auto* j : { &y, &z })
    {
        EXPECT_FALSE (j->isQueued());
        EXPECT_TRUE (j->shouldExit());
    }

    juce::Thread::sleep (20);
    EXPECT_TRUE (log.empty());

    // Added again, a stopped job starts afresh: it runs and is not told to stop.
    struct Checking : public TagJob
    {
        using TagJob::TagJob;
        int runJob() override { stoppedWhenRun = shouldExit(); return TagJob::runJob(); }
        bool stoppedWhenRun = true;
    } again (log, 3);

    again.signalJobShouldExit();
    pool.addJob (&again);
    ASSERT_TRUE (waitUntil ([&] { return idle (pool) && ! again.isQueued(); }));
    EXPECT_EQ (log, (std::vector<int> { 3 }));
    EXPECT_FALSE (again.stoppedWhenRun);
}

TEST (SampleThreadPool, AClearingJobDropsWhatWaitsAheadOfItWithoutMakingTheCallerWait)
{
    SampleThreadPool pool;
    std::vector<int> log;
    GateJob gate;
    TagJob ahead1 (log, 1), ahead2 (log, 2), clearing (log, 3), behind (log, 4);

    pool.addJob (&gate);
    ASSERT_TRUE (gate.entered.wait (5000));
    pool.addJob (&ahead1);
    pool.addJob (&ahead2);

    // The gate job still runs: adding must return at once, whatever lock the caller holds.
    juce::CriticalSection callersLock;

    {
        const juce::ScopedLock sl (callersLock);
        pool.addJobAfterClearingQueue (&clearing);
    }

    EXPECT_FALSE (gate.returned.load());
    pool.addJob (&behind);
    gate.release.signal();

    ASSERT_TRUE (waitUntil ([&] { return idle (pool) && ! behind.isQueued() && ! clearing.isQueued(); }));
    EXPECT_EQ (log, (std::vector<int> { 3, 4 }));

    for (auto* j : { &ahead1, &ahead2 })
    {
        EXPECT_FALSE (j->isQueued());
        EXPECT_TRUE (j->shouldExit());
    }

    // The request is used up: the same job added plainly later drops nothing.
    GateJob gate2;
    TagJob next (log, 5);
    pool.addJob (&gate2);
    ASSERT_TRUE (gate2.entered.wait (5000));
    pool.addJob (&next);
    pool.addJob (&clearing);
    gate2.release.signal();

    ASSERT_TRUE (waitUntil ([&] { return idle (pool) && ! next.isQueued() && ! clearing.isQueued(); }));
    EXPECT_EQ (log, (std::vector<int> { 3, 4, 5, 3 }));
}

TEST (SampleThreadPool, KeepsTheOrderOfMoreJobsThanItsInitialCapacity)
{
    constexpr int numJobs = 10000;

    SampleThreadPool pool;
    std::vector<int> log;
    GateJob gate;
    std::vector<std::unique_ptr<TagJob>> jobs;

    for (int i = 0; i < numJobs; ++i)
        jobs.push_back (std::make_unique<TagJob> (log, i));

    pool.addJob (&gate);
    ASSERT_TRUE (gate.entered.wait (5000));

    for (auto& j : jobs)
        pool.addJob (j.get());

    gate.release.signal();
    ASSERT_TRUE (waitUntil ([&] { return idle (pool) && log.size() == (size_t) numJobs; }));

    for (int i = 0; i < numJobs; ++i)
        ASSERT_EQ (log[(size_t) i], i);
}

TEST (SampleThreadPool, AnIdlePoolStopsWithoutWaitingOutItsIdleTime)
{
    auto pool = std::make_unique<SampleThreadPool>();
    juce::Thread::sleep (30); // let it go idle

    const auto start = juce::Time::getMillisecondCounterHiRes();
    pool.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // The stop request wakes the thread; only a missed wake-up would wait the full idle time.
    EXPECT_LT (elapsed, (double) SampleThreadPool::idleWaitMs * 0.8);
}

TEST (SampleThreadPool, AddingThroughATokenFromTheAudioThreadNeitherAllocatesNorLocks)
{
    if (! test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "real-time hooks are not built into sanitizer builds";

    SampleThreadPool pool;
    std::vector<int> log;
    std::vector<std::unique_ptr<TagJob>> jobs;

    for (int i = 0; i < 256; ++i)
        jobs.push_back (std::make_unique<TagJob> (log, i));

    std::thread audio ([&]
    {
        SampleThreadPool::ProducerToken token (pool);

        for (int round = 0; round < 4; ++round)
        {
            test::RealtimeGuard guard;

            for (int i = round * 64; i < (round + 1) * 64; ++i)
                pool.addJob (jobs[(size_t) i].get(), token);

            MIVO_EXPECT_REALTIME_SAFE (guard);

            test::RealtimeGuard::Pause pause;
            waitUntil ([&] { return idle (pool); });
        }
    });

    audio.join();
    ASSERT_TRUE (waitUntil ([&] { return idle (pool) && log.size() == 256; }));
}

// Each stream loader adds itself and its unmapper through a token of its own: with far more tokens than the
// queue's first blocks serve, every token still adds its two jobs from the audio thread without allocating,
// also where its additions cross from one block into the next while the pool thread is busy.
TEST (SampleThreadPool, ManyTokensEachAddTwoJobsFromTheAudioThreadWithoutAllocating)
{
    if (! test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "real-time hooks are not built into sanitizer builds";

    constexpr int numTokens = 300;
    constexpr int numRounds = 40;

    SampleThreadPool pool;
    std::vector<int> log;
    std::vector<std::unique_ptr<SampleThreadPool::ProducerToken>> tokens;
    std::vector<std::unique_ptr<TagJob>> jobs;

    for (int i = 0; i < numTokens; ++i)
    {
        tokens.push_back (std::make_unique<SampleThreadPool::ProducerToken> (pool));
        jobs.push_back (std::make_unique<TagJob> (log, 2 * i));
        jobs.push_back (std::make_unique<TagJob> (log, 2 * i + 1));
    }

    ASSERT_TRUE (waitUntil ([&] { return idle (pool); }));
    GateJob gate;

    for (int round = 0; round < numRounds; ++round)
    {
        pool.addJob (&gate);
        ASSERT_TRUE (gate.entered.wait (5000));

        std::thread audio ([&]
        {
            test::RealtimeGuard guard;

            for (int i = 0; i < numTokens; ++i)
            {
                pool.addJob (jobs[(size_t) (2 * i)].get(), *tokens[(size_t) i]);
                pool.addJob (jobs[(size_t) (2 * i + 1)].get(), *tokens[(size_t) i]);
            }

            MIVO_EXPECT_REALTIME_SAFE (guard);
        });

        audio.join();
        gate.release.signal();
        ASSERT_TRUE (waitUntil ([&] { return idle (pool) && log.size() == (size_t) ((round + 1) * 2 * numTokens); }));
    }

    // Every job ran once per round, and each token's first job before its second.
    for (int round = 0; round < numRounds; ++round)
    {
        std::vector<int> position ((size_t) (2 * numTokens), -1);

        for (int k = 0; k < 2 * numTokens; ++k)
        {
            const int tag = log[(size_t) (round * 2 * numTokens + k)];
            ASSERT_EQ (position[(size_t) tag], -1) << "round " << round << " tag " << tag;
            position[(size_t) tag] = k;
        }

        for (int i = 0; i < numTokens; ++i)
            ASSERT_LT (position[(size_t) (2 * i)], position[(size_t) (2 * i + 1)]) << "round " << round << " token " << i;
    }
}

// Refills run on the streaming threads. Every one of them is held (a read the disk keeps): a refill queued
// behind them still runs, on a thread started for it, while they are held.
TEST (SampleThreadPool, ARefillQueuedWhileEveryStreamingThreadIsHeldGetsAThreadOfItsOwn)
{
    SampleThreadPool pool;
    SampleThreadPool::StreamingToken token (pool);
    const int numHeld = pool.getNumStreamingThreads();
    ASSERT_GE (numHeld, 1);

    std::vector<std::unique_ptr<GateJob>> gates;

    for (int i = 0; i < numHeld; ++i)
    {
        gates.push_back (std::make_unique<GateJob>());
        pool.addStreamingJob (gates.back().get(), token, 0.0);
    }

    for (auto& g : gates)
        ASSERT_TRUE (g->entered.wait (5000));

    std::vector<int> log;
    TagJob refill (log, 1);
    pool.addStreamingJob (&refill, token, 10.0);

    ASSERT_TRUE (waitUntil ([&] { return refill.ranCount.load() == 1; }));
    EXPECT_GT (pool.getNumStreamingThreads(), numHeld);

    for (auto& g : gates)
        EXPECT_FALSE (g->returned.load()) << "the refill ran while every earlier thread was held";

    for (auto& g : gates)
        g->release.signal();

    ASSERT_TRUE (waitUntil ([&] { return idle (pool); }));
}

// A refill added while one thread is held and the others sleep wakes none of them itself (an awake thread takes
// it next); the watcher sees the held read and wakes a sleeping thread for it, long before the read is let go.
TEST (SampleThreadPool, ARefillBehindAHeldReadRunsOnASleepingThreadWokenForIt)
{
    SampleThreadPool pool;
    SampleThreadPool::StreamingToken token (pool);
    ASSERT_GE (pool.getNumStreamingThreads(), 2);

    GateJob gate;
    pool.addStreamingJob (&gate, token, juce::Time::getMillisecondCounterHiRes() + 1000.0);
    ASSERT_TRUE (gate.entered.wait (5000));

    std::vector<int> log;
    TagJob refill (log, 1);
    pool.addStreamingJob (&refill, token, juce::Time::getMillisecondCounterHiRes() + 1000.0);

    ASSERT_TRUE (waitUntil ([&] { return refill.ranCount.load() == 1; }));
    EXPECT_FALSE (gate.returned.load());

    gate.release.signal();
    ASSERT_TRUE (waitUntil ([&] { return idle (pool); }));
}

// Refills that wait for a thread run in the order their voices run dry, whatever the order they came in; adding
// them from the audio thread neither allocates nor locks.
TEST (SampleThreadPool, WaitingRefillsRunEarliestDeadlineFirst)
{
    SampleThreadPool pool;
    SampleThreadPool::StreamingToken token (pool);
    std::vector<std::unique_ptr<GateJob>> gates;

    // Every thread the pool may start is held.
    for (int i = 0; i < SampleThreadPool::maxStreamingThreads; ++i)
    {
        gates.push_back (std::make_unique<GateJob>());
        pool.addStreamingJob (gates.back().get(), token, (double) i);
    }

    for (auto& g : gates)
        ASSERT_TRUE (g->entered.wait (5000));

    ASSERT_EQ (pool.getNumStreamingThreads(), SampleThreadPool::maxStreamingThreads);

    std::vector<int> log;
    TagJob late (log, 30), soon (log, 10), middle (log, 20);

    std::thread audio ([&]
    {
        test::RealtimeGuard guard;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        pool.addStreamingJob (&late, token, now + 30.0);
        pool.addStreamingJob (&soon, token, now + 10.0);
        pool.addStreamingJob (&middle, token, now + 20.0);
        MIVO_EXPECT_REALTIME_SAFE (guard);
    });

    audio.join();
    EXPECT_TRUE (log.empty());

    // One thread is let go: it takes the waiting refills one after the other.
    gates.front()->release.signal();
    ASSERT_TRUE (waitUntil ([&] { return late.ranCount.load() == 1 && soon.ranCount.load() == 1 && middle.ranCount.load() == 1; }));
    EXPECT_EQ (log, (std::vector<int> { 10, 20, 30 }));

    for (auto& g : gates)
        g->release.signal();

    ASSERT_TRUE (waitUntil ([&] { return idle (pool); }));
}

// A tear-down stops the pool before the voices and sounds go: a refill running on a streaming thread
// returns before the stop does, and one queued behind it never runs.
TEST (SampleThreadPool, StoppingEveryThreadWaitsForTheRunningRefillAndRunsNoMore)
{
    SampleThreadPool pool;
    SampleThreadPool::StreamingToken token (pool);

    GateJob running;
    pool.addStreamingJob (&running, token, 0.0);
    ASSERT_TRUE (running.entered.wait (5000));

    std::atomic<bool> stopped { false };
    std::atomic<bool> returnedFirst { false };

    std::thread stopper ([&] {
        pool.stopAllThreads (5000);
        returnedFirst = running.returned.load();
        stopped = true;
    });

    juce::Thread::sleep (50);
    EXPECT_FALSE (stopped.load()) << "the stop returned while a refill ran";

    running.release.signal();
    stopper.join();
    EXPECT_TRUE (returnedFirst.load());

    std::vector<int> log;
    TagJob late (log, 1);
    pool.addStreamingJob (&late, token, 0.0);
    juce::Thread::sleep (50);
    EXPECT_EQ (late.ranCount.load(), 0);
}

namespace
{
/** Counts its runs, and every run into a total that several threads share. */
struct CountJob : public SampleThreadPool::Job
{
    explicit CountJob (std::atomic<int>& t) : SampleThreadPool::Job ("Count"), total (t) {}

    int runJob() override
    {
        ranCount++;
        total++;
        return jobHasFinished;
    }

    std::atomic<int>& total;
    std::atomic<int> ranCount { 0 };
};
} // namespace

// Several audio threads add refills at the same moment, round after round: each refill added runs once, none is
// lost or run twice, and adding neither allocates nor locks on any of them.
TEST (SampleThreadPool, RefillsAddedFromSeveralThreadsAtOnceEachRunOncePerAdd)
{
    constexpr int numAdders = 4, numJobsEach = 64, numRounds = 30;
    SampleThreadPool pool;
    std::atomic<int> total { 0 };
    std::vector<std::unique_ptr<SampleThreadPool::StreamingToken>> tokens;
    std::vector<std::unique_ptr<CountJob>> jobs;

    for (int a = 0; a < numAdders; ++a)
        tokens.push_back (std::make_unique<SampleThreadPool::StreamingToken> (pool));

    for (int j = 0; j < numAdders * numJobsEach; ++j)
        jobs.push_back (std::make_unique<CountJob> (total));

    for (int round = 0; round < numRounds; ++round)
    {
        std::atomic<int> ready { 0 };
        std::vector<std::thread> adders;

        for (int a = 0; a < numAdders; ++a)
        {
            adders.emplace_back ([&, a]
            {
                ready++;

                while (ready.load() < numAdders)
                    std::this_thread::yield();

                test::RealtimeGuard guard;
                const auto now = juce::Time::getMillisecondCounterHiRes();

                for (int j = 0; j < numJobsEach; ++j)
                    pool.addStreamingJob (jobs[(size_t) (a * numJobsEach + j)].get(), *tokens[(size_t) a], now + (double) (j % 8));

                MIVO_EXPECT_REALTIME_SAFE (guard);
            });
        }

        for (auto& t : adders)
            t.join();

        ASSERT_TRUE (waitUntil ([&] { return total.load() == (round + 1) * numAdders * numJobsEach && idle (pool); }))
            << "round " << round << ": " << total.load() << " runs";
    }

    for (auto& j : jobs)
        EXPECT_EQ (j->ranCount.load(), numRounds);
}

// A refill whose job goes while it waits for a thread is skipped; the refills around it still run.
TEST (SampleThreadPool, ARefillWhoseJobGoesWhileItWaitsIsSkipped)
{
    SampleThreadPool pool;
    SampleThreadPool::StreamingToken token (pool);
    std::vector<std::unique_ptr<GateJob>> gates;

    for (int i = 0; i < SampleThreadPool::maxStreamingThreads; ++i)
    {
        gates.push_back (std::make_unique<GateJob>());
        pool.addStreamingJob (gates.back().get(), token, (double) i);
    }

    for (auto& g : gates)
        ASSERT_TRUE (g->entered.wait (5000));

    std::atomic<int> total { 0 };
    CountJob before (total), after (total);
    auto gone = std::make_unique<CountJob> (total);
    const auto now = juce::Time::getMillisecondCounterHiRes();
    pool.addStreamingJob (&before, token, now + 10.0);
    pool.addStreamingJob (gone.get(), token, now + 20.0);
    pool.addStreamingJob (&after, token, now + 30.0);
    gone.reset();

    gates.front()->release.signal();
    ASSERT_TRUE (waitUntil ([&] { return before.ranCount.load() == 1 && after.ranCount.load() == 1; }));
    ASSERT_TRUE (waitUntil ([&] { return pool.getNumWaitingJobs() == 0; }));
    EXPECT_EQ (total.load(), 2);

    for (auto& g : gates)
        g->release.signal();

    ASSERT_TRUE (waitUntil ([&] { return idle (pool); }));
}
