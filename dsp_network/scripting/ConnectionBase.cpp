/*
 * Resolves one connection entry of the network tree into live objects and answers script calls
 * about it. The constructor does nearly all the work in a fixed order: it classifies the entry,
 * finds the owning node and the target parameter, follows cable nodes back to the real signal
 * source, and derives the update rate node from source and target. The getters then read these
 * stored links, while isConnected and disconnect go by the entry's place in the tree.
 */
#include "dsp_network/scripting/ConnectionBase.h"

#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/MessageThreadEdits.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/scripting/ScriptNode.h"
#include "dsp_network/scripting/ScriptParameter.h"

#include <set>

namespace scriptnode
{
namespace
{
// The type follows from where the entry sits, not from a stored property, so an entry without a
// parent gives Unknown unless it is a bypass entry.
int findConnectionType (const juce::ValueTree& entry)
{
    // Must come before the list checks: a bypass entry in a parameter's "Connections" would
    // otherwise count as MacroParameter (2) instead of Bypass (4).
    if (entry[GraphIds::ParameterId].toString() == GraphIds::Bypassed.toString())
        return ConnectionBase::Bypass;

    const auto list = entry.getParent();
    const auto owner = list.getParent();

    if (list.hasType (GraphIds::ModulationTargets))
        return ConnectionBase::Modulation;

    if (list.hasType (GraphIds::Connections) && owner.hasType (GraphIds::Parameter))
        return ConnectionBase::MacroParameter;

    if (list.hasType (GraphIds::Connections) && owner.hasType (GraphIds::SwitchTarget))
        return ConnectionBase::OutputSlot;

    return ConnectionBase::Unknown;
}

// Walks upstream by recursion. Only cable nodes enter the visited set, since any other node ends
// the walk at once. If cable A is driven by B and B by A, the walk goes A, B, A, and the second
// insert of A fails, giving null.
NodeBase* resolve (NodeBase* n, std::set<NodeBase*>& visited)
{
    auto* cable = dynamic_cast<InterpretedCableNode*> (n);

    if (cable == nullptr)
        return n;

    // A cable met again drives itself through others: no node produces its value.
    if (! visited.insert (n).second || n->getNumParameters() == 0)
        return nullptr;

    auto* first = n->getParameterFromIndex (0);

    if (! (bool) first->getTreeWithValue()[GraphIds::Automated])
        return nullptr;

    auto* network = n->getRootNetwork();

    if (network == nullptr)
        return nullptr;

    // The first source in the signal path that drives the parameter decides the result: if its own
    // walk ends in null, no later source is tried.
    for (auto* other : network->nodes)
    {
        auto* source = dynamic_cast<ModulationSourceNode*> (other);

        if (source != nullptr && network->isInSignalPath (other) && source->isConnectedToParameter (first))
            return resolve (other, visited);
    }

    return nullptr;
}
} // namespace

ConnectionBase::ConnectionBase (DspNetwork* n, juce::ValueTree e)
    : ConstScriptingObject (nullptr, 0), network (n), entry (std::move (e))
{
    using Self = ConnectionBase;
    using mivo::ApiClass;

    addFunction0 ("getTarget", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->getTarget(); });
    addFunction1 ("getSourceNode", [] (ApiClass* o, juce::var signal) -> juce::var
    {
        return static_cast<Self*> (o)->getSourceNode ((bool) signal);
    });
    addFunction0 ("disconnect", [] (ApiClass* o) -> juce::var
    {
        static_cast<Self*> (o)->disconnect();
        return juce::var::undefined();
    });
    addFunction0 ("isConnected", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->isConnected(); });
    addFunction0 ("getConnectionType", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->getConnectionType(); });
    addFunction0 ("getUpdateRate", [] (ApiClass* o) -> juce::var { return static_cast<Self*> (o)->getUpdateRate(); });

    // Without a network the script functions exist but the links stay empty and the type stays
    // Unknown; isConnected still works from the entry alone.
    if (n == nullptr)
        return;

    connectionType = findConnectionType (entry);

    // The innermost enclosing node tree is the owner, hence the break: going further up would
    // reach the containers around it.
    for (auto t = entry; t.isValid(); t = t.getParent())
    {
        if (t.hasType (GraphIds::Node))
        {
            sourceNode = n->getNodeForValueTree (t);
            break;
        }
    }

    // A bypass entry names no parameter object, so its target stays null, and with it the update
    // rate node.
    if (connectionType != Bypass)
    {
        if (auto* targetNode = n->getNodeWithId (entry[GraphIds::NodeId].toString()))
        {
            const auto parameterId = entry[GraphIds::ParameterId].toString();

            for (int i = 0; i < targetNode->getNumParameters(); ++i)
            {
                if (auto* p = targetNode->getParameterFromIndex (i); p != nullptr && p->getId() == parameterId)
                {
                    target = p;
                    break;
                }
            }
        }
    }

    signalSource = resolveSignalSource (sourceNode.get());

    // For two nodes side by side in one list, that list is the common ancestor and its parent is
    // the container, hence getParent.
    if (auto* s = signalSource.get(); s != nullptr && target != nullptr)
    {
        auto common = findCommonAncestor (s->getValueTree(), target->getTreeWithValue());
        updateRateNode = n->getNodeForValueTree (common.getParent());
    }
}

ConnectionBase::~ConnectionBase() = default;

NodeBase* ConnectionBase::resolveSignalSource (NodeBase* n)
{
    std::set<NodeBase*> visited;
    return resolve (n, visited);
}

// With a = X/L/N1 and b = X/L/N2/P, N1 does not contain b but L does, so L is returned. As
// isAChildOf is strict, b itself never counts; trees with separate roots give an invalid tree.
juce::ValueTree ConnectionBase::findCommonAncestor (juce::ValueTree a, juce::ValueTree b)
{
    for (; a.isValid(); a = a.getParent())
        if (b.isAChildOf (a))
            return a;

    return {};
}

juce::var ConnectionBase::getTarget() const
{
    if (auto* p = target.get())
        return juce::var (ScriptParameter::getFace (p).get());

    // The cast picks var's object constructor, so scripts get an object value holding null, not
    // the void value getSourceNode returns.
    return juce::var (static_cast<juce::ReferenceCountedObject*> (nullptr));
}

juce::var ConnectionBase::getSourceNode (bool getSignalSource) const
{
    if (! isConnected())
        return {};

    if (auto* n = getSignalSource ? signalSource.get() : sourceNode.get())
        return juce::var (ScriptNode::getFace (n).get());

    return {};
}

void ConnectionBase::disconnect()
{
    // An entry already removed has no parent, so a second call does nothing.
    auto parent = entry.getParent();

    if (! parent.isValid())
        return;

    ScopedMessageThreadHold hold;
    auto* n = network.get();
    // This object still holds the removed entry, so undoing the removal makes isConnected true
    // again. Without a network there is no undo manager and the removal cannot be undone.
    parent.removeChild (entry, n != nullptr ? n->getUndoManager() : nullptr);
}

int ConnectionBase::getUpdateRate() const
{
    if (auto* n = updateRateNode.get())
        return n->getProfiledSampleCount();

    return 0;
}
} // namespace scriptnode
