#include "scripting/interpreter/nodes/Functions.h"
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"
#include "toolkit/text/CheckedText.h"

#include <cstring>

using mivo::test::ScriptRun;
using mivo::test::i64;
using mivo::test::sameValue;

namespace
{
/** count copies of a statement: long texts, whose tokens the reader takes in several runs. */
juce::String repeatedText(const juce::String& statement, int count)
{
    juce::String s;

    for (int i = 0; i < count; ++i)
        s << statement;

    return s;
}

// A reading error, a declaration error and a parse error in one text: whichever stands first
// among the reading and declaration errors wins, wherever the runs of read tokens end, and both
// win over a parse error before them.
TEST(ScriptReading, ErrorsInLongTextsAreRaisedInTheOrderOfTheirPlaces)
{
    const auto filler = repeatedText("var y = [1, 2]; ", 200);
    const int fillerLength = filler.length();

    struct Case
    {
        juce::String script;
        int column;
        juce::String message;
    };

    const Case cases[] = {
        { "const var x = 1; const var x = 2; " + filler + "var z = 1 ~ 2;", 28, "Duplicate const var declaration." },
        { filler + "var z = 1 ~ 2; const var x = 1; const var x = 2;", fillerLength + 11, "Unexpected character '~' in source" },
        { "var q = ; " + filler + "const var x = 1; const var x = 2;", fillerLength + 38, "Duplicate const var declaration." },
        { filler + "var s = \"abc", fillerLength + 9, "Unexpected EOF in string constant" },
        { filler + "var t = 1; /* open", fillerLength + 12, "Unterminated '/*' comment" },
        { filler + "var n = 09;", fillerLength + 9, "Decimal digit in octal constant" },
        // a declaration error and a reading error after it in the part of the text read last
        { filler + "const var declaredLate = 1; const var declaredLate = 2; var z = 1 ~ 2;", fillerLength + 39,
          "Duplicate const var declaration." },
        // errors inside function bodies that span many runs of tokens
        { "function f() { " + filler + "var q = ; }", fillerLength + 24, "Found ';' when expecting an expression" },
        { "function f() { " + filler + "var q = 1 ~ 2; } const var c = 1; const var c = 2;", fillerLength + 26,
          "Unexpected character '~' in source" },
        { "inline function g(a) { " + repeatedText("local y = [1, 2]; ", 200) + "return a +; }", 18 * 200 + 34,
          "Found ';' when expecting an expression" },
    };

    for (const auto& c : cases)
    {
        ScriptRun run(c.script);
        ASSERT_TRUE(run.result.failed()) << c.message;
        EXPECT_EQ(run.result.getErrorMessage(), "Line 1, column " + juce::String(c.column) + ": " + c.message + " ") << c.message;
    }
}

// Names first met in the first run of tokens and in the rest, in an order far from sorted,
// with prefixes of one another: each token keeps its own name.
TEST(ScriptReading, EveryNameOfALongTextKeepsItsOwnValue)
{
    const int count = 150;
    const auto nameOf = [](int i) { return "readingOrder" + juce::String(count - i) + (i % 3 == 0 ? "_" : ""); };

    juce::String script;

    for (int i = 0; i < count; ++i)
        script << "var " << nameOf(i) << " = " << i << ";\n";

    script << repeatedText("var y = [1, 2];\n", 100);

    for (int i = 0; i < count; ++i)
        script << "var late" << nameOf(i) << " = " << nameOf(i) << " * 1000;\n";

    script << "var sum = 0;\n";

    for (int i = 0; i < count; ++i)
        script << "sum += late" << nameOf(i) << " + " << nameOf(i) << ";\n";

    // Read twice: the second compile finds every name among those the first one left behind.
    for (int run = 0; run < 2; ++run)
    {
        ScriptRun r(script);
        ASSERT_TRUE(r.result.wasOk()) << r.result.getErrorMessage();

        for (int i : { 0, 1, 2, 3, count / 2, count - 1 })
            EXPECT_TRUE(sameValue(r.get("late" + nameOf(i)), i64(1000 * i))) << nameOf(i);

        EXPECT_TRUE(sameValue(r.get("sum"), i64(1001 * count * (count - 1) / 2)));
    }
}

TEST(ScriptReading, DeclarationsAfterLongRunsOfStatementsAreSeenBeforeTheirPlace)
{
    // The inline function and the constant are used before they are declared; the namespace's
    // body holds braces in a text, a comment and nested blocks.
    const auto script = "function g() { return twice(C) + N.d; }\nvar x = 0;\n" + repeatedText("x += 1;\n", 300)
                        + "namespace N { const var s = \"}\"; /* } */ // }\n"
                          "inline function f() { if (true) { return 1; } return 2; }\n"
                          "const var d = 10; }\n"
                          "inline function twice(v) { return v * 2; }\n"
                          "const var C = 3;\n"
                          "x += g();\n";

    ScriptRun run(script);
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    EXPECT_TRUE(sameValue(run.get("x"), i64(316)));
}

// Every literal with a point or an exponent has the value its text reads as, bit for bit:
// short ones, long ones, points at every place, leading zeros, exponents and the forms that
// stop short of an exponent.
TEST(ScriptReading, FloatLiteralsHaveTheValueOfTheirText)
{
    juce::StringArray literals { "0.0", "1.0", "0.1", "0.3", ".5", "5.", "00.25", "1.5e3", "2E-2", "7.e1", "123456789012345.",
                                 ".000000000000001", "999999999999999.9", "0.1234567890123456789", "3.14159265358979323846",
                                 "1e22", "1e23", "4.9e-324", "1.7976931348623157e308", "0.30000000000000004" };

    juce::Random random(20261220);

    for (int i = 0; i < 400; ++i)
    {
        // 1 to 18 digits with the point anywhere among them, some with an exponent.
        const int numDigits = 1 + random.nextInt(18);
        const int point = random.nextInt(numDigits + 1);
        juce::String text;

        for (int d = 0; d < numDigits; ++d)
        {
            if (d == point)
                text << ".";

            text << juce::String(random.nextInt(10));
        }

        if (point == numDigits)
            text << ".";

        if (i % 5 == 0)
            text << "e" << (random.nextBool() ? "-" : "") << juce::String(random.nextInt(30));

        literals.add(text);
    }

    juce::String script;

    for (int i = 0; i < literals.size(); ++i)
        script << "var v" << i << " = " << literals[i] << ";\n";

    ScriptRun run(script);
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

    for (int i = 0; i < literals.size(); ++i)
    {
        const auto value = run.get("v" + juce::String(i));
        const double expected = mivo::CheckedText::parseDouble(literals[i]);
        ASSERT_TRUE(value.isDouble()) << literals[i];
        const double actual = value;
        EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(double)), 0) << literals[i] << " read as " << juce::String(actual, 20);
    }
}

// The operators of each level bind as the parenthesised forms say, including a shift's whole
// expression on its right.
TEST(ScriptReading, OperatorsBindByTheirLevels)
{
    const char* const pairs[][2] = {
        { "1 + 2 * 3 - 4 / 2", "(1 + (2 * 3)) - (4 / 2)" },
        { "7 - 3 - 2", "(7 - 3) - 2" },
        { "2 * 3 % 4", "(2 * 3) % 4" },
        { "1 < 2 == 3 > 4", "(1 < 2) == (3 > 4)" },
        { "6 & 3 | 8 ^ 1", "((6 & 3) | 8) ^ 1" },
        { "1 + 2 << 1 + 1 & 3", "(1 + 2) << ((1 + 1) & 3)" },
        { "256 >> 4 & 15", "256 >> (4 & 15)" },
        { "-2 * -3 + !0", "((0 - 2) * (0 - 3)) + (0 == 0)" },
        { "1 + 2 == 3 && 4 * 2 > 7 || 0", "(((1 + 2) == 3) && ((4 * 2) > 7)) || 0" },
        { "2 * (3 + 4) - [5][0]", "(2 * (3 + 4)) - 5" },
        { "1 === 1.0 !== true", "(1 === 1.0) !== true" },
        { "10 >>> 1 >= 5", "10 >>> (1 >= 5)" },
        { "1 - 2 - 3 * 4 * 2 - 5 % 3", "((1 - 2) - ((3 * 4) * 2)) - (5 % 3)" },
        { "64 / 4 / 2 * 3", "((64 / 4) / 2) * 3" },
        { "3 > 2 > 0 == 1 < 2", "((3 > 2) > 0) == (1 < 2)" },
        { "1 * 2 + 3 << 2 - 1 == 10", "(1 * 2 + 3) << ((2 - 1) == 10)" },
        { "5 + 1 < 7 == 1 & 3 - 2", "(((5 + 1) < 7) == 1) & (3 - 2)" },
    };

    for (const auto& p : pairs)
    {
        ScriptRun run("var x = " + juce::String(p[0]) + "; var y = " + juce::String(p[1]) + ";");
        ASSERT_TRUE(run.result.wasOk()) << p[0] << ": " << run.result.getErrorMessage();
        EXPECT_TRUE(sameValue(run.get("x"), run.get("y"))) << p[0];
    }
}

TEST(ScriptReading, AConstantDeclaredLaterInTheSameTextIsFoundAfterItsDeclaration)
{
    // Code that is not init code has no declaration pass: the constant exists from its statement on.
    mivo::MivoJavascriptEngine engine;
    ASSERT_TRUE(engine.execute("var a = 0; var b = 0;", true, "onInit").wasOk());

    const auto r = engine.execute("a = isDefined(K); const var K = 5; b = K;", false, "onInit");
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("a"), false));
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("b"), i64(5)));
}
} // namespace

// A name is looked up in its own namespace before the root, an inline function before a constant
// before a register before an API class, and of two inline functions of one name the first
// declared is the one called (the later body replaces its body).
TEST(ScriptReading, NamesResolveToTheDeclarationTheirScopeFindsFirst)
{
    const struct
    {
        const char* script;
        juce::int64 expected;
    } cases[] = {
        { "inline function f() { return 1; } inline function f() { return 2; } var x = f();", 2 },
        { "const var A = 1; namespace N { const var A = 2; const var B = A * 10; } var x = A + N.A + N.B;", 23 },
        { "namespace N { reg r = 3; const var c = 4; inline function g(v) { return v + r + c; } } var x = N.g(1) + N.c;", 12 },
        { "const var Math = 5; var x = Math;", 5 },
        { "/** doc */ const var K = 7; reg R = 1; var x = K + R;", 8 },
        { "inline function h(a) { local q = a * 2; return q; } namespace M { inline function h(a) { return a + 100; } "
          "const var v = h(1); } var x = h(3) + M.v;", 107 },
    };

    for (const auto& c : cases)
    {
        ScriptRun run(c.script);
        ASSERT_TRUE(run.result.wasOk()) << c.script << ": " << run.result.getErrorMessage();
        EXPECT_TRUE(sameValue(run.get("x"), i64(c.expected))) << c.script;
    }
}

// The deepest chains of each form that are accepted; one step more is refused. A parenthesis
// costs three parse levels, a minus before one four; unary chains stop at the tree's height.
TEST(ScriptReading, NestingIsRefusedOneStepPastTheDeepestAcceptedChain)
{
    const struct
    {
        const char* step;
        const char* end;
        int deepest;
    } cases[] = {
        { "(", ")", 332 },
        { "-(", ")", 249 },
        { "[", "]", 332 },
        { "- ", "", 399 },
        { "!", "", 399 },
        { "typeof ", "", 399 },
        { "f(", ")", 332 },
    };

    const auto chain = [](const char* step, const char* end, int n) {
        juce::String s("var f = 0; var x = ");

        for (int i = 0; i < n; ++i)
            s << step;

        s << "1";

        for (int i = 0; i < n; ++i)
            s << end;

        return s + ";";
    };

    for (const auto& c : cases)
    {
        ScriptRun accepted(chain(c.step, c.end, c.deepest));
        EXPECT_FALSE(accepted.result.getErrorMessage().contains("nested too deeply")) << c.step << " x " << c.deepest;

        ScriptRun refused(chain(c.step, c.end, c.deepest + 1));
        EXPECT_TRUE(refused.result.getErrorMessage().contains("Script nested too deeply")) << c.step << " x " << c.deepest + 1;
    }
}

// Block comments spread over a text read in several runs of tokens: each declaration takes the
// last block comment before it, so a plain comment after a doc comment leaves it none, and a
// comment taken by one declaration is not taken again by the next.
TEST(ScriptReading, EachDeclarationTakesTheLastBlockCommentBeforeIt)
{
    const int count = 30;
    juce::String script;

    for (int i = 0; i < count; ++i)
    {
        script << "/** register " << i << " */ reg r" << i << " = " << i << ";\n";
        script << "/** hidden " << i << " */ /* plain */ const var plain" << i << " = " << i << ";\n";
        script << "var filler" << i << " = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] /* inside */;\n";
        script << "const var /** late " << i << " */ late" << i << " = " << i << ";\n";
        script << "const var none" << i << " = " << i << ";\n";
        script << repeatedText("filler" + juce::String(i) + "[0] += 1; ", 20) << "\n";
    }

    script << "/** twice the value */\ninline function twice(v) { return v * 2; }\n";
    script << "var total = twice(r" << count - 1 << ") + late" << count - 1 << ";\n";

    ScriptRun run(script);
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    EXPECT_TRUE(sameValue(run.get("total"), i64(3 * (count - 1))));

    auto& data = run.engine.getRootObject()->getRootData();
    const auto commentOf = [&data](const juce::String& name) { return data.docComments[juce::Identifier(name)].toString(); };

    for (int i : { 0, 1, count / 2, count - 1 })
    {
        const auto n = juce::String(i);
        EXPECT_EQ(commentOf("r" + n), "register " + n);
        EXPECT_EQ(commentOf("plain" + n), "");
        EXPECT_EQ(commentOf("late" + n), "late " + n);
        EXPECT_EQ(commentOf("none" + n), "");
    }

    auto* twice = data.findInlineFunction("twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->comment, "twice the value");
}

// Literals of the same text, near and far apart (in different runs of read tokens), empty or
// long, keep their own values: changing the one a variable holds leaves the others as written.
TEST(ScriptReading, TextLiteralsOfTheSameTextStayApart)
{
    const juce::StringArray texts { "", "ab", "height", "saveInPreset", "a text longer than sixteen bytes" };
    juce::String script;

    for (int i = 0; i < texts.size(); ++i)
        script << "var first" << i << " = \"" << texts[i] << "\";\n";

    script << repeatedText("var y = [1, 2];\n", 100);

    for (int i = 0; i < texts.size(); ++i)
        script << "var second" << i << " = '" << texts[i] << "';\nfirst" << i << " += \"!\";\n";

    ScriptRun run(script);
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

    for (int i = 0; i < texts.size(); ++i)
    {
        EXPECT_TRUE(sameValue(run.get("first" + juce::String(i)), texts[i] + "!"));
        EXPECT_TRUE(sameValue(run.get("second" + juce::String(i)), texts[i]));
    }
}
