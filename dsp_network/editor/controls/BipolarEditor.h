#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"

namespace scriptnode::control
{
/** The bipolar node's curve from its scale and gamma (dashed), with the stretch between the
    centre and the current value drawn solid, above the node's drag handle. */
class bipolar_editor : public ScriptnodeExtraComponent<pimpl::combined_parameter_base<multilogic::bipolar>>
{
public:
    using StateType = pimpl::combined_parameter_base<multilogic::bipolar>;

    bipolar_editor (StateType* state, mivo::PooledUIUpdater* updater);

    /** The curve and its highlighted part in a unit square (y down), one point per column of a
        square of the given side. */
    static std::pair<juce::Path, juce::Path> createPaths (double value, double scale, double gamma, int side);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The square the curve is drawn in (less 10 pixels on each side). */
    juce::Rectangle<float> getGraphArea() const noexcept { return graphArea; }
    juce::Path getCurvePath() const;
    juce::Path getHighlightPath() const;

    ModulationSourceBaseComponent dragger;

private:
    void rebuildPaths();
    juce::AffineTransform getPathTransform() const;

    double lastValue = 0.5, lastScale = 0.0, lastGamma = 1.0;
    /** False for an object of another node type: then only the empty panel shows. */
    bool hasState = false;
    juce::Path curvePath, highlightPath;
    juce::Rectangle<float> graphArea;
};
} // namespace scriptnode::control
