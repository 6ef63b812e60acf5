/*
 * Runs short scripts that call Array and String methods and compares what each leaves in the
 * global x with an expected value. A table drives most of it: gtest makes one test of each row,
 * runs its script in its own ScriptRun, and flattenJson puts multi-line array text on one line
 * before the comparison. The tests after the table cover error texts with their positions, and
 * arrays put under strain by a sort or a callback.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/builtins/StringClass.h"

using mivo::test::i64;
using mivo::test::sameValue;
using mivo::test::ScriptRun;

namespace
{
// One table row. Several rows pack independent answers into one value, so that a wrong one can be
// told apart: in the indexOf row, 0 + -1 * 10 + -1 * 100 = -110 means that the first search found
// index 0 and the other two found nothing.
struct BuiltinCase
{
    // Must assign its answer to a global named x, because the test reads no other variable.
    const char* script;
    juce::var expected;
};

// Arrays are checked through their JSON text (trace), which shows order and types.
const BuiltinCase builtinCases[] = {
    // Array
    { "var a = []; var x = trace([a.pop(), a.length]);", "[null, 0]" },
    { "var a = [1, 2, 3]; a.removeElement(-1); a.removeElement(3); var x = trace(a);", "[1, 2, 3]" },
    { "var a = [1, 2]; a.insert(-1, \"a\", \"b\"); var x = trace(a);", "[\"b\", 1, 2, \"a\"]" },
    { "var x = [1.0].indexOf(1) + [1.0].indexOf(1, 0, true) * 10 + [1, 2, 3].indexOf(1, 10) * 100;", i64(-110) },
    { "var x = [1, 2, 3].join() + [1, 2, 3].join(\", \");", "1231, 2, 3" },
    { "var a = [1, 2]; a.concat(a); a.concat(5, [3]); var x = trace(a);", "[1, 2, 1, 2, 3]" },
    // joined with itself past its storage, so the array grows while it is read
    { "var a = []; for (i = 0; i < 20; i++) a[i] = i; a.concat(a); var x = a.length + a[20] * 100 + a[39] * 1000;", i64(19040) },
    // a position at the top of the int range appends every value
    { "var a = [0]; a.insert(2147483647, 1, 2); var x = trace(a);", "[0, 1, 2]" },
    { "var a = [3, 1.5, 2]; a.sort(); var x = trace(a);", "[1.5, 2, 3]" },
    { "var a = [\"item10\", \"Item9\", \"item1\"]; a.sortNatural(); var x = trace(a);", "[\"item1\", \"Item9\", \"item10\"]" },
    { "var x = trace([1, undefined, 3].map(function(v, i) { return i; }));", "[0, 1]" },
    { "var x = trace([1, 2, 3, 4].filter(function(v) { return v % 2 == 0; }));", "[2, 4]" },
    { "var x = [5, 6, 7].find(function(v) { return v > 5; });", i64(6) },
    { "var x = [].some(function(v) { return true; });", false },
    { "var x = isDefined([].find(function(v) { return true; }));", false },
    { "inline function big(v) { return v > 1; } var x = [1, 2].some(big);", true },
    { "var a = [1, 2]; var x = a.push(3, 4) + a.push();", i64(8) },
    { "var a = [1]; var x = a.pushIfNotAlreadyThere(1, 2, 2);", 2 },
    { "var a = [1, 2, 1]; a.remove(1); var x = trace(a);", "[2]" },
    { "var a = [1, 2, 3]; a.reverse(); var x = trace(a);", "[3, 2, 1]" },
    { "var x = isDefined(Array.push(1));", false },
    { "var x = [1].contains(\"1\");", true },
    // String
    { "var x = \"hello\".substring(1, 3) + \"|\" + \"hello\".substring(1) + \"|\" + \"hello\".substring(-5, 2) + \"|\" + \"hello\".substring(3, 99);",
      "el||he|lo" },
    { "var x = \"hello\".charAt(10) + \"hello\".charCodeAt(5) + \"A\".charCodeAt(0);", "065" },
    { "var x = \"abc\".charAt(2147483647) + \"abc\".charAt(-2147483648) + \"abc\".charAt(2);", "c" },
    { "var x = \"abc\".indexOf(\"\") + \"abc\".lastIndexOf(\"\") * 10;", i64(-10) },
    { "var x = \"abc\".contains(\"\");", true },
    { "var x = trace(\"a,,b,\".split(\",\"));", "[\"a\", \"\", \"b\", \"\"]" },
    { "var x = trace(\"abc\".split(\"\"));", "[\"a\", \"b\", \"c\"]" },
    { "var x = isDefined(\"\".split(\",\"));", false },
    { "var x = trace(\"myValue2\".splitCamelCase()) + trace(\"12dB\".splitCamelCase()) + trace(\"MIDIChannel\".splitCamelCase());",
      "[\"my\", \"Value\", \"2\"][\"12d\", \"B\"][\"MIDIChannel\"]" },
    { "var x = \"one two\".capitalize() + \"|\" + \"a  b\".capitalize();", "One Two|A  B" },
    { "var x = \"x1-12\".getTrailingIntValue();", -12 },
    { "var x = \"  -42abc\".getIntValue();", i64(-42) },
    { "var x = \"abc\".hash();", i64(999494) },
    { "var x = \"a/b/c\".fromFirstOccurrenceOf(\"/\") + \"|\" + \"a/b/c\".fromLastOccurrenceOf(\"/\") + \"|\" + \"abc\".fromFirstOccurrenceOf(\"x\") + \"|\" + \"abc\".fromLastOccurrenceOf(\"x\");",
      "b/c|c||abc" },
    { "var x = \"a/b/c\".upToFirstOccurrenceOf(\"/\") + \"|\" + \"a/b/c\".upToLastOccurrenceOf(\"/\") + \"|\" + \"abc\".upToFirstOccurrenceOf(\"\");",
      "a|a/b|" },
    { "var x = \"{\\\"a\\\": 1}\".parseAsJSON().a;", 1 },
    { "var x = isDefined(\"{\".parseAsJSON());", false },
    { "var x = \"secret text\".encrypt(\"key\").decrypt(\"key\");", "secret text" },
    { "var x = \"1234567\".encrypt(\"key\").upToFirstOccurrenceOf(\".\");", "16" },
    { "var x = \"secret text\".encrypt(\"key\").decrypt(\"other\");", "" },
    { "var x = \"Zm9v\".decrypt(\"key\") + \"-1.AB\".decrypt(\"key\") + \"2000000000.AB\".decrypt(\"key\");", "" },
    { "var x = String.fromCharCode(65) + \"a\".concat(1, \"b\") + \" x \".trim() + \"AbC\".toLowerCase() + \"b\".toUpperCase();",
      "Aa1bxabcB" },
};

// trace() spreads arrays over several lines; the table writes them on one.
juce::var flattenJson(const juce::var& v)
{
    // Only a string that begins with a bracket is rewritten, so numbers, booleans and joined text
    // such as "1231, 2, 3" reach the comparison untouched.
    if (!v.isString() || !v.toString().startsWithChar('['))
        return v;

    // Carriage returns go first, since the later patterns expect a bare line feed. For example
    // "[\n  1,\n  2\n]" becomes "[\n  1, 2\n]", then "[1, 2\n]", then "[1, 2]".
    return v.toString().removeCharacters("\r").replace(",\n  ", ", ").replace("[\n  ", "[").replace("\n]", "]");
}

class BuiltinClasses : public ::testing::TestWithParam<BuiltinCase>
{
};

TEST_P(BuiltinClasses, MethodsGiveTheTabledResults)
{
    const auto& c = GetParam();
    ScriptRun run(c.script);

    // A script that failed leaves no x worth comparing, so the case ends here and prints the
    // script with its error.
    ASSERT_TRUE(run.result.wasOk()) << c.script << "\n" << run.result.getErrorMessage();
    EXPECT_TRUE(sameValue(flattenJson(run.get("x")), c.expected)) << c.script;
}

INSTANTIATE_TEST_SUITE_P(Table, BuiltinClasses, ::testing::ValuesIn(builtinCases));

// Both columns are those of the call's opening parenthesis: 19 is the one after map, 28 the one
// after sort. The trailing space of each text is part of the comparison.
TEST(BuiltinClassErrors, CallbackMethodsAndSortRaiseAtTheCall)
{
    EXPECT_EQ(ScriptRun("var x = [1, 2].map(5);").result.getErrorMessage(), "Line 1, column 19: not a function ");
    EXPECT_EQ(ScriptRun("var a = [1, [2], 3]; a.sort();").result.getErrorMessage(),
              "Line 1, column 28: Can't compare arrays or objects ");
}

// The loop picks the kind of element by i % 3: of the 200 values 67 are NaN, 67 are strings such
// as "s1" and 66 are numbers. No order is expected of them, only the full count.
TEST(BuiltinClassErrors, SortWithNaNAndMixedValuesKeepsEveryElement)
{
    // An inconsistent comparison must neither lose elements nor read outside the array.
    ScriptRun run("var a = []; for (i = 0; i < 200; i++) { a[i] = i % 3 == 0 ? 0.0 / 0.0 * 0 + Math.sqrt(-1) : (i % 3 == 1 ? \"s\" + i : 200 - i); }"
                  " a.sort(); var n = a.length;");
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    EXPECT_TRUE(sameValue(run.get("n"), 200));
}

TEST(BuiltinClassErrors, CallbacksThatShrinkTheArrayStayInside)
{
    // Each callback removes the last element while map is still walking: after the first the array
    // is [1, 2, 3], after the second [1, 2], so index 2 is past the end and the walk stops with
    // two results.
    ScriptRun run("var a = [1, 2, 3, 4]; var x = trace(a.map(function(v) { a.pop(); return v; }));");
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    EXPECT_TRUE(sameValue(flattenJson(run.get("x")), "[1, 2]"));
}
} // namespace
