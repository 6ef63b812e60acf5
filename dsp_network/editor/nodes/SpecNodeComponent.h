#pragma once

#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/nodes/analysis/SpecNode.h"
#include "toolkit/notifications/PooledUIUpdater.h"

namespace scriptnode::analyse
{
/** The box of the specification node: the prepared channels, rate, block size, MIDI and voice
    state as text. It follows the box's own repaints; its timer does nothing. */
class SpecNode::Comp : public NodeComponent,
                       public mivo::PooledUIUpdater::SimpleTimer
{
public:
    Comp (SpecNode* n, mivo::PooledUIUpdater* updater);
    ~Comp() override { stop(); }

    /** The labels and values the box writes for a node's last specification. */
    static juce::AttributedString createText (const SpecNode& n);
    /** The rate as written: whole hertz, halves to the even neighbour. */
    static juce::String formatSampleRate (double sampleRate);

    void paint (juce::Graphics& g) override;
    void timerCallback() override {}
};
} // namespace scriptnode::analyse
