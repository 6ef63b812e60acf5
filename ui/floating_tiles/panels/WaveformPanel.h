#pragma once

#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
class WaveformComponent;

/** "Waveform": the oscillator waveform of a connected module that broadcasts its waveforms. */
class WaveformPanel : public PanelWithProcessorConnection
{
public:
    explicit WaveformPanel(FloatingTile* parent);

    juce::Identifier getPanelTypeId() const override { return "Waveform"; }
    juce::Identifier getProcessorTypeId() const override { return "WavetableSynth"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    juce::Component* createContent(int index) override;

    WaveformComponent* getWaveform() const;
};
} // namespace mivo
