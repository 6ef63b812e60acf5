#pragma once

#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "dsp_network/nodes/control/TempoNodes.h"

namespace scriptnode::control
{
/** Shows the duration the tempo node sends and blinks once per duration; drags like a handle. */
class TempoDisplay : public ModulationSourceBaseComponent
{
public:
    TempoDisplay (tempo_sync_base* node, mivo::PooledUIUpdater* updater);
    ~TempoDisplay() override { stop(); }

    /** The duration as the display writes it: truncated to whole milliseconds. */
    static juce::String getTimeText (double ms);
    static juce::Path createTempoIcon();

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    double getLastTime() const noexcept { return lastTime; }
    bool isBlinkOn() const noexcept { return blink; }

private:
    double lastTime = 0.0;
    bool blink = false;
    juce::uint32 lastToggle = 0;
    juce::WeakReference<tempo_sync_base> tempoNode;
    juce::Path icon;
};
} // namespace scriptnode::control
