/*
 * Checks which words of a document are offered for completion and when the list is renewed. A
 * change only starts a timer; its callback reads the words, and the token collection then rebuilds
 * on its own thread, which the test waits for by pumping messages.
 */
#include "code_editor/autocomplete/DocumentWordsProvider.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace mcl::test
{
namespace
{
TEST(DocumentWordsProvider, FindsEachWordOnceInTheOrderItFirstAppears)
{
    struct Case
    {
        const char* text;
        const char* words;
    };
    // A word needs three characters and can't start with a digit: "x9" and "ab" are dropped, while
    // "9abc" gives "abc". Repeats keep their first place, and letters outside ASCII count as
    // letters.
    const Case cases[] = {
        {"var value = value2 + value;", "var value value2"},
        {"_private x9 9abc ab", "_private abc"},
        {"f(alpha,beta)\n\tgamma_1.delta", "alpha beta gamma_1 delta"},
        {"", ""},
        {"\xc3\xa4rger \xc3\xbc" "ber", "\xc3\xa4rger \xc3\xbc" "ber"},
    };
    for (auto& c : cases)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent(juce::String::fromUTF8(c.text));
        EXPECT_EQ(DocumentWordsProvider::findWords(doc).joinIntoString(" "), juce::String::fromUTF8(c.words)) << c.text;
    }
}

TEST(DocumentWordsProvider, OffersTheWordsAfterAChangeSettles)
{
    juce::CodeDocument doc;
    doc.replaceAllContent("first second");
    TokenCollection collection;
    auto* provider = new DocumentWordsProvider(doc);
    collection.addTokenProvider(provider);
    collection.setEnabled(true);
    const auto has = [&collection](const juce::String& word) {
        for (auto* t : collection.getTokens())
            if (t->tokenContent == word)
                return true;
        return false;
    };
    // Waiting for the thread to stop as well keeps this first rebuild from overlapping the change
    // made next.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return has("first") && !collection.isThreadRunning(); }, 5000));

    // The document is read on the message thread once the timer fires, not at each change.
    doc.insertText(doc.getNumCharacters(), " third");
    EXPECT_TRUE(provider->isTimerRunning());
    EXPECT_FALSE(provider->getWords().contains("third"));
    // Called directly so that the test need not wait for the delay. It also has to stop the timer,
    // or the document would be read again without a change.
    provider->timerCallback();
    EXPECT_FALSE(provider->isTimerRunning());
    EXPECT_TRUE(provider->getWords().contains("third"));
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return has("third") && !collection.isThreadRunning(); }, 5000));
    EXPECT_TRUE(collection.hasEntries("thi", {}, 0));
}
} // namespace
} // namespace mcl::test
