/*
 * Checks how ContainerHelpers divides a scratch buffer into channel pointers and how it collects
 * nodes by type from the signal path.
 */
#include "ContainerTestRig.h"
#include "dsp_network/containers/ContainerHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST (ContainerHelpers, ChannelViewsSplitABufferEvenly)
{
    ScratchBuffer b;
    b.data.reset (new float[2048]());
    b.capacity = 2048;

    // A length of -1 divides the whole capacity: 2048 / 4 = 512 samples per channel.
    auto four = ContainerHelpers::toChannelPointers<4> (b, -1);

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (four[(size_t) k], b.data.get() + 512 * k);

    auto two = ContainerHelpers::toChannelPointers<2> (b, 100);
    EXPECT_EQ (two[1], b.data.get() + 100);

    // A length that does not fit gives no pointers at all.
    auto tooLong = ContainerHelpers::toChannelPointers<16> (b, 256);
    EXPECT_EQ (tooLong[0], nullptr);
}

TEST (ContainerHelpers, NodeListsHoldOnlyTheSignalPath)
{
    ContainerRig rig (node ("container.chain", "net", { node ("container.split", "box", { mathNode ("mul", "a", 1.0) }) }));
    // Created in the network but not added to a container's tree, so it is left out of the counts:
    // net and box are the 2 containers, and "a" makes 3 nodes.
    auto* removed = rig.network->create ("math.add", "loose");
    ASSERT_NE (removed, nullptr);

    auto containers = ContainerHelpers::getNodesInSignalPathOfType<NodeContainer> (*rig.network);
    auto all = ContainerHelpers::getNodesInSignalPathOfType<NodeBase> (*rig.network);

    EXPECT_EQ (containers.size(), 2);
    EXPECT_EQ (all.size(), 3);

    for (auto& n : all)
        EXPECT_NE (n.get(), removed);
}
