#include <gtest/gtest.h>

#include "toolkit/text/RegexHelpers.h"

#include <string>

using mivo::findAllMatchesOfGroup;
using mivo::findFirstMatchGroups;
using mivo::findMatchRanges;
using mivo::matchesRegex;

namespace
{
std::vector<std::string> toVector (const juce::StringArray& array)
{
    std::vector<std::string> result;

    for (const auto& s : array)
        result.push_back (s.toStdString());

    return result;
}

std::vector<std::pair<int, int>> toPairs (const juce::Array<juce::Range<int>>& ranges)
{
    std::vector<std::pair<int, int>> result;

    for (const auto& r : ranges)
        result.emplace_back (r.getStart(), r.getEnd());

    return result;
}

const juce::String malformedPatterns[] = { "[", "(", "a)", "*a", "a{2,1}", "(?<", "\\" };
} // namespace

TEST (RegexHelpers, MatchesIsASearchWithEcmaScriptSyntax)
{
    struct Case { const char* pattern; const char* text; bool expected; };
    const Case cases[] = {
        { "b", "abc", true },
        { "^b", "abc", false },
        { "c$", "abc", true },
        { "b$", "ab\n", false },          // "$" only at the very end, not before a final newline
        { "B", "abc", false },            // case-sensitive
        { "a.c", "a\nc", false },         // "." stops at line ends
        { "a.c", "axc", true },
        { "^\\d{3}-\\w+$", "123-abc_9", true },
        { "\\u0041", "A", true },         // ECMAScript \u escape
        { "(a)?b\\1", "b", true },        // unset back-reference matches empty
        { "x(?=y)", "xy", true },
        { "x(?!y)", "xy", false },
        { ".*Kick.*", "Snare Kick 01", true },
        { "", "anything", true },
        { "a", "", false },
        { "\\u00e4", juce::CharPointer_UTF8 ("gr\xc3\xa4n"), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (matchesRegex (c.pattern, juce::String::fromUTF8 (c.text)), c.expected)
            << "pattern " << c.pattern << " text " << c.text;
}

TEST (RegexHelpers, MalformedPatternGivesEmptyResultEverywhere)
{
    for (const auto& pattern : malformedPatterns)
    {
        EXPECT_FALSE (matchesRegex (pattern, "a[b(c)*")) << pattern;
        EXPECT_TRUE (findFirstMatchGroups (pattern, "a[b(c)*").isEmpty()) << pattern;
        EXPECT_TRUE (findAllMatchesOfGroup (pattern, "a[b(c)*", 0).isEmpty()) << pattern;
        EXPECT_TRUE (findMatchRanges (pattern, "a[b(c)*").isEmpty()) << pattern;
    }
}

TEST (RegexHelpers, FirstMatchGroupsListsWholeMatchThenEveryGroup)
{
    EXPECT_EQ (toVector (findFirstMatchGroups ("(a)(x)?", "ab")), (std::vector<std::string> { "a", "a", "" }));
    EXPECT_EQ (toVector (findFirstMatchGroups ("(\\w+)=(\\d+)", "x: size=42, len=7")),
               (std::vector<std::string> { "size=42", "size", "42" }));
    EXPECT_EQ (toVector (findFirstMatchGroups ("b", "abc")), (std::vector<std::string> { "b" }));
    EXPECT_TRUE (findFirstMatchGroups ("z(\\d)", "abc").isEmpty());

    // An empty whole match is still a match.
    EXPECT_EQ (toVector (findFirstMatchGroups ("x*", "abc")), (std::vector<std::string> { "" }));
}

TEST (RegexHelpers, AllMatchesOfGroupWalksLeftToRight)
{
    struct Case { const char* pattern; const char* text; int group; std::vector<std::string> expected; };
    const Case cases[] = {
        { "(\\d)(\\d)", "12 34 5", 2, { "2", "4" } },
        { "(\\d)(\\d)", "12 34 5", 0, { "12", "34" } },
        { "(\\d)(\\d)", "12 34 5", 3, {} },                   // beyond the pattern's groups
        { "(\\d)(\\d)", "12 34 5", -1, {} },
        { "(a)|(b)", "ab", 2, { "", "b" } },                  // a group that did not take part
        { "a*", "ab", 0, { "a", "", "" } },                    // empty matches move on by one
        { "x*", "abc", 0, { "", "", "", "" } },
        { "\\b", "ab cd", 0, { "", "", "", "" } },
        { "(?=a)|a", "aa", 0, { "", "a", "", "a" } },          // retry without empty match at the same place
        { "\\{(\\w+)\\}", "{EXP::Drums} {GLOBAL_SCRIPT_FOLDER}", 1, { "GLOBAL_SCRIPT_FOLDER" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toVector (findAllMatchesOfGroup (c.pattern, c.text, c.group)), c.expected)
            << "pattern " << c.pattern << " text " << c.text;
}

TEST (RegexHelpers, AllMatchesOfGroupStepsOverWholeCharacters)
{
    // Empty matches between multi-byte characters must not cut a character in half.
    const auto text = juce::String::fromUTF8 ("\xc3\xa4\xe2\x82\xac");  // "ä€"
    const auto result = findAllMatchesOfGroup ("", text, 0);
    EXPECT_EQ (result.size(), 3);

    const auto letters = findAllMatchesOfGroup (".", text, 0);
    ASSERT_EQ (letters.size(), 2);
    EXPECT_EQ (letters[0], juce::String::fromUTF8 ("\xc3\xa4"));
    EXPECT_EQ (letters[1], juce::String::fromUTF8 ("\xe2\x82\xac"));
}

TEST (RegexHelpers, MatchRangesByRepeatedFirstMatches)
{
    struct Case { const char* pattern; const char* text; std::vector<std::pair<int, int>> expected; };
    const Case cases[] = {
        { "ab", "xxabyab", { { 2, 4 }, { 5, 7 } } },
        { "x*", "abc", {} },                                   // the first match is empty
        { "\\d+", "a1b22c333", { { 1, 2 }, { 3, 5 }, { 6, 9 } } },
        { "a\\d?", "a1aa", { { 0, 2 }, { 2, 3 }, { 3, 4 } } },
        { "^a", "aaa", { { 0, 1 }, { 1, 2 }, { 2, 3 } } },     // each rest is a text of its own
        { "b(?=c)", "bxbc", { { 0, 1 }, { 2, 3 } } },          // first reported at the earlier "b"
        { "q", "abc", {} },
        { "b", "\xc3\xa4" "b", { { 1, 2 } } },                 // positions count characters
        { "\xe2\x82\xac+", "a\xe2\x82\xac\xe2\x82\xac" "b\xe2\x82\xac", { { 1, 3 }, { 4, 5 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toPairs (findMatchRanges (juce::String::fromUTF8 (c.pattern), juce::String::fromUTF8 (c.text))),
                   c.expected)
            << "pattern " << c.pattern << " text " << c.text;
}

TEST (RegexHelpers, LongTextsNeitherCrashNorHang)
{
    // std::regex recursed once per character here and overflowed the stack.
    const auto longA = juce::String::repeatedString ("a", 100000);
    const auto text = longA + "c";

    EXPECT_TRUE (matchesRegex ("(a|b)*c", text));
    EXPECT_EQ (findFirstMatchGroups ("(a|b)*c", text).size(), 2);
    EXPECT_EQ (findFirstMatchGroups ("(a|b)*c", text)[0].length(), 100001);
    EXPECT_EQ (findAllMatchesOfGroup ("a", longA, 0).size(), 100000);
    EXPECT_EQ (toPairs (findMatchRanges ("c", text)), (std::vector<std::pair<int, int>> { { 100000, 100001 } }));
    EXPECT_EQ (findMatchRanges ("a", longA).size(), 100000);

    // A pattern that backtracks exponentially stops at the match limit with the empty result.
    const auto thirtyA = juce::String::repeatedString ("a", 30);
    EXPECT_FALSE (matchesRegex ("(a+)+$", thirtyA + "!"));
    EXPECT_TRUE (findAllMatchesOfGroup ("(a+)+$", thirtyA + "!", 0).isEmpty());
    EXPECT_TRUE (findMatchRanges ("(a+)+$", thirtyA + "!").isEmpty());
}

TEST (RegexHelpers, RunsOnASmallWorkerStack)
{
    // Plug-in worker threads have far smaller stacks than the main thread.
    struct Worker : juce::Thread
    {
        Worker() : juce::Thread ("regex worker", 64 * 1024) {}
        void run() override
        {
            const auto text = juce::String::repeatedString ("ab", 50000) + "c";
            matched = matchesRegex ("(a|b)*c", text);
            ranges = findMatchRanges ("(ab)+c", text).size();
        }
        bool matched = false;
        int ranges = 0;
    };

    Worker worker;
    ASSERT_TRUE (worker.startThread());
    ASSERT_TRUE (worker.waitForThreadToExit (60000));
    EXPECT_TRUE (worker.matched);
    EXPECT_EQ (worker.ranges, 1);
}

// A pattern compiled once answers every text as matchesRegex does, also where its machine code
// runs out of stack and the interpreter takes over.
TEST (RegexHelpers, ACompiledMatcherAnswersAsMatchesRegex)
{
    const auto longA = juce::String::repeatedString ("a", 100000);

    struct Case
    {
        juce::String pattern, text;
    };

    const Case cases[] = { { ".*", "any/path/file.wav" }, { "soft[^/]*$", "/x/soft_c3.wav" }, { "soft[^/]*$", "/soft/c3.wav" },
                           { "(a|b)*c", longA + "c" }, { "(a+)+$", juce::String::repeatedString ("a", 30) + "!" },
                           { "([", "([" }, { "Organ", "organ" }, { ".*", "" }, { ".*", "line\nbreak" }, { ".*a", "bbb" },
                           { "^.*", "x" } };

    for (const auto& c : cases)
    {
        RegexMatcher matcher (c.pattern);
        EXPECT_EQ (matcher.matches (c.text), matchesRegex (c.pattern, c.text)) << c.pattern;
        EXPECT_EQ (matcher.matches (c.text), matchesRegex (c.pattern, c.text)) << c.pattern << ", searched again";

        // Only ".*" itself is known to match every text without a search.
        EXPECT_EQ (matcher.matchesEverything(), c.pattern == ".*") << c.pattern;
    }

    EXPECT_TRUE (RegexMatcher ("(a|b)*c").matches (longA + "c"));
    EXPECT_FALSE (RegexMatcher ("([").isValid());
    EXPECT_TRUE (RegexMatcher (".*").isValid());
}
