#pragma once

#include "markdown/parser/MarkdownStyleData.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
class MarkdownPreview;

/** "MarkdownPanel": the project's documentation, or a fixed markdown text, in the engine's
    markdown preview (with editing) with optional table of contents, search and back buttons. The preview is built by
    the first import; later imports keep it as it is. */
class MarkdownPreviewPanel : public juce::Component,
                             public FloatingTileContent
{
public:
    enum SpecialPanelIds
    {
        ShowToc = FloatingTileContent::numPropertyIds,
        ShowSearch,
        ShowBack,
        BoldFontName,
        FixTocWidth,
        StartURL,
        ServerUpdateURL,
        CustomContent,
        numSpecialPanelIds
    };

    explicit MarkdownPreviewPanel(FloatingTile* parent);
    ~MarkdownPreviewPanel() override;

    juce::Identifier getPanelTypeId() const override { return "MarkdownPanel"; }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getPropertyId(int index) const override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    MarkdownPreview* getPreview() const noexcept { return preview.get(); }
    const MarkdownStyleData& getStyleData() const noexcept { return styleData; }

    /** The preview's view-option bits for the shown parts. */
    juce::uint32 getViewOptions() const;

private:
    void initPreview();

    bool showSearch = true;
    bool showBack = true;
    bool showToc = true;
    int fixTocWidth = -1;
    juce::String boldFontName;
    MarkdownStyleData styleData;
    juce::String startURL { "/" };
    juce::String serverUpdateURL;
    juce::String customContent;
    std::unique_ptr<MarkdownPreview> preview;
};
} // namespace mivo
