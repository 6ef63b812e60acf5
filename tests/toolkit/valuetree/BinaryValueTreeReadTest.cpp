#include <gtest/gtest.h>

#include <zstd.h>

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

/** Writes stream bytes field by field, as JUCE's writer does, so that a test can store what the
    writer never makes (a name twice in one node, a count that disagrees with what follows). */
struct StreamBytes
{
    juce::MemoryOutputStream out;

    StreamBytes& text(const juce::String& t) { out.writeString(t); return *this; }
    StreamBytes& count(int n) { out.writeCompressedInt(n); return *this; }
    StreamBytes& value(const juce::var& v) { v.writeToStream(out); return *this; }
    StreamBytes& raw(std::initializer_list<int> bytes) { out.write(bytesOf(bytes).getData(), bytes.size()); return *this; }

    StreamBytes& node(const juce::String& type, const std::vector<std::pair<juce::String, juce::var>>& properties, int numChildren)
    {
        text(type).count((int) properties.size());

        for (const auto& [name, v] : properties)
            text(name).value(v);

        return count(numChildren);
    }

    juce::MemoryBlock bytes() const { return out.getMemoryBlock(); }
};

/** Ours and JUCE's reader give the same tree, and ours accepts what the check accepts. */
void expectReadAsJuce(const juce::MemoryBlock& bytes, const juce::String& what)
{
    juce::ValueTree ours;
    const bool accepted = readBinaryValueTreeIfSafe(bytes.getData(), bytes.getSize(), ours);
    EXPECT_EQ(accepted, isSafeBinaryValueTree(bytes.getData(), bytes.getSize(), false)) << what;

    if (accepted)
        EXPECT_EQ(formOf(ours), formOf(readByJuce(bytes.getData(), bytes.getSize()))) << what;
    else
        EXPECT_FALSE(ours.isValid()) << what;
}
} // namespace

TEST(BinaryValueTreeRead, NodesOfEveryWidthAndRepeatedNamesReadAsJuceReadsThem)
{
    const juce::var text("text"), sameText(juce::String("text")), one(1), oneAsText("1"), block(juce::MemoryBlock("\x05\x06", 2));

    // Widths on both sides of where a node stops being made in one step, each with its names
    // repeated: at once, after others, three times, with the same value, with a loosely equal value
    // of another type, and with a block.
    for (int width = 0; width <= 40; ++width)
    {
        for (int repeatAt : { -1, 0, 1, width / 2, width - 1 })
        {
            if (repeatAt >= width)
                continue;

            std::vector<std::pair<juce::String, juce::var>> properties;

            for (int i = 0; i < width; ++i)
                properties.emplace_back("p" + juce::String(i), i % 3 == 0 ? text : juce::var(i * 1.5));

            if (repeatAt >= 0)
            {
                const auto name = properties[(size_t) repeatAt].first;
                properties.emplace_back(name, sameText);
                properties.emplace_back(name, oneAsText);
                properties.insert(properties.begin() + repeatAt / 2, { name, one });
                properties.emplace_back(name, block);
            }

            // The node with children of its own width: the child's properties belong to the child.
            StreamBytes s;
            s.node("Wide", properties, 2).node("Child", properties, 0).node("Child", {}, 0);
            expectReadAsJuce(s.bytes(), "width " + juce::String(width) + ", repeated at " + juce::String(repeatAt));
        }
    }

    // A repeated name keeps its first place; the node is the same whichever path made it.
    for (int width : { 2, 30 })
    {
        std::vector<std::pair<juce::String, juce::var>> properties;

        for (int i = 0; i < width; ++i)
            properties.emplace_back("p" + juce::String(i), i);

        properties.emplace_back("p0", "later");
        StreamBytes s;
        s.node("Node", properties, 0);
        const auto bytes = s.bytes();
        const auto tree = readSafeBinaryValueTree(bytes.getData(), bytes.getSize());
        ASSERT_EQ(tree.getNumProperties(), width) << width;
        EXPECT_EQ(tree.getPropertyName(0).toString(), "p0") << width;
        EXPECT_EQ(tree["p0"], juce::var("later")) << width;
        EXPECT_TRUE(tree["p0"].isString()) << width;
    }
}

TEST(BinaryValueTreeRead, EveryKindOfValueReadsAsJuceReadsIt)
{
    juce::MemoryBlock large;

    for (int i = 0; i < 5000; ++i)
        large.append(&i, 1);

    const juce::String nonAscii = juce::String::fromUTF8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5");
    const std::pair<const char*, juce::var> cases[] = {
        { "void", juce::var() },
        { "int", -77 },
        { "int at its ends", std::numeric_limits<int>::min() },
        { "true", true },
        { "false", false },
        { "double", -0.25 },
        { "int64", -(juce::int64(1) << 50) },
        { "empty text", juce::String() },
        { "short text", "0" },
        { "text past the shared length", juce::String::repeatedString("abc", 40) },
        { "long text", juce::String::repeatedString("function f() { return 1; }\n", 2000) },
        { "non-ASCII text", nonAscii },
        { "long non-ASCII text", juce::String::repeatedString("x", 70) + nonAscii + juce::String::repeatedString("y", 70) },
        { "array", juce::Array<juce::var> { 1, "a", juce::Array<juce::var> { 2.5, juce::var() }, juce::var(large) } },
        { "empty array", juce::Array<juce::var>() },
        { "block", juce::var(large) },
        { "empty block", juce::var(juce::MemoryBlock()) },
    };

    for (const auto& [name, v] : cases)
    {
        // Alone, between others, and as the last bytes of the stream (nothing readable after it).
        StreamBytes alone, between;
        alone.node("Node", { { "v", v } }, 0);
        between.node("Node", { { "a", 1 }, { "v", v }, { "b", "after" } }, 1).node("Child", { { "v", v } }, 0);
        expectReadAsJuce(alone.bytes(), name);
        expectReadAsJuce(between.bytes(), juce::String(name) + " between others");

        juce::MemoryOutputStream last;
        last.writeString("Node");
        last.writeCompressedInt(1);
        last.writeString("v");
        v.writeToStream(last);
        expectReadAsJuce(last.getMemoryBlock(), juce::String(name) + " at the end");
    }

    // A stored kind the reader does not know is skipped by its size.
    StreamBytes unknown;
    unknown.text("Node").count(2).text("u").count(4).raw({ 99, 1, 2, 3 }).text("v").value(5).count(0);
    expectReadAsJuce(unknown.bytes(), "an unknown kind");
    EXPECT_EQ(readSafeBinaryValueTree(unknown.bytes().getData(), unknown.bytes().getSize())["v"], juce::var(5));
}

TEST(BinaryValueTreeRead, TextsEndWhereTheirSizeSaysWhateverFollows)
{
    // A text value of every length up to past two sixteen-byte blocks and some past four, read
    // from a stored size that is right, one cut inside the text (no zero byte in it: the rest of
    // the text is the next property's name) and one past the text (into the next name), and with
    // one byte that is no ASCII or no UTF-8 at each place.
    std::vector<int> lengths;

    for (int length = 0; length <= 40; ++length)
        lengths.push_back(length);

    for (int length : { 63, 64, 65, 95, 96, 97, 128, 129, 200 })
        lengths.push_back(length);

    for (const int length : lengths)
    {
        const auto text = juce::String::repeatedString("k", length);

        for (int cut = 0; cut <= length + 4; cut += (cut == length + 1 ? 3 : 1))
        {
            StreamBytes s;
            s.text("Node").count(2).text("p").count(cut + 1).raw({ 5 });
            s.out.write(text.toRawUTF8(), (size_t) length);
            s.raw({ 0 });

            if (cut > length)
                s.text("qq");

            s.value(7).count(0);
            expectReadAsJuce(s.bytes(), "length " + juce::String(length) + ", size " + juce::String(cut));

            if (cut > 0 && cut < length)
            {
                const auto tree = readSafeBinaryValueTree(s.bytes().getData(), s.bytes().getSize());
                EXPECT_EQ(tree["p"].toString(), text.substring(0, cut)) << length << " " << cut;
                EXPECT_EQ(tree[juce::Identifier(text.substring(cut))], juce::var(7)) << length << " " << cut;
            }
        }

        for (int at = 0; at < length; ++at)
        {
            for (const uint8_t odd : { 0xC3, 0xFF, 0x80 })
            {
                juce::MemoryBlock bytes(text.toRawUTF8(), (size_t) length);
                bytes[(size_t) at] = (char) odd;

                // 0xC3 starts a pair: with an ASCII byte after it the text is no UTF-8; at its end
                // the pair is cut.
                for (bool asName : { false, true })
                {
                    StreamBytes s;

                    if (asName)
                    {
                        s.text("Node").count(1);
                        s.out.write(bytes.getData(), bytes.getSize());
                        s.raw({ 0 }).value(1).count(0);
                    }
                    else
                    {
                        s.text("Node").count(1).text("p").count(length + 2).raw({ 5 });
                        s.out.write(bytes.getData(), bytes.getSize());
                        s.raw({ 0 }).count(0);
                    }

                    expectReadAsJuce(s.bytes(), "length " + juce::String(length) + ", byte " + juce::String(odd) + " at "
                                                    + juce::String(at) + (asName ? " in a name" : " in a value"));
                }
            }
        }
    }

    // Valid multi-byte texts of every alignment against the blocks the scan looks at.
    const auto note = juce::String::fromUTF8("\xf0\x9f\x8e\xb5");

    for (int before = 0; before <= 34; ++before)
    {
        const auto text = juce::String::repeatedString("a", before) + note + "z";
        StreamBytes s;
        s.node(text, { { text, text } }, 0);
        expectReadAsJuce(s.bytes(), "a note after " + juce::String(before));
        const auto tree = readSafeBinaryValueTree(s.bytes().getData(), s.bytes().getSize());
        EXPECT_EQ(tree[juce::Identifier(text)].toString(), text) << before;
    }
}

TEST(BinaryValueTreeRead, DeepNestingReadsAsJuceUpToTheLimit)
{
    for (int depth : { 1, 2, 100, 511, 512, 513, 600 })
    {
        StreamBytes s;

        for (int i = 0; i < depth; ++i)
            s.node("Level", { { "depth", i }, { "name", "level" + juce::String(i % 7) } }, i + 1 < depth ? 1 : 0);

        const auto bytes = s.bytes();
        expectReadAsJuce(bytes, "depth " + juce::String(depth));

        if (depth <= 512)
        {
            auto tree = readSafeBinaryValueTree(bytes.getData(), bytes.getSize());
            int levels = 0;

            for (; tree.isValid(); tree = tree.getNumChildren() > 0 ? tree.getChild(0) : juce::ValueTree())
            {
                EXPECT_EQ((int) tree["depth"], levels);
                ++levels;
            }

            EXPECT_EQ(levels, depth);
        }
    }

    // An empty name is refused, at any depth, in both modes.
    for (bool strict : { false, true })
    {
        StreamBytes s;
        s.node("Root", {}, 1).text("Child").count(1).text("").value(1).count(0);
        juce::ValueTree result("Old");
        EXPECT_FALSE(readBinaryValueTreeIfSafe(s.bytes().getData(), s.bytes().getSize(), result, strict));
        EXPECT_FALSE(isSafeBinaryValueTree(s.bytes().getData(), s.bytes().getSize(), strict));
        EXPECT_FALSE(result.isValid());
    }
}

TEST(BinaryValueTreeRead, TheProductsTreesReadAsJuceReadsThem)
{
    // The two trees the plug-in reads at creation, expanded from the blocks the build packed.
    const juce::File blocks(juce::String(MIVO_BINARY_DIR) + "/generated/embedded");
    const juce::File dictionaries(juce::String(MIVO_SOURCE_DIR) + "/product/dictionaries");
    const std::pair<const char*, const char*> trees[] = { { "block8.bin", "preset.dict" }, { "block6.bin", "script.dict" } };

    for (const auto& [blockName, dictionaryName] : trees)
    {
        juce::MemoryBlock frame, dictionary;
        ASSERT_TRUE(blocks.getChildFile(blockName).loadFileAsData(frame)) << blockName;
        ASSERT_TRUE(dictionaries.getChildFile(dictionaryName).loadFileAsData(dictionary)) << dictionaryName;

        const auto size = ZSTD_getFrameContentSize(frame.getData(), frame.getSize());
        ASSERT_LT(size, (unsigned long long) 1 << 30) << blockName;
        juce::MemoryBlock bytes((size_t) size);
        auto* context = ZSTD_createDCtx();
        const auto expanded = ZSTD_decompress_usingDict(context, bytes.getData(), bytes.getSize(), frame.getData(),
                                                        frame.getSize(), dictionary.getData(), dictionary.getSize());
        ZSTD_freeDCtx(context);
        ASSERT_EQ(expanded, (size_t) size) << blockName;

        juce::ValueTree tree;
        ASSERT_TRUE(readBinaryValueTreeIfSafe(bytes.getData(), bytes.getSize(), tree, true)) << blockName;
        const auto juceTree = readByJuce(bytes.getData(), bytes.getSize());
        EXPECT_TRUE(tree.isEquivalentTo(juceTree)) << blockName;
        EXPECT_EQ(formOf(tree), bytes) << blockName;
        EXPECT_GT(tree.getNumChildren(), 0) << blockName;
    }
}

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

namespace
{
/** JUCE's tree without the nodes of the type below its root. */
juce::ValueTree withoutNodesOfType(juce::ValueTree tree, const juce::Identifier& type)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        if (tree.getChild(i).hasType(type))
            tree.removeChild(i, nullptr);
        else
            withoutNodesOfType(tree.getChild(i), type);
    }

    return tree;
}
} // namespace

// Left out below the root, nodes of one type are checked as everything else: the reader accepts
// what it accepts without leaving out, and builds JUCE's tree without those nodes.
TEST(BinaryValueTreeRead, LeavingOutATypeReadsTheRestAsJuceReadsIt)
{
    juce::ValueTree nested("Skip");
    nested.setProperty("ID", "root of the type", nullptr);

    for (int i = 0; i < 4; ++i)
    {
        juce::ValueTree outer(i % 2 == 0 ? "Skip" : "Keep");
        outer.setProperty("n", i, nullptr);
        juce::ValueTree inner(i % 2 == 0 ? "Keep" : "Skip");
        inner.setProperty("text", "inner" + juce::String(i), nullptr);
        inner.appendChild(juce::ValueTree("Skip").setProperty("deep", true, nullptr), nullptr);
        outer.appendChild(inner, nullptr);
        outer.appendChild(juce::ValueTree("Keep"), nullptr);
        nested.appendChild(outer, nullptr);
    }

    struct Case
    {
        juce::ValueTree tree;
        juce::Identifier leftOut;
    };

    const Case cases[] = {
        { richTree(), "Leaf" },
        { richTree(), "Child" },
        { richTree(), "Root" },    // only the root has it: nothing is left out
        { richTree(), "Absent" },
        { richTree(), "Lea" },     // a prefix of a type is another type
        { nested, "Skip" },
        { mivo::test::makeModuleTreeOfSize(6000), "EditorStates" },
    };

    size_t numRefused = 0, numLeftOut = 0;

    for (const auto& c : cases)
    {
        const auto bytes = mivo::test::toStreamForm(c.tree);
        const auto step = bytes.getSize() > 4000 ? (size_t) 31 : (size_t) 1;

        auto expectAsJuceWithout = [&](const void* data, size_t n) {
            juce::ValueTree ours("Old");
            const bool accepted = readBinaryValueTreeLeavingOut(data, n, ours, c.leftOut);
            EXPECT_EQ(accepted, isSafeBinaryValueTree(data, n, false)) << c.leftOut.toString() << ", " << n << " bytes";

            if (! accepted)
            {
                EXPECT_FALSE(ours.isValid());
                ++numRefused;
                return;
            }

            const auto theirs = withoutNodesOfType(readByJuce(data, n).createCopy(), c.leftOut);
            EXPECT_EQ(formOf(ours), formOf(theirs)) << c.leftOut.toString() << ", " << n << " bytes";
        };

        // Whole, cut anywhere, and damaged anywhere.
        for (size_t n = 1; n <= bytes.getSize(); n += step)
            expectAsJuceWithout(bytes.getData(), n);

        expectAsJuceWithout(bytes.getData(), bytes.getSize());

        for (size_t i = 0; i < bytes.getSize(); i += step)
        {
            for (const uint8_t damage : { 0x00, 0x04, 0x84, 0xFF })
            {
                juce::MemoryBlock damaged(bytes);
                damaged[i] = (char) damage;
                expectAsJuceWithout(damaged.getData(), damaged.getSize());
            }
        }

        juce::ValueTree whole;
        ASSERT_TRUE(readBinaryValueTreeLeavingOut(bytes.getData(), bytes.getSize(), whole, c.leftOut));
        numLeftOut += formOf(whole).getSize() < bytes.getSize() ? 1 : 0;
    }

    EXPECT_GT(numRefused, 0u);
    EXPECT_EQ(numLeftOut, 4u) << "the cases that hold the type below their root";
}
