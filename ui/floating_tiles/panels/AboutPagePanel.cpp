/*
 * Builds the about text from product data and stored panel properties, and draws it alone or over
 * a picture. importProperties() fills the fields and ends in rebuildText(), which turns them into
 * the text and picture that paint() draws. Font and text colours are fixed in the text at that
 * moment, so a change to them or to a field needs another rebuild to show.
 */
#include "ui/floating_tiles/panels/AboutPagePanel.h"

#include "controller/ProductInfo.h"
#include "scripting/components/ScriptImage.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
AboutPagePanel::AboutPagePanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    setPanelColour(bgColour, juce::Colours::black);
    setPanelColour(textColour, juce::Colours::white);
    setPanelColour(itemColour1, juce::Colours::white);

    // Set once here: clearing an AttributedString drops its characters and their attributes but
    // keeps these settings.
    text.setJustification(juce::Justification::left);
    text.setWordWrap(juce::AttributedString::byWord);
    text.setLineSpacing(0.0f);
}

const juce::Identifier& AboutPagePanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("AboutPagePanel");
    return id;
}

juce::Identifier AboutPagePanel::getPropertyId(int index) const
{
    static const juce::Identifier ids[] = { "ShowProductName", "UseCustomImage", "CopyrightNotice",
                                            "ShowVersion", "BuildDate", "WebsiteURL" };

    if (index >= ShowProductName && index < numAboutPropertyIds)
        return ids[index - ShowProductName];

    return FloatingTileContent::getPropertyId(index);
}

juce::var AboutPagePanel::getDefaultValue(int index) const
{
    // These match the initial field values in the header; change both together.
    switch (index)
    {
        case ShowProductName: return true;
        case UseCustomImage: return false;
        // Empty texts: a page without these keys shows neither line.
        case CopyrightNotice: return juce::String();
        case ShowVersion: return true;
        case BuildDate: return true;
        case WebsiteURL: return juce::String();
        default: return FloatingTileContent::getDefaultValue(index);
    }
}

juce::var AboutPagePanel::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();
    writeProperty(object, CopyrightNotice, copyrightNotice, {});
    writeProperty(object, ShowVersion, showVersion, {});
    writeProperty(object, BuildDate, showBuildDate, {});
    writeProperty(object, WebsiteURL, websiteUrl, {});
    writeProperty(object, ShowProductName, showProductName, {});
    writeProperty(object, UseCustomImage, useCustomImage, {});
    return object;
}

void AboutPagePanel::importProperties(const juce::var& object)
{
    // The base comes first, so that its own properties are restored before rebuildText() asks for
    // font and colours.
    FloatingTileContent::importProperties(object);
    copyrightNotice = readProperty(object, CopyrightNotice).toString();
    showVersion = (bool) readProperty(object, ShowVersion);
    showBuildDate = (bool) readProperty(object, BuildDate);
    websiteUrl = readProperty(object, WebsiteURL).toString();
    showProductName = (bool) readProperty(object, ShowProductName);
    useCustomImage = (bool) readProperty(object, UseCustomImage);
    rebuildText();
}

juce::String AboutPagePanel::formatBuildDate(juce::Time t)
{
    // The day has no leading zero.
    return juce::String(t.getDayOfMonth()) + " " + t.getMonthName(true) + " " + juce::String(t.getYear());
}

void AboutPagePanel::rebuildText()
{
    text.clear();
    // Dropped first, so that neither a cleared flag nor a failed load leaves the previous picture
    // on show.
    picture = {};

    if (useCustomImage)
    {
        auto entry = ScriptingApi::PoolImages::load(getController(), pictureReference);

        if (auto* image = entry.getData())
            picture = *image;
    }

    const auto font = getFont();
    const auto colour = getPanelColour(textColour);

    if (showProductName)
        text.append(ProductInfo::getProductName() + "\n", font.withHeight(18.0f), getPanelColour(itemColour1));

    if (showVersion)
        text.append("Version: " + ProductInfo::getVersion() + "\n\n", font, colour);

    // No flag governs this line. Its leading newline adds to those before it: two blank lines
    // follow a version line, one follows the product name alone.
    text.append("\nBuilt with MIVO Version " + ProductInfo::getEngineVersion() + "\n", font, colour);

    if (showBuildDate)
        text.append("Build Time: " + formatBuildDate(juce::Time::getCompilationDate()) + "\n\n", font, colour);

    if (copyrightNotice.isNotEmpty())
        text.append(copyrightNotice + "\n\n", font, colour);

    if (websiteUrl.isNotEmpty())
        text.append(websiteUrl + "\n", font, colour);

    repaint();
}

juce::Rectangle<int> AboutPagePanel::getTextArea() const
{
    // Depends on the flag and not on the picture, so the text stays in the strip even when loading
    // failed.
    if (! useCustomImage)
        return getLocalBounds();

    // A panel of 400 x 300 gives a strip 150 high and a text area of 380 x 130 at (10, 160). Below
    // a height of 150 the strip is the whole panel.
    const int h = juce::jmin(getHeight(), 150);
    return { 10, getHeight() - h + 10, juce::jmax(getWidth() - 20, 0), juce::jmax(h - 20, 0) };
}

void AboutPagePanel::paint(juce::Graphics& g)
{
    g.fillAll(getPanelColour(bgColour));

    // Keeps the picture's proportions, so the background shows in the space left over. The text
    // comes last to lie on top.
    if (useCustomImage && picture.isValid())
        g.drawImage(picture, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);

    text.draw(g, getTextArea().toFloat());
}
} // namespace mivo
