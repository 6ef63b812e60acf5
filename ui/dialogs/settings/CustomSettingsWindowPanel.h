/*
 * Declares a floating tile that puts a settings window into its own scrolling viewport and
 * describes itself to the tile system through indexed properties. The property ids here extend the
 * base class's range, and the export, import and default-value overrides work on that joint index.
 */
#pragma once

#include "ui/dialogs/settings/CustomSettingsWindow.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace mivo
{
/** The end user's settings form as a tile ("CustomSettings"): the tile's JSON switches the rows
    and gives the zoom list. */
class CustomSettingsWindowPanel : public FloatingTileContent,
                                  public juce::Component
{
public:
    enum SpecialPanelIds
    {
        // Starts where the base ids end, so one index covers both sets. A new id goes before
        // numSpecialPanelIds, which getNumProperties() returns as the total including the base
        // ids.
        Driver = FloatingTileContent::numPropertyIds,
        Device,
        Output,
        BufferSize,
        SampleRate,
        GlobalBPM,
        ScaleFactor,
        UseOpenGL,
        StreamingMode,
        VoiceAmountMultiplier,
        ClearMidiCC,
        SampleLocation,
        DebugMode,
        ScaleFactorList,
        numSpecialPanelIds
    };

    explicit CustomSettingsWindowPanel(FloatingTile* parent);
    ~CustomSettingsWindowPanel() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getPropertyId(int index) const override;

    CustomSettingsWindow& getWindow() noexcept { return *window; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void resized() override;

private:
    juce::Viewport viewport;
    std::unique_ptr<CustomSettingsWindow> window;
    // Declared last and so destroyed first: neither the window nor the viewport may still use it
    // by then.
    std::unique_ptr<juce::LookAndFeel> scriptLookAndFeel;
};
} // namespace mivo
