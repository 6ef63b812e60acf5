#pragma once

#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/routing/SlotBaseEditor.h"

namespace scriptnode::routing
{
/** The editor of the global cable node: the cable, a meter of its value and the handle that
    drags a modulation connection out of the node. The node's knob shows only while nothing is
    connected to the node's output. */
class GlobalCableNode::Editor : public SlotBaseEditor<GlobalCableNode>
{
public:
    Editor (GlobalCableNode* node, mivo::PooledUIUpdater* updater);

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    ModulationSourceBaseComponent dragHandle;
};
} // namespace scriptnode::routing
