#pragma once

#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
class Plotter;

/** "Plotter": the scrolling plot of a connected time-variant or envelope modulator. */
class PlotterPanel : public PanelWithProcessorConnection
{
public:
    explicit PlotterPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent) {}

    juce::Identifier getPanelTypeId() const override { return "Plotter"; }
    juce::Identifier getProcessorTypeId() const override { return "LFO"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    juce::Component* createContent(int index) override;

    Plotter* getPlotter() const;
};
} // namespace mivo
