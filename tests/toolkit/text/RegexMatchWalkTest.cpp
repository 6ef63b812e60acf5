/*
 * Checks the walk that gathers matches into one flat list, each whole match followed by its
 * groups, with "" for a group that took no part. The returned flag tells only whether the pattern
 * compiled, so no match still gives true.
 */
#include "toolkit/text/RegexHelpers.h"

#include <gtest/gtest.h>

using namespace mivo;

TEST(RegexMatchWalk, CollectsEveryMatchWithItsGroupsFromTheRestOfTheText)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        int maxMatches;
        bool valid;
        juce::StringArray expected;
    };

    // "z*" matches empty before a, b and c, giving three entries; the end of the text adds no
    // fourth, although the limit of 4 would allow it.
    const Case cases[] = {
        { "([a-z])(\\d)", "a1b2", 100, true, { "a1", "a", "1", "b2", "b", "2" } },
        { "(x)?b", "abab", 100, true, { "b", "", "b", "" } },
        // Each search starts the text anew, so "^" matches where the last match ended.
        { "^a", "aaa", 100, true, { "a", "a", "a" } },
        { "z*", "abc", 4, true, { "", "", "" } },
        { "q", "abc", 100, true, {} },
        { "([a-z]", "abc", 100, false, {} },
        { "\\d", "1\xc3\xa4" "2", 100, true, { "1", "2" } },
    };

    for (const auto& c : cases)
    {
        juce::StringArray result;
        EXPECT_EQ(collectMatchesWithGroups(c.pattern, juce::String::fromUTF8(c.text), c.maxMatches, result), c.valid) << c.pattern;
        EXPECT_EQ(result, c.expected) << c.pattern << " in " << c.text;
    }
}

TEST(RegexMatchWalk, AHostilePatternEndsTheWalkInsteadOfRunningAway)
{
    juce::StringArray result;
    const auto text = juce::String::repeatedString("a", 30) + "!";
    // Still true, because the pattern itself is valid.
    EXPECT_TRUE(collectMatchesWithGroups("(a+)+$", text, 100, result));
    EXPECT_TRUE(result.isEmpty());
}
