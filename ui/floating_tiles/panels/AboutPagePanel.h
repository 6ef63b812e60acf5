#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace mivo
{
/** The product's about text (name, versions, build date, notice, website), optionally over the
    project's about picture. */
class AboutPagePanel : public FloatingTileContent,
                       public juce::Component
{
public:
    enum AboutPropertyId
    {
        ShowProductName = FloatingTileContent::numPropertyIds,
        UseCustomImage,
        CopyrightNotice,
        ShowVersion,
        BuildDate,
        WebsiteURL,
        numAboutPropertyIds
    };

    static constexpr const char* pictureReference = "{PROJECT_FOLDER}about.png";

    explicit AboutPagePanel(FloatingTile* parent);

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numAboutPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    const juce::AttributedString& getText() const noexcept { return text; }
    const juce::Image& getPicture() const noexcept { return picture; }

    /** Where the text goes: the whole panel, or the bottom strip over a picture. */
    juce::Rectangle<int> getTextArea() const;

    /** Day, English three-letter month and year. */
    static juce::String formatBuildDate(juce::Time t);

    void paint(juce::Graphics& g) override;

private:
    void rebuildText();

    juce::Image picture;
    juce::AttributedString text;
    juce::String copyrightNotice;
    bool showProductName = true;
    bool useCustomImage = false;
    bool showVersion = true;
    bool showBuildDate = true;
    juce::String websiteUrl;
};
} // namespace mivo
