/*
 * Feeds randomly damaged scripts to the Javascript engine and accepts success or failure alike, as
 * long as the engine returns. Each mutant comes from a valid seed script through a few text edits
 * and gets a new engine, where it runs first as onInit and then as the text of a callback, which
 * is called if that second run succeeded. One random generator drives the whole loop, so the same
 * starting value repeats the same sequence of mutants. The closing check only demands that enough
 * of the onInit runs succeed.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"
#include "scripting/interpreter/nodes/Functions.h"

using mivo::MivoJavascriptEngine;

namespace
{
// Valid scripts that touch every part of the language; the fuzzer mutates them.
const char* const seedScripts[] = {
    "var x = 1 + 2 * 3; var s = \"a\" + x; var a = [1, 2, {b: 3}]; a[4] = a.length;",
    "namespace N { const var k = 2; reg r = 1; inline function f(a) { local t = a * k; return t + r; } } var y = N.f(3);",
    "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } var z = fib(8);",
    "var o = {a: 1, b: 2}; var keys = \"\"; for (k in o) keys += k; for (v in [1, 2]) o.a += v;",
    "var i = 0; do { i++; if (i == 2) continue; } while (i < 5); switch (i) { case 5: i = 0; break; default: i = 1; }",
    "const var c = 4; reg q = c; global g = q; var w = typeof(g) + parseInt(\"0x1F\") + charToInt(\"A\");",
    "var c = 5; var h = function [c](p) { return p + c; }; var u = h(1) >>> 1 << 2 & 7 | 8 ^ 3;",
    "inline function sq(a) { return a * a; } var m = sq(3) % 4 - 1.5 / 0; var e = eval(\"m + 1\");",
    "function onNoteOn(number, velocity) { local v = number + velocity; if (v > 100) return v; return isDefined(v); }",
    "var arr = []; for (j = 0; j < 10; j++) { arr[j] = j * j; } var t = trace(arr); var n = !arr;",
    "reg r2 = 0; function locked() { writeLock(r2); r2 = r2 + 1; } locked(); var s2 = \"x\".length;",
    "var proto = {get: function() { return this.v; }}; var obj = {v: 4, prototype: proto}; var p2 = obj.get();",
};

const char* const insertions[] = {
    "(", ")", "{", "}", "[", "]", ";", ",", ".", "=", "+", "-", "*", "/", "%", "<<", ">>>", "==",
    "===", "!", "&&", "||", "?", ":", "++", "--", "var ", "const ", "reg ", "local ", "global ",
    "function ", "inline ", "namespace ", "return ", "for ", "in ", "while ", "do ", "if ", "else ",
    "switch ", "case ", "default ", "break ", "continue ", "include ", "readLock", "writeLock",
    "isDefined", "typeof ", "new ", "null", "undefined", "true", "x", "N", "f", "\"", "'", "/*",
    "*/", "//", "\n", "0x", "08", "1e", ".5", "\\u00", "#", "~", "\xc3\xa4", "this", "eval(\"x\")",
    "exec(\"var q=1;\")", "trace(", "fib(", "sq(", "N.", "root.", "Console.print(",
};

juce::String mutate(const juce::String& seed, juce::Random& random)
{
    auto text = seed;
    const int numEdits = 1 + random.nextInt(4);

    for (int e = 0; e < numEdits; ++e)
    {
        // Measured again for each edit, because the previous one changed the text and may even
        // have emptied it. A position equal to the length is allowed and means appending.
        const int length = text.length();
        const int position = length > 0 ? random.nextInt(length + 1) : 0;

        switch (random.nextInt(5))
        {
            case 0: // delete a range
                // Removes one to eight characters, or fewer near the end, where substring stops at
                // the last one.
                text = text.substring(0, position) + text.substring(position + 1 + random.nextInt(8));
                break;

            case 1: // insert a token
                text = text.substring(0, position)
                       + juce::String::fromUTF8(insertions[random.nextInt(juce::numElementsInArray(insertions))])
                       + text.substring(position);
                break;

            case 2: // duplicate a range
            {
                const auto piece = text.substring(position, position + 1 + random.nextInt(20));
                // The original range stays behind the two copies: "abcd" at position 2 with the
                // piece "c" becomes "abcccd".
                text = text.substring(0, position) + piece + piece + text.substring(position);
                break;
            }

            case 3: // replace a character by a random byte-sized one
                // The range starts at 1 because a zero character would end the string.
                text = text.substring(0, position) + juce::String::charToString(static_cast<juce::juce_wchar>(1 + random.nextInt(255)))
                       + text.substring(position + 1);
                break;

            default: // splice in part of another seed
            {
                const juce::String other(seedScripts[random.nextInt(juce::numElementsInArray(seedScripts))]);
                const int from = random.nextInt(juce::jmax(1, other.length()));
                text = text.substring(0, position) + other.substring(from, from + 1 + random.nextInt(40)) + text.substring(position);
                break;
            }
        }
    }

    return text;
}
} // namespace

TEST(ScriptFuzz, MutatedScriptsAlwaysComeBackWithAResult)
{
    // The fixed default makes a failure repeatable; another MIVO_FUZZ_SEED explores other mutants.
    juce::Random random(juce::SystemStats::getEnvironmentVariable("MIVO_FUZZ_SEED", "20261217").getLargeIntValue());
    const int numScripts = juce::SystemStats::getEnvironmentVariable("MIVO_FUZZ_COUNT", "3000").getIntValue();
    // Counts the onInit runs only. With the default of 3000 scripts, more than 60 must succeed.
    int numOk = 0;

    for (int i = 0; i < numScripts; ++i)
    {
        const juce::String seed(seedScripts[i % juce::numElementsInArray(seedScripts)]);
        const auto script = mutate(seed, random);

        MivoJavascriptEngine engine;
        // An edit can easily remove a loop's increment, so short limits keep endless mutants from
        // stalling the run.
        engine.timeoutSeconds = 0.05;
        engine.callbackTimeoutSeconds = 0.05;
        // The two parameters are the ones filled at index 0 and 1 below, and the callback must be
        // registered before its text is executed.
        engine.addCallback("onNoteOn", 2, 10.0);

        const auto r = engine.execute(script, true, "onInit");
        numOk += r.wasOk() ? 1 : 0;

        // Every mutant also runs as a callback text and, if that compiled, as a callback.
        if (engine.execute(script, false, "onNoteOn").wasOk())
        {
            engine.setCallbackParameter(0, 0, 60);
            engine.setCallbackParameter(0, 1, 127);
            // Passed only to receive the outcome, which is not checked because a mutant may fail
            // here too.
            auto callbackResult = juce::Result::ok();
            engine.executeCallback(0, &callbackResult);
        }

        // Break reference cycles a mutant may have made so that the run does not leak.
        auto* root = engine.getRootObject();

        for (auto& nv : root->getProperties())
        {
            // An array that contains itself, as after a[0] = a, holds a reference to itself and
            // would never be freed; emptying it drops that reference.
            if (auto* a = nv.value.getArray())
                a->clear();
            else if (auto* o = nv.value.getDynamicObject())
                if (dynamic_cast<MivoJavascriptEngine::RootObject::FunctionObject*>(o) == nullptr)
                    o->clear();
        }
    }

    // The mutants are not all broken: the fuzzer reaches execution, not just the tokeniser.
    EXPECT_GT(numOk, numScripts / 50);
}
