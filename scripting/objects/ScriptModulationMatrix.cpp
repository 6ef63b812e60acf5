/*
 * Connects modulation sources, taken from a global modulator container, to targets that a script
 * declares at init, and lets the script query, change, save and restore the connections. The
 * constructor collects the sources and attaches their cables; targets come later through
 * addTarget(). Script requests that change connections are packed into a MatrixUndoAction and run
 * with or without the undo manager, while the plain apply methods work directly on the targets.
 * updateConnectionStates() then works out from the targets which modulators and targets are in
 * use. The restoring flag holds back that step and the script events until a restore is complete.
 */
#include "scripting/objects/ScriptModulationMatrix.h"

#include "controller/MainController.h"
#include "controller/presets/UserPresetHandler.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "toolkit/valuetree/ValueTreeConverters.h"
#include "scripting/objects/GlobalRoutingReferences.h"
#include "scripting/objects/MatrixUndoAction.h"
#include "scripting/objects/ModulatorTargetData.h"
#include "scripting/objects/ParameterTargetData.h"
#include "toolkit/FloatSanitizers.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/complex_data/SafeBase64.h"

namespace mivo::ScriptingObjects
{
using Matrix = ScriptModulationMatrix;
using Manager = scriptnode::routing::GlobalRoutingManager;

namespace
{
// Indexed by the value mode, so the order here must follow that enum.
const char* const valueModeNames[] = { "Default", "Scale", "Unipolar", "Bipolar", "Undefined" };
// Indexed by ConnectionEvent and handed to scripts as text, both as constants and as the
// callback's third argument. The order must follow the enum.
const char* const eventNames[] = { "Add", "Delete", "Update", "Intensity", "ValueMode", "Rebuild" };

// Gives null when any link is missing: no owner, an owner that is no processor, or a processor
// without a controller.
MainController* getControllerOf(ScriptEngineOwner* owner)
{
    auto* p = owner != nullptr ? owner->getOwnerAsProcessor() : nullptr;
    return p != nullptr ? p->getMainController() : nullptr;
}

using StateCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;
} // namespace

struct Matrix::Wrapper
{
    static Matrix& self(ApiClass* o) { return *static_cast<Matrix*>(o); }
    static juce::var undefined() { return juce::var::undefined(); }

    static juce::var addModulatorTarget(ApiClass* o, juce::var d) { self(o).addModulatorTarget(d); return undefined(); }
    static juce::var addParameterTarget(ApiClass* o, juce::var d) { self(o).addParameterTarget(d); return undefined(); }
    static juce::var setNumModulationSlots(ApiClass* o, juce::var a) { self(o).setNumModulationSlots(a); return undefined(); }
    static juce::var connect(ApiClass* o, juce::var s, juce::var t, juce::var add) { return self(o).connect(s.toString(), t.toString(), (bool) add); }
    static juce::var getModValue(ApiClass* o, juce::var c) { return self(o).getModValue(c); }
    static juce::var getConnectionData(ApiClass* o, juce::var id) { return self(o).getConnectionData(id.toString()); }
    static juce::var fromBase64(ApiClass* o, juce::var b) { self(o).fromBase64(b.toString()); return undefined(); }
    static juce::var toBase64(ApiClass* o) { return self(o).toBase64(); }
    static juce::var setConnectionCallback(ApiClass* o, juce::var f) { self(o).setConnectionCallback(f); return undefined(); }
    static juce::var updateConnectionData(ApiClass* o, juce::var l) { self(o).updateConnectionData(l); return undefined(); }
    static juce::var setEditCallback(ApiClass* o, juce::var f) { self(o).setEditCallback(f); return undefined(); }
    static juce::var getSourceList(ApiClass* o) { return self(o).getSourceList(); }
    static juce::var getTargetList(ApiClass* o) { return self(o).getTargetList(); }
    static juce::var getIntensitySliderData(ApiClass* o, juce::var s, juce::var t) { return self(o).getIntensitySliderData(s.toString(), t.toString()); }
    static juce::var updateIntensity(ApiClass* o, juce::var s, juce::var t, juce::var v) { return self(o).updateIntensity(s.toString(), t.toString(), (float) (double) v); }
    static juce::var getValueModeData(ApiClass* o, juce::var s, juce::var t) { return self(o).getValueModeData(s.toString(), t.toString()); }
    static juce::var updateValueMode(ApiClass* o, juce::var s, juce::var t, juce::var m) { return self(o).updateValueMode(s.toString(), t.toString(), m.toString()); }
    static juce::var getTargetId(ApiClass* o, juce::var c) { return self(o).getTargetId(c.toString()); }
    static juce::var getComponentId(ApiClass* o, juce::var t) { return self(o).getComponentId(t.toString()); }
    static juce::var canConnect(ApiClass* o, juce::var s, juce::var t) { return self(o).canConnect(s.toString(), t.toString()); }
    static juce::var clearAllConnections(ApiClass* o) { self(o).clearAllConnections(); return undefined(); }
    static juce::var setUseUndoManager(ApiClass* o, juce::var b) { self(o).setUseUndoManager((bool) b); return undefined(); }
};

juce::String Matrix::SourceData::getId() const
{
    // A source whose modulator has been deleted stays in the list with an empty ID, so the lookups
    // take care not to match an empty one.
    auto* m = modulator.get();
    return m != nullptr ? m->getId() : juce::String();
}

// The 11 passed to the base class equals the number of constants added below. Both callbacks start
// without a function; their last arguments, 3 and 1, are the argument counts that the later
// setters use again.
Matrix::ScriptModulationMatrix(ScriptEngineOwner* owner, const juce::String& containerId)
    : ConstScriptingObject(owner, 11),
      ControlledObject(getControllerOf(owner)),
      connectionCallback(owner, this, juce::var(), 3),
      editCallback(owner, this, juce::var(), 1)
{
    // Each step passes a null on, so a missing controller, an unknown ID and a module of another
    // type all end in the same script error.
    auto* mc = ControlledObject::getMainController();
    auto* root = mc != nullptr ? static_cast<Processor*>(mc->getMainSynthChain()) : nullptr;
    auto* gmc = root != nullptr ? dynamic_cast<GlobalModulatorContainer*>(Processor::findProcessorWithId(root, containerId)) : nullptr;

    if (gmc == nullptr)
        reportScriptError(containerId + " is not a global modulation container");

    container = gmc;

    addConstant("Gain", 1);
    addConstant("Pitch", 2);
    addConstant("Frequency", 0);
    // Value modes and events are published as the texts of the name functions, so a script
    // constant passed back in matches what getValueModeIndex() compares with.
    addConstant("Scale", getValueModeName(Scale));
    addConstant("Intensity", getConnectionEventName(ConnectionEvent::Intensity));
    addConstant("Bipolar", getValueModeName(Bipolar));
    addConstant("Unipolar", getValueModeName(Unipolar));
    addConstant("Add", getConnectionEventName(ConnectionEvent::Add));
    addConstant("Delete", getConnectionEventName(ConnectionEvent::Delete));
    addConstant("Update", getConnectionEventName(ConnectionEvent::Update));
    addConstant("Rebuild", getConnectionEventName(ConnectionEvent::Rebuild));

    addFunction1("addModulatorTarget", Wrapper::addModulatorTarget);
    addFunction1("addParameterTarget", Wrapper::addParameterTarget);
    addFunction1("setNumModulationSlots", Wrapper::setNumModulationSlots);
    addFunction3("connect", Wrapper::connect);
    addFunction1("getModValue", Wrapper::getModValue);
    addFunction1("getConnectionData", Wrapper::getConnectionData);
    addFunction1("fromBase64", Wrapper::fromBase64);
    addFunction0("toBase64", Wrapper::toBase64);
    addFunction1("setConnectionCallback", Wrapper::setConnectionCallback);
    addFunction1("updateConnectionData", Wrapper::updateConnectionData);
    addFunction1("setEditCallback", Wrapper::setEditCallback);
    addFunction0("getSourceList", Wrapper::getSourceList);
    addFunction0("getTargetList", Wrapper::getTargetList);
    addFunction2("getIntensitySliderData", Wrapper::getIntensitySliderData);
    addFunction3("updateIntensity", Wrapper::updateIntensity);
    addFunction2("getValueModeData", Wrapper::getValueModeData);
    addFunction3("updateValueMode", Wrapper::updateValueMode);
    addFunction1("getTargetId", Wrapper::getTargetId);
    addFunction1("getComponentId", Wrapper::getComponentId);
    addFunction2("canConnect", Wrapper::canConnect);
    addFunction0("clearAllConnections", Wrapper::clearAllConnections);
    addFunction1("setUseUndoManager", Wrapper::setUseUndoManager);

    if (gmc != nullptr && mc != nullptr)
    {
        // The sources are the modulators in the container's child 1. The null test inside the loop
        // condition covers a container without that child.
        auto* chain = gmc->getChildProcessor(1);

        for (int i = 0; chain != nullptr && i < chain->getNumChildProcessors(); ++i)
        {
            auto* mod = dynamic_cast<Modulator*>(chain->getChildProcessor(i));

            if (mod == nullptr)
                continue;

            auto s = std::make_unique<SourceData>(mc);
            s->routingManager = Manager::getOrCreate(mc);
            // The cable is found by the modulator's ID, so anything that asks the routing manager
            // for a cable of that name gets the same slot. A source without a cable is still
            // listed and can be found by ID.
            s->cable = dynamic_cast<Manager::Cable*>(s->routingManager->getSlotBase(mod->getId(), Manager::SlotBase::SlotType::Cable).get());
            s->matrix = this;
            s->modulator = mod;

            if (s->cable != nullptr)
            {
                // One feed per modulator and cable: a matrix made again replaces the earlier feed.
                s->cable->removeOwnedTargets([mod](Manager::CableTargetBase& t) {
                    // Only a feed of this same modulator matches; other kinds of target and the
                    // feeds of other modulators stay on the cable.
                    auto* feed = dynamic_cast<GlobalModulatorCableSource*>(&t);
                    return feed != nullptr && feed->getModulator() == mod;
                });

                s->cable->addOwnedTarget(std::make_unique<GlobalModulatorCableSource>(*s->cable, *gmc, mod));
            }

            // Ownership passes to the list here.
            sources.add(s.release());
        }
    }

    // sendConnectionEvent() posts into this broadcaster, and the listener turns each message into
    // the script call.
    connectionBroadcaster.addListener(
        *this, [](Matrix& m, juce::String s, juce::String t, int e) { m.callConnectionCallback(s, t, e); }, false);

    // Registered last, because from here on a preset load may restore into this matrix, and that
    // needs the sources in place.
    if (mc != nullptr)
        mc->getUserPresetHandler().addStateManager(this);
}

Matrix::~ScriptModulationMatrix()
{
    // Unregistered first, so no preset is saved from or loaded into a matrix that is being taken
    // apart.
    if (auto* mc = ControlledObject::getMainController())
        mc->getUserPresetHandler().removeStateManager(this);

    // Weak references to this matrix turn null before its members are cleared.
    masterReference.clear();
    container = nullptr;
    sources.clear();
    targets.clear();
    connectionCallback.clear();
    editCallback.clear();
    connectionBroadcaster.removeAllListeners();
}

// Names ---------------------------------------------------------------------------------------

juce::String Matrix::getValueModeName(int index)
{
    return juce::isPositiveAndBelow(index, (int) numValueModes) ? juce::String(valueModeNames[index]) : juce::String();
}

int Matrix::getValueModeIndex(const juce::String& name)
{
    // The search ends at Bipolar, so the text "Undefined" is no valid choice. It falls through
    // like any unknown name, and the comparison is case-sensitive.
    for (int i = Default; i <= Bipolar; ++i)
        if (name == valueModeNames[i])
            return i;

    return Undefined;
}

juce::String Matrix::getConnectionEventName(ConnectionEvent e)
{
    const int i = (int) e;
    return juce::isPositiveAndBelow(i, (int) ConnectionEvent::numConnectionEvents) ? juce::String(eventNames[i]) : juce::String();
}

// Accepts the intensity as a plain number or as an object with a "Value", as in slider data. Both
// { Intensity: 0.5 } and { Intensity: { Value: 0.5 } } give 0.5, and a missing entry gives 0.
float Matrix::getIntensityValue(const juce::var& connectionObject)
{
    const auto v = connectionObject.isObject() ? connectionObject["Intensity"] : juce::var();
    const double x = v.isObject() ? (double) v.getProperty("Value", 0.0) : (double) v;
    // Narrowed to float first, so the sanitiser sees the very value that is returned.
    float f = (float) x;
    return FloatSanitizers::sanitizeSingle(f);
}

// Lookups -------------------------------------------------------------------------------------

Matrix::SourceData* Matrix::findSource(const juce::String& sourceId) const
{
    // The null test comes first, so a deleted modulator's empty ID never matches an empty search
    // text.
    for (auto* s : sources)
        if (s->modulator.get() != nullptr && s->getId() == sourceId)
            return s;

    return nullptr;
}

int Matrix::getSourceIndex(const juce::String& sourceId) const
{
    // The result is a position in sources, the same one that getSourceIds() uses.
    for (int i = 0; i < sources.size(); ++i)
        if (sources[i]->getId() == sourceId && sourceId.isNotEmpty())
            return i;

    return -1;
}

Modulator* Matrix::getSourceModulator(const juce::String& sourceId) const
{
    auto* s = findSource(sourceId);
    return s != nullptr ? dynamic_cast<Modulator*>(s->modulator.get()) : nullptr;
}

Manager::Cable* Matrix::getSourceCable(const juce::String& sourceId) const
{
    auto* s = findSource(sourceId);
    return s != nullptr ? s->cable.get() : nullptr;
}

juce::StringArray Matrix::getSourceIds() const
{
    juce::StringArray ids;

    // Deleted modulators are kept as empty strings, otherwise the later positions would shift
    // against getSourceIndex().
    for (auto* s : sources)
        ids.add(s->getId());

    return ids;
}

GlobalModulatorContainer* Matrix::getContainer() const
{
    return dynamic_cast<GlobalModulatorContainer*>(container.get());
}

ProcessorWithScriptingContent* Matrix::getContentProcessor() const
{
    return dynamic_cast<ProcessorWithScriptingContent*>(getScriptProcessor());
}

PooledUIUpdater* Matrix::getUpdater()
{
    auto* mc = ControlledObject::getMainController();
    return mc != nullptr ? mc->getPooledUIUpdater() : nullptr;
}

// Declarations --------------------------------------------------------------------------------

bool Matrix::checkDeclaration() const
{
    // Control callbacks also allow objects; only onInit has the content in initialisation.
    auto* p = getContentProcessor();
    auto* content = p != nullptr ? p->getScriptingContent() : nullptr;

    if (p != nullptr && p->isObjectCreationAllowed() && content != nullptr && content->isCreationAllowed())
        return true;

    reportScriptError("You must declare all modulation targets at onInit");
    return false;
}

void Matrix::addTarget(std::unique_ptr<TargetDataBase> t, const juce::var& targetData)
{
    // A target that refuses its data is destroyed here with the unique_ptr and never enters the
    // list.
    if (! t->initFromJSON(targetData))
        return;

    targets.add(t.release());
    // Brings the new target's active flag up to date with the connections it already has, which is
    // off when it has none.
    updateConnectionStates();
}

void Matrix::addModulatorTarget(const juce::var& targetData)
{
    if (checkDeclaration())
        addTarget(std::make_unique<ModulatorTargetData>(*this), targetData);
}

void Matrix::addParameterTarget(const juce::var& targetData)
{
    if (checkDeclaration())
        addTarget(std::make_unique<ParameterTargetData>(*this), targetData);
}

void Matrix::setNumModulationSlots(const juce::var& numSlotArray)
{
    if (! checkDeclaration())
        return;

    auto* a = numSlotArray.getArray();

    // Exactly three entries are needed, because the loop below reads indexes 0 to 2 without a
    // further check.
    if (a == nullptr || a->size() != 3)
    {
        reportScriptError("You must pass in an array with three numbers into setNumModulationSlots");
        return;
    }

    // Negative counts become 0, so [4, -1, 2] is stored as 4, 0 and 2.
    for (int i = 0; i < 3; ++i)
        numModulationSlots[(size_t) i] = juce::jmax(0, (int) a->getUnchecked(i));
}

void Matrix::setConnectionCallback(const juce::var& updateFunction)
{
    // A value that is no function leaves the earlier callback in place.
    if (! WeakCallbackHolder::isCallable(updateFunction))
        return;

    connectionCallback = WeakCallbackHolder(getScriptProcessor(), this, updateFunction, 3);
    connectionCallback.keepCallableAlive();
    connectionCallback.highPriority = true;
}

void Matrix::setEditCallback(const juce::var& editFunction)
{
    if (! targets.isEmpty())
    {
        reportScriptError("You must call this function before adding modulation targets");
        return;
    }

    if (! WeakCallbackHolder::isCallable(editFunction))
        return;

    editCallback = WeakCallbackHolder(getScriptProcessor(), this, editFunction, 1);
    editCallback.keepCallableAlive();
    editCallback.setThisObject(this);
}

void Matrix::callEditCallback(const juce::String& targetId)
{
    if (editCallback.canBeCalled())
        editCallback.callWithSingleArgument(targetId);
}

void Matrix::setUseUndoManager(bool shouldUseUndoManager)
{
    auto* mc = ControlledObject::getMainController();
    // A null undoManager is what tells connect() and performOrApply() to work without undo.
    // Switching it off here does not remove steps that were already recorded.
    undoManager = shouldUseUndoManager && mc != nullptr ? mc->getControlUndoManager() : nullptr;
}

// Undoable changes ----------------------------------------------------------------------------

bool Matrix::performOrApply(MatrixUndoAction* action)
{
    // Takes ownership at once, so the action is freed after its single run when there is no undo
    // manager.
    std::unique_ptr<MatrixUndoAction> owned(action);

    if (undoManager == nullptr)
        return owned->perform();

    // juce::UndoManager takes over the object, hence the release(); the result is that of the
    // action's own perform().
    return undoManager->perform(owned.release());
}

bool Matrix::connect(const juce::String& sourceId, const juce::String& targetId, bool addConnection)
{
    // Undoing a removal brings the connection back with its intensity, mode and inversion.
    juce::var removed;

    // The snapshot is needed only for undo, so it is skipped when nothing will be recorded.
    if (! addConnection && undoManager != nullptr)
    {
        juce::Array<juce::var> list;

        for (auto* t : targets)
        {
            if (t->getTargetId() != targetId)
                continue;

            // Kept in a named variable because getArray() points into it; the array of a temporary
            // would be gone before the loop starts.
            const auto connections = t->getConnectionList();

            if (auto* a = connections.getArray())
                for (const auto& c : *a)
                    if (c["Source"].toString() == sourceId)
                        list.add(c);
        }

        // Collected before the action runs, since the targets no longer list the connection
        // afterwards.
        removed = list;
    }

    return performOrApply(new MatrixUndoAction(*this, addConnection ? MatrixUndoAction::Connect : MatrixUndoAction::Disconnect,
                                               removed, {}, sourceId, targetId));
}

// Hands each entry to the targets with its "Target" ID. It sends no event and does not recompute
// the connection states itself, so a caller that needs either must do it.
void Matrix::restoreConnectionData(const juce::var& connectionList)
{
    if (auto* a = connectionList.getArray())
        for (const auto& c : *a)
            for (auto* t : targets)
                if (t->getTargetId() == c["Target"].toString())
                    t->restoreConnection(c);
}

bool Matrix::updateIntensity(const juce::String& source, const juce::String& target, float intensityValue)
{
    // The old value is read before the change so that undo can return to it. An unknown target
    // gives a void var, from which getProperty() takes the default 0.0.
    const auto old = getIntensitySliderData(source, target);
    return performOrApply(new MatrixUndoAction(*this, MatrixUndoAction::SetIntensity, old.getProperty("Value", 0.0),
                                               (double) intensityValue, source, target));
}

bool Matrix::updateValueMode(const juce::String& source, const juce::String& target, const juce::String& valueMode)
{
    // As with the intensity, the old mode is read first; it stays void when no target has the ID.
    const auto old = getValueModeData(source, target);
    return performOrApply(new MatrixUndoAction(*this, MatrixUndoAction::SetValueMode, old.getProperty("Value", juce::var()),
                                               valueMode, source, target));
}

void Matrix::updateConnectionData(const juce::var& connectionList)
{
    // A single object is wrapped into a one-element list and sent through again. Arrays are
    // excluded by name so that this happens once and cannot repeat without end.
    if (connectionList.isObject() && ! connectionList.isArray())
    {
        updateConnectionData(juce::var(juce::Array<juce::var>({ connectionList })));
        return;
    }

    // One list can touch many targets, so undo stores the whole matrix as text instead of single
    // values. The text is made while the action is being built, thus before the change.
    performOrApply(new MatrixUndoAction(*this, MatrixUndoAction::ApplyList, toBase64(), connectionList, {}, {}));
}

void Matrix::clearAllConnections()
{
    performOrApply(new MatrixUndoAction(*this, MatrixUndoAction::ClearAll, toBase64(), {}, {}, {}));
}

// Plain changes -------------------------------------------------------------------------------

bool Matrix::applyConnection(const juce::String& sourceId, const juce::String& targetId, bool add)
{
    // With an unknown source no target is asked; the states are still recomputed and the result is
    // false.
    if (findSource(sourceId) != nullptr)
    {
        for (auto* t : targets)
        {
            // The first target that has the ID and accepts the change ends the search; one that
            // refuses lets the loop go on.
            if (t->getTargetId() != targetId || ! t->setConnection(sourceId, add))
                continue;

            // The target's component is repainted when the content has one by that name. The cast
            // gives null if there is no content processor, and the repaint is left out.
            if (auto* c = dynamic_cast<ScriptingApi::Content::ScriptComponent*>(
                    getContentProcessor() != nullptr ? getContentProcessor()->getScriptingContent()->getComponentWithName(t->getComponentId())
                                                     : nullptr))
                c->sendRepaintMessage();

            updateConnectionStates();
            return true;
        }
    }

    updateConnectionStates();
    return false;
}

bool Matrix::applyIntensity(const juce::String& source, const juce::String& target, float value)
{
    for (auto* t : targets)
    {
        // The ID is compared first, so setIntensity() runs only on matching targets. No state
        // update follows, because the intensity does not decide whether a connection exists.
        if (t->getTargetId() == target && t->setIntensity(source, value))
        {
            sendConnectionEvent(source, target, ConnectionEvent::Intensity);
            return true;
        }
    }

    return false;
}

bool Matrix::applyValueMode(const juce::String& source, const juce::String& target, const juce::String& valueMode)
{
    const int mode = getValueModeIndex(valueMode);

    // An unknown name is refused before any target is touched.
    if (mode == Undefined)
    {
        reportScriptError("invalid value mode " + valueMode);
        return false;
    }

    for (auto* t : targets)
    {
        // The event goes out only after a target has taken the new mode.
        if (t->getTargetId() == target && t->setValueMode(source, mode))
        {
            sendConnectionEvent(source, target, ConnectionEvent::ValueMode);
            return true;
        }
    }

    return false;
}

void Matrix::applyConnectionList(const juce::var& list)
{
    auto* a = list.getArray();

    if (a == nullptr)
        return;

    for (const auto& element : *a)
    {
        const auto targetId = element.isObject() ? element["Target"].toString() : juce::String();

        // A missing target ID ends the whole list, and what came before stays applied. If the
        // second of three entries has none, the first is in effect and the third is never read.
        if (targetId.isEmpty())
        {
            reportScriptError("missing target ID");
            return;
        }

        for (auto* t : targets)
        {
            if (t->getTargetId() != targetId)
                continue;

            // Passes the data on without a setConnection() first, unlike restoreFromValueTree().
            // Each matching target causes an event of its own.
            t->restoreConnection(element);
            sendConnectionEvent(element["Source"].toString(), targetId, ConnectionEvent::Update);
        }
    }
}

void Matrix::removeAllConnections()
{
    for (auto* t : targets)
        t->clearConnections();

    updateConnectionStates();
    // Empty IDs stand for the matrix as a whole. During a restore this event and the state update
    // above are both held back, and RestoreScope makes up for them at the end.
    sendConnectionEvent({}, {}, ConnectionEvent::Rebuild);
}

void Matrix::updateConnectionStates()
{
    // Halfway through a restore the connections are incomplete, and modulators would be bypassed
    // and switched on again for nothing.
    if (restoring)
        return;

    juce::Array<TargetDataBase*> connected;

    for (auto* s : sources)
    {
        const auto id = s->getId();
        bool any = false;

        for (auto* t : targets)
        {
            // The loop goes on after a hit, because every target has to be asked about this
            // source. A target with two sources is added twice, which contains() below does not
            // mind.
            if (t->updateConnectionState(id))
            {
                connected.add(t);
                any = true;
            }
        }

        // Equality means that the bypass state is wrong: in use but bypassed, or unused but
        // running. Only then is it changed, so a modulator that is already right sends no
        // notification.
        if (auto* m = s->modulator.get(); m != nullptr && m->isBypassed() == any)
            m->setBypassed(! any, juce::sendNotificationAsync);

        if (s->cable != nullptr)
            s->cable->cleanup();
    }

    // Done after all sources have been looked at, since a target without the first source may
    // still be driven by a later one.
    for (auto* t : targets)
        t->setActive(connected.contains(t));
}

// Events --------------------------------------------------------------------------------------

void Matrix::sendConnectionEvent(const juce::String& sourceId, const juce::String& targetId, ConnectionEvent e)
{
    // Without a script function nothing is posted at all.
    if (! connectionCallback.canBeCalled())
        return;

    // Asynchronous, so the script function does not run inside the change that caused the event.
    // While restoring, the message is passed with dontSendNotification, and a single Rebuild
    // follows later.
    connectionBroadcaster.sendMessage(restoring ? juce::dontSendNotification : juce::sendNotificationAsync, sourceId, targetId, (int) e);
}

void Matrix::callConnectionCallback(const juce::String& sourceId, const juce::String& targetId, int event)
{
    // Tested again, because the message was posted asynchronously and the function may have gone
    // in the meantime.
    if (! connectionCallback.canBeCalled())
        return;

    // The event travels as a number and becomes text here, equal to the constants that the script
    // compares it with.
    juce::var args[3] = { sourceId, targetId, getConnectionEventName((ConnectionEvent) event) };
    connectionCallback.call(args, 3);
}

// Queries -------------------------------------------------------------------------------------

float Matrix::getModValue(const juce::var& component) const
{
    juce::String id = component.toString();

    // The argument may be a component's name or the component itself; an object is replaced by its
    // name, so both take the same search.
    if (auto* c = dynamic_cast<ScriptingApi::Content::ScriptComponent*>(component.getObject()))
        id = c->getName().toString();

    for (auto* t : targets)
        if (t->getComponentId() == id)
            return t->getDisplayValue();

    // A component without a target gets 1.0, which leaves a value unchanged when it is multiplied
    // in.
    return 1.0f;
}

juce::var Matrix::getConnectionData(const juce::String& componentId) const
{
    juce::Array<juce::var> list;

    for (auto* t : targets)
    {
        // An empty ID switches the filter off and collects the connections of all targets, which
        // exportAsValueTree() relies on.
        if (componentId.isNotEmpty() && t->getComponentId() != componentId)
            continue;

        const auto connections = t->getConnectionList();

        if (auto* a = connections.getArray())
            list.addArray(*a);
    }

    return list;
}

juce::var Matrix::getSourceList() const
{
    juce::Array<juce::var> list;

    for (const auto& id : getSourceIds())
        list.add(id);

    return list;
}

juce::var Matrix::getTargetList() const
{
    juce::Array<juce::var> list;

    for (auto* t : targets)
        list.add(t->getTargetId());

    return list;
}

juce::var Matrix::getIntensitySliderData(const juce::String& sourceId, const juce::String& targetId) const
{
    // The first target with the ID answers. For an unknown ID the result is a void var, which
    // updateIntensity() reads as 0.0.
    for (auto* t : targets)
        if (t->getTargetId() == targetId)
            return t->getIntensitySliderData(sourceId);

    return {};
}

juce::var Matrix::getValueModeData(const juce::String& sourceId, const juce::String& targetId) const
{
    for (auto* t : targets)
        if (t->getTargetId() == targetId)
            return t->getValueModeData(sourceId);

    return {};
}

juce::String Matrix::getTargetId(const juce::String& componentId) const
{
    for (auto* t : targets)
        if (t->getComponentId() == componentId)
            return t->getTargetId();

    return {};
}

juce::String Matrix::getComponentId(const juce::String& targetId) const
{
    for (auto* t : targets)
        if (t->getTargetId() == targetId)
            return t->getComponentId();

    return {};
}

bool Matrix::canConnect(const juce::String& source, const juce::String& target) const
{
    // Asks without changing anything; an unknown target gives false.
    for (auto* t : targets)
        if (t->getTargetId() == target)
            return t->canConnect(source);

    return false;
}

// State ---------------------------------------------------------------------------------------

juce::ValueTree Matrix::createStateTree(const juce::var& connectionList)
{
    // Each connection object becomes a "Connection" child. The root carries the preset state ID,
    // which decodeState() checks when the text is read back.
    return ValueTreeConverters::convertArrayOfObjectsToValueTree(connectionList, getUserPresetStateId(), "Connection");
}

juce::String Matrix::encodeState(const juce::ValueTree& state)
{
    juce::MemoryBlock mb;
    StateCompressor compressor;

    // A failed compression gives an empty text instead of incomplete data.
    if (compressor.compress(state, mb).failed())
        return {};

    return mb.toBase64Encoding();
}

bool Matrix::decodeState(const juce::String& text, juce::ValueTree& state)
{
    juce::MemoryBlock mb;
    StateCompressor compressor;
    // Emptied first, so text that cannot be decoded does not leave the caller with an earlier
    // tree.
    state = {};

    // The byte count comes from the text: checked before anything is allocated for it.
    if (! SafeBase64::decode(text, maxStateBytes, mb) || mb.isEmpty() || compressor.expand(mb, state).failed())
        return false;

    // Well-formed data of another kind is refused here, because its root type differs.
    return state.isValid() && state.getType() == getUserPresetStateId();
}

juce::ValueTree Matrix::exportAsValueTree() const
{
    return createStateTree(getConnectionData({}));
}

void Matrix::restoreFromValueTree(const juce::ValueTree& tree)
{
    const auto list = ValueTreeConverters::convertValueTreeToArrayOfObjects(tree);

    // Holds the restoring flag for the lifetime of the scope, so it is also put back when the
    // function is left early.
    struct RestoreScope
    {
        // The earlier value is remembered so that a restore started inside another one does not
        // lift the outer one's hold.
        explicit RestoreScope(Matrix& m) : matrix(m), previous(m.restoring) { m.restoring = true; }

        ~RestoreScope()
        {
            // Put back before the two calls below, because both of them test the flag.
            matrix.restoring = previous;

            // Only the outermost restore tells the script, once.
            if (! matrix.restoring)
            {
                matrix.sendConnectionEvent({}, {}, ConnectionEvent::Rebuild);
                matrix.updateConnectionStates();
            }
        }

        Matrix& matrix;
        const bool previous;
    } scope(*this);

    // Runs for an empty tree too, so restoring one clears the matrix; fromBase64() uses this for
    // an empty text.
    removeAllConnections();

    if (auto* a = list.getArray())
    {
        for (const auto& o : *a)
        {
            const auto targetId = o["Target"].toString();

            for (auto* t : targets)
            {
                // Entries for a target that is not declared match nothing and are skipped without
                // a report.
                if (t->getTargetId() != targetId)
                    continue;

                // The connection is made first, so that restoreConnection() finds it and can put
                // the stored values on it.
                t->setConnection(o["Source"].toString(), true);
                t->restoreConnection(o);
            }
        }
    }
}

juce::String Matrix::toBase64() const
{
    return encodeState(exportAsValueTree());
}

void Matrix::fromBase64(const juce::String& b64)
{
    // An empty text is a valid request to clear the matrix and is handled before decoding, which
    // would refuse it.
    if (b64.isEmpty())
    {
        restoreFromValueTree({});
        return;
    }

    // A pasted text with a typo must not wipe the user's routing.
    juce::ValueTree tree;

    if (! decodeState(b64, tree))
    {
        reportScriptError("fromBase64: invalid modulation matrix state");
        return;
    }

    restoreFromValueTree(tree);
}
} // namespace mivo::ScriptingObjects
