/*
 * Feeds version texts to VersionTriple and checks whether they count as valid, which numbers come
 * out and how triples compare. The parse results sit in the object itself, so a second parse on
 * the same triple works on what the first one left behind.
 */
#include "toolkit/text/VersionTriple.h"

#include <gtest/gtest.h>

using mivo::VersionTriple;

TEST(VersionTriple, ThreePartsWithOrWithoutALetterVAreValid)
{
    struct Case
    {
        const char* text;
        bool valid;
        int major, minor, patch;
    };

    // The text must split into exactly three parts. Letters are skipped inside a part, so
    // "3.4b.5rc" gives 3, 4, 5, and a part without digits counts as 0, as in "2.x.4" and "1..3".
    for (auto c : { Case { "1.2.3", true, 1, 2, 3 }, Case { "v1.2.3", true, 1, 2, 3 }, Case { "V10.0.7", true, 10, 0, 7 },
                    Case { "1.2v.3", true, 1, 2, 3 }, Case { "2.x.4", true, 2, 0, 4 }, Case { "3.4b.5rc", true, 3, 4, 5 },
                    Case { "1..3", true, 1, 0, 3 }, Case { "1.2", false, 0, 0, 0 }, Case { "1.2.3.4", false, 0, 0, 0 },
                    Case { "", false, 0, 0, 0 }, Case { "version", false, 0, 0, 0 } })
    {
        const VersionTriple v { juce::String(c.text) };
        EXPECT_EQ(v.valid, c.valid) << c.text;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
    }
}

// One rule for both names: an invalid text marks the triple invalid and leaves the numbers alone,
// so a fresh triple reads 0, 0, 0 and a reused one keeps what it held.
TEST(VersionTriple, AnInvalidParseKeepsTheNumbers)
{
    VersionTriple v;
    v.parse("4.5.6");
    ASSERT_TRUE(v.valid);

    v.parse("1.2");
    EXPECT_FALSE(v.valid);
    EXPECT_EQ(v.major, 4);
    EXPECT_EQ(v.minor, 5);
    EXPECT_EQ(v.patch, 6);

    const mivo::VersionNumber fresh { juce::String("1.2.3.4") };
    EXPECT_FALSE(fresh.valid);
    EXPECT_EQ(fresh, VersionTriple());
}

TEST(VersionTriple, OrdersByMajorThenMinorThenPatch)
{
    const auto v = [](const char* t) { return VersionTriple { juce::String(t) }; };
    EXPECT_TRUE(v("1.0.0") < v("1.0.1"));
    EXPECT_TRUE(v("1.9.9") < v("2.0.0"));
    // Parts compare as numbers; as plain text "1.10.0" would sort before "1.2.9".
    EXPECT_TRUE(v("1.2.9") < v("1.10.0"));
    EXPECT_FALSE(v("1.2.3") < v("v1.2.3"));
    EXPECT_EQ(v("1.2.3"), v("v1.2.3"));
    EXPECT_NE(v("1.2.3"), v("1.2.4"));
}
