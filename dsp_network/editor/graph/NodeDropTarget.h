#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
class NodeComponent;

/** What a container offers the graph while a node box is dragged over it. */
class NodeDropTarget
{
public:
    virtual ~NodeDropTarget() = default;

    /** Shows the insert marker at the point (local coordinates); (0, 0) clears every marker below. */
    virtual void updateInsertMarker (juce::Point<int> position) = 0;
    /** Takes the box out of the container (the caller takes it over) and leaves a placeholder. */
    virtual void replaceWithPlaceholder (NodeComponent* child) = 0;
    /** Moves or copies the dragged node into the container at the marker. */
    virtual void acceptDroppedNode (NodeComponent* dragged, bool copyNode) = 0;
    virtual void clearInsertMarkers() = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeDropTarget)
};
} // namespace scriptnode
