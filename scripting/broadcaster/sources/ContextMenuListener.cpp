/*
 * Adds a popup menu to interface components and answers the menu's questions about each entry from
 * a cached state. The script's state function is run in refreshItemStates, once at construction
 * and again after each delivered message, and the results are swapped into the shared state under
 * a spin lock. The menu callbacks do not point at this object: they look up the first context menu
 * among the broadcaster's sources each time and read its cache, so opening a menu runs no script
 * through them.
 */
#include "scripting/broadcaster/sources/ContextMenuListener.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{
using Menu = ScriptBroadcaster::ContextMenuListener;

/** The menu functions read the broadcaster's first context menu, whichever source set them. */
template <typename R, typename F>
R withFirstMenu(const juce::WeakReference<ScriptBroadcaster>& b, R otherwise, F&& f)
{
    // Looked up on each call, so a broadcaster that is gone or has no context menu source yields
    // the fallback: an empty item list, or false for the text, enabled and ticked queries.
    if (auto* bc = b.get())
        for (const auto& s : bc->getSources())
            if (auto* m = dynamic_cast<Menu*>(s.get()))
                return f(*m);

    return otherwise;
}
} // namespace

ScriptBroadcaster::ContextMenuListener::ContextMenuListener(ScriptBroadcaster* b, const juce::var& componentIds, const juce::var& function,
                                                             const juce::StringArray& itemList, const juce::var& metadata,
                                                             bool useLeftClick)
    : ListenerBase(metadata),
      items(itemList),
      numItems(itemList.size()),
      stateFunction(b->getScriptProcessor(), b, function, 2),
      broadcaster(b)
{
    stateFunction.setThisObject(b);

    // The callbacks stored in the component can be called after this object or the broadcaster has
    // gone, so they capture this weak reference and neither of the raw pointers.
    const juce::WeakReference<ScriptBroadcaster> weak(b);

    for (auto* c : BroadcasterHelpers::toComponentList(*b, componentIds))
    {
        components.add(c);
        // Takes the broadcaster's earlier registration off the component before the new one goes
        // on, so that the two do not add up.
        c->removeMouseListener(b);

        ScriptComponent::MouseListenerData entry;
        entry.listener = b;
        entry.callbackLevel = 1;
        entry.itemsFunction = [weak] { return withFirstMenu(weak, juce::StringArray(), [](Menu& m) { return m.getItems(); }); };
        entry.textFunction = [weak](int i) { return withFirstMenu(weak, juce::var(false), [i](Menu& m) { return m.getText(i); }); };
        entry.enabledFunction = [weak](int i) { return withFirstMenu(weak, juce::var(false), [i](Menu& m) { return juce::var(m.isEnabled(i)); }); };
        entry.tickedFunction = [weak](int i) { return withFirstMenu(weak, juce::var(false), [i](Menu& m) { return juce::var(m.isTicked(i)); }); };
        entry.modifiers = useLeftClick ? BroadcasterHelpers::leftButtonFlag : BroadcasterHelpers::rightButtonFlag;
        entry.delay = 60;
        c->addMouseListener(entry);
    }

    // Fills the cache now, so a menu opened before the first message already shows the function's
    // answers.
    refreshItemStates();
}

ScriptBroadcaster::ContextMenuListener::~ContextMenuListener()
{
    // Both sides are weak: either the broadcaster or single components may have been deleted
    // before this source, and then there is nothing to unregister.
    if (auto* b = broadcaster.get())
        for (auto& c : components)
            if (auto* sc = c.get())
                sc->removeMouseListener(b);
}

void ScriptBroadcaster::ContextMenuListener::attach(ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& stateFunction,
                                                    const juce::var& itemList, const juce::var& metadata, const juce::var& useLeftClick)
{
    if (b.getNumArguments() != 2)
    {
        reportScriptError("If you want to attach a broadcaster to context menu events, it needs to parameters (component, menuItemIndex)");
        return;
    }

    juce::StringArray entries;

    // A plain string makes a menu with one entry, an array gives one entry per element converted
    // to text, and other values leave the menu empty.
    if (itemList.isString())
        entries.add(itemList.toString());
    else if (auto* a = itemList.getArray())
        for (auto& e : *a)
            entries.add(e.toString());

    b.setEnableQueue(true);
    b.addSource(std::make_shared<ContextMenuListener>(&b, componentIds, stateFunction, entries, metadata, (bool) useLeftClick));
}

juce::Identifier ScriptBroadcaster::ContextMenuListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ContextMenu");
    return id;
}

void ScriptBroadcaster::ContextMenuListener::refreshItemStates()
{
    // The new state is built in a local object because the script function may take long; readers
    // go on using the old state meanwhile.
    State s;
    s.active.insertMultiple(0, false, numItems);
    s.enabled.insertMultiple(0, false, numItems);
    s.texts.ensureStorageAllocated(numItems);

    for (int i = 0; i < numItems; ++i)
    {
        auto ask = [this, i](const char* stateName) {
            juce::var args[2] = { juce::var(stateName), juce::var(i) };
            juce::var result;

            // If the function can't be called, result stays void: the entry then reads as
            // unticked, disabled and without text.
            if (stateFunction.canBeCalled())
                stateFunction.callSync(args, 2, &result);

            return result;
        };

        s.active.set(i, (bool) ask("active"));
        s.enabled.set(i, (bool) ask("enabled"));
        const auto text = ask("text");
        // An undefined value would turn into the word "undefined" as text, so a missing answer
        // becomes an empty string here.
        s.texts.add(text.isVoid() || text.isUndefined() ? juce::String() : text.toString());
    }

    // The lock covers the swap alone. It is declared after s and therefore released first, so the
    // old arrays are freed outside it.
    const juce::SpinLock::ScopedLockType sl(stateLock);
    std::swap(state, s);
}

juce::var ScriptBroadcaster::ContextMenuListener::getText(int index) const
{
    const juce::SpinLock::ScopedLockType sl(stateLock);
    return state.texts[index];
}

bool ScriptBroadcaster::ContextMenuListener::isEnabled(int index) const
{
    const juce::SpinLock::ScopedLockType sl(stateLock);
    // An index outside the array gives false, the default value of juce::Array; the same holds for
    // isTicked, and getText returns an empty string.
    return state.enabled[index];
}

bool ScriptBroadcaster::ContextMenuListener::isTicked(int index) const
{
    const juce::SpinLock::ScopedLockType sl(stateLock);
    return state.active[index];
}
} // namespace mivo::ScriptingObjects
