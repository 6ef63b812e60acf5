#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"

#include "dsp_network/network/InterpretedNode.h"

namespace scriptnode
{
DefaultParameterNodeComponent* DefaultParameterNodeComponent::create (NodeBase* node)
{
    return new DefaultParameterNodeComponent (node);
}

DefaultParameterNodeComponent::DefaultParameterNodeComponent (NodeBase* n) : NodeComponent (n)
{
    if (n != nullptr)
        parameterListener.setCallback (n->getParameterTree(), mivo::valuetree::AsyncMode::Asynchronous,
                                       [this] (juce::ValueTree, bool) { rebuildSliders(); });

    rebuildSliders();
}

void DefaultParameterNodeComponent::setExtraComponent (juce::Component* c)
{
    extraComponent.reset (c);

    if (c != nullptr)
        addAndMakeVisible (c);

    resized();
}

void DefaultParameterNodeComponent::rebuildSliders()
{
    sliders.clear();

    if (node == nullptr)
        return;

    for (int i = 0; i < node->getNumParameters(); ++i)
        addAndMakeVisible (sliders.add (new ParameterSlider (node.get(), i)));

    resized();
}

void DefaultParameterNodeComponent::resized()
{
    NodeComponent::resized();

    if (node == nullptr)
        return;

    auto area = getLocalBounds().reduced (10);
    area.removeFromTop (headerHeight);

    if (node->getEmbeddedNetwork() != nullptr)
        area.removeFromTop (24);

    if (extraComponent != nullptr)
    {
        extraComponent->setTopLeftPosition (area.getX(), area.getY());
        area.removeFromTop (extraComponent->getHeight() + 10);
    }

    const int columns = juce::jmax (1, WrapperNode::getNumColumns (sliders.size()));

    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (area.getX() + (i % columns) * 100, area.getY() + (i / columns) * 66, 100, 66);
}
} // namespace scriptnode
