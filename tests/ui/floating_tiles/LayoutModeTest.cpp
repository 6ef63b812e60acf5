/*
 * Exercises layout mode, in which tiles can be moved, resized, swapped, converted and edited as
 * JSON. The mode is switched on at the root, and each tile then decides whether it applies,
 * depending on its own lock and its container. The tests follow this through title bar buttons,
 * click handling, menus, swap mode, the dark overlay, tab buttons and the JSON editor popup. Menus
 * are answered by ChoosingMenuPresenter and message boxes caught by a hook, so no test waits for a
 * user.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/widgets/ChoosingMenuPresenter.h"

#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Records message boxes. The hook's lambda holds this object's address, so the object must not be
// moved; the vector comes first so that it outlives the hook.
struct BoxRecorder
{
    std::vector<MessageBoxRequest> boxes;
    ScopedMessageBoxHook hook { [this](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return juce::var();
    } };
};

// Equality covers all four fields, which lets a test compare a complete menu with a list of
// expected entries.
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled, ticked;
    bool operator==(const MenuEntry& o) const { return id == o.id && text == o.text && enabled == o.enabled && ticked == o.ticked; }
};

// Flattens a menu depth first: a submenu gives one entry for its heading, directly followed by its
// own entries, so the order matches what is read from top to bottom.
std::vector<MenuEntry> entriesOf(const juce::PopupMenu& m)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu != nullptr)
        {
            // The ID -1 marks a submenu heading, which cannot be chosen itself.
            entries.push_back({ -1, item.text, item.isEnabled, false });

            for (const auto& e : entriesOf(*item.subMenu))
                entries.push_back(e);
        }
        else
        {
            entries.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked });
        }
    }

    return entries;
}

// Builds a single, undragged press in the middle of a component, so that mouseDown can be called
// without a window. The modifiers say which button is down.
juce::MouseEvent pressOn(juce::Component& c, juce::ModifierKeys mods)
{
    const auto pos = c.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
             juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, false };
}

const juce::ModifierKeys leftButton(juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST(LayoutMode, FollowsTheRootUnlessATileIsLockedOrItsContainerFixed)
{
    // The second container has "Dynamic" set to false, so its child must stay uneditable even when
    // the root is in layout mode.
    TileRig rig(json(R"({"Type": "VerticalTile", "Content": [
                           {"Type": "Note", "LayoutData": {"Size": 300}},
                           {"Type": "HorizontalTile", "Dynamic": false, "Content": [{"Type": "Note"}]}]})"),
                600, 300);
    auto* note = rig.tileAt({ 0 });
    auto* fixedChild = rig.tileAt({ 1, 0 });
    ASSERT_NE(fixedChild, nullptr);

    EXPECT_FALSE(note->isLayoutModeEnabled());
    rig.root.setLayoutModeEnabled(true);
    EXPECT_TRUE(rig.root.isLayoutModeEnabled());
    EXPECT_TRUE(note->isLayoutModeEnabled());
    EXPECT_FALSE(fixedChild->isLayoutModeEnabled()) << "its container is not dynamic";

    note->setLocked(true);
    EXPECT_FALSE(note->isLayoutModeEnabled());
    // Button visibility is settled during layout, so a layout pass comes before the check.
    note->resized();

    for (auto* b : { &note->getCloseButton(), &note->getMoveButton(), &note->getResizeButton() })
        EXPECT_FALSE(b->isVisible()) << b->getName();

    rig.root.setLayoutModeEnabled(false);
    EXPECT_FALSE(rig.tileAt({ 1 })->isLayoutModeEnabled());
}

TEST(LayoutMode, TitleBarHoldsCloseMoveAndResizeFromTheRight)
{
    TileRig rig(json(R"({"Type": "VerticalTile", "Content": [
                           {"Type": "Note", "LayoutData": {"Size": 300}},
                           {"Type": "Note"}]})"),
                700, 300);
    auto* tile = rig.tileAt({ 0 });
    ASSERT_EQ(tile->getWidth(), 300);

    rig.root.setLayoutModeEnabled(true);

    EXPECT_TRUE(tile->getCloseButton().isVisible());
    EXPECT_TRUE(tile->getMoveButton().isVisible());
    EXPECT_TRUE(tile->getResizeButton().isVisible());
    // Counted from the right edge of the 300 px tile, each button takes a step of 18 px, 16 for
    // itself and 2 for the gap: 282, 264, 246.
    EXPECT_EQ(tile->getCloseButton().getBounds(), juce::Rectangle<int>(282, 0, 16, 16));
    EXPECT_EQ(tile->getMoveButton().getBounds(), juce::Rectangle<int>(264, 0, 16, 16));
    EXPECT_EQ(tile->getResizeButton().getBounds(), juce::Rectangle<int>(246, 0, 16, 16));
    EXPECT_EQ(tile->getResizeButton().getTooltip(), "Toggle absolute size for Note");

    // The root holds a dynamic container: it can be moved (converted) but not resized.
    EXPECT_TRUE(rig.root.getMoveButton().isVisible());
    EXPECT_FALSE(rig.root.getResizeButton().isVisible());

    rig.root.setLayoutModeEnabled(false);
    EXPECT_FALSE(tile->getMoveButton().isVisible());
    EXPECT_FALSE(tile->getResizeButton().isVisible());
}

TEST(LayoutMode, PanelsGiveTheirClicksToTheTileOnlyWhileEditing)
{
    TileRig rig(json(R"({"Type": "VerticalTile", "Content": [{"Type": "Note"}, {"Type": "Note"}]})"), 400, 300);
    auto* panel = rig.tileAt({ 0 })->getCurrentContent();
    bool self = false, children = false;
    // Sets a known state that differs from the one in layout mode. The second half of the test
    // then shows that leaving the mode brings this state back.
    panel->setInterceptsMouseClicks(true, true);

    rig.root.setLayoutModeEnabled(true);
    panel->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);

    rig.root.setLayoutModeEnabled(false);
    panel->getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_TRUE(children);
}

TEST(LayoutMode, TheMoveMenuOfATabContainerOffersTheOtherContainerTypes)
{
    TileRig rig(json(R"({"Type": "VerticalTile", "Content": [
                           {"Type": "Tabs", "Content": [{"Type": "Note"}]}, {"Type": "Note"}]})"),
                600, 300);
    rig.root.setLayoutModeEnabled(true);
    auto* tabsTile = rig.tileAt({ 0 });

    // The submenu heading appears with -1, followed by the container types. The current type,
    // Tabs, is ticked and disabled, since converting to it would change nothing.
    const std::vector<MenuEntry> expected {
        { 1, "Swap Position", true, false },
        { 2, "Edit JSON", true, false },
        { -1, "Swap Container Type", true, false },
        { 7, "Tabs", false, true },
        { 5, "Horizontal Tile", true, false },
        { 6, "Vertical Tile", true, false },
    };
    EXPECT_EQ(entriesOf(tabsTile->createMoveMenu()), expected);

    // A plain panel gets no container entries; a locked tile gets nothing enabled.
    auto* note = rig.tileAt({ 1 });
    note->setLocked(true);
    const std::vector<MenuEntry> locked { { 1, "Swap Position", false, false }, { 2, "Edit JSON", false, false } };
    EXPECT_EQ(entriesOf(note->createMoveMenu()), locked);

    // Runs the menu command directly. The tile itself stays, so the same pointer can be asked for
    // its new content type.
    tabsTile->performMoveMenuItem(FloatingTile::ToHorizontalTile);
    EXPECT_EQ(tabsTile->getCurrentContentType().toString(), "HorizontalTile");
}

TEST(LayoutMode, APressInSwapModeSwapsWithTheSourceAndEndsSwapMode)
{
    TileWindow w(json(R"({"Type": "VerticalTile", "Content": [
                            {"Type": "Note", "Title": "A"}, {"Type": "Note", "Title": "B"}]})"),
                 400, 200);
    w.root.setLayoutModeEnabled(true);
    auto* a = w.tileAt({ 0 });
    auto* b = w.tileAt({ 1 });

    // The menu's first entry, chosen through a real click on the move button.
    {
        // The presenter stands in for the user and picks this entry as soon as the menu opens. It
        // lives in its own block, so it is gone before the swap click.
        ChoosingMenuPresenter menu(FloatingTile::SwapPosition);
        ASSERT_TRUE(a->getMoveButton().isShowing());
        w.input->click(w.centreOf(a->getMoveButton()));
        // Two waits, as the menu has to open first and its result is then delivered separately.
        ASSERT_TRUE(pumpUntil([&] { return menu.numShown == 1; }));
        ASSERT_TRUE(pumpUntil([&] { return b->isSwapMode(); }));
    }

    // Starting from one tile puts the others into swap mode as well, and each of the two checked
    // here knows the source, including the source itself.
    EXPECT_EQ(b->getSwapSource(), a);
    EXPECT_EQ(a->getSwapSource(), a);

    w.input->waitOutDoubleClick();
    // Real input goes through hit testing, so this also shows that the click on the panel reaches
    // the tile underneath.
    w.input->click(w.centreOf(*b));

    EXPECT_EQ(a->getPanel()->getPanelTitle(), "B");
    EXPECT_EQ(b->getPanel()->getPanelTitle(), "A");
    EXPECT_FALSE(a->isSwapMode());
    EXPECT_FALSE(b->isSwapMode());
    EXPECT_EQ(b->getSwapSource(), nullptr);
}

TEST(LayoutMode, SwapModeEndsAfterAPressThatCannotSwap)
{
    BoxRecorder rec;
    TileRig rig(json(R"({"Type": "VerticalTile", "Content": [
                           {"Type": "Note", "Title": "Left"},
                           {"Type": "HorizontalTile", "Content": [{"Type": "Note", "Title": "Inner"}, {"Type": "Note"}]}]})"),
                400, 300);
    rig.root.setLayoutModeEnabled(true);
    auto* left = rig.tileAt({ 0 });
    auto* nested = rig.tileAt({ 1 });
    auto* inner = rig.tileAt({ 1, 0 });

    // The source itself: nothing changes.
    rig.root.setSwapMode(true, left);
    auto e = pressOn(*left, leftButton);
    // Pressing the source ends the mode quietly: no swap and no message box.
    left->mouseDown(e);
    EXPECT_EQ(left->getPanel()->getPanelTitle(), "Left");
    EXPECT_FALSE(left->isSwapMode());
    EXPECT_TRUE(rec.boxes.empty());

    // The right button never swaps and keeps swap mode.
    rig.root.setSwapMode(true, inner);
    auto right = pressOn(*left, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    left->mouseDown(right);
    // The mode must still be on here with the inner tile as its source, because the next press
    // uses it without setting it again.
    EXPECT_TRUE(left->isSwapMode());
    EXPECT_EQ(left->getPanel()->getPanelTitle(), "Left");

    // The tile around the source.
    auto onNested = pressOn(*nested, leftButton);
    nested->mouseDown(onNested);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].title, "Error");
    EXPECT_EQ(rec.boxes[0].text, "Can't swap parents with their children");
    EXPECT_EQ(rec.boxes[0].iconType, 3);
    // A refused swap ends the mode just like a successful one, and the panels stay where they
    // were.
    EXPECT_FALSE(inner->isSwapMode());
    EXPECT_EQ(inner->getPanel()->getPanelTitle(), "Inner");
}

TEST(LayoutMode, TheDarkOverlayCoversEditableTilesAndTheIconNeedsRoom)
{
    TileWindow w(json(R"({"Type": "VerticalTile", "Content": [
                            {"Type": "Spacer", "LayoutData": {"Size": 80}},
                            {"Type": "Spacer"}]})"),
                 400, 120);
    auto* small = w.tileAt({ 0 });
    ASSERT_EQ(small->getWidth(), 80);
    ASSERT_EQ(small->getHeight(), 100);

    const auto centre = small->getBounds().getCentre();
    // This point lies 30 px down, below the title bar, and 3 px in from the edge, away from any
    // icon in the middle.
    const auto corner = small->getBounds().getTopLeft() + juce::Point<int>(3, 30);
    const auto before = w.snapshot().getPixelAt(centre.x, centre.y);

    w.root.setLayoutModeEnabled(true);
    const auto image = w.snapshot();
    const auto after = image.getPixelAt(centre.x, centre.y);

    EXPECT_LT(after.getBrightness(), before.getBrightness()) << "darkened";
    // If the tile is one flat colour at both points, no icon was drawn over its centre.
    EXPECT_EQ(after, image.getPixelAt(corner.x, corner.y)) << "no icon on a tile of 80 px";

    // The wide tile shows the icon in its middle.
    auto* wide = w.tileAt({ 1 });
    const auto wideCentre = wide->getBounds().getCentre();
    const auto wideCorner = wide->getBounds().getTopLeft() + juce::Point<int>(3, 30);
    // Here the two points must differ, since the same overlay now has an icon in the middle.
    EXPECT_NE(image.getPixelAt(wideCentre.x, wideCentre.y), image.getPixelAt(wideCorner.x, wideCorner.y));
}

TEST(LayoutMode, ACloseButtonThatTogglesVisibilityHidesTheTile)
{
    TileRig rig(json(R"({"Type": "VerticalTile", "Content": [{"Type": "Note"}, {"Type": "Note"}]})"), 400, 300);
    auto* first = rig.tileAt({ 0 });
    auto* second = rig.tileAt({ 1 });
    const int widthBefore = second->getWidth();

    // From here on the close button flips visibility instead of emptying the tile.
    first->setCloseTogglesVisibility(true);
    EXPECT_TRUE(first->getCloseButton().isVisible());

    first->closeButtonClicked();
    EXPECT_FALSE(first->getLayoutData().isVisible());
    EXPECT_EQ(first->getCurrentContentType().toString(), "Note") << "the panel stays";
    EXPECT_GT(second->getWidth(), widthBefore);

    // A hidden tile's button cannot be clicked, so the handler is called directly. The second call
    // shows the tile again and its neighbour returns to the old width.
    first->closeButtonClicked();
    EXPECT_TRUE(first->getLayoutData().isVisible());
    EXPECT_EQ(second->getWidth(), widthBefore);
}

TEST(LayoutMode, ALockedTabHasNoCloseButtonAndNoEditingEntries)
{
    TileRig rig(json(R"({"Type": "Tabs", "Content": [{"Type": "Note", "Title": "One"}, {"Type": "Note", "Title": "Two"}]})"),
                400, 300);
    auto* tabs = rootPanelOf<FloatingTabComponent>(rig);
    ASSERT_NE(tabs, nullptr);
    auto& bar = tabs->getTabbedButtonBar();
    ASSERT_NE(bar.getTabButton(0)->getExtraComponent(), nullptr);

    tabs->getComponent(0)->setLocked(true);
    // The tab buttons are updated by the layout pass, after which the locked tab has lost its
    // extra component and the other has kept it.
    tabs->resized();
    EXPECT_EQ(bar.getTabButton(0)->getExtraComponent(), nullptr);
    EXPECT_NE(bar.getTabButton(1)->getExtraComponent(), nullptr);

    // Rename, export and replace are greyed out for the locked tab only.
    const auto editingEntries = [&](int tab) {
        // Choosing 0 is what JUCE reports for a dismissed menu, so the menu can be read without
        // any command being run.
        ChoosingMenuPresenter menu(0);
        tabs->popupMenuClickOnTab(tab, {});
        EXPECT_TRUE(pumpUntil([&] { return menu.numShown == 1; }));
        juce::Array<bool> enabled;

        // Keeps the entries whose IDs lie between RenameTab and ReplaceTab, in menu order; the
        // lists below expect three of them.
        for (juce::PopupMenu::MenuItemIterator it(menu.shownMenu); it.next();)
            if (it.getItem().itemID >= FloatingTabComponent::RenameTab && it.getItem().itemID <= FloatingTabComponent::ReplaceTab)
                enabled.add(it.getItem().isEnabled);

        return enabled;
    };

    EXPECT_EQ(editingEntries(0), (juce::Array<bool> { false, false, false }));
    EXPECT_EQ(editingEntries(1), (juce::Array<bool> { true, true, true }));
}

TEST(LayoutMode, EditJsonOpensAnEditorOnThePanelThatAppliesIntoIt)
{
    BoxRecorder rec;
    TileRig rig(json(R"({"Type": "VerticalTile", "Content": [{"Type": "Note", "Title": "Old"}, {"Type": "Note"}]})"), 600, 500);
    rig.root.setLayoutModeEnabled(true);
    auto* tile = rig.tileAt({ 0 });

    // The returned popup owns the editor as its content, so the pointer below is good only while
    // the popup exists.
    auto* popup = tile->editJSON();
    ASSERT_NE(popup, nullptr);
    auto* editor = dynamic_cast<JSONEditor*>(popup->getContent());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getName(), "JSON Editor");
    EXPECT_EQ(editor->getWidth(), 300);
    EXPECT_EQ(editor->getHeight(), 400);
    {
        // A panel's editor has no line-number gutter: its text starts further left.
        JSONEditor withNumbers(tile->getPanel()->exportProperties());
        withNumbers.setSize(300, 400);
        // Measures where the very first character is drawn. A gutter would push it to the right,
        // so a smaller x means there is none.
        const auto firstCharX = [](JSONEditor& e) {
            return e.getEditor().getCharacterBounds(juce::CodeDocument::Position(e.getDocument(), 0)).getX();
        };
        EXPECT_LT(firstCharX(*editor), firstCharX(withNumbers));
    }
    EXPECT_EQ(editor->getDocument().getAllContent(), tile->getContentAsJSONText());

    // F5 replaces the panel's content while the editor stays open, so the same editor can be used
    // for the next attempt.
    editor->getDocument().replaceAllContent(R"({"Type": "Note", "Title": "New"})");
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::F5Key)));
    EXPECT_EQ(tile->getPanel()->getPanelTitle(), "New");
    EXPECT_TRUE(rec.boxes.empty());

    editor->getDocument().replaceAllContent(R"({"Type": "Note", "Title": "Broken")");
    // The key counts as handled even though the text does not parse. The title remains "New"
    // because nothing reaches the tile.
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::F5Key)));
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].title, "JSON Parser Error");
    EXPECT_EQ(rec.boxes[0].iconType, 3);
    EXPECT_EQ(tile->getPanel()->getPanelTitle(), "New");

    // Once the panel is gone the editor does nothing.
    tile->closeButtonClicked();
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::F5Key)));
    EXPECT_FALSE(editor->applyToPanel());
}

TEST(LayoutMode, JsonTextRoundTripsAndBadTextChangesNothing)
{
    TileRig rig(json(R"({"Type": "Note", "Title": "Kept"})"), 200, 200);
    // Saved before any change, so that the last lines can restore the panel from it and compare
    // the two texts exactly.
    const auto text = rig.root.getContentAsJSONText();
    EXPECT_TRUE(text.contains("\n")) << "not on one line";

    // The text is parsed before the old panel is given up, so a failure leaves the tile as it was.
    rig.root.setContentFromJSONText("{ not json");
    EXPECT_EQ(rig.root.getPanel()->getPanelTitle(), "Kept");

    // Valid text may also change the panel's type, since the tile takes its whole content from it.
    rig.root.setContentFromJSONText(R"({"Type": "Spacer", "Title": "Other"})");
    EXPECT_EQ(rig.root.getCurrentContentType().toString(), "Spacer");
    EXPECT_EQ(rig.root.getPanel()->getPanelTitle(), "Other");

    rig.root.setContentFromJSONText(text);
    EXPECT_EQ(rig.root.getContentAsJSONText(), text);
}
