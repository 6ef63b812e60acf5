/*
 * Checks that ValueTreeBytes::append writes the same bytes as juce::ValueTree::writeToStream. One
 * helper gives JUCE's bytes as the reference and another gives ours; small builders supply trees
 * with a chosen value or a chosen shape. The tests compare whole blocks, first for single values
 * and shapes, then for a block that already holds data. The last one holds a processor's state
 * chunk against JUCE's bytes for its exported state.
 */
#include <gtest/gtest.h>

#include "frontend/FrontendProcessor.h"
#include "frontend/ValueTreeBytes.h"

#include <limits>
#include <memory>

using namespace mivo;

namespace
{
juce::MemoryBlock juceBytes(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    tree.writeToStream(out);
    // The stream grows the block ahead of what it writes; flushing trims it to the written size,
    // without which spare bytes could enter the comparison.
    out.flush();
    return block;
}

juce::MemoryBlock ourBytes(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    ValueTreeBytes::append(tree, block);
    return block;
}

juce::ValueTree withValue(const juce::var& value)
{
    juce::ValueTree t("Values");
    t.setProperty("v", value, nullptr);
    return t;
}

// Each level above 0 gets width children, so nested(2, 2) has 1 + 2 + 4 = 7 nodes and nested(4, 3)
// has 121. Depth 0 ends the recursion with a leaf.
juce::ValueTree nested(int depth, int width)
{
    juce::ValueTree t("Level" + juce::String(depth));
    t.setProperty("Depth", depth, nullptr);
    t.setProperty("Name", "node " + juce::String(depth), nullptr);

    if (depth > 0)
        for (int i = 0; i < width; ++i)
            t.appendChild(nested(depth - 1, width), nullptr);

    return t;
}
} // namespace

TEST(ValueTreeBytes, WritesWhatJuceWritesForEveryKindOfValueAndShape)
{
    auto dynamic = new juce::DynamicObject();
    dynamic->setProperty("inner", 3);

    juce::MemoryBlock binary;
    // The length is given because the data starts with a zero byte, which would end it as a C
    // string.
    binary.append("\x00\x01\x02\xff", 4);

    juce::Array<juce::var> list { 1, "two", 3.0, juce::var() };

    // Comparing bytes rather than values lets NaN, which never equals itself, be checked too.
    const juce::var values[] = { juce::var(), juce::var::undefined(), 0, 1, -1, 255, 256, 65535, -65536,
                                 std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                                 (juce::int64) 1 << 40, (juce::int64) -5, true, false, 0.0, -0.0, 0.1,
                                 1.0e300, std::numeric_limits<double>::quiet_NaN(), "", "a", juce::String(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f" "e, \xe6\x97\xa5\xe6\x9c\xac")),
                                 juce::String::fromUTF8("\xff\xfe" "abc\xc3", 6),
                                 juce::String::repeatedString("long text ", 100), juce::var(list),
                                 juce::var(binary), juce::var(dynamic) };

    for (const auto& v : values)
    {
        const auto tree = withValue(v);
        EXPECT_EQ(ourBytes(tree), juceBytes(tree)) << v.toString();
    }

    // Many properties, many children (counts past one byte), an empty name, an invalid tree.
    juce::ValueTree wide("Wide");

    for (int i = 0; i < 300; ++i)
    {
        wide.setProperty("p" + juce::String(i), i * 7, nullptr);
        wide.appendChild(juce::ValueTree("Child").setProperty("Index", i, nullptr), nullptr);
    }

    juce::ValueTree named(juce::Identifier(juce::String(juce::CharPointer_UTF8("N\xc3\xa4me"))));
    named.setProperty(juce::Identifier(juce::String(juce::CharPointer_UTF8("Gr\xc3\xb6\xc3\x9f" "e"))), 1, nullptr);

    const juce::ValueTree shapes[] = { named, juce::ValueTree(), juce::ValueTree("Empty"), nested(4, 3), wide };

    for (const auto& tree : shapes)
        EXPECT_EQ(ourBytes(tree), juceBytes(tree)) << tree.getType().toString();
}

TEST(ValueTreeBytes, AppendsAfterWhatTheBlockHolds)
{
    const auto tree = nested(2, 2);
    // The four bytes already there must survive in front of the tree.
    juce::MemoryBlock block("head", 4);
    ValueTreeBytes::append(tree, block);

    auto expected = juce::MemoryBlock("head", 4);
    expected.append(juceBytes(tree).getData(), juceBytes(tree).getSize());
    EXPECT_EQ(block, expected);
}

TEST(ValueTreeBytes, ThePluginStateIsTheStateTreeInJucesForm)
{
    // The product as a host creates it: the effect slots and the sampler travel in the state.
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    juce::MemoryBlock chunk;
    p->getStateInformation(chunk);

    const auto state = p->exportState();
    // A missing child would count 0 here, so equal bytes cannot pass on a state without modules.
    ASSERT_TRUE(state.getChildWithName("Modules").getNumChildren() > 1);
    EXPECT_EQ(chunk, juceBytes(state));
}
