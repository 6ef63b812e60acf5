/*
 * Runs one table of special and normal floats through sanitizeArray and sanitizeSingle and
 * compares the results with the expected values. Constructing the static instance adds the test to
 * JUCE's global list, from which a runner calls runTest.
 */
#include "toolkit/FloatSanitizers.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace mivo
{
struct FloatSanitizers::Test : public juce::UnitTest
{
    Test() : juce::UnitTest("Testing float sanitizer", {}) {}

    struct Case
    {
        const char* arrayName;
        const char* singleName;
        float input;
        float expected;
    };

    // Copies the bits, since denormals are easiest to state exactly that way: 0x00000400 has a
    // zero exponent field and a nonzero fraction.
    static float fromBits(uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }

    void runTest() override
    {
        const Case cases[] = {
            { "Infinity", "Single Infinity", std::numeric_limits<float>::infinity(), 0.0f },
            { "Denormal", "Single Denormal", fromBits(0x00000400u), 0.0f },
            { "Negative Denormal", "Single Negative Denormal", fromBits(0x80000400u), 0.0f },
            { "NaN", "Single NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
            { "Normal Number", "Single Normal Number", 24.0f, 24.0f },
            { "Small Number", "Single Small Number", fromBits(0x3BAA64C3u), fromBits(0x3BAA64C3u) },
        };

        beginTest("Testing array method");
        for (const auto& c : cases)
        {
            // One element is less than a group of eight, so this goes through the remainder loop.
            float data[1] = { c.input };
            sanitizeArray(data, 1);
            expectEquals(data[0], c.expected, c.arrayName);
        }

        beginTest("Testing single method");
        for (const auto& c : cases)
        {
            // sanitizeSingle writes through its reference, so it needs a mutable copy.
            float value = c.input;
            expectEquals(sanitizeSingle(value), c.expected, c.singleName);
        }
    }
};

// One registered instance serves the whole engine.
static FloatSanitizers::Test floatSanitizerTest;
} // namespace mivo
