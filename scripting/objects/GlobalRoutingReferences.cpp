/*
 * Connects scripts to the global cables and to OSC. A cable carries one normalised value: a cable
 * reference converts it with a range of its own, sends to the cable, and attaches targets that
 * pass each value on to a macro, a module parameter or a script callback. The manager reference
 * hands out cable references and matches incoming OSC messages against its callbacks' address
 * patterns. Values may arrive on other threads than the script's, so the range is read through a
 * version counter, asynchronous callbacks hand their value to a timer, and the OSC callbacks are
 * guarded by a lock.
 */
#include "scripting/objects/GlobalRoutingReferences.h"

#include "controller/MainController.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "scripting/interpreter/debug/DebugPopupMaker.h"
#include "dsp_network/routing/OSCConnectionData.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/modulators/Modulators.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <cmath>

namespace mivo
{
using Manager = scriptnode::routing::GlobalRoutingManager;
using MacroData = MacroControlBroadcaster::MacroControlData;

namespace
{
// Empty when the script processor is gone or is not a module; the target IDs then simply start
// with the dot.
juce::String getOwnerId(const ScriptingObject& o)
{
    if (auto* p = dynamic_cast<Processor*>(o.getScriptProcessor()))
        return p->getId();

    return {};
}


/** The index, when the module has an attribute there. Scripts may name any number, and the
    module's setter indexes its own arrays with it. */
bool isAttributeIndex(const Processor& p, int index)
{
    return juce::isPositiveAndBelow(index, p.getNumParameters());
}
} // namespace

//==============================================================================
MacroCableTarget::MacroCableTarget(MainController* m, int index, bool filter)
    : mc(m), macroIndex(index), filterRepetitions(filter)
{
    lookUpMacro();
}

// Runs again from sendValue() as long as the chain or its data is null, so a target made before
// the macro chain exists starts to work later. The data pointer belongs to the chain, so it is
// fetched anew here and cleared when there is no chain.
void MacroCableTarget::lookUpMacro()
{
    if (macros.get() == nullptr && mc != nullptr)
        macros = mc->getMacroChain();

    auto* b = macros.get();
    macroData = b != nullptr ? b->getMacroControlData(macroIndex) : nullptr;
}

void MacroCableTarget::sendValue(double x)
{
    if (macroData == nullptr || macros.get() == nullptr)
        lookUpMacro();

    // Macros take 0 to 127, so 0.5 becomes 63.5 and everything from 1.0 up becomes 127.
    const auto v = juce::jlimit(0.0f, 1.0f, (float) x) * 127.0f;

    // Compares the limited value: 1.2 followed by 1.5 is a repetition, since both give 127.
    if (filterRepetitions && v == lastValue)
        return;

    // The value is remembered only when a macro takes it. Otherwise a value sent before the macro
    // was found would be filtered out when it is sent again.
    if (auto* d = static_cast<MacroData*>(macroData))
    {
        lastValue = v;
        d->setValue(v);
    }
}

//==============================================================================
ProcessorParameterTarget::ProcessorParameterTarget(Processor* p, int index, const scriptnode::ParameterRange& r, double smoothingTimeMs)
    : parameterIndex(index), range(r), processor(p)
{
    if (p == nullptr)
        return;

    targetId = p->getId() + "::";

    // With an index the module doesn't have, the ID ends after the colons and no name is looked
    // up.
    if (juce::isPositiveAndBelow(index, p->getNumParameters()))
        targetId << p->getIdentifierForParameterIndex(index).toString();

    // Smoothing advances once per value, and the step count assumes one value per audio block. At
    // 48000 Hz with blocks of 480 samples that is 100 values a second, so 40 ms become 4 steps
    // with a factor of 0.25. The check for a zero block size or rate avoids a division by zero in
    // a module that isn't prepared yet.
    const auto blockSize = p->getLargestBlockSize();
    const auto controlRate = blockSize > 0 ? p->getSampleRate() / blockSize : 0.0;

    if (controlRate > 0.0)
    {
        // Ties to even, as the smoothing of the interface controls rounds.
        numSteps = (int) std::nearbyint(smoothingTimeMs / (1000.0 / controlRate));
        stepFactor = numSteps > 0 ? 1.0 / numSteps : 0.0;
    }
}

void ProcessorParameterTarget::sendValue(double x)
{
    // The module can be deleted while the cable still holds this target, so the pointer is checked
    // for each value.
    auto* p = processor.get();

    if (p == nullptr)
        return;

    target = x;
    double out;

    // Without smoothing the value passes straight through, and the ramp state follows it.
    if (numSteps == 0)
    {
        current = x;
        step = 0.0;
        countdown = 0;
        out = x;
    }
    else
    {
        step = (x - current) * stepFactor;
        countdown = numSteps;
        // The module gets the value reached before this call's step. With 4 steps and current at
        // 0, sending 1.0 twice passes on 0 and then 0.25.
        out = current;

        if (countdown > 0)
        {
            --countdown;
            current += step;
        }
    }

    // The range conversion expects 0 to 1, and cable values are not limited before they get here.
    const auto normalised = (double) juce::jlimit(0.0f, 1.0f, (float) out);

    if (! isAttributeIndex(*p, parameterIndex))
        return;

    p->setInternalAttribute(parameterIndex, (float) range.convertFrom0to1(normalised, true));
    p->postUpdate();
}

//==============================================================================
GlobalModulatorCableSource::GlobalModulatorCableSource(Manager::Cable& c, GlobalModulatorContainer& gmc, Modulator* m)
    : cable(c), container(&gmc), modulator(dynamic_cast<Processor*>(m))
{
    if (auto* p = modulator.get())
        targetId = p->getId();

    // The connection lasts exactly as long as this object: the container learns of it here and is
    // told to drop it in the destructor, with the same modulator and the same pointer.
    gmc.connectToGlobalCable(m, this, true);
}

GlobalModulatorCableSource::~GlobalModulatorCableSource()
{
    // The container may have been deleted before the cable lets go of this source; then there is
    // nothing to disconnect.
    if (auto* gmc = dynamic_cast<GlobalModulatorContainer*>(container.get()))
        gmc->connectToGlobalCable(dynamic_cast<Modulator*>(modulator.get()), this, false);
}

namespace ScriptingObjects
{
//==============================================================================
struct GlobalCableReference::Wrapper
{
    // The static cast holds because the GlobalCableReference constructor registers these functions
    // on its own object.
    static GlobalCableReference& self(ApiClass* o) { return *static_cast<GlobalCableReference*>(o); }

    static juce::var getValue(ApiClass* o) { return self(o).getValue(); }
    static juce::var getValueNormalised(ApiClass* o) { return self(o).getValueNormalised(); }
    static juce::var setValue(ApiClass* o, juce::var v) { self(o).setValue((double) v); return juce::var::undefined(); }
    static juce::var setValueNormalised(ApiClass* o, juce::var v) { self(o).setValueNormalised((double) v); return juce::var::undefined(); }
    static juce::var setRange(ApiClass* o, juce::var a, juce::var b) { self(o).setRange((double) a, (double) b); return juce::var::undefined(); }

    static juce::var setRangeWithSkew(ApiClass* o, juce::var a, juce::var b, juce::var c)
    {
        self(o).setRangeWithSkew((double) a, (double) b, (double) c);
        return juce::var::undefined();
    }

    static juce::var setRangeWithStep(ApiClass* o, juce::var a, juce::var b, juce::var c)
    {
        self(o).setRangeWithStep((double) a, (double) b, (double) c);
        return juce::var::undefined();
    }

    static juce::var registerCallback(ApiClass* o, juce::var f, juce::var sync)
    {
        self(o).registerCallback(f, sync);
        return juce::var::undefined();
    }

    static juce::var connectToMacroControl(ApiClass* o, juce::var index, juce::var isTarget, juce::var filter)
    {
        self(o).connectToMacroControl((int) index, (bool) isTarget, (bool) filter);
        return juce::var::undefined();
    }

    static juce::var connectToGlobalModulator(ApiClass* o, juce::var id, juce::var add)
    {
        self(o).connectToGlobalModulator(id.toString(), (bool) add);
        return juce::var::undefined();
    }

    static juce::var connectToModuleParameter(ApiClass* o, juce::var id, juce::var parameter, juce::var targetObject)
    {
        self(o).connectToModuleParameter(id.toString(), parameter, targetObject);
        return juce::var::undefined();
    }
};

juce::String GlobalCableReference::DummyTarget::getTargetId() const
{
    return getOwnerId(parent) + "." + parent.getObjectName().toString() + " (Script Reference)";
}

GlobalCableReference::GlobalCableReference(ScriptEngineOwner* owner, Cable::Ptr c)
    : ConstScriptingObject(owner, 0), cable(std::move(c))
{
    // The reference itself joins the cable as a target, under the ID that DummyTarget builds from
    // its script. The cable keeps a plain pointer, so the destructor has to remove the target
    // before deleting it.
    dummyTarget = std::make_unique<DummyTarget>(*this);

    if (cable != nullptr)
        cable->addTarget(dummyTarget.get());

    addFunction0("getValue", Wrapper::getValue);
    addFunction0("getValueNormalised", Wrapper::getValueNormalised);
    addFunction1("setValue", Wrapper::setValue);
    addFunction1("setValueNormalised", Wrapper::setValueNormalised);
    addFunction2("setRange", Wrapper::setRange);
    addFunction3("setRangeWithSkew", Wrapper::setRangeWithSkew);
    addFunction3("setRangeWithStep", Wrapper::setRangeWithStep);
    addFunction2("registerCallback", Wrapper::registerCallback);
    addFunction3("connectToMacroControl", Wrapper::connectToMacroControl);
    addFunction2("connectToGlobalModulator", Wrapper::connectToGlobalModulator);
    addFunction3("connectToModuleParameter", Wrapper::connectToModuleParameter);
}

GlobalCableReference::~GlobalCableReference()
{
    // Each callback leaves the cable in its destructor; the dummy target goes after them.
    callbacks.clear();

    if (cable != nullptr)
        cable->removeTarget(dummyTarget.get());

    dummyTarget.reset();
    cable = nullptr;
}

// Null when the script processor or its owner is gone; callers must check this before they search
// for modules.
Processor* GlobalCableReference::getRootChain() const
{
    if (getScriptProcessor() == nullptr || ownerAsProcessor == nullptr)
        return nullptr;

    return ownerAsProcessor->getMainController()->getMainSynthChain();
}

// Publishes the range so that get() can notice a change in progress. The version goes from 4 to 5
// before the first field and to 6 after the last, and a reader that meets 5, or sees the number
// change while it reads, tries again. This works with one writer at a time only: two would make
// the number even while fields still change.
void GlobalCableReference::SharedRange::set(const scriptnode::ParameterRange& r) noexcept
{
    // One writer (the script's thread): odd while the fields change.
    version.fetch_add(1, std::memory_order_acq_rel);
    // Release stores and acquire loads (plain moves on x86): a reader that sees a new field also
    // sees the odd version, without fences the thread sanitizer could not follow.
    start.store(r.getStart(), std::memory_order_release);
    end.store(r.getEnd(), std::memory_order_release);
    interval.store(r.getInterval(), std::memory_order_release);
    skew.store(r.getSkew(), std::memory_order_release);
    version.fetch_add(1, std::memory_order_release);
}

scriptnode::ParameterRange GlobalCableReference::SharedRange::get() const noexcept
{
    // These starting values are the plain 0 to 1 range; the loop below replaces them on its first
    // pass.
    double s = 0.0, e = 1.0, i = 0.0, k = 1.0;

    // A few tries; a sender never waits for the script.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto before = version.load(std::memory_order_acquire);
        s = start.load(std::memory_order_acquire);
        e = end.load(std::memory_order_acquire);
        i = interval.load(std::memory_order_acquire);
        k = skew.load(std::memory_order_acquire);

        // Two conditions are needed: an even number means that no write was running at the start,
        // and an unchanged number that none began since. If four tries fail, the fields read last
        // are used.
        if ((before & 1u) == 0 && version.load(std::memory_order_relaxed) == before)
            break;
    }

    scriptnode::ParameterRange r(s, e, i, k);
    r.updateIdentityFlag();
    return r;
}

// The cable stores only the normalised value, and the range belongs to this reference. A last
// value of 0.5 reads as 50 through a linear range of 0 to 100 and as -50 through one of -100 to 0.
// Without a cable the result is the start of the range.
double GlobalCableReference::getValue() const
{
    return range.get().convertFrom0to1(getValueNormalised(), true);
}

double GlobalCableReference::getValueNormalised() const
{
    return cable != nullptr ? cable->getLastValue() : 0.0;
}

void GlobalCableReference::setValue(double valueInRange)
{
    // In a linear range of 0 to 200, a value of 50 goes out as 0.25. Other references to the same
    // cable convert that with their own ranges.
    if (cable != nullptr)
        cable->sendValue(nullptr, range.get().convertTo0to1(valueInRange, true));
}

void GlobalCableReference::setValueNormalised(double normalised)
{
    if (cable != nullptr)
        cable->sendValue(nullptr, normalised);
}

bool GlobalCableReference::isValidRange(double min, double max) const
{
    // An empty range is refused too, because converting to 0..1 divides by its length. A NaN limit
    // fails the finite check.
    if (std::isfinite(min) && std::isfinite(max) && max > min)
        return true;

    reportScriptError("Illegal range: " + juce::String(min) + " - " + juce::String(max));
    return false;
}

void GlobalCableReference::setRange(double min, double max)
{
    // A range setter replaces the whole range and merges nothing, so this call also drops a step
    // size or skew set earlier.
    setRangeWithStep(min, max, 0.0);
}

void GlobalCableReference::setRangeWithStep(double min, double max, double stepSize)
{
    // The checks come before the new range is stored, so a refused call leaves the old one in
    // force.
    if (! isValidRange(min, max))
        return;

    if (! std::isfinite(stepSize) || stepSize < 0.0)
    {
        reportScriptError("Illegal step size: " + juce::String(stepSize));
        return;
    }

    range.set(scriptnode::ParameterRange(min, max, stepSize));
}

void GlobalCableReference::setRangeWithSkew(double min, double max, double midPoint)
{
    if (! isValidRange(min, max))
        return;

    // Only a mid point strictly inside gives a finite, positive skew.
    if (! (midPoint > min && midPoint < max))
    {
        reportScriptError("The mid point must be inside the range: " + juce::String(midPoint));
        return;
    }

    // The skew is chosen so that the normalised 0.5 lands on the mid point: with 0, 1000 and 250,
    // a cable value of 0.5 reads as 250.
    scriptnode::ParameterRange r(min, max);
    r.setSkewForCentre(midPoint);
    range.set(r);
}

void GlobalCableReference::registerCallback(const juce::var& function, const juce::var& synchronous)
{
    // Anything that can't be called is ignored without an error, and callbacks registered before
    // stay connected.
    if (! WeakCallbackHolder::isCallable(function))
        return;

    bool sync = (bool) synchronous;

    // The number 912 needs this branch, because the cast above turns any number but zero into true
    // and would make the callback synchronous. Other numbers keep the result of the cast.
    if (synchronous.isInt() || synchronous.isInt64() || synchronous.isDouble())
    {
        if ((int) synchronous == 911)
            sync = true;
        else if ((int) synchronous == 912)
            sync = false;
    }

    // Callbacks add up: registering the same function twice gives two calls for a value. They stay
    // until this reference is destroyed.
    callbacks.add(new Callback(*this, function, sync));
}

void GlobalCableReference::connectToMacroControl(int macroIndex, bool macroIsTarget, bool filterRepetitions)
{
    // With macroIsTarget false the call changes nothing; it doesn't disconnect a macro either.
    if (cable == nullptr || ! macroIsTarget)
        return;

    // An old connection to the same macro goes first, so connecting macro 2 twice leaves one
    // target, with the filter setting of the second call. The index -1 matches all macro targets
    // and only removes.
    cable->removeOwnedTargets([macroIndex](CableTargetBase& t) {
        auto* m = dynamic_cast<MacroCableTarget*>(&t);
        return m != nullptr && (macroIndex == -1 || m->getMacroIndex() == macroIndex);
    });

    if (macroIndex == -1)
        return;

    // The controller may be null here; the target then finds no macro and drops its values.
    auto* mc = ownerAsProcessor != nullptr && getScriptProcessor() != nullptr ? ownerAsProcessor->getMainController() : nullptr;
    cable->addOwnedTarget(std::make_unique<MacroCableTarget>(mc, macroIndex, filterRepetitions));
}

void GlobalCableReference::connectToGlobalModulator(const juce::String& modulatorId, bool add)
{
    auto* root = getRootChain();

    if (cable == nullptr || root == nullptr)
        return;

    // An unknown ID, a module that isn't a modulator and a modulator outside a global container
    // all end the call silently, leaving the cable as it was.
    auto* p = Processor::findProcessorWithId(root, modulatorId);
    auto* mod = dynamic_cast<Modulator*>(p);

    if (mod == nullptr)
        return;

    // The direct parent is tried first; when it is not a synth, the search falls back to the
    // parent synth that the helper finds.
    auto* owner = dynamic_cast<ModulatorSynth*>(p->getParentProcessorLink());

    if (owner == nullptr)
        owner = dynamic_cast<ModulatorSynth*>(ProcessorHelpers::getParentSynth(p));

    auto* container = dynamic_cast<GlobalModulatorContainer*>(owner);

    if (container == nullptr)
        return;

    // Runs for both values of add: with false this is the whole disconnection, and with true it
    // keeps a repeated call from connecting the modulator twice.
    cable->removeOwnedTargets([p](CableTargetBase& t) {
        auto* s = dynamic_cast<GlobalModulatorCableSource*>(&t);
        return s != nullptr && s->getModulator() == p;
    });

    if (add)
        cable->addOwnedTarget(std::make_unique<GlobalModulatorCableSource>(*cable, *container, mod));
}

void GlobalCableReference::connectToModuleParameter(const juce::String& processorId, const juce::var& parameter, const juce::var& targetObject)
{
    if (cable == nullptr)
        return;

    const auto isParameterTarget = [](CableTargetBase& t) { return dynamic_cast<ProcessorParameterTarget*>(&t) != nullptr; };

    // An empty ID together with the number -1 clears all parameter targets of the cable, whatever
    // their module. The string test comes first so that a text parameter is treated as a name and
    // not converted to a number.
    if (processorId.isEmpty() && ! parameter.isString() && (int) parameter == -1)
    {
        cable->removeOwnedTargets(isParameterTarget);
        return;
    }

    auto* root = getRootChain();
    auto* p = root != nullptr ? Processor::findProcessorWithId(root, processorId) : nullptr;

    if (p == nullptr)
    {
        reportScriptError("Can't find module with ID " + processorId);
        return;
    }

    int index = -1;

    if (parameter.isString())
    {
        index = p->getParameterIndexForIdentifier(juce::Identifier(parameter.toString()));

        if (index == -1)
            reportScriptError("Can't find parameter ID " + parameter.toString());
    }
    else
    {
        index = (int) parameter;
    }

    // Replaces a connection to the same parameter instead of adding a second one, which would set
    // it twice for each value. A numeric -1 takes off all connections to this module and adds
    // none.
    cable->removeOwnedTargets([p, index](CableTargetBase& t) {
        auto* pt = dynamic_cast<ProcessorParameterTarget*>(&t);
        return pt != nullptr && pt->getProcessor() == p && (index == -1 || pt->getParameterIndex() == index);
    });

    if (index == -1)
        return;

    // A number from the script hasn't been checked up to this point, while an index found by name
    // comes from the module itself.
    if (! isAttributeIndex(*p, index))
    {
        reportScriptError("Illegal parameter index " + juce::String(index) + " for " + processorId);
        return;
    }

    const auto r = scriptnode::ParameterRange::fromDynamicObject(targetObject, scriptnode::ParameterRange::ValueTreeScheme);
    // Without this property the time is 0, which rounds to zero steps.
    const auto smoothing = targetObject.getProperty("SmoothingTime", 0.0);
    cable->addOwnedTarget(std::make_unique<ProcessorParameterTarget>(p, index, r, (double) smoothing));
}

//==============================================================================
namespace
{
PooledUIUpdater* getUpdaterFor(const ScriptingObject& o)
{
    if (auto* p = dynamic_cast<Processor*>(o.getScriptProcessor()))
        return p->getMainController()->getPooledUIUpdater();

    return nullptr;
}
} // namespace

// Joins the cable only if the function is callable and fits the chosen mode. Otherwise the object
// stays in the reference's list unconnected, and the destructor has no target to remove.
GlobalCableReference::Callback::Callback(GlobalCableReference& p, const juce::var& function, bool sync)
    : SimpleTimer(getUpdaterFor(p), false), parent(p), callback(p.getScriptProcessor(), &p, function, 1), synchronous(sync)
{
    targetId = getOwnerId(p) + ".";

    if (auto* d = dynamic_cast<DebugableObjectBase*>(function.getObject()))
        targetId << d->getNameText();

    auto* c = dynamic_cast<WeakCallbackHolder::CallableObject*>(function.getObject());

    if (c == nullptr || parent.cable == nullptr)
        return;

    // A synchronous callback runs inside sendValue() on the thread of whoever sends, which can be
    // the audio thread.
    if (synchronous && ! c->isRealtimeSafe())
    {
        reportScriptError("This callable object is not realtime safe!");
        return;
    }

    callback.keepCallableAlive();
    callback.highPriority = true;
    callback.setThisObject(&parent);
    // The callback is fully set up before it joins the cable, since a value may arrive on another
    // thread as soon as addTarget() has run.
    connected = true;
    parent.cable->addTarget(this);

    // Only asynchronous callbacks need the timer, as synchronous ones never set the pending flag.
    if (! synchronous)
        start();
}

GlobalCableReference::Callback::~Callback()
{
    // The timer stops before anything else goes, so no tick can use a callback that is being
    // destroyed. The cable is still set at this point because the reference clears its callbacks
    // before it releases the cable.
    stop();

    if (connected && parent.cable != nullptr)
        parent.cable->removeTarget(this);
}

void GlobalCableReference::Callback::sendValue(double x)
{
    const auto v = parent.range.get().convertFrom0to1(x, false);

    // The synchronous way calls the function for each value, repetitions included. The other way
    // only stores the value for the next timer tick.
    if (synchronous)
    {
        juce::var arg(v);
        callback.callSync(&arg, 1);
        return;
    }

    const auto f = (float) v;

    // Only a changed value raises the flag, and a newer one overwrites the last: 0.1, 0.2 and 0.3
    // between two ticks lead to one call with 0.3. The value is stored before the flag is
    // released, so a timer that sees the flag also sees the value.
    if (f != lastValue.load(std::memory_order_relaxed))
    {
        lastValue.store(f, std::memory_order_relaxed);
        pending.store(true, std::memory_order_release);
    }
}

void GlobalCableReference::Callback::timerCallback()
{
    // The flag is cleared before the value is read. A value that arrives in between raises it
    // again and is at worst delivered twice; clearing it afterwards could lose that value.
    if (! pending.exchange(false, std::memory_order_acquire))
        return;

    juce::var arg((double) lastValue.load(std::memory_order_relaxed));
    callback.call(&arg, 1);
}

//==============================================================================
struct GlobalRoutingManagerReference::Wrapper
{
    static GlobalRoutingManagerReference& self(ApiClass* o) { return *static_cast<GlobalRoutingManagerReference*>(o); }

    static juce::var getCable(ApiClass* o, juce::var id) { return self(o).getCable(id.toString()); }
    static juce::var connectToOSC(ApiClass* o, juce::var data, juce::var f) { return self(o).connectToOSC(data, f); }
    static juce::var sendOSCMessage(ApiClass* o, juce::var address, juce::var data) { return self(o).sendOSCMessage(address.toString(), data); }

    static juce::var addOSCCallback(ApiClass* o, juce::var address, juce::var f)
    {
        self(o).addOSCCallback(address.toString(), f);
        return juce::var::undefined();
    }
};

// The pattern isn't built here, because it needs the domain of a connection; rebuildAddress() has
// to run before the callback can match its address.
GlobalRoutingManagerReference::OSCCallback::OSCCallback(GlobalRoutingManagerReference& parent, const juce::String& address, const juce::var& f)
    : callback(parent.getScriptProcessor(), &parent, f, 2), subAddress(address)
{
    callback.highPriority = true;
    callback.keepCallableAlive();
}

void GlobalRoutingManagerReference::OSCCallback::rebuildAddress(const juce::String& domain)
{
    try
    {
        // The domain "/synth" and the sub address "/gain" give "/synth/gain". JUCE throws when the
        // result is malformed, for example without a leading slash, and the error goes on as its
        // plain description.
        pattern = juce::OSCAddressPattern(domain + subAddress);
    }
    catch (const juce::OSCFormatError& e)
    {
        throw juce::String(e.description);
    }
}

void GlobalRoutingManagerReference::OSCCallback::deliver(const juce::OSCMessage& m)
{
    if (m.isEmpty())
        return;

    const auto convert = [](const juce::OSCArgument& a) -> juce::var {
        if (a.isFloat32())
            return (double) a.getFloat32();
        if (a.isString())
            return a.getString();
        if (a.isInt32())
            return a.getInt32();
        // Other argument types become undefined instead of being left out, so the later entries of
        // a list keep their positions.
        return juce::var::undefined();
    };

    juce::var value;

    // One argument arrives as a plain value and several as an array: a message with 0.5 and "a"
    // gives [0.5, "a"].
    if (m.size() == 1)
    {
        value = convert(m[0]);
    }
    else
    {
        juce::Array<juce::var> list;

        for (const auto& a : m)
            list.add(convert(a));

        value = list;
    }

    // The first argument is reserved and stays undefined; the value is the second.
    juce::var args[2] = { juce::var::undefined(), value };
    callback.call(args, 2);
}

GlobalRoutingManagerReference::GlobalRoutingManagerReference(ScriptEngineOwner* owner, MainController* mc)
    : ConstScriptingObject(owner, 0)
{
    // Without a controller there is no manager, and the script functions then return undefined or
    // false or do nothing.
    if (mc != nullptr)
        manager = Manager::getOrCreate(mc);

    addFunction1("getCable", Wrapper::getCable);
    addFunction2("connectToOSC", Wrapper::connectToOSC);
    addFunction2("sendOSCMessage", Wrapper::sendOSCMessage);
    addFunction2("addOSCCallback", Wrapper::addOSCCallback);
}

juce::Component* GlobalRoutingManagerReference::createPopupComponent(const juce::MouseEvent&, juce::Component*)
{
    if (manager == nullptr)
        return nullptr;

    return DebugPopupMaker<Manager>::make(*manager);
}

GlobalRoutingManagerReference::~GlobalRoutingManagerReference()
{
    if (manager != nullptr)
    {
        // Listening ends before the callbacks are deleted, so that no new message is passed to
        // this object while it is taken apart.
        if (listening)
            manager->removeOSCMessageListener(this);

        const juce::ScopedLock sl(callbackLock);

        for (auto* c : oscCallbacks)
            manager->oscAddressPatterns.removeString(c->pattern.toString());
    }

    {
        const juce::ScopedLock sl(callbackLock);
        oscCallbacks.clear();
        errorCallback.reset();
    }

    manager = nullptr;
}

juce::var GlobalRoutingManagerReference::getCable(const juce::String& cableId)
{
    if (manager == nullptr)
        return juce::var::undefined();

    auto slot = manager->getSlotBase(cableId, Manager::SlotBase::SlotType::Cable);
    Manager::Cable::Ptr cable = dynamic_cast<Manager::Cable*>(slot.get());
    // Each call makes a new reference with its own range and callbacks, even for a cable ID used
    // before. If the slot holds no cable, the reference gets null and reads as 0.
    return juce::var(new GlobalCableReference(getScriptProcessor(), cable));
}

bool GlobalRoutingManagerReference::connectToOSC(const juce::var& connectionData, const juce::var& errorFunction)
{
    if (manager == nullptr)
        return false;

    {
        const juce::ScopedLock sl(callbackLock);

        // Anything that can't be called removes the handler of an earlier connection.
        if (WeakCallbackHolder::isCallable(errorFunction))
        {
            errorCallback = std::make_unique<WeakCallbackHolder>(getScriptProcessor(), this, errorFunction, 1);
            errorCallback->keepCallableAlive();
        }
        else
        {
            errorCallback.reset();
        }
    }

    // The handler is set before connecting, so that errors raised while the connection is made can
    // reach the script.
    manager->setErrorHandler(errorCallback != nullptr ? this : nullptr);

    const auto connected = manager->connectToOSC(new scriptnode::OSCConnectionData(connectionData));

    if (connected && manager->getReceiver() != nullptr)
    {
        manager->addOSCMessageListener(this);
        listening = true;

        const auto domain = manager->getConnectionData()->domain;
        const juce::ScopedLock sl(callbackLock);

        // Callbacks added before the connection have no domain yet, and after a reconnection it
        // may have changed, so their patterns are built again. Those added later get theirs in
        // addOSCCallback().
        for (auto* c : oscCallbacks)
        {
            c->rebuildAddress(domain);
            manager->oscAddressPatterns.addIfNotAlreadyThere(c->pattern.toString());
        }
    }

    return connected;
}

bool GlobalRoutingManagerReference::sendOSCMessage(const juce::String& subAddress, const juce::var& data)
{
    if (manager == nullptr)
        return false;

    try
    {
        return Manager::OSCBase::createMessageFromVar(*manager, subAddress, data);
    }
    catch (const juce::String&)
    {
        // Wildcard addresses and values OSC cannot carry are refused, not raised.
        return false;
    }
}

void GlobalRoutingManagerReference::addOSCCallback(const juce::String& subAddress, const juce::var& function)
{
    if (manager == nullptr)
        return;

    OSCCallback::Ptr c = new OSCCallback(*this, subAddress, function);

    // Without connection data the pattern waits for connectToOSC(). With it, a malformed address
    // throws here, before the callback joins the list.
    if (auto settings = manager->getConnectionData())
    {
        c->rebuildAddress(settings->domain);
        manager->oscAddressPatterns.addIfNotAlreadyThere(c->pattern.toString());
    }

    // The callback is added only when its pattern is complete, because oscMessageReceived() may go
    // through the list on another thread.
    const juce::ScopedLock sl(callbackLock);
    oscCallbacks.add(c);
}

juce::String GlobalRoutingManagerReference::getOSCPattern(int index) const
{
    const juce::ScopedLock sl(callbackLock);

    // An index outside the list gives null here and an empty string as the answer.
    if (auto* c = oscCallbacks[index].get())
        return c->pattern.toString();

    return {};
}

void GlobalRoutingManagerReference::reportError(const juce::String& message)
{
    // Keeps connectToOSC() from replacing the error callback while it is called from another
    // thread.
    const juce::ScopedLock sl(callbackLock);

    if (errorCallback != nullptr && errorCallback->isArmed())
    {
        juce::var arg(message);
        errorCallback->call(&arg, 1);
    }
}

void GlobalRoutingManagerReference::oscMessageReceived(const juce::OSCMessage& m)
{
    if (manager == nullptr || m.getAddressPattern().containsWildcards())
        return;

    std::unique_ptr<juce::OSCAddress> address;

    try
    {
        address = std::make_unique<juce::OSCAddress>(m.getAddressPattern().toString());
    }
    catch (const juce::OSCFormatError&)
    {
        return;
    }

    // Held through the whole loop, so that no callback is added, rebuilt or deleted during
    // delivery. A message goes to each callback that matches, not just to the first.
    const juce::ScopedLock sl(callbackLock);

    for (auto* c : oscCallbacks)
        if (c->callback.isArmed() && c->pattern.matches(*address))
            c->deliver(m);
}
} // namespace ScriptingObjects
} // namespace mivo
