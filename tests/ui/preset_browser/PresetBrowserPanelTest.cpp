/*
 * Builds a floating tile from JSON, takes the preset browser panel out of it and compares what the
 * panel exports with what its browser shows. Properties go from the JSON into the panel, which
 * stores them as given, and from there to the browser, which limits its own copy. The expected
 * geometry follows from the tile size handed to the rig, so changing that size changes the numbers
 * below.
 */
#include "tests/ui/floating_tiles/TileTestRig.h"
#include "ui/floating_tiles/panels/PresetBrowserPanel.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
PresetBrowserPanel& panelOf(TileRig& rig)
{
    auto* p = dynamic_cast<PresetBrowserPanel*>(rig.root.getPanel());
    EXPECT_NE(p, nullptr);
    return *p;
}

juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;

    // A var that holds no object gives an empty list. Properties are listed in the order they were
    // set, which the key order check below depends on.
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add(p.name.toString());

    return keys;
}
} // namespace

TEST(PresetBrowserPanel, ExportsItsNineteenKeysAfterTheBaseKeysWithTheirDefaults)
{
    TileRig rig(json(R"({"Type": "PresetBrowser"})"), 810, 500);
    auto& panel = panelOf(rig);
    EXPECT_FALSE(panel.wantsTitleBar());
    EXPECT_EQ(panel.getNumProperties(), 26);
    // Valid indices run from 0 to 25, so 26 is the first one past the end and has to yield an
    // empty id and a void default.
    EXPECT_EQ(panel.getPropertyId(26).toString(), "");
    EXPECT_TRUE(panel.getDefaultValue(26).isVoid());

    const auto exported = panel.exportProperties();
    // The qualified call skips the panel's own override and yields just the base keys. Cutting
    // that many from the front leaves the panel's 19.
    const auto base = keysOf(panel.FloatingTileContent::exportProperties());
    auto keys = keysOf(exported);
    ASSERT_EQ(keys.size(), base.size() + 19);
    keys.removeRange(0, base.size());

    EXPECT_EQ(keys, juce::StringArray({ "ShowSaveButton", "ShowExpansionsAsColumn", "ShowFolderButton", "ShowNotes",
                                        "ShowEditButtons", "EditButtonOffset", "ShowAddButton", "ShowRenameButton",
                                        "ShowDeleteButton", "ShowFavoriteIcon", "ButtonsInsideBorder", "NumColumns",
                                        "ColumnWidthRatio", "ListAreaOffset", "ColumnRowPadding", "SearchBarBounds",
                                        "MoreButtonBounds", "SaveButtonBounds", "FavoriteButtonBounds" }));

    // Comparing the JSON text also checks the type: a flag stored as the number 1 would print "1",
    // not "true".
    EXPECT_EQ(juce::JSON::toString(exported["ShowSaveButton"]), "true");
    EXPECT_EQ(juce::JSON::toString(exported["ShowExpansionsAsColumn"]), "false");
    EXPECT_TRUE(exported["NumColumns"].isInt());
    EXPECT_EQ((int) exported["NumColumns"], 3);
    EXPECT_EQ((int) exported["EditButtonOffset"], 10);
    ASSERT_EQ(exported["ColumnWidthRatio"].size(), 3);
    EXPECT_TRUE(exported["ColumnWidthRatio"][0].isDouble());
    EXPECT_DOUBLE_EQ((double) exported["ColumnWidthRatio"][2], 1.0 / 3.0);
    EXPECT_EQ(juce::JSON::toString(exported["ListAreaOffset"], true), "[0, 0, 0, 0]");
    EXPECT_EQ(juce::JSON::toString(exported["SearchBarBounds"], true), "[]");

    EXPECT_EQ(panel.getPanelColour(FloatingTileContent::bgColour), juce::Colour(0xf7000000));
    EXPECT_EQ(panel.getPanelColour(FloatingTileContent::itemColour1), juce::Colour(0xff90ffb1));
    EXPECT_EQ(panel.getBrowser().getBounds(), panel.getLocalBounds());
}

TEST(PresetBrowserPanel, ValuesAreStoredRawAndTheBrowserClampsItsCopy)
{
    TileRig rig(json(R"({"Type": "PresetBrowser", "NumColumns": 7, "SearchBarBounds": [12, 1, 227, 30]})"), 810, 500);
    auto& panel = panelOf(rig);
    EXPECT_EQ((int) panel.exportProperties()["NumColumns"], 7);
    // The stored 7 is limited to 3 columns in the browser, and the 0 imported further down becomes
    // 1, while the export returns both numbers unchanged.
    EXPECT_EQ(panel.getBrowser().getNumColumns(), 3);
    EXPECT_EQ(panel.getBrowser().getSearchBar().getBounds(), juce::Rectangle<int>(12, 1, 227, 30));

    // A value that is no array keeps the last good one.
    panel.importProperties(json(R"({"Type": "PresetBrowser", "SearchBarBounds": 5, "NumColumns": 0})"));
    EXPECT_EQ(juce::JSON::toString(panel.exportProperties()["SearchBarBounds"], true), "[12, 1, 227, 30]");
    EXPECT_EQ((int) panel.exportProperties()["NumColumns"], 0);
    EXPECT_EQ(panel.getBrowser().getNumColumns(), 1);
}

TEST(PresetBrowserPanel, RatiosCountTheExpansionColumn)
{
    TileRig rig(json(R"({"Type": "PresetBrowser", "NumColumns": 1, "ShowExpansionsAsColumn": true,
                         "ColumnWidthRatio": [0.01, 0.99]})"),
                1000, 500);
    auto& b = panelOf(rig).getBrowser();
    ASSERT_NE(b.getExpansionColumn(), nullptr);
    // The first ratio belongs to the expansion column: 0.01 of 1000 is 10 pixels, less 4, so 6
    // wide.
    EXPECT_EQ(b.getExpansionColumn()->getWidth(), 10 - 4);
    // The 994 is what those 6 pixels leave of 1000; less 10 and 4, the preset column gets 980.
    EXPECT_EQ(b.getPresetColumn().getWidth(), 994 - 10 - 4);

    // Resizing applies the record again and rebuilds the expansion column.
    auto* before = b.getExpansionColumn();
    rig.root.setSize(900, 500);
    EXPECT_NE(b.getExpansionColumn(), before);

    panelOf(rig).importProperties(json(R"({"Type": "PresetBrowser", "NumColumns": 1, "ColumnWidthRatio": [0.01, 0.99]})"));
    EXPECT_EQ(b.getExpansionColumn(), nullptr);
    // With the expansion column gone the preset column takes 890 of the 900 pixels, although the
    // first ratio is still 0.01.
    EXPECT_EQ(b.getPresetColumn().getWidth(), 900 - 6 - 4);
}
