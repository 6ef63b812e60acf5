/*
 * Registers for selection changes while a network exists and holds it only weakly, so the
 * destructor can run after the network is gone. Each change discards the old editors and stacks
 * new ones from the top down. The free comparison function ranks nodes by walking their value
 * trees and shares no state with the component.
 */
#include "dsp_network/editor/graph/NodePropertyContent.h"

namespace scriptnode
{
NodePropertyContent::NodePropertyContent (DspNetwork* n) : network (n), viewport (juce::String())
{
    addAndMakeVisible (viewport);
    viewport.setViewedComponent (&content, false);

    if (n != nullptr)
        n->addSelectionListener (this);
}

NodePropertyContent::~NodePropertyContent()
{
    if (auto* n = network.get())
        n->removeSelectionListener (this);

    editors.clear();
}

void NodePropertyContent::resized()
{
    viewport.setBounds (getLocalBounds());
    content.setSize (juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness()), content.getHeight());
}

void NodePropertyContent::selectionChanged (const juce::Array<NodeBase::WeakPtr>& selection)
{
    editors.clear();
    int y = 0;

    for (auto& ref : selection)
    {
        auto* node = ref.get();

        if (node == nullptr)
            continue;

        auto* e = editors.add (new PropertyEditor (node, false, node->getValueTree(), {}));
        e->setTopLeftPosition (0, y);
        // Only the width is imposed; the editor keeps the height it had after construction, and
        // its bottom edge becomes the next one's top.
        e->setSize (content.getWidth(), e->getHeight());
        content.addAndMakeVisible (e);
        y = e->getBottom();
    }

    content.setSize (content.getWidth(), y);
}

namespace
{
/** The number of trees a depth-first walk from the root visits up to and including t. */
int getTreePosition (const juce::ValueTree& t)
{
    auto root = t;

    while (root.getParent().isValid())
        root = root.getParent();

    int count = 0;
    bool found = false;

    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& v)
    {
        if (found)
            return;

        // Counting before the comparison gives the root position 1. ValueTree equality means the
        // same underlying node, so identical content elsewhere does not match.
        ++count;

        if (v == t)
        {
            found = true;
            return;
        }

        for (const auto& c : v)
            walk (c);
    };

    walk (root);
    return count;
}
} // namespace

int compareNodesByTreePosition (const NodeBase::WeakPtr& a, const NodeBase::WeakPtr& b)
{
    if (a.get() == nullptr || b.get() == nullptr || a.get() == b.get())
        return 0;

    const int pa = getTreePosition (a->getValueTree());
    const int pb = getTreePosition (b->getValueTree());
    // Positions 3 and 7 give 1, which sorts a behind b.
    return pa < pb ? 1 : (pa > pb ? -1 : 0);
}
} // namespace scriptnode
