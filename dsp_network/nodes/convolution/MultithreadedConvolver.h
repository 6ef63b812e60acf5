#pragma once

#include "dsp_network/nodes/convolution/PartitionedConvolver.h"
#include "toolkit/notifications/LockfreeQueue.h"

#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include <juce_core/juce_core.h>

#include <atomic>

namespace mivo
{
/** A two-stage convolver whose tail work may run on a shared background thread.

    Each tail job is queued, run and finished exactly once: the audio thread queues it without
    waiting or allocating, and when it needs the result it either takes the job back (when the
    thread has not started it yet) and runs it itself, or spins for the few microseconds the thread
    still needs. So a thread that is slow, stopped or missing never stalls the audio.

    setBackgroundThread() may be called from any thread while audio runs. The destructor waits
    until the thread is done with this convolver; it must not run on the audio thread.
*/
class MultithreadedConvolver : public TwoStageConvolver
{
public:
    /** The thread that runs the tail work of every convolver attached to it ("Convolution
        Background Thread"). Started by the first attach, stopped by its destructor, which must
        run after every convolver that used it is gone. */
    class BackgroundThread : public juce::Thread
    {
    public:
        static constexpr int queueSize = 1020;

        BackgroundThread();
        ~BackgroundThread() override;

        /** Convolvers that have the thread now. */
        int getNumUsers() const noexcept { return numUsers.load(); }
        /** True while the thread works through its queue. */
        bool isBusy() const noexcept { return busy.load(); }
        /** Tail jobs this thread has run so far. */
        int getNumJobsDone() const noexcept { return jobsDone.load(); }

        void run() override;

    private:
        friend class MultithreadedConvolver;

        /** Audio thread: false when the queue is full (the caller runs the job itself). */
        bool enqueue(MultithreadedConvolver* c) noexcept;
        void addUser();
        void removeUser() noexcept { numUsers.fetch_sub(1); }

        using Queue = LockfreeQueue<MultithreadedConvolver*>;
        Queue queue { queueSize, Queue::Producers::many, Queue::Pages::touchedAtCreation };
        moodycamel::LightweightSemaphore wakeUp;
        std::atomic<int> numUsers { 0 }, jobsDone { 0 };
        std::atomic<bool> busy { false };
    };

    MultithreadedConvolver() = default;
    ~MultithreadedConvolver() override;

    /** Attaches the thread (null: the tail runs on the calling thread); starts it when it is not
        running. Not on the audio thread (starting a thread allocates). */
    void setBackgroundThread(BackgroundThread* t);
    BackgroundThread* getBackgroundThread() const noexcept { return thread.load(); }

    /** True while a tail job is queued or running. */
    bool isBusy() const noexcept { return jobState.load() != idle; }

protected:
    void beginTailProcessing() noexcept override;
    void awaitTailProcessing() noexcept override;

private:
    enum JobState
    {
        idle = 0,
        queued,
        running
    };

    /** Runs the job if it is still queued; false when another thread took it first. */
    bool tryRunQueuedJob() noexcept;
    void waitUntilIdle() noexcept;

    std::atomic<BackgroundThread*> thread { nullptr };
    std::atomic<int> jobState { idle };
    std::atomic<int> queueEntries { 0 }; // entries of this convolver the thread has not popped yet
};
} // namespace mivo
