/*
 * Declares a panel that shows one module's filter curve and carries two properties on top of the
 * base class's. It is both a change listener and a timer, because some modules announce changes
 * and others have to be polled.
 */
#pragma once

#include "toolkit/notifications/SafeChangeBroadcaster.h"
#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
class CurveEq;
class FilterGraph;

/** "FilterDisplay": the response curve of a connected equaliser (all its bands, following its
    change messages) or filter effect (polled every 30 ms), or of a module's filter data. */
class FilterGraphPanel : public PanelWithProcessorConnection,
                         public SafeChangeListener,
                         public juce::Timer
{
public:
    enum SpecialPanelIds
    {
        // Continues the base class's numbering, so the switches over property ids can pass any id
        // they don't know to the base class.
        ShowLines = PanelWithProcessorConnection::numSpecialPanelIds,
        GainRange,
        numSpecialPanelIds
    };

    explicit FilterGraphPanel(FloatingTile* parent);
    ~FilterGraphPanel() override;

    juce::Identifier getPanelTypeId() const override { return "FilterDisplay"; }
    juce::Identifier getProcessorTypeId() const override { return "PolyphonicFilter"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    juce::Component* createContent(int index) override;
    void onContentChanged() override;

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getPropertyId(int index) const override;

    void changeListenerCallback(SafeChangeBroadcaster* b) override;
    void timerCallback() override;

    FilterGraph* getGraph() const;
    bool showsLines() const noexcept { return showLines; }

private:
    // Gets the graph passed in, since createContent calls it before the new graph has become the
    // panel's content.
    static void rebuildEqBands(FilterGraph* graph, CurveEq* eq);
    void stopListening();

    double gainRange = 24.0;
    bool showLines = true;
    // The first five attributes of the filter effect as the timer last saw them; new coefficients
    // are sent only when one differs.
    float lastValues[5] = {};
    // The module this panel is registered with. It is kept apart from getProcessor, which can
    // already return the next module when createContent has to leave the old one.
    juce::WeakReference<Processor> listenedTo;
};
} // namespace mivo
