/*
 * Shows a container's tiles as the pages of a tab bar and keeps two lists in step: the container's
 * tiles and the bar's tabs share one index. componentAdded and componentRemoved carry a change of
 * tiles over to the bar, and reordering moves the tab and the tile as a pair. resized() then
 * refreshes the names, the close buttons and the place of the add button. Menus and questions
 * answer later, so their callbacks hold safe pointers and look the component up again.
 */
#include "ui/floating_tiles/FloatingTabComponent.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/text/CheckedText.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
namespace
{
juce::Path addShape()
{
    juce::Path p;
    p.addRectangle(0.4f, 0.0f, 0.2f, 1.0f);
    p.addRectangle(0.0f, 0.4f, 1.0f, 0.2f);
    return p;
}

juce::Path crossShape()
{
    juce::Path cross;
    cross.startNewSubPath(0.0f, 0.0f);
    cross.lineTo(1.0f, 1.0f);
    cross.startNewSubPath(1.0f, 0.0f);
    cross.lineTo(0.0f, 1.0f);
    // The two lines have no area of their own, so they are widened to an outline that a shape
    // button can fill.
    juce::Path stroked;
    juce::PathStrokeType(0.15f).createStrokedPath(stroked, cross);
    return stroked;
}

// The page title is used when a tab is made and the display title at each layout. A missing tile,
// a missing panel and an empty name all give "Untitled", so a tab is never blank.
juce::String nameOf(FloatingTile* tile, bool display)
{
    juce::String name;

    if (tile != nullptr && tile->getPanel() != nullptr)
        name = display ? tile->getPanel()->getDisplayTitle() : tile->getPanel()->getPanelTitle();

    return name.isNotEmpty() ? name : juce::String("Untitled");
}
} // namespace

// LookAndFeel ----------------------------------------------------------------------------------

juce::Font FloatingTabComponent::LookAndFeel::tabFont()
{
    return juce::Font("Lato", 14.0f, juce::Font::bold);
}

// The top corners are cut by 3 pixels across and 3 down, and the bottom stays square so that the
// tab meets the strip below it.
juce::Path FloatingTabComponent::LookAndFeel::tabShape(juce::Rectangle<float> r)
{
    juce::Path p;
    p.startNewSubPath(r.getX(), r.getY() + 4.0f);
    p.lineTo(r.getX() + 3.0f, r.getY() + 1.0f);
    p.lineTo(r.getRight() - 3.0f, r.getY() + 1.0f);
    p.lineTo(r.getRight(), r.getY() + 4.0f);
    p.lineTo(r.getRight(), r.getBottom());
    p.lineTo(r.getX(), r.getBottom());
    p.closeSubPath();
    return p;
}

int FloatingTabComponent::LookAndFeel::getTabButtonBestWidth(juce::TabBarButton& b, int)
{
    // The extra 48 pixels hold the text inset and the close button: a name 60 pixels wide gives a
    // tab of 108.
    return tabFont().getStringWidth(b.getButtonText()) + 48;
}

juce::Rectangle<int> FloatingTabComponent::LookAndFeel::getTabButtonExtraComponentBounds(const juce::TabBarButton& b,
                                                                                         juce::Rectangle<int>&,
                                                                                         juce::Component&)
{
    // Placed from the tab's right end: on a tab 100 wide the button covers x 82 to 98. The text
    // area passed in stays as it is, because drawTabButton works out its own rectangle.
    return { b.getWidth() - 18, 2, 16, 16 };
}

void FloatingTabComponent::LookAndFeel::drawTabButton(juce::TabBarButton& b, juce::Graphics& g, bool isMouseOver, bool)
{
    if (isMouseOver)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x13));
        g.fillPath(tabShape({ 0.0f, 0.0f, (float) b.getWidth(), 20.0f }));
    }

    auto text = juce::Colours::white;

    // The colours belong to the component around the bar, so they are looked up through the
    // parents at each drawing. A bar outside such a component falls back to white.
    if (auto* tabs = b.findParentComponentOfClass<FloatingTabComponent>())
        text = tabs->getPanelColour(FloatingTileContent::textColour);

    g.setColour(text);
    g.setFont(tabFont());
    g.drawText(b.getButtonText(), juce::Rectangle<int>(5, 2, b.getWidth() - 10, b.getHeight() - 4),
               juce::Justification::centredLeft, true);
}

void FloatingTabComponent::LookAndFeel::drawTabAreaBehindFrontButton(juce::TabbedButtonBar& bar, juce::Graphics& g, int, int)
{
    // With no current tab the index is -1 and there is no front button to draw behind.
    auto* front = bar.getTabButton(bar.getCurrentTabIndex());

    if (front == nullptr)
        return;

    auto colour = juce::Colour(0xff666666);

    if (auto* tabs = bar.findParentComponentOfClass<FloatingTabComponent>())
        colour = tabs->getPanelColour(FloatingTileContent::itemColour1);

    g.setColour(colour);
    g.fillPath(tabShape(front->getBounds().toFloat()));
}

// CloseButton ----------------------------------------------------------------------------------

FloatingTabComponent::CloseButton::CloseButton(FloatingTabComponent& o)
    : juce::ShapeButton("Close", juce::Colours::white.withAlpha((juce::uint8) 0x33), juce::Colours::white.withAlpha((juce::uint8) 0xcc),
                        juce::Colours::white),
      owner(o)
{
    setShape(crossShape(), false, true, false);
    onClick = [this] {
        // The index is asked for at the click, not when the button is made, because moving or
        // removing tabs changes it.
        if (auto* b = dynamic_cast<juce::TabBarButton*>(getParentComponent()))
            owner.closeTab(b->getIndex());
    };
}

// FloatingTabComponent -------------------------------------------------------------------------

FloatingTabComponent::FloatingTabComponent(FloatingTile* parent)
    : FloatingTileContainer(parent),
      juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop),
      addButton("Add Column", juce::Colours::white, juce::Colours::white, juce::Colours::white)
{
    setTabBarDepth(barDepth);
    setOutline(0);
    setColour(juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    getTabbedButtonBar().setLookAndFeel(&tabLookAndFeel);

    setPanelColour(bgColour, juce::Colour(0xff515151));
    setPanelColour(textColour, juce::Colours::white);
    setPanelColour(itemColour1, juce::Colour(0xff666666));

    addButton.setShape(addShape(), false, true, false);
    addButton.setWantsKeyboardFocus(false);
    addButton.onClick = [this] { addFloatingTile(new FloatingTile(getController(), this, juce::var::undefined())); };
    addAndMakeVisible(addButton);

    // A new component starts with one tile. The undefined content makes that tile an empty one, to
    // be filled later.
    addFloatingTile(new FloatingTile(parent != nullptr ? parent->getController() : nullptr, this, juce::var::undefined()));
}

// The look-and-feel is a member and is destroyed before the base class that holds the bar, so the
// bar has to let go of it first. The mouse listener is taken off as well, since the tiles outlive
// this part of the object.
FloatingTabComponent::~FloatingTabComponent()
{
    // No layout while going: the tab bar forgets its pages, the base deletes the tiles.
    getTabbedButtonBar().setLookAndFeel(nullptr);
    clearTabs();

    for (int i = 0; i < getNumComponents(); ++i)
        getComponent(i)->removeMouseListener(this);
}

const juce::Identifier& FloatingTabComponent::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Tabs");
    return id;
}

juce::Identifier FloatingTabComponent::getPropertyId(int index) const
{
    if (index == CurrentTab)
        return "CurrentTab";

    if (index == CycleKeyPress)
        return "CycleKeyPress";

    return FloatingTileContainer::getPropertyId(index);
}

juce::var FloatingTabComponent::getDefaultValue(int index) const
{
    if (index == CurrentTab)
        return -1;

    if (index == CycleKeyPress)
        return juce::String();

    if (index >= numTabPropertyIds)
        return juce::var::undefined();

    return FloatingTileContainer::getDefaultValue(index);
}

juce::var FloatingTabComponent::exportProperties() const
{
    auto object = FloatingTileContainer::exportProperties();
    writeProperty(object, CurrentTab, getCurrentTabIndex(), {});
    writeProperty(object, CycleKeyPress, cycleKeyPress, {});
    return object;
}

// The order matters: old tiles and pages go first, then the base brings in the new ones. The
// current tab comes last, because componentAdded selects every tile it adds and because the index
// is checked against the number of tabs.
void FloatingTabComponent::importProperties(const juce::var& object)
{
    clear();
    clearTabs();
    FloatingTileContainer::importProperties(object);

    if (const auto key = readProperty(object, CycleKeyPress).toString(); key.isNotEmpty())
        cycleKeyPress = key;

    // Below 0 or past the last tab means no tab: no page shows until one is picked.
    const int index = toInt(readProperty(object, CurrentTab));
    setCurrentTabIndex(juce::isPositiveAndBelow(index, getNumTabs()) ? index : -1);
}

juce::Rectangle<int> FloatingTabComponent::getContainerBounds() const
{
    // Clamped at 0: a component 20 pixels high would otherwise give a height of -4.
    return { 0, barDepth, getWidth(), juce::jmax(0, getHeight() - barDepth) };
}

void FloatingTabComponent::refreshLayout()
{
    FloatingTileContainer::refreshLayout();

    // Setting the same bounds again causes no resized() call, so the current tile is told
    // directly. Otherwise a change of its title or fold state would leave its inside as it was.
    if (auto* current = dynamic_cast<FloatingTile*>(getCurrentContentComponent()))
        current->resized();

    resized();
}

int FloatingTabComponent::indexOfTab(const FloatingTile* tile) const
{
    for (int i = 0; i < getNumTabs(); ++i)
        if (getTabContentComponent(i) == tile)
            return i;

    return -1;
}

void FloatingTabComponent::componentAdded(FloatingTile* tile)
{
    // The last argument tells the tab bar not to delete the page, since the container owns the
    // tile.
    addTab(nameOf(tile, false), juce::Colours::transparentBlack, tile, false);
    const int index = getNumTabs() - 1;

    if (auto* b = getTabbedButtonBar().getTabButton(index))
        b->setExtraComponent(new CloseButton(*this), juce::TabBarButton::afterText);

    tile->addMouseListener(this, true);
    setCurrentTabIndex(index);

    // During a bulk import the layout waits until all tiles are there.
    if (isBulkAdding())
        return;

    notifySiblingChange();
    resized();
    repaint();
}

void FloatingTabComponent::componentRemoved(FloatingTile* tile)
{
    // The page goes before the tile leaves the component, so the bar holds no page for a tile that
    // is gone. The last remaining tab then becomes current; with none left the index is -1, which
    // means no tab.
    if (const int index = indexOfTab(tile); index >= 0)
        removeTab(index);

    removeChildComponent(tile);
    tile->removeMouseListener(this);
    setCurrentTabIndex(getNumTabs() - 1);
    notifySiblingChange();
    resized();
    repaint();
}

void FloatingTabComponent::resized()
{
    auto* tile = getParentTile();

    // Reached while the component is still being built or its tile has not taken it over yet.
    // There is nothing to lay out then, and the tile is needed below.
    if (getParentComponent() == nullptr || tile == nullptr || tile->getPanel() == nullptr)
        return;

    juce::TabbedComponent::resized();
    auto& bar = getTabbedButtonBar();

    // Names are matched by index, which is meaningless while a tile is being added or removed and
    // the two counts differ.
    if (getNumTabs() == getNumComponents())
    {
        for (int i = 0; i < getNumTabs(); ++i)
        {
            bar.setTabName(i, nameOf(getComponent(i), true));

            // A locked tab cannot be closed, as no tab of a fixed container can.
            if (! isDynamic() || getComponent(i)->isLocked())
                if (auto* b = bar.getTabButton(i))
                    b->setExtraComponent(nullptr, juce::TabBarButton::afterText);
        }
    }

    addButton.setVisible(isDynamic());
    const int offset = tile->showsFoldButton() ? 16 : 0;

    // The tile's fold button sits over the left end, so the bar gives up 16 pixels there: a bar
    // from 0 to 300 becomes 16 to 300.
    if (offset != 0)
        bar.setBounds(bar.getBounds().withTrimmedLeft(offset));

    int x = offset != 0 ? 18 : 2;

    if (getNumTabs() > 0)
        if (auto* last = bar.getTabButton(getNumTabs() - 1))
            x = bar.getX() + last->getRight() + 4;

    addButton.setBounds(x, 2, 16, 16);
    addButton.toFront(false);
}

void FloatingTabComponent::paint(juce::Graphics& g)
{
    g.setColour(getPanelColour(bgColour));
    g.fillRect(0, 0, getWidth(), barDepth);
    // The lowest 4 pixels of the bar take the front tab's colour, so the front tab and the strip
    // look like one piece.
    g.setColour(getPanelColour(itemColour1));
    g.fillRect(0, 20, getWidth(), 4);
}

void FloatingTabComponent::currentTabChanged(int newIndex, const juce::String&)
{
    if (auto* tile = getComponent(newIndex); tile != nullptr && tile->getCurrentContent() != nullptr)
    {
        // The new page may not be on screen yet, and a hidden component cannot take the focus, so
        // the request waits 100 ms. Another change within that time replaces the target and starts
        // the wait again.
        focusTimer.target = tile->getCurrentContent();
        focusTimer.startTimer(100);
    }
}

void FloatingTabComponent::FocusTimer::timerCallback()
{
    stopTimer();

    if (target != nullptr && target->isShowing())
        target->grabKeyboardFocus();
}

void FloatingTabComponent::selectNextTab()
{
    if (getNumTabs() > 0)
        setCurrentTabIndex((getCurrentTabIndex() + 1) % getNumTabs());
}

void FloatingTabComponent::selectPreviousTab()
{
    if (getNumTabs() > 0)
        setCurrentTabIndex((getCurrentTabIndex() - 1 + getNumTabs()) % getNumTabs());
}

void FloatingTabComponent::popupMenuClickOnTab(int tabIndex, const juce::String&)
{
    juce::PopupMenu m;
    m.setLookAndFeel(&menuLookAndFeel);
    // A locked tile can be moved but not renamed, exported or replaced. Sorting needs no
    // particular tab and stays available.
    const bool exists = getComponent(tabIndex) != nullptr;
    const bool editable = exists && ! getComponent(tabIndex)->isLocked();

    m.addItem(RenameTab, "Rename Tab", editable);
    m.addItem(ExportTab, "Export Tab as JSON", editable);
    m.addItem(ReplaceTab, "Replace Tab with JSON in clipboard", editable);
    m.addItem(CloseAllTabs, "Close all tabs", getNumTabs() > 0);
    m.addItem(CloseOtherTabs, "Close other tabs", getNumTabs() >= 2);
    m.addItem(MoveToFront, "Move to front", exists, tabIndex == 0);
    m.addItem(SortTabs, "Sort tabs", true);

    juce::Component::SafePointer<juce::Component> safe(this);
    PopupLookAndFeel::showAtComponent(m, this, false, [safe, tabIndex](int result) {
        if (auto* tabs = dynamic_cast<FloatingTabComponent*>(safe.getComponent()))
            tabs->performMenuItem(result, tabIndex);
    });
}

void FloatingTabComponent::moveToFront(int tabIndex, bool animate)
{
    if (! juce::isPositiveAndBelow(tabIndex, getNumTabs()))
        return;

    // Both lists have to move alike, since one index is used for the tab and for its tile
    // everywhere else.
    moveTab(tabIndex, 0, animate);
    moveFloatingTile(tabIndex, 0);
}

void FloatingTabComponent::sortTabs()
{
    // A selection sort that only ever picks connected panels, so the others sink behind them
    // without changing their order.
    for (int i = 0; i < getNumComponents(); ++i)
    {
        // Panels with the indexes none, 3, 1 become 1, none, 3 in the first round and 1, 3, none
        // in the second; the third finds no connected panel and ends. Equal indexes keep their
        // order because the comparison is strict.
        int best = -1, bestIndex = 0;

        for (int j = i; j < getNumComponents(); ++j)
        {
            auto* tile = getComponent(j);
            auto* connected = tile != nullptr ? dynamic_cast<PanelWithProcessorConnection*>(tile->getPanel()) : nullptr;

            if (connected != nullptr && (best == -1 || connected->getCurrentIndex() < bestIndex))
            {
                best = j;
                bestIndex = connected->getCurrentIndex();
            }
        }

        if (best == -1)
            return;

        if (best != i)
        {
            moveTab(best, i, true);
            moveFloatingTile(best, i);
        }
    }
}

void FloatingTabComponent::performMenuItem(int item, int tabIndex)
{
    // Held as a safe pointer because renaming finishes in a later callback, when the tile may be
    // gone.
    juce::Component::SafePointer<FloatingTile> tile(getComponent(tabIndex));

    switch (item)
    {
        case RenameTab:
            if (tile != nullptr)
            {
                juce::Component::SafePointer<juce::Component> safe(this);
                showNameInputBox("Tab", "Enter the tab name", [tile, safe](juce::String name) {
                    // A cancelled box gives no name: the title stays.
                    if (name.isEmpty() || tile == nullptr || tile->getPanel() == nullptr)
                        return;

                    tile->getPanel()->setPanelTitle(name);

                    if (auto* c = safe.getComponent())
                    {
                        c->resized();
                        c->repaint();
                    }
                }, getController());
            }
            break;

        case ExportTab:
            if (tile != nullptr)
                juce::SystemClipboard::copyTextToClipboard(juce::JSON::toString(tile->getPanel()->exportProperties(), false, 8));
            break;

        case ReplaceTab:
            if (tile != nullptr)
            {
                juce::var parsed;

                // Clipboard text that does not parse, or parses to nothing, leaves the tab as it
                // is.
                if (CheckedText::parseJson(juce::SystemClipboard::getTextFromClipboard(), parsed).wasOk() && ! parsed.isVoid())
                    tile->setContent(parsed);

                resized();
            }
            break;

        case CloseAllTabs:
            while (getNumComponents() > 0)
                removeFloatingTile(getComponent(0));
            break;

        case MoveToFront:
            moveToFront(tabIndex, true);
            break;

        case SortTabs:
            sortTabs();
            break;

        case CloseOtherTabs:
            if (tile != nullptr)
            {
                // With the kept tab at index 0, everything from index 1 on can go without tracking
                // where the kept one moves.
                moveToFront(tabIndex, false);

                while (getNumComponents() > 1)
                    removeFloatingTile(getComponent(1));
            }
            break;

        default:
            break;
    }
}

void FloatingTabComponent::closeTab(int tabIndex)
{
    auto* tile = getComponent(tabIndex);

    if (tile == nullptr)
        return;

    // An empty tile has nothing to lose and goes without a question. For others the answer arrives
    // later, so both the tile and this component are checked again before anything is removed.
    if (tile->isEmpty())
    {
        removeFloatingTile(tile);
        return;
    }

    juce::Component::SafePointer<FloatingTile> safeTile(tile);
    juce::Component::SafePointer<juce::Component> safe(this);
    showOkCancelBox("Delete tab", "Do you want to delete the tab " + tile->getPanel()->getDefaultTitle(), 2,
                    [safeTile, safe](bool ok) {
                        auto* tabs = dynamic_cast<FloatingTabComponent*>(safe.getComponent());

                        if (ok && tabs != nullptr && safeTile != nullptr)
                            tabs->removeFloatingTile(safeTile.getComponent());
                    },
                    getController());
}
} // namespace mivo
