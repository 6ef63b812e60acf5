/*
 * Finds the root of a tree and the tree's place in a depth-first walk from that root.
 */
#include "dsp_network/editor/nodes/NodeTreeOrder.h"

#include <functional>

namespace scriptnode
{
juce::ValueTree getRootTree (const juce::ValueTree& v)
{
    auto t = v;

    while (t.getParent().isValid())
        t = t.getParent();

    return t;
}

int getTreeIndexInRoot (const juce::ValueTree& v)
{
    int index = 0;

    std::function<bool (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& parent)
    {
        for (const auto& child : parent)
        {
            // Counted before the comparison, so the walk stops on the tree's own number. If the
            // first child holds one grandchild, the grandchild gives 2 and the second child 3.
            ++index;

            if (child == v || walk (child))
                return true;
        }

        return false;
    };

    walk (getRootTree (v));
    return index;
}
} // namespace scriptnode
