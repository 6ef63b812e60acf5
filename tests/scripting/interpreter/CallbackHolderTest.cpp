/*
 * Checks how WeakCallbackHolder calls script functions for native code. callSync runs the function
 * at once on the calling thread, while the other call methods hand over a job that TestProcessor
 * only stores, so a test can inspect the queue before runJobs executes it. A test has to compile
 * first, because the engine exists only from then on; it then reads a function with get and builds
 * a holder from it.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/holders/WeakCallbackHolder.h"

using mivo::MivoJavascriptEngine;
using mivo::WeakCallbackHolder;
using mivo::test::sameValue;

namespace
{
/** A script processor reduced to what holders use: its engine and a queue of callback jobs. */
struct TestProcessor : mivo::ScriptEngineOwner,
                       WeakCallbackHolder::CallableObjectManager
{
    // Builds a new engine on each call and drops the previous one, so globals start over and
    // functions taken earlier belong to an engine that is gone.
    juce::Result compile(const juce::String& code)
    {
        engine = std::make_unique<MivoJavascriptEngine>(this);
        return engine->execute(code, true, "onInit");
    }

    mivo::MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }

    // Nothing runs here: the job waits for runJobs, and true reports it as accepted.
    bool addCallbackJob(bool highPriority, std::function<juce::Result(ScriptEngineOwner*)> job) override
    {
        jobs.push_back({ highPriority, std::move(job) });
        return true;
    }

    // Runs the jobs in the order they were queued, whatever their priority flag, and goes on after
    // a failure. An empty list means that every job succeeded.
    juce::StringArray runJobs()
    {
        juce::StringArray errors;

        for (auto& j : jobs)
        {
            auto r = j.task(this);

            if (r.failed())
                errors.add(r.getErrorMessage());
        }

        jobs.clear();
        return errors;
    }

    juce::var get(const juce::String& name) const { return engine->getRootObject()->getProperty(name); }

    struct Job
    {
        bool highPriority;
        std::function<juce::Result(ScriptEngineOwner*)> task;
    };

    std::vector<Job> jobs;
    std::unique_ptr<MivoJavascriptEngine> engine;
};

// Forces the int64 type, which script arithmetic produces: 21 * 2 in the script is compared with
// i64(42), not with the int 42.
juce::var i64(juce::int64 v)
{
    return v;
}
} // namespace

TEST(CallbackHolder, CallsScriptAndInlineFunctionsOnTheCallingThread)
{
    TestProcessor p;
    // The name notAFunction is looked up only when fails runs, so this compiles and the error
    // appears later, in the result of callSync.
    ASSERT_TRUE(p.compile("function twice(x) { return x * 2; }\n"
                          "inline function add(a, b) { return a + b; } var addFunction = add;\n"
                          "function fails() { return notAFunction(); }")
                    .wasOk());

    struct Case
    {
        const char* function;
        juce::Array<juce::var> args;
        juce::var expected;
    };

    const Case cases[] = {
        { "twice", { 21 }, i64(42) },
        { "addFunction", { 2, 3 }, i64(5) },
    };

    for (const auto& c : cases)
    {
        WeakCallbackHolder h(&p, nullptr, p.get(c.function), c.args.size());
        juce::var result;
        auto r = h.callSync(c.args.getRawDataPointer(), c.args.size(), &result);
        EXPECT_TRUE(r.wasOk()) << c.function << ": " << r.getErrorMessage();
        EXPECT_TRUE(sameValue(result, c.expected)) << c.function;
    }

    EXPECT_TRUE(dynamic_cast<WeakCallbackHolder::CallableObject*>(p.get("addFunction").getObject())->isRealtimeSafe());
    EXPECT_FALSE(dynamic_cast<WeakCallbackHolder::CallableObject*>(p.get("twice").getObject())->isRealtimeSafe());

    WeakCallbackHolder failing(&p, nullptr, p.get("fails"), 0);
    EXPECT_TRUE(failing.callSync(nullptr, 0).failed());
}

TEST(CallbackHolder, ANonFunctionValueMakesAnEmptyHolder)
{
    TestProcessor p;
    ASSERT_TRUE(p.compile("var n = 5;").wasOk());

    // A value that cannot be called still gives a holder that can be used: callSync does nothing
    // and returns ok, while the queueing calls each report an error and add no job.
    WeakCallbackHolder h(&p, nullptr, p.get("n"), 1);
    EXPECT_FALSE(h.isArmed());
    EXPECT_TRUE(h.callSync(nullptr, 0).wasOk());

    mivo::ScopedScriptErrorCollector errors;
    const juce::var arg(1);
    h.call(&arg, 1);
    h.callWithArguments(juce::var::NativeFunctionArgs({}, &arg, 1));
    EXPECT_EQ(errors.messages, juce::StringArray({ "function not found", "function not found" }));
    EXPECT_TRUE(p.jobs.empty());
}

TEST(CallbackHolder, QueuedCallsCarryTheirOwnArgumentsAndRunEvenWithTooFew)
{
    TestProcessor p;
    ASSERT_TRUE(p.compile("var received = []; function onEvent(a, b) { received.push(a); received.push(b); }").wasOk());

    WeakCallbackHolder h(&p, nullptr, p.get("onEvent"), 2);
    h.highPriority = true;

    mivo::ScopedScriptErrorCollector errors;
    const juce::var first[] = { 1, 2 };
    const juce::var second[] = { 3 };
    // Two jobs wait at the same time, so the second call must not overwrite the values of the
    // first. It passes one value where the holder expects two, which is reported at once but
    // queued all the same.
    h.call(first, 2);
    h.call(second, 1);

    ASSERT_EQ(p.jobs.size(), 2u);
    EXPECT_TRUE(p.jobs[0].highPriority);
    EXPECT_EQ(errors.messages, juce::StringArray({ "Call to external call - Too few arguments: 1, (Expected: 2)" }));

    EXPECT_TRUE(p.runJobs().isEmpty());
    auto received = p.get("received");
    ASSERT_EQ(received.size(), 4);
    EXPECT_TRUE(sameValue(received[0], 1));
    EXPECT_TRUE(sameValue(received[1], 2));
    EXPECT_TRUE(sameValue(received[2], 3));
    // The second call gave b no value; an int here could be the 2 left over from the first call.
    EXPECT_FALSE(received[3].isInt());
}

TEST(CallbackHolder, ARecompiledScriptLeavesOldHoldersInert)
{
    TestProcessor p;
    ASSERT_TRUE(p.compile("var calls = 0; function f() { calls++; }").wasOk());

    WeakCallbackHolder h(&p, nullptr, p.get("f"), 0);
    // Holds on to the function object across the new compilation, so the holder cannot fall silent
    // merely because its function was deleted.
    h.keepCallableAlive();
    EXPECT_TRUE(h.callSync(nullptr, 0).wasOk());
    EXPECT_TRUE(sameValue(p.get("calls"), i64(1)));

    ASSERT_TRUE(p.compile("var calls = 0; function f() { calls++; }").wasOk());
    // Returns ok without running anything: calls in the new script stays 0, although that script
    // defines an f as well.
    EXPECT_TRUE(h.callSync(nullptr, 0).wasOk());
    EXPECT_FALSE(h.isArmed());
    EXPECT_TRUE(sameValue(p.get("calls"), i64(0)));
}

TEST(CallbackHolder, KeepsALoneFunctionLiteralAliveAndRestoresItsOwnCapturedValues)
{
    TestProcessor p;
    ASSERT_TRUE(p.compile("function make(v) { var c = v; return function [c](x) { return x + c; }; }").wasOk());

    // Returns a function that no script variable refers to. EXPECT is used because ASSERT needs an
    // enclosing function that returns void.
    auto callMake = [&p](int v)
    {
        const juce::var arg(v);
        auto r = juce::Result::ok();
        auto f = p.engine->callFunction(p.get("make"), juce::var::NativeFunctionArgs({}, &arg, 1), &r);
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
        return f;
    };

    // The returned temporary is gone after this statement, which leaves the holder to keep the
    // function. Both functions are made before either is called, so a shared capture would show: 5
    // + 1 = 6 and 5 + 10 = 15 each need their own c.
    auto first = std::make_unique<WeakCallbackHolder>(&p, nullptr, callMake(1), 1);
    auto second = std::make_unique<WeakCallbackHolder>(&p, nullptr, callMake(10), 1);

    const juce::var five(5);
    juce::var a, b;
    EXPECT_TRUE(first->callSync(&five, 1, &a).wasOk());
    EXPECT_TRUE(second->callSync(&five, 1, &b).wasOk());
    EXPECT_TRUE(sameValue(a, i64(6)));
    EXPECT_TRUE(sameValue(b, i64(15)));
}

TEST(CallbackHolder, ThisObjectAndCallSources)
{
    TestProcessor p;
    ASSERT_TRUE(p.compile("function f() { return this; }").wasOk());

    struct Source : juce::DynamicObject,
                    mivo::DebugableObjectBase
    {
        juce::Identifier getObjectName() const override { return "Timer"; }
        juce::String getNameText() const override { return "myTimer"; }
    };

    // Takes the place of a script function: being reference counted it fits in a juce::var, and
    // being a CallableObject it can be called through a holder.
    struct RecordingCallable : juce::ReferenceCountedObject,
                               WeakCallbackHolder::CallableObject
    {
        bool isRealtimeSafe() const override { return true; }
        bool allowRefCount() const override { return false; }
        void addAsSource(mivo::DebugableObjectBase*, const juce::Identifier& id) override { sources.add(id.toString()); }
        juce::StringArray sources;
    };

    juce::ReferenceCountedObjectPtr<Source> weakThis(new Source());
    juce::var strongThis(new juce::DynamicObject());

    WeakCallbackHolder h(&p, nullptr, p.get("f"), 0);
    h.setThisObject(weakThis.get());
    EXPECT_EQ(h.getThisObject().getObject(), weakThis.get());
    // The later setter wins: getThisObject now gives this object in place of the weak one.
    h.setThisObjectRefCounted(strongThis);
    EXPECT_EQ(h.getThisObject().getObject(), strongThis.getObject());

    juce::ReferenceCountedObjectPtr<RecordingCallable> recorder(new RecordingCallable());
    juce::var recorderValue(recorder.get());
    WeakCallbackHolder r(&p, nullptr, recorderValue, 0);
    r.registerCallSource(weakThis.get(), "onTimerCallback");
    EXPECT_EQ(recorder->sources, juce::StringArray({ "myTimer.onTimerCallback" }));
    EXPECT_TRUE(r.refersTo(recorderValue));

    // A callable that refuses reference counting is not kept alive by the holder.
    const int before = recorder->getReferenceCount();
    r.keepCallableAlive();
    EXPECT_EQ(recorder->getReferenceCount(), before);

    EXPECT_EQ(r.createDebugObject("callback")->getTypeNumber(), 2);
}

TEST(CallbackHolder, ASingleArgumentCallQueuesExactlyThatValue)
{
    TestProcessor p;
    // The type of extra shows whether more than one value was passed, in which case it would not
    // be undefined.
    ASSERT_TRUE(p.compile("var received = []; function onValue(v, extra) { received.push([v, typeof extra]); }").wasOk());

    WeakCallbackHolder h(&p, nullptr, p.get("onValue"), 1);

    h.callWithSingleArgument(true);
    h.callWithSingleArgument(juce::String("text"));
    h.callWithSingleArgument(juce::var(2.5));
    ASSERT_EQ(p.jobs.size(), 3u);
    EXPECT_TRUE(p.runJobs().isEmpty());

    auto received = p.get("received");
    ASSERT_EQ(received.size(), 3);
    // Checked before the conversion below, because an int 1 would convert to true as well.
    EXPECT_TRUE(received[0][0].isBool());
    EXPECT_TRUE((bool) received[0][0]);
    EXPECT_EQ(received[1][0].toString(), "text");
    EXPECT_EQ((double) received[2][0], 2.5);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(received[i][1].toString(), "undefined") << "one argument only, call " << i;
}
