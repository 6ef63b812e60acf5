#include "dsp_network/editor/nodes/NodeTreeOrder.h"

#include <gtest/gtest.h>

using namespace scriptnode;

TEST (NodeTreeOrder, PositionsCountEveryTreeBelowTheRootDepthFirst)
{
    // root: a (a1, a2 (a21)), b
    juce::ValueTree root ("Root"), a ("A"), a1 ("A1"), a2 ("A2"), a21 ("A21"), b ("B");
    a2.appendChild (a21, nullptr);
    a.appendChild (a1, nullptr);
    a.appendChild (a2, nullptr);
    root.appendChild (a, nullptr);
    root.appendChild (b, nullptr);

    const std::pair<juce::ValueTree, int> cases[] = { { a, 1 }, { a1, 2 }, { a2, 3 }, { a21, 4 }, { b, 5 } };

    for (auto& [tree, index] : cases)
    {
        EXPECT_EQ (getTreeIndexInRoot (tree), index) << tree.getType().toString();
        EXPECT_EQ (getRootTree (tree), root);
    }

    // The root itself is not below itself: every tree is counted.
    EXPECT_EQ (getTreeIndexInRoot (root), 5);
    EXPECT_EQ (getRootTree (root), root);

    // A lone tree has nothing below it.
    juce::ValueTree lone ("Lone");
    EXPECT_EQ (getTreeIndexInRoot (lone), 0);
    EXPECT_EQ (getRootTree (lone), lone);
}
