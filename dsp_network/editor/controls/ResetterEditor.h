#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/nodes/control_logic/ValueNodes.h"

namespace scriptnode::control
{
/** Flashes a dot whenever the resetter sends its impulse; the whole editor is the drag handle. */
class resetter_editor : public ScriptnodeExtraComponent<resetter>
{
public:
    resetter_editor (resetter* r, mivo::PooledUIUpdater* updater);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    float getFlashAlpha() const noexcept { return flashAlpha; }
    juce::Rectangle<float> getCircleArea() const noexcept { return circleArea; }

private:
    int lastCounter = 0;
    float flashAlpha = 0.0f;
    juce::Rectangle<float> circleArea;

public:
    ModulationSourceBaseComponent dragger;
};
} // namespace scriptnode::control
