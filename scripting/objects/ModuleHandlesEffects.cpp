/*
 * Gives scripts handles to effect modules, effect slots and channel routing, plus a table of
 * filter mode numbers. A script call enters a static function of a Wrapper, which casts the
 * generic object back to its handle class, converts the arguments and forwards to a method or
 * straight to the module. Methods fetch the module or its interface anew on each call and answer
 * with a default or an error when it is gone. Loading a slot effect and restoring an effect's
 * state share one order: take a suspend ticket, kill the voices, then change the module.
 */
#include "scripting/objects/ModuleHandlesEffects.h"

#include "controller/EngineLocks.h"
#include "modules/core/EffectProcessor.h"
#include "modules/core/HotswappableProcessor.h"
#include "modules/core/RoutableProcessor.h"
#include "scripting/processor/JavascriptProcessor.h"

namespace mivo::ScriptingObjects
{
using Shared = SharedModuleWrappers;

// FilterModes -----------------------------------------------------------------------------------

ScriptingEffect::FilterModeObject::FilterModeObject(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 18)
{
    // The position in this list is the number a script gets, so "LowPass" is 0 and "RingMod" is
    // 17. Inserting or reordering a name renumbers the ones after it. The count 18 also stands in
    // the base constructor call and in the loop below, and the three have to change together,
    // since a larger loop bound would read past the end of the list.
    const char* const names[] = { "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak", "ResoLow",
                                  "StateVariableLP", "StateVariableHP", "MoogLP", "OnePoleLowPass", "OnePoleHighPass",
                                  "StateVariablePeak", "StateVariableNotch", "StateVariableBandPass", "Allpass",
                                  "LadderFourPoleLP", "LadderFourPoleHP", "RingMod" };

    for (int i = 0; i < 18; ++i)
        addConstant(names[i], i);
}

// Effect ----------------------------------------------------------------------------------------

struct ScriptingEffect::Wrapper
{
    // The cast is unchecked: it relies on these functions being registered only by the constructor
    // of this class, so that the object behind the call is a ScriptingEffect.
    static ScriptingEffect& e(ApiClass* o) { return static_cast<ScriptingEffect&>(Shared::h(o)); }

    static juce::var isSuspended(ApiClass* o) { return e(o).isSuspended(); }

    static juce::var restoreState(ApiClass* o, juce::var state)
    {
        // Goes through the silencing method and not straight to the inherited restoreState, which
        // neither takes a ticket here nor kills voices before it is called.
        e(o).restoreStateSilenced(state.toString());
        return juce::var::undefined();
    }

};

ScriptingEffect::ScriptingEffect(ScriptEngineOwner* owner, EffectProcessor* effect)
    : ModuleHandleBase(owner, effect, Constants::ScriptParametersAndAttributes, "Invalid Effect"),
      moduleHandler(effect, dynamic_cast<JavascriptProcessor*>(owner))
{
    // Constructed before the first registration and alive until the constructor returns, so each
    // addFunction call below runs inside its scope. The tables are picked by the handle's class,
    // not by the single object.
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<ScriptingEffect>());

    addFunction0("getId", Shared::getId);
    addFunction2("setAttribute", Shared::setAttribute);
    addFunction1("setBypassed", Shared::setBypassed);
    addFunction0("isBypassed", Shared::isBypassed);
    addFunction0("isSuspended", Wrapper::isSuspended);
    addFunction1("getAttribute", Shared::getAttribute);
    addFunction1("getAttributeId", Shared::getAttributeId);
    addFunction1("getAttributeIndex", Shared::getAttributeIndex);
    addFunction1("getCurrentLevel", Shared::getCurrentLevel);
    addFunction0("exportState", Shared::exportState);
    // The one state function taken from this class's own Wrapper: scripts get the silenced restore
    // under the plain name.
    addFunction1("restoreState", Wrapper::restoreState);
    addFunction1("restoreScriptControls", Shared::restoreScriptControls);
    addFunction0("exportScriptControls", Shared::exportScriptControls);
    addFunction0("getNumAttributes", Shared::getNumAttributes);
    Shared::registerChainOperations(*this);
}

// Does nothing when the module is gone, without reporting an error of its own.
void ScriptingEffect::restoreStateSilenced(const juce::String& state)
{
    auto* m = getModule();

    if (m == nullptr)
        return;

    // The ticket comes first and is a local of the whole function, so it is released only after
    // the voices were killed and restoreState has returned. Narrowing its scope would let the
    // restore run without it.
    SuspendHelpers::ScopedTicket ticket(m->getMainController());
    ModuleHandler::killVoicesAndExtendTimeOut(getOwnerScriptProcessor());
    restoreState(state);
}

// True only if the effect has suspension on silence turned on and is suspended at this moment. A
// missing module, or one that is no EffectProcessor, gives false.
bool ScriptingEffect::isSuspended() const
{
    if (! checkAlive())
        return false;

    auto* fx = dynamic_cast<EffectProcessor*>(getModule());
    return fx != nullptr && fx->isSuspendedOnSilence() && fx->isCurrentlySuspended();
}

// SlotFX ----------------------------------------------------------------------------------------

struct ScriptingSlotFX::Wrapper
{
    static ScriptingSlotFX& s(ApiClass* o) { return static_cast<ScriptingSlotFX&>(Shared::h(o)); }

    static juce::var setEffect(ApiClass* o, juce::var name) { return s(o).setEffect(name.toString()); }
    static juce::var getCurrentEffect(ApiClass* o) { return s(o).getCurrentEffect(); }

    static juce::var clear(ApiClass* o)
    {
        s(o).clear();
        return juce::var::undefined();
    }

    static juce::var swap(ApiClass* o, juce::var other) { return s(o).swap(other); }
    static juce::var getModuleList(ApiClass* o) { return s(o).getModuleList(); }
    static juce::var getParameterProperties(ApiClass* o) { return s(o).getParameterProperties(); }
    static juce::var getCurrentEffectId(ApiClass* o) { return s(o).getCurrentEffectId(); }
};

namespace effect_handles
{
// Gives null for a null pointer as well as for a module that cannot swap effects. The slot handle
// calls it once, in its constructor, and keeps the result.
HotswappableProcessor* asSlot(Processor* p) { return dynamic_cast<HotswappableProcessor*>(p); }

/** A null object (not undefined) when there is nothing to hand out. */
juce::var nullObject() { return juce::var(static_cast<juce::ReferenceCountedObject*>(nullptr)); }
} // namespace effect_handles


ScriptingSlotFX::ScriptingSlotFX(ScriptEngineOwner* owner, EffectProcessor* slot)
    : ModuleHandleBase(owner, slot, Constants::ScriptParametersAndAttributes, "Invalid Effect"),
      slotInterface(effect_handles::asSlot(slot))
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<ScriptingSlotFX>());

    addFunction1("setEffect", Wrapper::setEffect);
    addFunction0("getCurrentEffect", Wrapper::getCurrentEffect);
    addFunction0("clear", Wrapper::clear);
    addFunction1("swap", Wrapper::swap);
    addFunction0("getModuleList", Wrapper::getModuleList);
    addFunction0("getParameterProperties", Wrapper::getParameterProperties);
    addFunction0("getCurrentEffectId", Wrapper::getCurrentEffectId);
}

juce::var ScriptingSlotFX::setEffect(const juce::String& effectName)
{
    // The wrapper turns the argument into text first, and an undefined script value becomes the
    // word "undefined". This test therefore catches a call with an unset variable before it is
    // taken for an effect name.
    if (effectName == "undefined")
    {
        reportScriptError("Invalid effectName");
        return juce::var(new ScriptingEffect(getScriptProcessor(), nullptr));
    }

    // Used below without a null check of its own: getSlot gives a pointer only while getModule is
    // not null, so passing the slot test covers both.
    auto* m = getModule();
    auto* slot = getSlot();

    if (slot == nullptr)
    {
        reportScriptError("Invalid Slot");
        return juce::var(new ScriptingEffect(getScriptProcessor(), nullptr));
    }

    {
        // The inner block limits the ticket to the kill and the load; it is released before the
        // handle for the new effect is created.
        SuspendHelpers::ScopedTicket ticket(m->getMainController());
        ModuleHandler::killVoicesAndExtendTimeOut(getOwnerScriptProcessor());
        slot->setEffect(effectName, false);
    }

    // Asks the slot what it runs now and does not assume that the requested name was loaded. If
    // the slot has no effect, the script still gets an Effect handle, one around a null module.
    return juce::var(new ScriptingEffect(getScriptProcessor(), dynamic_cast<EffectProcessor*>(slot->getCurrentEffect())));
}

// An empty or lost slot gives the null object here, whereas setEffect answers its failures with an
// Effect handle around null. Each successful call creates a new handle.
juce::var ScriptingSlotFX::getCurrentEffect()
{
    if (auto* slot = getSlot())
        if (auto* fx = dynamic_cast<EffectProcessor*>(slot->getCurrentEffect()))
            return juce::var(new ScriptingEffect(getScriptProcessor(), fx));

    return effect_handles::nullObject();
}

void ScriptingSlotFX::clear()
{
    if (auto* slot = getSlot())
        slot->clearEffect();
    else
        reportScriptError("Invalid Slot");
}

// Checks this slot first, then the argument, then the argument's slot, each with its own message,
// and swaps only when both interfaces are there. After that the result is whatever the slot's own
// swap reports.
bool ScriptingSlotFX::swap(const juce::var& otherSlot)
{
    auto* slot = getSlot();

    if (slot == nullptr)
    {
        reportScriptError("Source Slot is invalid");
        return false;
    }

    // Null for a value that holds no object and also for a handle of another class, such as an
    // Effect.
    auto* other = dynamic_cast<ScriptingSlotFX*>(otherSlot.getObject());

    if (other == nullptr)
    {
        reportScriptError("Target Slot does not exist");
        return false;
    }

    // A valid SlotFX handle can still have no slot, because its module was deleted or was never
    // swappable.
    auto* target = other->getSlot();

    if (target == nullptr)
    {
        reportScriptError("Target Slot is invalid");
        return false;
    }

    return slot->swap(target);
}

// A lost slot gives an empty array, so a script can loop over the result without testing it first.
// The two getters below answer the same case with a void value and an empty string.
juce::var ScriptingSlotFX::getModuleList() const
{
    juce::Array<juce::var> list;

    if (auto* slot = getSlot())
        for (const auto& name : slot->getModuleList())
            list.add(name);

    return juce::var(list);
}

juce::var ScriptingSlotFX::getParameterProperties() const
{
    if (auto* slot = getSlot())
        return slot->getParameterProperties();

    return {};
}

juce::String ScriptingSlotFX::getCurrentEffectId() const
{
    if (auto* slot = getSlot())
        return slot->getCurrentEffectId();

    return {};
}

// RoutingMatrix ---------------------------------------------------------------------------------

namespace effect_handles
{
// The pointer leads into the module itself, so it must not be kept beyond the call: callers fetch
// it again each time. A null module gives null too.
RoutableProcessor::MatrixData* matrixOf(Processor* p)
{
    auto* r = dynamic_cast<RoutableProcessor*>(p);
    return r != nullptr ? &r->getMatrix() : nullptr;
}

/** The destination of a source channel, -1 when it is unconnected or out of range. */
int destinationOf(const RoutableProcessor::MatrixData& m, int source)
{
    // The source is checked before the lookup, so the matrix is not asked about a channel it
    // doesn't have.
    if (! juce::isPositiveAndBelow(source, m.getNumSourceChannels()))
        return -1;

    const int d = m.getConnectionForSourceChannel(source);
    // The stored destination is checked as well: with 2 destination channels, a stored 3 counts as
    // unconnected and gives -1.
    return juce::isPositiveAndBelow(d, m.getNumDestinationChannels()) ? d : -1;
}
} // namespace effect_handles


struct ScriptRoutingMatrix::Wrapper
{
    static ScriptRoutingMatrix& r(ApiClass* o) { return static_cast<ScriptRoutingMatrix&>(Shared::h(o)); }

    /** The matrix after the alive check; null when the module is gone or has none. */
    static RoutableProcessor::MatrixData* matrix(ApiClass* o)
    {
        return r(o).checkAlive() ? effect_handles::matrixOf(r(o).getModule()) : nullptr;
    }

    // The matrix operation is a template argument, so one body serves adding and removing of both
    // normal and send connections. Another operation with the signature bool(int, int) needs only
    // a registration in the constructor.
    template <bool (RoutableProcessor::MatrixData::*F)(int, int)>
    static juce::var connect(ApiClass* o, juce::var source, juce::var destination)
    {
        auto* m = matrix(o);
        // Without a matrix the answer is false and the operation isn't called. The channel numbers
        // are passed on as they are, so judging their range is left to the matrix.
        return m != nullptr && (m->*F)((int) source, (int) destination);
    }

    static juce::var clear(ApiClass* o)
    {
        if (auto* m = matrix(o))
        {
            m->resetConnections();
            // These two connections are removed by hand after the reset, so that channels 0 and 1
            // don't stay routed to themselves if the reset leaves them connected.
            m->removeConnection(0, 0);
            m->removeConnection(1, 1);
        }

        return juce::var::undefined();
    }

    static juce::var getSourceGainValue(ApiClass* o, juce::var channel)
    {
        auto* m = matrix(o);
        const int c = (int) channel;

        // A missing matrix and a channel outside the source range both give 0.0, and the matrix is
        // not asked for a gain it doesn't have.
        if (m == nullptr || ! juce::isPositiveAndBelow(c, m->getNumSourceChannels()))
            return 0.0;

        return (double) m->getGainValue(c, true);
    }

    static juce::var setNumChannels(ApiClass* o, juce::var n)
    {
        r(o).setNumChannels((int) n);
        return juce::var::undefined();
    }

    static juce::var getSourceChannelsForDestination(ApiClass* o, juce::var d) { return r(o).getSourceChannelsForDestination(d); }
    static juce::var getDestinationChannelForSource(ApiClass* o, juce::var s) { return r(o).getDestinationChannelForSource(s); }
};

ScriptRoutingMatrix::ScriptRoutingMatrix(ScriptEngineOwner* owner, Processor* routableModule)
    : ModuleHandleBase(owner, routableModule, Constants::None, nullptr, 2)
{
    name = {}; // a matrix handle has no name of its own

    // The two channel counts as they were when the handle was made.
    auto* m = effect_handles::matrixOf(routableModule);
    // Both are -1 for a null module or one without routing. Being constants, they don't follow
    // later changes: a handle made with 2 source channels still says 2 after setNumChannels(4).
    addConstant("NumInputs", m != nullptr ? m->getNumSourceChannels() : -1);
    addConstant("NumOutputs", m != nullptr ? m->getNumDestinationChannels() : -1);

    addFunction2("addConnection", Wrapper::connect<&RoutableProcessor::MatrixData::addConnection>);
    addFunction2("removeConnection", Wrapper::connect<&RoutableProcessor::MatrixData::removeConnection>);
    addFunction2("addSendConnection", Wrapper::connect<&RoutableProcessor::MatrixData::addSendConnection>);
    addFunction2("removeSendConnection", Wrapper::connect<&RoutableProcessor::MatrixData::removeSendConnection>);
    addFunction0("clear", Wrapper::clear);
    addFunction1("getSourceGainValue", Wrapper::getSourceGainValue);
    addFunction1("setNumChannels", Wrapper::setNumChannels);
    addFunction1("getSourceChannelsForDestination", Wrapper::getSourceChannelsForDestination);
    addFunction1("getDestinationChannelForSource", Wrapper::getDestinationChannelForSource);
}

void ScriptRoutingMatrix::setNumChannels(int numSourceChannels)
{
    // The unsigned cast lets one comparison reject both ends: -1 turns into a huge number and
    // fails like 17 does, while 0 and 16 pass.
    if ((unsigned int) numSourceChannels > 16u)
    {
        reportScriptError("illegal channel amount: " + juce::String(numSourceChannels));
        return;
    }

    if (auto* m = effect_handles::matrixOf(getModule()))
    {
        m->setNumSourceChannels(numSourceChannels);
        m->setNumAllowedConnections(numSourceChannels);
    }
}

namespace effect_handles
{
/** An array argument gives the array of the answers for each element (nested arrays nest). */
template <typename F>
bool mapArray(const juce::var& v, juce::var& result, F&& f)
{
    // False means that the value is no array; result is then untouched and the caller goes on with
    // the single value. An empty array counts as an array and gives an empty one.
    auto* a = v.getArray();

    if (a == nullptr)
        return false;

    juce::Array<juce::var> list;

    for (const auto& element : *a)
        list.add(f(element));

    result = juce::var(list);
    return true;
}
} // namespace effect_handles

juce::var ScriptRoutingMatrix::getDestinationChannelForSource(const juce::var& sourceIndex) const
{
    // The lambda calls this method again for each element, which is how nesting is kept. With 0
    // routed to 0, 1 to 1 and no channel 9, the argument [0, [1, 9]] gives [0, [1, -1]].
    if (juce::var r; effect_handles::mapArray(sourceIndex, r, [this](const juce::var& v) { return getDestinationChannelForSource(v); }))
        return r;

    auto* m = effect_handles::matrixOf(getModule());
    return m != nullptr ? effect_handles::destinationOf(*m, (int) sourceIndex) : -1;
}

// The answer for a single destination has three shapes: -1 for no source, a plain number for one,
// an array for several. If sources 0 and 2 both lead to destination 1, asking for 1 gives [0, 2];
// if only source 2 does, it gives 2.
juce::var ScriptRoutingMatrix::getSourceChannelsForDestination(const juce::var& destinationIndex) const
{
    if (juce::var r; effect_handles::mapArray(destinationIndex, r, [this](const juce::var& v) { return getSourceChannelsForDestination(v); }))
        return r;

    auto* m = effect_handles::matrixOf(getModule());

    if (m == nullptr)
        return -1;

    juce::Array<juce::var> sources;

    // The matrix is read from the source side, so finding the sources of a destination takes a
    // pass over all source channels. The result is in ascending order.
    for (int i = 0; i < m->getNumSourceChannels(); ++i)
        if (effect_handles::destinationOf(*m, i) == (int) destinationIndex)
            sources.add(i);

    if (sources.isEmpty())
        return -1;

    return sources.size() == 1 ? sources.getFirst() : juce::var(sources);
}
} // namespace mivo::ScriptingObjects
