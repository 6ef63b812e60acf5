#include "PreviewRig.h"

using namespace mivo;
using namespace mivo::test;

TEST(MarkdownPreview, ShowsAPageAndTheTreeSelectsIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;

    // The start page is a single blank; the tree opens the only top-level node by itself.
    EXPECT_EQ(rig.renderer().getCurrentText(), " ");
    auto* root = rig.toc().getRootItem();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getNumSubItems(), 1);
    EXPECT_TRUE(root->getSubItem(0)->isOpen());

    ASSERT_TRUE(rig.preview->gotoLink("/alpha"));
    EXPECT_EQ(rig.firstLine(), "---");
    EXPECT_TRUE(rig.renderer().getCurrentText().contains("# Alpha"));
    EXPECT_TRUE(rig.content().errorMessage.isEmpty());

    auto* selected = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*>(rig.toc().getTree().getSelectedItem(0));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->item.link.toString(MarkdownLinkRecord::UrlWithAnchor), "/alpha");

    // Only the branch of the page is open: the guide folder is closed again.
    auto* guide = rig.node("/guide");
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(guide->isOpen());

    // A page in a folder opens that folder's branch.
    ASSERT_TRUE(rig.preview->gotoLink("/guide/gamma"));
    ASSERT_NE(rig.node("/guide"), nullptr);
    EXPECT_TRUE(rig.node("/guide")->isOpen());
    selected = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*>(rig.toc().getTree().getSelectedItem(0));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->item.tocString, "Gamma");
}

TEST(MarkdownPreview, TheLayoutHasItsTopBarTreeAndAPageOfAtMost800Pixels)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig(1400, 800);
    rig.preview->gotoLink("/alpha");
    rig.preview->resized();

    EXPECT_EQ(rig.topbar().getBounds(), juce::Rectangle<int>(0, 0, 1400, 46));
    const auto tocWidth = rig.toc().getPreferredWidth();
    EXPECT_GE(tocWidth, 300);
    EXPECT_EQ(rig.toc().getBounds(), juce::Rectangle<int>(0, 46, tocWidth, 800 - 46));
    EXPECT_EQ(rig.preview->viewport.getBounds(), juce::Rectangle<int>(tocWidth + 32, 46 + 16, 1400 - tocWidth - 48, 800 - 46 - 32));
    EXPECT_EQ(rig.content().getWidth(), 800);
    EXPECT_EQ(rig.content().getHeight(), (int) rig.renderer().getHeightForWidth(800.0f));

    // A narrow preview: the page takes the viewport width less the scroll bar.
    rig.preview->setSize(700, 300);
    const auto vpWidth = 700 - juce::jmin(700, tocWidth) - 48;
    EXPECT_EQ(rig.content().getWidth(), juce::jmax(0, vpWidth - 13));

    // Lower than the top bar: it gets the whole height and the page area none.
    rig.preview->setSize(1400, 30);
    EXPECT_EQ(rig.topbar().getHeight(), 30);
    EXPECT_EQ(rig.preview->viewport.getHeight(), 0);

    // With the tree hidden by its button the page starts at the left edge.
    rig.preview->setSize(1400, 800);
    rig.topbar().tocButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return ! rig.toc().isVisible(); }));
    EXPECT_EQ(rig.preview->viewport.getX(), 32);

    // Without the top bar bit the bar is not laid out again.
    rig.preview->setViewOptions((juce::uint32) MarkdownPreview::ViewOptions::allParts
                                & ~(juce::uint32) MarkdownPreview::ViewOptions::topbar);
    EXPECT_EQ(rig.preview->viewport.getY(), 16);
}

TEST(MarkdownPreview, ClickingATreeNodeShowsItsPage)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    auto* beta = rig.node("/beta");
    ASSERT_NE(beta, nullptr);

    rig.events->click(rig.nodeCentre(*beta));
    ASSERT_TRUE(pumpUntil([&] { return rig.shownUrl() == "/beta"; }));
    EXPECT_TRUE(rig.renderer().getCurrentText().contains("Beta words."));
    EXPECT_TRUE(beta->isSelected());

    // Return opens the selected node's page.
    auto* alpha = rig.node("/alpha");
    ASSERT_NE(alpha, nullptr);
    alpha->setSelected(true, true);
    rig.toc().getTree().grabKeyboardFocus();
    rig.events->key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(rig.shownUrl(), "/alpha");

    // A right click opens the menu and does not navigate.
    MenuRecorder presenter(0);
    rig.events->waitOutDoubleClick();
    rig.events->rightPress(rig.nodeCentre(*rig.node("/beta")));
    pumpMessages(20);

    EXPECT_EQ(presenter.names, juce::StringArray("Copy link"));
    EXPECT_EQ(rig.shownUrl(), "/alpha");
}

TEST(MarkdownPreview, BackAndForwardStepThroughTheHistory)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/alpha");
    rig.preview->gotoLink("/beta");
    EXPECT_EQ(rig.shownUrl(), "/beta");

    rig.events->click(rig.events->centreOf(rig.topbar().backButton));
    ASSERT_TRUE(pumpUntil([&] { return rig.shownUrl() == "/alpha"; }));
    EXPECT_TRUE(rig.renderer().canStepHistory(false));

    rig.events->waitOutDoubleClick();
    rig.events->click(rig.events->centreOf(rig.topbar().forwardButton));
    ASSERT_TRUE(pumpUntil([&] { return rig.shownUrl() == "/beta"; }));

    // The mouse's back button over the page steps back too (raw flag 128, which X never sends).
    rig.content().mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(128),
                                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &rig.content(), &rig.content(), juce::Time::getCurrentTime(),
                                             {}, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ(rig.shownUrl(), "/alpha");

    // The context menu of the page has Back and Forward.
    MenuRecorder presenter(2);
    rig.events->waitOutDoubleClick();
    rig.events->rightPress(rig.inWindow(rig.content(), { 100, 10 }));
    pumpMessages(20);

    EXPECT_EQ(presenter.names, juce::StringArray("Back", "Forward", "Copy link"));
    EXPECT_EQ(presenter.enabled, juce::Array<bool>(true, true, true));
    EXPECT_EQ(rig.shownUrl(), "/beta");
}

TEST(MarkdownPreview, LinksInThePageShowTheirUrlAndNavigateOnClick)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/");
    ASSERT_TRUE(rig.renderer().getCurrentText().contains("# Docs"));

    // A point on the link, found through the renderer's own hit test.
    juce::Point<float> onLink;
    const auto bounds = rig.content().getLocalBounds().toFloat();

    for (float y = 0.0f; y < bounds.getHeight() && onLink.isOrigin(); y += 2.0f)
        for (float x = 0.0f; x < bounds.getWidth(); x += 4.0f)
            if (rig.renderer().getHyperLinkForPosition({ x, y }, bounds).url.toString(MarkdownLinkRecord::UrlOnly) == "/alpha")
            {
                onLink = { x + 2.0f, y + 1.0f };
                break;
            }

    ASSERT_FALSE(onLink.isOrigin());
    const auto inWindow = rig.inWindow(rig.content(), onLink.toInt());

    // Hover: the pointing hand and the url as tooltip; away from the link both go. The mouse
    // starts away: JUCE drops a move to where it already is (an earlier test's click).
    rig.events->mouse(rig.inWindow(rig.content(), { 600, 5 }), {});
    rig.events->mouse(inWindow, {});
    EXPECT_EQ(rig.content().getTooltip(), "/alpha");
    EXPECT_EQ(rig.content().getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    rig.events->mouse(rig.inWindow(rig.content(), { 600, 5 }), {});
    EXPECT_EQ(rig.content().getTooltip(), "");
    EXPECT_EQ(rig.content().getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));

    // A click follows the link.
    rig.events->waitOutDoubleClick();
    rig.events->click(inWindow);
    ASSERT_TRUE(pumpUntil([&] { return rig.shownUrl() == "/alpha"; }));
    EXPECT_TRUE(rig.renderer().getCurrentText().contains("# Alpha"));

    // The new page scrolled to the top and its tree node is selected.
    EXPECT_EQ(rig.preview->viewport.getViewPositionY(), 0);
    EXPECT_TRUE(rig.node("/alpha")->isSelected());
}

TEST(MarkdownPreview, AnUnknownLinkShowsTheResolverText)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/nowhere");
    EXPECT_EQ(rig.renderer().getCurrentText(), "Can't resolve link /nowhere");
    ASSERT_GE(rig.renderer().getNumElements(), 1);
    EXPECT_EQ(rig.renderer().getElement(0)->getTextToCopy(), "Can't resolve link /nowhere");
    EXPECT_GT(rig.content().getHeight(), 0);
}

TEST(MarkdownPreview, AParseErrorIsShownCentredInTheVisiblePart)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->setNewText("# Long\n\n" + juce::String::repeatedString("para\n\n", 200) + "```\nno end", true);
    EXPECT_EQ(rig.content().errorMessage, "end tag ``` missing");

    // The text is white on the background, in the middle of what is shown, not of the page.
    rig.preview->repaint();
    const auto shot = rig.content().createComponentSnapshot(rig.preview->viewport.getViewArea(), false);
    const auto bg = rig.content().styleData.bgColour;
    int whiteRows = 0, firstWhite = -1, lastWhite = -1;

    for (int y = 0; y < shot.getHeight(); ++y)
    {
        bool white = false;

        for (int x = 0; x < shot.getWidth() && ! white; ++x)
            white = shot.getPixelAt(x, y).getBrightness() > 0.8f && shot.getPixelAt(x, y) != bg;

        if (white)
        {
            ++whiteRows;
            lastWhite = y;
            firstWhite = firstWhite < 0 ? y : firstWhite;
        }
    }

    ASSERT_GT(whiteRows, 0);
    const auto middle = (firstWhite + lastWhite) / 2;
    EXPECT_NEAR(middle, shot.getHeight() / 2, 10);
}

TEST(MarkdownPreview, TheMarginsOpenTheMenuForThePageShown)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/alpha#usage");

    MenuRecorder presenter(1002);
    const auto margin = rig.preview->viewport.getBounds().getTopLeft() - juce::Point<int>(10, 0);
    rig.events->rightPress(margin.toFloat());
    pumpMessages(20);

    EXPECT_EQ(presenter.names, juce::StringArray("Copy link"));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "/alpha#usage");
}

TEST(MarkdownPreview, DragsSelectOnlyInSelectionModeAndAReleaseOnALinkFollowsIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/");
    auto& content = rig.content();

    juce::Point<int> onLink;
    const auto bounds = content.getLocalBounds().toFloat();

    for (float y = 0.0f; y < bounds.getHeight() && onLink.isOrigin(); y += 2.0f)
        for (float x = 0.0f; x < bounds.getWidth(); x += 4.0f)
            if (rig.renderer().getHyperLinkForPosition({ x, y }, bounds).url.toString(MarkdownLinkRecord::UrlOnly) == "/alpha")
            {
                onLink = { (int) x + 2, (int) y + 1 };
                break;
            }

    ASSERT_FALSE(onLink.isOrigin());

    // Dragging without selection mode selects nothing.
    rig.events->press(rig.inWindow(content, { 5, 2 }));
    rig.events->drag(rig.inWindow(content, { 300, 60 }));
    EXPECT_TRUE(content.selectionArea.isEmpty());
    rig.events->release(rig.inWindow(content, { 300, 60 }));
    EXPECT_EQ(rig.renderer().getSelectedText(), "");

    // In selection mode a drag that ends on the link selects and then follows the link.
    rig.preview->enableTextSelection(true);
    rig.events->waitOutDoubleClick();
    rig.events->press(rig.inWindow(content, { 5, 2 }));
    rig.events->drag(rig.inWindow(content, onLink));
    EXPECT_EQ(content.selectionArea, juce::Rectangle<int>(juce::Point<int>(5, 2), onLink));
    EXPECT_TRUE(rig.renderer().getSelectedText().contains("Docs"));
    rig.events->release(rig.inWindow(content, onLink));
    ASSERT_TRUE(pumpUntil([&] { return rig.shownUrl() == "/alpha"; }));
}

TEST(MarkdownPreview, ALinkSetAsTheSearchTextOpensItsPage)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.topbar().searchBar.setText("/beta", juce::sendNotificationSync);
    EXPECT_EQ(rig.shownUrl(), "/beta");
    rig.topbar().searchBar.setText("beta", juce::sendNotificationSync);
    EXPECT_EQ(rig.shownUrl(), "/beta");
    EXPECT_FALSE(rig.renderer().canStepHistory(false));
}
