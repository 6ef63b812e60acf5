#pragma once

#include "dsp_network/editor/properties/PropertyEditor.h"
#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
/** A scrolling list of the property editors of the selected nodes, rebuilt on every selection change. */
class NodePropertyContent : public juce::Component,
                            public DspNetwork::SelectionListener
{
public:
    explicit NodePropertyContent (DspNetwork* network);
    ~NodePropertyContent() override;

    void resized() override;
    void selectionChanged (const juce::Array<NodeBase::WeakPtr>& selection) override;

    int getNumEditors() const { return editors.size(); }
    PropertyEditor* getEditor (int index) const { return editors[index]; }
    const juce::Component& getContent() const noexcept { return content; }

private:
    juce::WeakReference<DspNetwork> network;
    juce::Component content;
    juce::Viewport viewport;
    juce::OwnedArray<PropertyEditor> editors;
};

/** Orders two nodes by the place of their trees in a depth-first walk of the network tree:
    1 when a stands before b, -1 when after, 0 for the same or a missing node. Sorting a selection
    with it runs from the node that stands last to the one that stands first. */
int compareNodesByTreePosition (const NodeBase::WeakPtr& a, const NodeBase::WeakPtr& b);
} // namespace scriptnode
