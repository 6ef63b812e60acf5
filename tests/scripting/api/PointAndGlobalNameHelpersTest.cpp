/*
 * Checks that a float point becomes an array of two doubles and reads back unchanged, and that the
 * list of global script names has a fixed order and is handed out as a copy. The two tests share
 * no state.
 */
#include <gtest/gtest.h>

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"

using namespace mivo;

TEST(PointAndGlobalNameHelpers, PointsBecomeTwoDoubles)
{
    const struct
    {
        juce::Point<float> p;
        // Holds the widened float, not the decimal: (double) 0.1f is about 0.1000000015, so a
        // plain 0.1 here would fail the exact comparison below.
        double x, y;
    } cases[] = { { { 1.5f, -2.0f }, 1.5, -2.0 }, { { 0.1f, 1.0e6f }, (double) 0.1f, 1.0e6 }, { {}, 0.0, 0.0 } };

    for (const auto& c : cases)
    {
        const auto v = ScriptValueHelpers::pointToVar(c.p);
        ASSERT_TRUE(v.isArray());
        ASSERT_EQ(v.size(), 2);
        EXPECT_TRUE(v[0].isDouble() && v[1].isDouble());
        EXPECT_EQ((double) v[0], c.x);
        EXPECT_EQ((double) v[1], c.y);
        EXPECT_EQ(ScriptValueHelpers::varToPoint(v), c.p) << "reads back";
    }
}

TEST(PointAndGlobalNameHelpers, TheGlobalNamesAreTwelveInOrderAndEachCallGetsItsOwnCopy)
{
    auto names = ScriptValueHelpers::getGlobalApiClassNames();
    const juce::StringArray expected { "Engine", "Console", "Content", "Colours", "Sampler", "Synth",
                                       "Math", "Settings", "Server", "FileSystem", "Message", "Date" };
    // Stops on a size mismatch, so the loop can index both lists.
    ASSERT_EQ(names.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(names[i].toString(), expected[i]);

    EXPECT_TRUE(names.contains("Console"));
    EXPECT_FALSE(names.contains("Buffer"));

    names.clear();
    EXPECT_EQ(ScriptValueHelpers::getGlobalApiClassNames().size(), 12) << "changing a copy leaves the list";
}
