/*
 * Checks the text scanning helpers on short literal documents, so that each expected offset can be
 * counted by hand. A `Doc` loads the literal into a code document and turns a plain character
 * index into the position the helpers take. Tables pair a text and caret with the expected token,
 * range or count. Offsets are zero-based and range ends are exclusive, and an empty range or
 * string stands for nothing found.
 */
#include <gtest/gtest.h>

#include "scripting/editor/ScriptTextScanning.h"

using mivo::ScriptTextScanning;
using Position = juce::CodeDocument::Position;

namespace script_text_scanning_test
{
struct Doc
{
    explicit Doc(const juce::String& text) { doc.replaceAllContent(text); }

    // The returned position refers back to `doc`, so it must not outlive this object.
    Position at(int index) { return Position(doc, index); }

    juce::CodeDocument doc;
};

struct TokenCase
{
    const char* text;
    int caret;
    const char* token;
};

TEST(ScriptTextScanning, TokenRangeCoversTheExpressionAroundTheCaret)
{
    // Dots and brackets belong to a token, while blanks, parentheses and operators end it. In the
    // first row index 14 is the S of SampleRate, and the token still reaches back over the dot to
    // the E at 4. A quote is part of the token too, so the string argument yields its first word
    // with the opening quote.
    const TokenCase cases[] = {
        { "x = Engine.getSampleRate();", 14, "Engine.getSampleRate" },
        { "Console.print(\"hi there\");", 16, "\"hi" },
        { "var y = arr[0] + 1;", 10, "arr[0]" },
        { "a_b+c", 1, "a_b" },
        { "  foo", 0, "" },
        { "one\ntwo", 4, "two" },
    };

    for (const auto& c : cases)
    {
        Doc d(c.text);
        Position start, end;
        ScriptTextScanning::getTokenRange(d.at(c.caret), start, end);
        EXPECT_EQ(d.doc.getTextBetween(start, end), juce::String(c.token)) << c.text;
        EXPECT_LE(start.getPosition(), end.getPosition());
    }
}

TEST(ScriptTextScanning, TokenStartNeverLeavesItsLine)
{
    Doc d("abc\ndef");
    Position start, end;
    // Index 4 is the d right behind the line break at 3. A backward search that crossed the break
    // would report 0.
    ScriptTextScanning::getTokenRange(d.at(4), start, end);
    EXPECT_EQ(start.getPosition(), 4);
    EXPECT_EQ(end.getPosition(), 7);
}

struct ArgumentCase
{
    const char* text;
    int caret;
    int start, end;
};

TEST(ScriptTextScanning, ArgumentRangeOfTheCallBeforeTheCaret)
{
    // The caret stands right behind the closing parenthesis. In `foo(value)` the parentheses sit
    // at 3 and 9, so the arguments are 4 up to 9. Empty parentheses give the default range, not an
    // empty one at 4.
    const ArgumentCase cases[] = {
        { "foo(value)", 10, 4, 9 },
        { "foo()", 5, 0, 0 },
        { "x = bar(a, b)", 13, 8, 12 },
        { "plain", 5, 0, 0 },
        { "\tfoo\n", 5, 1, 1 },
        { "ab\n", 3, 1, 1 },
    };

    for (const auto& c : cases)
    {
        Doc d(c.text);
        const auto r = ScriptTextScanning::getArgumentRange(d.at(c.caret));
        EXPECT_EQ(r.getStart(), c.start) << c.text;
        EXPECT_EQ(r.getEnd(), c.end) << c.text;
    }
}

TEST(ScriptTextScanning, NamespaceOnlyInsideItsBlock)
{
    Doc d("namespace Foo\n{\n    const var x = 1;\n}\nvar after = 2;");

    EXPECT_EQ(ScriptTextScanning::getCurrentNamespace(Position(d.doc, 2, 4)), "Foo");
    EXPECT_EQ(ScriptTextScanning::getCurrentNamespace(Position(d.doc, 4, 3)), "");

    // Index 18 is the r of `var`, inside the braces; 28 is the text's length, just behind the
    // closing brace at 27.
    Doc oneLine("namespace Bar { var a = 1; }");
    EXPECT_EQ(ScriptTextScanning::getCurrentNamespace(oneLine.at(18)), "Bar");
    EXPECT_EQ(ScriptTextScanning::getCurrentNamespace(oneLine.at(28)), "");

    Doc none("var a = { b: 1 };");
    EXPECT_EQ(ScriptTextScanning::getCurrentNamespace(none.at(12)), "");
}

TEST(ScriptTextScanning, JsonBlockRangeFromStartMarkerToEndOfEndMarker)
{
    // Two line breaks put the start marker at 2. Its 15 characters, a break, the two braces, a
    // break and the 16 characters of the end marker add up to 37.
    Doc d("\n\n// [JSON knob1]\n{}\n// [/JSON knob1]\nrest");
    const auto r = ScriptTextScanning::getJSONBlockRange(d.doc, "knob1");
    EXPECT_EQ(r.getStart(), 2);
    EXPECT_EQ(r.getEnd(), 37);
    EXPECT_EQ(d.doc.getAllContent().substring(r.getStart(), r.getEnd()), "// [JSON knob1]\n{}\n// [/JSON knob1]");

    EXPECT_TRUE(ScriptTextScanning::getJSONBlockRange(d.doc, "knob2").isEmpty());

    // The end marker takes 12 characters and a break, so the start marker is found at 13 with no
    // end behind it. The result is empty at that place, not a range of negative length.
    Doc reversed("// [/JSON k]\n// [JSON k]");
    const auto rr = ScriptTextScanning::getJSONBlockRange(reversed.doc, "k");
    EXPECT_EQ(rr.getStart(), 13);
    EXPECT_EQ(rr.getEnd(), 13);

    Doc startOnly("// [JSON k]\n{}");
    EXPECT_EQ(ScriptTextScanning::getJSONBlockRange(startOnly.doc, "k"), juce::Range<int>());
}

TEST(ScriptTextScanning, BraceCountIgnoresStringsAndComments)
{
    // The count is opening minus closing braces. An unclosed quote hides the rest of its line, and
    // a single slash starts no comment.
    const std::pair<const char*, int> cases[] = {
        { "a { \"}\" // }", 1 },
        { "if (x) {", 1 },
        { "}", -1 },
        { "{ '{' }", 0 },
        { "{{ // {", 2 },
        { "\"open {", 0 },
        { "a / b {", 1 },
    };

    for (const auto& [line, count] : cases)
        EXPECT_EQ(ScriptTextScanning::getBraceCount(line), count) << line;
}

TEST(ScriptTextScanning, LeadingWhitespaceDropsLineBreaks)
{
    EXPECT_EQ(ScriptTextScanning::getLeadingWhitespace("  \tfoo"), "  \t");
    EXPECT_EQ(ScriptTextScanning::getLeadingWhitespace("\r\n    x"), "    ");
    EXPECT_EQ(ScriptTextScanning::getLeadingWhitespace("x  "), "");
}

TEST(ScriptTextScanning, IndentForCurrentBlock)
{
    {
        Doc d("function f()\n{\n    var x = 1;\n\n");
        juce::String block, line;
        EXPECT_TRUE(ScriptTextScanning::getIndentForCurrentBlock(Position(d.doc, 3, 0), "    ", block, line));
        EXPECT_EQ(block, "");
        EXPECT_EQ(line, "    ");
    }
    {
        Doc d("  if (x) {\n");
        juce::String block, line;
        // The two outputs differ here: the block takes the indentation of the line with the brace,
        // and the new line adds one unit to it.
        EXPECT_TRUE(ScriptTextScanning::getIndentForCurrentBlock(Position(d.doc, 1, 0), "\t", block, line));
        EXPECT_EQ(block, "  ");
        EXPECT_EQ(line, "  \t");
    }
    {
        // A closed block is not an enclosing one; the new line keeps the last indentation.
        Doc d("  a {\n  }\n   b;\n");
        // The preset text shows that `block` is left alone when the result is false, while `line`
        // is still written.
        juce::String block = "untouched", line;
        EXPECT_FALSE(ScriptTextScanning::getIndentForCurrentBlock(Position(d.doc, 3, 0), "\t", block, line));
        EXPECT_EQ(block, "untouched");
        EXPECT_EQ(line, "   ");
    }
    {
        Doc d("first");
        juce::String block, line;
        EXPECT_FALSE(ScriptTextScanning::getIndentForCurrentBlock(Position(d.doc, 0, 2), "\t", block, line));
        EXPECT_EQ(line, "");
    }
}
} // namespace script_text_scanning_test
