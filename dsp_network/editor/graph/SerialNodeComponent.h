#pragma once

#include "dsp_network/editor/graph/ContainerComponent.h"

namespace scriptnode
{
/** A container whose children stand below each other, centred, with the signal running down. */
class SerialNodeComponent : public ContainerComponent
{
public:
    explicit SerialNodeComponent (NodeBase* node) : ContainerComponent (node) {}

    float getSignalArrowSize() const override { return 4.0f; }
    int getInsertIndexAt (juce::Point<int> p) const override;
    juce::Rectangle<int> getInsertMarkerBounds (int index) const override;

    void resized() override;
    void paint (juce::Graphics& g) override;
};
} // namespace scriptnode
