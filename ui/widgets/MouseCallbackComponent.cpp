/*
 * Turns mouse, touch-and-hold, popup-menu and file-drag events into property objects and hands
 * them to the registered listeners. Callback levels, one for the mouse and one for files, act as
 * thresholds: they decide which events are sent, and the mouse level also decides how many
 * properties each object holds. A press may also open a context menu, a popup menu or a floating
 * popup, and a popup menu's result reaches the listeners later as an object of its own. A hold
 * acts as a right click and silences the release of that press. Dragging the widget itself works
 * at every level.
 */
#include "ui/widgets/MouseCallbackComponent.h"

#include "toolkit/notifications/ListenersOutsideLock.h"
#include "ui/widgets/ComponentWithAdditionalMouseProperties.h"

#include "ui/floating_tiles/FloatingTileLayoutPopup.h"
#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
using juce::var;

void MouseCallbackComponent::RectangleConstrainer::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                                                const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    // An empty area means no limit.
    if (draggingArea.getWidth() > 0 && draggingArea.getHeight() > 0)
    {
        // Moved, never resized; the bottom and right edges win for a component larger than the area.
        bounds.setX(juce::jmax(bounds.getX(), draggingArea.getX()));
        bounds.setY(juce::jmax(bounds.getY(), draggingArea.getY()));
        bounds.setY(juce::jmin(bounds.getY(), draggingArea.getBottom() - bounds.getHeight()));
        // With an area from 0 to 100, a 40 wide component dragged to x = 80 stops at 100 - 40 =
        // 60; one 120 wide ends at -20, flush with the right edge.
        bounds.setX(juce::jmin(bounds.getX(), draggingArea.getRight() - bounds.getWidth()));
    }

    // Listeners get the corrected bounds, and they get them on each check, even when no area is
    // set.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->boundsChanged(bounds);
}

//==============================================================================
MouseCallbackComponent::MouseCallbackComponent(const juce::String& name)
    : juce::Component(name)
{
}

void MouseCallbackComponent::showMacroBadge(int macroIndex)
{
    // Added on first use: the child panels of a script panel are its only children until then.
    if (getMacroBadge().getParentComponent() != this)
        addChildComponent(getMacroBadge());

    MacroControlledObject::showMacroBadge(macroIndex);
}

MouseCallbackComponent::~MouseCallbackComponent()
{
    // Stopped first, so that no hold is pending while the widget is taken apart.
    cancelHold();

    // The badge and its look-and-feel go with the macro base, after this widget's own parts.
    if (auto* badge = findMacroBadge())
        removeChildComponent(badge);
    setLookAndFeel(nullptr);
    // Weak references to this widget turn null here, before its members and bases are destroyed.
    masterReference.clear();
}

juce::StringArray MouseCallbackComponent::getCallbackLevelNames(bool fileCallbacks)
{
    // The position in either list is the level number that the event methods compare with, so the
    // order must stay: "Clicks Only" is 2 and "All Callbacks" is 5 for the mouse but 3 for files.
    if (fileCallbacks)
        return { "No Callbacks", "Drop Only", "Drop & Hover", "All Callbacks" };

    return { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover", "Clicks, Hover & Dragging", "All Callbacks" };
}

juce::StringArray MouseCallbackComponent::getMouseEventPropertyNames()
{
    // These are the names set by createMouseEventObject and popupMenuFinished, and must be kept in
    // step with both. Properties attached by a ComponentWithAdditionalMouseProperties are not
    // among them.
    return { "mouseDownX", "mouseDownY", "x", "y", "clicked", "doubleClick", "rightClick", "mouseUp", "drag", "isDragOnly",
             "dragX", "dragY", "insideDrag", "hover", "result", "itemText", "shiftDown", "cmdDown", "altDown", "ctrlDown" };
}

var MouseCallbackComponent::createMouseEventObject(juce::Component& c, const juce::MouseEvent& e, int level, Action action,
                                                   EnterState state)
{
    auto* obj = new juce::DynamicObject();
    // The var takes shared ownership at once, so the object is released on every return path and
    // obj stays valid as long as result does.
    var result(obj);

    // Below "Clicks Only" the caller gets an object without properties, not an undefined value.
    if (level < 2)
        return result;

    const bool rightButton = e.mods.isRightButtonDown();
    const auto down = e.getMouseDownPosition();
    const auto pos = e.getPosition();

    obj->setProperty("clicked", action == Action::Clicked);
    obj->setProperty("doubleClick", action == Action::DoubleClicked);
    // Moves and double clicks report false here even while the right button is down.
    obj->setProperty("rightClick", rightButton && (action == Action::Dragged || action == Action::Clicked || action == Action::MouseUp));
    obj->setProperty("mouseUp", action == Action::MouseUp);
    obj->setProperty("mouseDownX", juce::roundToInt((float) down.x));
    obj->setProperty("mouseDownY", juce::roundToInt((float) down.y));
    obj->setProperty("x", pos.x);
    obj->setProperty("y", pos.y);
    obj->setProperty("shiftDown", e.mods.isShiftDown());
    obj->setProperty("cmdDown", e.mods.isCommandDown());
    obj->setProperty("altDown", e.mods.isAltDown());
    obj->setProperty("ctrlDown", e.mods.isCtrlDown());

    if (level >= 3)
        obj->setProperty("hover", state != EnterState::Exited);

    if (level >= 4)
    {
        // The offset is taken from the press position and rounded: a press at x = 10 now at 13.4
        // gives dragX 3, while a shift of 0.4 gives 0 and leaves isDragOnly false.
        const int dx = juce::roundToInt(e.position.x - (float) down.x);
        const int dy = juce::roundToInt(e.position.y - (float) down.y);
        const int ix = (int) e.position.x;
        const int iy = (int) e.position.y;
        // The right and bottom edges are exclusive: in a component 100 wide, x = 99 is inside and
        // x = 100 is not.
        obj->setProperty("insideDrag", (ix >= 0 && ix < c.getWidth() && iy >= 0 && iy < c.getHeight()) ? 1 : 0);
        obj->setProperty("drag", action == Action::Dragged);
        obj->setProperty("isDragOnly", dx != 0 || dy != 0);
        obj->setProperty("dragX", dx);
        obj->setProperty("dragY", dy);
    }

    // The search starts at the component that received the event, which need not be c, and climbs
    // its parents. Only the nearest one with extra properties adds them.
    for (auto* p = e.eventComponent; p != nullptr; p = p->getParentComponent())
    {
        if (auto* extra = dynamic_cast<ComponentWithAdditionalMouseProperties*>(p))
        {
            extra->attachAdditionalMouseProperties(e, result);
            break;
        }
    }

    return result;
}

namespace
{
enum class MenuEntryKind
{
    header,
    separator,
    skip,
    item
};

struct MenuEntry
{
    // Position in the caller's list, kept because grouping by sub-menu changes the order.
    int sourceIndex;
    juce::String subMenu, text;
    MenuEntryKind kind;
    int id; // from 1; 0 for headers and separators
};

MenuEntryKind kindOf(const juce::String& entry)
{
    // The length check keeps "***" an item: it starts and ends with two stars, but they overlap,
    // and createPopupMenu cuts two characters from each end.
    if (entry.length() >= 4 && entry.startsWith("**") && entry.endsWith("**"))
        return MenuEntryKind::header;

    if (entry == "___")
        return MenuEntryKind::separator;

    // A skip is never shown but still uses up an id, so the items after it keep their numbers.
    return entry == "%SKIP%" ? MenuEntryKind::skip : MenuEntryKind::item;
}

// The menu's entries in the order they appear: the whole list, or, when any "Sub::Item" entry
// exists, only those, grouped by sub-menu. Items and skips take the ids in that order.
juce::Array<MenuEntry> layOutMenu(const juce::StringArray& items)
{
    juce::StringArray subMenuNames;

    for (const auto& entry : items)
    {
        if (! entry.contains("::"))
            continue;

        // Entries with nothing before or after the "::" open no sub-menu. The names are kept in
        // order of first appearance, which becomes the order of the sub-menus.
        const auto name = entry.upToFirstOccurrenceOf("::", false, false);
        const auto item = entry.fromFirstOccurrenceOf("::", false, false);

        if (name.isNotEmpty() && item.isNotEmpty())
            subMenuNames.addIfNotAlreadyThere(name);
    }

    juce::Array<MenuEntry> result;
    int id = 1;

    auto add = [&result, &id](int sourceIndex, const juce::String& subMenu, const juce::String& text) {
        // The kind is read from the text after the "::", so "Sub::___" is a separator inside that
        // sub-menu.
        const auto kind = kindOf(text);
        const bool takesId = kind == MenuEntryKind::item || kind == MenuEntryKind::skip;
        result.add({ sourceIndex, subMenu, text, kind, takesId ? id++ : 0 });
    };

    if (subMenuNames.isEmpty())
    {
        for (int i = 0; i < items.size(); ++i)
            add(i, {}, items[i]);

        return result;
    }

    for (const auto& name : subMenuNames)
    {
        // One pass over the list per sub-menu brings scattered entries together: "A::x", "B::y",
        // "A::z" come out as x, z, y with the ids 1, 2, 3.
        for (int i = 0; i < items.size(); ++i)
        {
            const auto& entry = items[i];

            if (! entry.contains("::") || entry.upToFirstOccurrenceOf("::", false, false) != name)
                continue;

            const auto item = entry.fromFirstOccurrenceOf("::", false, false);

            if (item.isNotEmpty())
                add(i, name, item);
        }
    }

    return result;
}
} // namespace

juce::Array<int> MouseCallbackComponent::getPopupMenuItemIds(const juce::StringArray& items)
{
    juce::Array<int> ids;
    // Starts with 0 for every entry, which remains for those that cannot be chosen: "**H**", "a",
    // "%SKIP%", "b" give 0, 1, 0, 3. Plain entries also stay at 0 when the list has sub-menus,
    // because the layout leaves them out.
    ids.insertMultiple(0, 0, items.size());

    for (const auto& e : layOutMenu(items))
        if (e.kind == MenuEntryKind::item)
            ids.set(e.sourceIndex, e.id);

    return ids;
}

juce::PopupMenu MouseCallbackComponent::createPopupMenu(const juce::StringArray& items, const juce::Array<int>& ticked,
                                                        juce::LookAndFeel* laf)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(laf);

    const auto entries = layOutMenu(items);

    // Each round handles one run of entries with the same sub-menu name. The inner loop advances
    // i, always by at least one entry, so the outer loop has no step of its own.
    for (int i = 0; i < entries.size();)
    {
        const auto subMenu = entries[i].subMenu;
        juce::PopupMenu sub;
        auto& target = subMenu.isEmpty() ? menu : sub;
        bool anyTicked = false;

        for (; i < entries.size() && entries[i].subMenu == subMenu; ++i)
        {
            const auto& e = entries.getReference(i);

            if (e.kind == MenuEntryKind::header)
                target.addSectionHeader(e.text.substring(2, e.text.length() - 2));
            else if (e.kind == MenuEntryKind::separator)
                target.addSeparator();
            else if (e.kind == MenuEntryKind::item)
            {
                // "~~Text~~" is shown as "Text", greyed out. It has an id like other items, so
                // disabling an entry does not renumber the rest.
                const bool isDisabled = e.text.length() >= 4 && e.text.startsWith("~~") && e.text.endsWith("~~");
                // Ticked indices count from 0 and ids from 1: index 2 ticks the item with id 3.
                const bool isTicked = ticked.contains(e.id - 1);
                anyTicked = anyTicked || isTicked;
                target.addItem(e.id, isDisabled ? e.text.substring(2, e.text.length() - 2) : e.text, ! isDisabled, isTicked);
            }
        }

        // The sub-menu's own entry is ticked when an item inside it is, so the selection can be
        // seen without opening it.
        if (subMenu.isNotEmpty())
            menu.addSubMenu(subMenu, sub, true, nullptr, anyTicked);
    }

    return menu;
}

void MouseCallbackComponent::setCallbackLevel(const juce::String& levelName)
{
    // One list for every widget: interfaces make dozens of panels.
    static const juce::StringArray names = getCallbackLevelNames(false);
    // An unknown name is found at -1 and becomes 0, which is "No Callbacks".
    callbackLevel = juce::jmax(0, names.indexOf(levelName));
}

void MouseCallbackComponent::setFileCallbackLevel(const juce::String& levelName, const juce::String& wildcard)
{
    // Both a level and a wildcard are needed; leaving either empty turns the file callbacks off.
    if (levelName.isEmpty() || wildcard.isEmpty())
    {
        fileCallbackLevel = 0;
        fileWildcards.clear();
        return;
    }

    fileCallbackLevel = getCallbackLevelNames(true).indexOf(levelName);

    if (fileCallbackLevel > 0)
    {
        fileWildcards.clear();
        // Patterns may be separated by semicolons or commas: "*.wav, *.mid" becomes "*.wav" and
        // "*.mid", with the space trimmed off.
        fileWildcards.addTokens(wildcard, ";,", "\"'");
        fileWildcards.trim();
        fileWildcards.removeEmptyStrings();
    }
}

void MouseCallbackComponent::setPopupData(const var& layout, juce::Rectangle<int> size)
{
    // Only stored here. A press opens the popup, and only if the layout is an object, so any other
    // value switches it off.
    popupData = layout;
    popupSize = size;
}

void MouseCallbackComponent::setDragBounds(juce::Rectangle<int> area, RectangleConstrainer::Listener* listener)
{
    // The area is in the parent's coordinates, like the component bounds that checkBounds compares
    // with it.
    constrainer.draggingArea = area;
    constrainer.addListener(listener);
}

void MouseCallbackComponent::addMouseCallbackListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);
    // A listener added twice is kept once, so it hears each event once.
    listeners.addIfNotAlreadyThere(l);
}

void MouseCallbackComponent::removeMouseCallbackListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);
    listeners.removeAllInstancesOf(l);
}

//==============================================================================
void MouseCallbackComponent::sendToListeners(const var& eventObject)
{
    // Listeners run the script, which takes the script lock.
    callListenersOutsideLock(listenerLock, listeners, [&eventObject](Listener& l) { l.mouseCallback(eventObject); });
}

void MouseCallbackComponent::sendMessage(const juce::MouseEvent& e, Action action, EnterState state)
{
    // The handlers test the level before they call this, which decides whether an event goes out;
    // the level passed on here decides how much it says.
    sendToListeners(createMouseEventObject(*this, e, callbackLevel, action, state));
}

void MouseCallbackComponent::mouseMove(const juce::MouseEvent& e)
{
    if (callbackLevel >= 5)
        sendMessage(e, Action::Moved);
}

void MouseCallbackComponent::mouseEnter(const juce::MouseEvent& e)
{
    // Enter and exit are both sent as moves, and only the hover property tells them apart.
    if (callbackLevel >= 3)
        sendMessage(e, Action::Moved, EnterState::Entered);
}

void MouseCallbackComponent::mouseExit(const juce::MouseEvent& e)
{
    if (callbackLevel >= 3)
        sendMessage(e, Action::Moved, EnterState::Exited);
}

void MouseCallbackComponent::mouseDrag(const juce::MouseEvent& e)
{
    // The widget moves before the level is tested, so it can be dragged even with callbacks
    // switched off.
    if (draggable)
        dragger.dragComponent(this, e, &constrainer);

    if (callbackLevel >= 4)
        sendMessage(e, Action::Dragged);
}

void MouseCallbackComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (callbackLevel >= 2)
        sendMessage(e, Action::DoubleClicked);
}

void MouseCallbackComponent::mouseUp(const juce::MouseEvent& e)
{
    cancelHold();

    // Undone before the early return below, or a widget held while dragging would stay on top.
    if (draggable)
        setAlwaysOnTop(false);

    // The hold already stood for this press.
    if (isHoldActive() && holdFired)
        return;

    if (callbackLevel >= 2)
        sendMessage(e, Action::MouseUp);
}

void MouseCallbackComponent::mouseDown(const juce::MouseEvent& e)
{
    // Cleared for each press, or an earlier hold would swallow this press's release too.
    holdFired = false;
    beginHold(e.getMouseDownPosition());

    // The context menu takes the right click before the level is looked at, so it opens even at
    // level 0, and neither a drag nor a click message starts.
    if (midiLearnEnabled && e.mods.isRightButtonDown())
    {
        openContextMenu();
        return;
    }

    if (draggable)
    {
        dragger.startDraggingComponent(this, e);
        setAlwaysOnTop(true);
    }

    if (callbackLevel == 0)
        return;

    // The button must match the setting: with popupOnRightClick false, any press without the right
    // button opens the menu. The listeners get no click for that press, only the menu's result
    // later.
    if (! popupMenuItems.isEmpty() && e.mods.isRightButtonDown() == popupOnRightClick)
    {
        showPopupMenu(e);
        return;
    }

    // Level 1 opens menus but sends no click.
    if (callbackLevel >= 2)
        sendMessage(e, Action::Clicked);

    // The popup opens in addition to the click message. The one from the last press is passed in,
    // so that toggle can tell whether it is already open.
    if (popupData.isObject())
        currentPopup = FloatingTileLayoutPopup::toggle(*this, popupData, popupSize, currentPopup.getComponent());
}

void MouseCallbackComponent::onTouchAndHold(juce::Point<int> pressPosition)
{
    // Set before anything else, so that mouseUp stays silent whichever way the hold is handled.
    holdFired = true;

    if (midiLearnEnabled)
    {
        openContextMenu();
        return;
    }

    // The hold is a right click at the press position.
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // Press and current position are the same, so the drag offsets come out as 0, and with this
    // widget as the event component the coordinates are its own.
    const juce::MouseEvent e(source, pressPosition.toFloat(), juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, this, this, now, pressPosition.toFloat(), now, 1, false);

    if (callbackLevel == 0)
        return;

    // A menu meant for the left button does not open on a hold; the listeners then get a click
    // with rightClick true, from level 2 up.
    if (! popupMenuItems.isEmpty() && popupOnRightClick)
        showPopupMenu(e);
    else if (callbackLevel >= 2)
        sendMessage(e, Action::Clicked);
}

void MouseCallbackComponent::showPopupMenu(const juce::MouseEvent& e)
{
    auto menu = createPopupMenu(popupMenuItems, { selectedPopupIndex }, &getPopupMenuLookAndFeel());
    // The widget may be deleted while the menu is open, and the result is then dropped. The button
    // state is copied because the mouse event is gone by the time the callback runs.
    juce::Component::SafePointer<MouseCallbackComponent> safeThis(this);
    const bool rightClick = e.mods.isRightButtonDown();

    // Menus are asynchronous on this platform: the result arrives in its own message.
    PopupLookAndFeel::showAtComponent(menu, this, popupMenuAlign, [safeThis, rightClick](int result) {
        if (auto* c = safeThis.getComponent())
            c->popupMenuFinished(result, rightClick);
    });
}

juce::LookAndFeel& MouseCallbackComponent::getPopupMenuLookAndFeel()
{
    // A widget shown before its owner bound it (or bound to nothing) has no controller to ask.
    if (getBoundProcessor() != nullptr)
        if (auto* laf = getEngineLookAndFeel())
            return *laf;

    return getLookAndFeel();
}

void MouseCallbackComponent::popupMenuFinished(int result, bool rightClick)
{
    auto* obj = new juce::DynamicObject();
    var eventObject(obj);
    obj->setProperty("rightClick", rightClick);
    obj->setProperty("result", result);
    // A dismissed menu returns 0. The listeners are still told, with an empty text, and should
    // test the result before using it.
    obj->setProperty("itemText", result > 0 ? popupMenuItems[result - 1] : juce::String());
    sendToListeners(eventObject);
}

//==============================================================================
bool MouseCallbackComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Only a drag of exactly one file is accepted, which is why the drag methods below can read
    // files[0].
    if (fileCallbackLevel == 0 || fileWildcards.isEmpty() || files.size() != 1)
        return false;

    for (const auto& w : fileWildcards)
        if (files[0].matchesWildcard(w, true))
            return true;

    return false;
}

void MouseCallbackComponent::sendFileMessage(const juce::String& fileName, int x, int y, bool hover, bool drop)
{
    auto* obj = new juce::DynamicObject();
    var dropObject(obj);
    obj->setProperty("x", x);
    obj->setProperty("y", y);
    obj->setProperty("hover", hover);
    obj->setProperty("drop", drop);
    obj->setProperty("fileName", fileName);

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->fileDropCallback(dropObject);
}

void MouseCallbackComponent::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    if (fileCallbackLevel >= 2)
        sendFileMessage(files[0], x, y, true, false);
}

void MouseCallbackComponent::fileDragMove(const juce::StringArray& files, int x, int y)
{
    if (fileCallbackLevel >= 3)
        sendFileMessage(files[0], x, y, true, false);
}

void MouseCallbackComponent::fileDragExit(const juce::StringArray& files)
{
    // Leaving has no position, so 0, 0 is sent and hover false is what marks the exit.
    if (fileCallbackLevel >= 2)
        sendFileMessage(files[0], 0, 0, false, false);
}

void MouseCallbackComponent::filesDropped(const juce::StringArray& files, int x, int y)
{
    // A drop is sent from the lowest active level up, with both hover and drop true; entering
    // needs level 2 and moving level 3.
    if (fileCallbackLevel >= 1)
        sendFileMessage(files[0], x, y, true, true);
}
} // namespace mivo
