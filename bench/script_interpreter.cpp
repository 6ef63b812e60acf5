// The script interpreter against two peers running the same scripts: JUCE's own
// juce::JavascriptEngine (same design: tokeniser, tree, juce::var) and Debian's duktape
// (a bytecode interpreter). Plus the interpreter's own fast paths (inline functions, API
// calls, buffer operators) and its compile speed.

#include "scripting/interpreter/RootObject.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <benchmark/benchmark.h>
#include <duktape.h>

#include <cmath>

namespace
{
// Every script leaves its answer in the root variable r; the three engines understand them alike.
const char* const fibScript = "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } var r = fib(20);";

// The sum of 2j + 1 for j below 10000 is 10000 squared, so r must end at 100000000. The first loop
// also grows the array by one element per pass, so the time covers appending as well as reading.
const char* const arrayScript = "var a = []; for (var i = 0; i < 10000; i++) a[i] = i;"
                                " var r = 0; for (var j = 0; j < 10000; j++) r = r + a[j] * 2 + 1;";

// Evaluated from the left, r + "ab" + i stays a string throughout and i is appended as decimal
// text. The result has 10890 characters: 4000 from "ab" and 6890 digits.
const char* const stringScript = "var r = \"\"; for (var i = 0; i < 2000; i++) r = r + \"ab\" + i;";

// o.a is 2 + 3 = 5 on every pass, so r ends at 50000. Each pass makes two property reads for the
// sum, one write and one read back.
const char* const propertyScript = "var o = {a: 1, b: 2, c: 3}; var r = 0;"
                                   " for (var i = 0; i < 10000; i++) { o.a = o.b + o.c; r = r + o.a; }";

// r is a sum of rounded doubles, so the answers match only if the three engines get the same bits
// from sin and sqrt and add in the same order.
const char* const mathScript = "var r = 0.0; for (var i = 0; i < 10000; i++) { r = r + Math.sin(i * 0.01) * Math.sqrt(i); }";

// runScript and answerOf test for the first two values and treat whatever is left as duktape, so a
// new enumerator needs its own branch in both.
enum class Engine
{
    mivo,
    juce,
    duktape
};

// One engine serves the whole timed loop, so its creation is not measured, but the source text is
// handed in again on every iteration. Globals survive from one iteration to the next, which is why
// each script has to set its own starting values.
void runScript(benchmark::State& state, Engine engine, const char* script)
{
    if (engine == Engine::mivo)
    {
        mivo::MivoJavascriptEngine e;

        for (auto _ : state)
        {
            const auto result = e.execute(script, true);

            if (result.failed())
            {
                // SkipWithError only marks the run as failed; the loop has to be left by hand.
                state.SkipWithError(result.getErrorMessage().toRawUTF8());
                return;
            }

            // Reading r back gives the run a visible result, and this small lookup is part of the
            // time on all three engines.
            benchmark::DoNotOptimize(e.getRootObject()->getProperty("r"));
        }
    }
    else if (engine == Engine::juce)
    {
        juce::JavascriptEngine e;
        // juce::JavascriptEngine aborts a script that exceeds its time limit, so the limit is set
        // far above what these scripts take.
        e.maximumExecutionTime = juce::RelativeTime::seconds(60);

        for (auto _ : state)
        {
            const auto result = e.execute(script);

            if (result.failed())
            {
                state.SkipWithError(result.getErrorMessage().toRawUTF8());
                return;
            }

            benchmark::DoNotOptimize(e.getRootObjectProperties()["r"]);
        }
    }
    else
    {
        auto* ctx = duk_create_heap_default();

        for (auto _ : state)
        {
            // A protected eval returns nonzero on error and in both cases leaves one value on the
            // stack: the script's result or the error.
            if (duk_peval_string(ctx, script) != 0)
            {
                state.SkipWithError(duk_safe_to_string(ctx, -1));
                // Unlike the other two branches this one breaks instead of returning, because the
                // heap is a raw pointer and has to reach duk_destroy_heap below.
                break;
            }

            // Drops the eval result. Together with the pop after reading r it leaves the stack at
            // its old height, so it does not grow over thousands of iterations.
            duk_pop(ctx);
            duk_get_global_string(ctx, "r");
            // duk_get_number does not convert: for the string script it yields NaN. That is enough
            // here, as answerOf has already compared the real value.
            benchmark::DoNotOptimize(duk_get_number(ctx, -1));
            duk_pop(ctx);
        }

        duk_destroy_heap(ctx);
    }
}

/** The text of r after one run of the script on the engine (numbers written by one function
    with 17 decimals, so that equal doubles give equal texts), or empty when it failed. */
juce::String answerOf(Engine engine, const char* script)
{
    const auto numberText = [](double d) { return juce::String(d, 17); };

    if (engine == Engine::mivo)
    {
        // A new engine per call, so no global from an earlier script can stand in for an r that
        // this one failed to set.
        mivo::MivoJavascriptEngine e;

        if (e.execute(script, true).failed())
            return {};

        const auto r = e.getRootObject()->getProperty("r");
        // The prefix keeps the string "5" apart from the number 5. It also makes every successful
        // answer non-empty, even for r = "" (which gives "s:"), so an empty text can only mean
        // failure.
        return r.isString() ? "s:" + r.toString() : "n:" + numberText(static_cast<double>(r));
    }

    if (engine == Engine::juce)
    {
        juce::JavascriptEngine e;
        e.maximumExecutionTime = juce::RelativeTime::seconds(60);

        if (e.execute(script).failed())
            return {};

        const auto r = e.getRootObjectProperties()["r"];
        return r.isString() ? "s:" + r.toString() : "n:" + numberText(static_cast<double>(r));
    }

    auto* ctx = duk_create_heap_default();
    juce::String answer;

    // On failure the error value stays on the stack and answer stays empty; destroying the heap
    // frees both the error and everything else.
    if (duk_peval_string(ctx, script) == 0)
    {
        duk_pop(ctx);
        duk_get_global_string(ctx, "r");
        // The characters belong to the duktape heap, so they are copied into a juce::String before
        // the heap goes away.
        answer = duk_is_string(ctx, -1) ? "s:" + juce::String::fromUTF8(duk_get_string(ctx, -1))
                                        : "n:" + numberText(duk_get_number(ctx, -1));
    }

    duk_destroy_heap(ctx);
    return answer;
}

/** Times the script on the engine once all three engines have left the same r. */
void runCheckedScript(benchmark::State& state, Engine engine, const char* script)
{
    // These three runs happen before the timed loop starts, so they cost no measured time. For
    // fibScript each side must give "n:6765." followed by 17 zeros.
    const auto expected = answerOf(Engine::duktape, script);

    // The empty test comes first because three failed runs would otherwise compare as equal and
    // pass.
    if (expected.isEmpty() || answerOf(Engine::mivo, script) != expected || answerOf(Engine::juce, script) != expected)
    {
        state.SkipWithError("the engines disagree on the script's result");
        return;
    }

    runScript(state, engine, script);
}

// Defines and registers one benchmark per engine for a script, so ArrayLoop yields
// BM_ArrayLoop_Mivo, BM_ArrayLoop_JuceJavascript and BM_ArrayLoop_Duktape. The name must be
// unique, and the expansion ends in its own semicolon, so uses need none.
#define MIVO_SCRIPT_BENCH(name, script) \
    void BM_##name##_Mivo(benchmark::State& s) { runCheckedScript(s, Engine::mivo, script); } \
    void BM_##name##_JuceJavascript(benchmark::State& s) { runCheckedScript(s, Engine::juce, script); } \
    void BM_##name##_Duktape(benchmark::State& s) { runCheckedScript(s, Engine::duktape, script); } \
    BENCHMARK(BM_##name##_Mivo)->Unit(benchmark::kMicrosecond); \
    BENCHMARK(BM_##name##_JuceJavascript)->Unit(benchmark::kMicrosecond); \
    BENCHMARK(BM_##name##_Duktape)->Unit(benchmark::kMicrosecond);

// for-in walks values here and keys in JavaScript: the same sum, written for each.
const char* const forInScript = "var a = []; for (var i = 0; i < 10000; i++) a[i] = i; var r = 0; for (v in a) r = r + v;";
// Here k takes the keys "0" to "9999" and a[k] fetches the element, so r reaches 49995000, the sum
// that forInScript gets by adding v directly.
const char* const forInScriptForKeys = "var a = []; for (var i = 0; i < 10000; i++) a[i] = i; var r = 0; for (var k in a) r = r + a[k];";

/** The sum both for-in scripts leave in r, or NaN when they disagree. */
double forInAnswer()
{
    mivo::MivoJavascriptEngine m;
    const bool mivoRan = m.execute(forInScript, true).wasOk();
    const auto mivoAnswer = static_cast<double>(m.getRootObject()->getProperty("r"));

    auto* ctx = duk_create_heap_default();
    const bool duktapeRan = duk_peval_string(ctx, forInScriptForKeys) == 0;
    // The eval's own value is still below on the stack, but r is pushed on top, so index -1 is
    // right. The heap is destroyed straight after, so nothing is popped.
    duk_get_global_string(ctx, "r");
    const auto duktapeAnswer = duk_get_number(ctx, -1);
    duk_destroy_heap(ctx);

    // NaN serves as the error value since no real sum can equal it, and callers must test it with
    // std::isnan. A duktape r that is not a number is already NaN and fails the comparison too.
    return mivoRan && duktapeRan && mivoAnswer == duktapeAnswer ? mivoAnswer : std::nan("");
}

void BM_ForInLoop_Mivo(benchmark::State& s)
{
    if (std::isnan(forInAnswer()))
        s.SkipWithError("the for-in scripts disagree");
    else
        runScript(s, Engine::mivo, forInScript);
}

void BM_ForInLoop_Duktape(benchmark::State& s)
{
    if (std::isnan(forInAnswer()))
        s.SkipWithError("the for-in scripts disagree");
    else
        runScript(s, Engine::duktape, forInScriptForKeys);
}

// Registered by hand, as the macro runs one script text on every engine and this pair needs two.
BENCHMARK(BM_ForInLoop_Mivo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForInLoop_Duktape)->Unit(benchmark::kMicrosecond);

MIVO_SCRIPT_BENCH(RecursiveFibonacci, fibScript)
MIVO_SCRIPT_BENCH(ArrayLoop, arrayScript)
MIVO_SCRIPT_BENCH(StringBuilding, stringScript)
MIVO_SCRIPT_BENCH(PropertyAccess, propertyScript)
MIVO_SCRIPT_BENCH(MathLoop, mathScript)

//==============================================================================
/** A callback that runs one statement per call, as a processor calls onNoteOn. */
void runCallback(benchmark::State& state, const char* initCode, const char* callbackCode, int callsPerRun)
{
    mivo::MivoJavascriptEngine e;
    // The callback is announced before the code that defines it is compiled. The 2 agrees with the
    // two parameters of onNoteOn(n, v), just as processBlock() further down is added with 0.
    e.addCallback("onNoteOn", 2, 10.0);

    // initCode has to go first because the callback's code uses the f and x it declares. If it
    // fails, the callback is not compiled at all.
    if (e.execute(initCode, true).failed() || e.execute(callbackCode, false, "onNoteOn").failed())
    {
        state.SkipWithError("script did not compile");
        return;
    }

    for (auto _ : state)
    {
        juce::Result r = juce::Result::ok();
        // Index 0 is the one callback added above. Compilation is finished by now, so the loop
        // times execution alone.
        benchmark::DoNotOptimize(e.executeCallback(0, &r));
    }

    // callsPerRun must equal the loop bound written inside the script text, or the reported rate
    // is wrong by their ratio.
    state.SetItemsProcessed(state.iterations() * callsPerRun);
}

void BM_InlineFunctionCall_Mivo(benchmark::State& state)
{
    runCallback(state, "inline function f(a) { return a + 1; } reg x = 0;",
                "function onNoteOn(n, v) { for (i = 0; i < 1000; i++) x = f(x); }", 1000);
}
BENCHMARK(BM_InlineFunctionCall_Mivo);

// The script differs from the inline benchmark by the word inline alone, so the gap between the
// two results is the cost of the call mechanism.
void BM_ScriptFunctionCall_Mivo(benchmark::State& state)
{
    runCallback(state, "function f(a) { return a + 1; } reg x = 0;",
                "function onNoteOn(n, v) { for (i = 0; i < 1000; i++) x = f(x); }", 1000);
}
BENCHMARK(BM_ScriptFunctionCall_Mivo);

void BM_ApiCall_Mivo(benchmark::State& state)
{
    runCallback(state, "reg x = 0;", "function onNoteOn(n, v) { for (i = 0; i < 1000; i++) x = Math.abs(x); }", 1000);
}
BENCHMARK(BM_ApiCall_Mivo);

// The same loop and assignment without a call. Subtract its time from the three benchmarks above
// to get the cost of a call by itself.
void BM_EmptyLoop_Mivo(benchmark::State& state)
{
    runCallback(state, "reg x = 0;", "function onNoteOn(n, v) { for (i = 0; i < 1000; i++) x = x; }", 1000);
}
BENCHMARK(BM_EmptyLoop_Mivo);

//==============================================================================
// 512-sample buffer add and multiply: script operators against FloatVectorOperations.
void BM_BufferAddMultiply_Mivo(benchmark::State& state)
{
    mivo::MivoJavascriptEngine e;
    juce::VariantBuffer::Ptr a(new juce::VariantBuffer(512)), b(new juce::VariantBuffer(512));
    b->fillWith(0.25f);
    // The root object gets the very buffer that a points to, so the benchmark can read the
    // script's result through a without asking the engine.
    e.setRootProperty("a", juce::var(a.get()));
    e.setRootProperty("b", juce::var(b.get()));
    e.addCallback("processBlock", 0, 10.0);

    if (e.execute("function processBlock() { a + b; a * 0.5; }", false, "processBlock").failed())
    {
        state.SkipWithError("script did not compile");
        return;
    }

    for (auto _ : state)
    {
        juce::Result r = juce::Result::ok();
        e.executeCallback(0, &r);
        benchmark::DoNotOptimize(a->getReadPointer()[511]);
    }

    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_BufferAddMultiply_Mivo);

void BM_BufferAddMultiply_FloatVectorOperations(benchmark::State& state)
{
    // Adding 0.25 and then halving moves a sample through 0.125, 0.1875 and so on towards 0.25, so
    // the values neither overflow nor fade into denormals however long the loop runs.
    std::vector<float> a(512, 0.0f), b(512, 0.25f);

    for (auto _ : state)
    {
        juce::FloatVectorOperations::add(a.data(), b.data(), 512);
        juce::FloatVectorOperations::multiply(a.data(), 0.5f, 512);
        benchmark::DoNotOptimize(a[511]);
    }

    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_BufferAddMultiply_FloatVectorOperations);

//==============================================================================
// Compile speed: a 5,000-line script of declarations and small functions that runs in no time.
juce::String makeLongScript()
{
    // Five lines per pass make 5000, and the closing line makes 5001. The index gives every
    // variable and function its own name: pass 3 writes v3 = 3 * 2 + 1, f3 and w3. The functions
    // are never called, so running costs little more than the declarations.
    juce::String s;

    for (int i = 0; i < 1000; ++i)
    {
        s << "var v" << i << " = " << i << " * 2 + 1;\n";
        s << "function f" << i << "(a, b) {\n";
        s << "    if (a > b) return a - b; else return b + a * " << i << ";\n";
        s << "}\n";
        s << "var w" << i << " = [v" << i << ", \"text\", {k: " << i << "}];\n";
    }

    // runScript reads r after every run, so this script needs one as well.
    return s << "var r = 1;";
}

void runCompile(benchmark::State& state, Engine engine)
{
    // The String must stay alive in this local while runScript uses the raw pointer taken from it.
    const auto script = makeLongScript();
    const auto numLines = script.length() > 0 ? juce::StringArray::fromLines(script).size() : 0;
    runScript(state, engine, script.toRawUTF8());
    // kIsRate divides by the measured time: 10 iterations in 0.1 s would show 500100 lines/s.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * numLines, benchmark::Counter::kIsRate);
}

// These three call runScript without the cross-check, as their r is a constant.
void BM_Compile5000Lines_Mivo(benchmark::State& s) { runCompile(s, Engine::mivo); }
void BM_Compile5000Lines_JuceJavascript(benchmark::State& s) { runCompile(s, Engine::juce); }
void BM_Compile5000Lines_Duktape(benchmark::State& s) { runCompile(s, Engine::duktape); }
BENCHMARK(BM_Compile5000Lines_Mivo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile5000Lines_JuceJavascript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile5000Lines_Duktape)->Unit(benchmark::kMillisecond);
} // namespace
