/*
 * Builds single tiles and small tile trees from JSON layouts and checks what they show, how they
 * keep their state and how they react to keys and clicks. Tests that need pixels, mouse input or
 * keyboard focus use TileWindow, while those that only read state use TileRig; both expose the
 * root tile and reach nested tiles through tileAt. A layout goes in as a var, the tile creates its
 * panel from it, and later changes such as folding are read back through getLayoutData or
 * exportProperties. Negative sizes in a layout are shares of the container, positive ones are
 * pixels.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/panels/PopoutButtonPanel.h"

using namespace mivo;
using namespace mivo::test;

TEST(FloatingTile, AVoidRootTileIsEmptyWithoutTitleOrButtonsAndPaintsGrey)
{
    // A void var means there is no layout at all, so everything checked here is a default. Without
    // a title bar the content area takes the full 120 x 80.
    TileWindow w(juce::var {}, 120, 80);
    EXPECT_TRUE(w.root.isEmpty());
    EXPECT_TRUE(w.root.isRootTile());
    EXPECT_EQ(w.root.getRootTile(), &w.root);
    EXPECT_EQ(w.root.getParentContainerType(), 0);
    EXPECT_FALSE(w.root.showsTitle());
    EXPECT_FALSE(w.root.showsFoldButton());
    EXPECT_FALSE(w.root.getCloseButton().isVisible());
    EXPECT_FALSE(w.root.getFoldButton().isVisible());
    EXPECT_TRUE(w.root.isOpaque());
    EXPECT_EQ(w.root.getName(), "Empty");
    EXPECT_EQ(w.root.getContentBounds(), juce::Rectangle<int>(0, 0, 120, 80));

    // The empty panel's own faint tint lies over the grey.
    auto* empty = dynamic_cast<EmptyComponent*>(w.root.getPanel());
    // ASSERT rather than EXPECT, because the next lines dereference the pointer.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getFillColour().getAlpha(), 0x1A);
    // Alpha 0x1A is 26 of 255, about a tenth, so the grey stays dominant. The tolerance of 1 per
    // channel absorbs rounding differences between this blend and the renderer's.
    const auto expected = juce::Colour(0xFF666666).overlaidWith(empty->getFillColour());
    const auto pixel = w.snapshot().getPixelAt(60, 40);
    EXPECT_NEAR(pixel.getRed(), expected.getRed(), 1);
    EXPECT_NEAR(pixel.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR(pixel.getBlue(), expected.getBlue(), 1);

    // An empty tile takes the clicks itself.
    bool self = false, children = true;
    // Both flags start at the opposite of the expected value, so a call that wrote nothing would
    // fail the test.
    w.root.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_FALSE(children);
}

TEST(FloatingTile, ForcedTitlesAndFoldButtons)
{
    struct Case
    {
        const char* layout;
        bool title, foldButton;
    };

    // For a Spacer, ForceShowTitle 2 brings the title and the fold button, 1 gives the same result
    // as no key, and ForceFoldButton 1 adds the button without a title. A HorizontalTile shows
    // both on its own, but neither once Folded is -1 or Dynamic is false.
    const Case cases[] = {
        { R"({"Type": "Spacer", "LayoutData": {"ForceShowTitle": 2}})", true, true },
        { R"({"Type": "Spacer", "LayoutData": {"ForceShowTitle": 1}})", false, false },
        { R"({"Type": "Spacer", "LayoutData": {"ForceFoldButton": 1}})", false, true },
        { R"({"Type": "Spacer"})", false, false },
        { R"({"Type": "HorizontalTile"})", true, true },
        { R"({"Type": "HorizontalTile", "LayoutData": {"Folded": -1}})", false, false },
        { R"({"Type": "HorizontalTile", "Dynamic": false})", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layout);
        TileRig rig(json(c.layout), 200, 100);
        EXPECT_EQ(rig.root.showsTitle(), c.title);
        EXPECT_EQ(rig.root.showsFoldButton(), c.foldButton);
        // The title bar takes 18 px off the top: of 100 px height, 82 remain for the content,
        // starting at y = 18. A fold button without a title takes no space.
        EXPECT_EQ(rig.root.getContentBounds(), c.title ? juce::Rectangle<int>(0, 18, 200, 82) : juce::Rectangle<int>(0, 0, 200, 100));
    }
}

TEST(FloatingTile, LayoutWithoutAnObjectReadsDefaultsAndWritesIntoAFreshOne)
{
    // An array is an object to JUCE's var but holds no keys.
    TileRig fromArray(json(R"({"Type": "PresetBrowser", "LayoutData": []})"));
    // Folding has to store a key, which an array cannot hold, so a real object must be in its
    // place afterwards. On a root tile toggleFold returns the tile itself.
    EXPECT_EQ(fromArray.root.toggleFold(), &fromArray.root);
    EXPECT_TRUE(fromArray.root.isFolded());
    EXPECT_NE(fromArray.root.getLayoutData().getLayoutObject().getDynamicObject(), nullptr);

    TileRig rig(json(R"({"Type": "HorizontalTile", "Content": [{"Type": "Spacer"}, {"Type": "Spacer", "LayoutData": 5}]})"));
    auto* child = rig.tileAt({ 1 });
    ASSERT_NE(child, nullptr);
    // The number 5 is not replaced on loading. The getters below fall back to their defaults and
    // leave it as it is; only the first write creates an object.
    EXPECT_FALSE(child->getLayoutData().getLayoutObject().isObject());
    EXPECT_EQ(child->getLayoutData().getLayoutId().toString(), "anonymous");
    EXPECT_DOUBLE_EQ(child->getLayoutData().getSize(), -0.5);
    EXPECT_TRUE(child->getLayoutData().isVisible());
    EXPECT_EQ(child->getLayoutData().getMinSize(), -1);

    EXPECT_NE(child->toggleFold(), nullptr);
    EXPECT_TRUE(child->isFolded());
    ASSERT_TRUE(child->getLayoutData().getLayoutObject().isObject());

    // The export stays valid JSON and reloads to the same layout.
    const auto text = juce::JSON::toString(rig.root.getPanel()->exportProperties());
    // Going through text instead of passing the exported var on proves that the newly created
    // layout object is serialised too, and that the fold state of one child does not leak to its
    // sibling.
    juce::var reparsed;
    ASSERT_TRUE(juce::JSON::parse(text, reparsed).wasOk()) << text;
    TileRig again(reparsed);
    EXPECT_TRUE(again.tileAt({ 1 })->isFolded());
    EXPECT_FALSE(again.tileAt({ 0 })->isFolded());
}

TEST(FloatingTile, KeysFromLayoutTextsFoldAndFocus)
{
    // The first tile names its key directly, the second uses a key description with a modifier and
    // a "$" name that refers to a command. The keys belong to child tiles, yet the root is the one
    // that must listen for them.
    TileWindow w(json(R"({"Type": "HorizontalTile", "Content": [
                            {"Type": "Spacer", "LayoutData": {"FoldKeyPress": "F4"}},
                            {"Type": "PopupButton", "LayoutData": {"FocusKeyPress": "ctrl + F", "FoldKeyPress": "$noSuchCommand"}}]})"),
                 200, 320);
    auto* first = w.tileAt({ 0 });
    auto* second = w.tileAt({ 1 });
    EXPECT_TRUE(w.root.getWantsKeyboardFocus()) << "a root tile whose layout names keys takes the focus";
    EXPECT_FALSE(first->getWantsKeyboardFocus());
    EXPECT_FALSE(second->getLayoutData().getFoldKey(second).isValid()) << "an unknown command gives no key";
    // JUCE compares letter key codes without regard to case, so 'f' here and 'F' further down both
    // match the "ctrl + F" of the layout.
    EXPECT_EQ(second->getLayoutData().getFocusKey(second), juce::KeyPress('f', juce::ModifierKeys::ctrlModifier, 0));

    // The fold key toggles: the first press folds the tile and the same key unfolds it again.
    EXPECT_TRUE(w.root.keyPressed(juce::KeyPress(juce::KeyPress::F4Key)));
    EXPECT_TRUE(first->isFolded());
    EXPECT_TRUE(w.root.keyPressed(juce::KeyPress(juce::KeyPress::F4Key)));
    EXPECT_FALSE(first->isFolded());

    EXPECT_TRUE(w.root.keyPressed(juce::KeyPress('F', juce::ModifierKeys::ctrlModifier, 0)));
    // Focus may arrive only after messages have been handled, hence the wait. Passing true also
    // accepts focus on a child of the panel, such as its button.
    EXPECT_TRUE(pumpUntil([&] { return second->getCurrentContent()->hasKeyboardFocus(true); }));

    EXPECT_FALSE(w.root.keyPressed(juce::KeyPress('x')));
    EXPECT_FALSE(first->keyPressed(juce::KeyPress(juce::KeyPress::F4Key))) << "only the root tile handles keys";
}

TEST(FloatingTile, TheFirstCloseEmptiesATileTheSecondRemovesIt)
{
    // A panel without drawing of its own, so that the tile's red mark shows through.
    TileWindow w(json(R"({"Type": "VerticalTile", "Content": [
                            {"Type": "MPEPanel", "LayoutData": {"Size": -0.5}},
                            {"Type": "Spacer", "LayoutData": {"Size": -0.5}}]})"),
                 400, 200);
    // The container reference stays usable for the whole test, since only its children are emptied
    // or removed.
    auto& container = *dynamic_cast<ResizableFloatingTileContainer*>(w.root.getPanel());
    auto* tile = w.tileAt({ 0 });
    ASSERT_TRUE(tile->getCloseButton().isVisible());
    // The button is 16 px wide and starts 18 px from the right edge, which leaves a gap of 2 px.
    EXPECT_EQ(tile->getCloseButton().getBounds(), juce::Rectangle<int>(tile->getWidth() - 18, 0, 16, 16));
    EXPECT_EQ(tile->getCloseButton().getTooltip(), "Delete MPEPanel");

    // Hovering the close button marks the tile red.
    const juce::Point<int> spot(tile->getX() + 40, tile->getY() + 100);
    // The reference colour is taken before the pointer moves, at a point 100 px down and thus well
    // below the title bar and its buttons.
    const auto before = w.snapshot().getPixelAt(spot.x, spot.y);
    // From inside the tile onto the button: an enter even where an earlier window left the pointer.
    w.input->mouse(spot.toFloat(), {});
    w.input->mouse(w.centreOf(tile->getCloseButton()), {});
    // The hover reaches the tile through the window's events: on a busy machine that takes a while.
    juce::Colour marked;
    test::pumpUntil([&] {
        marked = w.snapshot().getPixelAt(spot.x, spot.y);
        return marked.getRed() > before.getRed();
    });
    EXPECT_GT(marked.getRed(), before.getRed());
    EXPECT_LT(marked.getGreen(), before.getGreen());

    // The first click only swaps the panel for an empty one: the container still has two children
    // and the tile pointer stays valid for the second click.
    w.input->click(w.centreOf(tile->getCloseButton()));
    EXPECT_EQ(container.getNumComponents(), 2);
    EXPECT_TRUE(tile->isEmpty());

    // Without this pause the second click could count as the second half of a double click instead
    // of a press of its own.
    w.input->waitOutDoubleClick();
    w.input->click(w.centreOf(tile->getCloseButton()));
    // The tile is gone from its container now, so the remaining one is fetched again through
    // tileAt rather than through the old pointer.
    ASSERT_EQ(container.getNumComponents(), 1);

    // The last tile, once empty, hides its close button.
    auto* last = w.tileAt({ 0 });
    last->closeButtonClicked();
    EXPECT_TRUE(last->isEmpty());
    EXPECT_FALSE(last->getCloseButton().isVisible());
}

TEST(FloatingTile, TitleButtonsWithoutRoomAppearOnceTheTileIsWideEnough)
{
    TileWindow w(json(R"({"Type": "VerticalTile", "Content": [
                            {"Type": "MPEPanel", "LayoutData": {"Size": -0.5}},
                            {"Type": "Spacer", "LayoutData": {"Size": -0.5}}]})"),
                 30, 200);
    auto* tile = w.tileAt({ 0 });

    // Too narrow for any button beside the fold button: none shows.
    for (auto* c : tile->getChildren())
        if (dynamic_cast<juce::Button*>(c) != nullptr && c != &tile->getFoldButton())
            EXPECT_FALSE(c->isVisible()) << c->getName();

    // Changing the size makes JUCE call resized() at once, so the buttons can be checked without
    // pumping messages.
    w.root.setSize(400, 200);
    ASSERT_TRUE(tile->getCloseButton().isVisible());
    EXPECT_EQ(tile->getCloseButton().getBounds(), juce::Rectangle<int>(tile->getWidth() - 18, 0, 16, 16));
    EXPECT_EQ(tile->getCloseButton().getTooltip(), "Delete MPEPanel");

    // The late button takes clicks like one made with the tile.
    w.input->click(w.centreOf(tile->getCloseButton()));
    // The close button did its normal work: the layout is still in place, only the panel was
    // replaced by an empty one.
    EXPECT_TRUE(tile->isEmpty());

    // Narrow again: hidden, and the title keeps no button over it.
    w.root.setSize(30, 200);
    EXPECT_FALSE(tile->getCloseButton().isVisible());
}

TEST(FloatingTile, APopupButtonOpensItsLayoutInTheRootPopup)
{
    TileWindow w(json(R"({"Type": "HorizontalTile", "Content": [
                            {"Type": "PopupButton", "ButtonText": "Open", "Width": 120, "Height": 60,
                             "PopoutData": {"Type": "Spacer", "LayoutData": {"ID": "Inner"}}}]})"),
                 400, 300);
    auto* tile = w.tileAt({ 0 });
    auto* panel = dynamic_cast<PopoutButtonPanel*>(tile->getPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(tile->showsTitle()) << "the only child of a resizable container shows no title of its own";
    EXPECT_EQ(panel->getButton().getButtonText(), "Open");
    // With no title bar above it, the button fills the whole tile.
    EXPECT_EQ(panel->getButton().getBounds(), juce::Rectangle<int>(0, 0, tile->getWidth(), tile->getHeight()));

    w.input->click(w.centreOf(panel->getButton()));
    auto* popup = w.root.getCurrentPopup();
    ASSERT_NE(popup, nullptr);
    auto* inner = dynamic_cast<FloatingTile*>(popup->getContent());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getCurrentContentType().toString(), "Spacer");
    EXPECT_EQ(inner->getName(), "Inner");
    // Width and Height of the button's layout set the size of the inner tile, 120 x 60; its offset
    // of 20 and 42 lies within the popup around it.
    EXPECT_EQ(inner->getBounds(), juce::Rectangle<int>(20, 42, 120, 60));
    EXPECT_EQ(popup->getAttachedComponent(), &panel->getButton());

    // The export keeps every key, and defaults fill a layout that had none.
    const auto exported = panel->exportProperties();
    EXPECT_EQ(exported["ButtonText"].toString(), "Open");
    EXPECT_EQ((int) exported["Width"], 120);
    EXPECT_EQ(exported["PopoutData"]["Type"].toString(), "Spacer");

    TileRig plain(json(R"({"Type": "PopupButton"})"));
    // A layout with nothing but a type still exports each of these keys. PopoutData is present but
    // void, which is why presence and value are checked separately.
    const auto defaults = plain.root.getPanel()->exportProperties();
    EXPECT_EQ(defaults["ButtonText"].toString(), "Popout Button");
    EXPECT_EQ((int) defaults["Width"], 300);
    EXPECT_EQ((int) defaults["Height"], 300);
    EXPECT_TRUE(defaults.hasProperty("PopoutData"));
    EXPECT_TRUE(defaults["PopoutData"].isVoid());
}

TEST(FloatingTile, WithoutKeysInItsLayoutTheRootLeavesTheFocusToItsWidgets)
{
    TileWindow w(json(R"({"Type": "HorizontalTile", "Content": [{"Type": "PopupButton"}]})"), 200, 100);
    EXPECT_FALSE(w.root.getWantsKeyboardFocus());
}

TEST(FloatingTile, ASpacerPaintsItsColourBelowTheTitleBarAndNothingWhenFolded)
{
    const auto layout = json(R"({"Type": "Spacer", "ColourData": {"bgColour": "0xFF00FF00"}, "LayoutData": {"ForceShowTitle": 2}})");
    TileWindow w(layout, 100, 60);
    auto image = w.snapshot();
    EXPECT_NE(image.getPixelAt(50, 10).getARGB(), 0xFF00FF00u) << "the title bar";
    // The bar covers rows 0 to 17, so row 10 lies in it, row 19 is just below it and row 59 is the
    // last one of the 60 px window.
    EXPECT_EQ(image.getPixelAt(50, 19).getARGB(), 0xFF00FF00u);
    EXPECT_EQ(image.getPixelAt(50, 59).getARGB(), 0xFF00FF00u);

    // Folded, the content area is empty: the tile's own background shows.
    w.root.setFolded(true);
    // The tile keeps its size of 100 x 60 here, and setting the same size again would not make
    // JUCE lay it out, so resized() is called directly.
    w.root.resized();
    EXPECT_TRUE(w.root.getContentBounds().isEmpty());
    image = w.snapshot();
    EXPECT_EQ(image.getPixelAt(50, 40).getARGB(), 0xFF666666u);

    // Two empty tiles get their own faint tints.
    juce::Array<juce::uint32> tints;

    // The array keeps distinct colours only. Two tiles may happen to share a tint, so four are
    // made and the test asks for at least two different ones.
    for (int i = 0; i < 4; ++i)
    {
        TileRig rig(juce::var {});
        auto* empty = dynamic_cast<EmptyComponent*>(rig.root.getPanel());
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getFillColour().getAlpha(), 0x1A);
        tints.addIfNotAlreadyThere(empty->getFillColour().getARGB());
    }

    EXPECT_GT(tints.size(), 1);
}
