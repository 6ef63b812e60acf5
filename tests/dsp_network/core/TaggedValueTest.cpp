/*
 * Checks how tagged values of several kinds turn into text and into doubles, and how a plain
 * juce::var parameter value is shortened to text.
 */
#include "dsp_network/core/TaggedValue.h"

#include <gtest/gtest.h>

using namespace scriptnode;

TEST(TaggedValueTest, TextForms)
{
    // A whole double keeps its point but drops the zero, so 2.0 stays distinct from the integer 2;
    // floats add an f.
    EXPECT_EQ(TaggedValue::fromDouble(2.0).toString(), "2.");
    EXPECT_EQ(TaggedValue::fromDouble(1.5).toString(), "1.5");
    EXPECT_EQ(TaggedValue::fromDouble(-3.0).toString(), "-3.");
    EXPECT_EQ(TaggedValue::fromFloat(0.25f).toString(), "0.25f");
    EXPECT_EQ(TaggedValue::fromFloat(4.0f).toString(), "4.f");
    EXPECT_EQ(TaggedValue::fromInteger(42).toString(), "42");
    EXPECT_EQ(TaggedValue::block().toString(), "block()");
    EXPECT_EQ(TaggedValue::fromPointer(reinterpret_cast<void*>(0xABC0)).toString(), "p0xabc0");
}

TEST(TaggedValueTest, NumbersAndTags)
{
    EXPECT_EQ(TaggedValue::fromFloat(0.5f).toDouble(), 0.5);
    EXPECT_EQ(TaggedValue::fromInteger(-7).toDouble(), -7.0);
    EXPECT_EQ(TaggedValue::block().toDouble(), 0.0);
    EXPECT_TRUE(TaggedValue::isFloatingPointType(TaggedValue::Float));
    EXPECT_TRUE(TaggedValue::isFloatingPointType(TaggedValue::Double));
    EXPECT_FALSE(TaggedValue::isFloatingPointType(TaggedValue::Integer));
}

TEST(TaggedValueTest, ParameterValuesForTheGraphEditor)
{
    // The size of the number matters as well as its distance from a whole one: 12.0004 loses its
    // fraction, 2.0004 keeps it. The sign makes no difference, as -12.0004 shows.
    EXPECT_EQ(TaggedValue::toString(juce::var(3.0)), "3.");
    EXPECT_EQ(TaggedValue::toString(juce::var(12.0004)), "12.");
    EXPECT_EQ(TaggedValue::toString(juce::var(2.0004)), "2.0004");
    EXPECT_EQ(TaggedValue::toString(juce::var(0.5)), "0.5");
    EXPECT_EQ(TaggedValue::toString(juce::var(-12.0004)), "-12.");
}
