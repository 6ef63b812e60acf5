#pragma once

#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"
#include "ui/widgets/Plotter.h"

namespace mivo
{
class Modulation;

/** "Plotter": the scrolling plot of a connected time-variant or envelope modulator, which feeds
    it its values from the audio thread while the plot exists. */
class PlotterPanel : public PanelWithProcessorConnection
{
public:
    /** A plot attached to a modulation: attaching and detaching happen under the processing lock,
        so the audio thread never writes into a plot that is being deleted. */
    class AttachedPlotter : public Plotter
    {
    public:
        AttachedPlotter(MainController* mc, Processor* modulator);
        ~AttachedPlotter() override;

        Modulation* getModulation() const;

    private:
        void attach(bool shouldAttach);

        MainController* mc;
        juce::WeakReference<Processor> modulator;
    };

    explicit PlotterPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent) {}

    juce::Identifier getPanelTypeId() const override { return "Plotter"; }
    juce::Identifier getProcessorTypeId() const override { return "LFO"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    juce::Component* createContent(int index) override;

    Plotter* getPlotter() const;
};
} // namespace mivo
