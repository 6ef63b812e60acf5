/*
 * Watches chosen properties of interface components and sends each change to a broadcaster as
 * (component, property name, value). The source holds one InternalListener per component, which
 * listens to that component's property tree and compares new values with the ones it saw last. For
 * a target that needs the present state, `callItem` and `getInitialArgs` read the properties
 * directly, going through the properties of one component before the next. Components are held
 * weakly, so each path has to cope with one that has been deleted.
 */
#include "scripting/broadcaster/sources/ComponentPropertyListener.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{
juce::var propertyOf(const ScriptComponent* c, const juce::Identifier& id)
{
    // A deleted component gives undefined rather than a stale value, so callers can pass the
    // result on unchecked.
    return c != nullptr ? c->getPropertyValue(id) : juce::var::undefined();
}
} // namespace

ScriptBroadcaster::ComponentPropertyListener::InternalListener::InternalListener(ScriptBroadcaster& b, ScriptComponent* c,
                                                                                 const juce::Array<juce::Identifier>& propertyIds)
    : component(c), broadcaster(&b), ids(propertyIds), tree(c->getPropertyValueTree())
{
    // `lastValues` runs parallel to `ids`: one index serves both. A property not set in the tree
    // is stored as void, not as its default, so setting it for the first time counts as a change.
    for (auto& id : ids)
        lastValues.add(tree[id]);

    tree.addListener(this);
}

ScriptBroadcaster::ComponentPropertyListener::InternalListener::~InternalListener()
{
    tree.removeListener(this);
}

void ScriptBroadcaster::ComponentPropertyListener::InternalListener::valueTreePropertyChanged(juce::ValueTree& t, const juce::Identifier& id)
{
    const int index = ids.indexOf(id);

    // A ValueTree listener is also told about changes in child trees. The comparison with `tree`
    // drops those, even if a child has a property of the same name.
    if (t != tree || index < 0)
        return;

    const auto newValue = t[id];

    // A property that leaves the tree always counts: it reads as its default from now on.
    if (t.hasProperty(id) && newValue == lastValues[index])
        return;

    // Stored before the message goes out, so a repeated notification with the same value during
    // sending is already seen as no change.
    lastValues.set(index, newValue);

    auto* b = broadcaster.get();
    auto* c = component.get();

    if (b == nullptr || c == nullptr)
        return;

    // A removed property reads as void in the tree, so the component is asked for the value that
    // now applies.
    const auto value = t.hasProperty(id) ? newValue : c->getPropertyValue(id);

    // Built per change: the message thread and the scripting thread may both change the tree.
    juce::Array<juce::var> args { juce::var(c), id.toString(), value };
    b->sendMessageInternal(juce::var(args), false);
}

ScriptBroadcaster::ComponentPropertyListener::ComponentPropertyListener(ScriptBroadcaster* b, const juce::var& componentIds,
                                                                         const juce::Array<juce::Identifier>& ids,
                                                                         const juce::var& metadata)
    : ListenerBase(metadata), propertyIds(ids)
{
    const auto list = BroadcasterHelpers::toComponentList(*b, componentIds);

    for (auto* c : list)
    {
        for (auto& id : propertyIds)
        {
            // The search ends at the first id that a component lacks. The inner `break` leaves
            // just the property loop; the check after it ends the component loop too, so that a
            // later component cannot overwrite `illegalId`.
            if (! c->hasPropertyId(id))
            {
                illegalId = id;
                break;
            }
        }

        if (! illegalId.isNull())
            break;
    }

    // Done even when an illegal id was found: the remaining properties are still watched.
    for (auto* c : list)
        internalListeners.push_back(std::make_unique<InternalListener>(*b, c, propertyIds));
}

ScriptBroadcaster::ComponentPropertyListener::~ComponentPropertyListener() = default;

void ScriptBroadcaster::ComponentPropertyListener::attach(ScriptBroadcaster& b, const juce::var& componentIds,
                                                          const juce::var& propertyIds, const juce::var& metadata)
{
    if (b.getNumArguments() != 3)
    {
        reportScriptError("If you want to attach a broadcaster to property events, it needs three parameters (component, propertyId, value)");
        return;
    }

    auto source = std::make_shared<ComponentPropertyListener>(&b, componentIds, BroadcasterHelpers::toPropertyIdList(propertyIds), metadata);

    // The error is tied to the source object, which is why the source is created first and the
    // check comes after it. There is no return here, so the source is added either way.
    if (! source->getIllegalId().isNull())
        b.sendErrorMessage(source.get(), "Illegal property id: " + source->getIllegalId().toString());

    b.addSource(source);
}

juce::Identifier ScriptBroadcaster::ComponentPropertyListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ComponentProperties");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentPropertyListener::getItemObjects() const
{
    juce::Array<juce::var> list;

    for (auto& l : internalListeners)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty("component", juce::var(l->getComponent()));
        o->setProperty("properties", BroadcasterHelpers::propertyIdsToVar(propertyIds));
        list.add(juce::var(o));
    }

    return list;
}

int ScriptBroadcaster::ComponentPropertyListener::getNumInitialCalls() const
{
    // One call per pair of component and property: two components with three properties make 6.
    return (int) internalListeners.size() * propertyIds.size();
}

juce::Array<juce::var> ScriptBroadcaster::ComponentPropertyListener::getInitialArgs(int index) const
{
    const int n = propertyIds.size();

    // An index out of range gives three void values, so the result still has the broadcaster's
    // three arguments. Testing `n` keeps the division below from dividing by zero.
    if (n == 0 || ! juce::isPositiveAndBelow(index, getNumInitialCalls()))
        return { juce::var(), juce::var(), juce::var() };

    // The quotient picks the component and the remainder the property. With three properties,
    // index 4 gives 4 / 3 = 1 and 4 % 3 = 1: the second property of the second component. This is
    // the same order as in `callItem`.
    auto* c = internalListeners[(size_t) (index / n)]->getComponent();
    const auto& id = propertyIds.getReference(index % n);
    return { juce::var(c), id.toString(), propertyOf(c, id) };
}

juce::Result ScriptBroadcaster::ComponentPropertyListener::callItem(TargetBase* target)
{
    juce::Array<juce::var> args { juce::var(), juce::var(), juce::var() };

    for (auto& l : internalListeners)
    {
        // May be null if the component was deleted; the target is then still called, with
        // undefined as the value.
        auto* c = l->getComponent();
        args.set(0, juce::var(c));

        for (auto& id : propertyIds)
        {
            args.set(1, id.toString());
            args.set(2, propertyOf(c, id));

            const auto r = target->callSync(args);

            // The first failure is returned at once, and the remaining properties and components
            // are not sent.
            if (r.failed())
                return r;
        }
    }

    return juce::Result::ok();
}
} // namespace mivo::ScriptingObjects
