#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace mivo
{
/** The controller's queue of long engine jobs. Jobs are threads; they wait here and run one after
    another, started from the message thread. While a display is set (the open editor's overlay)
    it shows each job as it comes first and hides when the run ends; without one the jobs run
    unseen. The engine owns the queue, the interface only fills the display in.

    The queue ends a job's thread before it deletes the job; run() must check threadShouldExit(). */
class JobQueue : private juce::AsyncUpdater
{
public:
    /** One job of the queue: a thread that reports its end on the message thread. */
    class Job : public juce::Thread
    {
    public:
        explicit Job(const juce::String& name) : juce::Thread(name) {}

        /** Message thread: the job came first and its thread runs. */
        virtual void jobStarted() {}

        /** The completion step, on the message thread; the base hands over to the queue, which
            deletes the job. */
        virtual void threadEnded(bool wasCancelled);

    private:
        friend class JobQueue;
        JobQueue* queue = nullptr;

        JUCE_DECLARE_NON_COPYABLE(Job)
    };

    /** Told how a run goes. */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void runStarted() {}
        /** A job finished and another one follows. */
        virtual void jobDone() {}
        /** The last job finished, or the queue was cancelled. */
        virtual void runEnded() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** What shows a run; the queue keeps it weakly. */
    class Display
    {
    public:
        virtual ~Display() { masterReference.clear(); }

        /** The job that came first, with the number of jobs queued (itself included). A display
            that offers to cancel calls the queue's cancelAllJobs(). */
        virtual void showJob(JobQueue& queue, Job& job, int numQueued) = 0;

        /** The run ended or was cancelled. */
        virtual void hideJobs() = 0;

        /** No job is queued any more: the next run counts from one. */
        virtual void clearJobCounters() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Display)
    };

    JobQueue() = default;
    ~JobQueue() override;

    void setOverlay(Display* d) { display = d; }
    Display* getOverlay() const { return display.get(); }

    /** Appends the job; a run starts when the queue was empty. */
    void addJob(std::unique_ptr<Job> job);

    int getNumJobs() const noexcept { return jobs.size(); }
    Job* getJob(int index) const { return jobs[index]; }

    void addListener(Listener* l) { listeners.addIfNotAlreadyThere(l); }
    void removeListener(Listener* l) { listeners.removeAllInstancesOf(l); }

    void showFirstJobWindow();
    void jobFinished();
    void allJobsFinished();
    void cancelAllJobs();

private:
    void handleAsyncUpdate() override;

    juce::OwnedArray<Job> jobs;
    juce::WeakReference<Display> display;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE(JobQueue)
};
} // namespace mivo
