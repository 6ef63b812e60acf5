/*
 * Gives scripts three handler objects: one for macro connections, one for MIDI controller
 * assignments and one for the overlay's error states. Their constructors register the object as a
 * listener with the engine and publish its functions through static Wrapper shims, which cast the
 * ApiClass pointer back and unpack the arguments. A change in the engine comes back through the
 * listener method, which builds a fresh list or message and passes it to a WeakCallbackHolder for
 * the script call. The two list handlers share ScriptUpdateCallback for this, while the error
 * handler guards its own holder, states and texts with stateLock. The destructors unregister
 * before they drop the callback.
 */
#include "scripting/objects/ScriptHandlers.h"

#include "controller/MainController.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "dsp_network/core/ParameterRange.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo::ScriptingObjects
{
namespace
{
/** A holder for a script function handed to a handler, or null for anything that is no function. */
std::unique_ptr<WeakCallbackHolder> makeCallback(ConstScriptingObject& owner, const juce::var& f, int numArgs, const juce::String& callbackName)
{
    if (! WeakCallbackHolder::isCallable(f))
        return nullptr;

    auto h = std::make_unique<WeakCallbackHolder>(owner.getScriptProcessor(), &owner, f, numArgs);
    h->keepCallableAlive();
    h->registerCallSource(&owner, callbackName);
    return h;
}

/** Scripts see each child of a tree as an object of its properties. */
juce::var childrenAsObjects(const juce::ValueTree& tree)
{
    juce::Array<juce::var> list;

    // Only the properties of direct children are copied, so a child's type and its own children do
    // not reach the script.
    for (const auto& child : tree)
    {
        // The var made from this raw pointer below takes a reference and so keeps the object
        // alive.
        auto* o = new juce::DynamicObject();

        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto id = child.getPropertyName(i);
            o->setProperty(id, child.getProperty(id));
        }

        list.add(juce::var(o));
    }

    return list;
}
} // namespace

//==============================================================================
void ScriptUpdateCallback::set(ConstScriptingObject& owner, const juce::var& function, const juce::String& callbackName, const ListFunction& getList)
{
    // Built before the lock is taken, so a value that is no function never disturbs the current
    // holder.
    auto h = makeCallback(owner, function, 1, callbackName);

    if (h == nullptr)
        return;

    // Held until the first call has returned. A callAsync() on another thread waits here, so the
    // script sees the initial list before any queued update.
    const juce::ScopedLock sl(lock);
    holder = std::move(h);
    auto list = getList();
    holder->callSync(&list, 1);
}

void ScriptUpdateCallback::callAsync(const ListFunction& getList)
{
    const juce::ScopedLock sl(lock);

    // Tested before getList() runs, so no list is built when nobody would receive it.
    if (holder == nullptr || ! holder->isArmed())
        return;

    // The list is read at the moment of queueing, not when the script function finally runs.
    auto list = getList();
    holder->call(&list, 1);
}

void ScriptUpdateCallback::clear()
{
    // Waits for a set() or callAsync() running on another thread. Later callAsync() calls then
    // stop at the null test.
    const juce::ScopedLock sl(lock);
    holder.reset();
}

//==============================================================================
struct ScriptedMacroHandler::Wrapper
{
    // The unchecked cast holds because these shims are registered by the ScriptedMacroHandler
    // constructor on its own object.
    static ScriptedMacroHandler& self(ApiClass* o) { return *static_cast<ScriptedMacroHandler*>(o); }

    static juce::var getMacroDataObject(ApiClass* o) { return self(o).getMacroDataObject(); }
    static juce::var setMacroDataFromObject(ApiClass* o, juce::var v) { self(o).setMacroDataFromObject(v); return juce::var::undefined(); }
    static juce::var setUpdateCallback(ApiClass* o, juce::var f) { self(o).setUpdateCallback(f); return juce::var::undefined(); }
    static juce::var setExclusiveMode(ApiClass* o, juce::var v) { self(o).setExclusiveMode((bool) v); return juce::var::undefined(); }
};

ScriptedMacroHandler::ScriptedMacroHandler(ScriptEngineOwner* owner, MainController* m)
    : ConstScriptingObject(owner, 0), mc(m)
{
    // Without a controller the reference stays null: objectExists() gives false, the getter
    // returns an empty list and the setter does nothing.
    if (mc != nullptr)
        broadcaster = mc->getMacroChain();

    if (auto* b = broadcaster.get())
        b->addMacroConnectionListener(this);

    addFunction0("getMacroDataObject", Wrapper::getMacroDataObject);
    addFunction1("setMacroDataFromObject", Wrapper::setMacroDataFromObject);
    addFunction1("setUpdateCallback", Wrapper::setUpdateCallback);
    addFunction1("setExclusiveMode", Wrapper::setExclusiveMode);
}

// The order matters: once the listener is gone no connection change can trigger a new update, so
// cancelPendingUpdate() at the end is final. A pending update must not outlive the AsyncUpdater it
// belongs to. The weak reference covers a macro chain that was destroyed first.
ScriptedMacroHandler::~ScriptedMacroHandler()
{
    if (auto* b = broadcaster.get())
        b->removeMacroConnectionListener(this);

    updateCallback.clear();
    cancelPendingUpdate();
}

juce::var ScriptedMacroHandler::getMacroDataObject() const
{
    juce::Array<juce::var> list;
    auto* b = broadcaster.get();

    if (b == nullptr)
        return list;

    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
    {
        auto* macro = b->getMacroControlData(i);

        // Empty macros and empty parameter slots are skipped, so a position in the list says
        // nothing about the macro; "MacroIndex" does.
        if (macro == nullptr)
            continue;

        for (int j = 0; j < macro->getNumParameters(); ++j)
        {
            auto* c = macro->getParameter(j);

            if (c == nullptr)
                continue;

            juce::var entry(new juce::DynamicObject());
            entry.getDynamicObject()->setProperty("MacroIndex", i);

            // A connection whose processor is gone yields an entry with "MacroIndex" alone. Given
            // back to setMacroDataFromObject(), such an entry is reported for its missing
            // properties.
            if (auto* p = c->getProcessor())
            {
                entry.getDynamicObject()->setProperty("Processor", p->getId());
                // The attribute is written by name, which addConnectionFromObject() resolves
                // again; it also takes a plain index.
                entry.getDynamicObject()->setProperty("Attribute", p->getIdentifierForParameterIndex(c->getParameterIndex()).toString());

                // The second write replaces "Inverted", "Interval" and "Skew" with the connection's own.
                scriptnode::ParameterRange(c->getTotalRange(), false).toDynamicObject(entry, scriptnode::ParameterRange::FullRangeScheme);
                scriptnode::ParameterRange(c->getParameterRange(), c->isInverted()).toDynamicObject(entry, scriptnode::ParameterRange::SliderScheme);
            }

            list.add(entry);
        }
    }

    return list;
}

void ScriptedMacroHandler::setMacroDataFromObject(const juce::var& list)
{
    auto* b = broadcaster.get();

    // A value that is no array leaves the connections untouched, while an empty array goes on and
    // removes them all.
    if (b == nullptr || ! list.isArray())
        return;

    // Index 0 is removed until the count is zero, because counting upwards would skip entries as
    // the list shrinks.
    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
        if (auto* macro = b->getMacroControlData(i))
            while (macro->getNumParameters() > 0)
                macro->removeParameter(0, juce::sendNotificationAsync);

    for (const auto& element : *list.getArray())
        addConnectionFromObject(element);

    // The new connections were added with dontSendNotification, so this one call announces them
    // all together.
    b->sendConnectionChangeForAll(true);
}

void ScriptedMacroHandler::addConnectionFromObject(const juce::var& element)
{
    auto* b = broadcaster.get();

    // The loop does not return after a report. A missing "MacroIndex" or "Attribute" is read as -1
    // below, which the range checks refuse.
    for (auto* key : { "MacroIndex", "Attribute", "Processor" })
        if (! element.hasProperty(key))
            reportScriptError("macro object needs property " + juce::String(key));

    const int macroIndex = (int) element.getProperty("MacroIndex", -1);

    if (! juce::isPositiveAndBelow(macroIndex, MacroControlBroadcaster::numMacros))
    {
        reportScriptError("macroIndex must be between 0 and " + juce::String(MacroControlBroadcaster::numMacros));
        return;
    }

    const auto id = element.getProperty("Processor", "").toString();
    // The search starts at the main synth chain, so the ID may belong to a module at any depth
    // below it.
    auto* p = Processor::findProcessorWithId(mc->getMainSynthChain(), id);

    if (p == nullptr)
    {
        reportScriptError("module with ID " + id + " does not exist");
        return;
    }

    const auto attribute = element.getProperty("Attribute", -1);
    // A string is looked up as a parameter name and anything else is cast to an index. So 3 means
    // parameter 3, but the string "3" is searched for as a name.
    const int index = attribute.isString() ? p->getParameterIndexForIdentifier(juce::Identifier(attribute.toString())) : (int) attribute;

    if (! juce::isPositiveAndBelow(index, p->getNumParameters()))
    {
        reportScriptError("module " + id + " has no attribute " + attribute.toString());
        return;
    }

    using Range = scriptnode::ParameterRange;
    // Both ranges come from the same object and differ only in the property names the two schemes
    // read.
    const auto range = Range::fromDynamicObject(element, Range::SliderScheme);
    auto full = Range::fromDynamicObject(element, Range::FullRangeScheme);

    // A full range that is empty (or missing its end) takes the connection's range.
    const auto fullStart = (double) element.getProperty("FullStart", 0.0);
    const auto fullEnd = (double) element.getProperty("FullEnd", 1.0);

    // The negated comparison also catches NaN, which fullEnd <= fullStart would let through. With
    // "FullStart" 20 and no "FullEnd" it compares 1 with 20, so the connection's range is used.
    if (! (fullEnd > fullStart))
        full = range;

    auto* macro = b->getMacroControlData(macroIndex);
    // The connection is created over the full range and silently; its own narrower range is set
    // afterwards.
    macro->addParameter(p, index, p->getIdentifierForParameterIndex(index).toString(), full.rng, true, false, juce::dontSendNotification);

    // Looked up again by processor and index to reach the connection that was just added.
    if (auto* c = macro->getParameterWithProcessorAndIndex(p, index))
    {
        // An empty connection range is ignored and the full range stays. With a full range of 0 to
        // 100 and a connection range of 20 to 80, the connection is made with 0 to 100 and then
        // narrowed to 20 and 80.
        if (range != full && range.rng.end > range.rng.start)
        {
            c->setRangeStart(range.rng.start);
            c->setRangeEnd(range.rng.end);
        }

        // Outside the range test, so the inversion is also applied when both ranges are equal.
        if (range.inverted)
            c->setInverted(true);
    }
}

void ScriptedMacroHandler::setUpdateCallback(const juce::var& function)
{
    // The list function is used during this call and not stored, so the captured pointer does not
    // outlive the handler.
    updateCallback.set(*this, function, "onMacroConnectionUpdate", [this] { return getMacroDataObject(); });
}

void ScriptedMacroHandler::setExclusiveMode(bool shouldBeExclusive)
{
    // The flag belongs to the controller's macro manager, so the mode applies beyond this object
    // and stays set after it is destroyed.
    if (mc != nullptr)
        mc->getMacroManager().oneConnectionPerMacro = shouldBeExclusive;
}

// Several triggers that arrive before the message thread gets here lead to one run. The list is
// read now, so it shows the end state of all of them.
void ScriptedMacroHandler::handleAsyncUpdate()
{
    updateCallback.callAsync([this] { return getMacroDataObject(); });
}

//==============================================================================
struct ScriptedMidiAutomationHandler::Wrapper
{
    static ScriptedMidiAutomationHandler& self(ApiClass* o) { return *static_cast<ScriptedMidiAutomationHandler*>(o); }

    static juce::var getAutomationDataObject(ApiClass* o) { return self(o).getAutomationDataObject(); }
    static juce::var setAutomationDataFromObject(ApiClass* o, juce::var v) { self(o).setAutomationDataFromObject(v); return juce::var::undefined(); }
    static juce::var setControllerNumbersInPopup(ApiClass* o, juce::var v) { self(o).setControllerNumbersInPopup(v); return juce::var::undefined(); }
    static juce::var setExclusiveMode(ApiClass* o, juce::var v) { self(o).setExclusiveMode((bool) v); return juce::var::undefined(); }
    static juce::var setUpdateCallback(ApiClass* o, juce::var f) { self(o).setUpdateCallback(f); return juce::var::undefined(); }
    static juce::var setConsumeAutomatedControllers(ApiClass* o, juce::var v) { self(o).setConsumeAutomatedControllers((bool) v); return juce::var::undefined(); }

    static juce::var setControllerNumberNames(ApiClass* o, juce::var name, juce::var names)
    {
        self(o).setControllerNumberNames(name.toString(), names);
        return juce::var::undefined();
    }
};

// Needs a valid controller: the handler reference is bound from it before the body runs, so there
// is no null case as in the macro handler.
ScriptedMidiAutomationHandler::ScriptedMidiAutomationHandler(ScriptEngineOwner* owner, MainController* mc)
    : ConstScriptingObject(owner, 0), handler(mc->getMidiControllerAutomationHandler())
{
    handler.addChangeListener(this);

    addFunction0("getAutomationDataObject", Wrapper::getAutomationDataObject);
    addFunction1("setAutomationDataFromObject", Wrapper::setAutomationDataFromObject);
    addFunction1("setControllerNumbersInPopup", Wrapper::setControllerNumbersInPopup);
    addFunction1("setExclusiveMode", Wrapper::setExclusiveMode);
    addFunction1("setUpdateCallback", Wrapper::setUpdateCallback);
    addFunction1("setConsumeAutomatedControllers", Wrapper::setConsumeAutomatedControllers);
    addFunction2("setControllerNumberNames", Wrapper::setControllerNumberNames);
}

// The automation handler is held by plain reference, so it must still exist when this object is
// destroyed.
ScriptedMidiAutomationHandler::~ScriptedMidiAutomationHandler()
{
    handler.removeChangeListener(this);
    updateCallback.clear();
}

juce::var ScriptedMidiAutomationHandler::getAutomationDataObject() const
{
    // The property names of the exported tree reach the script unchanged, so a list read here can
    // be edited and handed to setAutomationDataFromObject().
    return childrenAsObjects(handler.exportAsValueTree());
}

void ScriptedMidiAutomationHandler::setAutomationDataFromObject(const juce::var& list)
{
    // The script's list carries no tree types, so the type names are supplied here and for each
    // child below.
    juce::ValueTree tree("MidiAutomation");

    if (auto* a = list.getArray())
    {
        for (const auto& element : *a)
        {
            juce::ValueTree child("Controller");

            // An element that is no object still adds a child, one without properties.
            if (auto* o = element.getDynamicObject())
                for (const auto& p : o->getProperties())
                    child.setProperty(p.name, p.value, nullptr);

            tree.addChild(child, -1, nullptr);
        }
    }

    // Also reached when the argument is no array; the tree then has no children.
    handler.restoreFromValueTree(tree);
}

void ScriptedMidiAutomationHandler::setControllerNumbersInPopup(const juce::var& numbers)
{
    juce::BigInteger allowed;

    if (auto* a = numbers.getArray())
    {
        for (const auto& n : *a)
        {
            const int number = (int) n;

            // Numbers past the range are reported, negative ones are dropped silently. With [1,
            // 74, -1, 200] the bits 1 and 74 are set, -1 is passed over and 200 is reported.
            if (juce::isPositiveAndBelow(number, MidiControllerAutomationHandler::numControllers))
                allowed.setBit(number);
            else if (number >= 0)
                reportScriptError("Illegal controller number: " + n.toString());
        }
    }

    // The set replaces the earlier one as a whole. An empty array, or a value that is no array,
    // gives a set with no bits.
    handler.setAllowedControllers(allowed);
}

void ScriptedMidiAutomationHandler::setControllerNumberNames(const juce::String& kindName, const juce::var& names)
{
    juce::StringArray list;

    if (auto* a = names.getArray())
        for (const auto& n : *a)
            list.add(n.toString());

    // Label and names are replaced together; a value that is no array leaves the list of names
    // empty.
    handler.setControllerLabel(kindName);
    handler.setControllerNames(list);
}

void ScriptedMidiAutomationHandler::setExclusiveMode(bool shouldBeExclusive)
{
    handler.setExclusive(shouldBeExclusive);
}

void ScriptedMidiAutomationHandler::setConsumeAutomatedControllers(bool shouldConsume)
{
    handler.setConsumeHandledMessages(shouldConsume);
}

void ScriptedMidiAutomationHandler::setUpdateCallback(const juce::var& function)
{
    updateCallback.set(*this, function, "onMidiAutomationUpdate", [this] { return getAutomationDataObject(); });
}

// The sender is not looked at, because this object listens to a single broadcaster.
void ScriptedMidiAutomationHandler::changeListenerCallback(SafeChangeBroadcaster*)
{
    updateCallback.callAsync([this] { return getAutomationDataObject(); });
}

//==============================================================================
struct ScriptErrorHandler::Wrapper
{
    static ScriptErrorHandler& self(ApiClass* o) { return *static_cast<ScriptErrorHandler*>(o); }

    static juce::var setErrorCallback(ApiClass* o, juce::var f) { self(o).setErrorCallback(f); return juce::var::undefined(); }

    static juce::var setCustomMessageToShow(ApiClass* o, juce::var state, juce::var message)
    {
        self(o).setCustomMessageToShow((int) state, message.toString());
        return juce::var::undefined();
    }

    static juce::var clearErrorLevel(ApiClass* o, juce::var state) { self(o).clearErrorLevel((int) state); return juce::var::undefined(); }
    static juce::var clearAllErrors(ApiClass* o) { self(o).clearAllErrors(); return juce::var::undefined(); }
    static juce::var getErrorMessage(ApiClass* o) { return self(o).getErrorMessage(); }
    static juce::var getNumActiveErrors(ApiClass* o) { return self(o).getNumActiveErrors(); }
    static juce::var getCurrentErrorLevel(ApiClass* o) { return self(o).getCurrentErrorLevel(); }
    static juce::var simulateErrorEvent(ApiClass* o, juce::var state) { self(o).simulateErrorEvent((int) state); return juce::var::undefined(); }
};

// The 7 passed to the base class equals the number of constants added below, so both have to
// change together.
ScriptErrorHandler::ScriptErrorHandler(ScriptEngineOwner* owner, MainController* m)
    : ConstScriptingObject(owner, 7), mc(m)
{
    // The constants are the plain state numbers, so scripts can compare them with the callback's
    // first argument and pass them to the functions that take a state.
    addConstant("AppDataDirectoryNotFound", (int) DeactiveOverlayState::ApplicationFolderMissing);
    addConstant("CriticalCustomErrorMessage", (int) DeactiveOverlayState::CriticalMessage);
    addConstant("SamplesNotInstalled", (int) DeactiveOverlayState::SampleArchiveNotInstalled);
    addConstant("SamplesNotFound", (int) DeactiveOverlayState::SampleFolderMissing);
    addConstant("IllegalBufferSize", (int) DeactiveOverlayState::BadBufferSize);
    addConstant("CustomErrorMessage", (int) DeactiveOverlayState::ErrorMessage);
    addConstant("CustomInformation", (int) DeactiveOverlayState::InfoMessage);

    if (mc != nullptr)
        mc->addOverlayListener(this);

    addFunction1("setErrorCallback", Wrapper::setErrorCallback);
    addFunction2("setCustomMessageToShow", Wrapper::setCustomMessageToShow);
    addFunction1("clearErrorLevel", Wrapper::clearErrorLevel);
    addFunction0("clearAllErrors", Wrapper::clearAllErrors);
    addFunction0("getErrorMessage", Wrapper::getErrorMessage);
    addFunction0("getNumActiveErrors", Wrapper::getNumActiveErrors);
    addFunction0("getCurrentErrorLevel", Wrapper::getCurrentErrorLevel);
    addFunction1("simulateErrorEvent", Wrapper::simulateErrorEvent);
}

ScriptErrorHandler::~ScriptErrorHandler()
{
    // Unregisters before stateLock is taken, because a message being delivered needs that lock in
    // overlayMessageSent().
    if (mc != nullptr)
        mc->removeOverlayListener(this);

    const juce::ScopedLock sl(stateLock);
    errorCallback.reset();
}

void ScriptErrorHandler::setErrorCallback(const juce::var& function)
{
    if (auto h = makeCallback(*this, function, 2, "onErrorCallback"))
    {
        // The holder is fully set up before it is published under the lock, so
        // sendErrorToCallback() cannot meet one that is half configured.
        h->highPriority = true;
        h->setThisObject(this);
        const juce::ScopedLock sl(stateLock);
        errorCallback = std::move(h);
    }
}

void ScriptErrorHandler::setCustomMessageToShow(int state, const juce::String& message)
{
    // Only the overlay's states have texts; any other number would grow the list without bound.
    if (! juce::isPositiveAndBelow(state, (int) DeactiveOverlayState::numStates))
    {
        // Negative states are dropped without a report, among them the -1 that
        // getCurrentErrorLevel() gives when nothing is active.
        if (state >= 0)
            reportScriptError("Illegal error state: " + juce::String(state));

        return;
    }

    const juce::ScopedLock sl(stateLock);

    // Fills the gap with empty texts, because StringArray::set() appends when the index lies past
    // the end. For state 8 and an empty list, nine entries are added and the last one is then
    // replaced. An empty entry means that there is no custom text.
    while (customMessages.size() <= state)
        customMessages.add({});

    customMessages.set(state, message);
}

void ScriptErrorHandler::clearErrorLevel(int state)
{
    const juce::ScopedLock sl(stateLock);

    if (state >= 0)
        states.clearBit(state);

    // The script hears of the lowest state that remains, but gets no call when the last one goes.
    // With 8 and 12 active, clearing 8 calls it with 12, and clearing 12 then calls nothing.
    if (! states.isZero())
        sendErrorToCallback();
}

void ScriptErrorHandler::clearAllErrors()
{
    const juce::ScopedLock sl(stateLock);
    // Makes no script call, and the custom texts are kept for the next time a state becomes
    // active.
    states.clear();
}

int ScriptErrorHandler::getNumActiveErrors() const
{
    const juce::ScopedLock sl(stateLock);
    return states.countNumberOfSetBits();
}

int ScriptErrorHandler::getCurrentErrorLevel() const
{
    const juce::ScopedLock sl(stateLock);
    return states.findNextSetBit(0);
}

juce::String ScriptErrorHandler::getErrorMessage() const
{
    // juce::CriticalSection is re-entrant, so getCurrentErrorLevel() can lock it again. Holding it
    // throughout keeps the level and its text in step.
    const juce::ScopedLock sl(stateLock);
    const auto level = getCurrentErrorLevel();

    if (level < 0)
        return {};

    // StringArray returns an empty string for an index past its end, so a level without a stored
    // text falls through to the overlay's own.
    if (customMessages[level].isNotEmpty())
        return customMessages[level];

    return DeactiveOverlayState::getOverlayTextForState(level);
}

void ScriptErrorHandler::simulateErrorEvent(int state)
{
    // Goes through the controller's overlay message instead of setting the bit here, so the event
    // takes the same path as one from the engine.
    if (mc != nullptr)
        mc->sendOverlayMessage(state, {});
}

void ScriptErrorHandler::overlayMessageSent(int state, const juce::String& message)
{
    // Refuses states outside the overlay's range quietly, since this call does not come from the
    // script.
    if (! juce::isPositiveAndBelow(state, (int) DeactiveOverlayState::numStates))
        return;

    const juce::ScopedLock sl(stateLock);
    // The bit stays set until the script clears it; a repeated message does not raise the number
    // of active errors.
    states.setBit(state);

    // The message goes into the same slot as a custom text and replaces what the script had set
    // for this state.
    if (DeactiveOverlayState::carriesMessage(state))
        setCustomMessageToShow(state, message);

    // Reports the lowest active state, which need not be the one that just arrived: if 12 comes in
    // while 8 is active, the script is called with 8 again.
    sendErrorToCallback();
}

void ScriptErrorHandler::sendErrorToCallback()
{
    // One lock around both reads makes the level and the message in the arguments belong together.
    const juce::ScopedLock sl(stateLock);

    if (errorCallback == nullptr || ! errorCallback->isArmed())
        return;

    juce::var args[2] = { getCurrentErrorLevel(), getErrorMessage() };
    errorCallback->call(args, 2);
}
} // namespace mivo::ScriptingObjects
