#include "toolkit/text/RegexHelpers.h"

#include "toolkit/LibraryStubs.h"

#include <pcre2.h>

#include <string_view>

namespace mivo
{
namespace regex_detail
{
// PCRE2 with the options that make it read patterns the way ECMAScript does: \u escapes,
// "[]" and "[^]", unset back-references matching empty, "$" only at the very end, and "."
// stopping at CR and LF. Unlike std::regex it keeps its backtracking state on the heap and
// stops at the match and heap limits, so hostile texts and patterns cannot crash a thread.
class CompiledPattern
{
public:
    explicit CompiledPattern (const juce::String& pattern)
    {
        // PCRE2 is loaded with the first pattern; without it no pattern is valid.
        if (LibraryStubs::load (mivo_stubs_pcre2).isNotEmpty())
            return;

        compileContext = pcre2_compile_context_create (nullptr);

        if (compileContext == nullptr)
            return;

        pcre2_set_newline (compileContext, PCRE2_NEWLINE_ANYCRLF);

        const uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS
                                 | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY;
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;

        code = pcre2_compile (reinterpret_cast<PCRE2_SPTR> (pattern.toRawUTF8()),
                              (PCRE2_SIZE) pattern.getNumBytesAsUTF8(),
                              options, &errorCode, &errorOffset, compileContext);

        if (code == nullptr)
            return;

        matchData = pcre2_match_data_create_from_pattern (code, nullptr);
        matchContext = pcre2_match_context_create (nullptr);

        if (matchData == nullptr || matchContext == nullptr)
            return;

        pcre2_set_match_limit (matchContext, RegexLimits::matchLimit);
        pcre2_set_heap_limit (matchContext, RegexLimits::heapLimitKiB);

        uint32_t captures = 0;
        pcre2_pattern_info (code, PCRE2_INFO_CAPTURECOUNT, &captures);
        numGroups = (int) captures;
        valid = true;
    }

    ~CompiledPattern()
    {
        pcre2_match_context_free (matchContext);
        pcre2_match_data_free (matchData);
        pcre2_code_free (code);
        pcre2_compile_context_free (compileContext);
    }

    bool isValid() const noexcept { return valid; }
    int getNumGroups() const noexcept { return numGroups; }

    void enableJit() noexcept
    {
        if (valid)
            pcre2_jit_compile (code, PCRE2_JIT_COMPLETE);
    }

    enum class Outcome { found, notFound, failed };

    /** Searches subject from offset. The subject's UTF-8 is checked on the first search only;
        later searches of the same subject skip that check.
    */
    Outcome search (std::string_view subject, size_t offset, uint32_t options)
    {
        if (subjectChecked)
            options |= PCRE2_NO_UTF_CHECK;

        const auto rc = pcre2_match (code, reinterpret_cast<PCRE2_SPTR> (subject.data()), subject.size(),
                                     offset, options, matchData, matchContext);

        if (rc == PCRE2_ERROR_NOMATCH)
        {
            subjectChecked = true;
            return Outcome::notFound;
        }

        if (rc < 0)
            return Outcome::failed;

        subjectChecked = true;

        // A \K inside a look-around could put the start behind the end; treat that as unusable.
        const auto* ovector = pcre2_get_ovector_pointer (matchData);
        return ovector[1] < ovector[0] ? Outcome::failed : Outcome::found;
    }

    /** Forgets the UTF-8 check, for searching a different subject. */
    void newSubject() noexcept { subjectChecked = false; }

    bool groupTookPart (int group) const noexcept
    {
        return getOvector()[2 * group] != PCRE2_UNSET;
    }

    size_t groupStart (int group) const noexcept { return getOvector()[2 * group]; }
    size_t groupEnd (int group) const noexcept { return getOvector()[2 * group + 1]; }

    juce::String groupText (std::string_view subject, int group) const
    {
        if (! groupTookPart (group))
            return {};

        const auto start = groupStart (group);
        const auto end = groupEnd (group);

        if (end <= start || end > subject.size())
            return {};

        return juce::String::fromUTF8 (subject.data() + start, (int) (end - start));
    }

private:
    const PCRE2_SIZE* getOvector() const noexcept { return pcre2_get_ovector_pointer (matchData); }

    pcre2_compile_context* compileContext = nullptr;
    pcre2_code* code = nullptr;
    pcre2_match_data* matchData = nullptr;
    pcre2_match_context* matchContext = nullptr;
    int numGroups = 0;
    bool valid = false;
    bool subjectChecked = false;

    JUCE_DECLARE_NON_COPYABLE (CompiledPattern)
};

std::string_view utf8View (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

bool isContinuationByte (char c) noexcept
{
    return (static_cast<unsigned char> (c) & 0xC0) == 0x80;
}

int countCharacters (std::string_view bytes) noexcept
{
    int count = 0;

    for (auto c : bytes)
        if (! isContinuationByte (c))
            ++count;

    return count;
}

size_t nextCharacterStart (std::string_view bytes, size_t position) noexcept
{
    ++position;

    while (position < bytes.size() && isContinuationByte (bytes[position]))
        ++position;

    return position;
}
} // namespace regex_detail

using namespace regex_detail;

bool matchesRegex (const juce::String& pattern, const juce::String& text)
{
    CompiledPattern regex (pattern);

    if (! regex.isValid())
        return false;

    return regex.search (utf8View (text), 0, 0) == CompiledPattern::Outcome::found;
}

struct RegexMatcher::Pattern : public CompiledPattern
{
    using CompiledPattern::CompiledPattern;
};

RegexMatcher::RegexMatcher (const juce::String& pattern)
    : everything (pattern == ".*")
{
    // A search of ".*" succeeds at the start of any text, at worst with an empty match: there
    // is nothing to compile (selections of every sound ask for it again and again).
    if (everything)
        return;

    compiled = std::make_unique<Pattern> (pattern);

    // Searched in many texts: the machine code pays for itself. Without JIT support the
    // interpreter runs as before.
    compiled->enableJit();
}
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::isValid() const noexcept { return everything || compiled->isValid(); }

bool RegexMatcher::matches (const juce::String& text)
{
    if (everything)
        return true;

    if (! compiled->isValid())
        return false;

    compiled->newSubject();
    const auto subject = utf8View (text);
    auto outcome = compiled->search (subject, 0, 0);

    // The machine code has a small fixed stack: what it cannot finish, the interpreter does,
    // within the same match and heap limits.
    if (outcome == CompiledPattern::Outcome::failed)
    {
        compiled->newSubject();
        outcome = compiled->search (subject, 0, PCRE2_NO_JIT);
    }

    return outcome == CompiledPattern::Outcome::found;
}

juce::StringArray findFirstMatchGroups (const juce::String& pattern, const juce::String& text)
{
    CompiledPattern regex (pattern);

    if (! regex.isValid())
        return {};

    const auto subject = utf8View (text);

    if (regex.search (subject, 0, 0) != CompiledPattern::Outcome::found)
        return {};

    juce::StringArray groups;

    for (int i = 0; i <= regex.getNumGroups(); ++i)
        groups.add (regex.groupText (subject, i));

    return groups;
}

bool collectMatchesWithGroups (const juce::String& pattern, const juce::String& text, int maxMatches, juce::StringArray& result)
{
    CompiledPattern regex (pattern);

    if (! regex.isValid())
        return false;

    const auto whole = utf8View (text);
    size_t restStart = 0;

    for (int count = 1;; ++count)
    {
        // Each search sees only the rest, so "^" matches where the last match ended.
        const auto rest = whole.substr (restStart);

        if (regex.search (rest, 0, 0) != CompiledPattern::Outcome::found || count >= maxMatches)
            return true;

        for (int i = 0; i <= regex.getNumGroups(); ++i)
            result.add (regex.groupText (rest, i));

        restStart += regex.groupEnd (0);
    }
}

juce::StringArray findAllMatchesOfGroup (const juce::String& pattern, const juce::String& text, int groupIndex)
{
    CompiledPattern regex (pattern);

    if (! regex.isValid())
        return {};

    const auto subject = utf8View (text);
    const bool hasGroup = groupIndex >= 0 && groupIndex <= regex.getNumGroups();
    juce::StringArray result;
    size_t offset = 0;

    auto take = [&]
    {
        if (hasGroup)
            result.add (regex.groupText (subject, groupIndex));
    };

    for (;;)
    {
        const auto outcome = regex.search (subject, offset, 0);

        if (outcome == CompiledPattern::Outcome::notFound)
            break;

        if (outcome == CompiledPattern::Outcome::failed)
            return {};

        take();

        const auto end = regex.groupEnd (0);

        if (regex.groupStart (0) != end)
        {
            offset = end;
            continue;
        }

        // An empty match: try once more at the same place without allowing an empty match,
        // and only then move on by one character, as the standard iterator does.
        const auto retry = regex.search (subject, end, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);

        if (retry == CompiledPattern::Outcome::failed)
            return {};

        if (retry == CompiledPattern::Outcome::found)
        {
            take();
            offset = regex.groupEnd (0);
            continue;
        }

        if (end >= subject.size())
            break;

        offset = nextCharacterStart (subject, end);
    }

    return result;
}

juce::Array<juce::Range<int>> findMatchRanges (const juce::String& pattern, const juce::String& text)
{
    CompiledPattern regex (pattern);

    if (! regex.isValid())
        return {};

    const auto whole = utf8View (text);
    juce::Array<juce::Range<int>> ranges;
    size_t cut = 0;
    int offset = 0;

    while (cut <= whole.size())
    {
        // The rest of the text is searched as a subject of its own (no look-behind into the
        // part already consumed), as the repeated first-match walk defines it.
        const auto rest = whole.substr (cut);
        const auto outcome = regex.search (rest, 0, 0);

        if (outcome == CompiledPattern::Outcome::notFound)
            break;

        if (outcome == CompiledPattern::Outcome::failed)
            return {};

        const auto matched = rest.substr (regex.groupStart (0), regex.groupEnd (0) - regex.groupStart (0));

        if (matched.empty())
            break;

        const auto occurrence = rest.find (matched);
        const auto start = offset + countCharacters (rest.substr (0, occurrence));
        const auto end = start + countCharacters (matched);

        ranges.add ({ start, end });
        cut += occurrence + matched.size();
        offset = end;
    }

    return ranges;
}
bool findAllMatchByteRanges (const juce::String& pattern, std::string_view subject, std::vector<std::pair<size_t, size_t>>& result)
{
    result.clear();
    regex_detail::CompiledPattern regex (pattern);

    if (! regex.isValid())
        return false;

    regex.enableJit();
    size_t offset = 0;

    while (offset <= subject.size())
    {
        const auto outcome = regex.search (subject, offset, 0);

        if (outcome == regex_detail::CompiledPattern::Outcome::notFound)
            break;

        if (outcome == regex_detail::CompiledPattern::Outcome::failed)
        {
            result.clear();
            return false;
        }

        const auto start = regex.groupStart (0), end = regex.groupEnd (0);

        if (end > start)
        {
            result.emplace_back (start, end);
            offset = end;
        }
        else
        {
            offset = regex_detail::nextCharacterStart (subject, start);
        }
    }

    return true;
}

bool findAllMatchRanges (const juce::String& pattern, const juce::String& text, juce::Array<juce::Range<int>>& result)
{
    result.clearQuick();
    const auto subject = regex_detail::utf8View (text);
    std::vector<std::pair<size_t, size_t>> bytes;

    if (! findAllMatchByteRanges (pattern, subject, bytes))
        return false;

    size_t countedTo = 0;
    int characters = 0;

    auto characterAt = [&] (size_t byte) {
        characters += regex_detail::countCharacters (subject.substr (countedTo, byte - countedTo));
        countedTo = byte;
        return characters;
    };

    for (auto [start, end] : bytes)
    {
        const int s = characterAt (start);
        result.add ({ s, characterAt (end) });
    }

    return true;
}
} // namespace mivo
