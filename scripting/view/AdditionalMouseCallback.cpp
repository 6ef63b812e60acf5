/*
 * Passes the mouse events of a widget and its children to a script listener. Each handler first
 * checks the entry's callback level; level 1 opens a context menu, and higher levels go through
 * send, which delivers at once or after the entry's delay. Both ways end in deliverArgument, which
 * calls the script function with the component and either an event object or the chosen item
 * index. Delays and menus finish after the handler has returned, so their lambdas hold this object
 * weakly and the widget and component are checked again on arrival.
 */
#include "scripting/view/AdditionalMouseCallback.h"

#include "scripting/interpreter/MivoJavascriptEngine.h"

namespace mivo
{
using Callback = ScriptCreatedComponentWrapper::AdditionalMouseCallback;

namespace
{
constexpr const char* dynamicMarker = "{DYNAMIC}";

// A disabled item is wrapped in "~~"; of a sub-menu path only the item's own name.
juce::String disabledText(const juce::String& text)
{
    // "Cut" becomes "~~Cut~~", while "Edit::Cut" becomes "Edit::~~Cut~~".
    if (! text.contains("::"))
        return "~~" + text + "~~";

    // The path keeps its trailing "::", so the parts join again without adding a separator.
    const auto path = text.upToLastOccurrenceOf("::", true, false);
    return path + "~~" + text.fromLastOccurrenceOf("::", false, false) + "~~";
}
} // namespace

Callback::AdditionalMouseCallback(ScriptComponent* component, juce::Component* w, const Entry& e)
    : widget(w), scriptComponent(component), entry(e)
{
    // With true, events of nested children arrive too, with positions relative to the child.
    if (w != nullptr)
        w->addMouseListener(this, true);
}

Callback::~AdditionalMouseCallback()
{
    // The pointer is null when the widget was deleted first; there is then nothing to leave.
    if (auto* w = widget.getComponent())
        w->removeMouseListener(this);

    // Pending delayed deliveries hold weak references: they now do nothing.
    masterReference.clear();
    entry = {};
}

//==============================================================================
void Callback::mouseMove(const juce::MouseEvent& e)
{
    // The levels add up: above 1 come clicks, releases and double clicks, from 3 also enter and
    // exit, from 4 drags, and from 5 plain moves.
    if (entry.callbackLevel > 4)
        send(e, Action::Moved, EnterState::Nothing);
}

void Callback::mouseEnter(const juce::MouseEvent& e)
{
    if (entry.callbackLevel > 2)
        send(e, Action::Moved, EnterState::Entered);
}

void Callback::mouseExit(const juce::MouseEvent& e)
{
    if (entry.callbackLevel > 2)
        send(e, Action::Moved, EnterState::Exited);
}

void Callback::mouseDown(const juce::MouseEvent& e)
{
    if (entry.callbackLevel == 1)
    {
        // The flags must match exactly: an additional modifier key held during the click keeps the
        // menu closed.
        if (e.mods.getRawFlags() == entry.modifiers)
        {
            if (entry.delay > 0)
            {
                juce::WeakReference<AdditionalMouseCallback> safeThis(this);
                // The event is copied because the reference ends with this handler. Once made
                // relative to the widget, its component is the widget, so a delayed menu targets
                // the widget and not the clicked child.
                const auto copy = widget != nullptr ? e.getEventRelativeTo(widget.getComponent()) : e;

                juce::Timer::callAfterDelay(entry.delay, [safeThis, copy]() {
                    if (auto* c = safeThis.get())
                        c->showContextMenu(copy);
                });
            }
            else
                showContextMenu(e);
        }

        // Level 1 ends here even when the modifiers did not match, so such an entry never delivers
        // event objects.
        return;
    }

    if (entry.callbackLevel > 1)
        send(e, Action::Clicked, EnterState::Nothing);
}

void Callback::mouseDrag(const juce::MouseEvent& e)
{
    // The rounded distance must exceed 3: 3.4 pixels round to 3 and are dropped, 3.6 round to 4
    // and are sent.
    if (entry.callbackLevel >= 4 && juce::roundToInt(e.getDistanceFromDragStart()) > dragThreshold)
        send(e, Action::Dragged, EnterState::Nothing);
}

void Callback::mouseUp(const juce::MouseEvent& e)
{
    if (entry.callbackLevel > 1)
        send(e, Action::MouseUp, EnterState::Nothing);
}

void Callback::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (entry.callbackLevel > 1)
        send(e, Action::DoubleClicked, EnterState::Nothing);
}

//==============================================================================
void Callback::send(const juce::MouseEvent& e, Action action, EnterState state)
{
    if (entry.delay <= 0)
    {
        deliver(e, action, state);
        return;
    }

    juce::WeakReference<AdditionalMouseCallback> safeThis(this);
    const auto copy = widget != nullptr ? e.getEventRelativeTo(widget.getComponent()) : e;

    juce::Timer::callAfterDelay(entry.delay, [safeThis, copy, action, state]() {
        if (auto* c = safeThis.get())
            c->deliver(copy, action, state);
    });
}

void Callback::deliver(const juce::MouseEvent& e, Action action, EnterState state)
{
    auto* w = widget.getComponent();

    // The widget may have been deleted while a delay ran.
    if (w == nullptr)
        return;

    deliverArgument(MouseCallbackComponent::createMouseEventObject(*w, e, entry.callbackLevel, action, state));
}

void Callback::deliverArgument(const juce::var& argument)
{
    auto* listener = entry.listener.get();
    auto* component = scriptComponent.get();

    if (listener == nullptr || component == nullptr)
        return;

    auto* owner = component->getScriptProcessor();
    juce::var args[2] = { juce::var(component), argument };
    juce::var result;
    // The script function receives the component first and the event object or item index second;
    // its return value is not used.
    listener->call(owner != nullptr ? owner->getScriptEngine() : nullptr, juce::var::NativeFunctionArgs(juce::var(), args, 2), &result);
}

//==============================================================================
Callback::Menu Callback::buildMenu(const Entry& entry)
{
    Menu menu;
    const auto raw = entry.itemsFunction ? entry.itemsFunction() : juce::StringArray();

    // The indexes are the menu builder's ids less one, so the index asked for is the one delivered.
    const auto rawIds = MouseCallbackComponent::getPopupMenuItemIds(raw);
    juce::Array<int> indexOfText;
    int nextIndex = 0;

    for (int i = 0; i < raw.size(); ++i)
    {
        auto text = raw[i];
        // An entry without an id asks for its text with the index of the item that follows. Raw
        // ids 1, 0, 2 give the indexes 0, 1, 1.
        const int index = rawIds[i] > 0 ? rawIds[i] - 1 : nextIndex;

        if (text.contains(dynamicMarker) && entry.textFunction)
            text = text.replace(dynamicMarker, entry.textFunction(index).toString());

        if (rawIds[i] > 0)
        {
            nextIndex = index + 1;

            // This runs after the dynamic text is filled in, so a text that already brings its own
            // "~~" is not wrapped twice.
            if (! text.contains("~~") && entry.enabledFunction && ! (bool) entry.enabledFunction(index))
                text = disabledText(text);

            if (entry.tickedFunction && (bool) entry.tickedFunction(index))
                menu.tickedIndexes.add(index);
        }

        menu.texts.add(text);
        indexOfText.add(rawIds[i] > 0 ? index : -1);
    }

    // A dynamic text may change what the builder makes of an entry: map the final ids back.
    const auto finalIds = MouseCallbackComponent::getPopupMenuItemIds(menu.texts);
    // Ids start at 1, so slot 0 stays -1 and the array needs one slot more than there are entries.
    menu.indexOfId.insertMultiple(0, -1, raw.size() + 1);
    juce::Array<int> ticked;

    for (int i = 0; i < finalIds.size(); ++i)
    {
        if (finalIds[i] <= 0)
            continue;

        // If raw ids 1, 2, 3 become 0, 1, 2 because the first text changed, id 1 now delivers
        // index 1. An entry that only became an item through its text delivers -1.
        menu.indexOfId.set(finalIds[i], indexOfText[i]);

        // Ticks are stored as the final id less one, the numbering the menu builder uses; in that
        // example a tick on index 1 becomes 0.
        if (indexOfText[i] >= 0 && menu.tickedIndexes.contains(indexOfText[i]))
            ticked.add(finalIds[i] - 1);
    }

    menu.tickedIndexes = ticked;
    return menu;
}

void Callback::showContextMenu(const juce::MouseEvent& e)
{
    auto* w = widget.getComponent();

    if (w == nullptr)
        return;

    // Kept as a member because menuFinished needs the id mapping after this method has returned.
    shownMenu = buildMenu(entry);

    // The widget's look-and-feel is the first one set on it or a parent, else the default.
    auto popup = MouseCallbackComponent::createPopupMenu(shownMenu.texts, shownMenu.tickedIndexes, &w->getLookAndFeel());
    juce::WeakReference<AdditionalMouseCallback> safeThis(this);
    // An undelayed click on a child opens the menu at that child.
    auto* target = e.eventComponent != nullptr && w->isParentOf(e.eventComponent) ? e.eventComponent : w;

    popup.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(target), [safeThis](int result) {
        if (auto* c = safeThis.get())
            c->menuFinished(result);
    });
}

void Callback::menuFinished(int result)
{
    const auto index = shownMenu.indexForResult(result);

    if (index >= 0)
        deliverArgument(index);
}
} // namespace mivo
