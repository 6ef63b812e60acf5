/*
 * Checks ParameterRange in its two roles: converting between a normalised position and a value,
 * and being stored in value trees and script objects. The conversion tests fix how skew, interval,
 * inversion and out-of-range input act together, with numbers that can be worked out by hand. The
 * storage tests run the four id schemes 0 to 3, which name the properties differently and record
 * inversion either by swapped ends or by a flag. Reading also repairs unusable input, such as
 * equal ends or a skew of zero, before a conversion sees it.
 */
#include "dsp_network/core/ParameterRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scriptnode;

namespace
{
// Builds a Parameter tree from id and value pairs. The null argument means that the changes are
// made without an undo manager.
juce::ValueTree treeWith(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree t("Parameter");

    for (const auto& [id, value] : properties)
        t.setProperty(id, value, nullptr);

    return t;
}
} // namespace

TEST(ParameterRangeTest, IdentityRangePassesValuesThrough)
{
    // The range 0 to 1 with a skew of 1 is a shortcut that returns its input. It neither snaps nor
    // limits: with an interval of 0.5, 0.3 stays 0.3, and 2.0 stays 2.0.
    for (const double interval : { 0.0, 0.5 })
    {
        ParameterRange r(0.0, 1.0, interval);
        EXPECT_TRUE(r.identity);

        for (const double x : { -0.5, 0.0, 0.3, 0.77, 1.0, 2.0 })
        {
            EXPECT_EQ(r.convertFrom0to1(x, true), x);
            EXPECT_EQ(r.convertTo0to1(x, true), x);
        }
    }
}

TEST(ParameterRangeTest, ConversionsGiveTheDocumentedNumbers)
{
    struct Case
    {
        ParameterRange range;
        double normalised;
        double value;
    };

    // With a skew of 0.2 the position is raised to 1 / 0.2 = 5: 0.5 ^ 5 = 0.03125, times 19980 is
    // 624.375, plus 20 is 644.375. The inverted range first turns 0.25 into 0.75 and so gives 7.5.
    const Case cases[] = {
        { ParameterRange(20.0, 20000.0, 0.0, 0.2), 0.5, 644.375 },
        { ParameterRange(0.0, 10.0), 0.25, 2.5 },
        { ParameterRange(0.0, 10.0, 0.0, 1.0, true), 0.25, 7.5 },
        { ParameterRange(-100.0, 0.0, 0.1), 0.5, -50.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR(c.range.convertFrom0to1(c.normalised, true), c.value, 1e-9);
        EXPECT_NEAR(c.range.convertTo0to1(c.value, true), c.normalised, 1e-9);
    }

    // The interval snaps toward zero, counted from 0 and not from the start.
    EXPECT_DOUBLE_EQ(ParameterRange(1.0, 10.0, 2.0).convertFrom0to1(0.5, true), 4.0);
}

TEST(ParameterRangeTest, InversionAppliesOnlyWhenAsked)
{
    // With false as the second argument the range converts as if it were not inverted: 0.25 gives
    // 2.5 and not 7.5.
    ParameterRange r(0.0, 10.0, 0.0, 1.0, true);
    EXPECT_DOUBLE_EQ(r.convertFrom0to1(0.25, false), 2.5);
    EXPECT_DOUBLE_EQ(r.convertTo0to1(2.5, false), 0.25);
}

TEST(ParameterRangeTest, ValuesOutsideTheRangeGiveTheNearestEndInsteadOfNaN)
{
    // A skewed range needs the limit before the power, since a negative base with a fractional
    // exponent gives NaN.
    const ParameterRange skewed(20.0, 20000.0, 0.0, 0.2);
    const ParameterRange stepped(1.0, 10.0, 2.0);

    for (const auto& r : { skewed, stepped })
    {
        // For NaN only a finite result is required; which value it becomes is left open.
        for (const double x : { -0.5, -1e9, 1.5, std::nan("") })
            EXPECT_TRUE(std::isfinite(r.convertFrom0to1(x, true))) << x;

        EXPECT_DOUBLE_EQ(r.convertFrom0to1(-0.5, true), r.convertFrom0to1(0.0, true));
        EXPECT_DOUBLE_EQ(r.convertFrom0to1(1.5, true), r.convertFrom0to1(1.0, true));

        // -100 lies below both starts and 1e6 above both ends, so one pair of inputs serves both
        // ranges.
        EXPECT_DOUBLE_EQ(r.convertTo0to1(-100.0, true), 0.0);
        EXPECT_DOUBLE_EQ(r.convertTo0to1(1e6, true), 1.0);
    }

    // The start 1 snapped toward zero by an interval of 2 becomes 0, which is below the range, so
    // the result has to be limited again after snapping.
    EXPECT_GE(stepped.convertFrom0to1(0.0, true), 1.0);
}

TEST(ParameterRangeTest, InvertedTreeReadsAndWritesBack)
{
    // A minimum above the maximum is how this scheme says inverted. Reading sorts the ends and
    // sets the flag, so start stays below end in memory.
    auto t = treeWith({ { "MinValue", 10.0 }, { "MaxValue", 0.0 } });
    EXPECT_TRUE(ParameterRange::isInvertedInTree(t));

    const auto r = ParameterRange::fromValueTree(t);
    EXPECT_EQ(r.rng.start, 0.0);
    EXPECT_EQ(r.rng.end, 10.0);
    EXPECT_TRUE(r.inverted);
    EXPECT_FALSE(r.identity);

    // Storing swaps the ends again and writes all four properties, including a step and a skew
    // that have their default values.
    juce::ValueTree out("Parameter");
    r.storeToValueTree(out, nullptr);
    EXPECT_EQ((double) out["MinValue"], 10.0);
    EXPECT_EQ((double) out["MaxValue"], 0.0);
    EXPECT_EQ((double) out["StepSize"], 0.0);
    EXPECT_EQ((double) out["SkewFactor"], 1.0);
}

TEST(ParameterRangeTest, TreesAreReadWithTheSchemesIdsAndLimits)
{
    // A missing skew is a linear range in every scheme (not a near-step function).
    for (int scheme = 0; scheme < 4; ++scheme)
    {
        // The first two ids are the start and the end in every scheme, which lets the test fill a
        // tree without knowing the names.
        const auto ids = ParameterRange::getPropertyIds(false, scheme);
        ASSERT_EQ(ids.size(), 4);

        juce::ValueTree t("Range");
        t.setProperty(ids[0], 0.0, nullptr);
        t.setProperty(ids[1], 100.0, nullptr);

        const auto r = ParameterRange::fromValueTree(t, scheme);
        EXPECT_EQ(r.rng.skew, 1.0) << scheme;
        EXPECT_DOUBLE_EQ(r.convertFrom0to1(0.5, true), 50.0) << scheme;
    }

    // Equal ends are moved apart by 0.01, since a range without length has no normalised position.
    const auto equal = ParameterRange::fromValueTree(treeWith({ { "MinValue", 3.0 }, { "MaxValue", 3.0 } }));
    EXPECT_DOUBLE_EQ(equal.rng.end, 3.01);

    // The step is limited to the length of the range, so 5 becomes 1. The skew is raised to 0.001,
    // because the conversion divides by it.
    const auto clamped = ParameterRange::fromValueTree(
        treeWith({ { "MinValue", 0.0 }, { "MaxValue", 1.0 }, { "StepSize", 5.0 }, { "SkewFactor", 0.0 } }));
    EXPECT_EQ(clamped.rng.interval, 1.0);
    EXPECT_EQ(clamped.rng.skew, 0.001);

    // Here inversion is a property of its own and the ends stay in ascending order.
    const auto scheme2 = ParameterRange::fromValueTree(
        treeWith({ { "Start", 0.0 }, { "End", 4.0 }, { "Inverted", true }, { "Skew", 2.0 } }), ParameterRange::SliderScheme);
    EXPECT_TRUE(scheme2.inverted);
    EXPECT_EQ(scheme2.rng.skew, 2.0);

    // Scheme 9 is beyond the four used above and still gives a usable id, so a bad scheme number
    // does not lead to an empty list.
    EXPECT_EQ(ParameterRange::getPropertyIds(true, 9), juce::Array<juce::Identifier>({ juce::Identifier("Value") }));
    EXPECT_EQ(ParameterRange::getPropertyIds(false, 1)[3], juce::Identifier("middlePosition"));
}

TEST(ParameterRangeTest, RangePropertiesAreRecognisedAndRemoved)
{
    // Enabled does not count as a range property but is removed together with the four that do, so
    // of six properties only ID is left.
    auto t = treeWith({ { "MinValue", 0.0 }, { "MaxValue", 1.0 }, { "StepSize", 0.0 }, { "SkewFactor", 1.0 },
                        { "Enabled", true }, { "ID", "Gain" } });

    EXPECT_TRUE(ParameterRange::isRangeProperty("SkewFactor"));
    EXPECT_FALSE(ParameterRange::isRangeProperty("Enabled"));

    ParameterRange::removeRangeProperties(t, nullptr);
    EXPECT_EQ(t.getNumProperties(), 1);
    EXPECT_TRUE(t.hasProperty("ID"));
}

TEST(ParameterRangeTest, ScriptObjectsRoundTripInEveryScheme)
{
    // Every field differs from its default, so a scheme that loses one of them gives an unequal
    // range.
    const ParameterRange r(-4.0, 12.0, 0.5, 0.75, true);

    for (int scheme = 0; scheme < 4; ++scheme)
    {
        juce::var object;
        r.toDynamicObject(object, scheme);
        ASSERT_TRUE(object.isObject());

        const auto back = ParameterRange::fromDynamicObject(object, scheme);
        EXPECT_EQ(back, r) << scheme;
    }

    // Scheme 0 swaps the ends and writes no flag; scheme 1 keeps the ends in order and needs the
    // flag. A reader that used the wrong scheme would lose the inversion.
    juce::var zero;
    r.toDynamicObject(zero, 0);
    EXPECT_EQ((double) zero["MinValue"], 12.0);
    EXPECT_FALSE(zero.hasProperty("Inverted"));

    juce::var one;
    r.toDynamicObject(one, 1);
    EXPECT_EQ((double) one["min"], -4.0);
    EXPECT_TRUE((bool) one["Inverted"]);
}

TEST(ParameterRangeTest, DisplayStringShowsStartMiddleAndEnd)
{
    // Without an interval the length decides the decimals: two for a length of 1, one for a length
    // of 100.
    EXPECT_EQ(ParameterRange(0.0, 1.0, 0.0).toDisplayString(), "[0.00 - 0.50 - 1.00]");
    EXPECT_EQ(ParameterRange(0.0, 100.0, 0.0).toDisplayString(), "[0.0 - 50.0 - 100.0]");
    EXPECT_EQ(ParameterRange(0.0, 100.0, 0.1).toDisplayString(), "[0.0 - 50.0 - 100.0]");
    // With an interval of 1 the numbers appear in the default format of juce::String, so the
    // expected text is built with it too.
    EXPECT_EQ(ParameterRange(0.0, 100.0, 1.0).toDisplayString(),
              "[" + juce::String(0.0) + " - " + juce::String(50.0) + " - " + juce::String(100.0) + "]");
    EXPECT_EQ(ParameterRange(0.0, 10.0, 0.0, 1.0, true).toDisplayString(), "[10.0 - 5.0 - 0.0]");
}

TEST(ParameterRangeTest, DisplayStringOfAnIntervalFromAFileStaysShort)
{
    // Only a positive, finite interval sets the decimals, and never beyond what a double shows.
    const double intervals[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -0.01, 1e-300, std::numeric_limits<double>::denorm_min() };

    for (const auto interval : intervals)
    {
        const auto text = ParameterRange(0.0, 100.0, interval).toDisplayString();
        EXPECT_TRUE(text.startsWith("[0")) << interval << ": " << text;
        // Taken literally, 1e-300 would ask for some 300 decimals in each of the three numbers;
        // the limit of 80 characters catches that.
        EXPECT_LT(text.length(), 80) << interval << ": " << text;
    }
}

TEST(ParameterRangeTest, EqualityAndTolerance)
{
    const ParameterRange a(0.0, 1.0, 0.0, 1.0);
    EXPECT_EQ(a, ParameterRange(0.0, 1.0));
    EXPECT_NE(a, ParameterRange(0.0, 1.0, 0.0, 1.0, true));

    // The ends differ by 0.001 and 0.0005, which is inside a tolerance of 0.01 and outside 0.0001.
    const ParameterRange b(0.001, 1.0005, 0.0, 1.0);
    EXPECT_TRUE(ParameterRange::equalsWithTolerance(a, b, 0.01));
    EXPECT_FALSE(ParameterRange::equalsWithTolerance(a, b, 0.0001));
    // Inversion is compared exactly: even a tolerance of 100 does not make an inverted range equal
    // to a plain one.
    EXPECT_FALSE(ParameterRange::equalsWithTolerance(a, ParameterRange(0.0, 1.0, 0.0, 1.0, true), 100.0));
}

TEST(ParameterRangeTest, SkewForCentrePutsTheCentreInTheMiddle)
{
    ParameterRange r(20.0, 20000.0);
    // The skew is chosen so that (980 / 19980) ^ skew = 0.5, and converting 0.5 back therefore has
    // to return the centre.
    r.setSkewForCentre(1000.0);
    EXPECT_NEAR(r.rng.skew, std::log(0.5) / std::log(980.0 / 19980.0), 1e-12);
    EXPECT_NEAR(r.convertFrom0to1(0.5, true), 1000.0, 1e-6);
}
