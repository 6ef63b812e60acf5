#pragma once

#include "dsp_network/core/DynamicParameter.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/nodes/midi/MidiNodes.h"

namespace scriptnode::control
{
/** The MIDI controller node's last value as a bar that lights up when the value moves and fades
    back while it stands, above the node's drag handle. On its first refresh it tells the network
    whether the node sits where it hears MIDI. */
class midi_cc_editor : public ScriptnodeExtraComponent<midi_cc<parameter::dynamic_base_holder>>
{
public:
    using NodeType = midi_cc<parameter::dynamic_base_holder>;

    static constexpr float restingAlpha = 0.5f;

    midi_cc_editor (NodeType* node, mivo::PooledUIUpdater* updater);
    ~midi_cc_editor() override;

    float getAlpha() const noexcept { return alpha; }
    double getShownValue() const noexcept { return lastValue; }
    /** Whether the shown value ever changed since the editor was built. */
    bool hasChanged() const noexcept { return changed; }
    /** Whether the first refresh inside the node's box has checked for a MIDI chain. */
    bool hasCheckedMidiChain() const noexcept { return chainChecked; }
    /** The area of the bar (above the drag handle). */
    juce::Rectangle<float> getBarArea() const;
    /** The filled part of the bar for a value in a bar area. */
    static juce::Rectangle<float> getValueArea (juce::Rectangle<float> barArea, double value);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ModulationSourceBaseComponent dragger;

private:
    void checkMidiChain();

    float alpha = restingAlpha;
    double lastValue = 0.0;
    bool changed = false;
    bool chainChecked = false;
};
} // namespace scriptnode::control
