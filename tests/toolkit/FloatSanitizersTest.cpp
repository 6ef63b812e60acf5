/*
 * Checks that the sanitizers turn denormals, infinities, NaN and negative zero into +0 and leave
 * normal values bit for bit as they were. The single-value, in-place and copying forms are each
 * tested, and the last two are compared with each other. Results are mostly compared as bit
 * patterns, because float equality takes -0 for +0 and never matches NaN. JUCE's own registered
 * unit test is run from here as well.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "toolkit/FloatSanitizers.h"

#include <cstring>
#include <limits>
#include <vector>

using mivo::FloatSanitizers;

namespace
{
// Copies the bytes, so NaN payloads, denormals and the sign of zero can be written exactly as hex.
float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t toBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(f));
    return bits;
}
} // namespace

TEST(FloatSanitizers, ClassifiesByExponentField)
{
    struct Case { uint32_t in; uint32_t out; };
    const Case cases[] = {
        { 0x80000000u, 0u },                 // -0 becomes +0
        { 0x00800000u, 0x00800000u },        // smallest normal
        { 0x7F7FFFFFu, 0x7F7FFFFFu },        // largest finite
        { toBits(-24.0f), toBits(-24.0f) },
        { 0x007FFFFFu, 0u },                 // largest denormal
        { 0x807FFFFFu, 0u },
        { 0xFF800000u, 0u },                 // -inf
        { 0xFFC00001u, 0u },                 // NaN with the sign bit set
        { 0x3BAA64C3u, 0x3BAA64C3u },        // 0.0052 stays
    };

    for (const auto& c : cases)
    {
        float v = fromBits(c.in);
        const float returned = FloatSanitizers::sanitizeSingle(v);
        // The argument is changed in place and also returned, so both are checked. For 0x807FFFFF
        // the exponent field is 0, and both must be 0 with the sign bit gone.
        EXPECT_EQ(toBits(v), c.out) << std::hex << c.in;
        EXPECT_EQ(toBits(returned), c.out);
    }
}

TEST(FloatSanitizers, ArrayCleansInPlaceAndIgnoresEmptyCounts)
{
    float data[] = { 24.0f, std::numeric_limits<float>::quiet_NaN(), 0.0052f };
    FloatSanitizers::sanitizeArray(data, 0);
    FloatSanitizers::sanitizeArray(data, -3);
    // The NaN is still there, which shows that counts of 0 and -3 touched nothing.
    EXPECT_TRUE(std::isnan(data[1]));

    FloatSanitizers::sanitizeArray(data, 3);
    EXPECT_EQ(data[0], 24.0f);
    EXPECT_EQ(toBits(data[1]), 0u);
    EXPECT_EQ(data[2], 0.0052f);
}

TEST(FloatSanitizers, RegisteredSelfTestPasses)
{
    juce::UnitTestRunner runner;
    // Failures are then read from the results below instead of stopping in a debug assertion.
    runner.setAssertOnFailure(false);
    runner.setPassesAreLogged(false);
    auto tests = juce::UnitTest::getAllTests();
    juce::Array<juce::UnitTest*> ours;
    for (auto* t : tests)
        if (t->getName() == "Testing float sanitizer")
            ours.add(t);

    ASSERT_EQ(ours.size(), 1);
    runner.runTests(ours);
    ASSERT_EQ(runner.getNumResults(), 2);
    for (int i = 0; i < runner.getNumResults(); ++i)
    {
        EXPECT_EQ(runner.getResult(i)->failures, 0);
        EXPECT_EQ(runner.getResult(i)->passes, 6);
    }
}

TEST(FloatSanitizers, ACopyZeroesWhatSanitizeArrayZeroesAndKeepsTheRest)
{
    const float special[] = { 0.5f, -0.0f, 1e-40f, -1e-40f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::max(), std::numeric_limits<float>::min(), -3.0f, 1.0f };
    std::vector<float> source;
    // Five rounds of 11 values make 55, six groups of eight and a tail of seven; as 11 is no
    // multiple of eight, each round starts at another place in its group.
    for (int i = 0; i < 5; ++i) // longer than one group of eight, with a tail
        source.insert(source.end(), std::begin(special), std::end(special));

    std::vector<float> copy(source.size()), inPlace(source);
    mivo::FloatSanitizers::copySanitized(copy.data(), source.data(), (int) source.size());
    mivo::FloatSanitizers::sanitizeArray(inPlace.data(), (int) inPlace.size());
    EXPECT_EQ(0, std::memcmp(copy.data(), inPlace.data(), copy.size() * sizeof(float)));
    EXPECT_EQ(copy[0], 0.5f);
    EXPECT_EQ(copy[8], std::numeric_limits<float>::min());
    EXPECT_EQ(copy[6], 0.0f);
}
