/*
 * Shows a draggable overlay while a curve equaliser is connected, and hands the panel's colours,
 * font and settings over to it. An import stores the settings in the panel's fields, lets the base
 * class import its part and then pushes the fields to the overlay, if there is one. Building a new
 * overlay runs the same push, so both routes leave it in the same state. An export reads some of
 * the values from the panel and others back from the live overlay.
 */
#include "ui/floating_tiles/panels/FilterDragOverlayPanel.h"

#include "modules/effects/CurveEq.h"
#include "ui/widgets/FilterDragOverlay.h"

namespace mivo
{
FilterDragOverlayPanel::FilterDragOverlayPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent)
{
    // Alpha 0x80 is 128 of 255, about half, and 0x33 is 51 of 255, a fifth. The background is
    // fully transparent, so with these colours createContent leaves the overlay non-opaque.
    const std::pair<int, juce::Colour> colours[] = {
        { bgColour, juce::Colours::transparentBlack },
        { textColour, juce::Colours::white },
        { itemColour1, juce::Colours::white.withAlpha((juce::uint8) 0x80) },
        { itemColour2, juce::Colours::black.withAlpha((juce::uint8) 0x33) },
    };

    for (const auto& c : colours)
    {
        colourData.setDefaultColourAt(c.first, c.second);
        colourData.setColourAt(c.first, c.second);
    }
}

void FilterDragOverlayPanel::listConnectableModules(juce::StringArray& moduleList)
{
    listModulesOfType<CurveEq>(moduleList);
}

FilterDragOverlay* FilterDragOverlayPanel::getOverlay() const
{
    return dynamic_cast<FilterDragOverlay*>(getContent());
}

juce::Component* FilterDragOverlayPanel::createContent(int)
{
    // With no processor, or one of another type, the cast gives null and the panel gets no
    // content.
    auto* eq = dynamic_cast<CurveEq*>(getProcessor());

    if (eq == nullptr)
        return nullptr;

    // The panel keeps no pointer to the new overlay; getOverlay finds it again through getContent.
    auto* overlay = new FilterDragOverlay(eq);
    const auto bg = getPanelColour(bgColour);
    overlay->setColour(FilterDragOverlay::bgColour, bg);
    overlay->setColour(FilterDragOverlay::handleColour, getPanelColour(textColour));
    overlay->getFilterGraph().setColour(0x402, getPanelColour(itemColour1));
    overlay->getFilterGraph().setColour(0x401, getPanelColour(itemColour2));
    overlay->getFFTDisplay().setColour(13, getPanelColour(itemColour3));
    overlay->setHandleFont(getFont());
    // JUCE does not paint what lies behind an opaque component, so the flag may only be set when
    // the background covers everything. Even an alpha of 0xfe has to leave it off.
    overlay->setOpaque(bg.getAlpha() == 0xff);
    applySettings(*overlay);
    return overlay;
}

void FilterDragOverlayPanel::applySettings(FilterDragOverlay& overlay)
{
    overlay.setAllowFilterResizing(allowResizing);
    overlay.setSpectrumAnalyserMode(spectrumMode);
    overlay.setResetOnDoubleClick(resetOnDoubleClick);
    overlay.setAllowContextMenu(allowContextMenu);

    auto* mc = getController();
    // The overlay gets null both when the setting is off and when there is no controller to ask.
    overlay.setUndoManager(useUndoManager && mc != nullptr ? mc->getControlUndoManager() : nullptr);
    overlay.setGainRange(gainRange);
    // Mode 2 hides the spectrum; with any other mode it stays visible.
    overlay.getFFTDisplay().setVisible(spectrumMode != 2);
}

juce::var FilterDragOverlayPanel::exportProperties() const
{
    auto obj = PanelWithProcessorConnection::exportProperties();

    if (auto* overlay = getOverlay())
    {
        writeProperty(obj, AllowFilterResizing, allowResizing, {});
        writeProperty(obj, AllowDynamicSpectrumAnalyser, overlay->getSpectrumAnalyserMode(), {});
        writeProperty(obj, UseUndoManager, overlay->getUndoManager() != nullptr, {});
        writeProperty(obj, ResetOnDoubleClick, resetOnDoubleClick, {});
        writeProperty(obj, AllowContextMenu, allowContextMenu, {});
        writeProperty(obj, GainRange, overlay->getGainRange(), {});
    }

    return obj;
}

void FilterDragOverlayPanel::importProperties(const juce::var& object)
{
    // The settings are read first so that the overlay built by the connection gets them.
    allowResizing = (bool) readProperty(object, AllowFilterResizing);
    spectrumMode = toInt(readProperty(object, AllowDynamicSpectrumAnalyser));
    useUndoManager = (bool) readProperty(object, UseUndoManager);
    resetOnDoubleClick = (bool) readProperty(object, ResetOnDoubleClick);
    allowContextMenu = (bool) readProperty(object, AllowContextMenu);

    const auto g = (double) readProperty(object, GainRange);
    // NaN or infinity would survive the cast to double, so both are replaced by 24, the value
    // getDefaultValue also gives.
    gainRange = std::isfinite(g) ? g : 24.0;

    PanelWithProcessorConnection::importProperties(object);

    // An overlay that existed before and was not rebuilt gets the new settings here. For one that
    // was just built, this sets the same values again.
    if (auto* overlay = getOverlay())
        applySettings(*overlay);
}

juce::var FilterDragOverlayPanel::getDefaultValue(int index) const
{
    switch (index)
    {
        case AllowFilterResizing: return true;
        case AllowDynamicSpectrumAnalyser: return 0;
        case UseUndoManager: return false;
        case ResetOnDoubleClick: return false;
        case AllowContextMenu: return true;
        case GainRange: return 24.0;
        default: return PanelWithProcessorConnection::getDefaultValue(index);
    }
}

juce::Identifier FilterDragOverlayPanel::getPropertyId(int index) const
{
    switch (index)
    {
        case AllowFilterResizing: return "AllowFilterResizing";
        case AllowDynamicSpectrumAnalyser: return "AllowDynamicSpectrumAnalyser";
        case UseUndoManager: return "UseUndoManager";
        case ResetOnDoubleClick: return "ResetOnDoubleClick";
        case AllowContextMenu: return "AllowContextMenu";
        case GainRange: return "GainRange";
        default: return PanelWithProcessorConnection::getPropertyId(index);
    }
}
} // namespace mivo
