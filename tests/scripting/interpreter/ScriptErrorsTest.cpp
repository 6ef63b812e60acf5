/*
 * Runs short scripts and compares the engine's whole error message, wording and position together.
 * A table pairs scripts with messages, and one parameterised test sends each pair through
 * ScriptRun and reads the result it leaves. Separate tests cover redeclarations that must succeed,
 * columns after non-ASCII text, and errors inside an included text. Because whole strings are
 * compared, a changed word, column or trailing space in a message fails a test here.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

using mivo::test::ScriptRun;

namespace
{
// One row of the table. Both pointers refer to string literals, which live as long as the program,
// so copies of a row stay valid.
struct ErrorCase
{
    // UTF-8 bytes, not plain ASCII: one row holds a no-break space as the two bytes c2 a0.
    const char* script;
    // Lines and columns count from 1: in "var x = ;" the semicolon is the ninth character, hence
    // column 9. An error at the end of the text points one past its last character, so the eight
    // characters of "if (1) {" give column 9. Messages with a position end in a space, the plain
    // clash texts do not.
    const char* expectedText;
};

// Init code errors name their position; declaration clashes are plain texts.
const ErrorCase errorCases[] = {
    { "var x = ;", "Line 1, column 9: Found ';' when expecting an expression " },
    { "namespace A {} namespace A {}", "Line 1, column 26: Duplicate namespace A " },
    { "namespace A { namespace B {} }", "Line 1, column 15: Nesting of namespaces is not allowed " },
    { "namespace A { ", "Line 1, column 15: Parsing error (open namespace) " },
    { "namespace Engine {}", "Line 1, column 18: Illegal namespace ID " },
    { "const var x = 1; const var x = 2;", "Line 1, column 28: Duplicate const var declaration. " },
    { "reg r; reg r;", "Line 1, column 12: root.r: error at definition " },
    { "function f() { const var x = 1; }", "Line 1, column 26: const var declaration must be on global level " },
    { "reg x; var x = 1;", "Identifier x is already defined as register variable" },
    { "global x = 1; var x = 2;", "Identifier x is already defined as global variable" },
    // the pre-pass lists every constant before the parse, so a constant declared later clashes too
    { "const var x = 1; var x = 2;", "Identifier x is already defined as const variable" },
    { "var x = 2; const var x = 1;", "Identifier x is already defined as const variable" },
    { "const var x = 1; reg x;", "Identifier x is already defined as const variable" },
    { "exec(\"const var JSON = 1;\");", "Line 1, column 5: Identifier JSON is already defined as variable " },
    { "var x = 08;", "Line 1, column 9: Decimal digit in octal constant " },
    { "var x = 0179;", "Line 1, column 9: Decimal digit in octal constant " },
    // a number ends where its digits do: "0x" without a digit is 0, an exponent without digits no exponent
    { "var x = 0x;", "Line 1, column 10: Found identifier when expecting ';' " },
    { "var x = 1e+;", "Line 1, column 10: Found identifier when expecting ';' " },
    { "var x = 1;\n/* open", "Line 2, column 1: Unterminated '/*' comment " },
    { "var x = \"abc", "Line 1, column 9: Unexpected EOF in string constant " },
    { "var x = 1 ~ 2;", "Line 1, column 11: Unexpected character '~' in source " },
    // The declaration pass reads the whole text before the parser: a reading error anywhere wins
    // over a later parse error, and a declaration error before it wins over the reading error.
    { "var x = ; var y = 1 ~ 2;", "Line 1, column 21: Unexpected character '~' in source " },
    { "const var x = 1; const var x = 2; var z = 1 ~ 2;", "Line 1, column 28: Duplicate const var declaration. " },
    { "var x = \xc2\xa0 1;", "Line 1, column 9: Unexpected character '\xc2\xa0' in source " },
    { "x = 5;", "Line 1, column 3: Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions " },
    { "typeof x;", "Line 1, column 1: Found 'typeof' when expecting a statement " },
    { "var x = new Foo();", "Line 1, column 9: new is not supported anymore " },
    { "local i = 0;", "Line 1, column 7: Cannot define local variables outside of inline functions or callbacks. " },
    { "inline function f(a) { return a; } var x = f(1, 2);",
      "Line 1, column 51: Inline function call f: parameter amount mismatch: 2 (Expected: 1) " },
    { "inline function f(a) { var x = 1; }", "Line 1, column 28: Can't declare var statement in inline function " },
    { "inline function f(a) { local g = function() { return a; }; }",
      "Line 1, column 54: Can't reference inline function parameters in nested function body " },
    { "var x = 5 - \"a\";", "Line 1, column 16: - is not allowed on the String type " },
    { "var x = 5.0 & 1;", "Line 1, column 16: & is not allowed on the Double type " },
    { "var x = [1, , 2];", "Line 1, column 13: Found ',' when expecting an expression " },
    { "var x = {1: 2};", "Line 1, column 10: Found literal when expecting identifier " },
    { "for (;;) {}", "Line 1, column 6: Found ';' when expecting an expression " },
    { "var a = 1; a();", "Line 1, column 13: This expression is not a function! " },
    { "var o = {}; o.f();", "Line 1, column 16: Unknown function 'f' " },
    { "var x = 5; for (v in x) {}", "Line 1, column 16: no iterable type " },
    { "const var c = 1; function g() { readLock(c); } g();", "Line 1, column 41: Can't lock this object " },
    { "const var c = 1; function g(k) { switch (k) { case 1: readLock(c); } } g(1);", "Line 1, column 63: Can't lock this object " },
    { "if (1) {", "Line 1, column 9: Found eof when expecting '}' " },
    { "var x = [];\nvar y = x[0] = ", "Line 2, column 16: Found eof when expecting an expression " },
    // braces inside texts and comments neither open nor close a namespace
    { "namespace N { var s = \"}\"; } namespace N {}", "Line 1, column 40: Duplicate namespace N " },
    { "namespace N { /* } */ const var a = 1; } namespace M { const var a = 1; const var a = 2; }",
      "Line 1, column 83: Duplicate const var declaration. " },
    { "namespace N { // }\n const var c = 1; }\nvar x = N.c + ;", "Line 3, column 15: Found ';' when expecting an expression " },
    { "namespace N { var s = \"{\"; /* open", "Line 1, column 28: Unterminated '/*' comment " },
    { "var s = '{", "Line 1, column 9: Unexpected EOF in string constant " },
    { "var s = \"abc\\", "Line 1, column 9: Unexpected EOF in string constant " },
};

// Empty because a row needs no shared setup: the test body builds its own ScriptRun. The class
// exists to give TEST_P its parameter type.
class ScriptErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ScriptErrors, InitCodeFailsWithTheExactText)
{
    const auto& c = GetParam();
    ScriptRun run(juce::String::fromUTF8(c.script));

    // Stops the row here if the script unexpectedly ran, since there would be no message to
    // compare. The script is printed because the test's name carries just the row's index.
    ASSERT_TRUE(run.result.failed()) << c.script;
    // Both sides must be decoded text: the row with the no-break space expects one character
    // between the quotes, not two bytes.
    EXPECT_EQ(run.result.getErrorMessage(), juce::String::fromUTF8(c.expectedText)) << c.script;
}

// Makes one test per row, named by its index from 0, so a row inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Table, ScriptErrors, ::testing::ValuesIn(errorCases));

// The counterpart of the table's "const var x = 1; var x = 2;", which fails because both names
// stand in the root. With the constant moved into N, the same pair must run.
TEST(ScriptRedeclarations, OnlyTheRootsConstantsClashWithOtherKinds)
{
    // A namespace's constant is no root constant: a root name of the same text is no clash.
    for (const char* script : { "namespace N { const var x = 1; } var x = 2;",
                                "namespace N { const var x = 1; } const var x = 2;" })
    {
        ScriptRun run(script);
        // EXPECT rather than ASSERT, so the second script is still tried when the first fails.
        EXPECT_TRUE(run.result.wasOk()) << script << ": " << run.result.getErrorMessage();
    }
}

TEST(ScriptErrorPositions, LineAndColumnCountCharactersNotBytes)
{
    // A hex escape takes in every hex digit that follows it; here the escaped quote ends the last
    // one. A letter from a to f placed directly after it would change the character.
    ScriptRun run(juce::String::fromUTF8("var s = \"\xc3\xa4\"; var x = ;"));
    // The two bytes c3 a4 are one character at column 10, which puts the last semicolon at column
    // 22. Counting bytes would give 23.
    EXPECT_EQ(run.result.getErrorMessage(), "Line 1, column 22: Found ';' when expecting an expression ");
}

TEST(ScriptErrorPositions, AnIncludedFileNamesItselfInsteadOfTheColumn)
{
    // Stands in for the host that supplies included texts, so the test needs no file on disk.
    struct Owner : mivo::ScriptEngineOwner
    {
        juce::String getEmbeddedScriptContent(const juce::String& name) const override
        {
            return name == "lib.js" ? "var ok = 1;\n\nvar y = ;" : juce::String();
        }
    };

    // Declared before the engine that is given its address, so it is destroyed after it.
    Owner owner;
    mivo::MivoJavascriptEngine engine(&owner);
    // The true runs the text as init code, as in the table's cases.
    const auto r = engine.execute("include(\"lib.js\");", true, "onInit");
    EXPECT_EQ(r.getErrorMessage(), "lib.js (3): Found ';' when expecting an expression ");
}
} // namespace
