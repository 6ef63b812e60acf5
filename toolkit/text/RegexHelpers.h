#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace mivo
{
/** Regular-expression helpers for name filters, group extraction and editor highlighting.

    Patterns use the ECMAScript flavour (case-sensitive, no multiline mode). None of these
    functions throws: a malformed pattern, or a text that would need more matching work or
    memory than the engine allows, gives the empty result (false, an empty array or an empty
    list). Each call compiles its pattern afresh.
*/

/** True when some part of text matches pattern (a search, not a whole-text match). */
bool matchesRegex (const juce::String& pattern, const juce::String& text);

/** One pattern compiled once and searched in many texts (one thread at a time). */
class RegexMatcher
{
public:
    explicit RegexMatcher (const juce::String& pattern);
    ~RegexMatcher();

    /** False for a malformed pattern: it then matches nothing. */
    bool isValid() const noexcept;

    /** As matchesRegex with this pattern. */
    bool matches (const juce::String& text);

    /** True for a pattern that a search finds in every text (".*"): callers may skip building
        the texts. */
    bool matchesEverything() const noexcept { return everything; }

private:
    struct Pattern;
    std::unique_ptr<Pattern> compiled;
    bool everything = false;

    JUCE_DECLARE_NON_COPYABLE (RegexMatcher)
};

/** The first match: element 0 is the whole match, then each capture group in order (a group
    that did not take part gives an empty string). Empty when nothing matches.
*/
juce::StringArray findFirstMatchGroups (const juce::String& pattern, const juce::String& text);

/** Every match from left to right, each as its whole text followed by every capture group (a
    group that did not take part gives an empty string). Each search runs on the text after the
    previous match, so an expression that matches the empty text repeats at one place: the walk
    ends after maxMatches - 1 matches. False only for a malformed pattern.
*/
bool collectMatchesWithGroups (const juce::String& pattern, const juce::String& text, int maxMatches, juce::StringArray& result);

/** For every match from left to right, the capture group with the given index (0 is the whole
    match). An index beyond the pattern's groups adds nothing. After an empty match the walk
    first retries at the same position without allowing an empty match, then moves on by one.
*/
juce::StringArray findAllMatchesOfGroup (const juce::String& pattern, const juce::String& text, int groupIndex);

/** Character ranges (start, end) of successive non-overlapping matches, found by repeated first
    matches on the rest of the text. A match's start is the first occurrence of its text in that
    rest, so a look-ahead match found earlier in the rest is reported there. The walk stops at
    the first empty match.
*/
juce::Array<juce::Range<int>> findMatchRanges (const juce::String& pattern, const juce::String& text);

/** Character ranges (start, end) of every non-overlapping match, searched left to right in one
    pass over the whole text; an empty match is skipped by one character. False, with no ranges,
    for a malformed pattern or a search that runs past the engine's limits.
*/
bool findAllMatchRanges (const juce::String& pattern, const juce::String& text, juce::Array<juce::Range<int>>& result);

/** As findAllMatchRanges, over UTF-8 bytes, with byte ranges: for callers that map matches to
    their own positions and would otherwise count characters twice. */
bool findAllMatchByteRanges (const juce::String& pattern, std::string_view utf8Text, std::vector<std::pair<size_t, size_t>>& result);

namespace RegexLimits
{
/** Backtracking steps one search may take before it gives up. */
constexpr uint32_t matchLimit = 10000000;

/** Heap memory (KiB) one search may use for its backtracking state. */
constexpr uint32_t heapLimitKiB = 64 * 1024;
} // namespace RegexLimits
} // namespace mivo
