#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "tests/toolkit/compression/CompressionTestMaterial.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

using namespace mivo::ValueTreeConverters;
using mivo::test::bytesOf;

namespace
{
juce::ValueTree readByJuce(const void* data, size_t numBytes)
{
    juce::MemoryInputStream in(data, numBytes, false);
    return juce::ValueTree::readFromStream(in);
}

/** The stream form of a tree, to compare two trees byte for byte (types, order and values alike). */
juce::MemoryBlock formOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;

    if (tree.isValid())
        tree.writeToStream(out);

    return out.getMemoryBlock();
}

juce::ValueTree richTree()
{
    juce::ValueTree root("Root");
    root.setProperty("int", -123456, nullptr);
    root.setProperty("big", juce::int64(1) << 40, nullptr);
    root.setProperty("yes", true, nullptr);
    root.setProperty("no", false, nullptr);
    root.setProperty("real", 0.1, nullptr);
    root.setProperty("text", juce::String::fromUTF8("gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb5"), nullptr);
    root.setProperty("blank", juce::String(), nullptr);
    root.setProperty("blob", juce::var(juce::MemoryBlock("\x01\x00\x02", 3)), nullptr);
    root.setProperty("list", juce::Array<juce::var> { 1, "two", 3.5, juce::Array<juce::var> { true, juce::var() } }, nullptr);

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree child("Child");
        child.setProperty("ID", "child" + juce::String(i), nullptr);
        child.setProperty("int", i, nullptr);
        child.appendChild(juce::ValueTree("Leaf").setProperty("ID", i * 2, nullptr), nullptr);
        child.appendChild(juce::ValueTree("Empty"), nullptr);
        root.appendChild(child, nullptr);
    }

    return root;
}
} // namespace

TEST(BinaryValueTreeRead, BuildsWhatJuceBuildsFromEveryPrefixOfAStream)
{
    for (const auto& tree : { richTree(), mivo::test::makeModuleTreeOfSize(20000) })
    {
        const auto bytes = mivo::test::toStreamForm(tree);
        ASSERT_TRUE(isSafeBinaryValueTree(bytes.getData(), bytes.getSize(), true));

        const auto whole = readSafeBinaryValueTree(bytes.getData(), bytes.getSize());
        EXPECT_TRUE(whole.isEquivalentTo(tree));
        EXPECT_EQ(formOf(whole), bytes);

        // A stream cut anywhere reads as JUCE reads it: zeros past the end, counts that come up short.
        const auto step = bytes.getSize() > 4000 ? (size_t) 97 : (size_t) 1;

        for (size_t n = 0; n < bytes.getSize(); n += step)
        {
            if (! isSafeBinaryValueTree(bytes.getData(), n, false))
                continue;

            EXPECT_EQ(formOf(readSafeBinaryValueTree(bytes.getData(), n)), formOf(readByJuce(bytes.getData(), n))) << n << " bytes";
        }
    }
}

// Checked while it is built: the check's answer in either mode, and JUCE's tree for what it accepts.
TEST(BinaryValueTreeRead, RepeatedNamesAndTextsReadAsJuceReadsThem)
{
    // Names and short texts the reader has seen come from what it kept: many distinct ones (past
    // any first table size), texts that are prefixes of others, a text equal to a name, empty
    // ones, and texts on both sides of the length it keeps.
    juce::ValueTree root("Root");

    for (int i = 0; i < 700; ++i)
    {
        juce::ValueTree node(i % 3 == 0 ? "Node" : "Node" + juce::String(i % 41));
        node.setProperty("name" + juce::String(i % 97), juce::String(i % 13), nullptr);
        node.setProperty("a", juce::String::repeatedString("x", i % 60), nullptr);
        node.setProperty("ab", juce::String::repeatedString("x", (i + 1) % 60), nullptr);
        node.setProperty("Node", "Node", nullptr);
        node.setProperty("blank", juce::String(), nullptr);
        node.setProperty("n", i, nullptr);
        root.appendChild(node, nullptr);
    }

    const auto bytes = mivo::test::toStreamForm(root);
    const auto read = readSafeBinaryValueTree(bytes.getData(), bytes.getSize());
    EXPECT_EQ(formOf(read), formOf(readByJuce(bytes.getData(), bytes.getSize())));
    EXPECT_EQ(formOf(read), bytes);

    // Values that came from the same text stay separate values.
    auto first = read.getChild(0), second = read.getChild(13);
    ASSERT_EQ(first["name0"].toString(), second["name13"].toString());
    first.setProperty("name0", first["name0"].toString() + "changed", nullptr);
    EXPECT_EQ(second["name13"].toString(), "0");
    EXPECT_EQ(read.getChild(26)["name26"].toString(), "0");
}

TEST(BinaryValueTreeRead, OnePassRefusesWhatTheCheckRefusesAndReadsTheRestAsJuce)
{
    auto readOnce = [](const void* data, size_t n, bool strict) {
        juce::ValueTree result("Old");
        const bool accepted = readBinaryValueTreeIfSafe(data, n, result, strict);
        EXPECT_EQ(accepted, isSafeBinaryValueTree(data, n, strict)) << n << " bytes, strict " << strict;

        if (! accepted)
            EXPECT_FALSE(result.isValid()) << n << " bytes";

        return std::make_pair(accepted, result);
    };

    size_t numRefused = 0;

    for (const auto& tree : { richTree(), mivo::test::makeModuleTreeOfSize(6000) })
    {
        const auto bytes = mivo::test::toStreamForm(tree);
        const auto step = bytes.getSize() > 4000 ? (size_t) 31 : (size_t) 1;

        for (size_t n = 1; n <= bytes.getSize(); n += step)
        {
            for (bool strict : { false, true })
            {
                const auto [accepted, result] = readOnce(bytes.getData(), n, strict);
                numRefused += accepted ? 0 : 1;

                if (accepted)
                    EXPECT_EQ(formOf(result), formOf(readByJuce(bytes.getData(), n))) << n << " bytes";
            }
        }

        const auto [accepted, whole] = readOnce(bytes.getData(), bytes.getSize(), true);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(formOf(whole), bytes);

        // Damage anywhere: a count, a marker or a text byte made large, negative or non-ASCII.
        for (size_t i = 0; i < bytes.getSize(); i += step)
        {
            for (const uint8_t damage : { 0x00, 0x04, 0x7F, 0x84, 0xC3, 0xFF })
            {
                juce::MemoryBlock damaged(bytes);
                damaged[i] = (char) damage;

                for (bool strict : { false, true })
                    numRefused += readOnce(damaged.getData(), damaged.getSize(), strict).first ? 0 : 1;
            }
        }
    }

    EXPECT_GT(numRefused, 0u);

    juce::ValueTree result("Old");
    EXPECT_TRUE(readBinaryValueTreeIfSafe(nullptr, 0, result));
    EXPECT_FALSE(result.isValid());
    EXPECT_FALSE(readBinaryValueTreeIfSafe(nullptr, 4, result));
}

TEST(BinaryValueTreeRead, DamagedStreamsReadAsJuceReadsThem)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };

    const Case cases[] = {
        // "p" = int 1, then "p" = "1": JUCE's reader keeps the later value, which differs in type only.
        { "a name repeated with a loosely equal value", bytesOf({ 'a', 0, 0x01, 0x02, 'p', 0, 0x01, 0x05, 1, 1, 0, 0, 0,
                                                                  'p', 0, 0x01, 0x03, 5, '1', 0, 0 }) },
        { "a name repeated with the same value", bytesOf({ 'a', 0, 0x01, 0x03, 'p', 0, 0x01, 0x05, 1, 7, 0, 0, 0,
                                                           'q', 0, 0x01, 0x01, 2, 'p', 0, 0x01, 0x05, 1, 7, 0, 0, 0, 0 }) },
        { "an unknown value marker is skipped", bytesOf({ 'a', 0, 0x01, 0x02, 'p', 0, 0x01, 0x04, 42, 9, 9, 9,
                                                          'q', 0, 0x01, 0x01, 3, 0 }) },
        { "a value of no bytes", bytesOf({ 'a', 0, 0x01, 0x01, 'p', 0, 0, 0 }) },
        { "a text with a zero inside", bytesOf({ 'a', 0, 0x01, 0x01, 'p', 0, 0x01, 0x05, 5, 'x', 0, 'y', 0, 0 }) },
        { "a child without a type ends the children", bytesOf({ 'a', 0, 0, 0x01, 0x03, 'b', 0, 0, 0, 0, 'c', 0, 0, 0 }) },
        { "a negative child count reads no children", bytesOf({ 'a', 0, 0, 0x81, 0x02, 'b', 0, 0, 0 }) },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE(isSafeBinaryValueTree(c.data.getData(), c.data.getSize(), false)) << c.name;

        const auto ours = readSafeBinaryValueTree(c.data.getData(), c.data.getSize());
        const auto theirs = readByJuce(c.data.getData(), c.data.getSize());
        ASSERT_TRUE(theirs.isValid()) << c.name;
        EXPECT_EQ(formOf(ours), formOf(theirs)) << c.name;
        EXPECT_EQ(ours.getNumChildren(), theirs.getNumChildren()) << c.name;
    }

    // A negative property count ends its node; the parent reads on (JUCE's reader asserts on it).
    const auto negative = bytesOf({ 'a', 0, 0, 0x01, 0x02, 'b', 0, 0x81, 0x01, 'c', 0, 0, 0 });
    ASSERT_TRUE(isSafeBinaryValueTree(negative.getData(), negative.getSize(), false));
    juce::ValueTree expected("a");
    expected.appendChild(juce::ValueTree("b"), nullptr);
    expected.appendChild(juce::ValueTree("c"), nullptr);
    EXPECT_EQ(formOf(readSafeBinaryValueTree(negative.getData(), negative.getSize())), formOf(expected));

    // The repeated name keeps its place and takes the text.
    const auto repeated = readSafeBinaryValueTree(cases[0].data.getData(), cases[0].data.getSize());
    ASSERT_EQ(repeated.getNumProperties(), 1);
    EXPECT_TRUE(repeated["p"].isString());

    EXPECT_FALSE(readSafeBinaryValueTree(nullptr, 0).isValid());
    EXPECT_FALSE(readSafeBinaryValueTree("\0", 1).isValid());
}

TEST(BinaryValueTreeWrite, WritesTheBytesJuceWrites)
{
    juce::ValueTree extremes("Extremes");
    extremes.setProperty("min", std::numeric_limits<int>::min(), nullptr);
    extremes.setProperty("max", std::numeric_limits<int>::max(), nullptr);
    extremes.setProperty("zero", 0, nullptr);
    extremes.setProperty("small", -1, nullptr);
    extremes.setProperty("wide", 70000, nullptr);
    extremes.setProperty("negativeZero", -0.0, nullptr);
    extremes.setProperty("nothing", juce::var(), nullptr);
    extremes.setProperty("emptyBlock", juce::var(juce::MemoryBlock()), nullptr);
    extremes.setProperty("emptyList", juce::Array<juce::var>(), nullptr);

    juce::ValueTree wideCounts("Wide");

    for (int i = 0; i < 300; ++i)
        wideCounts.setProperty("p" + juce::String(i), juce::String::repeatedString("x", i), nullptr);

    for (int i = 0; i < 260; ++i)
        wideCounts.appendChild(juce::ValueTree("C"), nullptr);

    const std::pair<const char*, juce::ValueTree> cases[] = {
        { "every kind of value", richTree() },
        { "extreme numbers, void and empty values", extremes },
        { "counts wider than a byte", wideCounts },
        { "a large module tree", mivo::test::makeModuleTreeOfSize(20000) },
        { "a bare node", juce::ValueTree("Bare") },
        { "an invalid tree", juce::ValueTree() },
    };

    for (const auto& [name, tree] : cases)
    {
        juce::MemoryOutputStream juceForm;
        tree.writeToStream(juceForm);
        EXPECT_EQ(writeBinaryValueTree(tree), juceForm.getMemoryBlock()) << name;
    }
}

TEST(BinaryValueTreeWrite, ChunksJoinIntoTheWholeForm)
{
    const auto large = mivo::test::makeModuleTreeOfSize(200000);
    const auto whole = writeBinaryValueTree(large);

    for (const size_t chunkSize : { (size_t) 1, (size_t) 100, (size_t) 65536, (size_t) 1 << 24 })
    {
        juce::MemoryBlock joined;
        std::vector<size_t> sizes;
        writeBinaryValueTree(large, [&](const void* data, size_t n) { joined.append(data, n); sizes.push_back(n); }, chunkSize);

        EXPECT_EQ(joined, whole) << chunkSize;
        ASSERT_FALSE(sizes.empty());

        // Every chunk but the last reached the size: the consumer gets few, full chunks.
        for (size_t i = 0; i + 1 < sizes.size(); ++i)
            EXPECT_GE(sizes[i], chunkSize) << chunkSize;

        if (chunkSize == 65536)
            EXPECT_GT(sizes.size(), 2u);
    }

    // An invalid tree is its three bytes in one chunk.
    juce::MemoryBlock invalid;
    writeBinaryValueTree(juce::ValueTree(), [&](const void* data, size_t n) { invalid.append(data, n); }, 10);
    EXPECT_EQ(invalid, writeBinaryValueTree(juce::ValueTree()));
}
