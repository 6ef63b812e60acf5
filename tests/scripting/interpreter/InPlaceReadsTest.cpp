/*
 * Checks that reading locals, parameters and constants gives the right value at the moment of the
 * read, in native calls as well as in script expressions. For native calls, a recording object is
 * placed in the engine under a root name, and the values it collected are compared with a list in
 * call order. The other tests leave their outcome in root variables and compare those. The last
 * one covers calls that change the very object they were reached through.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/core/ScriptingObject.h"

using mivo::ApiClass;
using mivo::MivoJavascriptEngine;
using mivo::test::i64;
using mivo::test::sameValue;
using mivo::test::ScriptRun;

namespace
{
/** A native object that keeps the values its functions were given. */
struct Recorder : public mivo::ConstScriptingObject
{
    Recorder() : ConstScriptingObject(nullptr, 0)
    {
        // Each call appends exactly two values and returns the running total, so the return value
        // also tells how many calls came before.
        addFunction2("take", [](ApiClass* self, juce::var a, juce::var b) -> juce::var {
            auto& r = *static_cast<Recorder*>(self);
            r.taken.add(a);
            r.taken.add(b);
            return r.taken.size();
        });
    }

    juce::Identifier getObjectName() const override { return "Recorder"; }
    bool objectExists() const override { return true; }

    juce::Array<juce::var> taken;
};

struct RecorderRun
{
    explicit RecorderRun(const juce::String& code)
    {
        // The property must be set before execute, because the script looks up recorder by name
        // while it runs.
        engine.setRootProperty("recorder", juce::var(recorder.get()));
        result = engine.execute(code, true, "onInit");
    }

    juce::var get(const char* name) { return engine.getRootObject()->getProperty(name); }

    // This reference keeps the object alive for the test to inspect after the script ends. Being
    // declared before the engine, it is also released after it.
    juce::ReferenceCountedObjectPtr<Recorder> recorder { new Recorder() };
    MivoJavascriptEngine engine;
    juce::Result result = juce::Result::ok();
};
} // namespace

TEST(InPlaceReads, NativeCallsGetTheLocalsParametersAndConstantsTheyAreGiven)
{
    // Each call of f makes four take calls, hence totals of 8 and 16. The local l is passed before
    // and after being reassigned, so a late read would record 'two' where 2 is expected.
    RecorderRun run("const var R = recorder;"
                    "const var K = 'constant';"
                    "inline function f(a, b)"
                    "{"
                    "    local l = a + 1;"
                    "    R.take(a, b);"
                    "    R.take(l, K);"
                    "    l = b;"
                    "    R.take(l, l);"
                    "    local r = R;"
                    "    return r.take(K, a);"
                    "}"
                    "var n = f(1, 'two');"
                    "var m = f(10, [3]);");

    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    EXPECT_TRUE(sameValue(run.get("n"), 8));
    EXPECT_TRUE(sameValue(run.get("m"), 16));

    // One row per call of f. The empty vars stand at the places where the array [3] was passed,
    // and are not compared when an array arrives there.
    const juce::var expected[] = { i64(1), "two", i64(2), "constant", "two", "two", "constant", i64(1),
                                   i64(10), juce::var(), i64(11), "constant", juce::var(), juce::var(), "constant", i64(10) };
    const auto& taken = run.recorder->taken;
    // Must stop the test on a mismatch, since the loop below indexes the 16 expected entries by
    // the recorded size.
    ASSERT_EQ(taken.size(), 16);

    for (int i = 0; i < taken.size(); ++i)
    {
        // The array argument is checked by its content.
        if (taken[i].isArray())
            EXPECT_EQ(taken[i].getArray()->size(), 1) << i;
        else
            EXPECT_TRUE(sameValue(taken[i], expected[i])) << i;
    }
}

TEST(InPlaceReads, LocalsParametersAndConstantsGiveTheirValuesInEveryKindOfRead)
{
    struct Case
    {
        const char* script;
        juce::var expected;
    };

    // Each script leaves its answer in r. In the first, b must keep the 2 it copied although a
    // becomes 3 afterwards, giving 2 * 10 + 3 = 23.
    const Case cases[] = {
        { "inline function f() { local a = 1; a = 2; local b = a; a = 3; return b * 10 + a; } var r = f();", i64(23) },
        { "inline function f(x) { local s = 0; for (i = 0; i < x; i++) s += x; return s; } var r = f(4);", i64(16) },
        { "const var N = 3; var r = 0; for (i = 0; i < N; i++) r += N * i;", i64(9) },
        { "const var A = [5, 6, 7]; inline function f(i) { return A[i] + A[i - 1]; } var r = f(2);", i64(13) },
        { "inline function f(o) { local p = o; return p.k + o.k; } var r = f({ 'k': 4 });", i64(8) },
        { "inline function f(a) { local x = [a, a + 1]; x[0] = x[1]; return x[0] + x[1]; } var r = f(1);", i64(4) },
        { "inline function f(a) { local t = 'x'; t += a; t += a; return t; } var r = f(7);", "x77" },
        { "inline function f(a) { return a == 2 ? 'two' : 'other'; } var r = f(2) + f(3);", "twoother" },
        // Called through a value: the parameters are those of that call.
        { "inline function f(a, b) { local l = a * 10; return l + b; } var g = f; var r = g(3, 5) + f(1, 2);", i64(47) },
        // Constants of two namespaces set in turns, one of them twice with the same value.
        { "const var A = 1; namespace N { const var B = A + 1; const var C = B + 1; } const var D = N.C * 10;"
          "namespace M { const var E = D + N.B; } const var F = M.E + A; var r = [A, N.B, N.C, D, M.E, F].join(',');",
          "1,2,3,30,32,33" },
    };

    for (auto& c : cases)
    {
        ScriptRun run(c.script);
        // A script that fails to run ends the whole test, while a wrong value is only noted and
        // the next case still runs.
        ASSERT_TRUE(run.result.wasOk()) << c.script << "\n" << run.result.getErrorMessage();
        EXPECT_TRUE(sameValue(run.get("r"), c.expected)) << c.script;
    }
}

TEST(InPlaceReads, AFunctionReplacedByItsOwnCallKeepsRunning)
{
    // The function overwrites the property that holds it and then goes on to allocate an array and
    // read x, so the call itself has to keep the function alive: 1 + 3 = 4. In the push, the
    // argument reads the array's length before the call changes it, and the new length 2 comes
    // back.
    ScriptRun run("var o = {};"
                  "o.f = function(x) { o.f = 0; var pad = [1, 2, 3]; return x + pad.length; };"
                  "var r = o.f(1);"
                  "var arr = [1];"
                  "var pushed = arr.push(arr.length);");

    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    EXPECT_TRUE(sameValue(run.get("r"), i64(4)));
    EXPECT_TRUE(sameValue(run.get("pushed"), 2));
}
