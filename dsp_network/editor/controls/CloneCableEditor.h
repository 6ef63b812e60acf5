#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/properties/ComboBoxWithModeProperty.h"
#include "dsp_network/nodes/control_logic/CloneValueNodes.h"

namespace scriptnode::duplilogic
{
/** The value every clone gets from the clone value node, one dot per clone from left to right,
    under the distribution's mode selector and over the node's drag handle. */
class dynamic::editor : public ScriptnodeExtraComponent<control::clone_cable>
{
public:
    editor (control::clone_cable* node, mivo::PooledUIUpdater* updater);
    ~editor() override;

    /** What the graph shows: the node's distribution, clone count, value and gamma at the last tick. */
    struct Shown
    {
        dynamic logic;
        int numClones = 0;
        double value = 0.0, gamma = 0.0;
    };

    /** The points of the clones in the area: clone i at x = left + i * width / (n - 1) (the middle
        for a single clone) and at the height of its value (0 at the bottom, 1 at the top). */
    static juce::Array<juce::Point<float>> getClonePoints (const Shown& shown, juce::Rectangle<float> area);

    const Shown& getShown() const noexcept { return shown; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The panel the values are drawn in. */
    juce::Rectangle<float> getGraphArea() const noexcept { return graphArea; }

    ComboBoxWithModeProperty modeSelector;
    ModulationSourceBaseComponent dragger;

private:
    Shown shown;
    juce::Rectangle<float> graphArea;
};
} // namespace scriptnode::duplilogic
