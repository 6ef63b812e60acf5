#pragma once

#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"

namespace scriptnode::control
{
/** Shows whether the host plays ("Start") or stands ("Stop") next to the node's drag handle. */
class TransportDisplay : public juce::Component,
                         public mivo::PooledUIUpdater::SimpleTimer
{
public:
    explicit TransportDisplay (mivo::PooledUIUpdater* updater);
    ~TransportDisplay() override { stop(); }

    /** The "Start" (a triangle) and "Stop" (a square) icons; any other name gives an empty path. */
    static juce::Path createTransportPath (const juce::String& name);
    juce::String getIconName() const { return playing ? "Start" : "Stop"; }
    bool isPlaying() const noexcept { return playing; }
    juce::Rectangle<float> getIconArea() const noexcept { return iconArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    bool playing = false;

public:
    ModulationSourceBaseComponent dragger;

private:
    juce::Rectangle<float> iconArea;
};
} // namespace scriptnode::control
