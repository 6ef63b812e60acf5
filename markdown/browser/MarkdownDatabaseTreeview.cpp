/*
 * Shows the documentation database as a tree and keeps it in step with the page on display. A
 * rebuild is posted to the message loop at construction and after each database change; it
 * replaces the root node, and further nodes are made as branches open. A link that arrives before
 * the first rebuild waits in pendingLink and is applied at its end. Clicks and the Return key go
 * the other way, from a node to the preview's renderer.
 */
#include "markdown/browser/MarkdownDatabaseTreeview.h"

#include "markdown/browser/MarkdownPreviewContent.h"

namespace mivo
{
namespace
{
constexpr float tocFontHeight = 16.0f;

juce::Font getTocFont(const MarkdownPreview& preview)
{
    return preview.getStyleData().getBoldFont().withHeight(tocFontHeight);
}

// Whether a node for the link would exist once its branch is open (titled items get nodes).
bool treeHoldsLink(const MarkdownDataBase::Item& item, const MarkdownLinkRecord& link)
{
    // Walks the database items, not the nodes, so links in branches never opened are found too. An
    // untitled item hides everything below it.
    for (const auto& child : item.children)
        if (child.tocString.isNotEmpty() && (child.link == link || treeHoldsLink(child, link)))
            return true;

    return false;
}

bool isPageOrFolder(const MarkdownLinkRecord& link)
{
    return link.getType() == MarkdownLinkRecord::PageFile || link.getType() == MarkdownLinkRecord::Directory;
}
} // namespace

MarkdownPreview::MarkdownDatabaseTreeview::Item::Item(const MarkdownDataBase::Item& i, MarkdownPreview& p)
    : item(i), preview(p)
{
    if (preview.toc != nullptr)
    {
        keyTarget = &preview.toc->getTree();
        keyTarget->addKeyListener(this);
    }
}

MarkdownPreview::MarkdownDatabaseTreeview::Item::~Item()
{
    // The pointer turns null if the tree view is destroyed first, so only a live view is touched.
    if (auto* t = keyTarget.getComponent())
        t->removeKeyListener(this);
}

bool MarkdownPreview::MarkdownDatabaseTreeview::Item::mightContainSubItems()
{
    // Answered from the database item: a closed branch has no nodes yet but still needs its open
    // button.
    return ! item.children.empty();
}

juce::String MarkdownPreview::MarkdownDatabaseTreeview::Item::getUniqueName() const
{
    return item.link.toString(MarkdownLinkRecord::UrlWithAnchor);
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::itemOpennessChanged(bool isNowOpen)
{
    // An always-open item keeps its nodes when closed, so findItemForLink still reaches them.
    if (item.alwaysOpen && ! isNowOpen)
        return;

    // Also cleared on opening, so nodes are never added twice. This deletes the old sub-nodes;
    // pointers to them must not be kept.
    clearSubItems();

    if (! isNowOpen)
        return;

    const auto shown = preview.renderer.getLastLink().toString(MarkdownLinkRecord::UrlOnly);

    for (const auto& child : item.children)
    {
        if (child.tocString.isEmpty())
            continue;

        auto* node = new Item(child, preview);
        addSubItem(node);

        // A prefix is enough: with /a/b/c shown, the folder /a opens, and its own call of this
        // method then opens /a/b.
        const auto leadsToShownPage = isPageOrFolder(child.link)
                                      && shown.startsWith(child.link.toString(MarkdownLinkRecord::UrlOnly));

        if (child.alwaysOpen || leadsToShownPage)
            node->setOpen(true);
    }
}

int MarkdownPreview::MarkdownDatabaseTreeview::Item::getIndent() const
{
    auto* view = getOwnerView();

    if (view == nullptr)
        return 0;

    // With the root hidden and the buttons shown, a top-level node has one parent: 0 + 0 + 1 gives
    // one indent step. Without buttons it is 0 - 1 + 1, no indent.
    int depth = (view->isRootItemVisible() ? 1 : 0) + (view->areOpenCloseButtonsVisible() ? 0 : -1);

    for (auto* p = getParentItem(); p != nullptr; p = p->getParentItem())
        ++depth;

    return depth * view->getIndentSize();
}

int MarkdownPreview::MarkdownDatabaseTreeview::Item::getItemWidth() const
{
    // The text starts 8 pixels in, so the 30 leave 22 to its right.
    auto w = getIndent() + (int) std::ceil(getTocFont(preview).getStringWidthFloat(item.tocString)) + 30;

    for (int i = 0; i < getNumSubItems(); ++i)
        w = juce::jmax(w, getSubItem(i)->getItemWidth());

    return w;
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::paintItem(juce::Graphics& g, int width, int height)
{
    if (isSelected())
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x4c));
        g.fillRoundedRectangle(0.0f, 0.0f, (float) width, (float) height, 2.0f);
    }

    g.setColour(item.colour);
    g.fillRect(0, 1, juce::jmin(width, 3), juce::jmax(0, height - 2));

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xcc));
    g.setFont(getTocFont(preview));
    g.drawText(item.tocString, 8, 0, width - 8, height, juce::Justification::centredLeft, true);
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::itemClicked(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        preview.showContextMenu({}, getOwnerView(), item.link);
        return;
    }

    // Does nothing on an open branch, so a click never closes one.
    setOpen(true);
    gotoLink();
}

bool MarkdownPreview::MarkdownDatabaseTreeview::Item::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // Every node listens to the tree: only the selected one answers Return.
    if (key.getKeyCode() != juce::KeyPress::returnKey || ! isSelected())
        return false;

    gotoLink();
    // Reporting the key as used stops the TreeView's own Return handling, which would toggle the
    // selected item.
    return true;
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::gotoLink()
{
    preview.closeSearchResults();
    preview.renderer.gotoLink(item.link.withRoot(preview.rootDirectory, true));
}

MarkdownPreview::MarkdownDatabaseTreeview::Item* MarkdownPreview::MarkdownDatabaseTreeview::Item::findItemForLink(
    const MarkdownLinkRecord& link)
{
    if (item.link == link)
        return this;

    // Only existing nodes are searched, so null can also mean that the branch is closed.
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<Item*>(getSubItem(i)))
            if (auto* found = sub->findItemForLink(link))
                return found;

    return nullptr;
}

//==============================================================================
MarkdownPreview::MarkdownDatabaseTreeview::MarkdownDatabaseTreeview(MarkdownPreview& p) : preview(p)
{
    preview.getHolder().addDatabaseListener(this);

    addAndMakeVisible(tree);
    tree.setColour(juce::TreeView::backgroundColourId, bgColour);
    // Transparent because paintItem draws its own highlight.
    tree.setColour(juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
    tree.setColour(juce::TreeView::linesColourId, juce::Colour(0xffff0000));
    tree.setRootItemVisible(false);
    tree.getViewport()->setScrollBarsShown(true, false);

    // Nodes reach the tree through preview.toc, which is not assigned until this constructor has
    // returned, so building them has to wait.
    postRebuild();
}

MarkdownPreview::MarkdownDatabaseTreeview::~MarkdownDatabaseTreeview()
{
    preview.getHolder().removeDatabaseListener(this);
    // The TreeView does not own its root item and must let go of it before it is deleted.
    tree.setRootItem(nullptr);
    rootTreeItem = nullptr;
}

void MarkdownPreview::MarkdownDatabaseTreeview::postRebuild()
{
    juce::Component::SafePointer<MarkdownDatabaseTreeview> safeThis(this);

    juce::MessageManager::callAsync([safeThis] {
        if (auto* t = safeThis.getComponent())
            t->rebuildTree();
    });
}

void MarkdownPreview::MarkdownDatabaseTreeview::databaseWasRebuilt()
{
    postRebuild();
}

void MarkdownPreview::MarkdownDatabaseTreeview::rebuildTree()
{
    if (tree.getRootItem() != nullptr)
        tree.setRootItem(nullptr);

    rootTreeItem = std::make_unique<Item>(preview.getHolder().getDatabase().rootItem, preview);
    // As the root is hidden, the TreeView opens it here, which creates the first level of nodes
    // counted below.
    tree.setRootItem(rootTreeItem.get());
    resized();

    if (rootTreeItem->getNumSubItems() == 1)
    {
        auto* only = rootTreeItem->getSubItem(0);
        // setOpen reports only changes; closing first makes sure the single branch builds its
        // nodes.
        only->setOpen(false);
        only->setOpen(true);
    }

    // A copy, because setCurrentFile clears pendingLink and the anchor is still needed after it.
    const auto link = pendingLink;

    if (link.getType() != MarkdownLinkRecord::Invalid && link.toString(MarkdownLinkRecord::UrlWithAnchor) != "/")
    {
        setCurrentFile(link);
        scrollToAnchor(link.toString(MarkdownLinkRecord::AnchorText));
        repaint();
    }
}

bool MarkdownPreview::MarkdownDatabaseTreeview::closeIfNotParentOf(Item& node, const MarkdownLinkRecord& link)
{
    if (node.item.link == link)
        return true;

    // Opening creates the sub-nodes that the loop visits.
    node.setOpen(true);
    bool found = false;

    // The call stands left of the || so that siblings after a match are still visited and closed.
    for (int i = 0; i < node.getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<Item*>(node.getSubItem(i)))
            found = closeIfNotParentOf(*sub, link) || found;

    if (! found)
        node.setOpen(false);

    return found;
}

void MarkdownPreview::MarkdownDatabaseTreeview::setCurrentFile(const MarkdownLinkRecord& link)
{
    if (link.getType() == MarkdownLinkRecord::Invalid)
        return;

    if (rootTreeItem == nullptr)
    {
        pendingLink = link;
        return;
    }

    if (rootTreeItem->getNumSubItems() == 0)
        return;

    // Looked up first: walking the branches closes every one that does not lead to the link,
    // which for a link no node has would close the whole tree.
    if (! treeHoldsLink(rootTreeItem->item, link))
        return;

    bool found = false;

    for (int i = 0; i < rootTreeItem->getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<Item*>(rootTreeItem->getSubItem(i)))
            found = closeIfNotParentOf(*sub, link) || found;

    if (! found)
        return;

    if (auto* node = rootTreeItem->findItemForLink(link))
    {
        node->setSelected(true, true);
        node->setOpen(true);
        tree.scrollToKeepItemVisible(node);
    }

    // Reached only on success. The early returns leave a waiting link in place, so the next
    // rebuild tries it again.
    pendingLink = {};
}

void MarkdownPreview::MarkdownDatabaseTreeview::scrollToAnchor(const juce::String& anchor)
{
    if (rootTreeItem == nullptr)
        return;

    // Nodes carry full links, so the anchor is joined to the page shown. Without a matching node
    // the selection stays as it is.
    const auto link = preview.renderer.getLastLink().withAnchor(anchor);

    if (auto* node = rootTreeItem->findItemForLink(link))
    {
        node->setSelected(true, true);
        tree.scrollToKeepItemVisible(node);
    }
}

int MarkdownPreview::MarkdownDatabaseTreeview::getPreferredWidth() const
{
    // -1 means no fixed width.
    if (fixWidth != -1)
        return fixWidth;

    if (rootTreeItem == nullptr)
        return 300;

    // Grows with the nodes that exist: a widest node of 420 gives 420, one of 180 gives 300.
    return juce::jmax(300, rootTreeItem->getItemWidth());
}

void MarkdownPreview::MarkdownDatabaseTreeview::setBgColour(juce::Colour c)
{
    bgColour = c;
    // The TreeView fills its own background, so it needs the colour as well as paint().
    tree.setColour(juce::TreeView::backgroundColourId, c);
    repaint();
}

void MarkdownPreview::MarkdownDatabaseTreeview::paint(juce::Graphics& g)
{
    g.fillAll(bgColour);
}

void MarkdownPreview::MarkdownDatabaseTreeview::resized()
{
    tree.setBounds(getLocalBounds());
}
} // namespace mivo
