#include "PreviewRig.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Many items with rising weights, to check the row limit and the order. */
struct ManyItems : MarkdownDataBase::ItemGeneratorBase
{
    ManyItems() : ItemGeneratorBase({}, juce::Colours::red) {}

    MarkdownDataBase::Item createRootItem(MarkdownDataBase&) override
    {
        MarkdownDataBase::Item root;
        root.tocString = "Many";
        root.keywords = { "Many" };
        root.link = MarkdownLinkRecord("/many", MarkdownLinkRecord::UnresolvedPage);

        for (int i = 0; i < 70; ++i)
        {
            MarkdownDataBase::Item item;
            item.tocString = "Entry " + juce::String(i);
            item.keywords = { "Entry " + juce::String(i) };
            item.description = "common text " + juce::String(i);
            item.absoluteWeight = i;
            item.link = MarkdownLinkRecord("/many/entry-" + juce::String(i), MarkdownLinkRecord::UnresolvedPage);
            root.children.push_back(item);
        }

        return root;
    }
};
} // namespace

TEST(MarkdownPreviewSearch, TypingFindsAPageAndAClickOnItsRowOpensIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.typeInSearchField("Beta");

    auto* popup = rig.popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(rig.topbar().searchBar.getCurrentTextEditor(), nullptr);

    // It hangs below the field, as wide as the field, and a second request opens no other one.
    auto& field = rig.topbar().searchBar;
    EXPECT_EQ(popup->getPosition(), rig.preview->getLocalPoint(&field, field.getLocalBounds().getBottomLeft()));
    EXPECT_EQ(popup->getWidth(), field.getWidth());
    rig.topbar().showPopup();
    EXPECT_EQ(rig.popup(), popup);

    // The search runs 200 ms after the last keystroke.
    EXPECT_EQ(popup->getSearchString(), "Beta");
    EXPECT_TRUE(popup->isTimerRunning());
    ASSERT_TRUE(pumpUntil([&] { return ! popup->isTimerRunning(); }, 1000));

    ASSERT_GE(popup->getNumRows(), 1);
    auto* row = popup->getRow(0);
    EXPECT_EQ(row->item.tocString, "Beta");
    EXPECT_EQ(row->getHeight(), row->cachedHeight);
    EXPECT_GT(row->cachedHeight, 0);
    EXPECT_LE(popup->getHeight(), MarkdownPreview::Topbar::SearchResults::maxListHeight);

    // Clicking the row opens the page; the popup closes after the click and the field empties.
    rig.events->waitOutDoubleClick();
    rig.events->click(rig.inWindow(*row, row->getLocalBounds().getCentre()));
    ASSERT_TRUE(pumpUntil([&] { return rig.popup() == nullptr; }));
    EXPECT_EQ(rig.shownUrl(), "/beta");
    EXPECT_EQ(rig.topbar().searchBar.getText(), "");
}

TEST(MarkdownPreviewSearch, ATypedPathWithReturnOpensThatPage)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.typeInSearchField("/guide/gamma");
    ASSERT_NE(rig.popup(), nullptr);
    rig.popup()->timerCallback();

    // A path finds at most the one item with that link.
    ASSERT_EQ(rig.popup()->getNumRows(), 1);
    EXPECT_EQ(rig.popup()->getRow(0)->item.tocString, "Gamma");

    EXPECT_TRUE(rig.events->key(juce::KeyPress(juce::KeyPress::returnKey)));
    pumpMessages(20);
    EXPECT_EQ(rig.shownUrl(), "/guide/gamma");
    EXPECT_EQ(rig.popup(), nullptr);
    EXPECT_EQ(rig.topbar().searchBar.getText(), "");
    EXPECT_EQ(rig.topbar().searchBar.getCurrentTextEditor(), nullptr);
    EXPECT_TRUE(rig.renderer().getCurrentText().contains("Gamma text."));

    // One history step, not two.
    EXPECT_TRUE(rig.renderer().stepHistory(true));
    EXPECT_FALSE(rig.renderer().canStepHistory(true));
}

TEST(MarkdownPreviewSearch, KeysOfTheSearchFieldAreConsumedWithoutModifiers)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.typeInSearchField("x");
    rig.preview->closeSearchResults();
    ASSERT_EQ(rig.popup(), nullptr);

    using K = juce::KeyPress;

    struct Case
    {
        K key;
        bool consumed;
    };

    const Case cases[] = {
        { K(K::upKey), true },
        { K(K::downKey), true },
        { K(K::tabKey), true },
        { K(K::returnKey), true },
        { K(K::upKey, juce::ModifierKeys::shiftModifier, 0), false },
        { K(K::returnKey, juce::ModifierKeys::shiftModifier, 0), false },
        { K(K::tabKey, juce::ModifierKeys::shiftModifier, 0), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(rig.topbar().keyPressed(c.key, nullptr), c.consumed) << c.key.getTextDescription();

    // Return on a text without "/" and without a popup changes nothing.
    EXPECT_EQ(rig.renderer().getCurrentText(), " ");

    // Ctrl+F in the field opens the popup again; Escape closes it.
    EXPECT_TRUE(rig.topbar().keyPressed(K('f', juce::ModifierKeys::commandModifier, 0), nullptr));
    ASSERT_NE(rig.popup(), nullptr);
    rig.events->key(K(K::escapeKey));
    EXPECT_EQ(rig.popup(), nullptr);
}

TEST(MarkdownPreviewSearch, AtMost50RowsOfTheHighestWeightAndWrappingSelection)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig(1400, 800, [] { return new ManyItems(); });
    rig.typeInSearchField("common");
    auto* popup = rig.popup();
    ASSERT_NE(popup, nullptr);
    popup->timerCallback();

    ASSERT_EQ(popup->getNumRows(), 50);

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(popup->getRow(i)->item.tocString, "Entry " + juce::String(69 - i));

    // The rows stack 2 pixels apart; the list is at most 350 high.
    EXPECT_EQ(popup->getRow(1)->getY(), popup->getRow(0)->getBottom() + 2);
    EXPECT_EQ(popup->getContent().getHeight(), popup->getRow(49)->getBottom());
    EXPECT_EQ(popup->getHeight(), 350);

    // The flat list keeps its depth-first order.
    const auto& flat = rig.holder.getDatabase().getFlatList();
    const auto many = std::find_if(flat.begin(), flat.end(), [](const auto& i) { return i.tocString == "Many"; });
    ASSERT_TRUE(many != flat.end() && many + 1 != flat.end());
    EXPECT_EQ((many + 1)->tocString, "Entry 0");

    // Down selects the first row, Up from it the last; Down from the last the first again.
    popup->selectNextItem(true);
    EXPECT_EQ(popup->getSelectedRow(), popup->getRow(0));
    EXPECT_TRUE(popup->getRow(0)->hover);
    popup->selectNextItem(false);
    EXPECT_EQ(popup->getSelectedRow(), popup->getRow(49));
    EXPECT_FALSE(popup->getRow(0)->hover);

    // The selected last row was scrolled into view.
    auto* vp = popup->getContent().getParentComponent()->getParentComponent();
    ASSERT_NE(dynamic_cast<juce::Viewport*>(vp), nullptr);
    EXPECT_TRUE(dynamic_cast<juce::Viewport*>(vp)->getViewArea().contains(popup->getRow(49)->getPosition()));

    popup->selectNextItem(true);
    EXPECT_EQ(popup->getSelectedRow(), popup->getRow(0));

    // Return in the field opens the selected row's page.
    rig.events->key(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(popup->getSelectedRow(), popup->getRow(1));
    rig.events->key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(rig.shownUrl(), "/many/entry-68");
}

TEST(MarkdownPreviewSearch, AnEmptySearchGivesNoRowsAndAShortPopup)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.typeInSearchField("");
    auto* popup = rig.popup();
    ASSERT_NE(popup, nullptr);
    popup->timerCallback();

    EXPECT_EQ(popup->getNumRows(), 0);
    EXPECT_EQ(popup->getContent().getHeight(), 20);
    EXPECT_EQ(popup->getHeight(), 20);
    EXPECT_EQ(popup->getCounterText(), "No matches");

    // A mouse press on the page closes the popup.
    rig.events->click(rig.inWindow(rig.content(), { 10, 10 }));
    EXPECT_EQ(rig.popup(), nullptr);
}

TEST(MarkdownPreviewSearch, ThePageCounterStepsThroughTheMatchesOfThePage)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/alpha");
    rig.typeInSearchField("alpha");
    auto* popup = rig.popup();
    ASSERT_NE(popup, nullptr);
    popup->timerCallback();

    const auto n = popup->getPageMatches().size();
    ASSERT_GE(n, 3);
    EXPECT_EQ(popup->getCounterText(), "Search in current page:0/" + juce::String(n));
    EXPECT_EQ(popup->getHeight(), juce::jmin(350, popup->getContent().getHeight()) + 32);
    EXPECT_TRUE(popup->getNextButton().isVisible());
    EXPECT_EQ(popup->getNextButton().getBounds(), juce::Rectangle<int>(popup->getWidth() - 32 + 6, 6, 20, 20));

    // Back before any match shows the last one.
    popup->getPrevButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return popup->getCurrentPageMatchIndex() == n - 1; }));
    EXPECT_EQ(popup->getCounterText(), "Search in current page:" + juce::String(n) + "/" + juce::String(n));
    EXPECT_EQ(popup->getHeight(), 32);
    EXPECT_EQ(rig.content().searchHighlight, popup->getPageMatches()[n - 1]);

    // Tab in the field clicks the next-match button: past the last comes the first.
    rig.events->key(juce::KeyPress(juce::KeyPress::tabKey));
    ASSERT_TRUE(pumpUntil([&] { return popup->getCurrentPageMatchIndex() == 0; }));
    EXPECT_EQ(rig.content().searchHighlight, popup->getPageMatches()[0]);

    // The match is outlined in red on the page.
    const auto box = rig.content().searchHighlight.toNearestInt();
    const auto shot = rig.content().createComponentSnapshot(box.expanded(2), false);
    int red = 0;

    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (const auto c = shot.getPixelAt(x, y); c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60)
                ++red;

    EXPECT_GT(red, box.getWidth());
}

TEST(MarkdownPreviewSearch, CtrlFOpensTheSearchAndCtrlCCopiesTheSelection)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/beta");
    juce::SystemClipboard::copyTextToClipboard("before");

    // Without selection Ctrl+C copies nothing but is used.
    rig.preview->grabKeyboardFocus();
    EXPECT_TRUE(rig.events->key(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "before");

    // Switched to selection, a drag over the page selects its blocks.
    rig.events->click(rig.events->centreOf(rig.topbar().selectButton));
    ASSERT_TRUE(rig.content().textSelectionEnabled);
    EXPECT_EQ(rig.preview->viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);

    const auto h = rig.content().getHeight();
    rig.events->waitOutDoubleClick();
    rig.events->press(rig.inWindow(rig.content(), { 5, 2 }));
    rig.events->drag(rig.inWindow(rig.content(), { 300, h / 2 }));
    rig.events->drag(rig.inWindow(rig.content(), { 400, h - 2 }));
    EXPECT_FALSE(rig.content().selectionArea.isEmpty());
    rig.events->release(rig.inWindow(rig.content(), { 400, h - 2 }));
    EXPECT_TRUE(rig.content().selectionArea.isEmpty());

    rig.preview->grabKeyboardFocus();
    EXPECT_TRUE(rig.events->key(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0)));
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE(copied.contains("Beta words.")) << copied;

    // Ctrl+F opens the field's editor and the popup.
    EXPECT_TRUE(rig.events->key(juce::KeyPress('f', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NE(rig.topbar().searchBar.getCurrentTextEditor(), nullptr);
    EXPECT_NE(rig.popup(), nullptr);

    // Other keys are not the preview's.
    EXPECT_FALSE(rig.preview->keyPressed(juce::KeyPress('x', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE(rig.preview->keyPressed(juce::KeyPress('c')));
}

TEST(MarkdownPreviewSearch, RowsLightUpUnderTheMouseAndARightClickOnlyOpensTheMenu)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.typeInSearchField("Gamma");
    auto* popup = rig.popup();
    ASSERT_NE(popup, nullptr);
    popup->timerCallback();
    ASSERT_EQ(popup->getNumRows(), 1);
    auto* row = popup->getRow(0);

    // While the field is edited the label holds the rest modal: the rows light up once it is done.
    rig.topbar().searchBar.hideEditor(false);
    ASSERT_EQ(rig.popup(), popup);

    const auto centre = rig.inWindow(*row, row->getLocalBounds().getCentre());
    rig.events->mouse(centre, {});
    EXPECT_TRUE(row->hover);
    EXPECT_EQ(row->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    // The item's colour at the left, under the title area's shade.
    const auto lit = row->createComponentSnapshot(row->getLocalBounds(), false);
    const auto bar = lit.getPixelAt(1, row->getHeight() / 2);
    const auto expected = row->item.colour.overlaidWith(juce::Colours::black.withAlpha((juce::uint8) 0x1a));
    EXPECT_NEAR(bar.getRed(), expected.getRed(), 1);
    EXPECT_NEAR(bar.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR(bar.getBlue(), expected.getBlue(), 1);

    MenuRecorder menu(0);
    rig.events->waitOutDoubleClick();
    rig.events->rightPress(centre);
    pumpMessages(20);
    EXPECT_EQ(menu.names, juce::StringArray("Copy link"));
    EXPECT_EQ(rig.renderer().getCurrentText(), " ");
    EXPECT_EQ(rig.popup(), popup);

    // Away from the row its grey is fainter again (0.1 instead of 0.3 over what lies below).
    rig.events->mouse(rig.inWindow(*popup, { 2, popup->getHeight() - 1 }) + juce::Point<float>(0.0f, 30.0f), {});
    EXPECT_FALSE(row->hover);
    const auto unlit = row->createComponentSnapshot(row->getLocalBounds(), false);
    const auto px = [](const juce::Image& img) { return img.getPixelAt(img.getWidth() - 2, img.getHeight() - 2); };
    EXPECT_NEAR(px(lit).getAlpha(), 0.3f * 255.0f, 2.0f);
    EXPECT_NEAR(px(unlit).getAlpha(), 0.1f * 255.0f, 2.0f);
}
