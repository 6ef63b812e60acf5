/*
 * Checks how a Faust library entry becomes a completion token: the code it inserts is cut from the
 * entry's usage text, and its link points into the library reference.
 */
#include "code_editor/languages/FaustLanguageManager.h"

#include <gtest/gtest.h>

namespace mcl::test
{
namespace
{
TEST(FaustLanguageManager, LibraryTokensInsertTheCallOfTheirUsageAndLinkToTheReference)
{
    // The call runs from the function's name to the parenthesis that closes it, so the inner pair
    // in "f(g(a), b)" doesn't end it early. The library prefix is then put in front. With no
    // usage, or with a parenthesis left open as in "builddown(A", the bare name is inserted.
    const struct
    {
        const char* name;
        const char* usage;
        const char* inserted;
    } cases[] = {
        {"ba.latch", "_ : latch(trig) : _", "ba.latch(trig)"},
        {"os.lf_squarewavepos", "lf_squarewavepos(freq) : _", "os.lf_squarewavepos(freq)"},
        {"fi.f", "_ : f(g(a), b) : _", "fi.f(g(a), b)"},
        {"aa.clip", "", "aa.clip"},
        {"wd.builddown", "builddown(A", "wd.builddown"},
    };
    for (auto& c : cases)
    {
        FaustLibraryEntry e {c.name, c.usage, FaustLibraryEntry::createLink("lib", c.name)};
        EXPECT_EQ(FaustLanguageManager::createCodeToInsert(e), juce::String(c.inserted)) << c.name;
    }

    FaustLanguageManager::LibraryProvider provider;
    TokenCollection::List tokens;
    provider.addTokens(tokens);
    // One token per table row, in table order, which is why the first token can be checked by
    // index.
    ASSERT_EQ(tokens.size(), getFaustLibraryEntries().size());
    auto* latch = dynamic_cast<FaustLanguageManager::LibraryToken*>(tokens[0].get());
    ASSERT_NE(latch, nullptr);
    EXPECT_EQ(latch->tokenContent, juce::String("aa.clip"));
    EXPECT_TRUE(latch->getLink().endsWith("libs/aanl/#aaclip"));
    for (auto* t : tokens)
        if (t->tokenContent == "ba.latch")
        {
            EXPECT_EQ(t->getCodeToInsert("ba.la"), juce::String("ba.latch(trig)"));
            EXPECT_TRUE(t->markdownDescription.contains("latch(trig)"));
            EXPECT_EQ(t->getSelectionRange("ba.latch").size(), 1);
        }
}
} // namespace
} // namespace mcl::test
