/*
 * Shows one panel in a tile of a nested layout and handles what surrounds it: title bar, folding,
 * keys, layout editing and popups. New content arrives as JSON, as a type id or as a ready panel,
 * and passes through replacePanel and afterContentChange. LayoutData supplies the size, fold and
 * title values that resized() and paint() work from. Tiles reach their children through
 * panelContainer and the top through getRootTile, whose tile holds the layout mode, the attached
 * popup and the key handling for the whole tree.
 */
#include "ui/floating_tiles/FloatingTile.h"

#include "scripting/view/ScriptContentComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/lookandfeel/KeyMappingWindow.h"
#include "toolkit/text/CheckedText.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "ui/floating_tiles/ResizableViewport.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"

#include <algorithm>

namespace mivo
{
namespace
{
// Points right. The paths here are built at their first use and then shared by all tiles.
const juce::Path& foldShape()
{
    static const juce::Path p = [] {
        juce::Path t;
        t.addTriangle(0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
        return t;
    }();
    return p;
}

// A quarter turn about the centre of the unit square makes the triangle point down. It works on a
// copy, because the shared path must stay as it is.
const juce::Path& turnedFoldShape()
{
    static const juce::Path p = [] {
        auto t = foldShape();
        t.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi, 0.5f, 0.5f));
        return t;
    }();
    return p;
}

const juce::Path& strokedCloseShape()
{
    static const juce::Path p = [] {
        juce::Path cross, out;
        cross.startNewSubPath(0.0f, 0.0f);
        cross.lineTo(1.0f, 1.0f);
        cross.startNewSubPath(1.0f, 0.0f);
        cross.lineTo(0.0f, 1.0f);
        juce::PathStrokeType(0.2f).createStrokedPath(out, cross);
        return out;
    }();
    return p;
}

// Four arrows from the centre: the tile can be moved.
const juce::Path& moveShape()
{
    static const juce::Path p = [] {
        juce::Path arrows;
        arrows.addArrow({ 0.5f, 0.5f, 0.5f, 0.0f }, 0.12f, 0.35f, 0.25f);
        arrows.addArrow({ 0.5f, 0.5f, 0.5f, 1.0f }, 0.12f, 0.35f, 0.25f);
        arrows.addArrow({ 0.5f, 0.5f, 0.0f, 0.5f }, 0.12f, 0.35f, 0.25f);
        arrows.addArrow({ 0.5f, 0.5f, 1.0f, 0.5f }, 0.12f, 0.35f, 0.25f);
        return arrows;
    }();
    return p;
}

// A bar between two stops: a size in pixels.
const juce::Path& absoluteSizeShape()
{
    static const juce::Path p = [] {
        juce::Path t;
        t.addRectangle(0.0f, 0.0f, 0.12f, 1.0f);
        t.addRectangle(0.88f, 0.0f, 0.12f, 1.0f);
        t.addArrow({ 0.5f, 0.5f, 0.12f, 0.5f }, 0.12f, 0.35f, 0.2f);
        t.addArrow({ 0.5f, 0.5f, 0.88f, 0.5f }, 0.12f, 0.35f, 0.2f);
        return t;
    }();
    return p;
}

// A pie slice: a share of the container.
const juce::Path& relativeSizeShape()
{
    static const juce::Path p = [] {
        juce::Path t;
        t.addPieSegment(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, juce::MathConstants<float>::pi * 1.5f, 0.0f);
        return t;
    }();
    return p;
}

const juce::DropShadow buttonShadow { juce::Colours::black.withAlpha((juce::uint8) 0x80), 3, {} };

// Root tiles with layout mode on (message thread only): while there is none, no tile needs to
// walk up to its root to know, which keeps the layout passes of large layouts as they were.
int numRootsInLayoutMode = 0;

bool isTabContainer(const FloatingTileContainer* c)
{
    // Containers are compared by type id, and a missing container counts as no tab container, so
    // callers need no check of their own.
    static const juce::Identifier tabs = mivo::IdentifierTable::get("Tabs");
    return c != nullptr && c->getPanelTypeId() == tabs;
}
} // namespace

/** Title-bar button that removes the panel, then the tile. */
class FloatingTile::CloseButton : public juce::ShapeButton
{
public:
    explicit CloseButton(FloatingTile& t)
        : juce::ShapeButton("Close", juce::Colours::white.withAlpha((juce::uint8) 0x33),
                            juce::Colours::white.withAlpha((juce::uint8) 0xCC), juce::Colours::white),
          tile(t)
    {
        setShape(strokedCloseShape(), false, true, true);
        onClick = [this] { tile.closeButtonClicked(); };
        setComponentEffect(&shadow);
    }

    // The base call keeps the button's own hover look. The tile is told too, because it tints its
    // whole area red to show what would be deleted.
    void mouseEnter(const juce::MouseEvent& e) override
    {
        juce::ShapeButton::mouseEnter(e);
        tile.setCloseHover(true);
    }

    void mouseExit(const juce::MouseEvent& e) override
    {
        juce::ShapeButton::mouseExit(e);
        tile.setCloseHover(false);
    }

private:
    FloatingTile& tile;
    // A component keeps just a pointer to its effect, so the effect has to be a member that lives
    // as long as the button.
    juce::DropShadowEffect shadow;
};

/** Title-bar button that folds the tile; a click anywhere on the bar counts. */
class FloatingTile::FoldButton : public juce::ShapeButton
{
public:
    explicit FoldButton(FloatingTile& t)
        : juce::ShapeButton("Fold", juce::Colours::white.withAlpha((juce::uint8) 0x33),
                            juce::Colours::white.withAlpha((juce::uint8) 0xCC),
                            juce::Colours::white.withAlpha((juce::uint8) 0xCC)),
          tile(t)
    {
        setShape(foldShape(), false, true, true);
        onClick = [this] { tile.toggleFold(); };
        setComponentEffect(&shadow);
    }

private:
    FloatingTile& tile;
    juce::DropShadowEffect shadow;
};

/** Title-bar button of layout mode: its menu swaps, edits or converts the tile. */
class FloatingTile::MoveButton : public juce::ShapeButton
{
public:
    explicit MoveButton(FloatingTile& t)
        : juce::ShapeButton("Move", juce::Colours::white.withAlpha((juce::uint8) 0x33),
                            juce::Colours::white.withAlpha((juce::uint8) 0xCC), juce::Colours::white),
          tile(t)
    {
        setShape(moveShape(), false, true, true);
        onClick = [this] { tile.showMoveMenu(); };
        setComponentEffect(&shadow);
    }

private:
    FloatingTile& tile;
    juce::DropShadowEffect shadow;
};

/** Title-bar button of layout mode: switches the size between pixels and a share. */
class FloatingTile::ResizeButton : public juce::ShapeButton
{
public:
    explicit ResizeButton(FloatingTile& t)
        : juce::ShapeButton("Move", juce::Colours::white.withAlpha((juce::uint8) 0x33),
                            juce::Colours::white.withAlpha((juce::uint8) 0xCC), juce::Colours::white),
          tile(t)
    {
        // No shape is set here, because it depends on the tile's size value. getResizeButton calls
        // refreshResizeIcon right after making the button.
        onClick = [this] { tile.toggleAbsoluteSize(); };
        setComponentEffect(&shadow);
    }

private:
    FloatingTile& tile;
    juce::DropShadowEffect shadow;
};

// TilePopupLookAndFeel -----------------------------------------------------------------------

void FloatingTile::TilePopupLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                     const juce::String& sectionName)
{
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x1A));
    g.fillRect(area);
    g.setColour(juce::Colours::white);
    g.setFont(getPopupMenuFont());
    g.drawFittedText(sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                     juce::Justification::centredLeft, 1);
}

void FloatingTile::TilePopupLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                                   int standardMenuItemHeight, int& idealWidth,
                                                                   int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    // The font is limited to the item height divided by 1.3, so a standard height of 13 allows 10.
    // This affects the measured width; the height returned for a text item is 26 in any case.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight((float) standardMenuItemHeight / 1.3f);

    idealHeight = 26;
    idealWidth = font.getStringWidth(text) + 52;
}

// LayoutData ---------------------------------------------------------------------------------

FloatingTile::LayoutData::LayoutData()
{
    reset();
}

namespace
{
// Layout values are read on every layout pass: keys and defaults are built once, by the first
// tile (the module loads without an editor).
const juce::Identifier* layoutKeys()
{
    using T = IdentifierTable;
    // The position in this table is the property index. The order has to match layoutDefaults and
    // the ids, or a value would be read under another key.
    static const juce::Identifier keys[] = { T::get("ID"),      T::get("Size"),           T::get("Folded"),
                                             T::get("Visible"), T::get("ForceFoldButton"), T::get("ForceShowTitle"),
                                             T::get("MinSize"), T::get("FocusKeyPress"),   T::get("FoldKeyPress") };
    return keys;
}

const juce::var* layoutDefaults()
{
    // A negative size is a share of the container and a positive one is pixels, so a new tile asks
    // for a share of 0.5. The entries stand in the order of layoutKeys.
    static const juce::var defaults[] = { "anonymous", -0.5, 0, true, 0, 0, -1, juce::String(), juce::String() };
    return defaults;
}
} // namespace

juce::Identifier FloatingTile::LayoutData::getPropertyId(int index) const
{
    return juce::isPositiveAndBelow(index, (int) numLayoutIds) ? layoutKeys()[index] : juce::Identifier();
}

juce::var FloatingTile::LayoutData::getDefaultValue(int index) const
{
    return juce::isPositiveAndBelow(index, (int) numLayoutIds) ? layoutDefaults()[index] : juce::var();
}

// Looks for the key in the layout object first and then falls back to the shared default, so a
// partly filled layout still answers for each valid index. The result is a reference, which avoids
// a copy on each layout pass; don't keep it over a call that changes the layout.
const juce::var& FloatingTile::LayoutData::get(int index) const
{
    static const juce::var none;

    if (! juce::isPositiveAndBelow(index, (int) numLayoutIds))
        return none;

    if (object != nullptr)
        if (auto* v = object->getProperties().getVarPointer(layoutKeys()[index]))
            return *v;

    return layoutDefaults()[index];
}

void FloatingTile::LayoutData::adopt(juce::var newObject)
{
    // The plain pointer saves a lookup on each read but owns nothing. layoutObject keeps the
    // object alive, so the two have to be set together and in this order.
    layoutObject = std::move(newObject);
    object = layoutObject.getDynamicObject();
}

// The object is shared with the caller, not copied, because a var holds a dynamic object by
// reference. A later set() therefore writes into the same object that was passed in.
void FloatingTile::LayoutData::importProperties(const juce::var& newObject)
{
    // An array counts as a JUCE object but has no keys: it is no layout object either.
    object = newObject.getDynamicObject();
    layoutObject = object != nullptr ? newObject : juce::var();
}

void FloatingTile::LayoutData::reset()
{
    // Every tile starts from this object: a copy of a ready one is cheaper than nine inserts.
    static const juce::DynamicObject::Ptr defaults = [] {
        juce::DynamicObject::Ptr o(new juce::DynamicObject());

        for (int i = 0; i < numLayoutIds; ++i)
            o->setProperty(layoutKeys()[i], layoutDefaults()[i]);

        return o;
    }();

    // Each tile needs its own copy: set() writes into the object, and a shared one would change
    // the defaults of every tile made later.
    adopt(juce::var(new juce::DynamicObject(*defaults)));
}

void FloatingTile::LayoutData::set(int index, const juce::var& value)
{
    // A layout read without an object gets a fresh one on the first change.
    if (object == nullptr)
        adopt(juce::var(new juce::DynamicObject()));

    // An index outside the table has an empty identifier and changes nothing.
    if (const auto id = getPropertyId(index); id.isValid())
        object->setProperty(id, value);
}

juce::Identifier FloatingTile::LayoutData::getLayoutId() const
{
    const auto text = get(ID).toString();
    // Text that is no valid identifier is replaced as well as empty text: "my tile" has a space in
    // it and gives "anonymous".
    return juce::Identifier(text.isNotEmpty() && juce::Identifier::isValidIdentifier(text) ? text : juce::String("anonymous"));
}

juce::KeyPress FloatingTile::LayoutData::getFocusKey(juce::Component* c) const
{
    return TopLevelWindowWithKeyMappings::getKeyPressFromText(c, get(FocusKeyPress).toString());
}

juce::KeyPress FloatingTile::LayoutData::getFoldKey(juce::Component* c) const
{
    return TopLevelWindowWithKeyMappings::getKeyPressFromText(c, get(FoldKeyPress).toString());
}

// FloatingTile -------------------------------------------------------------------------------

FloatingTile::FloatingTile(MainController* m, FloatingTileContainer* parent, const juce::var& json)
    : mc(m), parentContainer(parent)
{
    // A tile never changes its container: its kind is worked out once.
    if (parentContainer != nullptr)
    {
        if (auto* r = dynamic_cast<const ResizableFloatingTileContainer*>(parentContainer))
            parentType = r->isVertical() ? Stacked : SideBySide;
        else
            parentType = isTabContainer(parentContainer) ? InTabs : OtherContainer;
    }

    setName("Empty");
    registry.useSharedTableOfAllTypes(); // what registerAllTypes fills, built once

    // The title-bar buttons are made when first shown: most tiles of a large layout show none.

    setOpaque(true);
    // The content comes last, because creating a panel passes it this tile, and the layout
    // questions that follow need the parent kind worked out above.
    setContent(json);
}

// A root that goes while its layout mode is on has to give back its count, or the other tiles
// would keep walking up their trees for nothing. The popups go before the panel, since a popup can
// hold an editor that refers to it.
FloatingTile::~FloatingTile()
{
    if (layoutMode)
        --numRootsInLayoutMode;

    currentPopup.reset();
    detachedPopups.clear();
    panelComponent = nullptr;
    panel.reset();
}

juce::Identifier FloatingTile::getCurrentContentType() const
{
    return panel != nullptr ? panel->getPanelTypeId() : juce::Identifier();
}

// Swaps the panel and its two derived pointers as one step. The old component gets back the mouse
// settings that layout mode took and leaves the tile, and the pointers are cleared before the old
// panel is deleted, so nothing running in its destructor can reach it through them. A null panel
// leaves the tile without content.
void FloatingTile::replacePanel(std::unique_ptr<FloatingTileContent> newPanel)
{
    if (panelComponent != nullptr && panelMouseTaken)
        panelComponent->setInterceptsMouseClicks(panelInterceptedClicks, panelChildrenInterceptedClicks);

    panelMouseTaken = false;

    if (panelComponent != nullptr)
        removeChildComponent(panelComponent);

    panelComponent = nullptr;
    panelContainer = nullptr;
    panel = std::move(newPanel);

    if (panel != nullptr)
    {
        panelComponent = panel->asComponent();
        // The cast is done once here, because the container is asked for on each layout pass and
        // each paint.
        panelContainer = dynamic_cast<FloatingTileContainer*>(panel.get());

        if (panelComponent != nullptr)
            addAndMakeVisible(panelComponent);
    }
}

void FloatingTile::setContent(const juce::var& json)
{
    // No content means an empty tile. The layout values stay, so the tile keeps its size in the
    // container.
    if (json.isVoid() || json.isUndefined())
    {
        replacePanel(std::make_unique<EmptyComponent>(this));
    }
    else
    {
        layoutData.importProperties(json);
        // The panel is put into the tile before it reads its values. A container creates its
        // children during that import, and they need to find this tile around it.
        replacePanel(registry.createFromJson(json, *this));

        if (panel != nullptr)
            panel->importProperties(json);
    }

    afterContentChange(true);
}

void FloatingTile::setNewContent(const juce::Identifier& panelTypeId)
{
    setReadyContent(registry.createById(panelTypeId, *this));
}

void FloatingTile::setReadyContent(std::unique_ptr<FloatingTileContent> newPanel)
{
    // An unknown type gives no panel, and the current content then stays.
    if (newPanel == nullptr)
        return;

    replacePanel(std::move(newPanel));

    // Zero means that the panel has no fixed size. Any other value replaces the tile's share by
    // that many pixels.
    if (const int fixed = panel->getFixedSizeAlongParent(); fixed != 0)
        layoutData.setSize((double) fixed);

    if (hasContainer())
    {
        layoutData.setFolded(-1);
        resized();
    }

    if (parentContainer != nullptr)
    {
        parentContainer->notifySiblingChange();

        if (auto* c = parentContainer->asComponent())
            c->resized();
    }

    // A new size can shift tiles outside the direct container too, so the root's container is laid
    // out as well.
    if (auto* root = getRootTile(); root != nullptr && root->hasContainer())
        if (auto* c = root->getCurrentContent())
            c->resized();

    // Passing false skips the fixed size and the sibling notice, which have been dealt with above.
    afterContentChange(false);
}

// Brings all that depends on the panel up to date. With refreshIcon set it also takes over a fixed
// size, redraws the fold icon and tells the container; callers that have done this themselves, or
// that leave the container's layout alone, pass false.
void FloatingTile::afterContentChange(bool refreshIcon)
{
    if (panel != nullptr && refreshIcon)
    {
        if (const int fixed = panel->getFixedSizeAlongParent(); fixed != 0)
            layoutData.setSize((double) fixed);

        refreshFoldIcon();

        // A container importing its children lays them out once when all are there.
        if (parentContainer != nullptr && ! parentContainer->isBulkAdding())
        {
            parentContainer->notifySiblingChange();

            if (auto* c = parentContainer->asComponent())
                c->resized();
        }
    }

    refreshTooltips();
    refreshResizeIcon();
    refreshMouseHandling();
    // This just marks the root. The search for keys walks the whole tree, so it waits for the
    // root's next resized() and runs once for many changes.
    getRootTile()->keysChanged = true;

    // A tile without a size yet (one of a container's imports) is laid out when it gets one.
    if (! getLocalBounds().isEmpty())
        resized();

    repaint();
}

void FloatingTile::refreshTooltips()
{
    if (panel != nullptr && closeButton != nullptr)
        closeButton->setTooltip("Delete " + panel->getDisplayTitle());

    if (panel != nullptr && resizeButton != nullptr)
        resizeButton->setTooltip("Toggle absolute size for " + panel->getDisplayTitle());

    // A new panel is added on top of the existing children, so the title-bar buttons have to be
    // raised above it again.
    for (auto* b : { foldButton.get(), closeButton.get(), moveButton.get(), resizeButton.get() })
        if (b != nullptr)
            b->toFront(false);
}

void FloatingTile::refreshMouseHandling()
{
    if (isEmpty())
        setInterceptsMouseClicks(true, false);
    else if (! hasContainer())
        setInterceptsMouseClicks(true, true);

    // In layout mode a plain panel takes no clicks: the tile gets them for swapping.
    const bool takePanelMouse = panelComponent != nullptr && ! isEmpty() && ! hasContainer() && isLayoutModeEnabled();

    // The panel's own settings are saved once, at the change into layout mode. Saving them on a
    // repeated call would record the false values set here, and the panel would stay dead to the
    // mouse afterwards.
    if (takePanelMouse && ! panelMouseTaken)
    {
        panelComponent->getInterceptsMouseClicks(panelInterceptedClicks, panelChildrenInterceptedClicks);
        panelComponent->setInterceptsMouseClicks(false, false);
        panelMouseTaken = true;
    }
    else if (! takePanelMouse && panelMouseTaken)
    {
        if (panelComponent != nullptr)
            panelComponent->setInterceptsMouseClicks(panelInterceptedClicks, panelChildrenInterceptedClicks);

        panelMouseTaken = false;
    }
}


// Climbs from container to tile until a tile without a container is reached. If a container has no
// tile around it, the climb ends there, so the result is never null.
FloatingTile* FloatingTile::getRootTile()
{
    auto* t = this;

    while (t->getParentContainerType() != Root)
    {
        auto* outer = t->parentContainer->getParentTile();

        if (outer == nullptr)
            break;

        t = outer;
    }

    return t;
}

bool FloatingTile::isEmpty() const
{
    return panel == nullptr || panel->getPanelTypeId() == EmptyComponent::getPanelId();
}

bool FloatingTile::hasContainer() const
{
    return panelContainer != nullptr;
}

// Changes the value and the icon but not the layout, which is left to the caller. A tile that
// cannot be folded ignores the call.
void FloatingTile::setFolded(bool shouldBeFolded)
{
    if (! canBeFolded())
        return;

    layoutData.setFolded(shouldBeFolded ? 1 : 0);
    refreshFoldIcon();
}

void FloatingTile::refreshFoldIcon()
{
    const bool stacked = getParentContainerType() == Stacked;
    // In a stack an open tile points down and a folded one right. Side by side it is the other way
    // round, since a folded tile is an upright strip there.
    const bool turned = stacked ? ! isFolded() : isFolded();

    if (foldButton != nullptr)
        foldButton->setShape(turned ? turnedFoldShape() : foldShape(), false, true, true);
}

// Folds or unfolds a tile and returns the one that should get the focus, or null when nothing
// could be folded. That need not be the tile that was clicked.
FloatingTile* FloatingTile::toggleFold()
{
    FloatingTile* target = this;

    // Folding the single visible child would leave its container blank. The tile around the
    // container is folded instead, or the nearest one further out that can be.
    if (parentContainer != nullptr && parentContainer->getNumVisibleChildren() == 1)
    {
        target = parentContainer->getParentTile();

        while (target != nullptr && ! target->canBeFolded())
        {
            auto* pc = target->getParentContainer();
            target = pc != nullptr ? pc->getParentTile() : nullptr;
        }

        if (target == nullptr)
            return nullptr;
    }

    if (! target->canBeFolded())
        return nullptr;

    target->setFolded(! target->isFolded());
    FloatingTile* result = target;

    if (auto* rc = dynamic_cast<ResizableFloatingTileContainer*>(target->getParentContainer()))
    {
        const auto& l = target->getLayoutData();

        // When this fold leaves no visible child with a relative size, nothing would fill the rest
        // of the container. The first other folded relative child is therefore opened. With A open
        // and B folded, folding A opens B, and B is returned.
        if (l.isFolded() && ! l.isAbsolute() && rc->getNumVisibleRelativeChildren() == 0)
        {
            for (int i = 0; i < rc->getNumComponents(); ++i)
            {
                auto* other = rc->getComponent(i);

                if (other != target && ! other->getLayoutData().isAbsolute() && other->isFolded())
                {
                    other->setFolded(false);
                    result = other;
                    break;
                }
            }
        }

        // The request for animation counts for the next layout, so it has to come before the call
        // that does it.
        rc->setAnimateNextLayout();
        rc->refreshLayout();
    }
    else
    {
        target->resized();
        target->repaint();
    }

    return result;
}

// The rules are tried in order and the first that fits decides. A forced setting beats them all: 2
// shows the title and another non-zero value hides it. A root without a dynamic container, or a
// tab's tile outside layout mode, has no title bar. A folded tile has one in a stack, where the
// bar is all that is left of it.
bool FloatingTile::showsTitle() const
{
    const auto& l = layoutData;

    if (const int force = l.getForceShowTitle(); force != 0)
        return force == 2;

    const int p = getParentContainerType();
    const auto* container = panelContainer;
    const bool dynamicContainer = container != nullptr && container->isDynamic();

    if (p == Root && ! dynamicContainer)
        return false;

    const bool layoutModeOn = isLayoutModeEnabled();

    if (p == InTabs && ! layoutModeOn)
        return false;

    if (l.forcesFoldButton() && ! l.isFolded())
        return false;

    if (l.isFolded())
        return p == Stacked;

    // A container shows its bar when it has a title or can be folded. In layout mode a dynamic
    // container shows it in any case, because the move button sits there.
    if (container != nullptr)
        return (dynamicContainer && layoutModeOn) || ! (container->getPanelTitle().isEmpty() && ! l.canBeFolded());

    return panel != nullptr && panel->wantsTitleBar();
}

bool FloatingTile::showsFoldButton() const
{
    const auto& l = layoutData;

    if (l.forcesFoldButton())
        return true;

    const int p = getParentContainerType();

    // A title that is forced off takes the fold button with it while the tile is open. Once
    // folded, the button may come back, since it is the way to open the tile again.
    if ((l.getForceShowTitle() == 1 && ! l.isFolded()) || ! l.canBeFolded() || p == InTabs)
        return false;

    // Side by side the button lies over the panel's corner and needs no title bar. Elsewhere it
    // appears with the bar.
    return p == SideBySide || showsTitle();
}

juce::Rectangle<int> FloatingTile::getContentBounds() const
{
    if (isFolded())
        return {};

    if (showsTitle())
        return { 0, titleHeight, getWidth(), getHeight() - titleHeight };

    return getLocalBounds();
}

juce::Path FloatingTile::getPanelIcon() const
{
    // A container stands for its first child, and so on down, until a tile without children gives
    // the icon of its own type.
    if (auto* c = dynamic_cast<const FloatingTileContainer*>(panel.get()); c != nullptr && c->getNumComponents() > 0)
        return c->getComponent(0)->getPanelIcon();

    const int option = panel != nullptr ? registry.getOption(panel->getPanelTypeId()) : 1;
    return PanelTypeRegistry::getIcon(option);
}

bool FloatingTile::isInScriptInterface() const
{
    if (! scriptInterfaceKnown)
    {
        // The nearest outer tile answers for everything above it (its own answer is dropped
        // with this one's whenever an ancestor moves).
        bool found = false;

        for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        {
            if (dynamic_cast<const ScriptContentComponent*>(c) != nullptr)
            {
                found = true;
                break;
            }

            if (auto* outer = dynamic_cast<const FloatingTile*>(c))
            {
                found = outer->isInScriptInterface();
                break;
            }
        }

        inScriptInterface = found;
        scriptInterfaceKnown = true;
    }

    return inScriptInterface;
}

void FloatingTile::parentHierarchyChanged()
{
    scriptInterfaceKnown = false;
}

// Tests whether any key text is set in this tile or below, without parsing it, and stops at the
// first one found. The cycle key of a tab container counts as well.
bool FloatingTile::treeNamesAKey() const
{
    const auto& l = layoutData;

    if (l.get(LayoutData::FocusKeyPress).toString().isNotEmpty() || l.get(LayoutData::FoldKeyPress).toString().isNotEmpty())
        return true;

    if (auto* tabs = dynamic_cast<const FloatingTabComponent*>(panelContainer); tabs != nullptr && tabs->getCycleKeyPress().isNotEmpty())
        return true;

    for (int i = 0; panelContainer != nullptr && i < panelContainer->getNumComponents(); ++i)
        if (panelContainer->getComponent(i)->treeNamesAKey())
            return true;

    return false;
}

void FloatingTile::resized()
{
    // Only a root tile whose layout names a key takes the focus: otherwise a click on a widget
    // that takes none (in a scripted interface) would leave the keys stuck at the tile.
    if (keysChanged)
    {
        keysChanged = false;
        setWantsKeyboardFocus(isRootTile() && treeNamesAKey());
    }

    const int w = getWidth(), h = getHeight();

    if (panelComponent != nullptr)
    {
        panelComponent->setVisible(! isFolded());

        // A scaled panel has to get smaller bounds to fill the tile on screen. The lengths of the
        // matrix columns are the scales in x and y, and their mean is used: a tile 300 wide with a
        // scale of 1.5 gives the panel a width of 200. An unscaled panel gets the full size.
        const auto t = panelComponent->getTransform();
        const float sx = std::sqrt(t.mat00 * t.mat00 + t.mat10 * t.mat10);
        const float sy = std::sqrt(t.mat01 * t.mat01 + t.mat11 * t.mat11);
        const float s = panelComponent->isTransformed() && sx + sy > 0.0f ? (sx + sy) * 0.5f : 1.0f;
        panelComponent->setBounds(0, 0, (int) ((float) w / s), (int) ((float) h / s));
    }

    const int p = getParentContainerType();

    if (showsFoldButton())
    {
        titleLeft = 16;
        getFoldButton().setVisible(true);

        // Over a tab container the open fold button stays 20 pixels wide, or it would cover the
        // tabs and take their clicks. Folded, it covers the full height of the strip.
        if (hasContainer() && isTabContainer(panelContainer))
        {
            if (isFolded())
            {
                foldButton->setBounds(0, 0, juce::jmin(w, 20), h);
                foldButton->setBorderSize({ 1, 1, juce::jmax(0, h - 18), 1 });
            }
            else
            {
                foldButton->setBounds(0, 0, juce::jmin(w, 20), juce::jmin(h, 20));
                foldButton->setBorderSize(juce::BorderSize<int>(2));
            }
        }
        else if (isFolded() && p == SideBySide)
        {
            foldButton->setBounds(0, 0, juce::jmin(w, 20), h);
            // The click area is the whole strip, but the large bottom border keeps the triangle in
            // the top 17 pixels. At a height of 200 the border is 182.
            foldButton->setBorderSize({ 1, 1, juce::jmax(0, h - 18), 1 });
        }
        else
        {
            // Here the button spans the title bar, so a click anywhere on it folds the tile. A
            // right border of w - 18 holds the triangle at the left end.
            foldButton->setBounds(0, 0, w, juce::jmin(h, 20));
            foldButton->setBorderSize({ 1, 1, juce::jlimit(0, 4, h - 18), juce::jmax(0, w - 18) });
        }
    }
    else if (foldButton != nullptr)
    {
        foldButton->setVisible(false);
    }

    // Counts down from the right edge as buttons are placed. paint() later fits the title text
    // between titleLeft and this value.
    titleRight = w;

    // The walk up to a script interface comes last: it is the dearest of the checks.
    const bool layoutModeOn = isLayoutModeEnabled();
    // A button that toggles visibility is shown everywhere but in a script interface. One that
    // deletes needs an unlocked tile in a dynamic container, and a sole empty tile keeps none, so
    // the container does not run out of tiles. In tabs the tab has its own close button, and a
    // folded tile side by side is too narrow.
    const bool closeVisible = closeTogglesVisibility
                                  ? ! isInScriptInterface()
                                  : (! locked && parentContainer != nullptr && parentContainer->isDynamic()
                                     && (! hasContainer() || layoutModeOn)
                                     && ! (isEmpty() && parentContainer->getNumComponents() == 1)
                                     && ((p == SideBySide && ! isFolded()) || p == Stacked) && ! isInScriptInterface());

    // A button is made only once there is room to show it: a large layout of narrow tiles
    // would otherwise make (and delete) one per tile.
    const auto place = [this](auto& existing, juce::Button& (FloatingTile::*make)()) {
        titleRight -= 18;

        if (titleRight <= 16 && existing == nullptr)
            return;

        auto& b = (this->*make)();
        b.setBounds(titleRight, 0, 16, 16);
        b.setVisible(titleRight > 16);
    };

    if (closeVisible)
        place(closeButton, &FloatingTile::getCloseButton);
    else if (closeButton != nullptr)
        closeButton->setVisible(false);

    const bool resizeVisible = resizeRuleHolds();
    // A dynamic container can be converted through the move menu even where the tile itself has no
    // size to switch, so this rule is wider than the resize rule.
    const bool moveVisible = (panelContainer != nullptr && panelContainer->isDynamic() && layoutModeOn) || resizeVisible;

    if (moveVisible)
        place(moveButton, &FloatingTile::getMoveButton);
    else if (moveButton != nullptr)
        moveButton->setVisible(false);

    if (resizeVisible)
        place(resizeButton, &FloatingTile::getResizeButton);
    else if (resizeButton != nullptr)
        resizeButton->setVisible(false);
}

void FloatingTile::paint(juce::Graphics& g)
{
    // An opaque component promises JUCE that it covers its whole area, so some background has to
    // be filled in each case.
    if (isOpaque())
    {
        if (isInScriptInterface() || findParentComponentOfClass<FloatingTilePopup>() != nullptr)
        {
            const auto bg = panel != nullptr ? panel->getPanelColour(FloatingTileContent::bgColour) : juce::Colour();
            // The panel's colour is used when it has full alpha. A translucent one would break
            // that promise, so the dark default takes its place.
            g.fillAll(bg.getAlpha() == 0xFF ? bg : juce::Colour(0xFF222222));
        }
        else
        {
            g.fillAll(juce::Colour(isRootTile() ? 0xFF666666 : 0xFF414141));
        }
    }

    // A tile folded side by side is a narrow strip with no room for a title. It shows the icon of
    // its content under the fold triangle and lights up under the mouse.
    if (isFolded() && getParentContainerType() == SideBySide)
    {
        if (isMouseOver(true))
            g.fillAll(juce::Colours::white.withAlpha((juce::uint8) 0x08));

        auto icon = getPanelIcon();

        if (! icon.isEmpty())
        {
            g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x33));
            icon.applyTransform(icon.getTransformToScaleToFit(1.0f, 19.0f, 14.0f, 14.0f, true));
            g.fillPath(icon);
        }
    }

    if (showsTitle())
    {
        const auto bar = juce::Rectangle<int>(0, 0, getWidth(), juce::jmin(getHeight(), titleHeight));
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF222222), 0.0f, 0.0f, juce::Colour(0xFF151515), 0.0f, 16.0f, false));
        g.fillRect(bar);
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x08));
        g.drawRect(bar.reduced(2), 1);

        // With 40 pixels or less between the buttons the name would be cut to almost nothing and
        // is left out.
        if (titleRight - titleLeft > 40 && panel != nullptr)
        {
            g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xCC));
            g.setFont(juce::Font("Lato", 14.0f, juce::Font::bold));
            g.drawText(panel->getDisplayTitle(), titleLeft, 0, titleRight - titleLeft, titleHeight,
                       juce::Justification::centred, true);
        }
    }
}

void FloatingTile::paintOverChildren(juce::Graphics& g)
{
    const bool layoutModeOn = isLayoutModeEnabled();

    // A panel that takes no clicks in layout mode is darkened, and the icon is added when the tile
    // is more than 80 pixels in both directions. Containers are left out, because their children
    // draw this themselves.
    if (! hasContainer() && (isRootTile() || isDynamicChild()) && layoutModeOn)
    {
        g.fillAll(juce::Colours::black.withAlpha((juce::uint8) 0x4C));

        if (getWidth() > 80 && getHeight() > 80)
        {
            auto icon = PanelTypeRegistry::getIcon(2);
            icon.applyTransform(icon.getTransformToScaleToFit((float) (getWidth() - 40) * 0.5f, (float) (getHeight() - 40) * 0.5f,
                                                              40.0f, 40.0f, true));
            g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x1A));
            g.fillPath(icon);
        }
    }

    if (closeHover)
    {
        g.setColour(juce::Colours::red.withAlpha((juce::uint8) 0x1A));
        g.fillAll();
        g.setColour(juce::Colours::red.withAlpha((juce::uint8) 0x4C));
        g.drawRect(getLocalBounds(), 1);
    }

    if (swapSource.getComponent() == this)
        g.fillAll(juce::Colours::white.withAlpha((juce::uint8) 0x1A));

    // Possible targets of a swap are tinted green, and the one under the mouse white. Being over a
    // child counts too, since the panel covers most of the tile.
    if (isDynamicChild() && swapMode && ! hasContainer())
    {
        const bool over = isMouseOver(true);
        const auto c = over ? juce::Colours::white : juce::Colour(0xFF008000);
        g.setColour(c.withAlpha((juce::uint8) 0x1A));
        g.fillAll();
        g.setColour(c.withAlpha((juce::uint8) (over ? 0x66 : 0x33)));
        g.drawRect(getLocalBounds(), 1);
    }
}

void FloatingTile::setCloseHover(bool isOver)
{
    closeHover = isOver;
    repaint();
}

void FloatingTile::mouseEnter(const juce::MouseEvent&)
{
    // The mouse changes how folded strips and tiles in layout mode are drawn, so other tiles save
    // the repaint.
    if (isFolded() || isLayoutModeEnabled())
        repaint();
}

void FloatingTile::mouseExit(const juce::MouseEvent&)
{
    if (isFolded() || isLayoutModeEnabled())
        repaint();
}

void FloatingTile::mouseDown(const juce::MouseEvent& e)
{
    // Outside swap mode a press on the tile itself does nothing.
    if (e.mods.isRightButtonDown() || ! swapMode || ! isDynamicChild())
        return;

    // The root is looked up before the swap, while the tile's place in the tree is certain. Swap
    // mode then ends for the whole tree, whether the swap worked or not, so one choice from the
    // menu allows one attempt.
    juce::Component::SafePointer<FloatingTile> root(getRootTile());
    swapTiles(getSwapSource(), this); // reports a failure itself

    if (root != nullptr)
        root->setSwapMode(false, nullptr);
}

juce::Button& FloatingTile::getCloseButton()
{
    if (closeButton == nullptr)
    {
        closeButton = std::make_unique<CloseButton>(*this);
        // Added hidden. Whether it shows is decided in resized(), which also gives it its bounds.
        addChildComponent(*closeButton);

        if (panel != nullptr)
            closeButton->setTooltip("Delete " + panel->getDisplayTitle());
    }

    return *closeButton;
}

juce::Button& FloatingTile::getFoldButton()
{
    if (foldButton == nullptr)
    {
        foldButton = std::make_unique<FoldButton>(*this);
        addChildComponent(*foldButton);
        // refreshFoldIcon skips a button that does not exist yet, so the current direction has to
        // be set here.
        refreshFoldIcon();
    }

    return *foldButton;
}

// Closing goes in two steps: a tile with content becomes an empty tile, and closing an empty tile
// removes it from its container. With closeTogglesVisibility set, the button just flips the
// visible flag and has the container lay itself out.
void FloatingTile::closeButtonClicked()
{
    if (closeTogglesVisibility)
    {
        if (parentContainer == nullptr)
            return; // nothing would lay the tile out without it

        layoutData.setVisible(! layoutData.isVisible());
        parentContainer->refreshLayout();
        parentContainer->notifySiblingChange();
        return;
    }

    // The animator fades a snapshot, so the panel can be hidden and deleted below while the 300 ms
    // still run.
    if (panelComponent != nullptr && panelComponent->isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut(panelComponent, 300);

    if (panelComponent != nullptr)
        panelComponent->setVisible(false);

    if (isEmpty())
    {
        if (parentContainer != nullptr)
            parentContainer->removeFloatingTile(this); // deletes this tile

        return;
    }

    if (auto* c = dynamic_cast<FloatingTileContainer*>(panel.get()))
        c->clear();

    replacePanel(std::make_unique<EmptyComponent>(this));

    if (panelComponent != nullptr && isShowing())
        juce::Desktop::getInstance().getAnimator().fadeIn(panelComponent, 300);

    // The emptied tile goes back to the default layout: a share of 0.5, not folded and without
    // keys. Its size may have changed by this, so the root's container and then its own are laid
    // out again.
    layoutData.reset();
    refreshFoldIcon();
    refreshResizeIcon();
    refreshMouseHandling();

    if (auto* root = getRootTile(); root != this)
        if (auto* rc = dynamic_cast<FloatingTileContainer*>(root->getPanel()))
            rc->refreshLayout();

    if (parentContainer != nullptr)
        if (auto* c = parentContainer->asComponent())
            c->resized();

    resized();
}

// Offers a key to this tile and then to its children, and stops at the first that uses it. Within
// one tile the cycle key comes before the focus key and the fold key. The test for a valid key
// keeps an empty key press from matching a setting that names no key.
bool FloatingTile::handleKeyInTree(const juce::KeyPress& key)
{
    if (panel == nullptr)
        return false;

    if (isVisible() && isShowing())
    {
        if (auto* tabs = dynamic_cast<FloatingTabComponent*>(panel.get()); tabs != nullptr && tabs->getCycleKeyPress().isNotEmpty())
        {
            if (TopLevelWindowWithKeyMappings::getKeyPressFromText(this, "$" + tabs->getCycleKeyPress()) == key && key.isValid())
            {
                tabs->selectNextTab();
                tabs->grabKeyboardFocus();
                return true;
            }
        }

        if (layoutData.getFocusKey(this) == key && key.isValid())
        {
            if (panelComponent != nullptr)
                panelComponent->grabKeyboardFocus();

            return true;
        }

        if (layoutData.getFoldKey(this) == key && key.isValid())
        {
            // Folding may act on another tile than this one, so the focus goes to the tile that
            // toggleFold returns.
            if (auto* changed = toggleFold())
                changed->grabKeyboardFocus();

            return true;
        }
    }

    if (auto* c = dynamic_cast<FloatingTileContainer*>(panel.get()))
        for (int i = 0; i < c->getNumComponents(); ++i)
            if (c->getComponent(i)->handleKeyInTree(key))
                return true;

    return false;
}

bool FloatingTile::keyPressed(const juce::KeyPress& key)
{
    // Inner tiles decline, and JUCE passes an unused key on to the parent, so each press reaches
    // the root and is searched for once from there.
    if (! isRootTile())
        return false;

    return handleKeyInTree(key);
}

// Layout editing -----------------------------------------------------------------------------

bool FloatingTile::swapTiles(FloatingTile* source, FloatingTile* target)
{
    if (source == nullptr || target == nullptr || source == target)
        return false;

    // A container put inside one of its own children would make a loop in the component tree.
    if (target->isParentOf(source) || source->isParentOf(target))
    {
        showMessageBox("Error", "Can't swap parents with their children", 3, source->getController());
        return false;
    }

    // Each component leaves its tile before the pointers are exchanged. Afterwards a tile's
    // pointer names the component that still sits in the other one.
    source->removeChildComponent(source->panelComponent);
    target->removeChildComponent(target->panelComponent);

    std::swap(source->panel, target->panel);
    std::swap(source->panelComponent, target->panelComponent);
    std::swap(source->panelContainer, target->panelContainer);

    // The panels follow their new tiles, so that each export writes its own tile's layout.
    for (auto* t : { source, target })
    {
        if (t->panel != nullptr)
            t->panel->setParentTile(t);

        if (t->panelComponent != nullptr)
            t->addAndMakeVisible(t->panelComponent);

        // The sizes stay with the tiles, so the containers need no new layout and false is passed.
        t->afterContentChange(false);
    }

    return true;
}

// Converts by way of JSON: the container is exported, gets another type and is built anew by
// setContent. All tiles below it are replaced in the process, so pointers to them do not survive
// the call. The children come back in reverse order: A, B, C becomes C, B, A.
void FloatingTile::swapContainerType(const juce::Identifier& containerTypeId)
{
    if (panel == nullptr)
        return;

    auto json = panel->exportProperties();
    json.getDynamicObject()->setProperty("Type", containerTypeId.toString());

    if (auto* content = json.getProperty("Content", {}).getArray())
    {
        std::reverse(content->begin(), content->end());

        // Children whose layout is no object keep it: there is nothing to write into.
        for (auto& child : *content)
            if (auto* layout = child.getProperty("LayoutData", {}).getDynamicObject())
                layout->setProperty("Size", -0.5);
    }

    setContent(json);
}

void FloatingTile::toggleAbsoluteSize()
{
    auto* container = dynamic_cast<ResizableFloatingTileContainer*>(parentContainer);

    if (container == nullptr)
        return;

    const auto area = container->getContainerBounds();
    const double extent = container->isVertical() ? area.getHeight() : area.getWidth();
    const double size = layoutData.getSize();

    // Pixels become a share of the container: 200 of 800 gives -0.25. A container without any
    // extent gives -0.5, which avoids a division by zero. The other way takes the size the tile
    // has on screen now, so switching does not make it jump.
    if (size > 0.0)
        layoutData.setSize(extent > 0.0 ? -(size / extent) : -0.5);
    else
        layoutData.setSize(container->isVertical() ? getHeight() : getWidth());

    refreshResizeIcon();
    container->refreshLayout();
}

bool FloatingTile::isDynamicChild() const
{
    return parentContainer != nullptr && ! locked && parentContainer->isDynamic();
}

bool FloatingTile::isLayoutModeEnabled() const
{
    if (isRootTile())
        return layoutMode;

    // The cheap test comes first, so tiles don't climb to their root while no layout is being
    // edited.
    if (numRootsInLayoutMode == 0)
        return false;

    // A locked tile and a tile in a fixed container stay out of layout mode even when the root has
    // it on.
    if (! isDynamicChild())
        return false;

    return const_cast<FloatingTile*>(this)->getRootTile()->isLayoutModeEnabled();
}

bool FloatingTile::resizeRuleHolds() const
{
    const int p = getParentContainerType();
    // The size counts along a row or a stack but not among tabs. A tile folded side by side is
    // left out because the button would not fit.
    return isDynamicChild() && p != InTabs && isLayoutModeEnabled() && (p == Stacked || ! isFolded());
}

// Goes through all tiles below as well, since the mouse handling, the buttons and the tint of each
// depend on the root's setting.
void FloatingTile::refreshTreeForLayoutMode()
{
    refreshMouseHandling();

    if (panelContainer != nullptr)
        for (int i = 0; i < panelContainer->getNumComponents(); ++i)
            panelContainer->getComponent(i)->refreshTreeForLayoutMode();

    resized();
    repaint();
}

void FloatingTile::setLayoutModeEnabled(bool shouldBeEnabled)
{
    auto* root = getRootTile();

    // The count changes just when the setting does. Switching on twice would otherwise add 2 and
    // the later switch off would take back 1.
    if (root->layoutMode != shouldBeEnabled)
        numRootsInLayoutMode += shouldBeEnabled ? 1 : -1;

    root->layoutMode = shouldBeEnabled;
    root->refreshTreeForLayoutMode();

    // Titles may come and go: the containers lay their tiles out again.
    if (auto* c = dynamic_cast<FloatingTileContainer*>(root->getPanel()))
        c->refreshLayout();
}

void FloatingTile::setLocked(bool shouldBeLocked)
{
    locked = shouldBeLocked;
    refreshTreeForLayoutMode();

    // A tab container removes the close button of a locked tab in its own layout, so it has to run
    // again.
    if (parentContainer != nullptr)
        if (auto* c = parentContainer->asComponent())
            c->resized();
}

void FloatingTile::setCloseTogglesVisibility(bool shouldToggle)
{
    closeTogglesVisibility = shouldToggle;
    resized();
}

void FloatingTile::setSwapMode(bool on, FloatingTile* source)
{
    swapSource = source;
    swapMode = on;

    // The container passes the mode on to its tiles, so starting at the root reaches the whole
    // tree, and every tile knows the source when it is clicked.
    if (panelContainer != nullptr)
        panelContainer->enableSwapMode(on, source);

    repaint();
}

juce::PopupMenu FloatingTile::createMoveMenu()
{
    juce::PopupMenu m;
    m.setLookAndFeel(&getPopupLookAndFeel());

    m.addItem(SwapPosition, "Swap Position", ! locked, swapMode);

    {
        juce::PopupMenu::Item item("Edit JSON");
        item.itemID = EditJSON;
        item.isEnabled = ! locked;
        auto icon = std::make_unique<juce::DrawablePath>();
        icon->setPath(PanelTypeRegistry::getIcon(22));
        icon->setFill(juce::Colours::white.withAlpha(0.7f));
        item.image = std::move(icon);
        m.addItem(std::move(item));
    }

    if (panelContainer != nullptr)
    {
        const auto type = panelContainer->getPanelTypeId();
        juce::PopupMenu sub;

        const auto addType = [&sub, &type](int id, const char* text, const char* typeId) {
            juce::PopupMenu::Item item(text);
            item.itemID = id;
            // The current type is shown ticked and cannot be chosen, as converting to it would
            // merely rebuild the container in reverse order.
            item.isEnabled = type != juce::Identifier(typeId);
            item.isTicked = ! item.isEnabled;
            auto icon = std::make_unique<juce::DrawablePath>();
            // The menu id serves as the icon number too, so changing an id also changes the
            // picture.
            icon->setPath(PanelTypeRegistry::getIcon(id));
            icon->setFill(juce::Colours::white.withAlpha(0.7f));
            item.image = std::move(icon);
            sub.addItem(std::move(item));
        };

        addType(ToTabs, "Tabs", "Tabs");
        addType(ToHorizontalTile, "Horizontal Tile", "HorizontalTile");
        addType(ToVerticalTile, "Vertical Tile", "VerticalTile");
        m.addSubMenu("Swap Container Type", sub, ! locked);
    }

    return m;
}

void FloatingTile::showMoveMenu()
{
    auto m = createMoveMenu();
    juce::Component::SafePointer<FloatingTile> safe(this);

    // The menu answers later, when this tile may have been replaced, so the tile is checked before
    // the choice is carried out.
    PopupLookAndFeel::showAtComponent(m, this, false, [safe](int result) {
        if (safe != nullptr)
            safe->performMoveMenuItem(result);
    });
}

void FloatingTile::performMoveMenuItem(int id)
{
    switch (id)
    {
        // Choosing the entry again while swapping turns the mode off. It is set at the root so
        // that tiles in all branches become targets.
        case SwapPosition: getRootTile()->setSwapMode(! swapMode, this); break;
        case EditJSON: editJSON(); break;
        case ToTabs: swapContainerType("Tabs"); break;
        case ToHorizontalTile: swapContainerType("HorizontalTile"); break;
        case ToVerticalTile: swapContainerType("VerticalTile"); break;
        default: break; // dismissed
    }
}

FloatingTilePopup* FloatingTile::editJSON()
{
    if (panel == nullptr)
        return nullptr;

    auto editor = std::make_unique<JSONEditor>(*panel);
    editor->setSize(300, 400);
    // The button is made here if the tile has not shown it yet, because the popup needs a
    // component to be attached to. The position is the button's centre.
    auto& anchor = getMoveButton();
    return showComponentInRootPopup(std::move(editor), &anchor, { anchor.getWidth() / 2, anchor.getHeight() / 2 });
}

juce::String FloatingTile::getContentAsJSONText() const
{
    return panel != nullptr ? JSONEditor::toJSONText(panel->exportProperties()) : juce::String();
}

void FloatingTile::setContentFromJSONText(const juce::String& text)
{
    juce::var parsed;

    // Text that does not parse leaves the content as it is.
    if (CheckedText::parseJson(text, parsed).wasOk())
        setContent(parsed);
}

void FloatingTile::refreshResizeIcon()
{
    if (resizeButton == nullptr)
        return;

    // A size above 0 is in pixels; 0 and below show the sign for a share, the same test as in
    // toggleAbsoluteSize.
    resizeButton->setShape(layoutData.getSize() > 0.0 ? absoluteSizeShape() : relativeSizeShape(), false, true, true);
    resizeButton->repaint();
}

void FloatingTile::refreshAfterPanelEdit()
{
    // An edit can change sizes, titles and folding, which affects the neighbours as well, so the
    // layout is redone from the root down.
    if (auto* c = dynamic_cast<FloatingTileContainer*>(getRootTile()->getPanel()))
        c->refreshLayout();

    refreshResizeIcon();
    refreshFoldIcon();
    refreshMouseHandling();
}

FloatingTile::TilePopupLookAndFeel& FloatingTile::getPopupLookAndFeel()
{
    if (popupLookAndFeel == nullptr)
        popupLookAndFeel = std::make_unique<TilePopupLookAndFeel>();

    return *popupLookAndFeel;
}

juce::Button& FloatingTile::getMoveButton()
{
    if (moveButton == nullptr)
    {
        moveButton = std::make_unique<MoveButton>(*this);
        addChildComponent(*moveButton);
    }

    return *moveButton;
}

juce::Button& FloatingTile::getResizeButton()
{
    if (resizeButton == nullptr)
    {
        resizeButton = std::make_unique<ResizeButton>(*this);
        addChildComponent(*resizeButton);
        // The icon and the tooltip are refreshed here because both refresh methods pass over a
        // button that does not exist yet.
        refreshResizeIcon();
        refreshTooltips();
    }

    return *resizeButton;
}

namespace
{
bool holdsResizableCorner(juce::Component& c)
{
    if (dynamic_cast<juce::ResizableCornerComponent*>(&c) != nullptr)
        return true;

    for (auto* child : c.getChildren())
        if (holdsResizableCorner(*child))
            return true;

    return false;
}
} // namespace

std::unique_ptr<juce::Component> FloatingTile::wrapInViewport(juce::Component* reference, std::unique_ptr<juce::Component> content,
                                                              bool maximised)
{
    // Content that has a resizable corner somewhere inside can already change its size and is
    // returned unwrapped. Null passes through in the same way.
    if (content == nullptr || holdsResizableCorner(*content))
        return content;

    auto* top = reference != nullptr ? reference->getTopLevelComponent() : nullptr;
    auto wrapper = std::make_unique<ResizableViewport>(top != nullptr ? top->getHeight() : 0, maximised);
    wrapper->setContent(std::move(content));
    return wrapper;
}

// Popups -------------------------------------------------------------------------------------

FloatingTilePopup* FloatingTile::showComponentInRootPopup(std::unique_ptr<juce::Component> newComponent,
                                                          juce::Component* attachedTo, juce::Point<int> position)
{
    if (attachedTo != nullptr)
    {
        // A request from inside a popup must not replace the popup it came from. The component
        // opens in a call-out box instead, with the position converted to the top-level component,
        // and the enclosing popup is returned.
        if (auto* enclosing = attachedTo->findParentComponentOfClass<FloatingTilePopup>())
        {
            if (newComponent != nullptr)
            {
                auto* top = attachedTo->getTopLevelComponent();
                const auto p = top->getLocalPoint(attachedTo, position);
                juce::CallOutBox::launchAsynchronously(std::move(newComponent), { p.x, p.y, 0, 0 }, top);
            }

            return enclosing;
        }
    }

    auto* root = getRootTile();

    // The root owns the popup, so there is one attached popup for the whole tree, and it can
    // extend over neighbouring tiles.
    if (root != this)
        return root->showComponentInRootPopup(std::move(newComponent), attachedTo, position);

    if (currentPopup != nullptr && currentPopup->isVisible())
    {
        // The old popup fades out as a snapshot, so it can be deleted right below while the
        // picture is still visible.
        juce::Desktop::getInstance().getAnimator().animateComponent(currentPopup.get(), currentPopup->getBounds(), 0.0f,
                                                                   150, true, 1.0, 1.0);
        currentPopup->setVisible(false);
    }

    if (newComponent != nullptr)
    {
        currentPopup = std::make_unique<FloatingTilePopup>(std::move(newComponent), attachedTo, position);
        addAndMakeVisible(*currentPopup);
        currentPopup->updatePosition();

        // Tested again because placing the popup runs layout code that may have closed it.
        if (currentPopup != nullptr)
        {
            // Hidden first, since fadeIn does nothing for a component that is already fully
            // visible.
            currentPopup->setVisible(false);
            juce::Desktop::getInstance().getAnimator().fadeIn(currentPopup.get(), 150);

            juce::Component::SafePointer<FloatingTilePopup> safe(currentPopup.get());
            // The focus follows after 100 ms, when the popup is on screen. By then it may have
            // been closed again, hence the safe pointer.
            juce::Timer::callAfterDelay(100, [safe] {
                if (safe != nullptr && safe->isShowing())
                    safe->grabKeyboardFocus();
            });
        }
    }
    else
    {
        // A null component is the way to close the popup; the listeners are then told of null
        // content.
        currentPopup.reset();
    }

    auto* shown = currentPopup != nullptr ? currentPopup->getContent() : nullptr;

    // Runs backwards so that dropping the entry of a deleted listener does not shift the ones
    // still to be visited.
    for (int i = popupListeners.size(); --i >= 0;)
    {
        if (auto* l = popupListeners[i].get())
            l->popupChanged(shown);
        else
            popupListeners.remove(i);
    }

    return currentPopup.get();
}

bool FloatingTile::isPopupShowing()
{
    return getRootTile()->currentPopup != nullptr;
}

FloatingTilePopup* FloatingTile::getCurrentPopup()
{
    return getRootTile()->currentPopup.get();
}

// Moves a popup between two owners at the root. The attached one goes to the list of detached
// popups, where opening another no longer closes it, and a detached one comes back as the attached
// popup. A pointer known to neither place is ignored.
void FloatingTile::togglePopupDetached(FloatingTilePopup* p)
{
    auto* root = getRootTile();

    if (root != this)
    {
        root->togglePopupDetached(p);
        return;
    }

    if (p != nullptr && p == currentPopup.get())
    {
        detachedPopups.add(currentPopup.release());
    }
    else if (detachedPopups.contains(p))
    {
        // Taken from the list without being deleted, because the next line makes currentPopup its
        // owner. A popup that was attached until then is deleted there.
        detachedPopups.removeObject(p, false);
        currentPopup.reset(p);
    }
}

void FloatingTile::removeDetachedPopup(FloatingTilePopup* p)
{
    // Here the list does delete the popup, so the pointer is dead after the call.
    getRootTile()->detachedPopups.removeObject(p, true);
}

void FloatingTile::addPopupListener(PopupListener* l)
{
    // Listeners are kept at the root, where popups are opened, and a second registration of the
    // same one has no effect. Removal looks at the root too, so it has to happen while the tile is
    // still in the same tree.
    getRootTile()->popupListeners.addIfNotAlreadyThere(l);
}

void FloatingTile::removePopupListener(PopupListener* l)
{
    getRootTile()->popupListeners.removeAllInstancesOf(l);
}
} // namespace mivo
