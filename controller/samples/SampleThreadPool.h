#pragma once

#include <juce_core/juce_core.h>

#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mivo
{
/** The "Sample Loading Thread": runs queued jobs one at a time, in order of arrival.

    The thread starts with the first job added without a token or the first producer token, both of
    which happen off the audio thread: an instance that never loads or streams a sample starts none.

    Any thread may add jobs, the audio thread included: adding takes no lock and, through a producer
    token made beforehand, allocates nothing. Jobs from one producer run in the order they were added.
    A job that answers jobNeedsRunningAgain goes to the back of the queue and runs after everything
    that was queued before; a job added while it runs is run once more after it returns.

    Stream refills take another way (addStreamingJob): threads of their own, "Sample Streaming Thread",
    run them several at once, the one whose voice runs dry first first. Adding a refill pushes it onto one
    list that every adding thread shares, so taking the refills never visits the voices one by one. It wakes
    a thread only when every one sleeps, or when it may come too late and few threads are getting on: a
    thread that is awake takes the refills of the whole block one after the other, so a block of refills
    costs a few wakes instead of one each. A read the disk holds up keeps only its own thread: while a thread
    runs a refill, a watcher looks every few milliseconds and wakes or starts more threads when refills wait
    behind a held read, pile up, or come close to their voice running dry.
*/
class SampleThreadPool : public juce::Thread,
                         private juce::Thread::Listener
{
public:
    static constexpr const char* threadName = "Sample Loading Thread";
    static constexpr int idleWaitMs = 500;
    static constexpr int stopTimeoutMs = 1000;

    struct QueueTraits : public moodycamel::ConcurrentQueueDefaultTraits
    {
        static constexpr size_t BLOCK_SIZE = 32;
    };

    class Job;

    /** What the queue holds for a job: it outlives the job and reads as empty once the job is gone. Its lock is
        held while the pool runs or drops the job and while the job detaches, so a job's owner never needs the
        pool's job lock (and never waits for another job) to destroy it. */
    struct JobAnchor : public juce::ReferenceCountedObject
    {
        explicit JobAnchor (Job* j) noexcept : job (j) {}

        juce::CriticalSection lock;
        Job* job; // guarded by lock

        /** How many of the queue's entries of this anchor the pool thread has taken out. */
        std::atomic<int> numTaken { 0 };

        // While the anchor waits on the list of refills (at most once: the job's waiting flag sees to that):
        // the next one on the list and when its voice runs dry. Written before it is pushed, read once taken.
        JobAnchor* nextRefill = nullptr;
        double refillDeadline = 0.0;
    };

    using JobRef = juce::ReferenceCountedObjectPtr<JobAnchor>;
    using Queue = moodycamel::ConcurrentQueue<JobRef, QueueTraits>;

    /** A producer of its own for one thread's jobs (the audio thread's stream loaders): made off the audio
        thread, it lets addJob run without allocating while the producer has at most blocksPerProducer
        x BLOCK_SIZE - 1 jobs waiting at once (a stream loader has two). Use it from one thread at a time. */
    class ProducerToken
    {
    public:
        static constexpr int blocksPerProducer = 2;

        explicit ProducerToken (SampleThreadPool& pool);

    private:
        friend class SampleThreadPool;
        moodycamel::ProducerToken token;
    };

    /** What a stream loader holds to add refills: made off the audio thread, it starts the streaming threads
        and their watcher, so adding a refill never starts a thread. */
    class StreamingToken
    {
    public:
        explicit StreamingToken (SampleThreadPool& pool);
    };

    /** At most this many streaming threads; the first ones start with the first streaming token. */
    static constexpr int maxStreamingThreads = 128;
    static constexpr int minStreamingThreads = 2;
    static constexpr int maxThreadsStartedAtOnce = 8;

    /** A refill running longer than this is taken as held by the disk: refills waiting behind it get a thread. */
    static constexpr double heldReadMs = 4.0;

    /** A waiting refill whose voice runs dry within this, plus the time the slowest recent refills took, gets
        more threads, held reads or not: on a disk that stalls now and then, every refill wakes a thread. */
    static constexpr double urgentRefillMs = 40.0;

    /** How long a refill may wait before it is urgent, from the refills' measured times. */
    double getUrgentRefillMs() const noexcept { return urgentRefillMs + slowRefillMs.load (std::memory_order_relaxed); }

    /** Refills waiting per awake thread beyond which a thread wakes another (a chord's first refills). */
    static constexpr int refillsPerAwakeThread = 16;

    /** An urgent refill wakes a thread until this many (as many again per held-read time of the slowest recent
        refill) are awake and not held, woken ones counted. */
    static constexpr int threadsGettingOnWhenUrgent = 4;

    class Job
    {
    public:
        enum JobStatus
        {
            jobHasFinished = 0,
            jobNeedsRunningAgain = 1
        };

        explicit Job (const juce::String& jobName);
        virtual ~Job() { detachFromQueue(); }

        virtual int runJob() = 0;

        /** True when the job was asked to stop or its thread to exit. */
        bool shouldExit() const noexcept;

        const juce::String& getName() const noexcept { return name; }
        bool isQueued() const noexcept { return queued.load(); }
        bool isRunning() const noexcept { return running.load(); }
        void signalJobShouldExit() noexcept { shouldStop.store (true); }

        /** Back to idle with every flag cleared, for an owner that reuses the job. */
        void resetJob() noexcept;

        std::atomic<double> progress { 0.0 };

    protected:
        /** Waits for a run of this job to return and makes the queue's entries for it read as empty. A job with
            members its run uses calls this first in its own destructor. Only the job's own lock is taken: the
            caller may hold any lock that this job's run does not take. */
        void detachFromQueue() noexcept;

    private:
        friend class SampleThreadPool;

        std::atomic<bool> queued { false }, running { false }, shouldStop { false };

        // Set while an entry for the job waits in the queue; keeps a job from waiting twice.
        std::atomic<bool> waiting { false };

        // The jobs queued ahead of this one are dropped before it runs.
        std::atomic<bool> clearsAhead { false };
        std::atomic<SampleThreadPool*> pool { nullptr };
        const juce::String name;

        // Made here, so adding the job (from the audio thread too) never allocates.
        const JobRef anchor;

        JUCE_DECLARE_NON_COPYABLE (Job)
    };

    SampleThreadPool();
    ~SampleThreadPool() override;

    /** Called on the pool's thread as it starts, before its first job (set before anything is added). */
    void setThreadStartCallback (std::function<void()> f) { threadStartCallback = std::move (f); }

    /** Stops the loading thread and the streaming threads, each after its running job returned. No job runs
        after this; a pool being torn down calls it before the voices and sounds its refills read go away. */
    void stopAllThreads (int timeoutMs);

    /** Starts the thread unless it was started before (never on the audio thread). */
    void startThreadIfNeeded();
    bool hasStartedThread() const noexcept { return threadStarted.load(); }

    /** Queues the job unless it waits in the queue already, and wakes the thread. */
    void addJob (Job* job);

    /** The same through a producer token: no allocation once the token has been used. */
    void addJob (Job* job, ProducerToken& token);

    /** Waits until a running job returned, then takes every waiting job out of the queue and asks it to stop. */
    void clearPendingTasks();

    /** Queues the job so that it starts on an empty queue: the pool thread drops every job waiting ahead of it,
        as clearPendingTasks does. The caller never waits for a running job, so any lock may be held around it. */
    void addJobAfterClearingQueue (Job* job);

    /** Queues a stream refill on the streaming threads unless it waits already; deadlineMs is when its voice
        runs dry (juce::Time::getMillisecondCounterHiRes), and the earliest runs first. No lock, no allocation. */
    void addStreamingJob (Job* job, StreamingToken& token, double deadlineMs);

    /** Jobs waiting to run (an estimate while other threads add), refills included. */
    int getNumWaitingJobs() const;

    /** The job running at the moment (on the loading thread, else on a streaming thread), or null. */
    Job* getCurrentJob() const noexcept;

    int getNumStreamingThreads() const noexcept { return numStreamingThreads.load(); }

    /** Held while a job runs. Never needed to destroy a job (see Job::detachFromQueue). */
    juce::CriticalSection& getJobLock() noexcept { return jobLock; }

    void run() override;

private:
    class StreamingThread;
    class StreamingWatcher;

    struct HeapEntry
    {
        double deadline;
        std::uint64_t order;
        JobRef ref;
    };

    void runStreaming (StreamingThread& thread);
    void drainStreamQueue();
    void pushToHeap (JobRef ref, double deadline);
    bool popFromHeap (HeapEntry& e);
    void startStreamingThread();
    int getNumStreamingThreadsWanted (double now) const;
    void addStreamingThreads (int count);
    void stopStreamingThreads();
    void watchStreaming (StreamingWatcher& watcher);
    bool shouldWakeForUrgentRefill() const noexcept;
    void wakeStreamingThread() noexcept;

    bool markWaiting (Job* job);
    void drainQueue();
    void dropJobsAheadOfClearingJob();
    static void dropJob (Job& job) noexcept;
    void exitSignalSent() override { wakeUp.signal(); }

    Queue queue;
    std::atomic<bool> threadStarted { false };
    std::function<void()> threadStartCallback;

    // Entries enqueued and not yet taken: a look into a queue with a producer per voice visits every producer,
    // so the thread only looks when there is something to take. Counted after each entry is in the queue.
    std::atomic<std::int64_t> numEnqueued { 0 };
    moodycamel::LightweightSemaphore wakeUp;

    // Owned by whoever holds jobLock: what the queue held, in order, plus re-queued jobs behind it.
    std::deque<JobRef> pending;
    juce::CriticalSection jobLock;
    std::atomic<Job*> currentJob { nullptr };
    std::atomic<int> clearRequests { 0 };

    // The streaming lane: the audio thread pushes anchors onto refillList (each holding a reference), the
    // streaming threads take the whole list at once into the heap (under streamLock, which only they and
    // clearPendingTasks take) and run the earliest. Taking all at once leaves no node that could come back
    // while another thread still looks at it.
    std::atomic<JobAnchor*> refillList { nullptr };
    std::atomic<std::int64_t> numStreamEnqueued { 0 };
    // No spinning before sleeping: many streaming threads wait on it, and a spin each would cost a core.
    moodycamel::LightweightSemaphore streamWakeUp { 0, 0 };
    std::mutex streamLock;
    std::vector<HeapEntry> streamHeap; // guarded by streamLock
    std::uint64_t streamOrder = 0;     // guarded by streamLock
    std::atomic<int> numInHeap { 0 };
    double lastStreamDrainMs = 0.0;    // guarded by streamLock
    // The slowest recent refill: jumps to a slow one, decays over the next few hundred.
    std::atomic<double> slowRefillMs { 0.0 };
    std::unique_ptr<StreamingThread> streamingThreads[maxStreamingThreads]; // written under streamLock
    std::atomic<int> numStreamingThreads { 0 };
    std::atomic<int> numIdleStreamingThreads { 0 };
    // Threads told to wake that have not yet woken, and threads the watcher last saw held by the disk.
    std::atomic<int> numWakesOwed { 0 };
    std::atomic<int> numHeldStreamingThreads { 0 };
    std::atomic<bool> streamingStopped { false };
    std::unique_ptr<StreamingWatcher> streamingWatcher; // made with the first streaming threads
    moodycamel::LightweightSemaphore watcherWakeUp { 0, 0 };
    std::atomic<bool> watcherSleeping { false };
};
} // namespace mivo
