/*
 * Loads, saves, steps through and compares user presets and tells listeners about it. A load lets
 * the listeners change the tree, parks it as the pending preset and hands applyPendingPreset to
 * the engine, which restores the parts in a fixed order and then posts the notification. An
 * undoable load wraps the same path in an action that calls it again with undo switched off.
 * Separate locks guard the listeners, the current file and the pending tree, while two counters
 * keep a state comparison and a restore apart.
 */
#include "controller/presets/UserPresetHandler.h"

#include "controller/services/ControllerServices.h"
#include "presets/UserPresetIO.h"
#include "toolkit/identifiers/EngineIdentifiers.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <atomic>
#include <map>
#include <thread>

namespace mivo
{
namespace
{
const juce::Identifier processorId = IdentifierTable::get("Processor");

// These ids are restored by name. Any other id belongs to the AdditionalStates pass, so an id that
// has its own step but is missing here would be handled twice.
bool isCoreStateId(const juce::Identifier& id)
{
    return id == UserPresetStateIds::MidiAutomation || id == UserPresetStateIds::MPEData
        || id == UserPresetStateIds::CustomJSON || id == UserPresetStateIds::Modules;
}

// One value per thread to compare with: the message manager's address on the message thread, the
// thread id elsewhere. Asking does not create a message manager.
void* getThreadMarker()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread())
            return mm;

    return juce::Thread::getCurrentThreadId();
}
} // namespace

UserPresetHandler::UserPresetHandler(EngineAccess* access)
    : engine(access), lastLoadTime(juce::Time::getMillisecondCounter())
{
}

UserPresetHandler::~UserPresetHandler()
{
    // Cleared here, not only in the base: delayed saves and posted notifications hold weak
    // references and must see this handler gone before its members are.
    masterReference.clear();
    // It refers back to this handler, so it is destroyed while the handler's other members still
    // exist.
    customStateManager.reset();
}

// Listeners ------------------------------------------------------------------------------

void UserPresetHandler::addListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);
    listeners.add(l);
}

void UserPresetHandler::removeListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);

    // Walks backwards, so a removal does not shift the entries still to be visited.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l)
            listeners.remove(i);
}

// Returns a copy of the weak references, so callers walk it without the lock. Dead listeners are
// not filtered out: each reference must be checked for null before use.
juce::Array<juce::WeakReference<UserPresetHandler::Listener>> UserPresetHandler::getLiveListeners() const
{
    const juce::ScopedLock sl(listenerLock);
    return listeners;
}

void UserPresetHandler::postToListeners(std::function<void(UserPresetHandler&)> f)
{
    juce::WeakReference<UserPresetContext> weak(this);

    // The function runs later on the message thread. The weak reference drops the call when the
    // handler was deleted in between.
    juce::MessageManager::callAsync([weak, f]()
    {
        if (auto* c = weak.get())
            f(*static_cast<UserPresetHandler*>(c));
    });
}

void UserPresetHandler::notifyPresetLoaded()
{
    postToListeners([](UserPresetHandler& h) { h.sendPresetLoadedSynchronously(); });
}

void UserPresetHandler::notifyPresetListChanged()
{
    postToListeners([](UserPresetHandler& h)
    {
        h.callListenersLocked([](Listener& l) { l.presetListUpdated(); });
    });
}

void UserPresetHandler::sendPresetLoadedSynchronously()
{
    // Read once before the walk, so every listener hears of the same file even if one of them
    // changes the current preset.
    const auto f = getCurrentPresetFile();
    callListenersLocked([f](Listener& l) { l.presetChanged(f); });
}

void UserPresetHandler::callListenersLocked(const std::function<void(Listener&)>& f)
{
    // The lock stays held during the calls, so another thread cannot finish removing a listener
    // while it is being called. It is re-entrant, which lets a listener add or remove on the
    // calling thread.
    const juce::ScopedLock sl(listenerLock);

    // A listener may add or remove listeners from inside the call: walk a copy and skip the
    // ones removed meanwhile, so removing one never makes its neighbour miss the call.
    const auto snapshot = listeners;

    for (auto& w : snapshot)
    {
        auto* l = w.get();

        if (l == nullptr)
            continue;

        bool stillListed = false;

        for (auto& current : listeners)
            stillListed |= current.get() == l;

        if (stillListed)
            f(*l);
    }
}

void UserPresetHandler::sendPresetSavedSynchronously()
{
    const auto f = getCurrentPresetFile();

    for (auto& w : getLiveListeners())
        if (auto* l = w.get())
            l->presetSaved(f);
}

void UserPresetHandler::sendPresetSaved(const juce::File& presetFile)
{
    for (auto& w : getLiveListeners())
        if (auto* l = w.get())
            l->presetSaved(presetFile);
}

// State managers ----------------------------------------------------------------------------

void UserPresetHandler::addStateManager(UserPresetStateManager* m)
{
    for (auto& w : stateManagers)
        if (w.get() == m)
            return;

    stateManagers.add(m);
}

void UserPresetHandler::removeStateManager(UserPresetStateManager* m)
{
    for (int i = stateManagers.size(); --i >= 0;)
        if (stateManagers[i].get() == m)
            stateManagers.remove(i);
}

// Serves both directions: a save appends the exported state of each matching manager to the
// preset, a restore hands each one its child. AdditionalStates stands for a group, every manager
// whose id is not a core id; any other id selects exact matches only.
bool UserPresetHandler::handleStateManagers(bool save, juce::ValueTree& preset, const juce::Identifier& stateId)
{
    for (int i = stateManagers.size(); --i >= 0;)
        if (stateManagers[i].get() == nullptr)
            stateManagers.remove(i);

    const bool additional = stateId == UserPresetStateIds::AdditionalStates;

    // A restore announces itself and waits for a comparison that runs (it holds the tree lock,
    // which a restorer may hold too, but then no comparison can be running).
    struct ScopedRestore
    {
        ScopedRestore(UserPresetHandler& h, bool active) : handler(active ? &h : nullptr)
        {
            if (handler == nullptr)
                return;

            // Raise the own counter first, then look at the other one. A comparison does the same
            // with the counters swapped, so when both start together at least one sees the other:
            // the restore waits or the comparison gives way.
            handler->statesBeingRestored.fetch_add(1);

            while (handler->statesBeingCompared.load() != 0)
                std::this_thread::yield();
        }

        ~ScopedRestore()
        {
            if (handler != nullptr)
                handler->statesBeingRestored.fetch_sub(1);
        }

        UserPresetHandler* handler;
    } restoring(*this, ! save);

    for (auto& w : stateManagers)
    {
        auto* m = w.get();

        if (m == nullptr)
            continue;

        const auto id = m->getStateId();

        if (!(additional ? !isCoreStateId(id) : id == stateId))
            continue;

        if (save)
        {
            auto child = m->exportAsValueTree();

            if (child.isValid())
                preset.appendChild(child, nullptr);
        }
        else
        {
            // A manager the preset does not mention is reset, otherwise it would keep the state of
            // the preset loaded before.
            auto child = preset.getChildWithName(id);

            if (child.isValid())
                m->restoreFromValueTree(child);
            else
                m->resetState();
        }
    }

    return true;
}

// Loading --------------------------------------------------------------------------------------

void UserPresetHandler::adjustPresetBeforeLoad(juce::ValueTree& preset)
{
    // The listeners form a chain: each gets the tree the one before it returned, so their order in
    // the list matters.
    const auto current = getCurrentPresetFile();

    for (auto& w : getLiveListeners())
        if (auto* l = w.get())
            preset = l->prePresetLoad(preset, current);
}

void UserPresetHandler::loadUserPresetTree(const juce::ValueTree& preset, bool useUndoManager)
{
    // The action loads through this method again with useUndoManager false, which ends the
    // recursion. Without an undo manager the load goes on below as a plain one.
    if (useUndoManager && undoablePresetLoads && engine != nullptr)
    {
        if (auto* um = engine->getUndoManager())
        {
            um->perform(new UndoableUserPresetLoad(*this, preset, {}));
            return;
        }
    }

    juce::ValueTree adjusted(preset);
    adjustPresetBeforeLoad(adjusted);

    {
        // Only the newest tree is kept. If two loads arrive before the engine runs the first
        // callback, both callbacks apply the second tree.
        const juce::ScopedLock sl(presetLock);
        presetToLoad = adjusted;
    }

    // The engine may run the callback later and on another thread, so it must not rely on the
    // handler still being there.
    juce::WeakReference<UserPresetContext> weak(this);
    auto apply = [weak]()
    {
        if (auto* c = weak.get())
            static_cast<UserPresetHandler*>(c)->applyPendingPreset();
    };

    if (engine != nullptr)
        engine->killVoicesAndCall(apply);
    else
        apply();
}

// Runs the restore steps in a fixed order on whatever thread the engine calls from. The thread
// marker and the preload skip are scope objects, so they are undone on every way out.
void UserPresetHandler::applyPendingPreset()
{
    struct ScopedLoadingThread
    {
        // The previous marker is put back at the end, so a load nested in another one leaves the
        // outer load still marked.
        explicit ScopedLoadingThread(std::atomic<void*>& t) : target(t), previous(t.exchange(getThreadMarker())) {}
        ~ScopedLoadingThread() { target.store(previous); }
        std::atomic<void*>& target;
        void* previous;
    } scope(loadingThread);

    lastLoadTime = juce::Time::getMillisecondCounter();

    // Shared, not copied: every step only reads the preset. The module states copy the parts
    // they change, the MPE data the state it applies later.
    juce::ValueTree preset;
    {
        const juce::ScopedLock sl(presetLock);
        preset = presetToLoad;
    }

    // Leaves before preloading is suspended; nothing is restored and no listener is notified.
    if (!preset.isValid())
        return;

    struct ScopedPreloadSkip
    {
        explicit ScopedPreloadSkip(EngineAccess* e) : engine(e) { if (engine != nullptr) engine->setShouldSkipPreloading(true); }

        // Also when a restore throws: samplers must not stay without preloads.
        ~ScopedPreloadSkip()
        {
            if (engine != nullptr)
            {
                engine->setShouldSkipPreloading(false);
                engine->preloadEverything();
            }
        }

        EngineAccess* engine;
    };

    // Held by pointer so that preloading can be switched on again at a chosen point below, rather
    // than at the end of the scope.
    std::unique_ptr<ScopedPreloadSkip> preloadSkip = std::make_unique<ScopedPreloadSkip>(engine);
    // Asked once, so the two macro steps are either both run or both left out. The macros load
    // before the module and interface states, their values after the MIDI automation and MPE data.
    const bool withMacros = engine != nullptr && engine->areMacrosInUserPresets();

    if (withMacros)
        engine->loadMacrosFromPreset(preset);

    // With an engine that has no interface, the module states and the control values are skipped,
    // while the steps after this block still run. Without an engine the block runs too.
    if (engine == nullptr || engine->hasInterfaceProcessor())
    {
        try
        {
            // A string thrown here also skips the custom data or interface content below, but not
            // the steps after the catch.
            restoreStateManagers(preset, UserPresetStateIds::Modules);

            // The custom data model replaces the interface content: a preset restores one or the
            // other, not both.
            if (customStateManager != nullptr)
            {
                restoreStateManagers(preset, UserPresetStateIds::CustomJSON);
            }
            else if (engine != nullptr)
            {
                // The content is the child whose Processor property holds the interface's id.
                // Without such a child the control values stay as they are.
                auto content = preset.getChildWithProperty(processorId, engine->getInterfaceProcessorId());

                if (content.isValid())
                    engine->restoreInterfaceContent(content);
            }
        }
        catch (const juce::String& error)
        {
            // The rest of the preset still loads, but the failure must be visible.
            logMessage("The preset was only partly loaded: " + error);
        }
    }

    restoreStateManagers(preset, UserPresetStateIds::MidiAutomation);
    restoreStateManagers(preset, UserPresetStateIds::MPEData);

    if (withMacros)
        engine->loadMacroValuesFromPreset(preset);

    restoreStateManagers(preset, UserPresetStateIds::AdditionalStates);

    notifyPresetLoaded();
    // Preloading starts only now, when all states are in place, so the samplers load once for the
    // final state and not for each step.
    preloadSkip.reset();
}

bool UserPresetHandler::isLoadingPresetOnThisThread() const noexcept
{
    // True only when asked from the thread that is applying the preset; a question from another
    // thread gets false even during a load.
    return loadingThread.load() == getThreadMarker();
}

double UserPresetHandler::getSecondsSinceLastPresetLoad() const
{
    // Counts from the construction of the handler until the first preset is applied.
    return (double)(juce::Time::getMillisecondCounter() - lastLoadTime.load()) / 1000.0;
}

// Files ----------------------------------------------------------------------------------------

bool UserPresetHandler::loadPresetFile(const juce::File& file)
{
    // A file that cannot be read or turned into a tree answers false and leaves the state alone.
    // True means the load was handed on, not that it is finished, and the current preset file is
    // not set here.
    auto xml = UserPresetIO::readPresetXml(file);

    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml(*xml);

    if (!tree.isValid())
        return false;

    loadUserPresetTree(tree, true);
    return true;
}

juce::File UserPresetHandler::stepPreset(bool forward, bool stayInFolder)
{
    const auto root = engine != nullptr ? engine->getUserPresetRoot() : juce::File();
    auto candidates = root.isDirectory() ? UserPresetIO::getAllPresetFiles(root, this) : juce::Array<juce::File>();
    const auto current = getCurrentPresetFile();

    juce::File target;

    // Without an existing current file both directions start at the first preset. An empty list
    // gives an empty target, which also clears the current file below.
    if (!current.existsAsFile())
    {
        target = candidates.isEmpty() ? juce::File() : candidates.getFirst();
    }
    else
    {
        if (stayInFolder)
            candidates = UserPresetIO::listFolder(current.getParentDirectory(), false, false, this);

        // Nothing to step to: keep the current file.
        if (candidates.isEmpty())
            return {};

        // Alone in its folder a preset steps onto itself: a changed one comes back as saved.
        const int n = candidates.size();
        const int i = candidates.indexOf(current);

        // Both directions wrap around. With four presets, forward from index 3 gives 4 % 4 = 0,
        // and backward from index 0 gives 3.
        if (forward)
            target = candidates[(i + 1) % n];
        else
            target = candidates[i <= 0 ? n - 1 : i - 1]; // absent steps back to the last, as forward starts at the first
    }

    // Set before the load, because prePresetLoad and presetChanged are given the current file and
    // should hear of the new one.
    setCurrentPresetFile(target);

    if (target != juce::File())
        loadPresetFile(target);

    return target;
}

// An empty name means the current file itself. Otherwise the preset goes next to the current one,
// or into the user-preset root when that folder does not exist. The caller takes an empty file as
// having no target.
juce::File UserPresetHandler::getSaveTarget(const juce::String& name) const
{
    const auto current = getCurrentPresetFile();

    if (name.isEmpty())
        return current;

    auto folder = current != juce::File() ? current.getParentDirectory() : juce::File();

    if (!folder.isDirectory() && engine != nullptr)
        folder = engine->getUserPresetRoot();

    if (folder == juce::File())
        return {};

    return UserPresetIO::getPresetFileForName(folder, name);
}

void UserPresetHandler::saveCurrentPreset(const juce::String& name, std::function<void(const juce::Result&)> onDone)
{
    const auto target = getSaveTarget(name);

    if (target == juce::File())
    {
        // The name is checked again only to find a reason for the message; when the check finds
        // none, the message stays without one.
        const auto why = UserPresetIO::checkName(name);
        auto r = juce::Result::fail(name.isEmpty() ? "There is no current preset to save"
                                                   : "Invalid preset name: " + name
                                                         + (why.failed() ? " (" + why.getErrorMessage() + ")" : juce::String()));
        logMessage(r.getErrorMessage());

        if (onDone)
            onDone(r);

        return;
    }

    // The file layer makes the target current only after it was written.
    UserPresetIO::saveUserPreset(*this, target, true, [this, onDone, weak = juce::WeakReference<UserPresetContext>(this)](const juce::Result& r)
    {
        // The answer may come after the handler is gone, so its members are touched only while the
        // weak reference holds. The caller's function is called either way.
        if (r.failed() && weak != nullptr)
            logMessage(r.getErrorMessage());

        if (onDone)
            onDone(r);
    });
}

void UserPresetHandler::saveCurrentPresetLater(const juce::String& name)
{
    DelayedFunctionCaller::callIfAlive<UserPresetContext>(this, [name](UserPresetContext& c)
    {
        // The target is worked out when the delayed call runs, so a preset chosen in the meantime
        // decides the folder, or the file itself when the name is empty.
        static_cast<UserPresetHandler&>(c).saveCurrentPreset(name);
    }, 300);
}

void UserPresetHandler::setTagList(const juce::StringArray& tags)
{
    const juce::ScopedLock sl(fileLock);
    tagList = tags;
}

juce::StringArray UserPresetHandler::getTagList() const
{
    const juce::ScopedLock sl(fileLock);
    return tagList;
}

// Custom data model and undo ---------------------------------------------------------------------

void UserPresetHandler::setUseCustomDataModel(bool shouldPersist)
{
    // Once the manager exists, applyPendingPreset restores custom data in place of the interface
    // content. A further call keeps the manager and changes only the persistence flag.
    if (customStateManager == nullptr)
        customStateManager = std::make_unique<CustomStateManager>(*this);

    persistentCustomState = shouldPersist;
}

UserPresetHandler::CustomStateManager::CustomStateManager(UserPresetHandler& h) : handler(h)
{
    // Registers itself like any other manager, so saving and restoring reach it through
    // handleStateManagers.
    handler.addStateManager(this);
}

juce::Identifier UserPresetHandler::CustomStateManager::getStateId() const
{
    return UserPresetStateIds::CustomJSON;
}

juce::ValueTree UserPresetHandler::CustomStateManager::exportAsValueTree() const
{
    // The first listener that returns an object supplies the whole state. If none does, an empty
    // but valid tree is returned, so the saved preset still has the child and a restore does not
    // count it as missing.
    for (auto& w : handler.getLiveListeners())
    {
        if (auto* l = w.get())
        {
            auto state = l->saveCustomValue("Unused");

            // The script form keeps lists and numbers through a preset file.
            if (state.isObject())
                return ValueTreeConverters::convertVarToValueTree(state, UserPresetStateIds::CustomJSON);
        }
    }

    return juce::ValueTree(UserPresetStateIds::CustomJSON);
}

void UserPresetHandler::CustomStateManager::restoreFromValueTree(const juce::ValueTree& state)
{
    auto value = ValueTreeConverters::convertValueTreeToDynamicObject(state);

    if (!(value.isObject() || value.isArray()))
        return;

    // Unlike the export, which stops at one listener, a restore gives the value to all of them.
    for (auto& w : handler.getLiveListeners())
        if (auto* l = w.get())
            l->loadCustomValue(value);
}

UserPresetHandler::UndoableUserPresetLoad::UndoableUserPresetLoad(UserPresetHandler& h, const juce::ValueTree& n,
                                                                  const juce::ValueTree& o)
    : oldPreset(o), newPreset(n), handler(&h)
{
    // The action is built before the load is performed, so this captures the state to go back to.
    // A valid tree passed in is kept, which createCoalescedAction relies on.
    if (!oldPreset.isValid())
        oldPreset = UserPresetIO::createPresetData(h);
}

bool UserPresetHandler::UndoableUserPresetLoad::perform()
{
    if (auto* c = handler.get())
        static_cast<UserPresetHandler*>(c)->loadUserPresetTree(newPreset, false);

    return true;
}

bool UserPresetHandler::UndoableUserPresetLoad::undo()
{
    // Without an interface there was no state to capture: nothing to go back to.
    if (auto* c = handler.get())
        if (oldPreset.isValid())
            static_cast<UserPresetHandler*>(c)->loadUserPresetTree(oldPreset, false);

    // A false would make the undo manager clear its history, so the step counts as undone even
    // when the handler is gone or no old state exists.
    return true;
}

juce::UndoableAction* UserPresetHandler::UndoableUserPresetLoad::createCoalescedAction(juce::UndoableAction* next)
{
    // Joins two loads into one step: A to B followed by B to C becomes A to C, with the old state
    // of this action and the new preset of the next.
    if (auto* n = dynamic_cast<UndoableUserPresetLoad*>(next))
        if (auto* c = handler.get())
            return new UndoableUserPresetLoad(*static_cast<UserPresetHandler*>(c), n->newPreset, oldPreset);

    return nullptr;
}

// UserPresetContext ------------------------------------------------------------------------------

bool UserPresetHandler::hasInterfaceProcessor() const { return engine != nullptr && engine->hasInterfaceProcessor(); }
// Without an engine the forwards here answer false or something empty, so callers need no check of
// their own.
juce::String UserPresetHandler::getInterfaceProcessorId() const { return engine != nullptr ? engine->getInterfaceProcessorId() : juce::String(); }
juce::ValueTree UserPresetHandler::exportInterfaceContent() { return engine != nullptr ? engine->exportInterfaceContent() : juce::ValueTree(); }

void UserPresetHandler::exportStateManagers(juce::ValueTree& preset, const juce::Identifier& stateId)
{
    storeStateManagers(preset, stateId);
}

bool UserPresetHandler::hasFrontendMacros() const { return engine != nullptr && engine->hasFrontendMacros(); }
juce::ValueTree UserPresetHandler::exportMacroControls() { return engine != nullptr ? engine->exportMacroControls() : juce::ValueTree(); }
bool UserPresetHandler::areExpansionsEnabled() const { return engine != nullptr && engine->areExpansionsEnabled(); }

juce::Array<UserPresetContext::ExpansionInfo> UserPresetHandler::getLoadedExpansions() const
{
    return engine != nullptr ? engine->getLoadedExpansions() : juce::Array<ExpansionInfo>();
}

juce::File UserPresetHandler::getCurrentPresetFile() const
{
    const juce::ScopedLock sl(fileLock);
    return currentPresetFile;
}

namespace
{
/** The children of a preset as one text: what a comparison of two states looks at. */
juce::String stateTextOf(const juce::ValueTree& preset)
{
    juce::String text;
    // Both sides of a comparison are written in this one format, so the texts differ only when the
    // trees do. The order of the children counts; properties on the root itself do not.
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    for (const auto& child : preset)
        if (auto xml = child.createXml())
            text << xml->toString(format) << "\n";

    return text;
}
} // namespace

bool UserPresetHandler::isCurrentPresetChanged()
{
    // The tree is held first, then the comparison announced: a restore that runs meanwhile makes
    // it give way (false, as while a preset is applied), one that starts waits for its end.
    bool changed = false;

    auto compare = [this, &changed] {
        // Announced before the check. The other way round a restore could begin between the two
        // steps without either side noticing.
        statesBeingCompared.fetch_add(1);

        if (statesBeingRestored.load() == 0)
            changed = compareWithCurrentFile();

        statesBeingCompared.fetch_sub(1);
    };

    // The function writes to a local variable, so it has to finish before callWithTreeHeld
    // returns.
    if (engine != nullptr)
        engine->callWithTreeHeld(compare);
    else
        compare();

    return changed;
}

bool UserPresetHandler::compareWithCurrentFile()
{
    const auto file = getCurrentPresetFile();

    // While a preset is being applied, or without a file on disk, there is nothing to compare with
    // and the preset counts as unchanged.
    if (isCurrentlyLoadingPreset() || !file.existsAsFile())
        return false;

    // Taken before the file is read, so a write that happens during the read shows up as a
    // difference at the next question.
    const auto time = file.getLastModificationTime();
    const auto size = file.getSize();

    // The text of the file is kept and read again only when the path, time or size differs, since
    // the question may be asked often.
    if (file != comparedFile || time != comparedFileTime || size != comparedFileSize)
    {
        auto xml = UserPresetIO::readPresetXml(file);
        // An unreadable file leaves an empty text, so a current state with any children counts as
        // changed.
        comparedState = xml != nullptr ? stateTextOf(juce::ValueTree::fromXml(*xml)) : juce::String();
        comparedFile = file;
        comparedFileTime = time;
        comparedFileSize = size;
    }

    // The current state is exported anew for each question. An invalid export counts as unchanged.
    const auto now = UserPresetIO::createPresetData(*this);
    return now.isValid() && stateTextOf(now) != comparedState;
}

// The list of save flows is guarded by the listener lock: a script asks for a flow from its
// own thread while browsers come and go on the message thread.

void UserPresetHandler::addSaveFlow(SaveFlow* flow)
{
    const juce::ScopedLock sl(listenerLock);
    // Removed before it is added, so a flow is listed once and adding it again moves it to the
    // end, where startSaveFlow asks first.
    saveFlows.removeAllInstancesOf(flow);
    saveFlows.add(flow);
}

void UserPresetHandler::removeSaveFlow(SaveFlow* flow)
{
    const juce::ScopedLock sl(listenerLock);
    saveFlows.removeAllInstancesOf(flow);
}

bool UserPresetHandler::startSaveFlow()
{
    // The flows are components, asked on the message thread only. From another thread (a
    // script's callback) the request goes there, and the answer is whether there is one to ask.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
    {
        {
            const juce::ScopedLock sl(listenerLock);

            if (saveFlows.isEmpty())
                return false;
        }

        // The flows are asked later, so true tells the calling thread that the list was not empty,
        // not that a flow accepted.
        postToListeners([](UserPresetHandler& h) { h.startSaveFlow(); });
        return true;
    }

    juce::Array<juce::WeakReference<SaveFlow>> flows;

    {
        const juce::ScopedLock sl(listenerLock);
        saveFlows.removeAllInstancesOf(nullptr);
        // Copied so that the flows are called without the lock and may add or remove themselves
        // while they run.
        flows = saveFlows;
    }

    // The latest flow is asked first, and the walk stops at the first that accepts. With A, B and
    // C added in that order, C is asked, then B, then A.
    for (int i = flows.size(); --i >= 0;)
        if (auto* flow = flows[i].get(); flow != nullptr && flow->startSaveFlow())
            return true;

    return false;
}

void UserPresetHandler::setCurrentPresetFile(const juce::File& f)
{
    const juce::ScopedLock sl(fileLock);
    currentPresetFile = f;
}

void UserPresetHandler::logMessage(const juce::String& text)
{
    if (engine != nullptr)
    {
        engine->logMessage(text);
        return;
    }

    DBG(text);
    // DBG expands to nothing in release builds, which would leave the parameter unused.
    juce::ignoreUnused(text);
}

void UserPresetHandler::askOkCancel(const juce::String& title, const juce::String& text, int boxType,
                                    std::function<void(bool)> onAnswer)
{
    // Without an engine there is nobody to ask, so the question is answered at once as cancelled.
    if (engine != nullptr)
        engine->askOkCancel(title, text, boxType, std::move(onAnswer));
    else if (onAnswer)
        onAnswer(false);
}
// Default preset ----------------------------------------------------------------------------

void UserPresetHandler::resetStateManagers(const juce::Identifier& stateId)
{
    // Compares exact ids only; unlike in handleStateManagers, AdditionalStates does not stand for
    // a group here.
    for (auto& w : stateManagers)
        if (auto* m = w.get(); m != nullptr && m->getStateId() == stateId)
            m->resetState();
}

namespace
{
// Every host parameter of every instance asks for these: the names are pooled once.
const juce::Identifier& presetIdKey()
{
    static const juce::Identifier id("id");
    return id;
}

const juce::Identifier& presetValueKey()
{
    static const juce::Identifier id("value");
    return id;
}
} // namespace

// Maps control ids to their entries in the default preset, so a lookup does not scan the tree. New
// trees and changes only mark the map stale, and the next find rebuilds it.
struct UserPresetHandler::DefaultPresetManager::Index : private juce::ValueTree::Listener
{
    ~Index() override { watched.removeListener(this); }

    void watch(const juce::ValueTree& preset)
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        // Detached before the assignment, because assigning to a tree that has listeners reports a
        // redirect to them.
        watched.removeListener(this);
        watched = preset;
        watched.addListener(this);
        stale = true;
    }

    /** The first entry of the id (as a scan from the top finds it); void when there is none. */
    juce::var find(const juce::String& controlId)
    {
        const juce::SpinLock::ScopedLockType sl(lock);

        // The flag is cleared before the rebuild, not after it, so a change that arrives meanwhile
        // sets it again and the next question rebuilds once more.
        if (stale.exchange(false))
            rebuild();

        const auto found = entries.find(controlId);
        return found != entries.end() ? found->second[presetValueKey()] : juce::var();
    }

private:
    void rebuild()
    {
        entries.clear();

        // The control entries are looked for in the first child only; a preset without children
        // gives an empty map.
        if (watched.getNumChildren() == 0)
            return;

        // emplace keeps what is already there: of two entries "Volume" with 0.5 and 0.8, the first
        // stays and find gives 0.5.
        for (const auto& c : watched.getChild(0))
            entries.emplace(c[presetIdKey()].toString(), c);
    }

    // Listeners hear of changes on the thread that makes them, without a lock; the next
    // question rebuilds.
    void markStale() { stale.store(true); }

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        // Other properties need no rebuild: the map holds trees that share their data with the
        // preset, so find reads a changed value directly.
        if (property == presetIdKey())
            markStale();
    }

    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override { markStale(); }
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override { markStale(); }
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override { markStale(); }
    void valueTreeRedirected(juce::ValueTree&) override { markStale(); }

    juce::SpinLock lock;
    juce::ValueTree watched;
    std::map<juce::String, juce::ValueTree> entries;
    std::atomic<bool> stale { true };
};

UserPresetHandler::DefaultPresetManager::DefaultPresetManager(UserPresetHandler& h) : handler(h), index(std::make_unique<Index>()) {}

// Defined here because destroying the index needs its complete type, which only this file has.
UserPresetHandler::DefaultPresetManager::~DefaultPresetManager() = default;

void UserPresetHandler::DefaultPresetManager::initialise(const juce::ValueTree& defaultState)
{
    // An engine without a default preset name switches the feature off: the state is neither
    // stored nor loaded.
    if (handler.engine == nullptr || handler.engine->getDefaultUserPresetName().isEmpty())
        return;

    // An invalid state keeps the default set before, which is then loaded again below.
    if (defaultState.isValid())
    {
        defaultPreset = defaultState;
        index->watch(defaultPreset);
    }

    // Loaded without the undo manager, so going to the default adds no undo step.
    if (defaultPreset.isValid())
        handler.loadUserPresetTree(defaultPreset, false);
}

void UserPresetHandler::DefaultPresetManager::restoreDefault()
{
    if (defaultPreset.isValid())
        handler.loadUserPresetTree(defaultPreset, false);
}

juce::var UserPresetHandler::DefaultPresetManager::getDefaultControlValue(const juce::String& controlId) const
{
    return index->find(controlId);
}

juce::var UserPresetHandler::DefaultPresetManager::getDefaultControlValue(int controlIndex) const
{
    if (handler.engine == nullptr)
        return {};

    // The index only leads to a name, and the lookup goes by name. An index without a control
    // gives an empty name and so a void value.
    const auto name = handler.engine->getInterfaceControlName(controlIndex);
    return name.isNotEmpty() ? getDefaultControlValue(name) : juce::var();
}

void UserPresetHandler::setDefaultPresetState(const juce::ValueTree& defaultState)
{
    // The manager is kept between calls, so a default set earlier survives a call with an invalid
    // state.
    if (defaultPresetManager == nullptr)
        defaultPresetManager = std::make_unique<DefaultPresetManager>(*this);

    defaultPresetManager->initialise(defaultState);
}

bool UserPresetHandler::getDefaultValueForControl(int controlIndex, float& value) const
{
    // The value is left untouched when this answers false. True means only that a default preset
    // exists, so an index without a control also answers true, with 0.
    if (defaultPresetManager == nullptr || ! defaultPresetManager->getDefaultPreset().isValid())
        return false;

    // A control the default preset does not list counts as 0.
    value = (float) defaultPresetManager->getDefaultControlValue(controlIndex);
    return true;
}
} // namespace mivo
