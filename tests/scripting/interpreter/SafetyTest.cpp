#include "tests/scripting/interpreter/InterpreterTestHelpers.h"
#include "scripting/interpreter/ExecutionGuard.h"

#include <sys/resource.h>

#include <thread>

using mivo::MivoJavascriptEngine;
using mivo::test::ScriptRun;

namespace
{
juce::String repeated(const juce::String& text, int times)
{
    return juce::String::repeatedString(text, times);
}

TEST(ScriptSafety, RunawayRecursionFailsWithTheCallDepthError)
{
    const char* scripts[] = {
        "function f(n) { return f(n + 1); } f(0);",
        "inline function g(a) { return g(a); } var x = g(1);",
        "var o = {}; o.f = function() { return this.f(); }; o.f();",
        "function a() { return b(); } function b() { return a(); } a();",
    };

    for (auto* script : scripts)
    {
        ScriptRun run(script);
        EXPECT_TRUE(run.result.getErrorMessage().contains("Maximum call depth exceeded")) << script << "\n"
                                                                                           << run.result.getErrorMessage();
    }
}

TEST(ScriptSafety, RecursionAlsoStopsOnASmallThreadStack)
{
    // Host threads can have far less stack than the main thread.
    juce::String message;

    struct SmallStackThread : juce::Thread
    {
        explicit SmallStackThread(juce::String& m) : juce::Thread("small stack", 256 * 1024), message(m) {}

        void run() override
        {
            ScriptRun run("function f(n) { return f(n + 1) + 1; } f(0);");
            message = run.result.getErrorMessage();
        }

        juce::String& message;
    };

    SmallStackThread t(message);
    t.startThread();
    ASSERT_TRUE(t.waitForThreadToExit(60000));
    EXPECT_TRUE(message.contains("Maximum call depth exceeded")) << message;
}

TEST(ScriptSafety, TheMainThreadsStackIsFoundAsTheLibraryFindsIt)
{
    using mivo::ExecutionGuard;

    // The main thread's bounds are worked out without the library's query only under a finite
    // stack limit: lower an unlimited one for the comparison, as a host's shell may have it.
    rlimit original {};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &original), 0);
    rlimit finite = original;

    if (finite.rlim_cur == RLIM_INFINITY || finite.rlim_cur > (rlim_t) 128 * 1024 * 1024)
        finite.rlim_cur = (rlim_t) 8 * 1024 * 1024;

    ASSERT_EQ(setrlimit(RLIMIT_STACK, &finite), 0);

    char probe = 0;
    const char* queried = ExecutionGuard::queryLowestStackAddress();
    const char* found = ExecutionGuard::findLowestStackAddress(&probe);
    setrlimit(RLIMIT_STACK, &original);

    ASSERT_NE(queried, nullptr);
    EXPECT_EQ(found, queried);
    EXPECT_LT(found, &probe);

    const char* inThread[2] = {};
    std::thread other([&inThread] {
        char here = 0;
        inThread[0] = ExecutionGuard::findLowestStackAddress(&here);
        inThread[1] = ExecutionGuard::queryLowestStackAddress();
    });
    other.join();
    ASSERT_NE(inThread[1], nullptr);
    EXPECT_EQ(inThread[0], inThread[1]);
}

TEST(ScriptSafety, DeepNestingIsAParseErrorNotAStackOverflow)
{
    const juce::String scripts[] = {
        "var x = " + repeated("(", 100000) + "1" + repeated(")", 100000) + ";",
        "var x = " + repeated("[", 100000) + repeated("]", 100000) + ";",
        "var x = " + repeated("- ", 100000) + "1;",
        "var x = 1" + repeated(" + 1", 100000) + ";",
        "var x = {}; var y = x" + repeated(".a", 100000) + ";",
        repeated("{", 100000) + repeated("}", 100000),
        repeated("if (1) ", 100000) + "var x = 1;",
        "var x = f" + repeated("(1)", 100000) + ";",
        "var x = " + repeated("function() { return ", 20000) + "1" + repeated("; }", 20000) + ";",
    };

    for (auto& script : scripts)
    {
        ScriptRun run(script);
        ASSERT_TRUE(run.result.failed()) << script.substring(0, 60);
        EXPECT_TRUE(run.result.getErrorMessage().contains("Script nested too deeply")) << run.result.getErrorMessage();
    }

    // Ordinary depths stay fine.
    ScriptRun ok("var x = " + repeated("(", 50) + "1" + repeated(")", 50) + repeated(" + 1", 100) + ";");
    EXPECT_TRUE(ok.result.wasOk()) << ok.result.getErrorMessage();
}

TEST(ScriptSafety, ChainsOfOperatorsAndSuffixesStopExactlyAtTheHeightLimit)
{
    // Each link makes the expression one taller than its first operand (a name or literal is 1
    // high, an inline call with a literal argument 2): the longest chain allowed brings it to
    // the limit exactly.
    struct Chain
    {
        const char* start;
        const char* link;
        int firstHeight;
    };

    const Chain chains[] = {
        { "var x = 1", " + 1", 1 },
        { "var x = 2", " * x", 1 },
        { "var o = {}; var x = o", ".a", 1 },
        { "var a = [0]; var x = a", "[0]", 1 },
        { "function f() { return f; } var x = f", "()", 1 },
        { "function f(p) { return f; } var x = f", "(1)", 1 },
        { "inline function g(p) { return p; } var x = g(1)", " - g(1)", 2 },
    };

    for (const auto& chain : chains)
    {
        const int longest = mivo::ExecutionGuard::maxExpressionHeight - chain.firstHeight;

        for (const int links : { longest, longest + 1 })
        {
            ScriptRun run(juce::String(chain.start) + repeated(chain.link, links) + ";");
            const bool refused = run.result.getErrorMessage().contains("Script nested too deeply");
            EXPECT_EQ(refused, links > longest) << chain.link << " x " << links << ": " << run.result.getErrorMessage();
        }
    }
}

TEST(ScriptSafety, CompilationHonoursTheTimeout)
{
    ScriptRun run("var x = 0; while (1) { x++; }", 0.1);
    EXPECT_TRUE(run.result.getErrorMessage().contains("Execution timed-out: aborting")) << run.result.getErrorMessage();
}

TEST(ScriptSafety, SelfContainingValuesDoNotRecurseForever)
{
    const char* scripts[] = {
        "var a = []; a[0] = a; var b = []; b[0] = b; var x = a == b;",
        "var o = {}; o.me = o; var x = trace(o);",
        "var o = {}; o.me = o; var x = o.clone();",
    };

    for (auto* script : scripts)
    {
        ScriptRun run(script);
        EXPECT_TRUE(run.result.getErrorMessage().contains("Cyclic reference")) << script << "\n" << run.result.getErrorMessage();

        // Break the cycle so the run does not leak.
        auto* root = run.engine.getRootObject();
        for (auto name : { "a", "b" })
            if (auto* a = root->getProperty(name).getArray())
                a->clear();
        if (auto* o = root->getProperty("o").getDynamicObject())
            o->clear();
    }
}

TEST(ScriptSafety, LocksTakenByABlockAreReleasedWhenItFails)
{
    MivoJavascriptEngine engine;
    const auto r = engine.execute("reg r = 0; const var c = 1; function f() { writeLock(r); readLock(c); r = 1; } f();", true);
    EXPECT_TRUE(r.getErrorMessage().contains("Can't lock this object")) << r.getErrorMessage();

    auto& lock = engine.getRootObject()->getRootData().registerSlots.getLock(0);
    // Another thread can take the lock, so it was not left held.
    bool taken = false;
    std::thread other([&] {
        if (lock.tryEnterWrite())
        {
            taken = true;
            lock.exitWrite();
        }
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST(ScriptSafety, EachNamedRegisterHasALockOfItsOwnThatANewValueKeeps)
{
    MivoJavascriptEngine engine;
    const auto r = engine.execute("reg a = 0; reg b = 0; reg c = 0; function f() { writeLock(c); c = 3; } f(); var seen = c;", true);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ(static_cast<int>(engine.getRootObject()->getProperty("seen")), 3);

    auto& slots = engine.getRootObject()->getRootData().registerSlots;
    auto* first = &slots.getLock(0);
    auto* third = &slots.getLock(2);
    EXPECT_NE(first, &slots.getLock(1));
    EXPECT_NE(first, third);
    EXPECT_NE(third, &slots.getLock(3)) << "a slot no name took shares none of the named ones' locks";

    // One slot's lock held elsewhere leaves another's free.
    juce::WaitableEvent held, done;
    std::thread holder([&] {
        first->enterWrite();
        held.signal();
        done.wait(5000);
        first->exitWrite();
    });
    ASSERT_TRUE(held.wait(5000));
    EXPECT_TRUE(third->tryEnterWrite());
    third->exitWrite();
    EXPECT_FALSE(first->tryEnterWrite());
    done.signal();
    holder.join();

    // A slot named again keeps its lock: a script may hold it.
    slots.addRegister("a", 5);
    EXPECT_EQ(&slots.getLock(0), first);
    EXPECT_EQ(slots.getRegisterIndex("a"), 0);
}

TEST(ScriptSafety, ArraysDoNotGrowToAbsurdIndices)
{
    ScriptRun run("var a = []; a[2000000000] = 1;");
    EXPECT_TRUE(run.result.failed());
}
} // namespace

namespace
{
// These loops test how chains are let go, not time; under the sanitizers on a busy machine
// they outlast the default deadline.
constexpr double noDeadline = 0.0;

TEST(ScriptSafety, DeeplyNestedObjectsAreReleasedWithoutRecursion)
{
    {
        ScriptRun run("var a = {}; for (i = 0; i < 300000; i++) a = {inner: a}; a = 0;"
                      " reg r = 0; for (i = 0; i < 300000; i++) r = {inner: r}; r = 0;"
                      " var b = {}; for (i = 0; i < 300000; i++) { var c = {}; c.next = b; b = c; }",
                      noDeadline);
        ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    }

    // Reaching here means neither the overwrites nor the engine's teardown overflowed the stack.
    SUCCEED();
}

TEST(ScriptSafety, MillionDeepChainsAreReleasedWithoutRecursion)
{
    // Every way such a chain is let go: overwriting a variable, an element or a property, the
    // end of a function call and the engine's teardown.
    const char* scripts[] = {
        "var a = []; for (i = 0; i < 1000000; i++) a = [a]; a = 0; var done = 1;",
        "var a = []; for (i = 0; i < 1000000; i++) a = [a]; var done = 1;",
        "var h = [0]; var a = []; for (i = 0; i < 1000000; i++) a = [a]; h[0] = a; a = 0; h[0] = 1; var done = 1;",
        "var o = {x: 0}; var a = []; for (i = 0; i < 1000000; i++) a = [a]; o.x = a; a = 0; o.x = 1; var done = 1;",
        "function f() { var a = []; for (i = 0; i < 1000000; i++) a = [a]; return 1; } var done = f();",
        "var a = {}; for (i = 0; i < 1000000; i++) a = [{k: a}]; a = 0; var done = 1;",
        // Held twice by one array, beside values that hold nothing.
        "var a = []; for (i = 0; i < 1000000; i++) a = [a]; var h = [a, 5, a, \"text\"]; a = 0; h = 0; var done = 1;",
    };

    for (auto* script : scripts)
    {
        ScriptRun run(script, noDeadline);
        ASSERT_TRUE(run.result.wasOk()) << script << "\n" << run.result.getErrorMessage();
        EXPECT_EQ(static_cast<int>(run.get("done")), 1) << script;
    }
}
} // namespace

namespace
{
TEST(ScriptSafety, AFunctionMadeInsideALoopOutlivesTheLoopsCode)
{
    // The function reads the loop's name; the run's code, loop included, is gone once it ends.
    MivoJavascriptEngine engine;
    const auto r = engine.execute("var f; var inside = 0; for (k in [5, 6]) { f = function() { return k; }; inside += f(); }", true);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_TRUE(mivo::test::sameValue(engine.getRootObject()->getProperty("inside"), mivo::test::i64(11)));

    auto callResult = juce::Result::ok();
    const juce::var noThis;
    const juce::var::NativeFunctionArgs noArgs(noThis, nullptr, 0);
    const auto after = engine.callFunction(engine.getRootObject()->getProperty("f"), noArgs, &callResult);
    EXPECT_TRUE(callResult.wasOk()) << callResult.getErrorMessage();
    EXPECT_TRUE(after.isVoid());
}
} // namespace
