/*
 * Checks which sibling tiles a toggle bar makes icons for, what a click on an icon does, what the
 * bar exports and where the icons sit. barLayout writes the JSON, TileRig builds the tiles from it
 * and barOf fetches the bar. The tests address tiles by their place in that layout: bar 0, A 1,
 * spacer 2, B 3.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/panels/VisibilityToggleBar.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
juce::var barLayout(const char* barExtra, int barSize)
{
    auto layout = json(R"({"Type": "HorizontalTile", "Content": [
        {"Type": "VisibilityToggleBar", "LayoutData": {"ID": "bar"}},
        {"Type": "PopupButton", "Title": "A", "LayoutData": {"ID": "a"}},
        {"Type": "Spacer", "LayoutData": {"ID": "gap"}},
        {"Type": "PopupButton", "Title": "B", "LayoutData": {"ID": "b"}}]})");

    // A juce::var that holds an object shares it, so what is set through bar also lands in the
    // layout that is returned.
    auto bar = layout["Content"][0];
    bar["LayoutData"].getDynamicObject()->setProperty("Size", barSize);

    const auto parsed = juce::JSON::parse(juce::String(barExtra));

    // The extras go on the bar's own object, beside LayoutData, and replace a property of the same
    // name. "{}" adds nothing.
    if (auto* extra = parsed.getDynamicObject())
        for (const auto& nv : extra->getProperties())
            bar.getDynamicObject()->setProperty(nv.name, nv.value);

    return layout;
}

VisibilityToggleBar& barOf(TileRig& rig)
{
    return *dynamic_cast<VisibilityToggleBar*>(rig.tileAt({ 0 })->getPanel());
}
} // namespace

TEST(VisibilityToggleBar, ShowsTheOtherTilesAndHidesOneOnAClick)
{
    TileRig rig(barLayout("{}", 20), 300, 320);
    auto& bar = barOf(rig);
    ASSERT_EQ(bar.getNumIcons(), 2) << "no icon for the bar itself or the spacer";
    EXPECT_EQ(bar.getIcon(0)->getTarget(), rig.tileAt({ 1 }));
    EXPECT_EQ(bar.getIcon(0)->getButton().getTooltip(), "Hide A");

    bar.getIcon(0)->getButton().triggerClick();
    // triggerClick delivers the click through the message loop, so the new state shows only after
    // pumping.
    ASSERT_TRUE(pumpUntil([&] { return ! rig.tileAt({ 1 })->getLayoutData().isVisible(); }));
    EXPECT_FALSE(rig.tileAt({ 1 })->isVisible());
    EXPECT_FALSE(bar.getIcon(0)->isShown());
    EXPECT_EQ(bar.getIcon(0)->getButton().getTooltip(), "Show A");

    // The bar's export names nothing it was not told to.
    const auto exported = bar.exportProperties();
    EXPECT_EQ(exported["IconIds"].size(), 0);
    EXPECT_EQ((int) exported["Alignment"], 36);
}

TEST(VisibilityToggleBar, IconIdsPickTheTilesInTheirOrderAndExportBack)
{
    TileRig rig(barLayout(R"({"IconIds": ["b", "a"]})", 20), 300, 320);
    auto& bar = barOf(rig);
    ASSERT_EQ(bar.getNumIcons(), 2);
    EXPECT_EQ(bar.getIcon(0)->getTarget(), rig.tileAt({ 3 }));
    EXPECT_EQ(bar.getIcon(1)->getTarget(), rig.tileAt({ 1 }));

    const auto ids = bar.exportProperties()["IconIds"];
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0].toString(), "b");
    EXPECT_EQ(ids[1].toString(), "a");

    // An id that names no tile leaves the bar without icons.
    TileRig missing(barLayout(R"({"IconIds": ["a", "nowhere"]})", 20), 300, 320);
    EXPECT_EQ(barOf(missing).getNumIcons(), 0);
}

TEST(VisibilityToggleBar, IconsAreSquareUpToFortyPixelsAndCentred)
{
    struct Case
    {
        int thickness, width;
        const char* extra;
        int size, firstX, secondX;
    };

    // Centring counts the icon widths but not the 5 px between icons: two 20 px icons in 300 px
    // start at (300 - 40) / 2 = 130, the second at 130 + 20 + 5 = 155. In the third case "a" is
    // listed twice, so three icons start at (200 - 120) / 2 = 40.
    const Case cases[] = {
        { 20, 300, "{}", 20, 130, 155 },
        { 100, 300, "{}", 40, 110, 155 },
        { 40, 200, R"({"IconIds": ["a", "b", "a"]})", 40, 40, 85 },
        { 20, 300, R"({"Alignment": 1})", 20, 0, 25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.thickness) + " " + c.extra);
        TileRig rig(barLayout(c.extra, c.thickness), c.width, 400);
        auto& bar = barOf(rig);
        ASSERT_GE(bar.getNumIcons(), 2);
        EXPECT_EQ(bar.getHeight(), c.thickness);
        EXPECT_EQ(bar.getIcon(0)->getBounds(), juce::Rectangle<int>(c.firstX, 0, c.size, c.size));
        EXPECT_EQ(bar.getIcon(1)->getX(), c.secondX);
    }
}
