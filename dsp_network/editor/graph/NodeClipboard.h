#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace scriptnode
{
class DspNetwork;
class NodeBase;

/** The text form in which the graph editor puts node trees on the system clipboard: the marker
    "ScriptNode" followed by the base-64 text of the compressed tree.

    The clipboard is outside input (any program may have written it), so reading it is bounded:
    the text length, the decoded size, the nesting depth and the number of trees are checked
    before anything is built from it. */
class NodeClipboard
{
public:
    static constexpr const char* marker = "ScriptNode";
    /** Longer clipboard texts are not looked at. */
    static constexpr int maxTextLength = 8 * 1024 * 1024;
    /** The most trees (nodes, parameters, connections...) a pasted node may hold. */
    static constexpr int maxTrees = 20000;

    /** The marker and the base-64 text of the tree. */
    static juce::String toText (const juce::ValueTree& nodeTree);
    /** The node tree after the first marker; invalid when there is none, the text does not
        decode, or the tree is no "Node", nests too deep or holds too many trees. */
    static juce::ValueTree fromText (const juce::String& text);
    /** True when the tree is a "Node" within the depth and size limits. */
    static bool isAcceptableNodeTree (const juce::ValueTree& tree);

    /** Writes the node's tree to the system clipboard; false for null. */
    static bool copyNode (const NodeBase* n);
    /** The node tree on the system clipboard, checked as fromText does. */
    static juce::ValueTree readClipboard();

    /** Builds the tree's nodes in the network under fresh ids where its ids are taken, inserts
        the new node into the container at the index (-1: the end) through the undo manager and
        selects it alone. Null when the container is gone or the tree cannot be built. */
    static NodeBase* insertTree (DspNetwork& network, NodeBase* container, const juce::ValueTree& tree, int index);
};
} // namespace scriptnode
