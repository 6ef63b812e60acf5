#pragma once

#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/network/NodeBase.h"

namespace scriptnode
{
/** The base of the small curve displays of effect and math nodes: on every pooled tick a derived
    display rebuilds its curve from the node's parameters, and the base fits the curves into the
    box (inset by 4) and paints them in the colour of the node's header. */
class simple_visualiser : public ScriptnodeExtraComponent<NodeBase>
{
public:
    explicit simple_visualiser (mivo::PooledUIUpdater* updater);

    /** Fills the main curve; the dashed and grid paths may be filled too. */
    virtual void rebuildPath (juce::Path& mainPath) = 0;

    /** The node of the enclosing box, or null. */
    NodeBase* getNode() const;
    /** The range and value of the node's parameter; 0..1 and 0 without a node or parameter. */
    ParameterRange getParameterRange (int index) const;
    double getParameterValue (int index) const;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** Filled after being turned into a dashed outline. */
    juce::Path dashedPath;
    /** Hairlines. */
    juce::Path gridPath;
    /** Stroked with the thickness. */
    juce::Path mainPath;
    bool drawBackground = true;
    float thickness = 1.0f;
};
} // namespace scriptnode
