/*
 * Counts the listeners of the network's error broadcaster before, during and after the life of a
 * graph, and sends errors by hand to see whether the graph reacts.
 */
#include "GraphTestRig.h"

#include "dsp_network/network/NodeErrors.h"

using namespace scriptnode;
using namespace scriptnode::test;

TEST (GraphListeners, TheGraphFollowsNodeErrorsOnlyWhileItExists)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { mathNode ("add", "a", 0.0) }));
    auto& broadcaster = rig.network->getExceptionHandler().errorBroadcaster;
    const int before = broadcaster.getNumListeners();

    rig.open();
    rig.settle();
    EXPECT_EQ (broadcaster.getNumListeners(), before + 1);

    // An error resizes the graph to its root.
    rig.graph->setSize (10, 10);
    // The graph was just forced to 10 by 10, so a greater width shows that the error made it
    // resize.
    broadcaster.sendMessage (juce::sendNotificationSync, rig.network->getNodeWithId ("a"), Error { Error::ChannelMismatch, 2, 1 });
    rig.settle();
    EXPECT_GT (rig.graph->getWidth(), 10);

    // Gone with its viewport: nothing is called any more.
    rig.window.viewport = nullptr;
    // The viewport has deleted the graph, so the rig's plain pointer would dangle.
    rig.graph = nullptr;
    EXPECT_EQ (broadcaster.getNumListeners(), before);
    broadcaster.sendMessage (juce::sendNotificationSync, rig.network->getNodeWithId ("a"), Error { Error::ChannelMismatch, 2, 1 });
    rig.settle();
}
