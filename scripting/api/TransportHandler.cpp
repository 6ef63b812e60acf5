/*
 * Carries musical-time events from the controller's listener calls to script functions, and script
 * calls to the master clock. A report packs its values into one 64-bit word, stores it, runs the
 * synchronous function on the reporting thread and flags the event; a timer tick later unpacks the
 * newest word for the deferred function. Registration swaps functions into per-event slots while
 * reports may be running, so a replaced synchronous function is parked until no report can still
 * be using it. The handler must leave the controller's listener lists before its timer and
 * callbacks are destroyed.
 */
#include "scripting/api/TransportHandler.h"

#include "controller/MainController.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/nodes/Functions.h"
#include "toolkit/time/TempoTable.h"

#include <cstring>

namespace mivo::ScriptingApi
{
using juce::var;

namespace
{
// Copies the bit pattern instead of converting the number, so a tempo such as 120.5 survives the
// trip through the integer word exactly.
juce::uint64 doubleBits(double value) noexcept
{
    juce::uint64 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

double bitsToDouble(juce::uint64 bits) noexcept
{
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Gives null without a controller, so the clock methods below do nothing in that case.
MasterClock* clockOf(MainController* mc)
{
    return mc != nullptr ? &mc->getMasterClock() : nullptr;
}
} // namespace

struct TransportHandler::Wrapper
{
    // The cast is unchecked. It holds because these functions are registered only by the
    // TransportHandler constructor, on the object itself.
    static TransportHandler& self(ApiClass* a) { return *static_cast<TransportHandler*>(a); }

    // The event is fixed at compile time, so five script methods share one body and differ only in
    // the slot that setCallback() receives.
    template <Event E>
    static var set(ApiClass* a, var sync, var f)
    {
        self(a).setCallback(E, sync, f);
        return var::undefined();
    }

    static var setSyncMode(ApiClass* a, var mode) { self(a).setSyncMode((int) mode); return var::undefined(); }
    static var startInternalClock(ApiClass* a, var t) { self(a).startInternalClock((int) t); return var::undefined(); }
    static var stopInternalClock(ApiClass* a, var t) { self(a).stopInternalClock((int) t); return var::undefined(); }
    static var setEnableGrid(ApiClass* a, var on, var factor) { self(a).setEnableGrid((bool) on, (int) factor); return var::undefined(); }
    static var sendGridSyncOnNextCallback(ApiClass* a) { self(a).sendGridSyncOnNextCallback(); return var::undefined(); }
    static var stopInternalClockOnExternalStop(ApiClass* a, var s) { self(a).stopInternalClockOnExternalStop((bool) s); return var::undefined(); }
    static var setLinkBpmToSyncMode(ApiClass* a, var s) { self(a).setLinkBpmToSyncMode((bool) s); return var::undefined(); }
};

// Throws out of the constructor for a refused synchronous function. setCallback() builds the
// object before it touches the slot, so the callback registered there stays in use.
TransportHandler::Callback::Callback(TransportHandler& parent, Event e, const var& f, bool sync)
    : holder(parent.getScriptProcessor(), &parent, f, getNumArguments(e)),
      numArgs(getNumArguments(e)),
      synchronous(sync)
{
    holder.setThisObject(&parent);
    holder.registerCallSource(&parent, getCallbackName(e));

    if (synchronous)
    {
        // Runs on the audio thread: only an inline function is safe there.
        auto* inlineFunction = dynamic_cast<RootObject::InlineFunction::Object*>(f.getObject());

        // The cast also gives null for a value that holds no object, so undefined is refused here
        // as well.
        if (inlineFunction == nullptr)
            throw juce::String("Must use inline functions for synchronous callback");

        // A grid function must declare exactly three parameters, a tempo function exactly one.
        if (inlineFunction->getNumParameters() != numArgs)
            throw juce::String("Parameter amount mismatch for callback. Expected ") + juce::String(numArgs);
    }
    else
    {
        holder.highPriority = true;
    }

    holder.keepCallableAlive();
}

TransportHandler::TransportHandler(ScriptEngineOwner* owner, MainController* mc)
    : ConstScriptingObject(owner, (int) MasterClock::SyncMode::numSyncModes),
      ControlledObject(mc, true)
{
    addConstant("Inactive", (int) MasterClock::SyncMode::Inactive);
    addConstant("ExternalOnly", (int) MasterClock::SyncMode::ExternalOnly);
    addConstant("InternalOnly", (int) MasterClock::SyncMode::InternalOnly);
    addConstant("PreferInternal", (int) MasterClock::SyncMode::PreferInternal);
    addConstant("PreferExternal", (int) MasterClock::SyncMode::PreferExternal);
    addConstant("SyncInternal", (int) MasterClock::SyncMode::SyncInternal);

    // These defaults must be in place before the handler joins the tempo listeners, because
    // joining reports the real values at once and would otherwise be overwritten. Without a
    // controller they remain, and a new tempo callback is called with 120.
    lastValues[Tempo] = doubleBits(120.0);
    lastValues[Transport] = 0;
    lastValues[Signature] = packPair(4, 4);
    lastValues[Beat] = packPair(0, 1);
    lastValues[Grid] = 0;

    for (int i = 0; i < numEvents; ++i)
    {
        syncCallbacks[(size_t) i] = nullptr;
        hasDeferred[(size_t) i] = false;
        pending[(size_t) i] = false;
    }

    retiredCallbacks.ensureStorageAllocated(numEvents);

    if (mc != nullptr)
    {
        // Exists only with a controller; setCallback() checks for null before starting it. It is
        // started by the first deferred registration.
        deferredTimer = std::make_unique<DeferredTimer>(*this, mc->getPooledUIUpdater());

        // Tells the handler the current tempo, signature and play state at once.
        attached = true;
        mc->addTempoListener(this);
    }

    addFunction2("setOnTempoChange", Wrapper::set<Tempo>);
    addFunction2("setOnBeatChange", Wrapper::set<Beat>);
    addFunction2("setOnGridChange", Wrapper::set<Grid>);
    addFunction2("setOnSignatureChange", Wrapper::set<Signature>);
    addFunction2("setOnTransportChange", Wrapper::set<Transport>);
    addFunction1("setSyncMode", Wrapper::setSyncMode);
    addFunction1("startInternalClock", Wrapper::startInternalClock);
    addFunction1("stopInternalClock", Wrapper::stopInternalClock);
    addFunction2("setEnableGrid", Wrapper::setEnableGrid);
    addFunction0("sendGridSyncOnNextCallback", Wrapper::sendGridSyncOnNextCallback);
    addFunction1("stopInternalClockOnExternalStop", Wrapper::stopInternalClockOnExternalStop);
    addFunction1("setLinkBpmToSyncMode", Wrapper::setLinkBpmToSyncMode);
}

// Tears down the callers before the callbacks: first the controller's reports, then the timer,
// then the functions both would call. That order is why the synchronous callbacks can be deleted
// here without looking at runningReports.
TransportHandler::~TransportHandler()
{
    // Once the controller's lists no longer hold the handler, no report runs in it.
    detachFromController();

    // Waits for a tick that is delivering.
    deferredTimer = nullptr;

    {
        const juce::SpinLock::ScopedLockType sl(deferredLock);

        for (int i = numEvents; --i >= 0;)
            deferredCallbacks[(size_t) i].reset();
    }

    for (int i = numEvents; --i >= 0;)
        delete syncCallbacks[(size_t) i].exchange(nullptr);

    for (auto* c : retiredCallbacks)
        delete c;

    retiredCallbacks.clear();
}

// Runs from the destructor and from controllerIsBeingDeleted(), whichever comes first; the
// attached flag turns the second call into a no-op. Once it is cleared, setCallback() no longer
// adds the handler to the beat listeners either.
void TransportHandler::detachFromController()
{
    if (! attached)
        return;

    attached = false;

    if (auto* mc = getMainController())
    {
        mc->removeBeatListener(this);
        mc->removeTempoListener(this);
    }

    musicalPositionListener = false;
}

int TransportHandler::getNumArguments(Event e) noexcept
{
    switch (e)
    {
        case Tempo:
        case Transport: return 1;
        case Signature:
        case Beat: return 2;
        case Grid: return 3;
        case numEvents: break;
    }

    return 0;
}

const char* TransportHandler::getCallbackName(Event e) noexcept
{
    switch (e)
    {
        case Tempo: return "onTempoChange";
        case Transport: return "onTransportChange";
        case Signature: return "onTimeSignatureChange";
        case Beat: return "onBeatChange";
        case Grid: return "onGridChange";
        case numEvents: break;
    }

    return "";
}

// Registration -------------------------------------------------------------------------------

void TransportHandler::setCallback(Event e, const var& syncValue, const var& f)
{
    const bool sync = (bool) syncValue;
    const auto index = (size_t) e;

    // Beat and grid share one listener registration, tracked by musicalPositionListener. Passing
    // undefined for either event ends both, and since the slots are kept, registering a function
    // for either one later brings back the other's stored callback too.
    if (e == Beat || e == Grid)
    {
        auto* mc = getMainController();

        if (f.isUndefined())
        {
            // Beat and grid reports stop together; the stored callbacks stay.
            if (mc != nullptr && attached)
                mc->removeBeatListener(this);

            musicalPositionListener = false;
            return;
        }

        // The flag keeps the handler from being added twice when a script registers a beat
        // function and then a grid function.
        if (mc != nullptr && attached && ! musicalPositionListener)
        {
            mc->addBeatListener(this);
            musicalPositionListener = true;
        }
    }

    // One function is never both the synchronous and the deferred callback of an event.
    if (sync)
    {
        // The timer's delivery copies from this slot on the message thread, so it may be emptied
        // only under the lock.
        const juce::SpinLock::ScopedLockType sl(deferredLock);

        if (auto& d = deferredCallbacks[index]; d != nullptr && d->holder.refersTo(f))
        {
            hasDeferred[index] = false;
            d.reset();
        }
    }
    else if (auto* s = syncCallbacks[index].load(); s != nullptr && s->holder.refersTo(f))
    {
        // Not deleted here, since a report on the audio thread may have loaded this pointer just
        // before the exchange and still be calling it.
        retiredCallbacks.add(syncCallbacks[index].exchange(nullptr));
    }

    // Throws for a refused synchronous function before anything of this mode is replaced.
    auto callback = std::make_unique<Callback>(*this, e, f, sync);

    // Called before it is published, so that a report on the audio thread never runs the same
    // callback at the same time.
    if (e == Tempo || e == Transport || e == Signature)
        callNow(*callback, e);

    // Both branches give the slot ownership of the new callback. After release() the local pointer
    // is null; after the swap it holds the replaced deferred callback, which the reset below
    // destroys.
    if (sync)
    {
        if (auto* old = syncCallbacks[index].exchange(callback.release()))
            retiredCallbacks.add(old);
    }
    else
    {
        {
            const juce::SpinLock::ScopedLockType sl(deferredLock);
            std::swap(deferredCallbacks[index], callback);
            // Set only once the slot is filled; from here on reports mark the event as pending.
            hasDeferred[index] = true;
        }

        if (deferredTimer != nullptr && ! deferredTimer->isActive())
            deferredTimer->start();
    }

    // The old deferred callback goes outside the lock.
    callback.reset();
    freeRetiredCallbacks();
}

// Gives a new callback its first values without waiting for a report. Both modes are called
// synchronously here, so even a deferred function runs before setCallback() returns.
void TransportHandler::callNow(Callback& c, Event e)
{
    var args[3];
    unpack(e, lastValues[(size_t) e].load(), args);
    c.holder.callSync(args, c.numArgs);
}

// Relies on two orders: a report raises the counter before it loads the slot, and setCallback()
// exchanges the slot before it reads the counter. If a report is inside function A while B
// replaces it, the counter reads 1 and A stays in the list; the next registration that finds 0
// frees it, or else the destructor does.
void TransportHandler::freeRetiredCallbacks()
{
    // A report that starts from now on finds only the current callbacks.
    if (runningReports.load() != 0)
        return;

    for (auto* c : retiredCallbacks)
        delete c;

    retiredCallbacks.clearQuick();
}

// Reports ------------------------------------------------------------------------------------

void TransportHandler::unpack(Event e, juce::uint64 word, var* args) noexcept
{
    // Inverse of the packing in the listener methods below. Both halves are taken as unsigned and
    // cast back to int, so a negative index comes out unchanged.
    const auto low = (juce::uint32) (word & 0xffffffffu);
    const auto high = (juce::uint32) (word >> 32);

    switch (e)
    {
        case Tempo: args[0] = bitsToDouble(word); break;
        case Transport: args[0] = word != 0; break;
        case Signature:
            args[0] = (int) low;
            args[1] = (int) high;
            break;
        case Beat:
            args[0] = (int) low;
            args[1] = high != 0;
            break;
        // A high half of 0x10080 gives timestamp 128 from the lower 16 bits and true from the bit
        // above them.
        case Grid:
            args[0] = (int) low;
            args[1] = (int) (high & 0xffffu);
            args[2] = (high >> 16) != 0;
            break;
        case numEvents: break;
    }
}

// Common path of the five listener methods. The word is stored even when no function is
// registered, so that a later registration can start from it, and it is stored before the pending
// flag is set, so that the timer finds values at least as new as the flag.
void TransportHandler::report(Event e, juce::uint64 values)
{
    const auto index = (size_t) e;
    lastValues[index].store(values);

    // Must come before the slot is loaded: from here until the decrement, freeRetiredCallbacks()
    // deletes nothing.
    ++runningReports;

    if (auto* s = syncCallbacks[index].load())
    {
        var args[3];
        unpack(e, values, args);
        s->holder.callSync(args, s->numArgs);
    }

    --runningReports;

    // Without a deferred function nothing is marked, so a function registered later is not handed
    // events from before its registration by the timer.
    if (hasDeferred[index].load())
        pending[index].store(true);
}

void TransportHandler::tempoChanged(double newTempo)
{
    report(Tempo, doubleBits(newTempo));
}

// The position is ignored; scripts receive the play state alone.
void TransportHandler::onTransportChange(bool isPlaying, double)
{
    report(Transport, isPlaying ? 1 : 0);
}

// For 6/8 the low half is 6 and the high half 8, which makes the word 0x800000006.
void TransportHandler::onSignatureChange(int numerator, int denominator)
{
    report(Signature, packPair((juce::uint32) numerator, (juce::uint32) denominator));
}

void TransportHandler::onBeatChange(int beatIndex, bool isNewBar)
{
    report(Beat, packPair((juce::uint32) beatIndex, isNewBar ? 1u : 0u));
}

// The timestamp has 16 bits, so bit 16 of the high half is free for the first-event flag:
// timestamp 128 with the flag set becomes 0x10080.
void TransportHandler::onGridChange(int gridIndex, juce::uint16 timestamp, bool firstGridEventInPlayback)
{
    report(Grid, packPair((juce::uint32) gridIndex, (juce::uint32) timestamp | (firstGridEventInPlayback ? 0x10000u : 0u)));
}

// Delivers at most one call per event and tick, in enum order. Tempo reports of 120, 121 and 122
// between two ticks give one call with 122.
void TransportHandler::deliverPendingEvents()
{
    for (int i = 0; i < numEvents; ++i)
    {
        // The flag is cleared before the values are read. A report arriving in between sets it
        // again and may cause a repeated call with the same values, but its values are never lost.
        if (! pending[(size_t) i].exchange(false))
            continue;

        const auto e = (Event) i;
        var args[3];
        unpack(e, lastValues[(size_t) i].load(), args);

        // A copy: the script may replace the callback while the call is being queued.
        std::unique_ptr<WeakCallbackHolder> holder;
        int numArgs = 0;

        {
            const juce::SpinLock::ScopedLockType sl(deferredLock);

            if (auto& c = deferredCallbacks[(size_t) i]; c != nullptr && c->holder.isArmed())
            {
                holder = std::make_unique<WeakCallbackHolder>(c->holder);
                numArgs = c->numArgs;
            }
        }

        // Called after the lock is released, so the spin lock is held only for the copy. If the
        // function was removed since the report, the event is dropped.
        if (holder != nullptr)
            holder->callWithArguments(juce::var::NativeFunctionArgs(holder->getThisObject(), args, numArgs));
    }
}

// Master clock -------------------------------------------------------------------------------

void TransportHandler::setSyncMode(int syncMode)
{
    // The clock switches itself off for a value it does not know.
    if (auto* clock = clockOf(getMainController()))
        clock->setSyncMode((MasterClock::SyncMode) syncMode);
}

// Makes the same clock call as stopInternalClock(); only the last flag differs.
void TransportHandler::startInternalClock(int timestamp)
{
    if (auto* clock = clockOf(getMainController()))
        clock->changeState(timestamp, true, true);
}

void TransportHandler::stopInternalClock(int timestamp)
{
    if (auto* clock = clockOf(getMainController()))
        clock->changeState(timestamp, true, false);
}

void TransportHandler::setEnableGrid(bool shouldBeEnabled, int tempoFactor)
{
    // Checked before the flag is looked at, so switching the grid off needs a valid index as well.
    if (! juce::isPositiveAndBelow(tempoFactor, TempoTable::numEntries))
    {
        reportScriptError("Illegal tempo value. Use 1-18");
        return;
    }

    if (auto* clock = clockOf(getMainController()))
        clock->setGrid(shouldBeEnabled, tempoFactor);
}

void TransportHandler::sendGridSyncOnNextCallback()
{
    if (auto* clock = clockOf(getMainController()))
        clock->requestGridSync();
}

void TransportHandler::stopInternalClockOnExternalStop(bool shouldStop)
{
    if (auto* clock = clockOf(getMainController()))
        clock->setStopInternalClockOnExternalStop(shouldStop);
}

void TransportHandler::setLinkBpmToSyncMode(bool shouldPrefer)
{
    // Goes to the controller itself, not to its clock.
    if (auto* mc = getMainController())
        mc->setLinkTempoToSyncMode(shouldPrefer);
}

// The Engine's factory of handlers lives with the handler.
var Engine::createTransportHandler()
{
    // Each call makes a separate handler with its own callbacks and last values; the returned var
    // holds a reference to it.
    return var(new TransportHandler(getScriptProcessor(), getMainController()));
}
} // namespace mivo::ScriptingApi
