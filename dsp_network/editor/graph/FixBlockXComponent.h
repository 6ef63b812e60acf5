/*
 * Holds a single mode combo box for the container's BlockSize property, filled once in the
 * constructor and kept centred at 128 by 32 pixels, which leaves ten pixels on either side at the
 * initial width.
 */
#pragma once

#include "dsp_network/editor/properties/ComboBoxWithModeProperty.h"

namespace scriptnode
{
/** Chooses the block size of the dynamic fixed-block container. */
class FixBlockXComponent : public juce::Component
{
public:
    explicit FixBlockXComponent (NodeBase* container)
    {
        blockSize.initModes ({ "8", "16", "32", "64", "128", "256" }, container);
        addAndMakeVisible (blockSize);
        setSize (148, 32);
    }

    void resized() override { blockSize.setBounds (getLocalBounds().withSizeKeepingCentre (128, 32)); }

    ComboBoxWithModeProperty blockSize { "64", GraphIds::BlockSize };
};
} // namespace scriptnode
