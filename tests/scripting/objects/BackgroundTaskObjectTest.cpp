/*
 * Runs script functions and child processes on a background task and checks their progress,
 * results, exit codes and abort behaviour. TaskRig exposes the task and a thread probe to the
 * script, whose callbacks append to the arrays log and finished. Work runs on the task's own
 * thread while finish callbacks run on the scripting thread, so the tests wait for both before
 * they read results. A run produces two finish notifications, one at its start and one at its end.
 */
#include "scripting/objects/ObjectScriptRig.h"

#include "scripting/objects/ScriptBackgroundTask.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::ScriptBackgroundTask;

namespace
{
// Holds its own references to the task and the probe, so C++ can inspect them while the script
// uses the same objects.
struct TaskRig : public ObjectScriptRig
{
    TaskRig()
    {
        task = dynamic_cast<ScriptBackgroundTask*>(eval("Engine.createBackgroundTask(\"worker\")").getObject());
        EXPECT_NE(task, nullptr);
        expose("task", task.get());
        probe = new ThreadProbe(processor);
        expose("probe", probe.get());
        // Records the two flags first and marks the probe last, so that once the call count has
        // gone up the entry is already in the array.
        ok(run("var log = []; var finished = []; task.setFinishCallback(function(done, cancelled) { finished.push([done, cancelled]); probe.mark(); });"));
    }

    // Blocks until the worker has stopped, because its function still uses the script engine and
    // the probe that are destroyed next.
    ~TaskRig() { task->sendAbortSignal(true); }

    void ok(const juce::Result& r) { EXPECT_TRUE(r.wasOk()) << r.getErrorMessage(); }

    /** Waits until the run ended and its finish notification ran on the scripting thread. */
    bool waitForFinish(int numFinishCalls, int timeoutMs = 10000)
    {
        // Both conditions are needed: the thread can be gone before its last notification has run
        // on the scripting thread. The count is never reset, so a second run in the same rig waits
        // for 4 and not 2.
        return pumpUntil([&] { return ! task->isThreadRunning() && probe->calls.load() >= numFinishCalls; }, timeoutMs);
    }

    juce::String jsonOf(const juce::String& name) { return juce::JSON::toString(get(name), true); }

    juce::ReferenceCountedObjectPtr<ScriptBackgroundTask> task;
    juce::ReferenceCountedObjectPtr<ThreadProbe> probe;
};

// While done is false the value is a line of output; in the last call done is true and the value
// is the exit code.
const juce::String logLines = "function(t, done, value) { log.push([done, value]); }";
} // namespace

TEST(BackgroundTask, AFunctionRunsOnTheTasksThreadWithProgressStatusAndProperties)
{
    TaskRig rig;
    rig.ok(rig.run("task.callOnBackgroundThread(function(t) { t.setProgress(0.5); t.setStatusMessage(\"half\"); t.setProperty(\"answer\", 42);"
                   " t.setProperty(\"where\", t == task); });"));

    ASSERT_TRUE(rig.waitForFinish(2));
    EXPECT_EQ(rig.task->getProgress(), 0.5);
    EXPECT_EQ(rig.task->getStatusMessage(), "half");
    // The first pair is the start notification and the second the end, with the cancelled flag
    // still false.
    EXPECT_EQ(rig.jsonOf("finished"), "[[false, false], [true, false]]");
    EXPECT_EQ(rig.task->getProperty("answer"), juce::var(42));
    EXPECT_EQ(rig.task->getProperty("where"), juce::var(true));
    EXPECT_TRUE(rig.task->getProperty("missing").isVoid());
    EXPECT_EQ(rig.probe->lastThreadName, juce::String(JavascriptThreadPool::threadName)) << "finish callbacks run on the scripting thread";

    rig.ok(rig.run("task.callOnBackgroundThread(function(t) { t.setProperty(\"thread\", probe.threadName()); });"));
    ASSERT_TRUE(rig.waitForFinish(4));
    // The thread carries the name given to createBackgroundTask.
    EXPECT_EQ(rig.task->getProperty("thread"), juce::var("worker"));
}

TEST(BackgroundTask, SettersLimitAndIgnoreAsTabled)
{
    TaskRig rig;
    // Progress is limited to the range 0 to 1: 1.5 reads back as 1.0 and -1 as 0.0. The abort
    // signal is sent with no run in progress and must not disturb anything.
    EXPECT_EQ(rig.json("(function() { task.setProgress(1.5); var a = task.getProgress(); task.setProgress(-1);"
                       " task.sendAbortSignal(false); task.setTimeOut(-20); return [a, task.getProgress(), task.getProperty(\"x\") == undefined]; })()"),
              "[1.0, 0.0, true]");
    EXPECT_EQ(rig.task->getTimeOut(), 0) << "a negative time-out means: do not wait";

    rig.ok(rig.run("task.runProcess(\"true\", [], 5); task.callOnBackgroundThread(3); task.setFinishCallback(2);"));
    // Gives a run that was started by mistake time to show itself before the checks.
    juce::Thread::sleep(50);
    EXPECT_FALSE(rig.task->isThreadRunning());
    EXPECT_EQ(rig.probe->calls.load(), 0) << "no finish notification for ignored calls";
}

TEST(BackgroundTask, ArgumentListsComeFromArraysOrQuotedStrings)
{
    struct Case
    {
        juce::var args;
        juce::StringArray expected;
    };

    // Array entries are trimmed, converted to text and dropped when empty, so four entries become
    // three arguments. An entry with a space stays one argument without quotes.
    juce::Array<juce::var> array { " a ", 2, "", "b c" };

    // A string is split at spaces outside quotes, and the quotes stay in the argument. Anything
    // that is neither string nor array, like 5, adds no arguments, so the command stands alone.
    const Case cases[] = {
        { "plain \"two words\"", { "cmd", "plain", "\"two words\"" } },
        { "'x y'  z", { "cmd", "'x y'", "z" } },
        { juce::var(array), { "cmd", "a", "2", "b c" } },
        { 5, { "cmd" } },
        { "   ", { "cmd" } },
    };

    for (auto& c : cases)
        EXPECT_EQ(ScriptBackgroundTask::buildArgumentList("cmd", c.args), c.expected) << c.args.toString();
}

TEST(BackgroundTask, AChildProcessReportsItsLinesThenTheRestThenTheExitCode)
{
    TaskRig rig;
    rig.ok(rig.run(juce::String(juce::CharPointer_UTF8("task.runProcess(\"printf\", [\"first\\r\\nsecond \xc3\xa9\\n\\nlast\"], ")) + logLines + ");"));
    ASSERT_TRUE(rig.waitForFinish(2));
    // A line keeps the character that ended it, while the second character of a pair such as \r\n
    // or \n\n makes no entry of its own. The unterminated "last" arrives as the rest, and the two
    // UTF-8 bytes of the accented letter come back as one character.
    EXPECT_EQ(rig.jsonOf("log"), juce::String(juce::CharPointer_UTF8("[[false, \"first\\r\"], [false, \"second \\u00e9\\n\"], [false, \"last\"], [true, 0]]")));
    EXPECT_EQ(rig.jsonOf("finished"), "[[false, false], [true, false]]");
}

TEST(BackgroundTask, ExitCodesTellFailureAbortAndSignalsFromSuccess)
{
    struct Case
    {
        const char* command;
        const char* args;
        int expected;
    };

    // Exit codes of 0 and above are passed on unchanged; -1 stands for a run that produced none.
    const Case cases[] = {
        { "true", "[]", 0 },
        { "false", "[]", 1 },
        { "sh", "[\"-c\", \"exit 7\"]", 7 },
        { "sh", "[\"-c\", \"kill -9 $$\"]", -1 },   // died by a signal
        { "/no/such/program", "[]", -1 },          // never started
        { "", "[]", -1 },
    };

    for (auto& c : cases)
    {
        // A new rig per case starts with an empty log and a call count of zero. Even a program
        // that cannot be started sends both finish notifications, so the same wait fits all cases.
        TaskRig rig;
        rig.ok(rig.run(juce::String("task.runProcess(\"") + c.command + "\", " + c.args + ", " + logLines + ");"));
        ASSERT_TRUE(rig.waitForFinish(2)) << c.command;
        EXPECT_EQ(rig.jsonOf("log"), "[[true, " + juce::String(c.expected) + "]]") << c.command << " " << c.args;
    }
}

TEST(BackgroundTask, ASilentChildDoesNotHoldUpTheAbort)
{
    TaskRig rig;
    rig.ok(rig.run("task.runProcess(\"sleep\", \"30\", " + logLines + ");"));
    ASSERT_TRUE(pumpUntil([&] { return rig.task->isThreadRunning(); }));
    // A running thread does not yet mean a running child, so this leaves time for the process to
    // start.
    juce::Thread::sleep(100);

    const auto start = juce::Time::getMillisecondCounter();
    rig.task->sendAbortSignal(true);
    EXPECT_FALSE(rig.task->isThreadRunning());
    // The child would sleep for 30 seconds without printing, so staying under two seconds shows
    // that the abort does not wait for output or for the child's natural end.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 2000u);

    ASSERT_TRUE(rig.waitForFinish(2));
    EXPECT_EQ(rig.jsonOf("log"), "[[true, -1]]") << "an aborted child has no exit code";
    EXPECT_EQ(rig.jsonOf("finished"), "[[false, false], [true, true]]");
}

TEST(BackgroundTask, APollingFunctionStopsOnAbortAndABusyOneIsKeptNotKilled)
{
    TaskRig rig;
    // The property is set after the loop, so it exists only if the function left the loop itself
    // and ran to its end.
    rig.ok(rig.run("task.callOnBackgroundThread(function(t) { while (!t.shouldAbort()) probe.sleep(5); t.setProperty(\"left\", true); });"));
    ASSERT_TRUE(pumpUntil([&] { return rig.task->isThreadRunning(); }));
    rig.task->sendAbortSignal(true);
    EXPECT_FALSE(rig.task->isThreadRunning());
    EXPECT_EQ(rig.task->getProperty("left"), juce::var(true)) << "the function ended by itself";

    // A function that does not poll outlives a short time-out: the new run is refused, the old one finishes.
    RecordingErrorSink errors;
    // The function sleeps for 600 ms without asking for the abort flag, far longer than the 20 ms
    // a new call is willing to wait.
    rig.ok(rig.run("task.setTimeOut(20); task.callOnBackgroundThread(function(t) { probe.sleep(600); t.setProperty(\"slow\", \"done\"); });"));
    ASSERT_TRUE(pumpUntil([&] { return rig.task->isThreadRunning(); }));
    rig.ok(rig.run("task.callOnBackgroundThread(function(t) { t.setProperty(\"second\", true); });"));
    EXPECT_TRUE(errors.contains(ScriptBackgroundTask::stillRunningMessage));

    ASSERT_TRUE(pumpUntil([&] { return ! rig.task->isThreadRunning(); }, 5000));
    EXPECT_EQ(rig.task->getProperty("slow"), juce::var("done"));
    // The refused function is dropped and not queued, so it does not run later either.
    EXPECT_TRUE(rig.task->getProperty("second").isVoid());
}

TEST(BackgroundTask, BlockingAbortFromTheTasksOwnThreadOnlyAsks)
{
    TaskRig rig;
    RecordingErrorSink errors;
    // Waiting for its own thread to end would never return. The call therefore sets the abort
    // flag, reports an error and comes back, and the next statement still runs and sees the flag.
    rig.ok(rig.run("task.callOnBackgroundThread(function(t) { t.sendAbortSignal(true); t.setProperty(\"asked\", t.shouldAbort()); });"));
    ASSERT_TRUE(rig.waitForFinish(2));
    EXPECT_EQ(rig.task->getProperty("asked"), juce::var(true));
    EXPECT_TRUE(errors.contains("Can't stop with blocking on the worker thread"));
}
