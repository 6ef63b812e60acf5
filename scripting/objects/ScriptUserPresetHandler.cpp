/*
 * Connects an interface script to preset loading and saving: script functions are kept as callback
 * holders, and the controller's hooks call them when a preset is loaded, changed or saved. Setters
 * swap the holders under callbackLock. The hooks that need an answer copy a holder under that
 * lock, release it, then call the copy under the engine's script lock. A second group of methods
 * works on automation slots and needs a fixed order: enable the custom data model, set the slot
 * list, then attach callbacks by id. The rest convert component and slot values to and from script
 * values, or report on the setup.
 */
#include "scripting/objects/ScriptUserPresetHandler.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/presets/UserPresetHandler.h"
#include "controller/ProductInfo.h"
#include "modules/core/Processor.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "toolkit/valuetree/ValueTreeConverters.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "scripting/objects/AutomationValueUndoAction.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/UserPresetScriptData.h"
#include "toolkit/text/VersionTriple.h"

#include <algorithm>

namespace mivo::ScriptingObjects
{
namespace
{
// The interpreter's notification constants.
constexpr int syncNotification = 911;
constexpr int asyncNotification = 912;

const juce::String rule = "| ========================================================== |";

// Gives runTest a text form for comparing two saved values. Comparing the vars directly would not
// do, since == on two vars that hold objects compares the object pointers, not their properties.
juce::String toJson(const juce::var& v)
{
    return juce::JSON::toString(v, false, 15);
}

/** A copy of the holder to call with no lock held (the script may replace the holder), or null. */
std::unique_ptr<WeakCallbackHolder> copyIfCallable(juce::CriticalSection& lock, const std::unique_ptr<WeakCallbackHolder>& h)
{
    // The lock covers both the null test and the copying, so a setter on another thread can't
    // destroy the holder between the two. It is released on return, before the caller takes the
    // script lock.
    const juce::ScopedLock sl(lock);
    return h != nullptr && h->canBeCalled() ? std::make_unique<WeakCallbackHolder>(*h) : nullptr;
}
} // namespace

struct ScriptUserPresetHandler::Wrapper
{
    // The cast has no runtime check. It holds because the functions using it are registered by
    // this class's own constructor, so the object handed in is a ScriptUserPresetHandler.
    static ScriptUserPresetHandler& self(ApiClass* o) { return *static_cast<ScriptUserPresetHandler*>(o); }
};

//==============================================================================
ScriptUserPresetHandler::AttachedCallback::AttachedCallback(ScriptUserPresetHandler& parent, CustomAutomationData::Ptr slot,
                                                            const juce::var& f, bool synchronous)
    : automationSlot(slot)
{
    // The holder is made for two arguments, the slot's index and its value, which both branches
    // below pass on.
    auto holder = std::make_unique<WeakCallbackHolder>(parent.getScriptProcessor(), &parent, f, 2);
    holder->keepCallableAlive();

    if (synchronous)
    {
        // The holder must be stored before the listener is added, because the listener
        // dereferences syncCallback without a null test. The same order applies to asyncCallback
        // below.
        syncCallback = std::move(holder);
        automationSlot->valueBroadcaster.addListener(*this, [](AttachedCallback& c, juce::var* args) {
            c.syncCallback->callSync(args, 2);
        }, false);
    }
    else
    {
        asyncCallback = std::move(holder);
        automationSlot->asyncValueBroadcaster.addListener(*this, [](AttachedCallback& c, int index, float value) {
            c.asyncCallback->callLater({ index, (double) value });
        }, false);
    }
}

// Exactly one of the two holders was set by the constructor, and it tells which broadcaster to
// leave. The slot is still reachable here because automationSlot holds a reference to it, even if
// the controller has since dropped its list.
ScriptUserPresetHandler::AttachedCallback::~AttachedCallback()
{
    if (syncCallback != nullptr)
        automationSlot->valueBroadcaster.removeListener(*this);

    if (asyncCallback != nullptr)
        automationSlot->asyncValueBroadcaster.removeListener(*this);

    masterReference.clear();
}

//==============================================================================
ScriptUserPresetHandler::ScriptUserPresetHandler(ScriptEngineOwner* owner, MainController* controller)
    : ConstScriptingObject(owner, 0), mc(controller)
{
    using W = Wrapper;
    using juce::var;

    // The string is the name a script calls. This lambda ignores the object because isOldVersion
    // is static; the others reach theirs through Wrapper::self. Functions with nothing to return
    // give back undefined.
    addFunction1("isOldVersion", [](ApiClass*, var v) -> var { return isOldVersion(v.toString()); });
    addFunction0("isInternalPresetLoad", [](ApiClass* a) -> var { return W::self(a).isInternalPresetLoad(); });
    addFunction0("isCurrentlyLoadingPreset", [](ApiClass* a) -> var { return W::self(a).isCurrentlyLoadingPreset(); });
    addFunction0("isCurrentPresetChanged", [](ApiClass* a) -> var { return W::self(a).isCurrentPresetChanged(); });
    addFunction0("startSaveFlow", [](ApiClass* a) -> var { return W::self(a).startSaveFlow(); });
    addFunction1("setPostCallback", [](ApiClass* a, var f) -> var { W::self(a).setPostCallback(f); return var::undefined(); });
    addFunction1("setPostSaveCallback", [](ApiClass* a, var f) -> var { W::self(a).setPostSaveCallback(f); return var::undefined(); });
    addFunction1("setPreCallback", [](ApiClass* a, var f) -> var { W::self(a).setPreCallback(f); return var::undefined(); });
    addFunction2("setEnableUserPresetPreprocessing", [](ApiClass* a, var process, var unpack) -> var {
        W::self(a).setEnableUserPresetPreprocessing((bool) process, (bool) unpack);
        return var::undefined();
    });
    addFunction1("setCustomAutomation", [](ApiClass* a, var data) -> var { W::self(a).setCustomAutomation(data); return var::undefined(); });
    addFunction3("setUseCustomUserPresetModel", [](ApiClass* a, var load, var save, var persistent) -> var {
        W::self(a).setUseCustomUserPresetModel(load, save, (bool) persistent);
        return var::undefined();
    });
    addFunction3("attachAutomationCallback", [](ApiClass* a, var id, var f, var sync) -> var {
        W::self(a).attachAutomationCallback(id.toString(), f, sync);
        return var::undefined();
    });
    addFunction0("clearAttachedCallbacks", [](ApiClass* a) -> var { W::self(a).clearAttachedCallbacks(); return var::undefined(); });
    addFunction1("getAutomationIndex", [](ApiClass* a, var id) -> var { return W::self(a).getAutomationIndex(id.toString()); });
    addFunction2("setAutomationValue", [](ApiClass* a, var index, var value) -> var {
        return W::self(a).setAutomationValue((int) index, (float) value);
    });
    addFunction3("updateAutomationValues", [](ApiClass* a, var data, var send, var undo) -> var {
        W::self(a).updateAutomationValues(data, (bool) send, (bool) undo);
        return var::undefined();
    });
    addFunction1("updateSaveInPresetComponents", [](ApiClass* a, var v) -> var { W::self(a).updateSaveInPresetComponents(v); return var::undefined(); });
    addFunction0("updateConnectedComponentsFromModuleState", [](ApiClass* a) -> var {
        W::self(a).updateConnectedComponentsFromModuleState();
        return var::undefined();
    });
    addFunction1("setUseUndoForPresetLoading", [](ApiClass* a, var b) -> var { W::self(a).setUseUndoForPresetLoading((bool) b); return var::undefined(); });
    addFunction0("createObjectForSaveInPresetComponents", [](ApiClass* a) -> var { return W::self(a).createObjectForSaveInPresetComponents(); });
    addFunction0("createObjectForAutomationValues", [](ApiClass* a) -> var { return W::self(a).createObjectForAutomationValues(); });
    addFunction0("getSecondsSinceLastPresetLoad", [](ApiClass* a) -> var { return W::self(a).getSecondsSinceLastPresetLoad(); });
    // The returned report is dropped here, so a calling script gets undefined and the text shows
    // up on the console.
    addFunction0("runTest", [](ApiClass* a) -> var { W::self(a).runTest(); return var::undefined(); });

    if (mc != nullptr)
        getPresetHandler().addListener(this);
}

ScriptUserPresetHandler::~ScriptUserPresetHandler()
{
    // Attached callbacks go first: their destructors unregister from the slots, and their holders
    // were created with a pointer to this object. Leaving the preset handler's listener list comes
    // next, so the hooks stop before the callbacks they use are reset.
    clearAttachedCallbacks();

    if (mc != nullptr)
        getPresetHandler().removeListener(this);

    // From here on, weak references to this object read as null, while the members below still
    // exist.
    masterReference.clear();

    const juce::ScopedLock sl(callbackLock);
    preCallback.reset();
    postCallback.reset();
    postSaveCallback.reset();
    customLoadCallback.reset();
    customSaveCallback.reset();
}

//==============================================================================
UserPresetHandler& ScriptUserPresetHandler::getPresetHandler() const
{
    // Dereferences mc without a test, so a caller must have checked it first. A new method that
    // uses this needs the same check.
    return mc->getUserPresetHandler();
}

ScriptingApi::Content* ScriptUserPresetHandler::getContent() const
{
    // Null when the script processor has no scripting content. A dynamic_cast of a null pointer
    // also gives null, so callers need just one test on the result.
    if (auto* p = dynamic_cast<ProcessorWithScriptingContent*>(getScriptProcessor()))
        return p->getScriptingContent();

    return nullptr;
}

bool ScriptUserPresetHandler::isUsingCustomDataModel() const
{
    // True implies that mc is not null. getAutomationIndex and setAutomationValue rely on this and
    // use mc after this check alone.
    return mc != nullptr && getPresetHandler().isUsingCustomDataModel();
}

void ScriptUserPresetHandler::log(const juce::String& message) const
{
    if (mc != nullptr)
        mc->writeToConsole(message, 1);
}

// Makes a one-argument holder, or null for a value that can't be called. The setters store that
// null as it is, so passing something like undefined to setPreCallback removes the earlier
// callback.
std::unique_ptr<WeakCallbackHolder> ScriptUserPresetHandler::makeCallback(const juce::var& f, const juce::String& label)
{
    if (! WeakCallbackHolder::isCallable(f))
        return nullptr;

    auto h = std::make_unique<WeakCallbackHolder>(getScriptProcessor(), this, f, 1);
    h->keepCallableAlive();
    h->registerCallSource(this, label);
    return h;
}

DebugInformationBase* ScriptUserPresetHandler::getChild(int index)
{
    // Has to agree with getNumChildren, which reports two children: index 0 is the pre-load
    // callback and index 1 the post-load one.
    if (index != 0 && index != 1)
        return nullptr;

    // Made at display time: the callbacks change with every setter call.
    const juce::ScopedLock sl(callbackLock);
    auto& holder = index == 0 ? preCallback : postCallback;
    const auto label = index == 0 ? "preCallback" : "postCallback";
    // The array keeps a reference, so the raw pointer returned below stays valid until the same
    // index is asked for again. An unset callback still yields an entry, so the debugger gets a
    // child for both indexes.
    debugChildren[index] = holder != nullptr ? holder->createDebugObject(label) : new DebugInformation(DebugInformation::Constant);
    return debugChildren[index].get();
}

//==============================================================================
bool ScriptUserPresetHandler::isOldVersion(const juce::String& version)
{
    // The comparison is strict: with a product version of 2.1.0, "2.0.9" is old, while "2.1.0" and
    // "2.2.0" are not.
    return VersionNumber(version) < VersionNumber(ProductInfo::getVersion());
}

bool ScriptUserPresetHandler::isInternalPresetLoad() const
{
    return mc != nullptr && getPresetHandler().isInternalPresetLoad();
}

bool ScriptUserPresetHandler::isCurrentlyLoadingPreset() const
{
    return mc != nullptr && getPresetHandler().isLoadingPresetOnThisThread();
}

bool ScriptUserPresetHandler::isCurrentPresetChanged()
{
    return mc != nullptr && getPresetHandler().isCurrentPresetChanged();
}

bool ScriptUserPresetHandler::startSaveFlow()
{
    return mc != nullptr && getPresetHandler().startSaveFlow();
}

void ScriptUserPresetHandler::setPreCallback(const juce::var& f)
{
    // The holder is built before the lock is taken, which keeps the locked part down to the swap.
    // The old holder is destroyed inside the lock, so copyIfCallable can't be copying it at that
    // moment. The other two setters follow the same pattern.
    auto h = makeCallback(f, "preCallback");
    const juce::ScopedLock sl(callbackLock);
    preCallback = std::move(h);
}

void ScriptUserPresetHandler::setPostCallback(const juce::var& f)
{
    auto h = makeCallback(f, "postCallback");
    const juce::ScopedLock sl(callbackLock);
    postCallback = std::move(h);
}

void ScriptUserPresetHandler::setPostSaveCallback(const juce::var& f)
{
    auto h = makeCallback(f, "postSaveCallback");
    const juce::ScopedLock sl(callbackLock);
    postSaveCallback = std::move(h);
}

void ScriptUserPresetHandler::setEnableUserPresetPreprocessing(bool shouldProcess, bool shouldUnpackComplexData)
{
    // prePresetLoad reads both flags, and there the second one counts only while the first is on.
    // Neither has an effect on loading until a pre-callback is set.
    preprocessingEnabled = shouldProcess;
    expandPackedValues = shouldUnpackComplexData;
}

//==============================================================================
void ScriptUserPresetHandler::setCustomAutomation(const juce::var& automationData)
{
    auto* descriptions = automationData.getArray();

    if (descriptions == nullptr || mc == nullptr)
        return;

    CustomAutomationData::List slots;

    for (const auto& d : *descriptions)
    {
        // The size is read before the new slot is added, so it equals the slot's position in the
        // script's array: the first description gets index 0, the second 1.
        auto* slot = slots.add(new CustomAutomationData(slots, mc, slots.size(), d));

        // A slot that failed is logged but stays in the list. With three descriptions of which the
        // second fails, the third still has index 2, so indexes keep matching the script's array.
        if (slot->getResult().failed())
            log(slot->getId() + " - " + slot->getResult().getErrorMessage());
    }

    // Tested after the slots are built, so errors in the descriptions reach the console in either
    // case. Without the custom model the new list is discarded and the controller keeps the one it
    // had.
    if (! isUsingCustomDataModel())
    {
        log("you need to enable setUseCustomDataModel() before calling this method");
        return;
    }

    mc->getCustomAutomationSlots().setCustomAutomationList(slots);
}

void ScriptUserPresetHandler::setUseCustomUserPresetModel(const juce::var& loadCallback, const juce::var& saveCallback,
                                                          bool usePersistentObject)
{
    // Both functions are required. If one can't be called, nothing changes: an earlier pair stays
    // in place and the model is not switched on.
    if (! WeakCallbackHolder::isCallable(loadCallback) || ! WeakCallbackHolder::isCallable(saveCallback) || mc == nullptr)
        return;

    auto load = makeCallback(loadCallback, "customLoadCallback");
    auto save = makeCallback(saveCallback, "customSaveCallback");

    {
        const juce::ScopedLock sl(callbackLock);
        customLoadCallback = std::move(load);
        customSaveCallback = std::move(save);
    }

    // Switched on last, so that a load or save which follows at once already finds both callbacks
    // stored.
    getPresetHandler().setUseCustomDataModel(usePersistentObject);
}

void ScriptUserPresetHandler::attachAutomationCallback(const juce::String& automationId, const juce::var& callback,
                                                       const juce::var& isSynchronous)
{
    const int flag = (int) isSynchronous;
    // The notification constants must be compared before the plain conversion to bool: 912 asks
    // for an asynchronous callback, but as a non-zero number it would convert to true. Other
    // values convert as usual, so true and 1 mean synchronous, false and 0 asynchronous.
    const bool synchronous = flag == syncNotification ? true : (flag == asyncNotification ? false : (bool) isSynchronous);

    // The empty id is tested first because a juce::Identifier must not be made from an empty
    // string. The lookup needs existing slots, so setCustomAutomation has to come before this
    // call.
    auto slot = automationId.isNotEmpty() && mc != nullptr
                    ? mc->getCustomAutomationSlots().getCustomAutomationData(juce::Identifier(automationId))
                    : nullptr;

    if (slot == nullptr)
    {
        log(automationId + " not found");
        return;
    }

    // An id has at most one attached callback, so the search can stop at the first match. Removing
    // the entry before adding the new one unregisters the old listener; otherwise both functions
    // would run on a change.
    for (int i = 0; i < attachedCallbacks.size(); ++i)
    {
        if (attachedCallbacks[i]->automationSlot->getId() == automationId)
        {
            log("removing old attached callback for " + automationId);
            attachedCallbacks.remove(i);
            break;
        }
    }

    // A value that can't be called ends here with the old callback already removed, which makes
    // this the way to detach a single slot.
    if (WeakCallbackHolder::isCallable(callback))
        attachedCallbacks.add(new AttachedCallback(*this, slot, callback, synchronous));
}

void ScriptUserPresetHandler::clearAttachedCallbacks()
{
    attachedCallbacks.clear();
}

int ScriptUserPresetHandler::getAutomationIndex(const juce::String& automationId) const
{
    if (! isUsingCustomDataModel())
        return -1;

    for (auto slot : mc->getCustomAutomationSlots().getCustomAutomationList())
        if (slot->getId() == automationId)
            return slot->getIndex();

    return -1;
}

bool ScriptUserPresetHandler::setAutomationValue(int index, float newValue)
{
    if (! isUsingCustomDataModel())
        return false;

    auto slot = mc->getCustomAutomationSlots().getCustomAutomationData(index);

    if (slot == nullptr)
        return false;

    // True means that the slot exists and was called; the outcome of the call itself is not
    // reported.
    slot->call(newValue, true);
    return true;
}

void ScriptUserPresetHandler::updateAutomationValues(const juce::var& data, bool sendMessage, bool useUndoManager)
{
    if (mc == nullptr)
        return;

    // Only real integers select the connection form; sendMessage and useUndoManager have no effect
    // on it. A double such as 1.0 goes on to the list form, which ignores it because it is not an
    // array.
    if (data.isInt() || data.isInt64())
    {
        for (auto slot : mc->getCustomAutomationSlots().getCustomAutomationList())
            slot->updateFromConnectionValue((int) data);

        return;
    }

    if (useUndoManager)
    {
        // The undo manager takes ownership of the action and performs it at once, so the values
        // are set during this call and not just recorded.
        mc->getControlUndoManager()->perform(new AutomationValueUndoAction(this, data, sendMessage));
        return;
    }

    setAutomationValuesFromList(data, sendMessage);
}

void ScriptUserPresetHandler::setAutomationValuesFromList(const juce::var& data, bool sendMessage)
{
    if (mc == nullptr)
        return;

    auto* list = data.getArray();

    // A single object outside a list is the likely slip and gets a hint on the console. Other
    // values that are not arrays, such as a number or undefined, are ignored silently.
    if (list == nullptr)
    {
        if (data.isObject())
            log("data must be a list of JSON objects with the structure {\"id\": \"My ID\", \"value\": 0.5}");

        return;
    }

    auto& slots = mc->getCustomAutomationSlots();

    // The sort key. An element with an empty or unknown id counts as 0 and sorts beside slot 0;
    // the loop below skips it. For elements with slot 2, an unknown id and slot 0, the keys are 2,
    // 0, 0, and the stable sort gives: unknown, slot 0, slot 2.
    auto indexOf = [&slots](const juce::var& element) {
        const auto id = element["id"].toString();
        auto slot = id.isNotEmpty() ? slots.getCustomAutomationData(juce::Identifier(id)) : nullptr;
        return slot != nullptr ? slot->getIndex() : 0;
    };

    // The caller's list is sorted: scripts read it back in slot order.
    std::stable_sort(list->begin(), list->end(), [&](const juce::var& a, const juce::var& b) { return indexOf(a) < indexOf(b); });

    // Without sending, the connections keep their values but the listeners hear the new one.
    const CustomAutomationData::ConnectionFilter none = [](CustomAutomationData::ConnectionBase*) { return false; };

    for (const auto& element : *list)
    {
        const auto id = element["id"].toString();

        if (id.isEmpty())
            continue;

        // An id without a slot is skipped, so a list saved with a different set of slots still
        // applies where the ids match.
        if (auto slot = slots.getCustomAutomationData(juce::Identifier(id)))
            slot->call((float) (double) element["value"], true, sendMessage ? CustomAutomationData::ConnectionFilter() : none);
    }
}

//==============================================================================
void ScriptUserPresetHandler::updateSaveInPresetComponents(const juce::var& values)
{
    auto* content = getContent();

    if (content == nullptr)
        return;

    auto tree = ValueTreeConverters::convertVarToValueTree(values, "Content");

    // The loop variable is a copy, but a juce::ValueTree is a reference to shared data, so setting
    // a property on child changes the tree passed to restoreControlValues.
    for (auto child : tree)
    {
        const auto id = child["id"].toString();

        if (id.isEmpty())
            continue;

        // Puts back the type that createObjectForSaveInPresetComponents strips, taken from the
        // component that now has this id. A child whose id matches no component is left as it
        // came.
        if (auto* c = content->getComponentWithName(juce::Identifier(id)))
            child.setProperty("type", c->getObjectName().toString(), nullptr);
    }

    content->restoreControlValues(tree);
}

void ScriptUserPresetHandler::updateConnectedComponentsFromModuleState()
{
    if (auto* content = getContent())
        for (int i = 0; i < content->getNumComponents(); ++i)
            content->getComponent(i)->updateValueFromProcessorConnection();
}

void ScriptUserPresetHandler::setUseUndoForPresetLoading(bool shouldUseUndoManager)
{
    if (mc != nullptr)
        getPresetHandler().setUndoablePresetLoads(shouldUseUndoManager);
}

juce::var ScriptUserPresetHandler::createObjectForSaveInPresetComponents() const
{
    auto* content = getContent();

    if (content == nullptr)
        return juce::var::undefined();

    auto tree = content->exportAsValueTree();

    // The type is left out of what scripts see; updateSaveInPresetComponents works it out again
    // from the id. Change the two methods together, or values will not survive the round trip.
    for (auto child : tree)
        child.removeProperty("type", nullptr);

    return ValueTreeConverters::convertValueTreeToDynamicObject(tree);
}

juce::var ScriptUserPresetHandler::createObjectForAutomationValues() const
{
    juce::Array<juce::var> list;

    // An empty list and not undefined, so a script can loop over the result without testing it.
    if (mc == nullptr)
        return list;

    // The elements have the {id, value} shape that updateAutomationValues takes, so a script can
    // keep this list and pass it back later to restore the slots.
    for (auto slot : mc->getCustomAutomationSlots().getCustomAutomationList())
    {
        auto* o = new juce::DynamicObject();
        o->setProperty("id", slot->getId());
        o->setProperty("value", (double) slot->getLastValue());
        list.add(juce::var(o));
    }

    return list;
}

double ScriptUserPresetHandler::getSecondsSinceLastPresetLoad() const
{
    return mc != nullptr ? getPresetHandler().getSecondsSinceLastPresetLoad() : 0.0;
}

//==============================================================================
juce::ValueTree ScriptUserPresetHandler::prePresetLoad(const juce::ValueTree& dataToLoad, const juce::File& presetFile)
{
    // With no pre-callback the preset passes through untouched, even when preprocessing is
    // enabled. callbackLock is already free again when the script lock is taken below, so the
    // callback may itself call a setter such as setPreCallback.
    auto h = copyIfCallable(callbackLock, preCallback);

    if (h == nullptr || mc == nullptr)
        return dataToLoad;

    ScopedEngineLock sl(*mc, LockHelpers::ScriptLock);

    if (preprocessingEnabled)
    {
        // The script edits this object in place: its return value is not read, and the same object
        // is turned back into a preset, with the original data passed along for the conversion.
        auto object = UserPresetScriptData::presetToScriptObject(dataToLoad, expandPackedValues);
        h->callSync(&object, 1);
        return UserPresetScriptData::scriptObjectToPreset(dataToLoad, object, expandPackedValues);
    }

    // Without preprocessing the script learns just which file is being loaded, and the data goes
    // on unchanged.
    juce::var file(new ScriptFile(getScriptProcessor(), presetFile));
    h->callSync(&file, 1);
    return dataToLoad;
}

// The holder comes in as a reference to the member, not as a copy, so that it is first read after
// the lock is taken. Reading it in presetChanged or presetSaved would race with the setters.
void ScriptUserPresetHandler::callLater(const std::unique_ptr<WeakCallbackHolder>& holder, const juce::File& presetFile)
{
    const juce::ScopedLock sl(callbackLock);

    if (holder == nullptr)
        return;

    // The callback runs even without a usable file; its argument is then undefined, for example
    // when the file no longer exists on disk.
    const bool isFile = presetFile != juce::File() && presetFile.existsAsFile();
    holder->callLater({ isFile ? juce::var(new ScriptFile(getScriptProcessor(), presetFile)) : juce::var::undefined() });
}

void ScriptUserPresetHandler::presetChanged(const juce::File& newPreset)
{
    callLater(postCallback, newPreset);
}

void ScriptUserPresetHandler::presetSaved(const juce::File& presetFile)
{
    callLater(postSaveCallback, presetFile);
}

void ScriptUserPresetHandler::loadCustomValue(const juce::var& value)
{
    // mc is tested along with the holder because the engine lock below dereferences it. Without a
    // load callback the value is ignored.
    if (auto h = mc != nullptr ? copyIfCallable(callbackLock, customLoadCallback) : nullptr)
    {
        ScopedEngineLock sl(*mc, LockHelpers::ScriptLock);
        h->callSync(&value, 1);
    }
}

juce::var ScriptUserPresetHandler::saveCustomValue(const juce::String& name)
{
    // Stays a void var when there is no save callback or when the callback returns nothing, so the
    // caller can't tell these two cases apart.
    juce::var result;

    if (auto h = mc != nullptr ? copyIfCallable(callbackLock, customSaveCallback) : nullptr)
    {
        ScopedEngineLock sl(*mc, LockHelpers::ScriptLock);
        const juce::var arg(name);
        h->callSync(&arg, 1, &result);
    }

    return result;
}

//==============================================================================
juce::String ScriptUserPresetHandler::runTest()
{
    juce::String report("\n");
    auto line = [&report](const juce::String& text) { report << text << "\n"; };

    auto* content = getContent();
    // A missing content counts as zero components. This is what keeps the loops below from
    // dereferencing the null pointer.
    const int numComponents = content != nullptr ? content->getNumComponents() : 0;
    int numSaved = 0;

    for (int i = 0; i < numComponents; ++i)
        numSaved += (bool) content->getComponent(i)->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::saveInPreset) ? 1 : 0;

    auto& states = mc->getModuleStateManager();
    const auto isCustom = isUsingCustomDataModel() ? "true" : "false";

    line("| ====================== USER PRESET TEST ================== |");
    line(juce::String("| Stats: ") + "isCustomModel: " + isCustom);
    line(juce::String("|        ") + "isCustomAutomation: " + isCustom);
    line("|        numSaveInPreset: " + juce::String(numSaved));
    line("|        totalComponents: " + juce::String(numComponents));
    line("|        automationSlots: " + juce::String(mc->getCustomAutomationSlots().getCustomAutomationList().size()));
    line("|        moduleStates: " + juce::String(states.getNumModules()));
    line(rule);
    line("Testing persistency of connected components...");

    for (int i = 0; i < numComponents; ++i)
    {
        auto* c = content->getComponent(i);
        auto* p = c->getConnectedProcessor();

        if (p == nullptr)
            continue;

        const auto name = c->getName().toString();

        if (! (bool) c->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::saveInPreset))
            line("WARNING: " + name + " is connected to a processor but does not have saveInPreset enabled");

        // Such a processor would be restored twice, once through the control's saved value and
        // once through the module state, so the result would depend on which comes last.
        for (int s = 0; s < states.getNumModules(); ++s)
            if (states.getModule(s)->processor.get() == p)
                line("WARNING: " + name + " is connected to a processor that is restored with a module state.");
    }

    line("...OK");

    if (isUsingCustomDataModel())
    {
        line("Test custom data consistency...");
        // Runs the script's real callbacks: save, load what was just saved, save again. A
        // consistent model gives the same data both times; a property that saving writes but
        // loading ignores can show up as a difference. The load takes effect on the live
        // interface, as in a normal preset load.
        const auto first = saveCustomValue("test_save");
        loadCustomValue(first);
        const auto second = saveCustomValue("test_save");

        if (toJson(first) != toJson(second))
            line("WARNING: Data inconsistency detected");

        line("...OK");
    }

    if (states.getNumModules() > 0)
    {
        line("| ============== Module State Information ================== |");

        for (int s = 0; s < states.getNumModules(); ++s)
        {
            auto* entry = states.getModule(s);
            auto* p = entry->processor.get();

            // The entry can outlive its processor, so a missing one is skipped.
            if (p == nullptr)
                continue;

            line("Module State for " + p->getId());

            auto state = p->exportAsValueTree();
            // Strips the exported tree in place, so the XML below shows the state after the
            // entry's own filtering and not the processor's full state.
            entry->stripValueTree(state);

            juce::XmlElement::TextFormat format;
            format.lineWrapLength = 60;
            // JUCE's default line ending here is "\r\n"; the rest of the report uses "\n".
            format.newLineChars = "\n";

            // createXml gives null for an invalid tree, in which case just the module's heading is
            // printed.
            if (auto xml = state.createXml())
                line(xml->toString(format));
        }

        line(rule);
    }

    log(report);
    return report;
}
} // namespace mivo::ScriptingObjects
