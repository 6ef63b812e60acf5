/*
 * Checks the registry that lists node ids under flag names, the base class that enters its id
 * there on construction, and the identifier type that splits text at double colons. The registry
 * is reached through static calls, so its entries are shared between tests, and the ids and flag
 * names used here are distinct for that reason.
 */
#include "dsp_network/core/NamespacedIdentifier.h"
#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/NodeFlagRegistry.h"

#include <gtest/gtest.h>

using namespace scriptnode;

TEST(NodeFlagRegistryTest, NodeIdsAreListedOncePerFlag)
{
    NodeFlagRegistry::addNodeId("flag_test_node", "TestFlag");
    NodeFlagRegistry::addNodeId("flag_test_node", "TestFlag");
    NodeFlagRegistry::addNodeId("other_test_node", "TestFlag");

    const auto ids = NodeFlagRegistry::getNodeIds("TestFlag");
    // Three additions leave two ids, since the repeated one is dropped; the assert stops the test
    // before ids[0] is read from a list of the wrong size.
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0], juce::Identifier("flag_test_node"));
    EXPECT_TRUE(NodeFlagRegistry::hasFlag("flag_test_node", "TestFlag"));
    EXPECT_FALSE(NodeFlagRegistry::hasFlag("flag_test_node", "OtherFlag"));
    EXPECT_TRUE(NodeFlagRegistry::getNodeIds("NeverUsedFlag").isEmpty());
}

TEST(NodeFlagRegistryTest, PolyphonicBaseRegistersItsId)
{
    polyphonic_base a("poly_base_test");
    polyphonic_base b("poly_base_test");
    EXPECT_EQ(a.getNodeId(), juce::Identifier("poly_base_test"));
    EXPECT_TRUE(NodeFlagRegistry::hasFlag("poly_base_test", NodeFlagRegistry::Flags::IsPolyphonic));

    // hasFlag cannot reveal a duplicate, so the entries are counted: two objects with one id must
    // give 1.
    int count = 0;

    for (const auto& id : NodeFlagRegistry::getNodeIds(NodeFlagRegistry::Flags::IsPolyphonic))
        count += id == juce::Identifier("poly_base_test") ? 1 : 0;

    EXPECT_EQ(count, 1);
}

TEST(NodeFlagRegistryTest, NamespacedIdentifiersSplitAtDoubleColons)
{
    const auto n = NamespacedIdentifier::fromString("container::chain");
    ASSERT_EQ(n.getNamespaces().size(), 1);
    EXPECT_EQ(n.getNamespaces()[0], juce::Identifier("container"));
    EXPECT_EQ(n.getIdentifier(), juce::Identifier("chain"));
    EXPECT_EQ(n.toString(), "container::chain");

    const auto deep = NamespacedIdentifier::fromString("a::b::c");
    EXPECT_EQ(deep.getNamespaces().size(), 2);
    EXPECT_NE(deep, n);

    // Changing the copy replaces just the last part, so container stays in front of split.
    auto renamed = n;
    renamed.setId("split");
    EXPECT_EQ(renamed.toString(), "container::split");
    EXPECT_EQ(NamespacedIdentifier::fromString("container::split"), renamed);

    EXPECT_FALSE(NamespacedIdentifier::fromString("").isValid());
}
