#include <gtest/gtest.h>

#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/identifiers/IdentifierTableReader.h"

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

using namespace mivo;

TEST(IdentifierTable, GivesThePooledIdentifierOfTheText)
{
    struct Case
    {
        juce::String text;
        const char* expected;
    };

    // Equal texts in other string objects, other cases and UTF-8 names stay apart as the pool keeps them.
    const std::vector<Case> cases {
        { "Knob1", "Knob1" },
        { juce::String("Kno") + "b1", "Knob1" },
        { "knob1", "knob1" },
        { "Knob", "Knob" },
        { juce::String::fromUTF8("Kn\xc3\xb6pfe"), "Kn\xc3\xb6pfe" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        const auto id = IdentifierTable::get(c.text);
        const juce::Identifier pooled(juce::String::fromUTF8(c.expected));

        EXPECT_EQ(id, pooled);
        EXPECT_EQ(id.getCharPointer().getAddress(), pooled.getCharPointer().getAddress());
        EXPECT_EQ(IdentifierTable::get(c.text.toRawUTF8()), pooled);
    }

    EXPECT_NE(IdentifierTable::get("Knob1"), IdentifierTable::get("knob1"));

    // A range of a longer text: what follows it is not part of the name.
    const char text[] = { 'K', 'n', 'o', 'b', '1', 'X', 'y' };
    EXPECT_EQ(IdentifierTable::get(text, text + 5), juce::Identifier("Knob1"));
    EXPECT_EQ(IdentifierTable::get(text, text + 7).toString(), "Knob1Xy");
    EXPECT_EQ(IdentifierTable::get(text, text + 4).toString(), "Knob");
    EXPECT_TRUE(IdentifierTable::get(text, text).isNull());
}

TEST(IdentifierTable, EveryLengthOfNameIsFoundAgainAndToldFromItsNeighbours)
{
    // Names of every length up to three words, each a range of one text, and each also with its
    // last byte changed: a name is found by all of its bytes and by none after its end.
    const juce::String text("abcdefghijklmnopqrstuvwx");

    for (int length = 1; length <= text.length(); ++length)
    {
        SCOPED_TRACE(length);
        const auto* start = text.toRawUTF8();
        const auto id = IdentifierTable::get(start, start + length);

        EXPECT_EQ(id.toString(), text.substring(0, length));
        EXPECT_EQ(IdentifierTable::get(text.substring(0, length)), id);

        const auto changed = text.substring(0, length - 1) + "#";
        EXPECT_EQ(IdentifierTable::get(changed).toString(), changed);
        EXPECT_NE(IdentifierTable::get(changed), id);
    }
}

TEST(IdentifierTable, AReaderFindsOnlyWhatTheTableHoldsAndAddsNothing)
{
    const auto held = IdentifierTable::get("ReaderHeldName");
    const char text[] = "ReaderHeldNameX ReaderUnknownName";
    const auto* unknown = text + 16;

    {
        const IdentifierTableReader reader;

        // Only the whole text is a name: a longer or shorter range is another one.
        EXPECT_EQ(reader.find(text, text + 14), held);
        EXPECT_EQ(reader.find(text, text + 14).getCharPointer().getAddress(), held.getCharPointer().getAddress());
        EXPECT_TRUE(reader.find(text, text + 15).isNull());
        EXPECT_TRUE(reader.find(text, text + 13).isNull());
        EXPECT_TRUE(reader.find(unknown, unknown + 17).isNull());
        EXPECT_TRUE(reader.find(text, text).isNull());
    }

    // Not found is not added: a later reader still misses it, until the table is asked for it.
    EXPECT_TRUE(IdentifierTableReader().find(unknown, unknown + 17).isNull());
    const auto added = IdentifierTable::get(unknown, unknown + 17);
    EXPECT_EQ(added.toString(), "ReaderUnknownName");
    EXPECT_EQ(IdentifierTableReader().find(unknown, unknown + 17), added);
}

TEST(IdentifierTable, RememberedIdentifiersAreHandedOutForTheirNames)
{
    const juce::Identifier made[] = { juce::Identifier("rememberedAlpha"), juce::Identifier(),
                                      juce::Identifier(juce::String::fromUTF8("remembered\xc3\x9f")),
                                      juce::Identifier("rememberedAlpha") };
    IdentifierTable::remember(made, std::size(made));

    const char* alpha = "rememberedAlphaTail";
    EXPECT_EQ(IdentifierTable::get("rememberedAlpha").getCharPointer().getAddress(),
              made[0].getCharPointer().getAddress());
    EXPECT_EQ(IdentifierTable::get(alpha, alpha + 15), made[0]);
    EXPECT_EQ(IdentifierTable::get(juce::String::fromUTF8("remembered\xc3\x9f")), made[2]);

    // A name the table knew before keeps its identifier: the pool gave both the same one.
    const auto before = IdentifierTable::get("rememberedBeta");
    const juce::Identifier again[] = { juce::Identifier("rememberedBeta") };
    IdentifierTable::remember(again, 1);
    EXPECT_EQ(IdentifierTable::get("rememberedBeta"), before);
}

TEST(IdentifierTable, EmptyTextsGiveNullIdentifiers)
{
    EXPECT_TRUE(IdentifierTable::get(juce::String()).isNull());
    EXPECT_TRUE(IdentifierTable::get("").isNull());
    EXPECT_TRUE(IdentifierTable::get(static_cast<const char*>(nullptr)).isNull());
}

TEST(IdentifierTable, IdentifiersStayValidWhenTheTableStartsAgain)
{
    const auto kept = IdentifierTable::get("keptAcrossTheLimit");
    std::vector<juce::Identifier> handedOut;

    // Far more names than the table holds: it starts again several times on the way.
    for (int i = 0; i < (int) IdentifierTable::maximumRemembered * 3; ++i)
        handedOut.push_back(IdentifierTable::get("tableName" + juce::String(i)));

    for (int i = 0; i < (int) handedOut.size(); ++i)
        ASSERT_EQ(handedOut[(size_t) i].toString(), "tableName" + juce::String(i));

    EXPECT_EQ(kept.toString(), "keptAcrossTheLimit");
    EXPECT_EQ(IdentifierTable::get("keptAcrossTheLimit"), kept);
    EXPECT_EQ(IdentifierTable::get("tableName7"), handedOut[7]);
}

TEST(IdentifierTable, ThreadsAskingAtOnceAllGetTheRightNames)
{
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 3000; ++i)
            {
                // Some names every thread shares, some only this one asks for.
                const auto text = (i % 2 == 0 ? juce::String("shared") : "thread" + juce::String(t) + "_") + juce::String(i % 97);

                if (IdentifierTable::get(text).toString() != text || IdentifierTable::get(text) != juce::Identifier(text))
                    ++wrong;
            }
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(wrong.load(), 0);
}
