/*
 * Watches the property trees of interface components and sends (id, visible) when "visible"
 * changes on a component or on a tree above it. Each component gets an InternalListener that
 * subscribes at the root of its tree, filters the changes in visibilityChanged and combines the
 * states in getVisibility. Asynchronous messages, initial calls and callItem all take their
 * arguments from getVisibility, so targets see one format.
 */
#include "scripting/broadcaster/sources/ComponentVisibilityListener.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{
const juce::Identifier visibleId = IdentifierTable::get("visible");
const juce::Identifier componentType = IdentifierTable::get("Component");
} // namespace

ScriptBroadcaster::ComponentVisibilityListener::InternalListener::InternalListener(ScriptBroadcaster& b, ScriptComponent* c)
    : component(c), broadcaster(&b), componentTree(c->getPropertyValueTree())
{
    // Climbs to the topmost tree, because a listener on the component's own tree would not hear of
    // changes made on its parents.
    auto root = componentTree;

    while (root.getParent().isValid())
        root = root.getParent();

    // The callback keeps a raw this, so the object must not move: the owner holds each listener in
    // a unique_ptr, and its address stays the same when the vector grows.
    listener.setCallback(root, { visibleId }, valuetree::AsyncMode::Synchronous,
                         [this](juce::ValueTree t, const juce::Identifier&) { visibilityChanged(t); });
}

juce::Array<juce::var> ScriptBroadcaster::ComponentVisibilityListener::InternalListener::getVisibility() const
{
    bool visible = true;

    // Walks upwards and stops at the first hidden tree or at the first one that is not of type
    // "Component". A missing property counts as visible. With the component at true and its parent
    // at false, the second step gives false.
    for (auto t = componentTree; visible && t.getType() == componentType; t = t.getParent())
        visible = (bool) t.getProperty(visibleId, true);

    return { componentTree.getProperty("id"), visible };
}

void ScriptBroadcaster::ComponentVisibilityListener::InternalListener::visibilityChanged(const juce::ValueTree& changedTree)
{
    auto* b = broadcaster.get();

    if (b == nullptr)
        return;

    // Changes from the whole tree arrive here, siblings included. Only the component itself or one
    // of its ancestors can alter its result, so other trees match nothing on the way up and are
    // dropped.
    for (auto t = componentTree; t.isValid(); t = t.getParent())
    {
        if (t == changedTree)
        {
            // Sent without comparing to the previous state: hiding a component under an already
            // hidden parent sends false once more.
            b->sendAsyncMessage(juce::var(getVisibility()));
            return;
        }
    }
}

ScriptBroadcaster::ComponentVisibilityListener::ComponentVisibilityListener(ScriptBroadcaster* b, const juce::var& componentIds,
                                                                             const juce::var& metadata)
    : ListenerBase(metadata)
{
    for (auto* c : BroadcasterHelpers::toComponentList(*b, componentIds))
        internalListeners.push_back(std::make_unique<InternalListener>(*b, c));
}

ScriptBroadcaster::ComponentVisibilityListener::~ComponentVisibilityListener() = default;

void ScriptBroadcaster::ComponentVisibilityListener::attach(ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& metadata)
{
    auto source = std::make_shared<ComponentVisibilityListener>(&b, componentIds, metadata);

    if (b.getNumArguments() != 2)
        b.sendErrorMessage(source.get(), "If you want to attach a broadcaster to visibility events, it needs two parameters (id, isVisible)");

    b.addSource(source);
}

juce::Identifier ScriptBroadcaster::ComponentVisibilityListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ComponentVisibility");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentVisibilityListener::getItemObjects() const
{
    juce::Array<juce::var> list;

    for (auto& l : internalListeners)
        list.add(juce::var(l->getComponent()));

    return list;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentVisibilityListener::getInitialArgs(int index) const
{
    if (! juce::isPositiveAndBelow(index, (int) internalListeners.size()))
        return {};

    // Reads the property tree, which the listener keeps alive itself, so this does not depend on
    // the component object still existing.
    return internalListeners[(size_t) index]->getVisibility();
}

juce::Result ScriptBroadcaster::ComponentVisibilityListener::callItem(TargetBase* target)
{
    for (auto& l : internalListeners)
    {
        const auto r = target->callSync(l->getVisibility());

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}
} // namespace mivo::ScriptingObjects
