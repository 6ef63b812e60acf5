/*
 * Asks LiteralIdentifiers for names by char pointer and checks that the result fits the characters
 * at that address at the time of the call. Repeated calls, a reused buffer, more addresses than
 * maximumRemembered and four threads at once must not change that.
 */
#include <gtest/gtest.h>

#include "toolkit/identifiers/LiteralIdentifiers.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace mivo;

TEST(LiteralIdentifiers, ALiteralGivesTheIdentifierOfItsText)
{
    // Later rounds ask for names that were already requested.
    for (int round = 0; round < 3; ++round)
    {
        const auto a = LiteralIdentifiers::get("fillRoundedRectangle");
        EXPECT_EQ(a, juce::Identifier("fillRoundedRectangle"));
        EXPECT_EQ(a.toString(), "fillRoundedRectangle");
        EXPECT_EQ(LiteralIdentifiers::get("drawText"), juce::Identifier("drawText"));
    }

    EXPECT_TRUE(LiteralIdentifiers::get(nullptr).isNull());
}

TEST(LiteralIdentifiers, ABufferThatChangesItsTextGetsTheNewIdentifier)
{
    // Texts that are no literals: the same address holds other characters each time.
    char buffer[32] = {};

    // "first" returns after "second", and "x" follows a longer text whose tail is still in the
    // buffer.
    for (const char* text : { "first", "second", "first", "a longer third name", "x" })
    {
        SCOPED_TRACE(text);
        std::strcpy(buffer, text);
        EXPECT_EQ(LiteralIdentifiers::get(buffer).toString(), text);
    }
}

TEST(LiteralIdentifiers, ManyAddressesStayCorrectPastTheMemorysSize)
{
    std::vector<std::string> texts;

    // All strings are made before any pointer is taken, since a growing vector moves them and
    // short ones carry their characters along.
    for (size_t i = 0; i < LiteralIdentifiers::maximumRemembered + 100; ++i)
        texts.push_back("name" + std::to_string(i));

    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < texts.size(); i += 97)
            EXPECT_EQ(LiteralIdentifiers::get(texts[i].c_str()).toString(), juce::String(texts[i]));

    // Asks for 100 more addresses than the maximum in one go, then checks the first and the last.
    for (auto& t : texts)
        LiteralIdentifiers::get(t.c_str());

    EXPECT_EQ(LiteralIdentifiers::get(texts.front().c_str()).toString(), "name0");
    EXPECT_EQ(LiteralIdentifiers::get(texts.back().c_str()).toString(), juce::String(texts.back()));
}

TEST(LiteralIdentifiers, ThreadsAskingAtOnceAllGetTheRightNames)
{
    static const char* const names[] = { "setColour", "fillAll", "drawImage", "setFont", "beginLayer", "endLayer" };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 2000; ++i)
            {
                // Adding t makes each thread start at another name.
                const char* name = names[(size_t) (i + t) % std::size(names)];

                if (LiteralIdentifiers::get(name).toString() != name)
                    ++wrong;
            }
        });

    // The threads write to wrong by reference, so they must end before it is read.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(wrong.load(), 0);
}
