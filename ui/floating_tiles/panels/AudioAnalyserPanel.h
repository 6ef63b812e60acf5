#pragma once

#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
/** "AudioAnalyser": one display of a connected analyser effect, chosen by "Index": 0 the
    goniometer, 1 the oscilloscope, 2 the spectrum. */
class AudioAnalyserPanel : public PanelWithProcessorConnection
{
public:
    explicit AudioAnalyserPanel(FloatingTile* parent);

    juce::Identifier getPanelTypeId() const override { return "AudioAnalyser"; }
    juce::Identifier getProcessorTypeId() const override { return "Analyser"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    void listIndexes(juce::StringArray& indexList) override;
    bool usesIndex() const override { return true; }
    juce::Component* createContent(int index) override;
};
} // namespace mivo
