#pragma once

#include "dsp_network/editor/nodes/NodeComponent.h"

namespace scriptnode
{
/** The slot a dragged node leaves in its container: an opaque box with a disabled header. */
class DeactivatedComponent : public NodeComponent
{
public:
    explicit DeactivatedComponent (NodeBase* n) : NodeComponent (n)
    {
        header.setEnabled (false);
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff555555));
        g.setColour (juce::Colour (0xff888888));
        g.drawRect (getLocalBounds(), 1);
    }
};
} // namespace scriptnode
