#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>

namespace mivo
{
/** The "Sample Loading Thread": runs queued jobs one at a time, in order.

    A job that answers jobNeedsRunningAgain goes back to the end of the queue; a job added while
    it runs is run once more after it returns, so work queued during the run is never stranded.
*/
class SampleThreadPool : public juce::Thread
{
public:
    static constexpr const char* threadName = "Sample Loading Thread";

    class Job
    {
    public:
        enum JobStatus
        {
            jobHasFinished = 0,
            jobNeedsRunningAgain = 1
        };

        explicit Job(const juce::String& jobName) : name(jobName) {}
        virtual ~Job() { masterReference.clear(); }

        virtual int runJob() = 0;

        /** True when the job was asked to stop or its thread to exit. */
        bool shouldExit() const noexcept;

        const juce::String& getName() const noexcept { return name; }
        bool isQueued() const noexcept { return queued.load(); }
        bool isRunning() const noexcept { return running.load(); }
        void signalJobShouldExit() noexcept { shouldStop.store(true); }

        std::atomic<double> progress { 0.0 };

    private:
        friend class SampleThreadPool;

        std::atomic<bool> queued { false }, running { false }, shouldStop { false };
        std::atomic<SampleThreadPool*> pool { nullptr };
        const juce::String name;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Job)
    };

    SampleThreadPool();
    ~SampleThreadPool() override;

    /** Queues the job unless it waits in the queue already, and wakes the thread. */
    void addJob(Job* job);

    /** Takes every waiting job out of the queue and asks it to stop. */
    void clearPendingTasks();

    int getNumWaitingJobs() const;

    /** Held while a job runs. */
    juce::CriticalSection& getJobLock() noexcept { return jobLock; }

    void run() override;

private:
    bool isWaiting(const Job* job) const;

    mutable juce::CriticalSection queueLock;
    std::deque<juce::WeakReference<Job>> jobs;
    juce::CriticalSection jobLock;
};
} // namespace mivo
