/*
 * Builds one icon button per controlled tile and switches that tile's visibility when its button
 * is clicked. The tiles come from the bar's own container or, when ids were imported, from a
 * search of the layout. Imported ids wait in pendingIds until siblingsChanged can resolve all of
 * them. Each change goes through rebuildIcons, which deletes the icons, makes new ones and lays
 * them out. Tiles and container are held through safe pointers, as they can be deleted while the
 * bar still exists.
 */
#include "ui/floating_tiles/panels/VisibilityToggleBar.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"

namespace mivo
{
namespace
{
// Searches depth first: a child is tested before its own children, and those before the next
// sibling. The starting tile itself is not tested, and an empty id matches the first child.
// Returns null when the tile holds no container or nothing below it matches.
FloatingTile* findByLayoutId(FloatingTile& t, const juce::String& id)
{
    if (auto* c = dynamic_cast<FloatingTileContainer*>(t.getPanel()))
    {
        for (int i = 0; i < c->getNumComponents(); ++i)
        {
            auto* child = c->getComponent(i);

            if (id.isEmpty() || child->getLayoutData().getLayoutId().toString() == id)
                return child;

            if (auto* found = findByLayoutId(*child, id))
                return found;
        }
    }

    return nullptr;
}
} // namespace

// Icon ---------------------------------------------------------------------------------------

VisibilityToggleBar::Icon::Icon(FloatingTile* tile)
    : button("button", hiddenNormal, hiddenOver, hiddenDown), target(tile)
{
    shown = tile->getLayoutData().isVisible();
    // The shape keeps its proportions and does not resize the button. The button's built-in shadow
    // is off because the effect set below draws one.
    button.setShape(tile->getPanelIcon(), false, true, false);
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.5f), 3, {}));
    button.setComponentEffect(&shadow);
    addAndMakeVisible(button);
    refresh();
    button.addListener(this);
}

// Null once the tile has been deleted, so callers have to check the result.
FloatingTile* VisibilityToggleBar::Icon::getTarget() const
{
    return dynamic_cast<FloatingTile*>(target.getComponent());
}

// The tooltip names what a click will do, so a shown tile reads "Hide ..." and a hidden one "Show
// ...". If the tile or its panel is gone, the previous tooltip stays.
void VisibilityToggleBar::Icon::refresh()
{
    if (auto* t = getTarget(); t != nullptr && t->getPanel() != nullptr)
        button.setTooltip((shown ? "Hide " : "Show ") + t->getPanel()->getDisplayTitle());

    if (shown)
        button.setColours(shownColour, shownColour, shownColour);
    else
        button.setColours(hiddenNormal, hiddenOver, hiddenDown);

    button.repaint();
}

void VisibilityToggleBar::Icon::buttonClicked(juce::Button*)
{
    auto* t = getTarget();

    if (t == nullptr)
        return;

    // Toggles from the tile's current layout data and not from the cached flag, which is out of
    // date if something else changed the visibility since.
    shown = ! t->getLayoutData().isVisible();
    t->getLayoutData().setVisible(shown);

    // The new visibility is only a layout value until the container lays out its tiles again.
    if (auto* c = t->getParentContainer())
        c->refreshLayout();

    refresh();
}

void VisibilityToggleBar::Icon::resized()
{
    // The margin is 3 pixels but at most half the size: a width of 40 leaves 34 for the button,
    // and a width of 4 gives a margin of 2 and leaves 0, not a negative width.
    button.setBounds(getLocalBounds().reduced(juce::jmin(3, getWidth() / 2), juce::jmin(3, getHeight() / 2)));
}

// VisibilityToggleBar ----------------------------------------------------------------------------

VisibilityToggleBar::VisibilityToggleBar(FloatingTile* parent) : FloatingTileContent(parent)
{
    setPanelColour(bgColour, juce::Colour(0xff515151));

    // Without a parent tile or a container the safe pointer stays null, and the bar simply has no
    // icons.
    if (parent != nullptr)
        if (auto* c = parent->getParentContainer())
            container = c->asComponent();

    rebuildIcons();
}

VisibilityToggleBar::~VisibilityToggleBar()
{
    icons.clear();
}

const juce::Identifier& VisibilityToggleBar::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("VisibilityToggleBar");
    return id;
}

juce::Identifier VisibilityToggleBar::getPropertyId(int index) const
{
    if (index == Alignment)
        return "Alignment";

    if (index == IconIds)
        return "IconIds";

    return FloatingTileContent::getPropertyId(index);
}

juce::var VisibilityToggleBar::getDefaultValue(int index) const
{
    if (index == Alignment)
        return (int) juce::Justification::centred;

    if (index == IconIds)
        return juce::var(juce::Array<juce::var>());

    return FloatingTileContent::getDefaultValue(index);
}

juce::var VisibilityToggleBar::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();
    juce::Array<juce::var> ids;

    // Tiles deleted since they were resolved give null here and are left out of the list.
    for (const auto& c : controlled)
        if (auto* t = dynamic_cast<FloatingTile*>(c.getComponent()))
            ids.add(t->getLayoutData().getLayoutId().toString());

    writeProperty(object, IconIds, ids, {});
    writeProperty(object, Alignment, alignment, {});
    return object;
}

void VisibilityToggleBar::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);
    alignment = toInt(readProperty(object, Alignment));

    const auto iconIds = readProperty(object, IconIds);

    // The ids are only queued here, because the tiles they name may not have been created yet.
    // siblingsChanged turns them into tiles.
    if (auto* ids = iconIds.getArray())
        for (const auto& id : *ids)
            pendingIds.add(id.toString());
}

FloatingTileContainer* VisibilityToggleBar::getContainer() const
{
    return dynamic_cast<FloatingTileContainer*>(container.getComponent());
}

// Resolves the queued ids all together or not at all. With ids A and B where B does not exist yet,
// A is found and added, then dropped again when B fails; both ids stay queued and the next call
// starts afresh.
void VisibilityToggleBar::siblingsChanged()
{
    if (! pendingIds.isEmpty())
    {
        controlled.clear();
        auto* c = getContainer();
        // Starting from the container's parent tile lets an id name a tile nested deeper than the
        // bar's direct siblings.
        auto* top = c != nullptr ? c->getParentTile() : nullptr;

        for (const auto& id : pendingIds)
        {
            auto* found = top != nullptr ? findByLayoutId(*top, id) : nullptr;

            if (found == nullptr)
            {
                // Tried again at the next change, once the named tile exists.
                controlled.clear();
                // With ids still pending this leaves the bar empty.
                rebuildIcons();
                return;
            }

            controlled.add(found);
        }

        pendingIds.clear();
    }

    rebuildIcons();
}

// Runs in one of three states: ids pending gives no icons, no controlled tiles means the
// container's children, and otherwise the controlled tiles are used in their listed order.
void VisibilityToggleBar::rebuildIcons()
{
    icons.clear();
    auto* c = getContainer();

    // Named tiles that are not all there yet: no icons rather than the wrong ones.
    if (! pendingIds.isEmpty())
    {
        // Called by hand, as a change in the number of icons does not change the bar's bounds.
        resized();
        return;
    }

    if (controlled.isEmpty())
    {
        for (int i = 0; c != nullptr && i < c->getNumComponents(); ++i)
        {
            auto* t = c->getComponent(i);

            // Passes over a sibling container that directly holds this bar's tile, since hiding it
            // would hide the bar as well.
            if (auto* inner = dynamic_cast<FloatingTileContainer*>(t->getPanel()); inner != nullptr && inner->indexOf(getParentTile()) >= 0)
                continue;

            addIcon(t);
        }
    }
    else
    {
        // Runs backwards so that a removal does not shift entries still to be checked: with three
        // entries and the middle one null, index 1 is removed and index 0 is still the first.
        for (int i = controlled.size(); --i >= 0;)
            if (controlled[i] == nullptr)
                controlled.remove(i);

        for (const auto& t : controlled)
            addIcon(dynamic_cast<FloatingTile*>(t.getComponent()));
    }

    resized();
}

// Filters for both modes: no icon for a missing tile, the bar's own tile, an empty tile or a
// spacer. The icons array owns what is added.
void VisibilityToggleBar::addIcon(FloatingTile* tile)
{
    if (tile == nullptr || tile == getParentTile() || tile->isEmpty()
        || dynamic_cast<SpacerPanel*>(tile->getPanel()) != nullptr)
        return;

    addAndMakeVisible(icons.add(new Icon(tile)));
}

void VisibilityToggleBar::paint(juce::Graphics& g)
{
    g.fillAll(getPanelColour(bgColour));
}

void VisibilityToggleBar::resized()
{
    auto* resizable = dynamic_cast<ResizableFloatingTileContainer*>(getContainer());
    // A bar in a vertical container lies across it, so its icons run along the width. The same
    // holds when the container is not a resizable one.
    const bool alongWidth = resizable == nullptr || resizable->isVertical();
    const int length = alongWidth ? getWidth() : getHeight();
    const int thickness = alongWidth ? getHeight() : getWidth();
    // Icons are square, as large as the bar is thick, up to maxIconSize.
    const int size = juce::jmin(thickness, maxIconSize);

    int pos = alignment == juce::Justification::centred ? (length - size * icons.size()) / 2 : 0;

    for (auto* icon : icons)
    {
        if (alongWidth)
            icon->setBounds(pos, 0, size, size);
        else
            icon->setBounds(0, pos, size, size);

        // For an alignment other than centred, three icons in a bar 30 pixels thick start at 0, 35
        // and 70.
        pos += size + iconGap;
    }
}
} // namespace mivo
