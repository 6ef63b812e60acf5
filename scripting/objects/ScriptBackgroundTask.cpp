#include "scripting/objects/ScriptBackgroundTask.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"
#include "modules/core/Processor.h"
#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/debug/DebugPopupMaker.h"
#include "toolkit/ThreadPriority.h"

namespace mivo::ScriptingObjects
{
using Task = ScriptBackgroundTask;

struct Task::Wrapper
{
    static Task& self(ApiClass* o) { return *static_cast<Task*>(o); }
    static juce::var undefined() { return juce::var::undefined(); }

    static juce::var sendAbortSignal(ApiClass* o, juce::var b) { self(o).sendAbortSignal((bool) b); return undefined(); }
    static juce::var shouldAbort(ApiClass* o) { return self(o).shouldAbort(); }
    static juce::var setProperty(ApiClass* o, juce::var id, juce::var v) { self(o).setProperty(id.toString(), v); return undefined(); }
    static juce::var getProperty(ApiClass* o, juce::var id) { return self(o).getProperty(id.toString()); }
    static juce::var runProcess(ApiClass* o, juce::var c, juce::var a, juce::var f) { self(o).runProcess(c, a, f); return undefined(); }
    static juce::var setFinishCallback(ApiClass* o, juce::var f) { self(o).setFinishCallback(f); return undefined(); }
    static juce::var callOnBackgroundThread(ApiClass* o, juce::var f) { self(o).callOnBackgroundThread(f); return undefined(); }
    static juce::var killVoicesAndCall(ApiClass* o, juce::var f) { return self(o).killVoicesAndCall(f); }
    static juce::var getProgress(ApiClass* o) { return self(o).getProgress(); }
    static juce::var setProgress(ApiClass* o, juce::var p) { self(o).setProgress((double) p); return undefined(); }
    static juce::var setTimeOut(ApiClass* o, juce::var ms) { self(o).setTimeOut((int) ms); return undefined(); }
    static juce::var setStatusMessage(ApiClass* o, juce::var m) { self(o).setStatusMessage(m.toString()); return undefined(); }
    static juce::var getStatusMessage(ApiClass* o) { return self(o).getStatusMessage(); }
    static juce::var setForwardStatusToLoadingThread(ApiClass* o, juce::var b) { self(o).setForwardStatusToLoadingThread((bool) b); return undefined(); }
};

Task::ScriptBackgroundTask(ScriptEngineOwner* owner, const juce::String& name)
    : ConstScriptingObject(owner, 0),
      juce::Thread(name.isNotEmpty() ? name : juce::String("BackgroundTask")),
      taskFunction(owner, this, juce::var(), 1),
      finishCallback(owner, this, juce::var(), 2),
      logFunction(owner, this, juce::var(), 3)
{
    addFunction1("sendAbortSignal", Wrapper::sendAbortSignal);
    addFunction0("shouldAbort", Wrapper::shouldAbort);
    addFunction2("setProperty", Wrapper::setProperty);
    addFunction1("getProperty", Wrapper::getProperty);
    addFunction3("runProcess", Wrapper::runProcess);
    addFunction1("setFinishCallback", Wrapper::setFinishCallback);
    addFunction1("callOnBackgroundThread", Wrapper::callOnBackgroundThread);
    addFunction1("killVoicesAndCall", Wrapper::killVoicesAndCall);
    addFunction0("getProgress", Wrapper::getProgress);
    addFunction1("setProgress", Wrapper::setProgress);
    addFunction1("setTimeOut", Wrapper::setTimeOut);
    addFunction1("setStatusMessage", Wrapper::setStatusMessage);
    addFunction0("getStatusMessage", Wrapper::getStatusMessage);
    addFunction1("setForwardStatusToLoadingThread", Wrapper::setForwardStatusToLoadingThread);

    // A rebuilt engine must not find its old functions still running on this thread.
    if (auto* engine = getEngine())
        engine->destroyBroadcaster.addListener(*this, [](Task& t, bool) { t.requestAbort(); t.waitForThreadToExit(-1); }, false);
}

juce::Component* Task::createPopupComponent(const juce::MouseEvent&, juce::Component*)
{
    auto* updater = getScriptProcessor() != nullptr && ownerAsProcessor != nullptr
                        ? ownerAsProcessor->getMainController()->getPooledUIUpdater()
                        : nullptr;
    return DebugPopupMaker<Task, PooledUIUpdater*>::make(*this, updater);
}

Task::~ScriptBackgroundTask()
{
    // Never killed: the abort flag and the killed child end every run that polls shouldAbort.
    requestAbort();
    waitForThreadToExit(-1);

    if (auto* engine = getEngine())
        engine->destroyBroadcaster.removeListener(*this);

    masterReference.clear();
    taskFunction.clear();
    finishCallback.clear();
    logFunction.clear();
}

MivoJavascriptEngine* Task::getEngine() const
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getScriptEngine() : nullptr;
}

void Task::requestAbort()
{
    signalThreadShouldExit();
    notify();

    std::lock_guard<std::mutex> sl(childLock);

    if (runningChild != nullptr)
        runningChild->kill();
}

bool Task::stopTask()
{
    if (! isThreadRunning())
        return true;

    requestAbort();
    return waitForThreadToExit(timeOutMs.load());
}

void Task::sendAbortSignal(bool blockUntilStopped)
{
    if (! isThreadRunning())
        return;

    if (! blockUntilStopped)
    {
        requestAbort();
        return;
    }

    if (getThreadId() == juce::Thread::getCurrentThreadId())
    {
        requestAbort();
        reportScriptError("Can't stop with blocking on the worker thread");
        return;
    }

    ExecutionGuard::extendDeadlineFromNow(timeOutMs.load() + 10);

    if (! stopTask())
        reportScriptError(stillRunningMessage);
}

bool Task::shouldAbort()
{
    if (getEngine() != nullptr)
        ExecutionGuard::extendDeadlineFromNow(timeOutMs.load() + 10);
    else
        signalThreadShouldExit();

    return threadShouldExit();
}

void Task::setProperty(const juce::Identifier& id, const juce::var& value)
{
    ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
    properties.set(id, value);
}

juce::var Task::getProperty(const juce::Identifier& id) const
{
    ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    return properties[id];
}

void Task::setStatusMessage(const juce::String& m)
{
    {
        ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        statusMessage = m;
    }

    if (forwardStatus.load() && ownerAsProcessor != nullptr && getScriptProcessor() != nullptr)
        ownerAsProcessor->getMainController()->getSampleManager().setCurrentPreloadMessage(m);
}

juce::String Task::getStatusMessage() const
{
    ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    return statusMessage;
}

void Task::setProgress(double p)
{
    progress.store(juce::jlimit(0.0, 1.0, p));

    if (forwardStatus.load() && ownerAsProcessor != nullptr && getScriptProcessor() != nullptr)
        ownerAsProcessor->getMainController()->getSampleManager().setPreloadProgress(p);
}

void Task::setFinishCallback(const juce::var& f)
{
    WeakCallbackHolder h(getScriptProcessor(), this, f, 2);

    if (! h.isArmed())
        return;

    finishCallback = std::move(h);
    finishCallback.keepCallableAlive();
    finishCallback.setThisObject(this);
    finishCallback.registerCallSource(this, "onTaskFinished");
}

void Task::sendFinish(bool isFinished, bool wasCancelled)
{
    if (finishCallback.isArmed() && getScriptProcessor() != nullptr)
    {
        const juce::var args[2] = { isFinished, wasCancelled };
        finishCallback.call(args, 2);
    }
}

bool Task::beginNewRun(const WeakCallbackHolder& newFunction)
{
    if (! newFunction.isArmed())
        return false;

    // Queued before the previous run's own end notification.
    sendFinish(false, false);

    if (! stopTask())
    {
        reportScriptError(stillRunningMessage);
        return false;
    }

    return true;
}

void Task::startRun()
{
    startThread(threadPriorityFor(8));
}

void Task::callOnBackgroundThread(const juce::var& f)
{
    WeakCallbackHolder h(getScriptProcessor(), this, f, 1);

    if (! beginNewRun(h))
        return;

    hasProcess = false;
    processArguments.clear();
    logFunction.clear();
    taskFunction = std::move(h);
    taskFunction.keepCallableAlive();
    taskFunction.registerCallSource(this, "backgroundFunction");
    startRun();
}

juce::StringArray Task::buildArgumentList(const juce::var& command, const juce::var& args)
{
    juce::StringArray list;
    list.add(command.toString());

    if (auto* a = args.getArray())
    {
        for (auto& v : *a)
            list.add(v.toString());
    }
    else if (args.isString())
    {
        list.addTokens(args.toString(), " ", "\"'");
    }

    list.trim();
    list.removeEmptyStrings(true);
    return list;
}

void Task::runProcess(const juce::var& command, const juce::var& args, const juce::var& log)
{
    WeakCallbackHolder h(getScriptProcessor(), this, log, 3);

    if (! beginNewRun(h))
        return;

    taskFunction.clear();
    logFunction = std::move(h);
    logFunction.keepCallableAlive();
    processArguments = buildArgumentList(command, args);
    hasProcess = true;
    startRun();
}

bool Task::killVoicesAndCall(const juce::var& f)
{
    WeakCallbackHolder h(getScriptProcessor(), this, f, 0);

    if (! h.isArmed() || ownerAsProcessor == nullptr || getScriptProcessor() == nullptr)
        return false;

    if (! stopTask())
    {
        reportScriptError(stillRunningMessage);
        return false;
    }

    hasProcess = false;
    taskFunction = std::move(h);
    taskFunction.keepCallableAlive();
    taskFunction.registerCallSource(this, "backgroundFunction");

    juce::WeakReference<Task> weakThis(this);
    auto call = [weakThis](Processor*) {
        if (auto* t = weakThis.get())
        {
            const auto r = t->taskFunction.callSync(nullptr, 0);
            return r.wasOk() ? SafeFunctionCall::OK : SafeFunctionCall::cancelled;
        }
        return SafeFunctionCall::cancelled;
    };

    return ownerAsProcessor->getMainController()->getKillStateHandler().killVoicesAndCall(ownerAsProcessor, call,
                                                                                           MainController::KillStateHandler::SampleLoadingThread);
}

void Task::callLog(bool isFinished, const juce::var& value)
{
    if (! logFunction.isArmed() || getScriptProcessor() == nullptr)
        return;

    const juce::var args[3] = { juce::var(this), isFinished, value };
    logFunction.callSync(args, 3);
}

void Task::runChildProcess()
{
    PipedChildProcess child;
    int exitCode = PipedChildProcess::noExitCode;

    if (child.start(processArguments))
    {
        {
            std::lock_guard<std::mutex> sl(childLock);
            runningChild = &child;
        }

        // A kill that came before the child was published still ends it.
        if (threadShouldExit())
            child.kill();

        // Bytes, not characters: a UTF-8 sequence may be split between two reads.
        std::string line;
        char chunk[16384];

        const auto flushLine = [&] {
            const auto text = juce::String::fromUTF8(line.data(), (int) line.size());

            if (text.trim().isNotEmpty())
                callLog(false, text);

            line.clear();
        };

        for (;;)
        {
            if (shouldAbort())
            {
                child.kill();
                break;
            }

            const int n = child.read(chunk, (int) sizeof(chunk), 10);

            if (n < 0)
                break;

            for (int start = 0, i = 0; i < n; ++i)
            {
                if (chunk[i] == '\n' || chunk[i] == '\r')
                {
                    line.append(chunk + start, (size_t) (i + 1 - start));
                    start = i + 1;
                    flushLine();
                }
                else if (i == n - 1)
                {
                    line.append(chunk + start, (size_t) (n - start));
                }
            }
        }

        // What is left after the end (or the abort) still reaches the script.
        if (! child.wasKilled())
            for (int n; (n = child.read(chunk, (int) sizeof(chunk), 0)) > 0;)
                line.append(chunk, (size_t) n);

        if (! line.empty())
            callLog(false, juce::String::fromUTF8(line.data(), (int) line.size()));

        exitCode = child.waitForExitCode();

        std::lock_guard<std::mutex> sl(childLock);
        runningChild = nullptr;
    }

    callLog(true, exitCode);
}

void Task::run()
{
    const bool hasWork = hasProcess || (taskFunction.isArmed() && getScriptProcessor() != nullptr);
    const bool forward = hasWork && forwardStatus.load() && ownerAsProcessor != nullptr && getScriptProcessor() != nullptr;
    auto* sampleManager = forward ? &ownerAsProcessor->getMainController()->getSampleManager() : nullptr;
    const bool markedBusy = sampleManager != nullptr && ! sampleManager->isPreloading();

    if (markedBusy)
        sampleManager->setPreloadFlag();

    if (hasProcess)
    {
        runChildProcess();
        hasProcess = false;
    }
    else if (hasWork)
    {
        const juce::var args[1] = { juce::var(this) };
        taskFunction.callSync(args, 1);
    }

    if (sampleManager != nullptr)
    {
        sampleManager->setPreloadProgress(0.0);

        if (markedBusy)
            sampleManager->clearPreloadFlag();
    }

    sendFinish(true, threadShouldExit());
}
} // namespace mivo::ScriptingObjects
