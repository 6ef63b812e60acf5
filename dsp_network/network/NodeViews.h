#pragma once

#include <juce_graphics/juce_graphics.h>

namespace scriptnode
{
class NodeComponent;

/** How the graph editor shows the nodes of one class: the interface library, which makes the
    components, fills these when it loads. With the engine alone a node has no component and
    no extra view. */
template <typename NodeType>
struct NodeView
{
    /** Makes the node's component (owned by the caller). */
    static inline NodeComponent* (*create) (NodeType&) = nullptr;

    /** The area the node's extra view takes below its knobs. */
    static inline juce::Rectangle<int> (*extraBounds) (const NodeType&) = nullptr;

    static NodeComponent* createFor (NodeType& n) { return create != nullptr ? create (n) : nullptr; }

    static juce::Rectangle<int> getExtraBounds (const NodeType& n)
    {
        return extraBounds != nullptr ? extraBounds (n) : juce::Rectangle<int>();
    }
};
} // namespace scriptnode
