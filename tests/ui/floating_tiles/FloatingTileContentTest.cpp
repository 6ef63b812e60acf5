#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (const auto& nv : o->getProperties())
            keys.add(nv.name.toString());

    return keys;
}
} // namespace

TEST(FloatingTileContent, ASpacerExportsTheCommonKeysInOrderWithTheTilesOwnLayoutObject)
{
    TileRig rig(json(R"({"Type": "Spacer", "LayoutData": {"Size": 100}})"));
    auto* panel = rig.root.getPanel();
    ASSERT_NE(dynamic_cast<SpacerPanel*>(panel), nullptr);

    const auto exported = panel->exportProperties();
    EXPECT_EQ(keysOf(exported).joinIntoString(","), "Type,StyleData,Font,FontSize,LayoutData,ColourData");
    EXPECT_EQ(exported["Type"].toString(), "Spacer");
    EXPECT_EQ(exported["Font"].toString(), "Oxygen Bold");
    EXPECT_DOUBLE_EQ((double) exported["FontSize"], 14.0);
    EXPECT_TRUE(keysOf(exported["StyleData"]).isEmpty());
    EXPECT_TRUE(keysOf(exported["ColourData"]).isEmpty());

    // The very object of the tile: a change of the tile shows in the export.
    EXPECT_EQ(exported["LayoutData"].getDynamicObject(), rig.root.getLayoutData().getLayoutObject().getDynamicObject());
    EXPECT_DOUBLE_EQ(rig.root.getLayoutData().getSize(), 100.0);
    rig.root.getLayoutData().setSize(42.0);
    EXPECT_DOUBLE_EQ((double) exported["LayoutData"]["Size"], 42.0);
}

TEST(FloatingTileContent, ColoursReadAsHexOrDecimalAndIgnoreOtherValues)
{
    struct Case
    {
        const char* colourData;
        juce::uint32 expectedBackground;
    };

    // The spacer starts with a transparent background; 0xff000001 marks "unchanged" below.
    const Case cases[] = {
        { R"({"bgColour": "0xFF000000"})", 0xFF000000 },
        { R"({"bgColour": "#ff112233"})", 0xFF112233 },
        { R"({"bgColour": "ff112233"})", 0xFF112233 },
        { R"({"bgColour": 4294901760})", 0xFFFF0000 },
        { R"({"bgColour": "4278190080"})", 0xFF000000 },
        { R"({"bgColour": "80000000"})", 0x04C4B400 }, // only digits: decimal
        { R"({"bgColour": "0x80000000"})", 0x80000000 },
        { R"({"bgColour": 255})", 0xff000001 },        // a 32-bit integer is ignored
        { R"({"bgColour": 1.5})", 0xff000001 },
        { R"({"bgColour": true})", 0xff000001 },
        { R"({})", 0x00000000 },                       // present but silent: back to the default
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.colourData);
        TileRig rig(json(R"({"Type": "Spacer"})"));
        auto* panel = rig.root.getPanel();
        panel->colourData.setColourAt(FloatingTileContent::bgColour, juce::Colour(0xff000001));
        panel->colourData.setColourAt(FloatingTileContent::textColour, juce::Colour(0xff00ff00));

        auto layout = json(R"({"Type": "Spacer"})");
        layout.getDynamicObject()->setProperty("ColourData", juce::JSON::parse(c.colourData));
        panel->importProperties(layout);

        EXPECT_EQ(panel->getPanelColour(FloatingTileContent::bgColour).getARGB(), c.expectedBackground);
        // Every slot the object does not mention is reset to its default.
        EXPECT_EQ(panel->getPanelColour(FloatingTileContent::textColour).getARGB(), 0u);
        EXPECT_EQ(panel->getPanelColour(FloatingTileContent::itemColour3).getARGB(), 0x99FFFFFFu);
    }

    // Without "ColourData" the colours stay as they are.
    TileRig rig(json(R"({"Type": "Spacer"})"));
    auto* panel = rig.root.getPanel();
    panel->colourData.setColourAt(FloatingTileContent::bgColour, juce::Colour(0xff123456));
    panel->importProperties(json(R"({"Type": "Spacer"})"));
    EXPECT_EQ(panel->getPanelColour(FloatingTileContent::bgColour).getARGB(), 0xff123456u);
}

TEST(FloatingTileContent, ChangedColoursAreWrittenAsHexAndReloadUnchanged)
{
    // Colours whose hex text has no letter would read back as decimal numbers: they get "0x".
    for (juce::uint32 colour : { 0xff222222u, 0x80000000u, 0x33333333u, 0x12345678u, 0xffabcdefu, 0x00000001u })
    {
        SCOPED_TRACE(juce::String::toHexString((juce::int64) colour));
        TileRig rig(json(R"({"Type": "Spacer"})"));
        rig.root.getPanel()->colourData.setColourAt(FloatingTileContent::bgColour, juce::Colour(colour));

        const auto text = juce::JSON::toString(rig.root.getPanel()->exportProperties());
        const auto written = juce::JSON::parse(text)["ColourData"]["bgColour"].toString();
        EXPECT_EQ(written, juce::String::toHexString((juce::int64) colour).containsAnyOf("abcdef")
                               ? juce::String::toHexString((juce::int64) colour)
                               : "0x" + juce::String::toHexString((juce::int64) colour));

        TileRig reloaded(juce::JSON::parse(text));
        EXPECT_EQ(reloaded.root.getPanel()->getPanelColour(FloatingTileContent::bgColour).getARGB(), colour);
    }

    // The spacer's own colours count as defaults and are not written.
    TileRig rig(json(R"({"Type": "Spacer", "ColourData": {"itemColour3": "0x99FFFFFF"}})"));
    EXPECT_TRUE(keysOf(rig.root.getPanel()->exportProperties()["ColourData"]).isEmpty());
}

TEST(FloatingTileContent, TitlesFontsAndStyleData)
{
    TileRig rig(json(R"({"Type": "HorizontalTile", "Content": [{"Type": "Spacer", "Title": "Keys"}]})"));
    auto* container = rig.root.getPanel();
    EXPECT_EQ(container->getDisplayTitle(), "Keys") << "an untitled container shows its first tile's title";

    TileRig titled(json(R"({"Type": "Spacer", "Title": "Presets", "Font": "", "FontSize": 30,
                            "StyleData": {"Rounded": 5}})"));
    auto* panel = titled.root.getPanel();
    EXPECT_EQ(panel->getDisplayTitle(), "Presets");
    panel->setDisplayTitleOverride("Bank");
    EXPECT_EQ(panel->getDisplayTitle(), "Bank");
    EXPECT_EQ(panel->exportProperties()["Title"].toString(), "Presets") << "the override is never stored";

    EXPECT_FLOAT_EQ(panel->getFont().getHeight(), 14.0f) << "an empty font name ignores the size";
    EXPECT_EQ((int) panel->getStyleValue("Rounded", 0), 5);
    EXPECT_EQ((int) panel->getStyleValue("Missing", 7), 7);

    // Style data that is no object is kept but answers every lookup with the default.
    TileRig odd(json(R"({"Type": "Spacer", "StyleData": [1, 2]})"));
    EXPECT_TRUE(odd.root.getPanel()->getStyleData().isArray());
    EXPECT_EQ((int) odd.root.getPanel()->getStyleValue("Rounded", 3), 3);

    // A panel never imported has no font name; one read from JSON without "Font" uses the default.
    SpacerPanel fresh(&rig.root);
    EXPECT_TRUE(fresh.getFontName().isEmpty());
    EXPECT_EQ(odd.root.getPanel()->getFontName(), "Oxygen Bold");
}
