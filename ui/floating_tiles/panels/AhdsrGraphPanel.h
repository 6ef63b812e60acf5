#pragma once

#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
class AhdsrGraph;

/** "AHDSRGraph": the envelope graph of a connected module, drawn from the ring buffer its
    envelope writes its state into. */
class AhdsrGraphPanel : public PanelWithProcessorConnection
{
public:
    explicit AhdsrGraphPanel(FloatingTile* parent);

    juce::Identifier getPanelTypeId() const override { return "AHDSRGraph"; }
    juce::Identifier getProcessorTypeId() const override { return "AHDSR"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    juce::Component* createContent(int index) override;

    AhdsrGraph* getGraph() const;
};
} // namespace mivo
