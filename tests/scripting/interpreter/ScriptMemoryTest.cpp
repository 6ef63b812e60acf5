#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "common/HostileChild.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <malloc.h>
#include <sys/mman.h>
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
    engine.setRootProperty("Buffer", juce::var(new juce::VariantBuffer::Factory(&ScriptMemory::mayAllocate)));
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
        // A buffer's samples, which the system would give.
        { "var b = Buffer.create(100000000);", 64 * megabytes },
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

    // b and d, in the blocks juce::Array gives them.
    const size_t perArray = ((4000001 + 4000001 / 2 + 8) & ~7) * sizeof(juce::var);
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

/** Runs the script in a forked child whose address space is limited to 1 GiB more than it maps
    now, with the engine's bound out of the way. The script's "takeAddressSpace()" maps all but a
    few megabytes of what is left, as a process that mapped most of its limit before finds it, so
    the growth that follows is the one the system refuses. 0 when the script got the memory error. */
int runAfterTheAddressSpaceIsTaken(const char* script)
{
    mivo::test::limitHostileChild(1024 * megabytes, 100);

    // Large blocks are mapped and unmapped each time, as the allocator starts out: freed ones
    // kept inside its heap would be room the taking leaves.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);

    MivoJavascriptEngine engine;
    engine.getRootObject()->memory.limitBytes = ~size_t(0);
    engine.timeoutSeconds = 60.0;
    engine.setRootProperty("Buffer", juce::var(new juce::VariantBuffer::Factory(&ScriptMemory::mayAllocate)));
    engine.getRootObject()->setMethod("takeAddressSpace", [](const juce::var::NativeFunctionArgs&) {
        size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const auto mapped = pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        rlimit limit {};
        ::getrlimit(RLIMIT_AS, &limit);
        const auto left = 8 * megabytes;

        if (limit.rlim_cur > mapped + left)
            ::mmap(nullptr, static_cast<size_t>(limit.rlim_cur) - mapped - left, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);

        return juce::var();
    });

    const auto error = engine.execute(script, true, "onInit").getErrorMessage();

    if (!error.contains("Out of memory"))
    {
        std::fprintf(stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    return 0;
}

TEST(ScriptMemoryLimitDeathTest, EveryNewBlockOfScriptDataTheSystemRefusesIsTheScriptsError)
{
    // A child of a fresh program: no lock held by an earlier test's thread, nothing it left mapped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    // Each builds its data, leaves a few megabytes and grows it further. juce::Array's next block
    // for an array of 1200000 elements takes 40 MB.
    const char* scripts[] = {
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); while (true) a.push(a.length);",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); while (true) a.push(1, 2, 3, 4, 5, 6, 7);",
        "var a = []; for (i = 0; i < 1200000; i++) a[i] = i; takeAddressSpace(); while (true) { a[i] = i; i++; }",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); while (true) a.insert(a.length, 1, 2, 3);",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); var b = [1, 2, 3]; takeAddressSpace(); while (true) a.concat(b);",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); a.concat(a);",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); var b = a.map(function(x) { return x; });",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); var b = a.filter(function(x) { return true; });",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); a.reverse();",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); var b = a.clone();",
        "var all = []; takeAddressSpace(); while (true) { var a = []; a.reserve(100000); all.push(a); }",
        // Left less than half full, an array moves into a smaller block too.
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); while (true) a.pop();",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(i); takeAddressSpace(); while (true) a.removeElement(a.length - 1);",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(1); takeAddressSpace(); a.remove(1);",
        "var a = []; for (i = 0; i < 1200000; i++) a.push(\"\"); takeAddressSpace(); var t = a.join(\"\");",
        "var s = \"a\"; for (i = 0; i < 20; i++) s = s + \",\" + s; takeAddressSpace(); var b = s.split(\",\");",
        "var s = \"a\"; for (i = 0; i < 20; i++) s = s + \" \" + s; takeAddressSpace(); var t = s.capitalize();",
        "var s = \"aB\"; for (i = 0; i < 20; i++) s = s + s; takeAddressSpace(); var b = s.splitCamelCase();",
        "var all = []; takeAddressSpace(); while (true) { var o = {}; for (i = 0; i < 3000; i++) o[\"k\" + i] = i; all.push(o); }",
        "var all = []; takeAddressSpace(); while (true) { var o = {}; o.a = 1; o.b = 2; o.c = 3; all.push(o); }",
        "var all = []; takeAddressSpace(); while (true) all.push({ \"a\": 1, \"b\": [1, 2], \"c\": { \"d\": 3 } });",
        "var s = \"abcdefgh\"; for (i = 0; i < 17; i++) s = s + s; var all = []; takeAddressSpace(); while (true) all.push(s + \"x\");",
        "var s = \"abcdefgh\"; for (i = 0; i < 17; i++) s = s + s; var all = []; takeAddressSpace(); while (true) all.push(s.concat(\"x\", \"y\"));",
        "var s = \"abcdefgh\"; for (i = 0; i < 17; i++) s = s + s; s = s + \"z\"; var all = []; takeAddressSpace(); while (true) all.push(s.replace(\"z\", \"zz\"));",
        "var all = []; takeAddressSpace(); while (true) { var t = \"\"; for (i = 0; i < 10000; i++) t += \"abcdefgh\"; all.push(t); }",
        "var all = []; takeAddressSpace(); while (true) all.push(Buffer.create(100000));",
    };

    for (auto* script : scripts)
        EXPECT_EXIT(std::_Exit(runAfterTheAddressSpaceIsTaken(script)), ::testing::ExitedWithCode(0), "") << script;
}
#endif
} // namespace
