#pragma once

#include "code_editor/maps/DocTreeBuilder.h"

namespace mcl
{
/** Shows the tree of a builder in a tree view, rebuilt and fully opened after every change. */
class DocTreeView : public juce::Component,
                    public DocTreeBuilder::Listener
{
public:
    class DocTreeViewItem : public juce::TreeViewItem
    {
    public:
        explicit DocTreeViewItem(DocTreeBuilder::Item::Ptr i) : item(i) {}
        ~DocTreeViewItem() override = default;

        bool mightContainSubItems() override { return !item->children.isEmpty(); }
        juce::String getUniqueName() const override { return item->getPath(); }
        void itemOpennessChanged(bool isNowOpen) override;
        void paintItem(juce::Graphics& g, int width, int height) override;

        DocTreeBuilder::Item::Ptr item;
    };

    /** Takes the builder, listens to it and shows its first tree at once. */
    explicit DocTreeView(std::unique_ptr<DocTreeBuilder> builder);
    ~DocTreeView() override;

    void treeWasRebuilt(DocTreeBuilder::Item::Ptr newRoot) override;
    void resized() override;

    juce::TreeView& getTreeView() { return tree; }
    DocTreeBuilder* getBuilder() const { return builder.get(); }

private:
    std::unique_ptr<DocTreeBuilder> builder;
    juce::TreeView tree;
    std::unique_ptr<DocTreeViewItem> rootItem;
};
} // namespace mcl
