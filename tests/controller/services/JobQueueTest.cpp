/*
 * Drives a queue of thread-based jobs with jobs that spin until the test lets them go, so each
 * stage of a run can be examined while it stands still. A rig queues three of them with a
 * recording display and a listener attached. The queue moves on in two steps: a job's thread ends,
 * then the test reports that end with threadEnded(), which removes the job and lets the next one
 * start. Each job's destructor notes whether its thread had already stopped, and the tests read
 * those notes to check the order of ending and deleting.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/services/JobQueue.h"

#include <atomic>
#include <memory>
#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Runs until the shared release count passes its index (or it is asked to stop); notes whether
    its thread had ended when it was deleted. */
struct HeldJob : public JobQueue::Job
{
    HeldJob(std::atomic<int>& releasedCount, int jobIndex, std::vector<bool>& endedBeforeDelete)
        : Job("Held job"), released(releasedCount), index(jobIndex), ended(endedBeforeDelete)
    {
    }

    ~HeldJob() override
    {
        // Must be read before the exit signal and the wait below, which would make the answer true
        // for every job.
        ended.push_back(! isThreadRunning());
        signalThreadShouldExit();
        // Waits without a time limit, because run() still reads members of this object.
        waitForThreadToExit(-1);
    }

    void run() override
    {
        // With a count of 1, job 0 leaves the loop (1 <= 0 is false) while job 1 keeps holding (1
        // <= 1).
        while (! threadShouldExit() && released.load() <= index)
            juce::Thread::sleep(1);
    }

    void jobStarted() override { ++starts; }

    std::atomic<int>& released;
    const int index;
    std::vector<bool>& ended;
    int starts = 0;
};

struct RecordingDisplay : public JobQueue::Display
{
    void showJob(JobQueue& q, JobQueue::Job& job, int numQueued) override
    {
        queue = &q;
        shown.push_back({ &job, numQueued });
    }

    void hideJobs() override { ++hides; }
    void clearJobCounters() override { ++clears; }

    struct Shown
    {
        JobQueue::Job* job;
        int numQueued;
    };

    JobQueue* queue = nullptr;
    std::vector<Shown> shown;
    int hides = 0, clears = 0;
};

struct RunListener : public JobQueue::Listener
{
    void jobDone() override { ++done; }
    void runEnded() override { ++ended; }
    int done = 0, ended = 0;
};

/** Three held jobs in a queue with a display and a listener. */
struct QueueRig
{
    QueueRig()
    {
        queue.setOverlay(&display);
        queue.addListener(&listener);

        for (int i = 0; i < 3; ++i)
        {
            auto job = std::make_unique<HeldJob>(released, i, endedBeforeDelete);
            // The raw pointer is taken before the move gives the job to the queue. It dangles once
            // the queue has deleted that job, so later it may only be compared.
            jobs.push_back(job.get());
            queue.addJob(std::move(job));
        }
    }

    ~QueueRig()
    {
        // Larger than any index in the rig, so a job still running leaves its loop when the queue
        // is torn down.
        released = 100;
        queue.removeListener(&listener);
    }

    /** Lets the first job's thread end and reports it the way a job's owner does, on the message thread. */
    bool finishFirst()
    {
        auto* job = queue.getJob(0);
        released = static_cast<HeldJob*>(job)->index + 1;

        // The thread must have ended before the report below, since that report leads to the job's
        // deletion. For the same reason the job is not touched afterwards.
        if (! pumpUntil([&] { return ! job->isThreadRunning(); }))
            return false;

        job->threadEnded(false);
        return true;
    }

    // Members are destroyed in reverse order, so the queue goes first. Its jobs refer to the count
    // and the vector above it, which must therefore stay declared before it.
    std::atomic<int> released { 0 };
    std::vector<bool> endedBeforeDelete;
    std::vector<HeldJob*> jobs;
    RecordingDisplay display;
    RunListener listener;
    JobQueue queue;
};
} // namespace

TEST(JobQueue, JobsRunOneAfterAnotherAndTheDisplayIsShownEachAsItComesFirst)
{
    QueueRig rig;
    EXPECT_EQ(rig.queue.getNumJobs(), 3);

    ASSERT_TRUE(pumpUntil([&] { return rig.jobs[0]->isThreadRunning(); }));
    ASSERT_EQ(rig.display.shown.size(), 1u);
    EXPECT_EQ(rig.display.shown[0].job, rig.jobs[0]);
    // The count includes the job on show, so the three reports read 3, 2 and 1.
    EXPECT_EQ(rig.display.shown[0].numQueued, 3);
    EXPECT_EQ(rig.display.queue, &rig.queue);
    EXPECT_EQ(rig.jobs[0]->starts, 1);
    EXPECT_FALSE(rig.jobs[1]->isThreadRunning());

    const std::vector<HeldJob*> jobs = rig.jobs;
    ASSERT_TRUE(rig.finishFirst());
    EXPECT_EQ(rig.listener.done, 1);
    // The next job is shown from the message loop and not within threadEnded(), hence the pumping.
    ASSERT_TRUE(pumpUntil([&] { return rig.display.shown.size() == 2; }));
    EXPECT_EQ(rig.display.shown[1].job, jobs[1]);
    EXPECT_EQ(rig.display.shown[1].numQueued, 2);
    EXPECT_EQ(rig.queue.getNumJobs(), 2);

    ASSERT_TRUE(rig.finishFirst());
    ASSERT_TRUE(pumpUntil([&] { return rig.display.shown.size() == 3; }));
    EXPECT_EQ(rig.display.shown[2].numQueued, 1);
    EXPECT_EQ(rig.display.hides, 0);
    EXPECT_EQ(rig.display.clears, 0);

    // The last job is announced as the end of the run instead of as one more finished job: three
    // jobs give two jobDone() calls and one runEnded().
    ASSERT_TRUE(rig.finishFirst());
    EXPECT_EQ(rig.queue.getNumJobs(), 0);
    EXPECT_EQ(rig.listener.done, 2);
    EXPECT_EQ(rig.listener.ended, 1);
    EXPECT_EQ(rig.display.hides, 1);
    EXPECT_EQ(rig.display.clears, 1);
    EXPECT_EQ(rig.endedBeforeDelete, std::vector<bool>({ true, true, true }));
}

TEST(JobQueue, CancellingEndsEveryThreadBeforeItsJobIsDeleted)
{
    QueueRig rig;
    ASSERT_TRUE(pumpUntil([&] { return rig.jobs[0]->isThreadRunning(); }));

    // The release count is still 0 here, so only an exit request can end the running job. The two
    // waiting jobs never started a thread and therefore also note true.
    rig.queue.cancelAllJobs();
    EXPECT_EQ(rig.queue.getNumJobs(), 0);
    EXPECT_EQ(rig.endedBeforeDelete, std::vector<bool>({ true, true, true }));
    EXPECT_EQ(rig.listener.ended, 1);
    EXPECT_EQ(rig.listener.done, 0);
    EXPECT_EQ(rig.display.hides, 1);
    EXPECT_EQ(rig.display.clears, 1);
}

TEST(JobQueue, JobsRunWithoutADisplayAndOneThatGoesIsForgotten)
{
    std::atomic<int> released { 0 };
    std::vector<bool> ended;
    JobQueue queue;

    {
        // The display dies at the end of this block without being detached by hand; the queue has
        // to drop its pointer by itself.
        RecordingDisplay display;
        queue.setOverlay(&display);
        EXPECT_EQ(queue.getOverlay(), &display);
    }

    EXPECT_EQ(queue.getOverlay(), nullptr);

    auto job = std::make_unique<HeldJob>(released, 0, ended);
    auto* raw = job.get();
    queue.addJob(std::move(job));
    ASSERT_TRUE(pumpUntil([&] { return raw->isThreadRunning(); }));
    EXPECT_EQ(raw->starts, 1);

    released = 1;
    ASSERT_TRUE(pumpUntil([&] { return ! raw->isThreadRunning(); }));
    // The end of the thread alone does not empty the queue; this report does.
    raw->threadEnded(false);
    EXPECT_EQ(queue.getNumJobs(), 0);
    EXPECT_EQ(ended, std::vector<bool>({ true }));
}
