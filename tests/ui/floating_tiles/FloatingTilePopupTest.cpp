/*
 * Checks the popups that a root tile opens above its layout: where they sit, what closes them and
 * how they behave when detached. An attached popup depends on its opener: it moves with it, closes
 * with it and gives way to the next popup. A detached one leaves the place of the current popup
 * and no longer depends on the opener. Safe pointers are used wherever a popup is expected to be
 * deleted, and clicks and keys go through the window's simulated input.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/FloatingTilePopup.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// The size given here decides the size of the popup, and the name becomes its title; an empty or
// blank name gives a popup without a title row.
std::unique_ptr<juce::Component> content(int w, int h, const juce::String& name = {})
{
    auto c = std::make_unique<juce::Component>(name);
    c->setSize(w, h);
    return c;
}

/** A 1000 x 600 root tile in a window with a widget that opens popups. */
struct PopupWindow : public TileWindow
{
    PopupWindow() : TileWindow(json(R"({"Type": "Spacer"})"), 1000, 600)
    {
        root.addAndMakeVisible(opener);
        // The opener covers the whole root from (0, 0), so an anchor point relative to it is also
        // a position in the root.
        opener.setBounds(0, 0, 1000, 600);
        opener.setWantsKeyboardFocus(true);
    }

    // Showing null closes the current popup. This runs before the opener member is destroyed, so
    // no popup is left with a deleted opener.
    ~PopupWindow() { root.showComponentInRootPopup(nullptr, nullptr, {}); }

    juce::Component opener;
};
} // namespace

TEST(FloatingTilePopup, SitsNextToItsAnchorInsideTheRoot)
{
    struct Case
    {
        juce::Point<int> anchor;
        juce::String name;
        juce::Rectangle<int> expected;
        juce::Rectangle<int> contentBounds;
    };

    // A 20 pixel border turns 200 x 100 into 240 x 140, and a title adds 22 to the height. The
    // popup is centred on the anchor and kept inside the root: 500 - 120 = 380, 10 - 120 becomes 0
    // and 980 - 120 is limited to 1000 - 240 = 760. If it does not fit below, it goes 30 pixels
    // above the anchor: 590 + 140 exceeds 600, so y is 590 - 140 - 30 = 420.
    const Case cases[] = {
        { { 10, 10 }, {}, { 0, 10, 240, 140 }, { 20, 20, 200, 100 } },
        { { 980, 590 }, {}, { 760, 420, 240, 140 }, { 20, 20, 200, 100 } },
        { { 500, 200 }, {}, { 380, 200, 240, 140 }, { 20, 20, 200, 100 } },
        { { 500, 550 }, "  ", { 380, 380, 240, 140 }, { 20, 20, 200, 100 } }, // a blank name has no title
        { { 10, 10 }, "Settings", { 0, 10, 240, 162 }, { 20, 42, 200, 100 } },
    };

    PopupWindow w;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.anchor.toString() + " " + c.name);
        // The popup of the previous case is still open here and is replaced, so no case has to
        // close its own.
        auto* popup = w.root.showComponentInRootPopup(content(200, 100, c.name), &w.opener, c.anchor);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(w.root.getCurrentPopup(), popup);
        EXPECT_EQ(popup->getBounds(), c.expected);
        EXPECT_EQ(popup->getContent()->getBounds(), c.contentBounds);
        // The button for detaching has no width without a title, so only titled popups can be
        // detached by a click.
        EXPECT_EQ(popup->getMoveButton().getWidth(), c.name.trim().isEmpty() ? 0 : 18);
        EXPECT_EQ(popup->getCloseButton().getBounds(), juce::Rectangle<int>(c.expected.getWidth() - 24, 0, 24, 24));
    }

    // Above the anchor there is no room in a low root: the popup goes to the top.
    TileWindow low(json(R"({"Type": "Spacer"})"), 1000, 100);
    juce::Component anchor;
    low.root.addAndMakeVisible(anchor);
    anchor.setBounds(0, 0, 1000, 100);
    auto* popup = low.root.showComponentInRootPopup(content(200, 100), &anchor, { 500, 50 });
    ASSERT_NE(popup, nullptr);
    // Below, 50 + 140 exceeds the height of 100, and above would give 50 - 140 - 30 = -120, so y
    // is limited to 0.
    EXPECT_EQ(popup->getPosition(), juce::Point<int>(380, 0));
    // This window is a plain TileWindow without the closing destructor, so the popup is closed by
    // hand before its anchor is destroyed.
    low.root.showComponentInRootPopup(nullptr, nullptr, {});
}

TEST(FloatingTilePopup, EscapeClosesItButNotWithShift)
{
    PopupWindow w;
    auto* popup = w.root.showComponentInRootPopup(content(200, 100), &w.opener, { 10, 10 });
    ASSERT_NE(popup, nullptr);

    const juce::KeyPress shiftEscape(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_FALSE(popup->keyPressed(shiftEscape));
    EXPECT_EQ(w.root.getCurrentPopup(), popup);

    // Through the window's peer, as a key from the X server reaches the focused popup.
    ASSERT_TRUE(pumpUntil([&] { return popup->hasKeyboardFocus(true); }));
    w.input->key(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(w.root.getCurrentPopup(), nullptr);
    EXPECT_FALSE(w.root.isPopupShowing());
}

TEST(FloatingTilePopup, ClosesWithItsButtonOrWhenTheOpenerGoesAndNotifiesListeners)
{
    struct Listener : public FloatingTile::PopupListener
    {
        // Receives the content when a popup opens and null when it closes, not the popup itself.
        void popupChanged(juce::Component* c) override { shown.add(c); }
        juce::Array<juce::Component*> shown;
    } listener;

    PopupWindow w;
    w.root.addPopupListener(&listener);

    auto* popup = w.root.showComponentInRootPopup(content(200, 100), &w.opener, { 10, 10 });
    // Kept because the click deletes the popup; afterwards only the address is compared, never the
    // content itself.
    auto* shownContent = popup->getContent();
    w.input->click(w.centreOf(popup->getCloseButton()));
    EXPECT_EQ(w.root.getCurrentPopup(), nullptr);
    EXPECT_EQ(listener.shown, (juce::Array<juce::Component*> { shownContent, nullptr }));

    // A new popup replaces the current one.
    auto opener = std::make_unique<juce::Component>();
    w.root.addAndMakeVisible(*opener);
    opener->setBounds(100, 100, 50, 50);
    auto* first = w.root.showComponentInRootPopup(content(50, 50), opener.get(), { 0, 0 });
    // The safe pointer turns null when the popup is deleted, which shows that the old popup is
    // gone as soon as the next call returns.
    juce::Component::SafePointer<FloatingTilePopup> firstSafe(first);
    auto* second = w.root.showComponentInRootPopup(content(60, 60), opener.get(), { 0, 0 });
    EXPECT_EQ(firstSafe.getComponent(), nullptr);

    // Moving the opener moves the popup; deleting it closes the popup.
    const auto before = second->getPosition();
    opener->setTopLeftPosition(300, 200);
    // The opener went from (100, 100) to (300, 200), so the popup must shift by the same (200,
    // 100).
    EXPECT_EQ(second->getPosition(), before + juce::Point<int>(200, 100));
    opener.reset();
    EXPECT_EQ(w.root.getCurrentPopup(), nullptr);
    // The listener is a local object, so it is taken off the root once the test no longer needs
    // it.
    w.root.removePopupListener(&listener);
}

TEST(FloatingTilePopup, ADetachedPopupStaysUntilAttachedAgain)
{
    PopupWindow w;
    auto opener = std::make_unique<juce::Component>();
    w.root.addAndMakeVisible(*opener);
    opener->setBounds(100, 100, 50, 50);

    // The name is needed here: without a title the move button would have no width to click on.
    auto* popup = w.root.showComponentInRootPopup(content(100, 60, "Detachable"), opener.get(), { 0, 0 });
    juce::Component::SafePointer<FloatingTilePopup> safe(popup);
    bool detached = false;
    popup->onDetachChange = [&detached](bool d) { detached = d; };

    w.input->click(w.centreOf(popup->getMoveButton()));
    EXPECT_TRUE(detached);
    EXPECT_TRUE(popup->isDetached());
    // Detaching frees the place of the current popup; from here the popup is counted among the
    // detached ones.
    EXPECT_EQ(w.root.getCurrentPopup(), nullptr);
    EXPECT_EQ(w.root.getNumDetachedPopups(), 1);

    // Another popup leaves the detached one open; losing its opener does not close it.
    w.root.showComponentInRootPopup(content(10, 10), &w.opener, { 0, 0 });
    // The same step closed the attached popup in the test above.
    opener.reset();
    ASSERT_NE(safe.getComponent(), nullptr);

    // Attached again it has no opener any more and closes.
    w.input->waitOutDoubleClick();
    w.input->click(w.centreOf(popup->getMoveButton()));
    EXPECT_EQ(safe.getComponent(), nullptr);
    // The callback has to run with false before the popup is deleted, so an observer is not left
    // believing it is still detached.
    EXPECT_FALSE(detached);
    EXPECT_EQ(w.root.getNumDetachedPopups(), 0);
}

TEST(FloatingTilePopup, InsideAPopupACallOutBoxIsUsed)
{
    PopupWindow w;
    auto inner = std::make_unique<juce::Component>();
    auto widget = std::make_unique<juce::Component>();
    // The widget stays owned by the test, since addAndMakeVisible takes no ownership; only the
    // component around it is passed on to the popup.
    auto* innerWidget = widget.get();
    inner->addAndMakeVisible(innerWidget);
    inner->setSize(100, 100);
    innerWidget->setBounds(10, 10, 30, 30);

    auto* outer = w.root.showComponentInRootPopup(std::move(inner), &w.opener, { 10, 10 });
    ASSERT_NE(outer, nullptr);

    auto* result = w.root.showComponentInRootPopup(content(40, 40), innerWidget, { 5, 5 });
    // The call returns the enclosing popup and not a new one, because replacing it would delete
    // the widget's parent while it is in use.
    EXPECT_EQ(result, outer);
    EXPECT_EQ(w.root.getCurrentPopup(), outer) << "the enclosing popup stays";
    juce::CallOutBox* box = nullptr;
    EXPECT_TRUE(pumpUntil([&box] {
        auto& desktop = juce::Desktop::getInstance();

        // The box may be a desktop window itself or a child of one, so both levels are searched. A
        // failed cast sets box back to null, so it is only non-null when a box was found.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* c = desktop.getComponent(i);

            if ((box = dynamic_cast<juce::CallOutBox*>(c)) != nullptr)
                return true;

            for (auto* child : c->getChildren())
                if ((box = dynamic_cast<juce::CallOutBox*>(child)) != nullptr)
                    return true;
        }

        return false;
    }));

    if (box != nullptr)
    {
        juce::Component::SafePointer<juce::CallOutBox> safeBox(box);
        box->dismiss();
        // The dismissed box is deleted later through the message loop, so the test waits for that
        // before its own components go out of scope.
        pumpUntil([&safeBox] { return safeBox == nullptr; });
    }
}
