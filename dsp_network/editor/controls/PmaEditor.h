#pragma once

#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/nodes/control_logic/MultiLogic.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"

namespace scriptnode::control
{
/** The dial of the multiply-add nodes: value, scaled value, added range and output as concentric
    arcs; the dial itself is the node's drag handle. */
template <typename T>
class pma_editor : public ModulationSourceBaseComponent
{
public:
    using StateType = pimpl::combined_parameter_base<T>;

    /** Normalised positions of the arcs: F the scaled value, G the output, V the plain value. */
    struct Dial
    {
        double scaled = 0.0, output = 0.0, value = 0.0;
    };

    pma_editor (StateType* s, mivo::PooledUIUpdater* updater);
    ~pma_editor() override { stop(); }

    /** The angle of a normalised position, 0 at twelve o'clock. */
    static float getAngle (double normalised) { return (float) juce::jlimit (-2.5, 2.5, 5.0 * normalised - 2.5); }
    static Dial computeDial (const T& data, const ParameterRange& range);
    /** The start, middle and end of the range with decimals from its interval. */
    static juce::StringArray createLabels (const ParameterRange& range);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { repaint(); }

    StateType* getState() const { return state.get(); }
    /** The range of the node's "Value" as its tree stores it (0..1 without node). */
    ParameterRange getValueRange() const;

private:
    juce::WeakReference<StateType> state;
    juce::Path icon;
};

/** The dial of either multiply-add node type, or null for another object. */
juce::Component* createPmaEditor (void* object, mivo::PooledUIUpdater* updater);
} // namespace scriptnode::control
