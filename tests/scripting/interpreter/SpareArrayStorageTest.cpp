#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/data/SpareArrayStorage.h"

using mivo::SpareArrayStorage;

namespace
{
juce::Array<juce::var> emptiedArrayOf(int numElements)
{
    juce::Array<juce::var> a;

    for (int i = 0; i < numElements; ++i)
        a.add(i);

    a.clearQuick();
    return a;
}

/** Whatever an earlier test left on this thread is taken out of the way. */
void dropSpare()
{
    juce::Array<juce::var> out;
    SpareArrayStorage::take(out, 0);
}

TEST(SpareArrayStorage, KeepsTheStorageOfLargeEmptiedArraysForTheNextLargeArray)
{
    struct Case
    {
        int keptSize;
        int askedSize;
        bool given;
    };

    const Case cases[] = {
        { SpareArrayStorage::minElements, SpareArrayStorage::minElements, true },
        { 500, 500, true },
        { 500, 200, true },
        { 500, 501, false }, // too small for what is asked
        { SpareArrayStorage::minElements - 1, 1, false }, // small arrays are not kept
        { SpareArrayStorage::maxElements + 1, 100, false }, // nor very large ones
    };

    for (const auto& c : cases)
    {
        dropSpare();
        auto kept = emptiedArrayOf(c.keptSize);
        const auto* storage = kept.getRawDataPointer();
        SpareArrayStorage::keep(kept, c.keptSize);

        juce::Array<juce::var> fresh;
        EXPECT_EQ(SpareArrayStorage::take(fresh, c.askedSize), c.given) << c.keptSize << " / " << c.askedSize;
        EXPECT_TRUE(fresh.isEmpty());
        EXPECT_EQ(fresh.getRawDataPointer() == storage, c.given) << c.keptSize << " / " << c.askedSize;

        // Filling what was given needs no other block.
        for (int i = 0; i < c.askedSize && c.given; ++i)
            fresh.add(i);

        EXPECT_TRUE(!c.given || fresh.getRawDataPointer() == storage);
    }

    dropSpare();
}

TEST(SpareArrayStorage, OnlyEmptyArraysGiveOrTakeAndTheLargerStorageStays)
{
    dropSpare();

    // An array that still holds values is neither robbed nor given storage.
    juce::Array<juce::var> full;

    for (int i = 0; i < 100; ++i)
        full.add(i);

    SpareArrayStorage::keep(full, full.size());
    EXPECT_EQ(full.size(), 100);

    auto large = emptiedArrayOf(1000), small = emptiedArrayOf(100);
    const auto* largeStorage = large.getRawDataPointer();
    SpareArrayStorage::keep(large, 1000);
    SpareArrayStorage::keep(small, 100);

    EXPECT_FALSE(SpareArrayStorage::take(full, 10)) << "the target must be empty";
    EXPECT_EQ(full.size(), 100);

    juce::Array<juce::var> fresh;
    ASSERT_TRUE(SpareArrayStorage::take(fresh, 1000)) << "the smaller storage does not replace the larger";
    EXPECT_EQ(fresh.getRawDataPointer(), largeStorage);

    juce::Array<juce::var> second;
    EXPECT_FALSE(SpareArrayStorage::take(second, 64)) << "given once only";
}

TEST(SpareArrayStorage, ArraysAScriptDropsLeaveNothingBehindInTheNextOnes)
{
    // The scripts' arrays are let go through the same path that keeps their storage; what the
    // next large array holds is its own.
    mivo::test::ScriptRun run(R"(
        var sums = [];

        for (round = 0; round < 6; round++)
        {
            var a = [];

            for (i = 0; i < 200 + round * 50; i++)
                a.push(round);

            var sum = 0;

            for (i = 0; i < a.length; i++)
                sum += a[i];

            sums.push(sum);
            a = 0;
        }
    )");

    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    const auto sums = run.get("sums");
    ASSERT_EQ(sums.size(), 6);

    for (int round = 0; round < 6; ++round)
        EXPECT_EQ((int) sums[round], round * (200 + round * 50)) << round;
}
} // namespace
