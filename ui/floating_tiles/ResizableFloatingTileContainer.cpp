/*
 * Lays out tiles in a row or a column and lets the user drag the bars between them. A positive
 * size means pixels, a negative one a weight for sharing the space left over, and a folded tile
 * gets a fixed minimum. Adding or removing a tile leads to refreshLayout, which rebuilds the bars
 * and then runs resized and performLayout. Dragging a bar rewrites the weights on both sides of it
 * and runs the layout again without a rebuild. Tile indices link the parts: bar i sits between
 * tiles i and i + 1.
 */
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

#include "ui/floating_tiles/FloatingTile.h"

#include <algorithm>

namespace mivo
{
namespace
{
juce::Path addIcon(bool vertical)
{
    juce::Path p;
    p.addRectangle(0.45f, 0.1f, 0.1f, 0.8f);
    p.addRectangle(0.1f, 0.45f, 0.8f, 0.1f);

    if (vertical)
        p.addRectangle(0.0f, 0.95f, 1.0f, 0.05f);
    else
        p.addRectangle(0.95f, 0.0f, 0.05f, 1.0f);

    return p;
}

/** Pixels from a stored size: layouts come from outside, so out-of-range values are clamped
    before the conversion. */
int toPixels(double size)
{
    return std::isfinite(size) ? (int) juce::jlimit(0.0, 1.0e7, size) : 0;
}

// Folded and absolute tiles have a fixed extent, so a drag must not change them.
bool isGroupMember(const FloatingTile& t)
{
    return ! t.getLayoutData().isFolded() && ! t.getLayoutData().isAbsolute();
}
} // namespace

ResizableFloatingTileContainer::InternalResizer::InternalResizer(ResizableFloatingTileContainer& c, int i,
                                                                std::shared_ptr<const DragGroups> m)
    : container(c), index(i), members(std::move(m))
{
    // The cursor is chosen once, here. A bar with nothing to resize keeps the normal cursor.
    if (isActive())
        setMouseCursor(container.isVertical() ? juce::MouseCursor::UpDownResizeCursor
                                              : juce::MouseCursor::LeftRightResizeCursor);
}

// The member list is sorted by tile index, which the binary search relies on. With members 0 and
// 3, bar 2 finds member 0 and bar 3 finds member 3. The tile is asked again, as it may have been
// folded or deleted since the list was made.
bool ResizableFloatingTileContainer::InternalResizer::isActive() const
{
    // The nearest member at or before the resizer, if it still takes part.
    const auto after = std::upper_bound(members->begin(), members->end(), index,
                                        [](int i, const auto& m) { return i < m.first; });

    if (after == members->begin())
        return false;

    auto* nearest = std::prev(after)->second.getComponent();
    return nearest != nullptr && isGroupMember(*nearest);
}

void ResizableFloatingTileContainer::InternalResizer::mouseDown(const juce::MouseEvent& e)
{
    // Measured in the container's coordinates, because the bar itself moves during the drag.
    const auto p = e.getEventRelativeTo(&container).position;
    downPosition = juce::roundToInt(container.isVertical() ? p.y : p.x);
    dragging = true;

    before.clearQuick();
    after.clearQuick();

    // The bar's index is that of the tile just before it, so that tile belongs to the first group.
    for (const auto& m : *members)
        (m.first <= index ? before : after).add(m.second);

    double sb = 0.0, sa = 0.0;
    beforeSizes.clearQuick();
    afterSizes.clearQuick();

    for (auto& t : before)
    {
        // A deleted tile still adds a 0, so that the sizes stay parallel to the tiles.
        const double s = t != nullptr ? t->getLayoutData().getSize() : 0.0;
        beforeSizes.add(s);
        sb += s;
    }

    for (auto& t : after)
    {
        const double s = t != nullptr ? t->getLayoutData().getSize() : 0.0;
        afterSizes.add(s);
        sa += s;
    }

    // A group of zero weights has no share to scale: it keeps its sizes (a zero share below).
    const double total = -(sb + sa);
    // Weights are negative and the total is positive, so both shares are negative and add up to
    // -1. Sizes of -0.3 and -0.2 before the bar and -0.5 after it give -0.5 for each side.
    beforeShare = total != 0.0 ? sb / total : 0.0;
    afterShare = total != 0.0 ? sa / total : 0.0;
    repaint();
}

void ResizableFloatingTileContainer::InternalResizer::mouseDrag(const juce::MouseEvent& e)
{
    const auto area = container.getContainerBounds();
    const bool v = container.isVertical();
    const int start = v ? area.getY() : area.getX();
    const int extent = v ? area.getHeight() : area.getWidth();

    // Guards the division below while the container has no room.
    if (extent <= 0)
        return;

    const int d = juce::roundToInt(v ? e.getOffsetFromDragStart().y : e.getOffsetFromDragStart().x);
    // The bar cannot be dragged past the ends of the container.
    const int n = juce::jlimit(start, start + extent, downPosition + d);
    const double delta = (double) (n - downPosition) / (double) extent;

    // Scales a group from the sizes stored at mouse down, not from the current ones, so rounding
    // and limits do not build up over many drag events. Proportions inside a group are kept unless
    // a limit cuts in: a share going from -0.5 to -0.6 turns -0.3 and -0.2 into -0.36 and -0.24.
    auto scale = [](juce::Array<juce::Component::SafePointer<FloatingTile>>& group, const juce::Array<double>& sizes,
                    double share, double newShare) {
        // A zero share means there is nothing to scale, and it would be divided by next.
        if (share == 0.0)
            return;

        const double f = newShare / share;

        for (int k = 0; k < group.size() && k < sizes.size(); ++k)
            if (auto* t = group[k].getComponent())
                t->getLayoutData().setSize(juce::jlimit(-1.0, -0.001, sizes[k] * f));
    };

    // What one side gains the other loses. Dragged beyond its share, a group gets a positive
    // result, for example -0.2 * -1.5 = 0.3. The limit of -0.001 stops that, because a positive
    // size would mean pixels.
    scale(before, beforeSizes, beforeShare, beforeShare - delta);
    scale(after, afterSizes, afterShare, afterShare + delta);
    // Calls resized and not refreshLayout, which would delete this bar in the middle of its own
    // drag.
    container.resized();
}

void ResizableFloatingTileContainer::InternalResizer::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}

void ResizableFloatingTileContainer::InternalResizer::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff373737));

    // The direction is read from the bar's own shape: a tall one gets its edge lines left and
    // right, a flat one top and bottom.
    if (getHeight() > getWidth())
    {
        g.setColour(juce::Colour(0xff4c4c4c));
        g.drawVerticalLine(0, 0.0f, (float) getHeight());
        g.drawVerticalLine(getWidth() - 1, 0.0f, (float) getHeight());
    }
    else
    {
        g.setColour(juce::Colour(0xff404040));
        g.drawHorizontalLine(0, 0.0f, (float) getWidth());
        g.drawHorizontalLine(getHeight() - 1, 0.0f, (float) getWidth());
    }

    if (isActive())
    {
        if (dragging)
            g.fillAll(juce::Colour(0xff90ffb1).withMultipliedBrightness(0.8f));
        else if (isMouseOver())
            g.fillAll(juce::Colour(0xff90ffb1).withAlpha((juce::uint8) 0x33));
    }
}

ResizableFloatingTileContainer::ResizableFloatingTileContainer(FloatingTile* parent, bool isVertical)
    : FloatingTileContainer(parent),
      vertical(isVertical),
      addButton("Add Column", juce::Colours::white, juce::Colours::white, juce::Colours::white)
{
    setPanelColour(bgColour, juce::Colour(0xff373737));
    setPanelColour(itemColour1, juce::Colour(0xff666666));

    addButton.setShape(addIcon(vertical), false, true, false);
    addButton.addListener(this);
    addAndMakeVisible(addButton);

    // The container's own area lets the mouse through, while tiles, bars and the button still
    // receive it.
    setInterceptsMouseClicks(false, true);

    // A new container starts with one tile, so it has content before a layout is loaded.
    addFloatingTile(new FloatingTile(parent != nullptr ? parent->getController() : nullptr, this, juce::var::undefined()));
}

ResizableFloatingTileContainer::~ResizableFloatingTileContainer()
{
    // No layout while going: the base deletes the tiles, last first.
    resizers.clear();
    removeAllChildren();
}

juce::Rectangle<int> ResizableFloatingTileContainer::getContainerBounds() const
{
    auto b = getLocalBounds();

    // A visible title takes the top 20 pixels. The height is kept from going negative when the
    // tile is smaller than that.
    if (auto* tile = getParentTile(); tile != nullptr && tile->showsTitle())
        return { b.getX(), 20, b.getWidth(), juce::jmax(0, b.getHeight() - 20) };

    return b;
}

void ResizableFloatingTileContainer::refreshLayout()
{
    FloatingTileContainer::refreshLayout();

    // Bars keep tile indices, which shift when a tile comes or goes, so all of them are made anew.
    // They share a single list of group members.
    resizers.clear();

    auto members = std::make_shared<DragGroups>();

    for (int k = 0; k < getNumComponents(); ++k)
        if (isGroupMember(*getComponent(k)))
            members->emplace_back(k, getComponent(k));

    for (int i = 1; i < getNumComponents(); ++i)
        addAndMakeVisible(resizers.add(new InternalResizer(*this, i - 1, members)));

    resized();
    // The animation is meant for one layout. Left on, it would make tiles lag behind during window
    // resizing and drags.
    animateNextLayout = false;
}

void ResizableFloatingTileContainer::componentAdded(FloatingTile* tile)
{
    addAndMakeVisible(tile);

    if (vertical)
        tile->setBounds(0, 0, 0, getHeight());
    else
        tile->setBounds(0, 0, getWidth(), 0);

    // Laying out after each tile of a bulk load would be wasted work. Until the next refreshLayout
    // there can be more tiles than bars.
    if (isBulkAdding())
        return;

    notifySiblingChange();
    refreshLayout();
}

void ResizableFloatingTileContainer::componentRemoved(FloatingTile* tile)
{
    removeChildComponent(tile);
    notifySiblingChange();
    refreshLayout();
}

void ResizableFloatingTileContainer::mouseDown(const juce::MouseEvent& e)
{
    if (auto* tile = getParentTile())
        tile->mouseDown(e.getEventRelativeTo(tile));
}

void ResizableFloatingTileContainer::paint(juce::Graphics& g)
{
    g.setColour(getPanelColour(bgColour));
    g.fillRect(getContainerBounds());
}

// Position and extent run along the layout direction; across it the child fills the area. Only
// visible tiles glide to their place, in 150 ms, while bars jump there at once.
void ResizableFloatingTileContainer::place(juce::Component& c, int position, int extent, juce::Rectangle<int> area)
{
    const auto r = vertical ? juce::Rectangle<int>(area.getX(), position, area.getWidth(), extent)
                            : juce::Rectangle<int>(position, area.getY(), extent, area.getHeight());

    if (animateNextLayout && dynamic_cast<FloatingTile*>(&c) != nullptr && c.isVisible())
        juce::Desktop::getInstance().getAnimator().animateComponent(&c, r, 1.0f, 150, false, 1.3, 0.0);
    else
        c.setBounds(r);
}

void ResizableFloatingTileContainer::resized()
{
    auto* tile = getParentTile();

    // A layout needs the tile around the container and its panel. While the constructor adds the
    // first tile there is no parent component, so the call ends here.
    if (getParentComponent() == nullptr || tile == nullptr || tile->getPanel() == nullptr)
        return;

    addButton.setVisible(tile->showsTitle() && isDynamic());
    // Starts further right when the fold button takes the left corner of the title.
    addButton.setBounds(tile->showsFoldButton() ? 18 : 1, 1, 30, 15);
    addButton.toBack();
    addButton.toFront(false);

    performLayout(getContainerBounds());
}

// Works in two passes: the first subtracts all fixed extents and adds up the weights, the second
// places the children from start to end. Shares cannot be computed before the first pass is
// complete.
void ResizableFloatingTileContainer::performLayout(juce::Rectangle<int> area)
{
    const int n = getNumComponents();
    const int extent = vertical ? area.getHeight() : area.getWidth();
    const int start = vertical ? area.getY() : area.getX();

    // Each child's layout values, read once: a pass would otherwise look each one up several times.
    slots.clearQuick();
    int numVisible = 0;

    for (int i = 0; i < n; ++i)
    {
        const auto& l = getComponent(i)->getLayoutData();
        slots.add({ l.getSize(), l.getMinSize(), l.isVisible(), l.isFolded() });
        numVisible += slots.getReference(i).visible ? 1 : 0;
    }

    // A single visible tile needs no bars. It takes the whole extent unless it has a pixel size,
    // even when it is folded.
    if (n > 0 && numVisible == 1)
    {
        for (auto* r : resizers)
            r->setVisible(false);

        for (int i = 0; i < n; ++i)
        {
            auto* t = getComponent(i);
            const auto& l = slots.getReference(i);
            t->setVisible(l.visible);

            if (l.size > 0.0)
                place(*t, start, juce::jmax(minimumExtent, toPixels(l.size)), area);
            else
                place(*t, start, extent, area);
        }

        return;
    }

    int available = extent;
    double weightSum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto& l = slots.getReference(i);
        getComponent(i)->setVisible(l.visible);

        if (! l.visible)
            continue;

        if (i != n - 1)
            available -= resizerThickness;

        // A weight that is NaN or infinite stays out of the sum, where it would spoil the share of
        // the other tiles. Its own share then comes to 0 pixels and is raised to the minimum.
        if (l.folded)
            available -= minimumExtent;
        else if (l.size > 0.0)
            available -= toPixels(l.size);
        else if (std::isfinite(l.size))
            weightSum += -l.size;
    }

    int pos = start;

    for (int i = 0; i < n; ++i)
    {
        auto* t = getComponent(i);
        const auto& l = slots.getReference(i);

        if (i > 0)
        {
            // Gives null for an index beyond the end, which happens while tiles are added in bulk
            // and their bars do not exist yet.
            if (auto* r = resizers[i - 1])
            {
                if (l.visible)
                {
                    r->setVisible(true);
                    place(*r, pos, resizerThickness, area);
                    pos += resizerThickness;
                }
                else
                {
                    r->setVisible(false);
                }
            }
        }

        if (! l.visible)
            continue;

        if (l.folded)
        {
            place(*t, pos, minimumExtent, area);
            pos += minimumExtent;
        }
        else if (l.size > 0.0)
        {
            const int e = juce::jmax(minimumExtent, toPixels(l.size));
            // A tile that gets no more than its minimum size is hidden but still placed, so its
            // room stays empty. The first pass of the next layout sets the visibility back before
            // it is judged again.
            t->setVisible(e > l.minSize);
            place(*t, pos, e, area);
            pos += toPixels(l.size);
        }
        else
        {
            // All weights 0 would be 0 / 0: every relative tile then gets the minimum.
            const double share = weightSum > 0.0 ? (-l.size) / weightSum * (double) available : 0.0;
            // With 300 pixels available, weights of -2 and -1 give 200 and 100, so they need not
            // add up to 1. If the fixed tiles use more than there is, the share turns negative and
            // the tile gets the minimum.
            const int e = juce::jmax(minimumExtent, toPixels(share));
            t->setVisible(e > l.minSize);
            place(*t, pos, e, area);
            pos += e;
        }
    }
}

void ResizableFloatingTileContainer::buttonClicked(juce::Button* b)
{
    if (b == &addButton)
        addFloatingTile(new FloatingTile(getController(), this, juce::var::undefined()));
}
} // namespace mivo
