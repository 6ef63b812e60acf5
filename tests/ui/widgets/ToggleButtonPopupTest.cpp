// A toggle button that opens a floating-tile layout in the root tile's popup, pressed in a real
// window: the first press opens it at the button's rectangle, the next closes it.

#include "ui/widgets/MvToggleButton.h"
#include "ui/widgets/WidgetScriptRig.h"

#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
/** A root tile on the desktop holding one bound button. */
struct PopupRig
{
    PopupRig()
    {
        EXPECT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
        root.setBounds(40, 40, 400, 300);
        // A spacer lets clicks through to the button (an empty tile takes them itself).
        root.setNewContent("Spacer");
        root.addToDesktop(0);
        root.setVisible(true);
        button.bindToAttribute(scripts.processor, 1, "B1");
        root.addAndMakeVisible(button);
        button.setBounds(20, 20, 100, 28);
        test::pumpUntil([this] { return root.isShowing(); });
    }

    ~PopupRig() { root.removeFromDesktop(); }

    void press(juce::Component& c)
    {
        input.waitOutDoubleClick();
        input.click(root.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat());
    }

    test::WidgetScriptRig scripts;
    FloatingTile root { &scripts.mc, nullptr };
    MvToggleButton button { "B1" };
    test::PeerEvents input { root };
};

juce::var emptyLayout() { return juce::JSON::parse(R"({"Type": "Empty"})"); }
} // namespace

TEST(ToggleButtonPopup, APressOpensTheLayoutAtTheButtonsRectangleAndTheNextPressClosesIt)
{
    PopupRig rig;
    rig.button.setPopupData(emptyLayout(), { 10, 30, 120, 80 });

    rig.press(rig.button);
    auto* popup = rig.root.getCurrentPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(rig.button.getCurrentPopup(), popup);
    EXPECT_EQ(popup->getParentComponent(), &rig.root);
    // Anchored at the rectangle's corner (30, 50 in the root), centred on it and kept inside the
    // root, with the popup's margins around the 120 x 80 layout.
    EXPECT_EQ(popup->getBounds(), juce::Rectangle<int>(0, 50, 160, 120));
    EXPECT_EQ(popup->getAttachedComponent(), &rig.button);

    auto* tile = dynamic_cast<FloatingTile*>(popup->getContent());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->getCurrentContentType(), EmptyComponent::getPanelId());
    EXPECT_FALSE(tile->isOpaque());

    rig.press(rig.button);
    EXPECT_EQ(rig.root.getCurrentPopup(), nullptr);
    EXPECT_EQ(rig.button.getCurrentPopup(), nullptr);

    // Closed elsewhere: the next press opens a new one.
    rig.press(rig.button);
    ASSERT_NE(rig.root.getCurrentPopup(), nullptr);
    rig.root.showComponentInRootPopup(nullptr, nullptr, {});
    EXPECT_EQ(rig.button.getCurrentPopup(), nullptr);
    rig.press(rig.button);
    EXPECT_NE(rig.root.getCurrentPopup(), nullptr);
}

TEST(ToggleButtonPopup, NoPopupWithoutALayoutObjectOrFromInsideAPopup)
{
    PopupRig rig;

    for (const auto& data : { juce::var(), juce::var("{\"Type\": \"Empty\"}"), juce::var(3) })
    {
        rig.button.setPopupData(data, { 0, 0, 100, 100 });
        rig.press(rig.button);
        EXPECT_EQ(rig.root.getCurrentPopup(), nullptr) << data.toString();
    }

    // A button shown inside a popup opens nothing of its own.
    auto holder = std::make_unique<juce::Component>();
    holder->setSize(200, 100);
    auto* inner = new MvToggleButton("B2");
    holder->addAndMakeVisible(inner);
    inner->setBounds(10, 10, 100, 28);
    inner->bindToAttribute(rig.scripts.processor, 3, "B2");
    inner->setPopupData(emptyLayout(), { 0, 0, 50, 50 });
    juce::OwnedArray<juce::Component> owned;
    owned.add(inner);

    auto* shown = rig.root.showComponentInRootPopup(std::move(holder), &rig.button, { 0, 40 });
    ASSERT_NE(shown, nullptr);
    rig.press(*inner);
    EXPECT_EQ(rig.root.getCurrentPopup(), shown);
    EXPECT_EQ(inner->getCurrentPopup(), nullptr);

    owned.clear();
    rig.root.showComponentInRootPopup(nullptr, nullptr, {});
}
