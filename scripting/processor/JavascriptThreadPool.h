#pragma once

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "scripting/api/GlobalServer.h"
#include "scripting/processor/MultithreadedQueue.h"
#include "toolkit/notifications/LockfreeQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace mivo
{
class JavascriptProcessor;

/** Told on the message thread when a script pauses at a console stop (with the callback and
    the 1-based line it waits at, or -1) and when it goes on. */
class JavascriptSleepListener
{
public:
    virtual ~JavascriptSleepListener() { masterReference.clear(); }
    virtual void sleepStateChanged(const juce::Identifier& callbackId, int lineNumber, bool isSleeping) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(JavascriptSleepListener)
};

/** The controller's one scripting thread, "Javascript Thread".

    It runs every compilation of the script processors and the script callbacks that may not
    run where they were asked for: control callbacks from the message thread, deferred MIDI
    callbacks and weak callbacks. Work comes in three priorities; compilations run first and
    drop the callbacks that were waiting, since a new engine makes them stale. A failed
    callback ends its priority level and drops the low-priority work behind it.

    Any thread may add work; the audio thread's requests are dropped, as are callbacks while
    a script is paused by the console.

    The thread starts with the first work queued for it (an instance whose scripts run where they
    are asked for starts none), or when the engine is prepared for audio: an audio thread may queue
    repaints and deferred calls but cannot start a thread. Work queued before the thread runs waits
    for it.
*/
class JavascriptThreadPool : public juce::Thread,
                             public MainController::ScriptThread,
                             public MainController::KillStateHandler::WorkerQueue
{
public:
    static constexpr const char* threadName = "Javascript Thread";
    static constexpr int compilationQueueSize = 128;
    static constexpr int threadPriority = 8;
    static constexpr int highPriorityQueueSize = 2048;
    static constexpr int lowPriorityQueueSize = 8192;
    static constexpr int repaintQueueSize = 1024;
    static constexpr int idleWaitMs = 500;
    static constexpr int pauseStepMs = 200;
    /** Beyond a run's own deadline: a stop waits this much longer before it gives up on the thread. */
    static constexpr int stopMarginMs = 1000;

    enum class Kind
    {
        Compilation = 0,
        ReplEvaluation = 1, // a processing level only: no task has this kind
        HighPriorityCallback = 2,
        LowPriorityCallback = 3,
        Free = 5
    };

    using Function = std::function<juce::Result(Processor*)>;

    /** Something whose repaint runs script code and so may not run on the thread that asks
        for it (an audio thread): the scripting thread repaints it later, while it lives. */
    class RepaintTarget
    {
    public:
        virtual ~RepaintTarget() { masterReference.clear(); }
        virtual void repaintOnScriptingThread() = 0;

    protected:
        /** Queued repaints find the target gone from now on: the first step of a destructor. */
        void stopQueuedRepaints() { masterReference.clear(); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(RepaintTarget)
    };

    /** A piece of work for one processor, which may die before the work runs. */
    struct Task
    {
        Task() = default;
        Task(Kind k, Processor* p, Function f);

        /** Runs the function under the script lock. */
        juce::Result execute(JavascriptThreadPool& pool) const;

        Kind kind = Kind::Free;
        juce::WeakReference<Processor> processor;
        juce::WeakReference<JavascriptProcessor> scriptProcessor;
        Function function;
    };

    /** A queued task with what it holds meanwhile (a kill-state ticket or nothing). */
    template <typename Ticket>
    struct Suspended
    {
        Task task;
        Ticket ticket;
    };

    using CompileEntry = Suspended<SuspendHelpers::ScopedTicket>;
    using CallbackEntry = Suspended<SuspendHelpers::FreeTicket>;

    /** The controller's pool; made on the first call. */
    static JavascriptThreadPool& getFor(MainController& mc);

    explicit JavascriptThreadPool(MainController& mc);
    ~JavascriptThreadPool() override;

    /** Runs the task at once or queues it, by the calling thread; false when it was dropped. */
    bool addJob(Kind kind, Processor* p, const Function& f);

    juce::Result runNow(Kind kind, Processor* p, const Function& f);

    /** Queues a repaint for the scripting thread without a lock or an allocation (the caller
        keeps the weak reference made in advance); false when the queue is full. The thread
        takes the queue after its low-priority callbacks and drops it when one of them failed. */
    bool deferRepaint(const juce::WeakReference<RepaintTarget>& target);
    bool isRepaintPending() const noexcept { return repaintPending.load(); }

    /** Queues without running; false when the queue is full or the kind takes no tasks. */
    bool pushTask(Kind kind, Processor* p, const Function& f);

    /** One pass over the levels up to the given one (0 compilations, 2 high, 3 low). */
    juce::Result processQueues(Kind level);

    void run() override;

    /** Pauses the calling script thread until resume(), a compile request or the thread's
        end; on the message thread it returns at once. */
    struct ScriptPause
    {
        ScriptPause(JavascriptThreadPool& pool, const juce::Identifier& callbackId, int lineNumber);
        ~ScriptPause();

    private:
        JavascriptThreadPool& pool;
        const bool wasSleeping;
        const juce::Identifier callbackId;
        const int lineNumber;
        bool told = false;
    };

    /** Adds a listener once; the pool keeps a weak reference. Any thread. */
    void addSleepListener(JavascriptSleepListener* l);
    void removeSleepListener(JavascriptSleepListener* l);

    void resume() noexcept { resumeRequested.store(true); }
    void clearPausePermission() noexcept { pausingAllowed.store(false); }
    bool isPausing() const noexcept { return sleeping.load(); }

    bool isBusy() const noexcept { return busy.load(); }
    Kind getCurrentKind() const noexcept { return Kind(currentKind.load()); }

    /** Approximate numbers of queued tasks. */
    int getNumQueued(Kind kind) const;

    /** Waits until the voices are silent (a compilation runs with the voices off). */
    void waitForVoicesOff() const;

    /** Stops the thread and drops every queued task without running it; from then on no task
        runs on any thread, and no later work starts the thread. */
    void stop() override;

    /** Starts the thread unless it runs or was stopped (never from an audio thread). */
    void startThreadIfNeeded();
    bool hasStartedThread() const noexcept { return threadStarted.load(); }

    // MainController::ScriptThread
    void startBeforeAudio() override { startThreadIfNeeded(); }
    void startForWaitingWork() override;

    /** Waits until no task of the processor runs on this thread (from any other thread), after
        the processor made its weak references read as gone. */
    void waitUntilNotExecuting(const JavascriptProcessor* p) const;

    // KillStateHandler::WorkerQueue
    juce::Thread::ThreadID getWorkerThreadId() const override { return workerId.load(); }
    void addDeferredFunction(Processor* p, const SafeFunctionCall::Function& f) override;

    MainController& getMainController() noexcept { return mc; }

    /** The instance's web-request queue, made with the pool and stopped before it. */
    GlobalServer& getGlobalServer() noexcept { return *server; }

    /** Held for writing while compilations run: look-and-feel hooks only try its read side. */
    ReadWriteSpinLock& getLookAndFeelRenderLock() noexcept { return compileLock; }

private:
    using KSH = MainController::KillStateHandler;

    /** Starts the thread for work just queued, unless the calling thread is an audio thread. */
    void startForQueuedWork();

    juce::Result processCompilations();
    juce::Result processCallbacks(MultithreadedQueue<CallbackEntry>& queue);

    /** The pool is being stopped and this is its own thread: what is queued stays unrun. */
    bool isStoppingOnWorker() const;

    MainController& mc;
    std::unique_ptr<GlobalServer> server;

    MultithreadedQueue<CompileEntry> compilationQueue { compilationQueueSize };
    MultithreadedQueue<CallbackEntry> highPriorityQueue { highPriorityQueueSize };
    MultithreadedQueue<CallbackEntry> lowPriorityQueue { lowPriorityQueueSize };
    // Any thread pushes, the worker pops; the storage is made here, so pushes never allocate.
    LockfreeQueue<juce::WeakReference<RepaintTarget>> repaintQueue { repaintQueueSize, LockfreeQueue<juce::WeakReference<RepaintTarget>>::Producers::many };
    std::atomic<bool> repaintPending { false };

    ReadWriteSpinLock compileLock;
    std::atomic<juce::Thread::ThreadID> workerId { nullptr };

    // A stopped pool must not start again: juce::Thread::startThread clears the exit flag.
    std::mutex startLock;
    std::atomic<bool> threadStarted { false };
    std::atomic<bool> stopped { false }; // set under startLock; read by every task and request

    std::atomic<bool> busy { false };
    std::atomic<int> currentKind { int(Kind::Free) };
    std::atomic<bool> pausingAllowed { true }, sleeping { false }, resumeRequested { false };

    /** Posts the pause state to the live listeners on the message thread. */
    void sendSleepState(const juce::Identifier& callbackId, int lineNumber, bool isSleeping);

    juce::CriticalSection sleepListenerLock;
    juce::Array<juce::WeakReference<JavascriptSleepListener>> sleepListeners;

    // Guards the step from a task's weak reference to the processor it runs for, so that a
    // processor being destroyed can wait for its running task.
    mutable juce::SpinLock resolveLock;
    std::atomic<const void*> executing { nullptr };

    JUCE_DECLARE_NON_COPYABLE(JavascriptThreadPool)
};
} // namespace mivo
