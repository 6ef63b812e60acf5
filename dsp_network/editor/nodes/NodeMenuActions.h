#pragma once

#include <juce_core/juce_core.h>

namespace scriptnode
{
class NodeBase;
class NodeComponent;

/** What the ids of the node menus do to the node of a box: copy it as a snippet, save a
    screenshot of its box, edit its properties, wrap it into a container or surround it with a
    pair of nodes. Every change goes through the network's undo manager. */
class NodeMenuActions
{
public:
    enum Ids
    {
        exportCustomClass = 1,
        exportProjectClass = 2,
        exportSnippet = 3,
        createScreenshot = 4,
        editProperties = 5,
        firstWrapId = 9,
        lastWrapId = 18,
        surroundWithFeedback = 19,
        surroundWithMidSide = 20
    };

    /** Performs the id on the box's node; false when the id does nothing here or fails. */
    static bool perform (NodeComponent& box, int id);

    /** Inserts a node of the first path before and one of the second path after the node, in
        its container; answers the two new nodes (null on failure). */
    static std::pair<NodeBase*, NodeBase*> surround (NodeBase& n, const juce::String& before, const juce::String& after);
};
} // namespace scriptnode
