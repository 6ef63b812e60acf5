#pragma once

#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/network/NodeBase.h"

namespace scriptnode
{
/** A small curve that illustrates a node's current settings. Subclasses only build the path;
    every pooled tick rebuilds it, stretches it into the box inset by 4 pixels and repaints, so
    the curve follows parameter changes from any source. */
class simple_visualiser : public ScriptnodeExtraComponent<NodeBase>
{
public:
    static constexpr int defaultWidth = 100;
    static constexpr int defaultHeight = 60;

    explicit simple_visualiser (mivo::PooledUIUpdater* updater);

    /** Fills the main path (and, if wanted, the dashed reference and the grid) from the node. */
    virtual void rebuildPath (juce::Path& mainPath) = 0;

    /** The node of the enclosing node box, or null. */
    NodeBase* getNode() const;
    /** The node's parameter range as stored in its tree; 0..1 without node or parameter. */
    ParameterRange getParameterRange (int index) const;
    /** The node's current parameter value; 0 without node or parameter. */
    double getParameterValue (int index) const;

    /** Rebuilds and scales the paths now (the pooled tick does the same). */
    void refresh();

    void timerCallback() override { refresh(); }
    void paint (juce::Graphics& g) override;

    const juce::Path& getMainPath() const noexcept { return mainPath; }
    const juce::Path& getDashedPath() const noexcept { return dashedPath; }
    const juce::Path& getGridPath() const noexcept { return gridPath; }

    /** Scales the path so that its bounds fill the area (x and y independently); a path
        without width or height is left as it is. */
    static void stretchInto (juce::Path& p, juce::Rectangle<float> area);

protected:
    juce::Path dashedPath, gridPath, mainPath;
    bool drawBackground = true;
    float thickness = 1.0f;
};
} // namespace scriptnode
