#pragma once

#include "markdown/browser/MarkdownPreview.h"

namespace mivo
{
/** The browser's table of contents: a tree over the database items whose nodes are made when a
    branch opens. It opens the branch of the page shown and selects the node of the headline at
    the top of the page, and builds itself again after every rebuild of the database. */
class MarkdownPreview::MarkdownDatabaseTreeview : public juce::Component,
                                                   public MarkdownDatabaseHolder::DatabaseListener
{
public:
    /** One node: a copy of a database item with its children. */
    class Item : public juce::TreeViewItem,
                 public juce::KeyListener
    {
    public:
        Item(const MarkdownDataBase::Item& item, MarkdownPreview& preview);
        ~Item() override;

        bool mightContainSubItems() override;
        juce::String getUniqueName() const override;
        void itemOpennessChanged(bool isNowOpen) override;
        int getItemWidth() const override;
        int getItemHeight() const override { return 26; }
        bool canBeSelected() const override { return true; }
        void paintItem(juce::Graphics& g, int width, int height) override;
        void itemClicked(const juce::MouseEvent& e) override;
        bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

        /** Opens the node's page. */
        void gotoLink();

        /** This node or the first existing sub-node, depth first, whose link equals the link. */
        Item* findItemForLink(const MarkdownLinkRecord& link);

        MarkdownDataBase::Item item;
        MarkdownPreview& preview;

    private:
        /** The node's indent in the tree, as the tree draws it. */
        int getIndent() const;

        juce::Component::SafePointer<juce::TreeView> keyTarget;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Item)
    };

    explicit MarkdownDatabaseTreeview(MarkdownPreview& preview);
    ~MarkdownDatabaseTreeview() override;

    /** Opens exactly the branch that leads to the page and selects its node; before the tree
        exists the link waits in pendingLink. */
    void setCurrentFile(const MarkdownLinkRecord& link);

    /** Selects the node of the current page's headline with that anchor, if its branch is open. */
    void scrollToAnchor(const juce::String& anchor);

    int getPreferredWidth() const;
    void setBgColour(juce::Colour c);

    void databaseWasRebuilt() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TreeView& getTree() noexcept { return tree; }
    Item* getRootItem() const noexcept { return rootTreeItem.get(); }

    juce::Colour bgColour { 0xff222222 };
    int fixWidth = -1;

private:
    void postRebuild();
    void rebuildTree();

    /** Opens the node when the link lies below it, closes it otherwise; true when it holds the link. */
    static bool closeIfNotParentOf(Item& node, const MarkdownLinkRecord& link);

    juce::TreeView tree;
    std::unique_ptr<Item> rootTreeItem;
    MarkdownPreview& preview;

public:
    MarkdownLinkRecord pendingLink;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MarkdownDatabaseTreeview)
};
} // namespace mivo
