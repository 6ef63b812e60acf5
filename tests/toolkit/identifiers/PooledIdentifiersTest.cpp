#include <gtest/gtest.h>

#include "toolkit/identifiers/PooledIdentifiers.h"

#include <cstring>
#include <string>
#include <vector>

using namespace mivo;

namespace
{
PooledIdentifiers pool(const std::string& text)
{
    return PooledIdentifiers(text.data(), text.size());
}

const void* addressOf(const juce::Identifier& id)
{
    return id.getCharPointer().getAddress();
}

const void* addressOf(const juce::String& text)
{
    return text.getCharPointer().getAddress();
}
} // namespace

TEST(PooledIdentifiers, KeepsOneIdentifierPerLineThatFreshIdentifiersShare)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    };

    // Names no other test makes, so that most enter the pool here.
    const std::vector<Case> cases {
        { "sorted lines", "pooledAlpha\npooledBeta\npooledGamma\n", { "pooledAlpha", "pooledBeta", "pooledGamma" } },
        { "no closing line end", "pooledDelta\npooledEpsilon", { "pooledDelta", "pooledEpsilon" } },
        { "empty lines", "\n\npooledZeta\n\n\npooledEta\n", { "pooledZeta", "pooledEta" } },
        { "out of order and repeated", "pooledTheta\npooledIota\npooledTheta\n", { "pooledTheta", "pooledIota", "pooledTheta" } },
        { "spaces, signs and UTF-8", "pooled name 1\npooled.name|2\npooled\xc3\xa4\xe2\x82\xac\n", { "pooled name 1", "pooled.name|2", "pooled\xc3\xa4\xe2\x82\xac" } },
        { "a name already pooled", "Knob1\n", { "Knob1" } },
        // Beyond every name pooled so far (a character above the basic plane sorts last).
        { "after every pooled name", u8"\U0001F600a\n\U0001F600b\n\U0001F600c\n", { u8"\U0001F600a", u8"\U0001F600b", u8"\U0001F600c" } },
        { "after every pooled name, then before the last", u8"\U0001F601a\n\U0001F601c\n\U0001F601b\n", { u8"\U0001F601a", u8"\U0001F601c", u8"\U0001F601b" } },
        { "nothing", "\n\n", {} },
        // Around the longest name copied out for the pool and beyond it.
        { "long names", "pooledLong" + std::string(116, 'a') + "\npooledLong" + std::string(117, 'b') + "\npooledLong" + std::string(300, 'c') + "\n",
          { "pooledLong" + std::string(116, 'a'), "pooledLong" + std::string(117, 'b'), "pooledLong" + std::string(300, 'c') } },
    };

    const juce::Identifier alreadyThere("Knob1");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto pooled = pool(c.text);
        ASSERT_EQ(pooled.size(), c.names.size());

        for (size_t i = 0; i < c.names.size(); ++i)
        {
            const auto& name = c.names[i];
            const auto utf8 = juce::String::fromUTF8(name.c_str());
            EXPECT_EQ(pooled[i], utf8);

            // Each of the three constructors finds the pooled name, not a copy of it.
            const juce::Identifier byText(name.c_str());
            const juce::Identifier byString(utf8);
            const juce::Identifier byRange(utf8.getCharPointer(), utf8.getCharPointer().findTerminatingNull());

            for (const auto* fresh : { &byText, &byString, &byRange })
            {
                EXPECT_EQ(addressOf(*fresh), addressOf(pooled[i]));
            }
        }
    }

    EXPECT_EQ(addressOf(pool("Knob1")[0]), addressOf(alreadyThere));
}

TEST(PooledIdentifiers, LeavesThePoolInOrderForLaterNames)
{
    const auto pooled = pool(u8"\U0001F602b\n\U0001F602d\n\U0001F602f\n");
    ASSERT_EQ(pooled.size(), 3u);

    // New names between, before and after the pooled ones go into their places...
    std::vector<juce::Identifier> later;

    for (const auto* name : { u8"\U0001F602a", u8"\U0001F602c", u8"\U0001F602e", u8"\U0001F602g", u8"\U0001F602" })
        later.emplace_back(name);

    // ...and the pool's search still finds every one of them.
    for (size_t i = 0; i < pooled.size(); ++i)
        EXPECT_EQ(addressOf(juce::Identifier(pooled[i])), addressOf(pooled[i])) << pooled[i];

    for (const auto& id : later)
        EXPECT_EQ(addressOf(juce::Identifier(id.toString().toRawUTF8())), addressOf(id)) << id.toString();
}

TEST(PooledIdentifiers, ReadsNoFurtherThanTheGivenLength)
{
    // The bytes after the length are another name: the last line ends with the length.
    const char text[] = "pooledKappa\npooledLambdaTail";
    const PooledIdentifiers pooled(text, std::strlen("pooledKappa\npooledLambda"));

    ASSERT_EQ(pooled.size(), 2u);
    EXPECT_EQ(pooled[0], "pooledKappa");
    EXPECT_EQ(pooled[1], "pooledLambda");
}

TEST(PooledIdentifiers, TheNamesOutliveThePoolsCleanUp)
{
    const auto name = "pooledOnly" + juce::Uuid().toDashedString();
    const auto pooled = pool(name.toStdString());
    ASSERT_EQ(pooled.size(), 1u);
    const auto* address = addressOf(pooled[0]);

    // The clean-up drops every name that nothing but the pool refers to.
    juce::StringPool::getGlobalPool().garbageCollect();

    const juce::Identifier fresh(name);
    EXPECT_EQ(addressOf(fresh), address);
    EXPECT_EQ(pooled[0], name);
}

TEST(PooledIdentifiers, TheModulesListIsSortedAsThePoolSortsAndHoldsEachNameOnce)
{
    const auto file = juce::File(MIVO_SOURCE_DIR).getChildFile("cmake/plugin-identifiers.txt");
    ASSERT_TRUE(file.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const std::string text(static_cast<const char*>(bytes.getData()), bytes.getSize());

    ASSERT_TRUE(text.empty() || text.back() == '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);

    std::vector<juce::String> lines;

    for (size_t start = 0; start < text.size();)
    {
        const auto end = text.find('\n', start);
        ASSERT_GT(end, start) << "empty line after " << lines.size() << " names";
        lines.push_back(juce::String::fromUTF8(text.data() + start, (int) (end - start)));
        ASSERT_TRUE(juce::CharPointer_UTF8::isValidString(text.data() + start, (int) (end - start))) << lines.back();
        start = end + 1;
    }

    // Strictly ascending in the pool's own order: pooled in this order, each name lands at the end.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LT(lines[i - 1].compare(lines[i]), 0) << "'" << lines[i - 1] << "' before '" << lines[i] << "'";

    const auto pooled = pool(text);
    ASSERT_EQ(pooled.size(), lines.size());

    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(addressOf(pooled[i]), addressOf(juce::Identifier(lines[i]))) << lines[i];
}
