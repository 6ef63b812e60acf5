#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"

#include <cmath>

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
    extraHeight = c != nullptr ? c->getHeight() : 0;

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
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    area.removeFromTop (juce::jmin (area.getHeight(), (int) headerHeight));

    if (node->getEmbeddedNetwork() != nullptr)
        area.removeFromTop (juce::jmin (area.getHeight(), 24));

    const int w = area.getWidth();

    if (extraComponent != nullptr)
    {
        // The editor keeps its own width; its height is cut to the room but comes back when the
        // box grows again.
        extraComponent->setBounds (10, area.getY(), extraComponent->getWidth(), juce::jmin (extraHeight, area.getHeight()));
        area.removeFromTop (extraComponent->getHeight());
        area.removeFromTop (juce::jmin (area.getHeight(), 10));
    }

    const int numSliders = sliders.size();
    int columns = juce::jlimit (1, juce::jmax (1, numSliders), w / 100);

    // Two rows fit: split the knobs evenly instead of one long row and a short one.
    if (juce::jmax (1, area.getHeight() / 50) == 2)
        columns = juce::jmax (1, (int) std::ceil (numSliders * 0.5));

    const int margin = (w - columns * 100) / 2;
    int index = 0;

    for (int row = 0; index < numSliders; ++row)
    {
        auto rowArea = area.removeFromTop (juce::jmin (66, area.getHeight()));
        rowArea = rowArea.withX (10 + margin).withRight (area.getRight() - margin);

        // Uneven counts stagger every second row by half a cell, so it holds one knob less.
        if (row % 2 == 1 && numSliders % columns != 0)
            rowArea.removeFromLeft (50);

        for (int inRow = 0; index < numSliders; ++inRow)
        {
            if (rowArea.getWidth() < 100 && inRow > 0)
                break;

            sliders[index++]->setBounds (rowArea.removeFromLeft (juce::jmin (100, rowArea.getWidth())));
        }
    }
}
} // namespace scriptnode
