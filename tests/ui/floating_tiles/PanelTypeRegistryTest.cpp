/*
 * Checks the registry that turns a type id into a floating tile panel, and the way a tile uses it
 * when it reads a layout. The registry is taken from a root tile, asked for ids, options and
 * icons, and made to create a panel of each type. Further tests feed layouts of different shapes
 * to a tile and look at the panel type that results, at keys that must survive an export, and at
 * the Lottie panel's preview.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/PanelTypeRegistry.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/panels/RLottieFloatingTile.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"
#include "ui/widgets/RLottieDevComponent.h"

using namespace mivo;
using namespace mivo::test;

TEST(PanelTypeRegistry, HoldsTheFortyOneTypesInTheirStoredOrder)
{
    // The layout is void, as the tile is only needed as the owner of the registry and as the
    // parent for the panels created below.
    TileRig rig(juce::var {});
    const auto& registry = rig.root.getPanelTypeRegistry();
    const auto& ids = registry.getTypeIds();

    // The size is asserted first because the fixed positions below, up to 40, would otherwise
    // reach past the end of the list.
    ASSERT_EQ(ids.size(), 41);
    EXPECT_EQ(ids[0].toString(), "Spacer");
    EXPECT_EQ(ids[4].toString(), "Tabs");
    EXPECT_EQ(ids[12].toString(), "Empty");
    EXPECT_EQ(ids[13].toString(), "PresetBrowser");
    EXPECT_EQ(ids[35].toString(), "InterfacePanel");
    EXPECT_EQ(ids[37].toString(), "GlobalConnectorStreamingSampler");
    EXPECT_EQ(ids[40].toString(), "Plotter");

    struct Case
    {
        const char* id;
        int option;
    };

    // Option 0 is the answer for an id without an entry; "Markdown Editor" gets it just like an
    // invented name.
    for (const auto& c : { Case { "Tabs", 7 }, Case { "PresetBrowser", 15 }, Case { "Spacer", 2 }, Case { "Empty", 1 },
                           Case { "MPEPanel", 71 }, Case { "GlobalConnectorStreamingSampler", 16 },
                           Case { "Markdown Editor", 0 }, Case { "NoSuchPanel", 0 } })
        EXPECT_EQ(registry.getOption(c.id), c.option) << c.id;

    // Every registered type creates a panel that answers its own id.
    for (const auto& id : ids)
    {
        auto panel = registry.createById(id, rig.root);
        ASSERT_NE(panel, nullptr) << id.toString();
        EXPECT_EQ(panel->getPanelTypeId(), id);
    }

    // Icons exist exactly for the options that have one.
    for (int option : { 2, 3, 5, 6, 7, 8, 15, 16, 27, 28, 29, 67 })
        EXPECT_FALSE(PanelTypeRegistry::getIcon(option).isEmpty()) << option;

    for (int option : { 0, 1, 12, 26, 51, 54, 71 })
        EXPECT_TRUE(PanelTypeRegistry::getIcon(option).isEmpty()) << option;
}

TEST(PanelTypeRegistry, TheFrontInterfaceListHasTwentyTwoIds)
{
    const auto ids = PanelTypeRegistry::getFrontendTypeIds();
    ASSERT_EQ(ids.size(), 22);
    // The cut includes the search text, so this compares the first four ids in their order.
    EXPECT_EQ(ids.joinIntoString(",").upToFirstOccurrenceOf(",Keyboard", true, false), "Empty,PresetBrowser,AboutPagePanel,Keyboard");
    EXPECT_EQ(ids[20], "MarkdownPanel");
    EXPECT_EQ(ids[21], "MatrixPeakMeter");
}

TEST(PanelTypeRegistry, JsonNamesThePanelAndEverythingElseGivesEmptyOrSpacer)
{
    struct Case
    {
        juce::var layout;
        const char* expected;
    };

    // A Type that names nothing known gives a Spacer. An empty or absent Type gives Empty, and so
    // does a layout that is not an object, such as a plain string, a number or an array, even if
    // the array holds a valid panel.
    const Case cases[] = {
        { json(R"({"Type": "NoSuch"})"), "Spacer" },
        { json(R"({"Type": "Markdown Editor"})"), "Spacer" },
        { json(R"({"Type": ""})"), "Empty" },
        { json(R"({})"), "Empty" },
        { juce::var("Spacer"), "Empty" },
        { juce::var(12), "Empty" },
        { json(R"([{"Type": "Spacer"}])"), "Empty" },
        { json(R"({"Type": "PresetBrowser", "ShowSaveButton": false})"), "PresetBrowser" },
        { json(R"({"Type": "VerticalTile"})"), "VerticalTile" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::JSON::toString(c.layout, true));
        TileRig rig(c.layout);
        ASSERT_NE(rig.root.getPanel(), nullptr);
        EXPECT_EQ(rig.root.getCurrentContentType().toString(), c.expected);
    }

    // A type whose own panel is not built yet keeps the keys of its layout for the next export.
    TileRig rig(json(R"({"Type": "PresetBrowser", "ShowSaveButton": false, "Title": "Presets"})"));
    const auto exported = rig.root.getPanel()->exportProperties();
    EXPECT_EQ(exported["Type"].toString(), "PresetBrowser");
    EXPECT_EQ(exported["Title"].toString(), "Presets");
    // The fallback is true, so a key lost on the way would read as true and fail; only the stored
    // false passes.
    EXPECT_FALSE((bool) exported.getProperty("ShowSaveButton", true));
}

TEST(PanelTypeRegistry, TheLottiePanelShowsItsPreviewOnTheControllersManager)
{
    TileRig rig(json(R"({"Type": "RLottieDevPanel"})"), 400, 300);
    auto* panel = dynamic_cast<RLottieFloatingTile*>(rig.root.getPanel());
    ASSERT_NE(panel, nullptr);
    auto* preview = panel->getPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->getParentComponent(), panel);
    EXPECT_EQ(preview->getBounds(), panel->getLocalBounds());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->getFailureText(), juce::String()) << "the controller's manager is initialised and rlottie loads";
    EXPECT_TRUE(preview->getLoadButton().isVisible());

    // The preview has to follow a later resize too, not just the size it was created with.
    panel->setSize(300, 200);
    EXPECT_EQ(preview->getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
}
