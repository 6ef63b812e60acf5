/*
 * Turns a language's fold ranges into outline items, depth first: createRootItem makes the root
 * and addItems calls itself for the ranges inside each one it keeps. Without a language the tree
 * is the bare root.
 */
#include "code_editor/maps/FoldRangeTreeBuilder.h"

#include "code_editor/maps/FoldMap.h"

namespace mcl
{
FoldRangeTreeBuilder::FoldRangeTreeBuilder(juce::CodeDocument& doc, std::unique_ptr<LanguageManager> l)
    : DocTreeBuilder(doc), language(std::move(l))
{
}

DocTreeBuilder::Item::Ptr FoldRangeTreeBuilder::createRootItem()
{
    Item::Ptr root = new Item(rootName);
    if (language != nullptr)
        addItems(*root, language->createLineRange(lambdaDoc));
    return root;
}

// Uses language unchecked, as createRootItem calls this only when there is one.
void FoldRangeTreeBuilder::addItems(Item& parent, const FoldableLineRange::List& ranges)
{
    for (auto* r : ranges)
    {
        const int line = r->getLineRange().getStart();
        auto text = lambdaDoc.getLine(line);
        language->processFoldTitle(text);
        // loops, conditions, comments and fences are no part of an outline, nor is what they hold
        if (FoldMap::Item::getItemType(text) == FoldMap::Item::discarded)
            continue;
        Item::Ptr item = new Item(text.trim(), line);
        parent.addChild(item);
        addItems(*item, r->children);
    }
}
} // namespace mcl
