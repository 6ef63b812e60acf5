#include "PreviewRig.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
void wheel(PreviewRig& rig, juce::Point<float> p, float deltaY, juce::ModifierKeys mods)
{
    juce::MouseWheelDetails w;
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    juce::ModifierKeys::currentModifiers = mods;
    rig.preview->getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p,
                                             juce::Time::currentTimeMillis(), w);
    juce::ModifierKeys::currentModifiers = {};
}

struct RevealRecorder
{
    RevealRecorder()
    {
        saved = MarkdownPreview::fileRevealer;
        MarkdownPreview::fileRevealer = [this](const juce::File& f) {
            shown.add(f);
            return true;
        };
    }

    ~RevealRecorder() { MarkdownPreview::fileRevealer = saved; }

    std::function<bool(const juce::File&)> saved;
    juce::Array<juce::File> shown;
};
} // namespace

TEST(MarkdownPreviewZoom, CtrlWheelZoomsWithinItsLimits)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/alpha");
    auto& content = rig.content();
    const auto onPage = rig.inWindow(content, { 50, 20 });

    wheel(rig, onPage, 0.5f, juce::ModifierKeys::commandModifier);
    EXPECT_FLOAT_EQ(content.getZoomFactor(), 1.1f);
    EXPECT_FLOAT_EQ(content.styleData.fontSize, 18.0f * 1.1f);
    EXPECT_FLOAT_EQ(rig.renderer().getStyleData().fontSize, 18.0f * 1.1f);

    // Without Ctrl the wheel scrolls and leaves the zoom alone.
    wheel(rig, onPage, -0.5f, {});
    EXPECT_FLOAT_EQ(content.getZoomFactor(), 1.1f);

    struct Case
    {
        float request, expected;
    };

    for (const auto& c : { Case { 9.0f, 3.0f }, Case { 0.1f, 0.5f }, Case { 2.0f, 2.0f } })
    {
        content.setZoomFactor(c.request);
        EXPECT_FLOAT_EQ(content.getZoomFactor(), c.expected);
    }

    // At 2.0 the font is 36 and the page as wide as the viewport allows; the next layout of the
    // preview brings the width back to at most 800 and keeps the font.
    EXPECT_FLOAT_EQ(content.styleData.fontSize, 36.0f);
    EXPECT_EQ(content.getWidth(), juce::jmin(1600, rig.preview->viewport.getWidth() - 13));
    rig.preview->resized();
    EXPECT_LE(content.getWidth(), 800);
    EXPECT_FLOAT_EQ(content.styleData.fontSize, 36.0f);

    // Asking for the zoom it has changes nothing, not even the width.
    const auto width = content.getWidth();
    content.setZoomFactor(2.0f);
    EXPECT_EQ(content.getWidth(), width);

    // A pinch multiplies the zoom.
    content.mouseMagnify(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, &content, &content, juce::Time::getCurrentTime(), {},
                                          juce::Time::getCurrentTime(), 1, false),
                         0.5f);
    EXPECT_FLOAT_EQ(content.getZoomFactor(), 1.0f);

    // The light scheme sets the default style: font size 18 again.
    content.setZoomFactor(2.0f);
    rig.topbar().lightSchemeButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return rig.topbar().lightSchemeButton.getToggleState(); }));
    EXPECT_FLOAT_EQ(rig.renderer().getStyleData().fontSize, 18.0f);
    EXPECT_EQ(rig.renderer().getStyleData().bgColour, MarkdownStyleData::makeLightStyle().bgColour);
    EXPECT_EQ(rig.topbar().lightSchemeButton.getToggleState(), true);
}

TEST(MarkdownPreviewTopbar, ButtonsSitInTheirOrderWith22PixelIcons)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig(1000, 600);
    auto& bar = rig.topbar();

    const juce::Component* order[] = { &bar.tocButton, &bar.refreshButton, &bar.backButton, &bar.forwardButton,
                                       &bar.lightSchemeButton, &bar.selectButton };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(order[i]->isVisible()) << i;
        EXPECT_EQ(order[i]->getBounds(), juce::Rectangle<int>(i * 46 + 12, 12, 22, 22)) << i;
    }

    EXPECT_FALSE(bar.homeButton.isVisible());
    EXPECT_EQ(bar.editButton.getBounds(), juce::Rectangle<int>(1000 - 46 + 12, 12, 22, 22));
    EXPECT_EQ(bar.searchBar.getBounds(), juce::Rectangle<int>(7 * 46 + 5, 5, 1000 - 46 - 6 * 46 - 46 - 10, 36));
    EXPECT_TRUE(bar.searchPath.getBounds().toNearestInt().getCentre().getDistanceFrom({ 6 * 46 + 23, 23 }) <= 1);

    // Every icon of the bar has a shape, except the tree button's name, which has none.
    MarkdownPreview::Topbar::TopbarPaths paths;
    EXPECT_EQ(paths.getId(), "Markdown Preview");

    for (auto* id : { "back", "forward", "search", "home", "drag", "select", "sun", "night", "book", "rebuild", "edit", "lock" })
        EXPECT_FALSE(paths.createPath(id).isEmpty()) << id;

    EXPECT_FALSE(paths.createPath("Rebuild").isEmpty());
    EXPECT_TRUE(paths.createPath("TOC").isEmpty());
    EXPECT_EQ(paths.ids.size(), 12);

    // Back and forward only: the select button follows them.
    rig.preview->setViewOptions((juce::uint32) MarkdownPreview::ViewOptions::backForward
                                | (juce::uint32) MarkdownPreview::ViewOptions::topbar);
    EXPECT_FALSE(bar.tocButton.isVisible());
    EXPECT_FALSE(bar.refreshButton.isVisible());
    EXPECT_FALSE(bar.editButton.isVisible());
    EXPECT_FALSE(bar.searchBar.isVisible());
    EXPECT_TRUE(bar.searchPath.isEmpty());
    EXPECT_EQ(bar.backButton.getX(), 12);
    EXPECT_EQ(bar.selectButton.getX(), 3 * 46 + 12);
}

TEST(MarkdownPreviewTopbar, ButtonsReachTheirHooks)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    auto& bar = rig.topbar();

    bar.refreshButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return rig.preview->rebuildRequests == 1; }));

    bar.editButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return rig.preview->editingEnabled; }));
    EXPECT_TRUE(bar.editButton.getToggleState());

    // The select button toggles between selecting and dragging.
    bar.selectButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return rig.content().textSelectionEnabled; }));
    bar.selectButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return ! rig.content().textSelectionEnabled; }));
    EXPECT_EQ(rig.preview->viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);

    // A rebuild that leaves the holder empty asks the preview to rebuild.
    rig.holder.folder.getChildFile("cache").createDirectory();
    rig.holder.setForceCachedDataUse(true);
    ASSERT_TRUE(rig.holder.nothingInHere());
    ASSERT_TRUE(pumpUntil([&] { return rig.preview->rebuildRequests == 2; }));

    // With nothing in the holder an empty text hides the page area; a text shows it again.
    rig.preview->setNewText("", true);
    EXPECT_FALSE(rig.preview->viewport.isVisible());
    rig.preview->setNewText("# Text", true);
    EXPECT_TRUE(rig.preview->viewport.isVisible());
}

TEST(MarkdownPreviewMenu, EntriesCopyLinksAndShowFiles)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    auto& p = *rig.preview;

    juce::PopupMenu plain;
    p.addMenuItems(plain);
    juce::StringArray names;

    for (juce::PopupMenu::MenuItemIterator it(plain); it.next();)
        names.add(it.getItem().text);

    EXPECT_EQ(names, juce::StringArray("Copy link"));

    p.editingEnabled = true;
    juce::PopupMenu editing;
    p.addMenuItems(editing);
    names.clear();
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it(editing); it.next();)
    {
        names.add(it.getItem().text);
        ids.add(it.getItem().itemID);
    }

    EXPECT_EQ(names, juce::StringArray("Copy link", "Editing Tools", "Edit this page in new editor tab",
                                       "Create markdown formatted link", "Show file", "Debug current content"));
    EXPECT_EQ(ids, juce::Array<int>(1002, 0, 1000, 1001, 1003, 1004));

    const MarkdownLinkRecord alpha(rig.holder.folder, "/alpha#usage");
    EXPECT_TRUE(p.performMenuAction(1002, alpha));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "/alpha#usage");
    EXPECT_TRUE(p.performMenuAction(1001, alpha));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "[Alpha](/alpha#usage)");

    EXPECT_TRUE(p.performMenuAction(1000, alpha));
    EXPECT_TRUE(p.performMenuAction(1004, alpha));
    EXPECT_EQ(rig.preview->editedLinks, juce::StringArray("/alpha#usage", ""));
    EXPECT_EQ(rig.preview->debugRequests, 1);

    {
        RevealRecorder reveals;

        // A folder shows the folder, a page its file; a web link or a missing page nothing.
        EXPECT_TRUE(p.performMenuAction(1003, MarkdownLinkRecord(rig.holder.folder, "/guide")));
        EXPECT_TRUE(p.performMenuAction(1003, alpha));
        EXPECT_FALSE(p.performMenuAction(1003, MarkdownLinkRecord(rig.holder.folder, "https://example.com/x")));
        EXPECT_FALSE(p.performMenuAction(1003, MarkdownLinkRecord(rig.holder.folder, "/missing")));
        ASSERT_EQ(reveals.shown.size(), 2);
        EXPECT_EQ(reveals.shown[0], rig.holder.folder.getChildFile("guide"));
        EXPECT_EQ(reveals.shown[1], rig.holder.folder.getChildFile("alpha.md"));
    }

    EXPECT_FALSE(p.performMenuAction(1, alpha));
    EXPECT_FALSE(p.performMenuAction(0, alpha));
}

TEST(MarkdownDatabaseTreeview, PendingLinksWidthsAndAlwaysOpenNodes)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ScopedTempFolder temp;
    writeDocumentationPages(temp.folder);
    FolderDocHolder holder(temp.folder);
    holder.setForceCachedDataUse(false);

    CountingPreview preview(holder);
    preview.setSize(1000, 600);
    auto& toc = *preview.toc;

    // Before the tree exists a link waits; the tree then selects it.
    EXPECT_EQ(toc.getRootItem(), nullptr);
    EXPECT_EQ(toc.getPreferredWidth(), 300);
    preview.gotoLink("/beta");
    EXPECT_EQ(toc.pendingLink.toString(MarkdownLinkRecord::UrlOnly), "/beta");
    ASSERT_TRUE(pumpUntil([&] { return toc.getRootItem() != nullptr; }));
    auto* selected = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*>(toc.getTree().getSelectedItem(0));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->item.tocString, "Beta");
    EXPECT_EQ(toc.pendingLink.getType(), MarkdownLinkRecord::Invalid);

    // A link no node has changes nothing and stays pending.
    toc.setCurrentFile(MarkdownLinkRecord(temp.folder, "/elsewhere"));
    EXPECT_EQ(toc.pendingLink.getType(), MarkdownLinkRecord::Invalid);
    EXPECT_EQ(toc.getTree().getSelectedItem(0), selected);

    toc.fixWidth = 250;
    EXPECT_EQ(toc.getPreferredWidth(), 250);
    toc.fixWidth = -1;
    EXPECT_GE(toc.getPreferredWidth(), 300);

    // Nodes: 26 high; an always-open node ignores closing; children without a title get no node.
    auto* top = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*>(toc.getRootItem()->getSubItem(0));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getItemHeight(), 26);
    EXPECT_EQ(top->getUniqueName(), "/");

    MarkdownDataBase::Item parent;
    parent.tocString = "Parent";
    parent.alwaysOpen = true;
    parent.link = MarkdownLinkRecord("/parent", MarkdownLinkRecord::UnresolvedPage);
    MarkdownDataBase::Item shown, hidden;
    shown.tocString = "Shown";
    shown.link = MarkdownLinkRecord("/parent/shown", MarkdownLinkRecord::UnresolvedPage);
    hidden.link = MarkdownLinkRecord("/parent/hidden", MarkdownLinkRecord::UnresolvedPage);
    parent.children = { shown, hidden };

    auto* node = new MarkdownPreview::MarkdownDatabaseTreeview::Item(parent, preview);
    top->addSubItem(node);
    node->setOpen(true);
    ASSERT_EQ(node->getNumSubItems(), 1);
    node->setOpen(false);
    EXPECT_EQ(node->getNumSubItems(), 1);

    // A node whose title needs 420 pixels makes the tree that wide.
    MarkdownDataBase::Item wide;
    wide.tocString = "W";
    const auto font = preview.getStyleData().getBoldFont().withHeight(16.0f);

    while (font.getStringWidthFloat(wide.tocString) < 500.0f)
        wide.tocString << "W";

    auto* wideNode = new MarkdownPreview::MarkdownDatabaseTreeview::Item(wide, preview);
    top->addSubItem(wideNode);
    EXPECT_EQ(toc.getPreferredWidth(), wideNode->getItemWidth());
    EXPECT_GT(toc.getPreferredWidth(), 500);
}

TEST(MarkdownDatabaseTreeview, ScrollingToAHeadlineSelectsItsNode)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig(1400, 300);
    auto& p = *rig.preview;

    // A long page whose headline lies far below the top.
    rig.holder.folder.getChildFile("alpha.md").replaceWithText(
        "---\nkeywords: Alpha\nsummary: The first page\n---\n\n# Alpha\n\n" + juce::String::repeatedString("filler line\n\n", 60)
        + "## Usage\n\n" + juce::String::repeatedString("more\n\n", 60));
    rig.holder.rebuildDatabase();
    ASSERT_TRUE(pumpUntil([&] { return rig.node("/alpha") != nullptr; }));
    p.gotoLink("/alpha");
    pumpMessages(50);

    auto* alpha = rig.node("/alpha");
    ASSERT_NE(alpha, nullptr);
    alpha->setOpen(true);
    auto* usage = rig.node("/alpha#usage");
    ASSERT_NE(usage, nullptr);
    EXPECT_FALSE(usage->isSelected());

    // Where the headline is: scroll so that it sits at the top.
    float usageY = -1.0f;

    for (int i = 0; i < rig.renderer().getNumElements(); ++i)
        if (auto* h = dynamic_cast<MarkdownParser::Headline*>(rig.renderer().getElement(i)); h != nullptr && h->anchorURL == "#usage")
            usageY = h->anchorY;

    ASSERT_GT(usageY, 0.0f);
    p.viewport.setViewPosition(0, (int) usageY + 40);
    pumpMessages(20);
    EXPECT_TRUE(usage->isSelected());

    // A link with an anchor opens its page scrolled to the headline.
    p.viewport.setViewPosition(0, 0);
    p.gotoLink("/beta");
    p.gotoLink("/alpha#usage");
    ASSERT_TRUE(pumpUntil([&] { return p.viewport.getViewPositionY() > 0; }));

    for (int i = 0; i < rig.renderer().getNumElements(); ++i)
        if (auto* h = dynamic_cast<MarkdownParser::Headline*>(rig.renderer().getElement(i)); h != nullptr && h->anchorURL == "#usage")
            usageY = h->anchorY;

    // Layout and drawing place the anchor within the headline's margin.
    EXPECT_NEAR(p.viewport.getViewPositionY(), usageY, 20.0f);
}

TEST(MarkdownPreview, TheTreeNodesDrawTheirColourBarAndSelection)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/beta");
    auto* beta = rig.node("/beta");
    ASSERT_NE(beta, nullptr);
    ASSERT_TRUE(beta->isSelected());

    auto& tree = rig.toc().getTree();
    const auto area = beta->getItemPosition(true);
    const auto shot = tree.createComponentSnapshot(area, true);

    // The bar at the left in the item's colour.
    EXPECT_EQ(shot.getPixelAt(1, area.getHeight() / 2), beta->item.colour);

    // The selection brightens the background where no text is drawn.
    const auto bg = juce::Colour(0xff222222);
    const auto selectedPixel = shot.getPixelAt(area.getWidth() - 3, area.getHeight() / 2);
    EXPECT_GT(selectedPixel.getBrightness(), bg.getBrightness() + 0.1f);

    // An unselected node keeps the tree's background there.
    auto* alpha = rig.node("/alpha");
    ASSERT_NE(alpha, nullptr);
    const auto other = alpha->getItemPosition(true);
    const auto plain = tree.createComponentSnapshot(other, true);
    EXPECT_EQ(plain.getPixelAt(other.getWidth() - 3, other.getHeight() / 2), bg);

    // The top bar is drawn in its grey with the search icon in white.
    const auto bar = rig.topbar().createComponentSnapshot(rig.topbar().getLocalBounds(), false);
    EXPECT_EQ(bar.getPixelAt(2, 2), juce::Colour(0xff444444));
    const auto icon = rig.topbar().searchPath.getBounds().toNearestInt();
    int bright = 0;

    for (int y = icon.getY(); y < icon.getBottom(); ++y)
        for (int x = icon.getX(); x < icon.getRight(); ++x)
            bright += bar.getPixelAt(x, y).getBrightness() > 0.6f ? 1 : 0;

    EXPECT_GT(bright, icon.getWidth());
}
