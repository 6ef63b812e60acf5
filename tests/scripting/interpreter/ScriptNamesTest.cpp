#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

using mivo::test::i64;
using mivo::test::sameValue;
using mivo::test::ScriptRun;

namespace
{
// More distinct names than the tokeniser keeps between texts, the first ones read again at the
// end: object keys, so that the names cost no root variables.
juce::String manyNamesScript(int count)
{
    juce::MemoryOutputStream s;
    s << "var o = [";

    for (int i = 0; i < count; ++i)
        s << "{n" << i << ": " << i << "}, ";

    s << "0];\nvar r = o[0].n0 + o[1].n1 + o[" << count / 2 << "].n" << count / 2 << " + o[" << count - 1 << "].n" << count - 1 << ";";
    return s.toString();
}
} // namespace

TEST(ScriptNames, ManyDistinctNamesResolveInEveryCompile)
{
    const int count = 10000;
    const auto script = manyNamesScript(count);

    // The second and third compiles meet names the first has left behind (or forgotten).
    for (int run = 0; run < 3; ++run)
    {
        ScriptRun s(script);
        ASSERT_TRUE(s.result.wasOk()) << s.result.getErrorMessage();
        EXPECT_TRUE(sameValue(s.get("r"), i64(1 + count / 2 + count - 1)));
    }
}

TEST(ScriptNames, NonAsciiNamesEndWhereTheirLettersEnd)
{
    const struct
    {
        const char* script;
        juce::int64 expected;
    } cases[] = {
        { u8"var größe = 2; var r = größe * 3;", 6 },
        { u8"var a\u00e91 = 4; var a = 1; var r = a\u00e91 + a;", 5 },
        { u8"var \u540d\u524d = 7; var r = \u540d\u524d-1;", 6 },
        { u8"var x_\u00fc = 3; var x_ = 10; var r = x_\u00fc*x_;", 30 },
    };

    for (const auto& c : cases)
    {
        ScriptRun s(juce::String::fromUTF8(c.script));
        ASSERT_TRUE(s.result.wasOk()) << c.script << ": " << s.result.getErrorMessage();
        EXPECT_TRUE(sameValue(s.get("r"), i64(c.expected))) << c.script;
    }
}
