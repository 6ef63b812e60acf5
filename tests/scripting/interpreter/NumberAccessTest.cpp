#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/nodes/NumberAccess.h"

using mivo::NumberAccess;

TEST(NumberAccess, ATextIsReadWhereTheVarKeepsIt)
{
    const juce::String text("a text");
    const juce::var v(text);
    const auto* read = NumberAccess::readText(v);

    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, "a text");

    // The var's own string, not a copy: it shares the characters of the one it was made from.
    EXPECT_EQ(read->getCharPointer().getAddress(), text.getCharPointer().getAddress());

    const juce::var empty { juce::String() };
    ASSERT_NE(NumberAccess::readText(empty), nullptr);
    EXPECT_TRUE(NumberAccess::readText(empty)->isEmpty());
}

TEST(NumberAccess, NothingButATextReadsAsOne)
{
    struct Case
    {
        const char* what;
        juce::var value;
    };

    const Case cases[] = {
        { "void", juce::var() },
        { "undefined", juce::var::undefined() },
        { "int", 12 },
        { "int64", (juce::int64) 12 },
        { "double", 0.5 },
        { "bool", true },
        { "array of a text", juce::var(juce::Array<juce::var> { "a" }) },
        { "object", juce::var(new juce::DynamicObject()) },
    };

    for (const auto& c : cases)
        EXPECT_EQ(NumberAccess::readText(c.value), nullptr) << c.what;
}
