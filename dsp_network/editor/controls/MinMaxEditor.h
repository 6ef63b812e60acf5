#pragma once

#include "dsp_network/core/RangePresets.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"
#include "ui/widgets/ScriptnodeComboBoxLookAndFeel.h"

namespace scriptnode
{
class NodeBase;

namespace control
{
/** The minmax node's output range as a curve (dashed) with the part up to the current input
    (solid) and its bounds as text; a list of range presets below sets the node's range at once. */
class minmax_editor : public ScriptnodeExtraComponent<pimpl::combined_parameter_base<multilogic::minmax>>,
                      private juce::ComboBox::Listener
{
public:
    using StateType = pimpl::combined_parameter_base<multilogic::minmax>;

    minmax_editor (StateType* state, mivo::PooledUIUpdater* updater);
    ~minmax_editor() override;

    /** The text over the curve: "[start - end]". */
    static juce::String getRangeText (const ParameterRange& range);

    /** Writes the named preset into the node's parameters (false when there is no such preset
        or no node). */
    bool applyPreset (const juce::String& name);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    juce::Rectangle<float> getGraphArea() const noexcept { return graphArea; }
    const juce::Path& getFullPath() const noexcept { return fullPath; }
    const juce::Path& getValuePath() const noexcept { return valuePath; }
    /** The state the curves were last built from. */
    const multilogic::minmax& getShownState() const noexcept { return shown; }

    juce::ComboBox rangePresets;
    ModulationSourceBaseComponent dragger;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void rebuildPaths();
    NodeBase* findNode() const;

    mivo::ScriptnodeComboBoxLookAndFeel comboLaf;
    RangePresets presets;
    multilogic::minmax shown;
    /** Set once the state was read: an object of another node type shows only the empty panel. */
    bool hasState = false;
    juce::Path fullPath, valuePath;
    juce::Rectangle<float> graphArea;
};
} // namespace control
} // namespace scriptnode
