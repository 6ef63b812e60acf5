#pragma once

#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/properties/ComboBoxWithModeProperty.h"
#include "dsp_network/nodes/control_logic/ValueNodes.h"

namespace scriptnode::conversion_logic
{
/** The converter's mode selector over the text "input -> output" and the node's drag handle.
    Picking a mode gives the node's input the range that mode expects. */
class dynamic::editor : public ScriptnodeExtraComponent<control::converter>,
                        private juce::ComboBox::Listener
{
public:
    editor (control::converter* c, mivo::PooledUIUpdater* updater);
    ~editor() override;

    /** The units of the input and output of a mode (empty for plain numbers). */
    static std::pair<juce::String, juce::String> getUnits (Mode m);
    /** The range the input gets for a mode. */
    static ParameterRange getRangeForMode (Mode m);
    /** "input unit -> output unit" for the converter's current mode. */
    juce::String getConversionText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ComboBoxWithModeProperty modeSelector;
    ModulationSourceBaseComponent dragger;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    NodeBase* findNode() const;

    juce::Rectangle<int> textArea;
};
} // namespace scriptnode::conversion_logic
