/*
 * Keeps a tree view in step with a builder. The constructor registers as a listener before the
 * first rebuild, so that rebuild already fills the view. Each new tree replaces the root row;
 * sub-rows are made when a row opens and deleted when it closes.
 */
#include "code_editor/maps/DocTreeView.h"

namespace mcl
{
void DocTreeView::DocTreeViewItem::itemOpennessChanged(bool isNowOpen)
{
    if (isNowOpen)
    {
        for (auto* c : item->children)
            addSubItem(new DocTreeViewItem(c));
    }
    else
    {
        clearSubItems();
    }
}

void DocTreeView::DocTreeViewItem::paintItem(juce::Graphics& g, int width, int height)
{
    g.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::plain));
    g.setColour(juce::Colour(0xB2FFFFFF));
    g.drawText(item->name, 0, 0, width, height, juce::Justification::centredLeft, true);
}

DocTreeView::DocTreeView(std::unique_ptr<DocTreeBuilder> b) : builder(std::move(b))
{
    addAndMakeVisible(tree);
    if (builder != nullptr)
    {
        builder->addListener(this);
        builder->rebuild();
    }
}

DocTreeView::~DocTreeView()
{
    tree.setRootItem(nullptr);
    rootItem = nullptr;
    if (builder != nullptr)
    {
        builder->removeListener(this);
        builder = nullptr;
    }
}

void DocTreeView::treeWasRebuilt(DocTreeBuilder::Item::Ptr newRoot)
{
    // The tree view holds only a plain pointer to the root, so it must let go before the
    // assignment below deletes the old rootItem.
    tree.setRootItem(nullptr);
    rootItem = newRoot != nullptr ? std::make_unique<DocTreeViewItem>(newRoot) : nullptr;
    tree.setRootItem(rootItem.get());
    tree.setDefaultOpenness(true);
    tree.setRootItemVisible(false);
    resized();
}

void DocTreeView::resized()
{
    tree.setBounds(getLocalBounds());
}
} // namespace mcl
