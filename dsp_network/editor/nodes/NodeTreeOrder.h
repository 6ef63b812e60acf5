#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace scriptnode
{
/** The topmost ancestor of a tree (the tree itself when it has no parent). */
juce::ValueTree getRootTree (const juce::ValueTree& v);

/** The 1-based depth-first position of a tree below its root (the root is not counted); a tree
    that is not found gives the number of all trees below the root. Sorts nodes by their place in
    the network. */
int getTreeIndexInRoot (const juce::ValueTree& v);
} // namespace scriptnode
