/*
 * Keeps the ordered list of child tiles behind a container panel and turns it into JSON and back.
 * Import replaces the list: each entry becomes a new tile with its own panel, so nested containers
 * import while the outer one is still adding. During that time the outer bulkAdding flag holds
 * back their layout refreshes. Outside an import, adding or removing a tile ends in refreshTree,
 * which starts at the root tile's panel and works down.
 */
#include "ui/floating_tiles/FloatingTileContainer.h"

#include "ui/floating_tiles/FloatingTile.h"

namespace mivo
{
FloatingTileContainer::~FloatingTileContainer()
{
    // Goes past componentRemoved and refreshTree, because any derived part of the object is
    // already destroyed when this runs.
    while (! tiles.isEmpty())
        tiles.removeLast();
}

juce::Identifier FloatingTileContainer::getPropertyId(int index) const
{
    if (index == Dynamic)
        return "Dynamic";

    if (index == Content)
        return "Content";

    return FloatingTileContent::getPropertyId(index);
}

juce::var FloatingTileContainer::getDefaultValue(int index) const
{
    if (index == Dynamic)
        return true;

    if (index == Content)
        return juce::var(juce::Array<juce::var>());

    if (index >= numContainerPropertyIds)
        return juce::var::undefined();

    return FloatingTileContent::getDefaultValue(index);
}

juce::var FloatingTileContainer::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();
    writeProperty(object, Dynamic, dynamic, true);

    juce::Array<juce::var> children;

    // Each panel writes itself, so a nested container puts its own children into its own Content.
    // The list order is the order import restores.
    for (auto* t : tiles)
        children.add(t->getPanel()->exportProperties());

    writeProperty(object, Content, children, {});
    return object;
}

int FloatingTileContainer::getNestingDepth() const
{
    int depth = 0;

    // The root tile has no parent container and ends the walk: a container shown by the root tile
    // has depth 0, one shown by a child tile of that container has depth 1.
    for (auto* t = getParentTile(); t != nullptr && t->getParentContainer() != nullptr; t = t->getParentContainer()->getParentTile())
        ++depth;

    return depth;
}

void FloatingTileContainer::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);
    dynamic = (bool) readProperty(object, Dynamic);
    // Runs before the depth test, so a container nested too deep ends up empty instead of keeping
    // its old tiles.
    clear();

    // Layouts come from outside: nesting beyond any real layout would only exhaust the stack.
    if (getNestingDepth() >= maxNestingDepth)
        return;

    // Kept alive here: the list may be a fresh value that nothing else holds.
    const auto content = readProperty(object, Content);

    if (auto* children = content.getArray())
    {
        // One refresh for the whole list instead of one per child.
        bulkAdding = true;

        for (int i = 0; i < juce::jmin(children->size(), maxChildren); ++i)
            addFloatingTile(new FloatingTile(getController(), this, children->getReference(i)));

        // Must be off before the check below, since isInsideBulkImport answers true for the
        // container's own flag as well as for an ancestor's.
        bulkAdding = false;
        notifySiblingChange();

        if (! isInsideBulkImport())
        {
            auto* root = getParentTile() != nullptr ? getParentTile()->getRootTile() : nullptr;

            // The outermost container refreshes everything below it, this one included.
            if (root != nullptr && root->getPanel() != this && dynamic_cast<FloatingTileContainer*>(root->getPanel()) != nullptr)
                refreshTree();
            else
                refreshLayout();
        }
    }
}

void FloatingTileContainer::refreshLayout()
{
    for (auto* t : tiles)
        if (auto* c = dynamic_cast<FloatingTileContainer*>(t->getPanel()))
            c->refreshLayout();
}

bool FloatingTileContainer::isInsideBulkImport() const
{
    if (bulkAdding)
        return true;

    for (auto* t = getParentTile(); t != nullptr && t->getParentContainer() != nullptr; t = t->getParentContainer()->getParentTile())
        if (t->getParentContainer()->isBulkAdding())
            return true;

    return false;
}

void FloatingTileContainer::refreshTree()
{
    // An outer import refreshes the whole tree once when it is done.
    if (isInsideBulkImport())
        return;

    if (auto* parent = getParentTile())
        if (auto* outer = dynamic_cast<FloatingTileContainer*>(parent->getRootTile()->getPanel()))
            outer->refreshLayout();
}

void FloatingTileContainer::addFloatingTile(FloatingTile* tile)
{
    tiles.add(tile);
    componentAdded(tile);
    refreshTree();
}

void FloatingTileContainer::removeFloatingTile(FloatingTile* tile)
{
    const int index = tiles.indexOf(tile);

    if (index < 0)
        return;

    // Taken off the list without deletion, so componentRemoved still gets a live tile and the
    // refresh already works on the remaining ones. A tile that is not in the list was left alone
    // above.
    tiles.removeObject(tile, false);
    componentRemoved(tile);
    refreshTree();
    delete tile;
}

void FloatingTileContainer::clear()
{
    while (! tiles.isEmpty())
        removeFloatingTile(tiles.getLast());
}

void FloatingTileContainer::moveFloatingTile(int oldIndex, int newIndex)
{
    if (! juce::isPositiveAndBelow(oldIndex, tiles.size()))
        return;

    auto* t = tiles.removeAndReturn(oldIndex);

    // Tested against the list already one shorter: with three tiles, moving 0 to 2 finds size 2
    // and appends, which still lands at index 2. A negative index appends too. No refresh follows
    // here.
    if (newIndex >= 0 && newIndex < tiles.size())
        tiles.insert(newIndex, t);
    else
        tiles.add(t);
}

void FloatingTileContainer::enableSwapMode(bool on, FloatingTile* source)
{
    swapSource = on ? source : nullptr;

    for (auto* t : tiles)
        t->setSwapMode(on, getSwapSource());
}

FloatingTile* FloatingTileContainer::getSwapSource() const
{
    return dynamic_cast<FloatingTile*>(swapSource.getComponent());
}

void FloatingTileContainer::notifySiblingChange()
{
    for (auto* t : tiles)
        if (auto* p = t->getPanel())
            p->siblingsChanged();
}

int FloatingTileContainer::getNumVisibleRelativeChildren() const
{
    int n = 0;

    for (auto* t : tiles)
    {
        const auto& l = t->getLayoutData();
        // Only a size above zero is absolute: three visible, unfolded tiles of sizes -0.5, 0 and
        // 200 count as 2.
        n += (l.isVisible() && ! l.isFolded() && ! l.isAbsolute()) ? 1 : 0;
    }

    return n;
}

int FloatingTileContainer::getNumVisibleChildren() const
{
    int n = 0;

    for (auto* t : tiles)
        n += t->getLayoutData().isVisible() ? 1 : 0;

    return n;
}
} // namespace mivo
