// A script panel's widget that opens a floating-tile layout on a click, in a real root tile: the
// first click opens it at the area given relative to the widget, the next closes it.

#include "ui/widgets/MouseCallbackComponent.h"
#include "ui/widgets/WidgetScriptRig.h"

#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
/** A root tile on the desktop holding one panel widget. */
struct TileRig
{
    TileRig()
    {
        EXPECT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
        root.setBounds(40, 40, 400, 300);
        // A spacer lets clicks through to the widget (an empty tile takes them itself).
        root.setNewContent("Spacer");
        root.addToDesktop(0);
        root.setVisible(true);
        root.addAndMakeVisible(widget);
        widget.setBounds(20, 20, 100, 40);
        widget.setPopupData(juce::JSON::parse(R"({"Type": "Empty"})"), { 10, 45, 150, 90 });
        test::pumpUntil([this] { return root.isShowing(); });
    }

    ~TileRig() { root.removeFromDesktop(); }

    void click(juce::Component& c, juce::ModifierKeys extra = {})
    {
        input.waitOutDoubleClick();
        input.click(root.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat(), extra);
        test::pumpMessages(5);
    }

    test::WidgetScriptRig scripts;
    FloatingTile root { &scripts.mc, nullptr };
    MouseCallbackComponent widget { "P" };
    test::PeerEvents input { root };
};
} // namespace

TEST(MouseCallbackTilePopup, AClickOpensTheLayoutAtItsAreaAndTheNextClickClosesIt)
{
    TileRig rig;
    rig.widget.setCallbackLevel("Clicks Only");

    rig.click(rig.widget);
    auto* popup = rig.root.getCurrentPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(rig.widget.getCurrentPopup(), popup);
    EXPECT_EQ(popup->getAttachedComponent(), &rig.widget);
    // Anchored at the area's corner (30, 65 in the root), centred on it and kept inside the root,
    // with the popup's margins around the 150 x 90 layout.
    EXPECT_EQ(popup->getBounds(), juce::Rectangle<int>(0, 65, 190, 130));

    auto* tile = dynamic_cast<FloatingTile*>(popup->getContent());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->getCurrentContentType(), EmptyComponent::getPanelId());
    EXPECT_FALSE(tile->isOpaque());

    rig.click(rig.widget);
    EXPECT_EQ(rig.root.getCurrentPopup(), nullptr);
    EXPECT_EQ(rig.widget.getCurrentPopup(), nullptr);

    // Closed from elsewhere (another popup replaced it): the next click opens it again.
    rig.click(rig.widget);
    ASSERT_NE(rig.root.getCurrentPopup(), nullptr);
    rig.root.showComponentInRootPopup(nullptr, nullptr, {});
    EXPECT_EQ(rig.widget.getCurrentPopup(), nullptr);
    rig.click(rig.widget);
    EXPECT_NE(rig.root.getCurrentPopup(), nullptr);
}

TEST(MouseCallbackTilePopup, NoPopupAtLevelZeroFromAnItemMenuOrInsideAPopup)
{
    {
        TileRig rig;
        rig.widget.setCallbackLevel("No Callbacks");
        rig.click(rig.widget);
        EXPECT_EQ(rig.root.getCurrentPopup(), nullptr) << "level 0 reports and opens nothing";
    }

    {
        // A left click that opens the item menu (items on the left button) opens no tile.
        TileRig rig;
        rig.widget.setCallbackLevel("Clicks Only");
        rig.widget.setPopupMenuItems({ "A" });
        rig.widget.setUseRightClickForPopup(false);
        rig.click(rig.widget);
        juce::PopupMenu::dismissAllActiveMenus();
        test::pumpMessages(20);
        EXPECT_EQ(rig.root.getCurrentPopup(), nullptr);
    }

    {
        // The same widget shown inside a popup opens none of its own.
        TileRig rig;
        auto inner = std::make_unique<MouseCallbackComponent>("Inner");
        auto* innerWidget = inner.get();
        innerWidget->setCallbackLevel("Clicks Only");
        innerWidget->setPopupData(juce::JSON::parse(R"({"Type": "Empty"})"), { 0, 0, 50, 50 });
        inner->setSize(60, 30);
        auto* outer = rig.root.showComponentInRootPopup(std::move(inner), &rig.widget, { 0, 50 });
        ASSERT_NE(outer, nullptr);
        test::pumpMessages(10);
        rig.click(*innerWidget);
        EXPECT_EQ(rig.root.getCurrentPopup(), outer);
        EXPECT_EQ(innerWidget->getCurrentPopup(), nullptr);
    }
}
