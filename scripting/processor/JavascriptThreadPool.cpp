#include "scripting/processor/JavascriptThreadPool.h"

#include "scripting/processor/JavascriptProcessor.h"
#include "toolkit/ThreadPriority.h"

namespace mivo
{
using Pool = JavascriptThreadPool;

// Tasks ------------------------------------------------------------------------------------

Pool::Task::Task(Kind k, Processor* p, Function f)
    : kind(k), processor(p), scriptProcessor(dynamic_cast<JavascriptProcessor*>(p)), function(std::move(f))
{
}

juce::Result Pool::Task::execute(JavascriptThreadPool& pool) const
{
    if (! function)
        return juce::Result::fail("invalid function");

    ScopedEngineLock sl(pool.mc, LockHelpers::ScriptLock);

    // Asked once the pool has stopped (its instance is being taken apart), or let in after the
    // stop by the lock: nothing of the script runs any more, on any thread.
    if (pool.stopped.load())
        return juce::Result::fail("Aborted");

    Processor* p = nullptr;

    {
        // A script processor reads as gone from the start of its destruction; until this
        // task has finished, its destructor waits for it.
        const juce::SpinLock::ScopedLockType rl(pool.resolveLock);
        p = processor.get();

        if (p != nullptr && dynamic_cast<JavascriptProcessor*>(p) != nullptr && scriptProcessor.get() == nullptr)
            p = nullptr;

        if (p != nullptr)
            pool.executing.store(scriptProcessor.get() != nullptr ? (const void*) scriptProcessor.get() : (const void*) p);
    }

    if (p == nullptr)
        return juce::Result::fail("Processor deleted");

    const auto clearExecuting = juce::ScopeGuard { [&pool] { pool.executing.store(nullptr); } };

    if (pool.isStoppingOnWorker())
        return juce::Result::fail("Aborted");

    const bool wasBusy = pool.busy.exchange(true);
    const int previousKind = pool.currentKind.exchange(int(kind));
    const auto restore = juce::ScopeGuard { [&pool, wasBusy, previousKind] {
        pool.currentKind.store(previousKind);
        pool.busy.store(wasBusy);
    } };

    return function(p);
}

// The pool ---------------------------------------------------------------------------------

JavascriptThreadPool& Pool::getFor(MainController& mc)
{
    auto& st = mc.getOrCreateScriptThread([&mc]() { return std::make_unique<JavascriptThreadPool>(mc); });
    return static_cast<JavascriptThreadPool&>(st);
}

Pool::JavascriptThreadPool(MainController& controller)
    : juce::Thread(threadName), mc(controller), server(std::make_unique<GlobalServer>(&controller))
{
    // Registered without a thread: the thread tells its id as it starts, before its first task.
    mc.getKillStateHandler().setWorkerQueue(KSH::JavascriptThread, this);

    // A pool made for an engine that is prepared already may get work from its audio thread.
    if (mc.getHostSampleRate() > 0.0)
        startThreadIfNeeded();
}

void Pool::startThreadIfNeeded()
{
    if (threadStarted.load())
        return;

    const std::lock_guard<std::mutex> sl(startLock);

    if (stopped || threadStarted.load())
        return;

    startThread(threadPriorityFor(threadPriority));
    threadStarted.store(true);
}

void Pool::startForQueuedWork()
{
    if (! threadStarted.load() && mc.getKillStateHandler().getCurrentThreadType() != KSH::AudioThread)
        startThreadIfNeeded();
}

void Pool::startForWaitingWork()
{
    if (threadStarted.load())
        return;

    if (repaintPending.load() || compilationQueue.size() > 0 || highPriorityQueue.size() > 0 || lowPriorityQueue.size() > 0)
        startThreadIfNeeded();
}

Pool::~JavascriptThreadPool()
{
    stop();
    server.reset();
}

void Pool::stop()
{
    {
        const std::lock_guard<std::mutex> sl(startLock);
        stopped = true;
    }

    // Its answers come here: it ends first.
    server->stopThread();

    mc.getKillStateHandler().setWorkerQueue(KSH::JavascriptThread, nullptr);

    // A task may wait for the script lock: the thread ends without it being held here.
    signalThreadShouldExit();
    notify();

    // A compilation or callback ends by its own deadline at the latest; a thread killed while it
    // runs one leaves its locks and objects half changed, so the stop outwaits the longest run.
    const auto longestRun = juce::jmax(mc.getCompileTimeout(), JavascriptProcessor::callbackTimeoutSeconds);
    stopThread(juce::roundToInt(longestRun * 1000.0) + stopMarginMs);

    // The engine refuses the lock to a thread that holds the message manager's lock from another
    // thread (a host that deletes the instance so): the message thread waits between two messages
    // then, this pool's thread has ended, and every request finds the pool stopped.
    ScopedEngineLock sl(mc, LockHelpers::ScriptLock, LockHelpers::noMessageLockFromOtherThread());
    compilationQueue.clear();
    lowPriorityQueue.clear();
    highPriorityQueue.clear();

    for (juce::WeakReference<RepaintTarget> target; repaintQueue.pop(target);)
        ;
}

bool Pool::addJob(Kind kind, Processor* p, const Function& f)
{
    if (stopped.load() || (kind != Kind::Compilation && sleeping.load()))
        return false;

    auto& ksh = mc.getKillStateHandler();

    switch (ksh.getCurrentThreadType())
    {
        case KSH::MessageThread:
            if (! ksh.isActive())
            {
                runNow(kind, p, f);
                return true;
            }
            return pushTask(kind, p, f);

        case KSH::SampleLoadingThread:
        {
            if (kind == Kind::LowPriorityCallback)
                return pushTask(kind, p, f);

            const auto r = runNow(kind, p, f);

            if (r.failed() && p != nullptr)
                mc.writeToConsole(r.getErrorMessage(), 1, p);

            return true;
        }

        case KSH::AudioThread:
            return false;

        case KSH::JavascriptThread:
            if (int(kind) != currentKind.load() && kind == Kind::LowPriorityCallback)
                return pushTask(kind, p, f);

            runNow(kind, p, f);
            return true;

        default:
            return pushTask(kind, p, f);
    }
}

juce::Result Pool::runNow(Kind kind, Processor* p, const Function& f)
{
    return Task(kind, p, f).execute(*this);
}

bool Pool::pushTask(Kind kind, Processor* p, const Function& f)
{
    if (stopped.load())
        return false;

    bool queued = false;

    switch (kind)
    {
        case Kind::Compilation:
            queued = compilationQueue.push({ Task(kind, p, f), SuspendHelpers::ScopedTicket(&mc) });
            break;
        case Kind::HighPriorityCallback:
            queued = highPriorityQueue.push({ Task(kind, p, f), {} });
            break;
        case Kind::LowPriorityCallback:
            queued = lowPriorityQueue.push({ Task(kind, p, f), {} });
            break;
        default:
            break;
    }

    notify();
    startForQueuedWork();
    return queued;
}

void Pool::addDeferredFunction(Processor* p, const SafeFunctionCall::Function& f)
{
    auto asTask = [f](Processor* target) {
        const auto status = f(target);
        return status == SafeFunctionCall::OK ? juce::Result::ok() : juce::Result::fail("cancelled");
    };

    // A stopped pool's instance is being taken apart: nothing of it is called any more.
    if (stopped.load() || pushTask(Kind::Compilation, p, asTask))
        return;

    // Never lost: a call that finds the queue full runs now, safely against the render.
    ScopedEngineLock il(mc, LockHelpers::IteratorLock);
    ScopedEngineLock al(mc, LockHelpers::AudioLock);
    f(p);
}

bool Pool::deferRepaint(const juce::WeakReference<RepaintTarget>& target)
{
    if (! repaintQueue.push(target))
        return false;

    // No wake-up: signalling takes a lock. The thread looks at the flag at least every idle wait.
    repaintPending.store(true);
    startForQueuedWork();
    return true;
}

int Pool::getNumQueued(Kind kind) const
{
    switch (kind)
    {
        case Kind::Compilation: return (int) compilationQueue.size();
        case Kind::HighPriorityCallback: return (int) highPriorityQueue.size();
        case Kind::LowPriorityCallback: return (int) lowPriorityQueue.size();
        default: return 0;
    }
}

void Pool::waitForVoicesOff() const
{
    auto& ksh = mc.getKillStateHandler();

    if (ksh.isActive())
        ksh.waitForSilence();
}

void Pool::waitUntilNotExecuting(const JavascriptProcessor* p) const
{
    if (juce::Thread::getCurrentThreadId() == workerId.load())
        return;

    {
        // After this, no task starts for p (its weak references read as gone).
        const juce::SpinLock::ScopedLockType rl(resolveLock);
    }

    while (executing.load() == (const void*) p)
        juce::Thread::yield();
}

// Processing -------------------------------------------------------------------------------

bool Pool::isStoppingOnWorker() const
{
    return threadShouldExit() && juce::Thread::getCurrentThreadId() == getWorkerThreadId();
}

juce::Result Pool::processCompilations()
{
    pausingAllowed.store(true);
    auto result = juce::Result::ok();

    compilationQueue.processAllElements([this, &result](CompileEntry& entry) {
        // A stop waits for the running task only: what is queued behind it goes with the pool.
        if (isStoppingOnWorker())
            return MultithreadedQueueHelpers::ReturnStatus::Stop;

        ReadWriteSpinLock::ScopedWriteLock sl(compileLock);

        // A new engine makes every waiting callback stale.
        lowPriorityQueue.clear();
        highPriorityQueue.clear();

        waitForVoicesOff();
        result = entry.task.function ? entry.task.execute(*this) : juce::Result::fail("Invalid function call");
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    return result;
}

juce::Result Pool::processCallbacks(MultithreadedQueue<CallbackEntry>& queue)
{
    auto result = juce::Result::ok();

    queue.processAllElements([this, &result](CallbackEntry& entry) {
        result = entry.task.function ? entry.task.execute(*this) : juce::Result::fail("Invalid function call");
        return result.failed() ? MultithreadedQueueHelpers::ReturnStatus::Stop : MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    return result;
}

juce::Result Pool::processQueues(Kind level)
{
    switch (level)
    {
        case Kind::Compilation:
        case Kind::ReplEvaluation:
            return processCompilations();

        case Kind::HighPriorityCallback:
        {
            auto r = processQueues(Kind::Compilation);

            if (r.wasOk())
                r = processCallbacks(highPriorityQueue);

            if (r.failed())
                lowPriorityQueue.clear();

            return r;
        }

        case Kind::LowPriorityCallback:
        {
            auto r = processQueues(Kind::HighPriorityCallback);

            if (r.wasOk())
                r = processCallbacks(lowPriorityQueue);

            if (r.failed())
                lowPriorityQueue.clear();

            if (repaintPending.exchange(false))
            {
                juce::WeakReference<RepaintTarget> target;

                while (! isStoppingOnWorker() && repaintQueue.pop(target))
                {
                    if (r.failed())
                        continue;

                    // A repaint runs script code as a task does: under the script lock.
                    ScopedEngineLock sl(mc, LockHelpers::ScriptLock);

                    if (auto* t = target.get())
                    {
                        const bool wasBusy = busy.exchange(true);
                        t->repaintOnScriptingThread();
                        busy.store(wasBusy);
                    }
                }
            }

            return r;
        }

        default:
            return juce::Result::ok();
    }
}

void Pool::run()
{
    // Known to the kill state before the first task, which may ask which thread it runs on.
    workerId.store(juce::Thread::getCurrentThreadId());
    mc.getKillStateHandler().workerThreadStarted(KSH::JavascriptThread, this);

    while (! threadShouldExit())
    {
        processQueues(Kind::LowPriorityCallback);
        wait(idleWaitMs);
    }
}

// Pausing ----------------------------------------------------------------------------------

void Pool::addSleepListener(JavascriptSleepListener* l)
{
    const juce::ScopedLock sl(sleepListenerLock);
    sleepListeners.removeIf([](const auto& w) { return w.get() == nullptr; });
    sleepListeners.addIfNotAlreadyThere(l);
}

void Pool::removeSleepListener(JavascriptSleepListener* l)
{
    const juce::ScopedLock sl(sleepListenerLock);
    sleepListeners.removeAllInstancesOf(l);
}

void Pool::sendSleepState(const juce::Identifier& callbackId, int lineNumber, bool isSleeping)
{
    juce::Array<juce::WeakReference<JavascriptSleepListener>> targets;

    {
        const juce::ScopedLock sl(sleepListenerLock);
        targets = sleepListeners;
    }

    if (targets.isEmpty() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    juce::MessageManager::callAsync([targets, callbackId, lineNumber, isSleeping]() {
        for (auto& t : targets)
            if (auto* l = t.get())
                l->sleepStateChanged(callbackId, lineNumber, isSleeping);
    });
}

Pool::ScriptPause::ScriptPause(JavascriptThreadPool& p, const juce::Identifier& id, int line)
    : pool(p), wasSleeping(p.sleeping.load()), callbackId(id), lineNumber(line)
{
    if (! pool.pausingAllowed.load())
        return;

    // Paused before the listeners hear of it, so that one that asks finds the pause. A stop in a
    // debugging session: what it posts may allocate, also on an audio thread.
    pool.sleeping.store(true);
    pool.resumeRequested.store(false);
    pool.sendSleepState(callbackId, lineNumber, true);
    told = true;

    auto& ksh = pool.mc.getKillStateHandler();
    auto* thread = juce::Thread::getCurrentThread();
    const bool onAudioThread = ksh.getCurrentThreadType() == KSH::AudioThread;

    auto shouldAbort = [&]() {
        if (thread != nullptr)
            return thread->threadShouldExit();

        if (onAudioThread)
            return ksh.getState() > KSH::VoicesSuspended;

        return true; // the message thread never waits
    };

    while (pool.pausingAllowed.load() && ! pool.resumeRequested.load())
    {
        if (shouldAbort())
            break;

        pool.processQueues(Kind::ReplEvaluation);
        juce::Thread::sleep(pauseStepMs);
    }
}

Pool::ScriptPause::~ScriptPause()
{
    pool.sleeping.store(wasSleeping);
    pool.lowPriorityQueue.clear();
    pool.highPriorityQueue.clear();

    if (told)
        pool.sendSleepState(callbackId, lineNumber, false);
}
} // namespace mivo
