#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/editor/properties/ComboBoxWithModeProperty.h"
#include "dsp_network/nodes/logic/SelectableLogic.h"

namespace scriptnode::smoothers
{
/** The smoother's kind selector over its drag handle, with a light that shows whether the
    smoother moved since the last refresh. */
class dynamic_base::editor : public ScriptnodeExtraComponent<dynamic_base>
{
public:
    static constexpr juce::uint32 activeColour = 0xff90ffb1;
    static constexpr juce::uint32 idleColour = 0xff808080;

    editor (dynamic_base* smoother, mivo::PooledUIUpdater* updater);
    ~editor() override;

    /** The light's circle: the square right of the drag handle, 5 pixels in on each side. */
    juce::Rectangle<float> getLedArea() const;
    juce::Colour getLedColour() const noexcept { return ledColour; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ComboBoxWithModeProperty modeSelector;
    ModulationSourceBaseComponent dragger;

private:
    juce::Colour ledColour { idleColour };
};
} // namespace scriptnode::smoothers
