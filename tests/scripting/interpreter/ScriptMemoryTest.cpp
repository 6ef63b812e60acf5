#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

using mivo::MivoJavascriptEngine;
using mivo::ScriptMemory;

namespace
{
constexpr size_t megabytes = 1024 * 1024;

juce::Result runWithLimit(const juce::String& script, size_t limitBytes)
{
    MivoJavascriptEngine engine;
    engine.getRootObject()->memory.limitBytes = limitBytes;
    // The bound must stop these, not the clock: under a sanitizer on a busy machine the loops
    // up to the bound outlast the default time limit.
    engine.timeoutSeconds = 120.0;
    return engine.execute(script, true, "onInit");
}

TEST(ScriptMemoryLimit, ScriptsThatAllocateWithoutBoundGetTheErrorAndTheHostLives)
{
    struct Case
    {
        const char* script;
        size_t limitBytes;
    };

    // Each would take gigabytes; the engine's bound stops it first.
    const Case cases[] = {
        // The largest arrays a subscript makes, under the engine's own bound.
        { "var all = []; for (i = 0; i < 100; i++) { var a = []; a[16000000 - 1] = i; all.push(a); }",
          ScriptMemory::defaultLimitBytes },
        // The same inside a function, where the arrays are the call's locals.
        { "function f() { var all = []; for (i = 0; i < 100; i++) { var a = []; a[4000000] = i; all.push(a); } } f();",
          128 * megabytes },
        // Repeated splits of a large string into one piece per character.
        { "var s = \"abcdefgh\"; for (i = 0; i < 18; i++) s = s + s; var all = []; for (i = 0; i < 100; i++) all.push(s.split(\"\"));",
          256 * megabytes },
        // Growth through the Array methods.
        { "var all = []; for (i = 0; i < 100; i++) { var a = []; a.reserve(16000000); all.push(a); }", 128 * megabytes },
        { "var a = [1]; for (i = 0; i < 30; i++) a.concat(a);", 128 * megabytes },
        { "var a = []; for (i = 0; i < 5000000; i++) a.push(i);", 32 * megabytes },
        { "var a = []; a[3000000] = 1; var all = []; for (i = 0; i < 100; i++) all.push(a.filter(function(x) { return true; }));",
          100 * megabytes },
    };

    for (const auto& c : cases)
    {
        const auto r = runWithLimit(c.script, c.limitBytes);
        EXPECT_TRUE(r.getErrorMessage().contains("Out of memory")) << c.script << "\n" << r.getErrorMessage();
    }
}

TEST(ScriptMemoryLimit, TextsThatWouldPassTheLengthLimitAreRefusedBeforeTheyAreBuilt)
{
    // A short text and a short call can stand for gigabytes.
    const char* scripts[] = {
        "var s = \"x\"; for (i = 0; i < 20; i++) s = s + s; var t = \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\".replace(\"a\", s);",
        "var s = \"x\"; for (i = 0; i < 20; i++) s = s + s; var a = []; for (i = 0; i < 64; i++) a.push(s); var t = a.join(\"\");",
        "var s = \"x\"; for (i = 0; i < 22; i++) s = s + s; var t = s.concat(s, s, s, s, s, s, s, s);",
    };

    for (auto* script : scripts)
    {
        mivo::test::ScriptRun run(script);
        EXPECT_TRUE(run.result.getErrorMessage().contains("String too long")) << script << "\n" << run.result.getErrorMessage();
    }
}

TEST(ScriptMemoryLimit, TheBoundCountsWhatScriptsStillHold)
{
    // Arrays the script let go of no longer count: the bound is on what is held, not on what
    // was ever made.
    MivoJavascriptEngine engine;
    engine.getRootObject()->memory.limitBytes = 200 * megabytes;

    ASSERT_TRUE(engine.execute("var a = []; a[4000000] = 1;", true).wasOk());
    ASSERT_TRUE(engine.execute("a = 0; var b = []; b[4000000] = 1;", true).wasOk());

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(engine.execute("var c = []; c[4000000] = 1; c = 0;", true).wasOk()) << i;

    ASSERT_TRUE(engine.execute("var d = []; d[4000000] = 1;", true).wasOk());

    const auto r = engine.execute("var e = []; e[4000000] = 1;", true);
    EXPECT_TRUE(r.getErrorMessage().contains("Out of memory")) << r.getErrorMessage();

    // The refused growth changed nothing: what was there is still there and usable.
    ASSERT_TRUE(engine.execute("var n = b.length + d.length + e.length; b[10] = 7; var m = b[10];", true).wasOk());
    EXPECT_EQ(static_cast<int>(engine.getRootObject()->getProperty("n")), 2 * 4000001);
    EXPECT_EQ(static_cast<int>(engine.getRootObject()->getProperty("m")), 7);

    // b and d, with juce::Array's room to grow.
    const size_t perArray = (4000001 + 4000001 / 2 + 8) * sizeof(juce::var);
    EXPECT_EQ(engine.getRootObject()->memory.getLargeArrayBytes(), 2 * perArray);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
/** Runs the largest arrays with 600 MB of address space left and no engine bound: 0 when the
    script got the memory error. */
int runWithLittleAddressSpace()
{
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const auto now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit { now + 600 * megabytes, now + 600 * megabytes };

    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;

    const auto r = runWithLimit("var all = []; for (i = 0; i < 100; i++) { var a = []; a[16000000 - 1] = i; all.push(a); }",
                                ~size_t(0));
    return r.getErrorMessage().contains("Out of memory") ? 0 : 1;
}

/** The same for endless small arrays and objects, none of them large: 0 when the script got the memory error. */
int runSmallArraysWithLittleAddressSpace()
{
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const auto now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit { now + 600 * megabytes, now + 600 * megabytes };

    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;

    ::alarm(100);
    const auto r = runWithLimit("var all = []; for (i = 0; i < 100000000; i++) { var chunk = []; for (j = 0; j < 1000; j++) chunk.push([j, [j, {\"a\": j}]]); all.push(chunk); }",
                                ~size_t(0));

    if (!r.getErrorMessage().contains("Out of memory"))
    {
        std::fprintf(stderr, "%s\n", r.getErrorMessage().toRawUTF8());
        return 1;
    }

    return 0;
}

TEST(ScriptMemoryLimitDeathTest, ManySmallArraysTheSystemRefusesAreTheScriptsErrorToo)
{
    EXPECT_EXIT(std::_Exit(runSmallArraysWithLittleAddressSpace()), ::testing::ExitedWithCode(0), "");
}

TEST(ScriptMemoryLimitDeathTest, AGrowthTheSystemRefusesIsTheScriptsErrorToo)
{
    // With the engine's bound out of the way, the system's refusal is what stops the script:
    // juce::Array would have written through the null block it got.
    EXPECT_EXIT(std::_Exit(runWithLittleAddressSpace()), ::testing::ExitedWithCode(0), "");
}
#endif
} // namespace
