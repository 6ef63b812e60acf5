/*
 * Duplicates two connected nodes through the graph's own action and checks the resulting network
 * tree: four children, four ids, and a copied connection that points at the copy instead of the
 * original. One undo must then take both copies away.
 */
#include "GraphTestRig.h"

#include "dsp_network/connections/ConnectionSource.h"

using namespace scriptnode;
using namespace scriptnode::test;

TEST (DuplicateIds, CopiesOfNumberedNodesGetDistinctIdsAndKeepTheirConnection)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    // Both ids count up from the same base: the copies must not both be offered "n3".
    GraphRig rig (node ("container.chain", "net", { mathNode ("add", "n1", 0.5), node ("control.normaliser", "n2") }));
    rig.network->getNodeWithId ("n1")->getParameterFromIndex (0)->addConnectionFrom (createDragDescription ("n2", {}, true));
    rig.network->setEnableUndoManager (true);
    rig.open();
    rig.settle();

    // The first call passes no modifier; Shift on the second adds n2 to the selection, so that
    // both nodes are duplicated together.
    rig.network->addToSelection (rig.network->getNodeWithId ("n1"), 0);
    rig.network->addToSelection (rig.network->getNodeWithId ("n2"), DspNetwork::ShiftModifier);
    EXPECT_TRUE (DspNetworkGraph::Actions::duplicateSelection (*rig.graph));

    // A ValueTree handle shares its data with the network, so the same variable shows the child
    // count after the undo as well.
    auto children = dynamic_cast<NodeContainer*> (rig.network->getRootNode())->getNodeTree();
    ASSERT_EQ (children.getNumChildren(), 4);

    const auto addCopy = children.getChild (2), sourceCopy = children.getChild (3);
    EXPECT_EQ (addCopy[GraphIds::FactoryPath].toString(), "math.add");
    EXPECT_EQ (sourceCopy[GraphIds::FactoryPath].toString(), "control.normaliser");

    juce::StringArray ids;

    // Equal ids collapse into one entry, so a size of 4 proves that no two nodes share an id.
    for (auto c : children)
        ids.addIfNotAlreadyThere (c[GraphIds::ID].toString());

    EXPECT_EQ (ids.size(), 4) << ids.joinIntoString (",");

    // The copied source drives the copied target, as the original drives the original.
    const auto target = sourceCopy.getChildWithName (ConnectionIds::ModulationTargets).getChild (0);
    ASSERT_TRUE (target.isValid());
    EXPECT_EQ (target[GraphIds::NodeId].toString(), addCopy[GraphIds::ID].toString());
    EXPECT_NE (rig.network->getNodeWithId (addCopy[GraphIds::ID].toString()), nullptr);

    rig.network->undo();
    EXPECT_EQ (children.getNumChildren(), 2);
}
