/*
 * Checks that adding text and numbers in a script gives one result however the chain is evaluated.
 * The first test builds a tree of additions from literals and compares its single result with the
 * value reached by applying the operator step by step. The other two run whole scripts through
 * ScriptRun: one looks at the value left in r, which shows the order in which operands are read,
 * and one at the exact error message and its position.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/nodes/SyntaxTree.h"
#include "scripting/interpreter/parser/ScriptTokeniser.h"

#include <limits>
#include <vector>

using mivo::MivoJavascriptEngine;
using mivo::test::i64;
using mivo::test::sameValue;
using mivo::test::ScriptRun;
using RootObject = MivoJavascriptEngine::RootObject;

namespace
{
/** ((v0 + v1) + v2) + ... built from literals, as the parser builds a chain of additions. */
mivo::ExpPtr buildSum(const std::vector<juce::var>& values)
{
    const RootObject::SourceLocation location;
    mivo::ExpPtr sum = std::make_unique<RootObject::LiteralValue>(location, values.front());

    // Each round moves the sum so far into the left side of a new operator, so the tree leans
    // left: three values give (v0 + v1) + v2. The list must not be empty, because front() is read
    // first.
    for (size_t i = 1; i < values.size(); ++i)
        sum = mivo::createBinaryOperator(mivo::TokenTypes::plus, location, std::move(sum),
                                         std::make_unique<RootObject::LiteralValue>(location, values[i]));

    return sum;
}

/** The same sum one operator at a time, each joining the value so far and the next operand. */
juce::var sumPairwise(const RootObject::Expression& outermost, const std::vector<juce::var>& values)
{
    // The reference cast throws if the root is a lone literal, so a case needs at least two
    // values. Every operator in the chain is a plus, so the outermost one can stand in for all of
    // them.
    auto& op = dynamic_cast<const RootObject::BinaryOperator&>(outermost);
    auto sum = values.front();

    for (size_t i = 1; i < values.size(); ++i)
        sum = op.evaluate(sum, values[i]);

    return sum;
}
} // namespace

TEST(TextJoining, AChainOfAdditionsGivesWhatItsOperatorsGiveOneAtATime)
{
    using juce::var;
    const auto int64Max = std::numeric_limits<juce::int64>::max();
    const auto int64Min = std::numeric_limits<juce::int64>::min();
    const auto intMin = std::numeric_limits<int>::min();

    // The leading empty text turns every later addition into joining. With the 40 numbers, from
    // -463 (37 - 500) to 980 (1480 - 500), the chain has 41 operands.
    std::vector<var> many { var("") };

    for (int i = 1; i <= 40; ++i)
        many.push_back(var(static_cast<juce::int64>(i * 37 - 500)));

    const std::vector<std::vector<var>> cases {
        { "Slot", i64(1), "Panel" },
        { i64(1), i64(2), "x" },
        { "x", i64(1), i64(2) },
        { 1.5, "a", 0.1 },
        { "a", var::undefined(), "b" },
        { var(), "x", var() },
        { "", int64Max, " ", int64Min, " ", i64(0), " ", i64(-1) },
        { "", var(intMin), var(std::numeric_limits<int>::max()), var(0) },
        { true, i64(1), "x", false },
        { "a", 1.0e21, -0.0, 3.0 },
        { juce::String::fromUTF8("\xc3\xa9t\xc3\xa9"), juce::String::fromUTF8("\xe2\x82\xac") },
        { "", "" },
        many,
    };

    for (const auto& values : cases)
    {
        const auto sum = buildSum(values);
        const RootObject::Scope scope(nullptr, nullptr, nullptr);
        const auto joined = sum->getResult(scope);
        const auto expected = sumPairwise(*sum, values);

        EXPECT_TRUE(sameValue(joined, expected)) << expected.toString();
    }
}

TEST(TextJoining, OperandsAreReadInTheOrderTheOperatorsReadThem)
{
    struct Case
    {
        const char* script;
        juce::var expected;
    };

    // Addition stays numeric until the first text is met: in the second script 1 + 2 gives 3, then
    // 'x' makes it "3x", and the last n reads the assigned 2.
    const Case cases[] = {
        // The assignment runs after the first s is read, the last s reads its result.
        { "var s = 'a'; var r = s + (s = 'b') + s;", "abb" },
        { "var n = 1; var r = n + (n = 2) + 'x' + n;", "3x2" },
        { "var r = 1 + 2 + 3;", i64(6) },
        { "var r = 'v' + (1 + 2) + 3;", "v33" },
        { "inline function f(a, b) { local c = '-'; return a + c + b + c + a; } var r = f('x', 3);", "x-3-x" },
        { "const var P = 'p'; var r = P + 1 + P + [2].length;", "p1p1" },
        // A missing property reads void, which joins as no text.
        { "var o = { 'k': 'v' }; var r = 'a' + o.k + o.missing;", "av" },
    };

    for (auto& c : cases)
    {
        ScriptRun run(c.script);
        ASSERT_TRUE(run.result.wasOk()) << c.script << "\n" << run.result.getErrorMessage();
        EXPECT_TRUE(sameValue(run.get("r"), c.expected)) << c.script;
    }
}

TEST(TextJoining, ErrorsComeFromTheOperatorThatRaisesThem)
{
    struct Case
    {
        const char* script;
        const char* error;
    };

    // The column is that of the token after the failing operator's right operand: in the first
    // script the closing bracket at 31, in the second the next + at 19. For the failed call it is
    // the opening bracket at 46.
    const Case cases[] = {
        { "var r = 'a' + 'b' + ([1] + 'c');", "Line 1, column 31: + is not allowed on the Array type " },
        { "var r = [1] + 'a' + 'b';", "Line 1, column 19: + is not allowed on the Array type " },
        { "var n = 0; var r = 'a' + (n = missingFunction()) + 'b';", "Line 1, column 46: This expression is not a function! " },
    };

    for (auto& c : cases)
    {
        ScriptRun run(c.script);
        ASSERT_TRUE(run.result.failed()) << c.script;
        EXPECT_EQ(run.result.getErrorMessage(), c.error) << c.script;
    }
}
