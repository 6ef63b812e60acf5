/*
 * Extends the processor connection panel with six settings for the overlay it creates. The
 * property ids continue the base class's numbering, and the private fields hold what applySettings
 * passes on.
 */
#pragma once

#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
class FilterDragOverlay;

/** "DraggableFilterPanel": the draggable equaliser overlay of a connected equaliser. The panel
    keeps the overlay's settings, so they survive a reconnection and export without a content. */
class FilterDragOverlayPanel : public PanelWithProcessorConnection
{
public:
    enum SpecialPanelIds
    {
        // If the base class has n ids, this one is n, GainRange is n + 5 and numSpecialPanelIds is
        // n + 6. New ids belong before numSpecialPanelIds, which getNumProperties returns as the
        // total.
        AllowFilterResizing = PanelWithProcessorConnection::numSpecialPanelIds,
        AllowDynamicSpectrumAnalyser,
        UseUndoManager,
        ResetOnDoubleClick,
        AllowContextMenu,
        GainRange,
        numSpecialPanelIds
    };

    explicit FilterDragOverlayPanel(FloatingTile* parent);

    juce::Identifier getPanelTypeId() const override { return "DraggableFilterPanel"; }
    juce::Identifier getProcessorTypeId() const override { return "CurveEq"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    juce::Component* createContent(int index) override;

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getPropertyId(int index) const override;

    FilterDragOverlay* getOverlay() const;

private:
    // Takes the overlay as an argument because createContent calls it before the new overlay is
    // the panel's content, when getOverlay could not find it yet.
    void applySettings(FilterDragOverlay& overlay);

    // These initial values match getDefaultValue, so a change to one needs the same change to the
    // other.
    bool allowResizing = true;
    int spectrumMode = 0;
    bool useUndoManager = false;
    bool resetOnDoubleClick = false;
    bool allowContextMenu = true;
    double gainRange = 24.0;
};
} // namespace mivo
