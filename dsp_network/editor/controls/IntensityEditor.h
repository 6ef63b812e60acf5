#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"

namespace scriptnode::control
{
/** The intensity node's transfer curve (dashed) with the part up to the current input (solid),
    above the node's drag handle. */
class intensity_editor : public ScriptnodeExtraComponent<pimpl::combined_parameter_base<multilogic::intensity>>
{
public:
    using StateType = pimpl::combined_parameter_base<multilogic::intensity>;

    intensity_editor (StateType* state, mivo::PooledUIUpdater* updater);

    /** The transfer and the value curve in a unit square, y down. */
    static std::pair<juce::Path, juce::Path> createPaths (double intensity, double value);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The panel; the curves fill it less 10 pixels on each side. */
    juce::Rectangle<float> getGraphArea() const noexcept { return graphArea; }
    /** The curves as painted, in the editor's coordinates. */
    juce::Path getTransferPath() const;
    juce::Path getValuePath() const;

    ModulationSourceBaseComponent dragger;

private:
    juce::AffineTransform getPathTransform() const;

    double lastIntensity = std::numeric_limits<double>::quiet_NaN();
    double lastValue = std::numeric_limits<double>::quiet_NaN();
    juce::Path transferPath, valuePath;
    juce::Rectangle<float> graphArea;
};
} // namespace scriptnode::control
