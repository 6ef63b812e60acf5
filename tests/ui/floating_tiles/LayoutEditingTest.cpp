/*
 * Edits finished layouts: converting a container to another type, switching a tile's size between
 * pixels and a share, and swapping the panels of two tiles. The tests compare the tile tree before
 * and after through panel titles, sizes and layout IDs. A swap moves the panels while each tile
 * keeps its own layout data.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

using namespace mivo;
using namespace mivo::test;

TEST(LayoutEditing, ASwappedContainerTypeReversesItsChildrenAtEvenShares)
{
    // The three LayoutData values cover a pixel size, a share and something that is not an object.
    // Titles identify the panels after the conversion.
    TileRig rig(json(R"({"Type": "HorizontalTile", "Content": [
                           {"Type": "Spacer", "Title": "A", "LayoutData": {"Size": 100}},
                           {"Type": "Spacer", "Title": "B", "LayoutData": {"Size": -0.3}},
                           {"Type": "Spacer", "Title": "C", "LayoutData": 7}]})"),
                400, 300);
    rig.root.swapContainerType("VerticalTile");

    ASSERT_EQ(rig.root.getCurrentContentType().toString(), "VerticalTile");
    auto* c = dynamic_cast<FloatingTileContainer*>(rig.root.getPanel());
    // The container is looked up after the swap, because the tile holds a different panel from
    // then on. The old sizes 100 and -0.3 are both replaced by -0.5.
    ASSERT_EQ(c->getNumComponents(), 3);
    EXPECT_EQ(c->getComponent(0)->getPanel()->getPanelTitle(), "C");
    EXPECT_EQ(c->getComponent(1)->getPanel()->getPanelTitle(), "B");
    EXPECT_EQ(c->getComponent(2)->getPanel()->getPanelTitle(), "A");
    EXPECT_DOUBLE_EQ(c->getComponent(1)->getLayoutData().getSize(), -0.5);
    EXPECT_DOUBLE_EQ(c->getComponent(2)->getLayoutData().getSize(), -0.5);
    EXPECT_DOUBLE_EQ(c->getComponent(0)->getLayoutData().getSize(), -0.5) << "no layout object: the default";
}

TEST(LayoutEditing, TheSizeTogglesBetweenPixelsAndAShare)
{
    // A container area of 600 px: 296 and 300 + 4 for the bar.
    TileRig rig(json(R"({"Type": "HorizontalTile", "Content": [
                           {"Type": "Spacer", "LayoutData": {"Size": -0.5}},
                           {"Type": "Spacer", "LayoutData": {"Size": -0.5}}]})"),
                200, 620);
    auto* first = rig.tileAt({ 0 });
    // Of the 600 px, 4 go to the bar between the tiles, and the remaining 596 are split evenly
    // into 298 each.
    ASSERT_EQ(first->getHeight(), 298);

    first->toggleAbsoluteSize();
    // Switching to pixels stores the current height, so nothing moves on screen.
    EXPECT_DOUBLE_EQ(first->getLayoutData().getSize(), 298.0);
    EXPECT_EQ(first->getHeight(), 298);

    first->toggleAbsoluteSize();
    // The way back divides by the full 600 px including the bar, so the share is about -0.497 and
    // not the -0.5 it started with.
    EXPECT_DOUBLE_EQ(first->getLayoutData().getSize(), -298.0 / 600.0);

    // Outside a resizable container nothing happens.
    rig.root.toggleAbsoluteSize();
    EXPECT_DOUBLE_EQ(rig.root.getLayoutData().getSize(), -0.5);
}

TEST(LayoutEditing, SwappedPanelsTakeTheirNewTilesAndParentsCannotSwapWithChildren)
{
    // Declared before the hook so that it outlives the lambda that refers to it.
    std::vector<MessageBoxRequest> boxes;
    ScopedMessageBoxHook hook([&boxes](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return juce::var();
    });

    TileRig rig(json(R"({"Type": "VerticalTile", "Content": [
                           {"Type": "Spacer", "Title": "Left", "LayoutData": {"ID": "left", "Size": 120}},
                           {"Type": "HorizontalTile", "LayoutData": {"ID": "right"}, "Content": [
                               {"Type": "PopupButton", "Title": "Inner", "LayoutData": {"ID": "inner"}}]}]})"),
                400, 300);
    auto* left = rig.tileAt({ 0 });
    auto* right = rig.tileAt({ 1 });
    auto* inner = rig.tileAt({ 1, 0 });
    ASSERT_NE(inner, nullptr);

    // The inner tile sits inside the right one, so exchanging them would put a container into
    // itself. The call returns false, shows one box and leaves both panels in place.
    EXPECT_FALSE(FloatingTile::swapTiles(inner, right));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text, "Can't swap parents with their children");
    EXPECT_EQ(boxes[0].iconType, 3);
    EXPECT_EQ(inner->getPanel()->getPanelTitle(), "Inner");
    EXPECT_EQ(right->getCurrentContentType().toString(), "HorizontalTile");

    // Being at different depths is no obstacle, as neither of these two tiles contains the other.
    EXPECT_TRUE(FloatingTile::swapTiles(left, inner));
    EXPECT_EQ(left->getPanel()->getPanelTitle(), "Inner");
    EXPECT_EQ(inner->getPanel()->getPanelTitle(), "Left");

    // Each panel now writes the layout of the tile it sits in.
    EXPECT_EQ(left->getPanel()->getParentTile(), left);
    // The IDs stay with the tiles although the panels moved, so an export of the panel titled
    // "Inner" now carries "left".
    EXPECT_EQ(left->getPanel()->exportProperties()["LayoutData"]["ID"].toString(), "left");
    EXPECT_EQ(inner->getPanel()->exportProperties()["LayoutData"]["ID"].toString(), "inner");
    EXPECT_EQ(left->getCurrentContent()->getParentComponent(), left);
}
