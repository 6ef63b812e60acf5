/*
 * Exercises the lookup that turns a juce::String into a juce::Identifier and compares each answer
 * with the text it was asked for. The cases repeat a lookup, build strings one after another so
 * that memory may be reused, ask for more names than are remembered, and ask from four threads at
 * once. The last case repeats a lookup under a real-time guard and expects an empty report.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "toolkit/identifiers/TextIdentifiers.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace mivo;

TEST(TextIdentifiers, AStringGivesTheIdentifierOfItsTextEveryTime)
{
    const juce::String visible("visible"), text("text");

    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(TextIdentifiers::get(visible), juce::Identifier("visible"));
        EXPECT_EQ(TextIdentifiers::get(text).toString(), "text");
    }

    // Another string object with the same characters names the same identifier.
    EXPECT_EQ(TextIdentifiers::get(juce::String("vis") + "ible"), juce::Identifier("visible"));
    EXPECT_TRUE(TextIdentifiers::get(juce::String()).isNull());
}

TEST(TextIdentifiers, AStringFreedAndReplacedAtItsAddressGetsItsOwnIdentifier)
{
    // Strings built one after the other are likely to reuse the freed text's memory.
    for (const char* name : { "min", "max", "min", "middlePosition", "x", "defaultValue", "x" })
    {
        SCOPED_TRACE(name);
        // The case changes build new text that is freed at the end of each pass. "min" ends up as
        // "MIN", so the answer is compared with s and not with name.
        const auto s = juce::String(name).toLowerCase().toUpperCase();
        EXPECT_EQ(TextIdentifiers::get(s).toString(), s);
    }
}

TEST(TextIdentifiers, MoreNamesThanTheMemoryHoldsStayCorrect)
{
    juce::StringArray names;

    // With four times numRemembered distinct names, the second round has to ask for names that
    // can't all still be remembered.
    for (int i = 0; i < (int) TextIdentifiers::numRemembered * 4; ++i)
        names.add("property" + juce::String(i));

    for (int round = 0; round < 2; ++round)
        for (const auto& n : names)
            ASSERT_EQ(TextIdentifiers::get(n).toString(), n);
}

TEST(TextIdentifiers, ThreadsAskingAtOnceAllGetTheRightNames)
{
    const juce::StringArray names { "text", "visible", "enabled", "width", "height", "saveInPreset" };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&names, &wrong, t] {
            for (int i = 0; i < 2000; ++i)
            {
                // The offset t makes the threads ask for different names: at i = 5, thread 0 takes
                // index 5 and thread 3 takes (5 + 3) % 6 = 2.
                const auto& name = names[(i + t) % names.size()];

                if (TextIdentifiers::get(name).toString() != name)
                    ++wrong;
            }
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(wrong.load(), 0);
}

TEST(TextIdentifiers, ARememberedNameCostsNoAllocationOrLock)
{
    if (! mivo::test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built in";

    const juce::String name("stepSize");
    // This first lookup runs before the guard exists, so whatever it costs to remember the name
    // stays out of the report.
    const auto expected = TextIdentifiers::get(name);
    bool same = false;

    {
        mivo::test::RealtimeGuard guard;
        same = TextIdentifiers::get(name) == expected;
        EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
    }

    EXPECT_TRUE(same);
}
