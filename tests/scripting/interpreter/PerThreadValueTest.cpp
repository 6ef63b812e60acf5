/*
 * Checks per-thread storage directly, with several threads reading and writing one shared
 * PerThreadValue, and through the script engine, by calling inline functions with different
 * parameter counts and from a second thread. In the threaded tests, workers leave what they saw in
 * captured variables or a counter. The test's own thread judges those after join(), which orders
 * the workers' plain writes before its reads.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/data/PerThreadValue.h"

#include <atomic>
#include <thread>
#include <vector>

using mivo::MivoJavascriptEngine;
using mivo::PerThreadValue;
using mivo::test::sameValue;

namespace
{
TEST(PerThreadValue, EachThreadStartsFromTheDefaultAndKeepsItsOwnValue)
{
    PerThreadValue<int> value;
    value.get() = 5;

    // The second thread lives on while the third asks: a finished thread's id may be handed out
    // again, and finds the value it had.
    int seenFirst = -1, seenAgain = -1, seenByThird = -1, seenAtEnd = -1;
    std::atomic<bool> thirdDone { false };

    std::thread other([&] {
        seenFirst = value.get();
        value.get() = 7;
        seenAgain = value.get();

        std::thread third([&] {
            seenByThird = value.get();
            value.get() = 9;
            thirdDone = true;
        });
        // Joining before the next read means the 9 has already been written, so a slot shared by
        // the two threads would show 9 in seenAtEnd instead of 7.
        third.join();

        seenAtEnd = value.get();
    });
    other.join();

    // The recorders start at -1, so a 0 must have come from get() and not from a read that never
    // happened.
    EXPECT_EQ(seenFirst, 0) << "a thread that asks later does not see the first thread's value";
    EXPECT_EQ(seenAgain, 7);
    EXPECT_TRUE(thirdDone.load());
    EXPECT_EQ(seenByThird, 0);
    EXPECT_EQ(seenAtEnd, 7) << "the third thread's value is its own";
    EXPECT_EQ(value.get(), 5) << "the first thread's value stays its own";
}

TEST(PerThreadValue, ThreadsAskingAtOnceNeverShareAValue)
{
    // Whichever thread claims the object's own slot, every other one gets a value of its own.
    for (int round = 0; round < 20; ++round)
    {
        // A new object each round makes the six threads compete for its own slot again.
        PerThreadValue<juce::NamedValueSet> value;
        constexpr int numThreads = 6;
        std::atomic<int> wrong { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
        {
            threads.emplace_back([&value, &wrong, t] {
                for (int i = 0; i < 200; ++i)
                {
                    auto& set = value.get();
                    // With i below 200 the threads' ranges never overlap: thread 2 writes 2000 to
                    // 2199, thread 3 starts at 3000. Another thread's number therefore cannot pass
                    // for this one's.
                    set.set("n", t * 1000 + i);

                    if (!(value.get()["n"] == juce::var(t * 1000 + i)) || value.get().size() != 1)
                        ++wrong;
                }
            });
        }

        for (auto& t : threads)
            t.join();

        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST(PerThreadValue, InlineFunctionsOfAnyNumberOfParametersGetTheirValues)
{
    // Short parameter lists are kept in the call node, longer ones on the heap.
    for (int numParameters = 0; numParameters <= 7; ++numParameters)
    {
        juce::StringArray names;
        // The leading 0 keeps the expression valid when there are no parameters.
        juce::String sum = "0";

        for (int i = 0; i < numParameters; ++i)
        {
            names.add("p" + juce::String(i));
            // Weighting by position exposes swapped arguments: three parameters give 10 * 1 + 11 *
            // 2 + 12 * 3 = 68.
            sum << " + p" << i << " * " << (i + 1);
        }

        juce::String call;

        for (int i = 0; i < numParameters; ++i)
            call << (i > 0 ? ", " : "") << (10 + i);

        const auto code = "inline function f(" + names.joinIntoString(", ") + ") { local s = " + sum + "; return s; }\n"
                          "var first = f(" + call + ");\nvar second = f(" + call + ");";
        const mivo::test::ScriptRun run(code);
        ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

        juce::int64 expected = 0;

        for (int i = 0; i < numParameters; ++i)
            expected += static_cast<juce::int64>(10 + i) * (i + 1);

        EXPECT_TRUE(sameValue(run.get("first"), expected)) << numParameters << " parameters";
        EXPECT_TRUE(sameValue(run.get("second"), expected)) << numParameters << " parameters, called again";
    }
}

TEST(PerThreadValue, AnInlineFunctionRunsOnAnotherThreadAfterTheOneThatCompiledIt)
{
    // The compiling thread calls it first; a control callback on another thread finds its own
    // call, parameters and locals.
    MivoJavascriptEngine engine;
    const auto compiled = engine.execute("inline function mix(a, b, c, d, e, f) { local t = a * 100000 + f; "
                                         "local u = t + b + c + d + e; return u; }\n"
                                         "var warm = mix(1, 0, 0, 0, 0, 1);\nvar g = mix;",
                                         true);
    ASSERT_TRUE(compiled.wasOk()) << compiled.getErrorMessage();
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("warm"), mivo::test::i64(100001)));
    const auto f = engine.getRootObject()->getProperty("g");

    const auto runCalls = [&](int seed) {
        int wrong = 0;

        for (int i = 0; i < 50; ++i)
        {
            // For seed 3 and i 4 the script adds 300000 + 21 + 4 + 1 + 2 + 3 = 300031; the 6 in
            // expected is the three constants.
            juce::var args[] = { seed, i, 1, 2, 3, seed * 7 };
            auto result = juce::Result::ok();
            const auto r = engine.runInlineFunction(f, args, &result);
            const juce::int64 expected = static_cast<juce::int64>(seed) * 100000 + seed * 7 + i + 6;

            if (result.failed() || !sameValue(r, expected))
                ++wrong;
        }

        return wrong;
    };

    int wrongOnOther = -1;
    std::thread other([&] { wrongOnOther = runCalls(3); });
    // The join also keeps the two threads from running the engine at the same time.
    other.join();

    EXPECT_EQ(wrongOnOther, 0);
    // A different seed makes arguments left over from the other thread's calls give a wrong sum.
    EXPECT_EQ(runCalls(5), 0) << "the compiling thread runs it again afterwards";
}
} // namespace
