/*
 * Checks that a token cache updated in steps holds the same tokens as one that reads the whole
 * text afresh. A document listener reports each edit to the cache as it happens, and a later
 * update re-reads what those edits may have changed. Both token lists are turned into strings and
 * compared, after chosen edits, after random typing and after a change of tokeniser. The number of
 * characters last read shows whether an update really was partial.
 */
#include "code_editor/maps/CodeMap.h"

#include <gtest/gtest.h>

namespace mcl::test
{
namespace
{
using Token = CodeMap::TokenCache::Token;

/** The cache listens to the document the way the map does. */
struct CachedDocument : public juce::CodeDocument::Listener
{
    explicit CachedDocument(const juce::String& text, juce::CodeTokeniser& t) : tokeniser(t)
    {
        // The text is set before the listener is added, so the cache gets no edit for it and the
        // first update reads it whole.
        code.replaceAllContent(text);
        code.addListener(this);
        cache.update(code, tokeniser);
    }

    ~CachedDocument() override { code.removeListener(this); }

    // Edits are noted as position, characters removed, characters inserted. Deleting 4 to 9
    // arrives as (4, 5, 0), and inserting "number" there as (4, 0, 6).
    void codeDocumentTextInserted(const juce::String& text, int position) override { cache.noteEdit(position, 0, text.length()); }
    void codeDocumentTextDeleted(int start, int end) override { cache.noteEdit(start, end - start, 0); }

    /** The tokens of a fresh read of the whole text. */
    std::vector<Token> readAll()
    {
        // A new cache has no earlier tokens to reuse, which makes its result the reference for the
        // updated one.
        CodeMap::TokenCache fresh;
        fresh.update(code, tokeniser);
        return fresh.getTokens();
    }

    juce::CodeDocument code;
    juce::CodeTokeniser& tokeniser;
    CodeMap::TokenCache cache;
};

std::string describe(const std::vector<Token>& tokens)
{
    // Each token becomes "start-end:type", so a failed comparison prints the tokens that differ.
    std::string s;
    for (auto& t : tokens)
        s += std::to_string(t.start) + "-" + std::to_string(t.end) + ":" + std::to_string(t.type) + " ";
    return s;
}

juce::String source()
{
    juce::String s;
    for (int i = 0; i < 60; ++i)
        s << "int value" << i << " = " << i << "; // note " << i << "\n"
          << "const char* text" << i << " = \"a \\\"quoted\\\" string\";\n";
    return s;
}

struct Edit
{
    int position;
    int removed;
    const char* inserted;
};

struct EditCase
{
    const char* name;
    std::vector<Edit> edits;
};

TEST(CodeMapTokenCache, EditsGiveTheTokensOfAFreshRead)
{
    const EditCase cases[] = {
        {"TypeAtAWordEnd", {{8, 0, "x"}}},
        {"TypeAtTheStart", {{0, 0, "q"}}},
        {"AppendAtTheEnd", {{-1, 0, "int tail = 1;"}}},
        {"OpenABlockCommentThatSwallowsTheRest", {{40, 0, "/*"}}},
        {"OpenAndCloseAComment", {{40, 0, "/*"}, {120, 0, "*/"}}},
        {"OpenAString", {{30, 0, "\""}}},
        {"DeleteAcrossLines", {{20, 70, ""}}},
        {"ReplaceAWord", {{4, 5, "number"}}},
        {"SeveralEditsBeforeOneUpdate", {{300, 0, "abc"}, {10, 3, ""}, {500, 0, "\n/* x */\n"}, {12, 0, "1.5e-3f"}}},
        {"EditsThatUndoEachOther", {{50, 0, "zz"}, {50, 2, ""}}},
        {"DeleteEverything", {{0, -1, ""}}},
    };

    juce::CPlusPlusCodeTokeniser cpp;

    for (const auto& c : cases)
    {
        CachedDocument d(source(), cpp);
        // Without this, two empty lists could agree and prove nothing.
        ASSERT_FALSE(d.cache.getTokens().empty());

        for (const auto& e : c.edits)
        {
            const int position = e.position < 0 ? d.code.getNumCharacters() : e.position;
            const int removed = e.removed < 0 ? d.code.getNumCharacters() - position : e.removed;
            // A replacement is sent as a deletion and then an insertion at the same place: {4, 5,
            // "number"} turns "int value0" into "int number0" and notes two edits.
            if (removed > 0)
                d.code.deleteSection(position, position + removed);
            if (juce::String(e.inserted).isNotEmpty())
                d.code.insertText(position, e.inserted);
        }

        // Runs once after all the edits of a case, so the cache has to combine several noted
        // ranges, including ones that lie before earlier ones.
        d.cache.update(d.code, cpp);
        EXPECT_EQ(describe(d.cache.getTokens()), describe(d.readAll())) << c.name;
    }
}

TEST(CodeMapTokenCache, AKeystrokeReadsOnlyAroundItAndNothingChangedReadsNothing)
{
    juce::CPlusPlusCodeTokeniser cpp;
    CachedDocument d(source(), cpp);
    const int whole = d.code.getNumCharacters();
    EXPECT_EQ(d.cache.getNumCharactersLastRead(), whole);

    d.cache.update(d.code, cpp);
    EXPECT_EQ(d.cache.getNumCharactersLastRead(), 0);

    // One character in the middle of 4340 may cost fewer than 100 characters of reading, yet the
    // tokens must still match a full read.
    d.code.insertText(whole / 2, "x");
    d.cache.update(d.code, cpp);
    EXPECT_GT(d.cache.getNumCharactersLastRead(), 0);
    EXPECT_LT(d.cache.getNumCharactersLastRead(), 100);
    EXPECT_EQ(describe(d.cache.getTokens()), describe(d.readAll()));

    // A comment opened at the top reads to the end, and closing it again reads back to the old tokens.
    d.code.insertText(0, "/*");
    d.cache.update(d.code, cpp);
    EXPECT_GE(d.cache.getNumCharactersLastRead(), whole);
    d.code.deleteSection(0, 2);
    d.cache.update(d.code, cpp);
    EXPECT_EQ(describe(d.cache.getTokens()), describe(d.readAll()));
}

TEST(CodeMapTokenCache, RandomTypingInCodeAgreesWithFreshReads)
{
    juce::CPlusPlusCodeTokeniser cpp;
    CachedDocument d(source(), cpp);
    const juce::String alphabet("/*\"'\n x1.e+-#{}();\\");
    // The fixed seed repeats the same edits on each run, so a failing step can be reproduced.
    juce::Random random(4949);

    for (int step = 0; step < 400; ++step)
    {
        // A burst of one to three edits, then one update, as between two rebuilds of the map.
        for (int k = 1 + random.nextInt(3); --k >= 0;)
        {
            const int n = d.code.getNumCharacters();
            // The range includes n itself, so text can be appended and an empty document still
            // gives position 0. Deletions need position < n and are cut off at the end of the
            // text.
            const int position = random.nextInt(n + 1);
            if (random.nextInt(3) == 0 && position < n)
                d.code.deleteSection(position, juce::jmin(n, position + 1 + random.nextInt(6)));
            else
                d.code.insertText(position, juce::String::charToString(alphabet[random.nextInt(alphabet.length())]));
        }
        d.cache.update(d.code, cpp);
        ASSERT_EQ(describe(d.cache.getTokens()), describe(d.readAll())) << "step " << step;
    }
}

TEST(CodeMapTokenCache, AnotherTokeniserReadsEverythingAgain)
{
    juce::CPlusPlusCodeTokeniser cpp;
    juce::XmlTokeniser xml;
    CachedDocument d("<a x=\"1\">int b = 2;</a>\n<c/>", cpp);
    const auto asCpp = describe(d.cache.getTokens());

    // The text has not changed, and with the same tokeniser this update would read nothing. Tokens
    // made by another tokeniser can't be reused, so the whole text is read.
    d.cache.update(d.code, xml);
    EXPECT_EQ(d.cache.getNumCharactersLastRead(), d.code.getNumCharacters());
    CodeMap::TokenCache fresh;
    fresh.update(d.code, xml);
    EXPECT_EQ(describe(d.cache.getTokens()), describe(fresh.getTokens()));
    // Makes sure the two tokenisers disagree on this text; otherwise stale tokens would pass the
    // comparison above.
    EXPECT_NE(describe(d.cache.getTokens()), asCpp);

    // Randomised typing and deleting over the XML text keeps agreeing with fresh reads.
    juce::Random random(49);
    for (int step = 0; step < 200; ++step)
    {
        // Deletions take up to four characters and are about as likely as single insertions, so
        // the short text tends to run empty, which tests the cache at length zero too.
        const int n = d.code.getNumCharacters();
        const int position = random.nextInt(n + 1);
        if (random.nextBool() && position < n)
            d.code.deleteSection(position, juce::jmin(n, position + 1 + random.nextInt(4)));
        else
            d.code.insertText(position, juce::String::charToString(juce::String("<>/=\" ab\n!-")[random.nextInt(11)]));
        // Updating at each third step lets up to three edits pile up between reads.
        if (step % 3 == 0)
        {
            d.cache.update(d.code, xml);
            CodeMap::TokenCache check;
            check.update(d.code, xml);
            ASSERT_EQ(describe(d.cache.getTokens()), describe(check.getTokens())) << "step " << step;
        }
    }
}
} // namespace
} // namespace mcl::test
