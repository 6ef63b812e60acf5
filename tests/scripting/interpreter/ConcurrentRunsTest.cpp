#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/core/ScriptingObject.h"

#include <atomic>
#include <thread>

using mivo::MivoJavascriptEngine;

namespace
{
/** A native object whose elements scripts reach by name; each object has its own order of names. */
struct NamedSlots : public juce::ReferenceCountedObject,
                    public mivo::AssignableObject
{
    NamedSlots(const juce::StringArray& slotNames, const juce::Array<juce::var>& slotValues) : names(slotNames), values(slotValues) {}

    void assign(int index, juce::var newValue) override { values.set(index, newValue); }
    juce::var getAssignedValue(int index) const override { return values[index]; }
    int getCachedIndex(const juce::var& v) const override { return names.indexOf(v.toString()); }

    juce::StringArray names;
    juce::Array<juce::var> values;
};

juce::var numbers(int count, int value)
{
    juce::Array<juce::var> a;

    for (int i = 0; i < count; ++i)
        a.add(value == 0 ? juce::var(i + 1) : juce::var(value));

    return a;
}

// A for-in loop over the call's own list (with a nested loop and a write through the loop name),
// a switch, a string built by appends, and subscripts by name into the call's own object.
const char* const mixScript = R"(
function mix(list, slots)
{
    var sum = 0;
    var text = "";

    for (v in list)
    {
        for (w in [v, 1])
            sum += w;

        switch (v % 3)
        {
            case 0: text += "a"; break;
            default: text += "b";
        }
    }

    for (v in list)
        v = v * 2;

    slots["gain"] = slots["gain"] + 1;
    return sum + list[0] * 1000 + slots["pan"] * 100000 + text.length * 10000000;
}
)";

struct MixCall
{
    juce::var list;
    juce::ReferenceCountedObjectPtr<NamedSlots> slots;
    juce::int64 expected;
};

/** What mix answers for a list of n elements with the given first element, sum and pan (the
    first element is read after the loop has doubled it). */
juce::int64 expectedMix(int n, juce::int64 first, juce::int64 sum, juce::int64 pan)
{
    return sum + n + first * 2 * 1000 + pan * 100000 + static_cast<juce::int64>(n) * 10000000;
}

/** The number a call answered; a type check would only test the operators' promotion rules. */
juce::int64 asNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() ? static_cast<juce::int64>(v) : -1;
}

TEST(ConcurrentRuns, AForInLoopAndASubscriptKeepTheirStatePerCall)
{
    // One thread, two objects that name their slots in another order: a subscript by name must
    // ask each object, and a finished loop leaves nothing behind for the next call.
    MivoJavascriptEngine engine;
    ASSERT_TRUE(engine.execute(mixScript, true).wasOk());
    const auto f = engine.getRootObject()->getProperty("mix");

    juce::ReferenceCountedObjectPtr<NamedSlots> first(new NamedSlots({ "gain", "pan" }, { 1, 2 }));
    juce::ReferenceCountedObjectPtr<NamedSlots> second(new NamedSlots({ "pan", "gain" }, { 3, 40 }));

    const MixCall calls[] = {
        { numbers(4, 0), first, expectedMix(4, 1, 10, 2) },
        { numbers(2, 7), second, expectedMix(2, 7, 14, 3) },
    };

    for (auto& c : calls)
    {
        juce::var args[] = { c.list, juce::var(c.slots.get()) };
        auto result = juce::Result::ok();
        const auto r = engine.callFunction(f, juce::var::NativeFunctionArgs({}, args, 2), &result);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(asNumber(r), c.expected);
    }

    EXPECT_EQ(asNumber(first->values[0]), 2);
    EXPECT_EQ(asNumber(second->values[1]), 41);
    EXPECT_EQ(asNumber(calls[0].list[3]), 8) << "the loop name writes into its own list";
}

TEST(ConcurrentRuns, TwoThreadsRunningOneFunctionGetTheirOwnAnswers)
{
    // The interface's callbacks and the audio thread's MIDI callbacks call the same functions.
    MivoJavascriptEngine engine;
    ASSERT_TRUE(engine.execute(mixScript, true).wasOk());
    const auto f = engine.getRootObject()->getProperty("mix");

    constexpr int numCalls = 400;
    std::atomic<int> wrong { 0 }, failed { 0 };
    juce::String firstError;
    std::atomic<bool> errorTaken { false };

    const auto runCalls = [&](int length, int value, const juce::StringArray& order) {
        for (int i = 0; i < numCalls; ++i)
        {
            // Fresh values per call: the loop writes into its list, the subscript into the slots.
            const auto list = numbers(length, value);
            juce::ReferenceCountedObjectPtr<NamedSlots> slots(new NamedSlots(order, { 5, 6 }));
            const juce::int64 first = value == 0 ? 1 : value;
            const juce::int64 sum = value == 0 ? static_cast<juce::int64>(length) * (length + 1) / 2
                                               : static_cast<juce::int64>(length) * value;
            const juce::int64 pan = order[0] == "pan" ? 5 : 6;

            juce::var args[] = { list, juce::var(slots.get()) };
            auto result = juce::Result::ok();
            const auto r = engine.callFunction(f, juce::var::NativeFunctionArgs({}, args, 2), &result);

            if (result.failed())
            {
                if (!errorTaken.exchange(true))
                    firstError = result.getErrorMessage();

                ++failed;
            }
            else if (asNumber(r) != expectedMix(length, first, sum, pan))
            {
                ++wrong;
            }
        }
    };

    std::thread a([&] { runCalls(12, 0, { "gain", "pan" }); });
    std::thread b([&] { runCalls(31, 3, { "pan", "gain" }); });
    a.join();
    b.join();

    EXPECT_EQ(failed.load(), 0) << firstError;
    EXPECT_EQ(wrong.load(), 0);
}
} // namespace
