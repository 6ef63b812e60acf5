/*
 * Keeps a source's list of connection entries in step with the callback object that carries its
 * values to the targets. Adding an entry gives it a watcher, removing one deletes the watcher, and
 * both end in updateTargetCallback(), for which buildTargetCallback() can turn the list into one
 * parameter object. The list tree is the shared state: code edits the list, and the watchers and
 * the callback follow through its child listener. A watcher whose target does not exist yet tries
 * again through the network's post-init functions.
 */
#include "dsp_network/connections/ConnectionSource.h"

#include "dsp_network/containers/SerialContainers.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"

#include <atomic>

namespace scriptnode
{
namespace
{
std::atomic<ConnectionSourceManager::ConnectionObjectCreator> connectionObjectCreator { nullptr };

juce::ValueTree findNearestNodeTree (juce::ValueTree t)
{
    while (t.isValid() && ! t.hasType (GraphIds::Node))
        t = t.getParent();

    return t;
}

// Drops the factory name up to the first dot to get the registry id, so "math.add" is looked up as
// "add". A path without a dot takes no raw values.
bool takesUnnormalisedModulation (const juce::ValueTree& parameterTree)
{
    auto nodeTree = findNearestNodeTree (parameterTree);
    auto path = nodeTree[GraphIds::FactoryPath].toString();
    auto nodeId = path.fromFirstOccurrenceOf (".", false, false);

    if (nodeId.isEmpty())
        return false;

    // The registry lists node ids; a parameter takes raw values when its node type registered it.
    return NodeFlagRegistry::hasFlag (juce::Identifier (nodeId), NodeFlagRegistry::Flags::UseUnnormalisedModulation);
}
} // namespace

//==============================================================================
ConnectionSourceManager::ConnectionSourceManager (DspNetwork* n, juce::ValueTree listTree)
    : network (n), connectionTree (std::move (listTree))
{
}

ConnectionSourceManager::~ConnectionSourceManager()
{
    // The listener goes first: the owner's derived part is already destroyed here, so a late list
    // change would reach the pure virtual updateTargetCallback(). The watchers go while the
    // network member still exists, because their destructors read it for the undo manager.
    childListener.setCallback ({}, mivo::valuetree::AsyncMode::Inactive, {});
    watchers.clear();
}

DspNetwork* ConnectionSourceManager::getNetwork() const
{
    return network.get();
}

void ConnectionSourceManager::setConnectionObjectCreator (ConnectionObjectCreator c)
{
    connectionObjectCreator.store (c);
}

void ConnectionSourceManager::startListening()
{
    // Existing entries run through onConnectionTreeChange() too, and so reach
    // updateTargetCallback(). That call is virtual, so the owner's own members must be constructed
    // by now.
    childListener.setCallback (connectionTree, mivo::valuetree::AsyncMode::Synchronous,
                               [this] (juce::ValueTree entry, bool added) { onConnectionTreeChange (entry, added); });
    listening = true;
}

void ConnectionSourceManager::onConnectionTreeChange (juce::ValueTree entry, bool added)
{
    if (added)
    {
        // The nearest node above the list is the source, whose removal deletes the entry just as
        // the target's does. Attaching comes before the rebuild below because it cleans the entry
        // and flags the target.
        watchers.add (new CableRemoveListener (*this, entry, findNearestNodeTree (connectionTree)));
    }
    else
    {
        for (int i = 0; i < watchers.size(); ++i)
        {
            // ValueTree equality compares the shared object, not the content, so two entries with
            // the same ids are still told apart.
            if (watchers[i]->getEntry() == entry)
            {
                watchers.remove (i);
                break;
            }
        }
    }

    updateTargetCallback();
}

juce::ValueTree ConnectionSourceManager::addTargetEntry (Parameter* target)
{
    auto* n = network.get();

    if (target == nullptr || n == nullptr)
        return {};

    auto* um = n->getUndoManager();
    auto ptree = target->getTreeWithValue();
    ptree.setProperty (ConnectionIds::Automated, true, um);

    const auto parameterId = target->getId();
    const auto nodeId = target->getParentNode()->getId();
    // An entry already in the list comes back unchanged and triggers no rebuild. Once the list is
    // being listened to, a new one has its watcher before this returns, because the child listener
    // is synchronous.
    return findOrAddConnection (connectionTree, nodeId, parameterId, um);
}

juce::var ConnectionSourceManager::addTargetParameter (Parameter* target)
{
    auto entry = addTargetEntry (target);

    if (! entry.isValid())
        return {};

    target->connectionTree = entry;
    return createConnectionObject (network.get(), entry);
}

juce::var ConnectionSourceManager::createConnectionObject (DspNetwork* n, juce::ValueTree entry)
{
    if (auto c = connectionObjectCreator.load())
        return c (n, entry);

    // Without a scripting layer the caller still learns that the connection exists.
    return entry.isValid() ? juce::var (true) : juce::var();
}

bool ConnectionSourceManager::isConnectedToParameter (Parameter* p) const
{
    if (p == nullptr)
        return false;

    for (auto c : connectionTree)
        if (p->matchesConnectionTree (c))
            return true;

    return false;
}

juce::ValueTree ConnectionSourceManager::findOrAddConnection (juce::ValueTree list, const juce::String& nodeId,
                                                              const juce::String& parameterId, juce::UndoManager* um)
{
    for (auto c : list)
        if (c[ConnectionIds::NodeId].toString() == nodeId && c[ConnectionIds::ParameterId].toString() == parameterId)
            return c;

    juce::ValueTree c (ConnectionIds::Connection);
    // Filled without undo while the entry is still detached: listeners see both ids at once, and
    // undoing the addChild below removes the finished entry.
    c.setProperty (ConnectionIds::NodeId, nodeId, nullptr);
    c.setProperty (ConnectionIds::ParameterId, parameterId, nullptr);
    list.addChild (c, -1, um);
    return c;
}

bool ConnectionSourceManager::rangesAreEqual (const ParameterRange& s, const ParameterRange& t)
{
    if (s.getStart() == t.getStart() && s.getEnd() == t.getEnd() && s.getSkew() == t.getSkew()
        && s.getInterval() == t.getInterval())
        return s.inverted == t.inverted;

    if (s.inverted != t.inverted)
        return false;

    // The largest single difference decides. 0..1 against 0..1.0005 gives 0.0005 and counts as
    // equal; a step of 0 against 0.01 gives 0.01 and does not.
    const auto d = juce::jmax (std::abs (t.getStart() - s.getStart()),
                               std::abs (juce::jmax (t.getStart(), t.getEnd()) - juce::jmax (s.getStart(), s.getEnd())),
                               std::abs (t.getSkew() - s.getSkew()),
                               std::abs (t.getInterval() - s.getInterval()));
    return d < 0.001;
}

// Walks the list once and resolves each entry to a target. A single entry that names a missing
// node or parameter makes the whole result null, so the other targets get no callback either until
// a later rebuild succeeds.
parameter::dynamic_base::Ptr ConnectionSourceManager::buildTargetCallback (NodeBase* sourceNode, juce::ValueTree list, bool scaled)
{
    if (sourceNode == nullptr || ! list.isValid() || list.getNumChildren() == 0)
        return nullptr;

    auto* n = sourceNode->getRootNetwork();

    if (n == nullptr)
        return nullptr;

    const auto sourceRange = ParameterRange::fromValueTree (list.getParent(), ParameterRange::ValueTreeScheme);
    parameter::dynamic_base::Ptr chain;

    for (auto entry : list)
    {
        const auto nodeId = entry[ConnectionIds::NodeId].toString();
        const auto parameterId = entry[ConnectionIds::ParameterId].toString();

        auto* targetNode = dynamic_cast<NodeBase*> (n->getNodeFromVar (nodeId).getObject());

        if (targetNode == nullptr)
            targetNode = n->getNodeWithId (nodeId);

        if (targetNode == nullptr)
            return nullptr;

        n->getExceptionHandler().removeError (targetNode, Error::UnscaledModRangeMismatch);

        parameter::dynamic_base::Ptr target;
        bool unnormalised = false;

        if (parameterId != ConnectionIds::Bypassed.toString())
        {
            auto* p = targetNode->getParameterFromName (parameterId);

            if (p == nullptr)
                return nullptr;

            target = p->getDynamicParameter();
            unnormalised = takesUnnormalisedModulation (p->getTreeWithValue());
        }
        else
        {
            if (dynamic_cast<SoftBypassNode*> (targetNode) == nullptr)
            {
                n->getExceptionHandler().addError (targetNode, Error { Error::IllegalBypassConnection, 0, 0 },
                                                   "Can't add a bypass here");
                return nullptr;
            }

            target = new NodeBase::DynamicBypassParameter (targetNode, { 0.5, 1.0 });
        }

        if (list.getNumChildren() == 1)
        {
            // A parameter without a target yet cannot tell its range: no callback at all.
            if (target == nullptr)
                return nullptr;

            // Without scaling, with a raw target or with matching ranges, the target itself is the
            // callback. Source 0..1 onto target 0..1 ends here; in a scaled list, 0..1 onto
            // 20..20000 falls through and becomes a chain with one target, unless that target
            // takes raw values.
            if (! scaled || unnormalised || rangesAreEqual (sourceRange, target->getRange()))
                return target;
        }

        if (chain == nullptr)
        {
            if (scaled)
                chain = new parameter::dynamic_chain<true>();
            else
                chain = new parameter::dynamic_chain<false>();

            chain->updateRange (list.getParent());
        }

        // With several entries, a target that isn't ready is left out and the rest still receive
        // values, unlike the single case above.
        if (target == nullptr)
            continue;

        if (scaled)
            static_cast<parameter::dynamic_chain<true>*> (chain.get())->addParameter (target, unnormalised);
        else
            static_cast<parameter::dynamic_chain<false>*> (chain.get())->addParameter (target, unnormalised);
    }

    return chain;
}

//==============================================================================
ConnectionSourceManager::CableRemoveListener::CableRemoveListener (ConnectionSourceManager& m, juce::ValueTree e,
                                                                   juce::ValueTree sourceTree)
    : entry (std::move (e)), sourceNodeTree (std::move (sourceTree)), manager (m)
{
    auto* n = manager.network.get();

    if (n != nullptr)
        targetNodeTree = findTargetNodeTree (n->getValueTree().getChildWithName (GraphIds::Node));

    if (n != nullptr && (! sourceNodeTree.isValid() || ! targetNodeTree.isValid()))
    {
        // The watcher may be deleted before the network runs the function, so the function holds a
        // weak reference and returns true when nothing is left to attach.
        juce::WeakReference<CableRemoveListener> safeThis (this);

        n->addPostInitFunction ([safeThis]()
        {
            if (auto* w = safeThis.get())
                return w->attach();

            return true;
        });
    }

    attach();
}

ConnectionSourceManager::CableRemoveListener::~CableRemoveListener()
{
    // Valid only after attach() found a parameter, so bypass entries and unattached watchers have
    // no flag to clear. Without the network the flag is cleared outside undo.
    if (targetParameterTree.isValid())
    {
        auto* n = manager.network.get();
        targetParameterTree.setProperty (ConnectionIds::Automated, false, n != nullptr ? n->getUndoManager() : nullptr);
    }

    masterReference.clear();
}

bool ConnectionSourceManager::CableRemoveListener::attach()
{
    auto* n = manager.network.get();

    if (n == nullptr)
        return true;

    targetNodeTree = findTargetNodeTree (n->getValueTree().getChildWithName (GraphIds::Node));

    if (! targetNodeTree.isValid())
        return false;

    auto* um = n->isUndoEnabled() ? n->getUndoManager() : nullptr;

    // buildTargetCallback() reads only the two ids from an entry. Ranges come from the source and
    // the target parameter, so copies kept here would have no effect.
    for (auto id : { GraphIds::MinValue, GraphIds::MaxValue, GraphIds::StepSize, GraphIds::SkewFactor, ConnectionIds::Enabled })
        entry.removeProperty (id, um);

    auto onRemove = [this] (juce::ValueTree removed) { onNodeRemoved (removed); };
    targetRemoveListener.setCallback (targetNodeTree, onRemove);
    sourceRemoveListener.setCallback (sourceNodeTree, onRemove);

    const auto parameterId = entry[ConnectionIds::ParameterId].toString();

    // Bypass entries have no parameter tree, so they get neither the flag nor a range listener.
    if (parameterId != ConnectionIds::Bypassed.toString())
    {
        targetParameterTree = targetNodeTree.getChildWithName (GraphIds::Parameters)
                                  .getChildWithProperty (GraphIds::ID, parameterId);

        if (targetParameterTree.isValid())
        {
            targetParameterTree.setProperty (ConnectionIds::Automated, true, n->getUndoManager());

            // The binding reports the current values once; only later changes rebuild.
            bindingRange = true;
            // Needed because a chain keeps the range it was built with, and because a changed
            // range can also end or allow the direct single-target shortcut.
            rangeListener.setCallback (targetParameterTree,
                                       { GraphIds::MinValue, GraphIds::MaxValue, GraphIds::StepSize, GraphIds::SkewFactor },
                                       mivo::valuetree::AsyncMode::Synchronous,
                                       [this] (const juce::Identifier&, const juce::var&)
                                       {
                                           if (! bindingRange)
                                               manager.updateTargetCallback();
                                       });
            bindingRange = false;
        }
    }

    attached = true;
    return true;
}

// Depth-first search from the given node. The id alone is not enough: a node without the named
// parameter is passed over, and the search goes on in its children.
juce::ValueTree ConnectionSourceManager::CableRemoveListener::findTargetNodeTree (juce::ValueTree start) const
{
    if (! start.isValid())
        return {};

    const auto nodeId = entry[ConnectionIds::NodeId].toString();
    const auto parameterId = entry[ConnectionIds::ParameterId].toString();

    if (start.hasType (GraphIds::Node) && start[GraphIds::ID].toString() == nodeId)
    {
        if (parameterId == ConnectionIds::Bypassed.toString())
            return start;

        if (start.getChildWithName (GraphIds::Parameters).getChildWithProperty (GraphIds::ID, parameterId).isValid())
            return start;
    }

    for (auto c : start.getChildWithName (GraphIds::Nodes))
        if (auto r = findTargetNodeTree (c); r.isValid())
            return r;

    return {};
}

void ConnectionSourceManager::CableRemoveListener::onNodeRemoved (juce::ValueTree removed)
{
    auto* n = manager.network.get();

    if (n == nullptr)
        return;

    auto* node = n->getNodeForValueTree (removed);

    // Moving a node also takes it out of its parent for a moment, and dropping the entry then
    // would lose the connection.
    if (node == nullptr || node->isBeingMoved())
        return;

    // Removing the entry destroys this watcher through the list's child listener.
    auto e = entry;
    // The local copy keeps the entry alive, as the member goes away with the watcher during this
    // call. No member may be touched after it.
    e.getParent().removeChild (e, n->getUndoManager());
}
} // namespace scriptnode
