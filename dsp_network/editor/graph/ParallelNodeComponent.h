#pragma once

#include "dsp_network/editor/graph/ContainerComponent.h"

namespace scriptnode
{
/** A container whose children stand side by side: split and multi-channel containers, and
    serial containers shown horizontally. */
class ParallelNodeComponent : public ContainerComponent
{
public:
    explicit ParallelNodeComponent (NodeBase* node) : ContainerComponent (node) {}

    float getSignalArrowSize() const override { return 6.0f; }
    int getInsertIndexAt (juce::Point<int> p) const override;
    juce::Rectangle<int> getInsertMarkerBounds (int index) const override;

    void resized() override;
    void paint (juce::Graphics& g) override;
};
} // namespace scriptnode
