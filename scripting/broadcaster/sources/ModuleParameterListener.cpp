/*
 * Reports attribute, bypass and intensity changes of modules to a broadcaster as (processorId,
 * parameterId, value). The static attach resolves module and parameter names into one Parameters
 * set, and the source creates a ProcessorListener with that set for each module. Live changes come
 * in through three separate callbacks and leave through send, asynchronously. Current values are
 * read back from the modules by getMessage, for one indexed call, and by callTarget, for a
 * synchronous round over a new target.
 */
#include "scripting/broadcaster/sources/ModuleParameterListener.h"

#include "modules/modulators/Modulation.h"
#include "modules/modulators/Modulators.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/sources/SourceHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>

namespace mivo::ScriptingObjects
{
namespace
{
const juce::Identifier bypassedId = IdentifierTable::get("Bypassed");
const juce::Identifier enabledId = IdentifierTable::get("Enabled");
const juce::Identifier intensityId = IdentifierTable::get("Intensity");

Modulation* asModulation(Processor* p)
{
    return dynamic_cast<Modulation*>(p);
}

/** Attribute values compare exactly; NaN differs from everything, itself included. */
bool differs(float a, float b)
{
    // The explicit test on both sides makes the rule visible: a stored NaN and a new NaN still
    // count as a change.
    return std::isnan(a) || std::isnan(b) || a != b;
}
} // namespace

//==============================================================================
ScriptBroadcaster::ModuleParameterListener::ProcessorListener::ProcessorListener(ScriptBroadcaster& b, Processor* p,
                                                                                 const Parameters& params)
    : broadcaster(&b), module(p), parameters(params), moduleId(p->getId())
{
    // Fills two lists that run parallel to parameters.indexes: entry i holds the last known value
    // and the name or number sent for index i. The values read here are the baseline, so the first
    // change message sends only what has moved since.
    for (auto index : parameters.indexes)
    {
        lastValues.add(p->getAttribute(index));
        parameterArgs.add(parameters.usesIndexes ? juce::var(index) : juce::var(p->getIdentifierForParameterIndex(index).toString()));
    }

    if (! parameters.indexes.isEmpty())
    {
        const juce::WeakReference<ProcessorListener> self(this);
        const juce::WeakReference<Processor> weakModule(p);

        // The call may run after this constructor has returned, when the listener or the module
        // can already be gone, so both are captured weakly and tested before the registration.
        SourceHelpers::callOnMessageThread([self, weakModule] {
            if (auto* l = self.get(); l != nullptr && weakModule != nullptr)
                weakModule->addChangeListener(l);
        });
    }

    // "Bypassed" and "Enabled" share one module callback; getBypassValue later inverts the state
    // for "Enabled".
    if (parameters.special == bypassedId || parameters.special == enabledId)
    {
        p->addBypassListener(this);
        specialArg = parameters.special.toString();
    }
    else if (parameters.special == intensityId)
    {
        // A module that is no Modulation has no intensity to follow, so nothing is registered for
        // it.
        if (auto* m = asModulation(p))
            m->intensityBroadcaster.addListener(*this, [](ProcessorListener& l, float v) { l.intensityChanged(v); }, false);
    }
}

ScriptBroadcaster::ModuleParameterListener::ProcessorListener::~ProcessorListener()
{
    // With the module already deleted there is nothing to unregister from, and only the weak
    // references to this listener are cleared.
    if (auto* p = module.get())
    {
        // Off the message thread the module's pooled list is left alone: it holds the listener
        // weakly and drops it once it is gone.
        if (juce::MessageManager::existsAndIsCurrentThread())
            p->removeChangeListener(this);

        p->removeBypassListener(this);
    }

    // The intensity broadcaster drops the listener it finds dead.
    masterReference.clear();
}

float ScriptBroadcaster::ModuleParameterListener::ProcessorListener::getBypassValue(const Processor& p) const
{
    return getBypassValue(p.isBypassed());
}

float ScriptBroadcaster::ModuleParameterListener::ProcessorListener::getBypassValue(bool bypassed) const
{
    // The value says whether the watched state holds: a bypassed module gives 1.0 for "Bypassed"
    // and 0.0 for "Enabled".
    return (parameters.special == enabledId ? ! bypassed : bypassed) ? 1.0f : 0.0f;
}

void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::changeListenerCallback(SafeChangeBroadcaster*)
{
    auto* p = module.get();

    if (p == nullptr)
        return;

    // A change message does not say which attribute changed: every watched one is read.
    for (int i = 0; i < parameters.indexes.size(); ++i)
    {
        const float v = p->getAttribute(parameters.indexes.getUnchecked(i));

        // Only real differences are sent. With stored values (0.5, 1.0) and new ones (0.5, 0.8),
        // one message goes out, for the second parameter. An attribute that stays NaN is sent on
        // every change message.
        if (differs(v, lastValues.getUnchecked(i)))
        {
            // Stored before sending, so the next change message compares against the value that
            // went out here.
            lastValues.set(i, v);
            send(parameterArgs[i], v);
        }
    }
}

void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::bypassStateChanged(Processor* p, bool isBypassed)
{
    // The state of this change: another thread may have changed the module again already.
    if (p != nullptr)
        send(specialArg, getBypassValue(isBypassed));
}

void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::intensityChanged(float newIntensity)
{
    send(intensityId.toString(), newIntensity);
}

void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::send(const juce::var& parameter, float value)
{
    auto* b = broadcaster.get();

    // The module can outlive the broadcaster; its changes are then dropped without an error.
    if (b == nullptr)
        return;

    // A list per message: bypass changes may come from another thread than attribute changes.
    const juce::Array<juce::var> args { moduleId, parameter, (double) value };
    b->sendAsyncMessage(juce::var(args));
}

juce::Array<juce::var> ScriptBroadcaster::ModuleParameterListener::ProcessorListener::getMessage(int k) const
{
    auto* p = module.get();

    // A deleted module still answers with three void values, so the call keeps the expected number
    // of arguments.
    if (p == nullptr)
        return { juce::var(), juce::var(), juce::var() };

    const juce::var id = p->getId();

    // The special parameter, if there is one, takes position 0 and moves the indexed ones up by
    // one. With "Bypassed" and indexes (4, 7), k = 0 gives the bypass state, k = 1 attribute 4 and
    // k = 2 attribute 7.
    if (! parameters.special.isNull())
    {
        if (k == 0)
        {
            if (parameters.special == intensityId)
            {
                auto* m = asModulation(p);
                // Each position needs a complete triple, so a module without intensity reports 0.0
                // here, whereas callTarget leaves the call out.
                return { id, intensityId.toString(), m != nullptr ? (double) m->getIntensity() : 0.0 };
            }

            return { id, specialArg, (double) getBypassValue(*p) };
        }

        // From here on k counts within parameters.indexes.
        --k;
    }

    if (! juce::isPositiveAndBelow(k, parameters.indexes.size()))
        return { juce::var(), juce::var(), juce::var() };

    return { id, parameterArgs[k], (double) p->getAttribute(parameters.indexes.getUnchecked(k)) };
}

juce::Result ScriptBroadcaster::ModuleParameterListener::ProcessorListener::callTarget(TargetBase& target) const
{
    auto* p = module.get();

    if (p == nullptr)
        return juce::Result::ok();

    // One list is reused for all calls of this round: the ID stays in slot 0, and call overwrites
    // the two placeholders before each use. This works because the calls are synchronous and
    // follow one another.
    juce::Array<juce::var> args { p->getId(), juce::String(), 0.0 };

    auto call = [&](const juce::var& parameter, float value) {
        args.set(1, parameter);
        args.set(2, (double) value);
        return target.callSync(args);
    };

    if (parameters.special == intensityId)
    {
        // The special parameter goes first, as in getMessage. A failed call returns at once and
        // leaves the remaining parameters unsent.
        if (auto* m = asModulation(p))
            if (auto r = call(intensityId.toString(), m->getIntensity()); r.failed())
                return r;
    }
    else if (! parameters.special.isNull())
    {
        if (auto r = call(specialArg, getBypassValue(*p)); r.failed())
            return r;
    }

    // Named by identifier here, also for a source attached with index numbers.
    for (auto index : parameters.indexes)
        if (auto r = call(p->getIdentifierForParameterIndex(index).toString(), p->getAttribute(index)); r.failed())
            return r;

    return juce::Result::ok();
}

juce::var ScriptBroadcaster::ModuleParameterListener::ProcessorListener::getItemObject() const
{
    auto* p = module.get();

    if (p == nullptr)
        return {};

    // The var takes shared ownership of the new object on return, so it needs no delete.
    auto* o = new juce::DynamicObject();
    o->setProperty("processorId", p->getId());
    o->setProperty("parameterIds", juce::var(parameterArgs));
    return juce::var(o);
}

//==============================================================================
ScriptBroadcaster::ModuleParameterListener::ModuleParameterListener(ScriptBroadcaster* b, const juce::Array<Processor*>& modules,
                                                                     const Parameters& parameters, const juce::var& metadata)
    : ListenerBase(metadata), broadcaster(b)
{
    // Each module gets its own listener with its own copy of the last values, while the parameter
    // set is the same for all of them.
    for (auto* p : modules)
        listeners.push_back(std::make_unique<ProcessorListener>(*b, p, parameters));
}

ScriptBroadcaster::ModuleParameterListener::~ModuleParameterListener() = default;

void ScriptBroadcaster::ModuleParameterListener::attach(ScriptBroadcaster& b, const juce::var& moduleIds, const juce::var& parameterIds,
                                                        const juce::var& metadata)
{
    // Everything is checked before the source is created, so each early return below leaves the
    // broadcaster without a new source.
    if (b.getNumArguments() != 3)
    {
        reportScriptError("If you want to attach a broadcaster to module parameters, it needs three parameters (processorId, parameterId, value)");
        return;
    }

    juce::Array<Processor*> modules;

    auto find = [&](const juce::var& idValue) -> Processor* {
        const auto id = idValue.toString();
        auto* p = SourceHelpers::findModule(b, id);

        if (p == nullptr)
            reportScriptError("Can't find module with ID " + id);

        return p;
    };

    // An array gives several modules, and the first ID not found ends the attach. Any other value
    // is treated as one module ID.
    if (auto* list = moduleIds.getArray())
    {
        for (auto& e : *list)
        {
            if (e.isObject())
            {
                reportScriptError("The module list parameter must be a list of ID strings, not object references...");
                return;
            }

            auto* p = find(e);

            if (p == nullptr)
                return;

            // Parameter names are resolved to indexes on the first module and then used for all of
            // them, which only holds if an index means the same in each. Comparing with the first
            // is enough to make all types equal.
            if (! modules.isEmpty() && p->getType() != modules.getFirst()->getType())
            {
                reportScriptError("the modules must have the same type");
                return;
            }

            modules.add(p);
        }
    }
    else if (auto* p = find(moduleIds))
    {
        modules.add(p);
    }
    else
    {
        return;
    }

    // Names resolve on the first module; an empty list has none to resolve them on.
    if (modules.isEmpty())
    {
        reportScriptError("moduleIds must not be empty");
        return;
    }

    auto* first = modules.getFirst();
    Parameters parameters;

    auto addEntry = [&](const juce::var& e) {
        // One integer entry switches the whole source to numbers: for a list of 0 and a name that
        // resolves to 3, the messages carry 0 and 3. A floating point number is not taken as an
        // index but goes through the name lookup as text.
        if (e.isInt() || e.isInt64())
        {
            parameters.indexes.add((int) e);
            parameters.usesIndexes = true;
            return true;
        }

        const auto name = e.toString();

        // These names are not attributes and are kept apart from the indexes. "Intensity" is
        // special only if the first module is a Modulator; on other modules it falls through to
        // the ordinary parameter lookup.
        if (name == bypassedId.toString() || name == enabledId.toString()
            || (name == intensityId.toString() && dynamic_cast<Modulator*>(first) != nullptr))
        {
            parameters.special = juce::Identifier(name);
            return true;
        }

        // An empty name skips the lookup, since a juce::Identifier must not be built from an empty
        // string, and is reported as unknown.
        const int index = name.isNotEmpty() ? first->getParameterIndexForIdentifier(juce::Identifier(name)) : -1;

        if (index < 0)
        {
            reportScriptError("unknown parameter ID: " + name);
            return false;
        }

        parameters.indexes.add(index);
        return true;
    };

    if (auto* list = parameterIds.getArray())
    {
        // The first entry that can't be resolved stops the attach; addEntry has already reported
        // the reason.
        for (auto& e : *list)
            if (! addEntry(e))
                return;
    }
    else if (! addEntry(parameterIds))
    {
        return;
    }

    b.addSource(std::make_shared<ModuleParameterListener>(&b, modules, parameters, metadata));
    b.setEnableQueue(true);
}

juce::Identifier ScriptBroadcaster::ModuleParameterListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ModuleParameter");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ModuleParameterListener::getItemObjects() const
{
    juce::Array<juce::var> list;

    // Deleted modules return a void item and are left out, so this list can be shorter than the
    // list of listeners.
    for (auto& l : listeners)
        if (auto o = l->getItemObject(); o.isObject())
            list.add(o);

    return list;
}

int ScriptBroadcaster::ModuleParameterListener::getNumInitialCalls() const
{
    int n = 0;

    // The total has to agree with the way getInitialArgs splits an index over the same listeners.
    for (auto& l : listeners)
        n += l->getNumMessages();

    return n;
}

juce::Array<juce::var> ScriptBroadcaster::ModuleParameterListener::getInitialArgs(int index) const
{
    // Treats the messages of all listeners as one long list. With two modules of three messages
    // each, index 4 is too large for the first, becomes 1 after the subtraction and picks the
    // second module's message 1.
    for (auto& l : listeners)
    {
        if (juce::isPositiveAndBelow(index, l->getNumMessages()))
            return l->getMessage(index);

        index -= l->getNumMessages();
    }

    // An index past the end, or a negative one, gets three void values, the same shape as the
    // answer for a deleted module.
    return { juce::var(), juce::var(), juce::var() };
}

juce::Result ScriptBroadcaster::ModuleParameterListener::callItem(TargetBase* target)
{
    // Listeners run in the order in which the modules were given. A deleted module counts as
    // success and is passed over, while a failing target ends the round with its error.
    for (auto& l : listeners)
        if (auto r = l->callTarget(*target); r.failed())
            return r;

    return juce::Result::ok();
}
} // namespace mivo::ScriptingObjects
