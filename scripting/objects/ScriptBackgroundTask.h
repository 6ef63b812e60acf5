#pragma once

#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "scripting/interpreter/wrappers/ProcessLauncher.h"
#include "toolkit/ReadWriteSpinLock.h"

#include <atomic>
#include <mutex>

namespace mivo::ScriptingObjects
{
/** A script's own worker thread: it runs a script function or a child process (whose output
    lines go to a script function) with progress, status message and properties that other
    threads read safely, and stops cooperatively.

    The thread is never killed: stopping asks it to exit, kills a running child (which also ends
    the wait for its output) and waits up to the time-out. A thread that is still busy after that
    is kept and the new run is refused with "Task still running".
*/
class ScriptBackgroundTask : public ConstScriptingObject,
                             public juce::Thread
{
public:
    static constexpr int defaultTimeOutMs = 500;
    static constexpr const char* stillRunningMessage = "Task still running";

    ScriptBackgroundTask(ScriptEngineOwner* owner, const juce::String& name);
    ~ScriptBackgroundTask() override;

    /** The debugger's viewer of the task (ui/script_debug/TaskViewer.h). */
    class TaskViewer;

    juce::Identifier getObjectName() const override { return "BackgroundTask"; }
    bool objectExists() const override { return true; }
    /** A TaskViewer on the controller's pooled UI updater. */
    juce::Component* createPopupComponent(const juce::MouseEvent& e, juce::Component* parent) override;

    void sendAbortSignal(bool blockUntilStopped);
    bool shouldAbort();
    void setProperty(const juce::Identifier& id, const juce::var& value);
    juce::var getProperty(const juce::Identifier& id) const;
    void runProcess(const juce::var& command, const juce::var& args, const juce::var& logFunction);
    void setFinishCallback(const juce::var& f);
    void callOnBackgroundThread(const juce::var& f);
    bool killVoicesAndCall(const juce::var& f);
    double getProgress() const noexcept { return progress.load(); }
    void setProgress(double p);
    /** Negative values become 0: ask to stop and do not wait. */
    void setTimeOut(int ms) noexcept { timeOutMs.store(juce::jmax(0, ms)); }
    int getTimeOut() const noexcept { return timeOutMs.load(); }
    void setStatusMessage(const juce::String& m);
    juce::String getStatusMessage() const;
    void setForwardStatusToLoadingThread(bool shouldForward) noexcept { forwardStatus.store(shouldForward); }

    /** The argument list runProcess builds: the command, then the array's elements or the
        string's tokens (quotes protect blanks and stay in the tokens), trimmed, blanks dropped. */
    static juce::StringArray buildArgumentList(const juce::var& command, const juce::var& args);

    void run() override;

private:
    struct Wrapper;

    /** Asks the thread to exit, kills its child and waits up to the time-out; false when it is still running. */
    bool stopTask();
    void requestAbort();
    /** Announces a new run and stops the old one; false for a non-function or a thread still busy. */
    bool beginNewRun(const WeakCallbackHolder& newFunction);
    void startRun();
    void sendFinish(bool isFinished, bool wasCancelled);
    void runChildProcess();
    void callLog(bool isFinished, const juce::var& value);
    MivoJavascriptEngine* getEngine() const;

    std::atomic<bool> forwardStatus { false };
    std::atomic<double> progress { 0.0 };
    std::atomic<int> timeOutMs { defaultTimeOutMs };

    mutable ReadWriteSpinLock dataLock;
    juce::String statusMessage;
    juce::NamedValueSet properties;

    WeakCallbackHolder taskFunction, finishCallback, logFunction;
    juce::StringArray processArguments;
    bool hasProcess = false;

    std::mutex childLock;
    PipedChildProcess* runningChild = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptBackgroundTask)
};
} // namespace mivo::ScriptingObjects
