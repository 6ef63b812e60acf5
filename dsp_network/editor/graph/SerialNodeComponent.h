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

    /** The box behind the children of a w x h container: the background, the shade under the
        header, the outline and a stripe every 10 pixels from firstStripe down, brighter towards
        the bottom. With solidStripes, stripes that lie on the plain background are filled with
        their blended colour instead of being blended (the same pixels, for a software renderer
        at scale 1). */
    static void paintBackground (juce::Graphics& g, int w, int h, int firstStripe, juce::Colour outline, bool solidStripes);
};
} // namespace scriptnode
