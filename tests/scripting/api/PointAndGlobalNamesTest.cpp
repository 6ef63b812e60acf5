/*
 * Covers the same two helpers through their text form: a point is compared as JSON, and the global
 * names as one joined string, which pins order, spelling and count together. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"

using namespace mivo;

TEST(ScriptValueHelpers, APointBecomesTwoDoubles)
{
    const auto v = ScriptValueHelpers::pointToVar({ 1.5f, -2.0f });
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.size(), 2);
    EXPECT_TRUE(v[0].isDouble());
    EXPECT_TRUE(v[1].isDouble());
    // The text depends on the number type as well as the value: as a double, -2.0 keeps its
    // decimal, while an integer would print as -2.
    EXPECT_EQ(juce::JSON::toString(v, true), "[1.5, -2.0]");

    // The converters read it back as the same point.
    EXPECT_EQ(ScriptValueHelpers::varToPoint(ScriptValueHelpers::pointToVar({ 0.25f, 300.0f })), juce::Point<float>(0.25f, 300.0f));
}

TEST(ScriptValueHelpers, TheGlobalObjectNamesInTheirOrderAsAFreshCopy)
{
    auto names = ScriptValueHelpers::getGlobalApiClassNames();
    juce::StringArray texts;

    for (auto& n : names)
        texts.add(n.toString());

    EXPECT_EQ(texts.joinIntoString(","), "Engine,Console,Content,Colours,Sampler,Synth,Math,Settings,Server,FileSystem,Message,Date");
    EXPECT_FALSE(names.contains(juce::Identifier("Buffer")));

    names.clear();
    EXPECT_EQ(ScriptValueHelpers::getGlobalApiClassNames().size(), 12) << "a caller's copy never changes the list";
}
