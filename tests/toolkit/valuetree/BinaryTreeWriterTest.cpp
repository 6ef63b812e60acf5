#include <gtest/gtest.h>

#include "common/TestHelpers.h"

#include "tests/common/HostileChild.h"
#include "toolkit/valuetree/BinaryTreeWriter.h"

#include <functional>

using namespace mivo::ValueTreeConverters;
using mivo::test::juceBytesOf;

namespace
{
/** Writes the tree field by field through the writer, each text value as a text and each flag
    as a flag, the way an object writes its state without a tree. */
void writeByFields(BinaryTreeWriter& writer, const juce::ValueTree& tree)
{
    writer.startNode(tree.getType(), tree.getNumProperties());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        const auto& value = tree[name];

        if (value.isString())
            writer.writeProperty(name, value.toString());
        else if (value.isBool())
            writer.writeProperty(name, (bool) value);
        else
            writer.writeProperty(name, value);
    }

    writer.writeNumChildren(tree.getNumChildren());

    for (const auto& child : tree)
        writeByFields(writer, child);
}

juce::ValueTree node(const char* type, std::initializer_list<juce::NamedValueSet::NamedValue> properties,
                     std::initializer_list<juce::ValueTree> children = {})
{
    return juce::ValueTree(type, properties, children);
}

/** Module-like trees: empty and full lists, every kind of value, texts of several bytes per
    character, a wide node and a deep one. */
std::vector<std::pair<const char*, juce::ValueTree>> treeCases()
{
    juce::MemoryBlock blob("\x01\x02\x00\x7f", 4);
    const auto emptyChain = [](const char* id) {
        return node("Processor", { { "Type", "ModulatorChain" }, { "ID", id }, { "Bypassed", false } },
                    { node("EditorStates", { { "BodyShown", "1" }, { "Visible", "1" }, { "Solo", "0" } }),
                      node("ChildProcessors", {}) });
    };

    auto wide = juce::ValueTree("Wide");

    for (int i = 0; i < 300; ++i)
        wide.setProperty("p" + juce::String(i), i % 3 == 0 ? juce::var(i * 1000) : juce::var(juce::String(i)), nullptr);

    auto deep = juce::ValueTree("Level");

    for (int i = 0; i < 40; ++i)
        deep = node("Level", { { "depth", i } }, { deep });

    auto chainWithModulators = emptyChain("Gain Modulation");
    chainWithModulators.getChildWithName("ChildProcessors")
        .appendChild(node("Processor", { { "Type", "SimpleEnvelope" }, { "ID", "Env" }, { "Bypassed", true }, { "Attack", 5.0 } }), nullptr);

    return {
        { "an empty node", juce::ValueTree("Empty") },
        { "an empty chain", emptyChain("P1 Modulation") },
        { "a chain with a modulator", chainWithModulators },
        { "every kind of value",
          node("Values", { { "int", 7 },
                           { "negative", -70000 },
                           { "double", 0.25 },
                           { "int64", (juce::int64) 1 << 40 },
                           { "yes", true },
                           { "no", false },
                           { "text", "Lead" },
                           { "empty text", "" },
                           { "several bytes", juce::String::fromUTF8("gr\xc3\xbc\xc3\x9f \xe2\x99\xab") },
                           { "void", juce::var() },
                           { "array", juce::Array<juce::var> { 1, "two", 3.0 } },
                           { "block", juce::var(blob) } }) },
        { "a wide node", wide },
        { "a deep node", deep },
        { "an effect slot with nine chains",
          node("Processor", { { "Type", "Hardcoded Master FX" }, { "ID", "FX1" }, { "Bypassed", false }, { "Network", "" } },
               { node("ChildProcessors", {},
                      { emptyChain("P1 Modulation"), emptyChain("P2 Modulation"), emptyChain("P3 Modulation"),
                        emptyChain("P4 Modulation"), emptyChain("P5 Modulation"), emptyChain("P6 Modulation"),
                        emptyChain("P7 Modulation"), emptyChain("P8 Modulation"), emptyChain("P9 Modulation") }),
                 node("RoutingMatrix", { { "NumSourceChannels", 2 }, { "Channel0", 0 }, { "Send0", -1 } }) }) },
    };
}
} // namespace

// An object that writes its state field by field must give the bytes JUCE writes for the tree of it.
TEST(BinaryTreeWriter, FieldByFieldWritesWhatJuceWritesForTheTree)
{
    for (const auto& [name, tree] : treeCases())
    {
        BinaryTreeWriter writer;
        writeByFields(writer, tree);
        EXPECT_EQ(writer.take(), juceBytesOf(tree)) << name;

        BinaryTreeWriter whole;
        whole.writeTree(tree);
        EXPECT_EQ(whole.take(), juceBytesOf(tree)) << name;
    }
}

// A node whose children a function writes (its own list left empty) gives the bytes of the tree
// with those children, wherever the node is and whatever else the tree holds around it.
TEST(BinaryTreeWriter, ChildrenWrittenByAFunctionAreTheTreesChildren)
{
    for (const auto& [name, full] : treeCases())
    {
        // Every node with children in turn: a copy of the tree with that node's children taken
        // out, and the function writing the original children.
        std::vector<juce::ValueTree> withChildren;
        std::function<void(const juce::ValueTree&)> collect = [&](const juce::ValueTree& t) {
            if (t.getNumChildren() > 0)
                withChildren.push_back(t);

            for (const auto& c : t)
                collect(c);
        };
        collect(full);

        for (size_t n = 0; n < withChildren.size(); ++n)
        {
            auto copy = full.createCopy();

            // The same node in the copy, by its path of child indexes.
            std::vector<int> path;

            for (auto t = withChildren[n]; t != full; t = t.getParent())
                path.insert(path.begin(), t.getParent().indexOf(t));

            auto target = copy;

            for (auto i : path)
                target = target.getChild(i);

            const auto original = withChildren[n];
            target.removeAllChildren(nullptr);

            int calls = 0;
            BinaryTreeWriter writer;
            writer.writeTree(copy, target, [&](BinaryTreeWriter& w) {
                ++calls;
                w.writeNumChildren(original.getNumChildren());

                for (const auto& c : original)
                    w.writeTree(c);
            });

            EXPECT_EQ(calls, 1) << name << ", node " << n;
            EXPECT_EQ(writer.take(), juceBytesOf(full)) << name << ", node " << n;
        }
    }
}

// Written to a sink in small chunks, the bytes are the same as written whole.
TEST(BinaryTreeWriter, ChunksToASinkAddUpToTheWholeBytes)
{
    for (const auto& [name, tree] : treeCases())
    {
        for (const size_t chunkSize : { size_t(1), size_t(16), size_t(2048) })
        {
            juce::MemoryOutputStream out;
            const BinaryTreeWriter::Sink sink = [&](const void* data, size_t size) { out.write(data, size); };

            BinaryTreeWriter writer(sink, chunkSize);
            writeByFields(writer, tree);
            writer.flush();

            EXPECT_EQ(out.getMemoryBlock(), juceBytesOf(tree)) << name << ", chunks of " << chunkSize;
        }
    }
}

// A writer with a small first block gives the same bytes, whether they fit in it or outgrow it.
TEST(BinaryTreeWriter, ASmallFirstBlockGivesTheSameBytes)
{
    for (const auto& [name, tree] : treeCases())
    {
        for (const size_t firstBlockSize : { size_t(0), size_t(8), size_t(128), size_t(1 << 16) })
        {
            BinaryTreeWriter writer(firstBlockSize);
            writeByFields(writer, tree);
            EXPECT_EQ(writer.take(), juceBytesOf(tree)) << name << ", first block of " << firstBlockSize;
        }
    }
}

namespace
{
/** 0 when "base64:" attributes whose byte count the text cannot carry are written as text
    properties under their whole name, as juce::ValueTree::fromXml keeps the ones it cannot decode. */
int writeClaimsTheTextCannotCarryAsText()
{
    mivo::test::limitHostileChild(size_t(768) << 20, 60);

    for (const char* text : { "-1.A", "4000000000.A", "2000000000.A", "5.AAAA" })
    {
        juce::XmlElement xml("A");
        xml.setAttribute("base64:data", text);

        BinaryTreeWriter writer;
        writer.writeTree(xml);

        if (writer.take() != juceBytesOf(juce::ValueTree("A").setProperty("base64:data", juce::String(text), nullptr)))
            return 1;
    }

    // A block the text carries is still a block.
    const juce::MemoryBlock block("abcdef", 6);
    juce::XmlElement xml("A");
    xml.setAttribute("base64:data", block.toBase64Encoding());
    BinaryTreeWriter writer;
    writer.writeTree(xml);
    return writer.take() == juceBytesOf(juce::ValueTree("A").setProperty("data", block, nullptr)) ? 0 : 3;
}
} // namespace

TEST(BinaryTreeWriterDeathTest, Base64AttributesThatClaimMoreThanTheyCarryStayText)
{
    EXPECT_EXIT(std::_Exit(writeClaimsTheTextCannotCarryAsText()), ::testing::ExitedWithCode(0), "");
}
