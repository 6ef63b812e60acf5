#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"

namespace scriptnode::control
{
/** The logic_op node as a small gate: two input lamps with the operator between them and an
    output lamp on the node's drag handle; a lamp is lit while its signal is true. */
class logic_op_editor : public ScriptnodeExtraComponent<pimpl::combined_parameter_base<multilogic::logic_op>>
{
public:
    using StateType = pimpl::combined_parameter_base<multilogic::logic_op>;

    /** Where the parts of an editor of the given size go. */
    struct Layout
    {
        juce::Rectangle<float> left, right, output, panel, operatorText;
        juce::Rectangle<int> handle;
    };

    logic_op_editor (StateType* state, mivo::PooledUIUpdater* updater);

    static Layout getLayout (int width, int height);
    /** "AND", "OR" or "XOR". */
    static juce::String getOperatorName (int op);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The state last shown, and what the node sends for it. */
    const multilogic::logic_op& getShownState() const noexcept { return shown; }
    bool isOutputOn() const;

    ModulationSourceBaseComponent dragger;

private:
    multilogic::logic_op shown;
};
} // namespace scriptnode::control
