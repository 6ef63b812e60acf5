/*
 * Declares a tile panel whose content is a single preset browser. Property indices that continue
 * the base class's numbering drive the export and import of its settings, which are held in an
 * options object next to the browser and a look and feel. Callers reach the live browser and the
 * current options through two accessors.
 */
#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/preset_browser/PresetBrowser.h"

namespace mivo
{
/** "PresetBrowser": one preset browser filling the tile, configured by the tile's properties. */
class PresetBrowserPanel : public FloatingTileContent,
                           public juce::Component
{
public:
    enum PresetBrowserPropertyId
    {
        // Numbering goes on where the base ids end, so one index addresses both sets without
        // overlap; a new id belongs before numPresetBrowserPropertyIds, which getNumProperties
        // returns as the total.
        ShowFolderButton = FloatingTileContent::numPropertyIds,
        ShowSaveButton,
        ShowNotes,
        ShowEditButtons,
        ShowFavoriteIcon,
        ShowExpansionsAsColumn,
        NumColumns,
        ColumnWidthRatio,
        EditButtonOffset,
        ListAreaOffset,
        ShowAddButton,
        ShowRenameButton,
        ShowDeleteButton,
        ButtonsInsideBorder,
        ColumnRowPadding,
        SearchBarBounds,
        SaveButtonBounds,
        MoreButtonBounds,
        FavoriteButtonBounds,
        numPresetBrowserPropertyIds
    };

    explicit PresetBrowserPanel(FloatingTile* parent);
    ~PresetBrowserPanel() override;

    juce::Identifier getPanelTypeId() const override { return "PresetBrowser"; }
    bool wantsTitleBar() const override { return false; }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numPresetBrowserPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    void resized() override;

    PresetBrowser& getBrowser() noexcept { return *presetBrowser; }
    const PresetBrowser::Options& getOptions() const noexcept { return options; }

private:
    // Members are destroyed in reverse order, so being declared first lets this look and feel
    // outlive presetBrowser.
    std::unique_ptr<juce::LookAndFeel> plaf;
    PresetBrowser::Options options;
    std::unique_ptr<PresetBrowser> presetBrowser;
};
} // namespace mivo
