#pragma once

#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace mivo
{
/** The base of the panels that hold child tiles and arrange them; what makes a layout a tree.
    The container owns its children and deletes them last first. */
class FloatingTileContainer : public FloatingTileContent
{
public:
    enum ContainerPropertyId
    {
        Dynamic = FloatingTileContent::numPropertyIds,
        Content,
        numContainerPropertyIds
    };

    /** Containers this deep below the root tile build none of their children. */
    static constexpr int maxNestingDepth = 32;

    /** A layout's "Content" beyond this many tiles is left out. */
    static constexpr int maxChildren = 2048;

    explicit FloatingTileContainer(FloatingTile* parent) : FloatingTileContent(parent) {}
    ~FloatingTileContainer() override;

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numContainerPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;
    bool wantsTitleBar() const override { return false; }

    virtual juce::Rectangle<int> getContainerBounds() const = 0;

    /** Refreshes every container nested below this one, depth first. */
    virtual void refreshLayout();

    virtual void componentAdded(FloatingTile* tile) = 0;
    virtual void componentRemoved(FloatingTile* tile) = 0;

    /** Takes ownership, appends, then refreshes the whole tree from its outermost container. */
    void addFloatingTile(FloatingTile* tile);

    /** Takes the tile out, refreshes the tree, then deletes the tile; others are ignored. */
    void removeFloatingTile(FloatingTile* tile);

    void clear();

    int getNumComponents() const noexcept { return tiles.size(); }
    FloatingTile* getComponent(int index) const { return tiles[index]; }
    int indexOf(const FloatingTile* tile) const { return tiles.indexOf(tile); }
    void moveFloatingTile(int oldIndex, int newIndex);

    void notifySiblingChange();
    int getNumVisibleRelativeChildren() const;
    int getNumVisibleChildren() const;

    bool isDynamic() const noexcept { return dynamic; }

    /** The number of containers around this one's tile. */
    int getNestingDepth() const;
    void setDynamic(bool shouldBeDynamic) noexcept { dynamic = shouldBeDynamic; }

    /** Every child tile enters (or leaves) swap mode with the source. */
    void enableSwapMode(bool on, FloatingTile* source);
    FloatingTile* getSwapSource() const;

    /** True while an import adds its children: the container refreshes once at the end. */
    bool isBulkAdding() const noexcept { return bulkAdding; }

    /** This container or one around it is importing its children. */
    bool isInsideBulkImport() const;

protected:
    void refreshTree();

private:
    bool dynamic = true;
    juce::Component::SafePointer<juce::Component> swapSource;
    bool bulkAdding = false;
    juce::OwnedArray<FloatingTile> tiles;
};
} // namespace mivo
