/*
 * Forwards selected events of equaliser modules to a broadcaster as (event type, value). The
 * static attach checks the modules and event names first and adds a source only if all of them are
 * valid. The source owns one InternalListener per equaliser, which subscribes to that module's
 * event broadcaster, filters by type and sends asynchronously. Events are not kept, so a new
 * target gets no replay.
 */
#include "scripting/broadcaster/sources/EqListener.h"

#include "modules/effects/CurveEq.h"
#include "scripting/broadcaster/sources/SourceHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
const juce::StringArray& ScriptBroadcaster::EqListener::getSupportedEventTypes()
{
    static const juce::StringArray types { "BandAdded", "BandRemoved", "BandSelected", "FFTEnabled" };
    return types;
}

ScriptBroadcaster::EqListener::InternalListener::InternalListener(ScriptBroadcaster& b, CurveEq* e, const juce::StringArray& types)
    : eq(e), broadcaster(&b), eventTypes(types)
{
    e->eqBroadcaster.addListener(*this, [](InternalListener& l, juce::String type, juce::var value) { l.onEvent(type, value); }, false);
}

ScriptBroadcaster::EqListener::InternalListener::~InternalListener()
{
    // The equaliser may have been deleted first, and its event broadcaster with it; only a living
    // one needs the listener removed.
    if (auto* e = eq.get())
        e->eqBroadcaster.removeListener(*this);

    masterReference.clear();
}

void ScriptBroadcaster::EqListener::InternalListener::onEvent(const juce::String& type, const juce::var& value)
{
    auto* b = broadcaster.get();

    // The filter is case-sensitive, as is the check in attach, so a name accepted there matches
    // here in the same spelling.
    if (b == nullptr || ! eventTypes.contains(type, false))
        return;

    const juce::Array<juce::var> args { type, value };
    b->sendAsyncMessage(juce::var(args));
}

//==============================================================================
ScriptBroadcaster::EqListener::EqListener(ScriptBroadcaster* b, const juce::Array<CurveEq*>& eqs, const juce::StringArray& eventTypes,
                                          const juce::var& metadata)
    : ListenerBase(metadata)
{
    for (auto* e : eqs)
        internalListeners.push_back(std::make_unique<InternalListener>(*b, e, eventTypes));
}

ScriptBroadcaster::EqListener::~EqListener() = default;

void ScriptBroadcaster::EqListener::attach(ScriptBroadcaster& b, const juce::var& moduleIds, const juce::var& eventTypes,
                                           const juce::var& metadata)
{
    if (b.getNumArguments() != 2)
    {
        reportScriptError("If you want to attach a broadcaster to an EQ, it needs two parameters (eventType, value)");
        return;
    }

    juce::Array<CurveEq*> eqs;

    for (auto& idValue : SourceHelpers::toList(moduleIds))
    {
        const auto id = idValue.toString();
        auto* e = dynamic_cast<CurveEq*>(SourceHelpers::findModule(b, id));

        // An unknown ID and a module of another kind both end up as null and give the same error.
        // One bad ID rejects the whole list, before any listener exists.
        if (e == nullptr)
        {
            reportScriptError(id + " is not an EQ");
            return;
        }

        eqs.add(e);
    }

    const auto& supported = getSupportedEventTypes();
    juce::StringArray requested;

    // An empty string adds nothing and so counts as no request, while an empty string inside an
    // array is added and fails the check below.
    if (eventTypes.isString() && eventTypes.toString().isNotEmpty())
        requested.add(eventTypes.toString());
    else if (auto* a = eventTypes.getArray())
        for (auto& t : *a)
            requested.add(t.toString());

    for (auto& t : requested)
    {
        if (! supported.contains(t, false))
        {
            reportScriptError(t + " is not a valid EQ event type. Supported Types: " + supported.joinIntoString(", "));
            return;
        }
    }

    // Must come after the check: an empty request is valid and stands for all supported types.
    if (requested.isEmpty())
        requested = supported;

    b.addSource(std::make_shared<EqListener>(&b, eqs, requested, metadata));
}

juce::Identifier ScriptBroadcaster::EqListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("EqListener");
    return id;
}
} // namespace mivo::ScriptingObjects
