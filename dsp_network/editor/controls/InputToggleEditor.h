#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/nodes/control_logic/ValueNodes.h"

namespace scriptnode::control
{
/** Shows which of the two stored values the input toggle forwards, over its drag handle. */
class input_toggle_editor : public ScriptnodeExtraComponent<input_toggle>
{
public:
    input_toggle_editor (input_toggle* t, mivo::PooledUIUpdater* updater);

    /** The bars of the first and the second value in an editor of the given size. */
    static std::pair<juce::Rectangle<float>, juce::Rectangle<float>> getBarAreas (juce::Rectangle<float> area);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { repaint(); }

    ModulationSourceBaseComponent dragger;
};
} // namespace scriptnode::control
