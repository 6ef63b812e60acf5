// The connection operations that start from the target: a parameter connects to or drops its
// source, a node connects its bypass, and the search for what drives a parameter.

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"

namespace scriptnode
{
namespace
{
/** Nodes of the signal path in node-list order. */
template <typename F>
void forEachNodeInSignalPath (DspNetwork& n, F&& f)
{
    for (auto* node : n.nodes)
        if (n.isInSignalPath (node))
            f (node);
}

bool entryMatches (const juce::ValueTree& c, const juce::String& nodeId, const juce::String& parameterId)
{
    return c[ConnectionIds::NodeId].toString() == nodeId && c[ConnectionIds::ParameterId].toString() == parameterId;
}

// Removes the first entry that drives the node's bypass and returns at once, because the loop must
// not go on over a list that has just lost a child.
void removeBypassEntry (juce::ValueTree list, const juce::String& nodeId, juce::UndoManager* um)
{
    for (auto c : list)
    {
        if (entryMatches (c, nodeId, ConnectionIds::Bypassed.toString()))
        {
            list.removeChild (c, um);
            return;
        }
    }
}
} // namespace

//==============================================================================
juce::var NodeBase::addModulationConnection (const juce::var& source, Parameter* target)
{
    // Connects one slot of a switching node to target. Nodes without "SwitchTargets" return an
    // empty var and change nothing.
    auto switchTargets = nodeTree.getChildWithName (ConnectionIds::SwitchTargets);

    if (! switchTargets.isValid() || target == nullptr)
        return {};

    // The slot may arrive as a number or as text: 2 and "2" both select the third slot, and text
    // without a leading number reads as 0. An index outside the list gives an invalid child and
    // ends the call below.
    const int index = source.isString() ? source.toString().getIntValue() : (int) source;
    auto slot = switchTargets.getChild (index);

    if (! slot.isValid())
        return {};

    auto* network = getRootNetwork();
    auto* um = network != nullptr ? network->getUndoManager() : nullptr;
    auto list = slot.getOrCreateChildWithName (ConnectionIds::Connections, um);

    target->getTreeWithValue().setProperty (ConnectionIds::Automated, true, um);
    auto entry = ConnectionSourceManager::findOrAddConnection (list, target->getParentNode()->getId(), target->getId(), um);
    // The target remembers its entry, so the connection can be reached from both ends.
    target->connectionTree = entry;

    return ConnectionSourceManager::createConnectionObject (network, entry);
}

void NodeBase::connectToBypass (const juce::var& d)
{
    auto* network = getRootNetwork();

    if (network == nullptr)
        return;

    // Two forms are understood: an object as built for dragging, or the text "node.parameter". In
    // the text form the split is at the first dot, and switchTarget stays false.
    juce::String sourceNodeId, sourceParameter;
    bool switchTarget = false;

    if (auto* obj = d.getDynamicObject())
    {
        sourceNodeId = obj->getProperty (GraphIds::ID).toString();
        sourceParameter = obj->getProperty (ConnectionIds::ParameterId).toString();
        switchTarget = (bool) obj->getProperty (ConnectionIds::SwitchTarget);
    }
    else if (d.isString())
    {
        const auto text = d.toString();
        sourceNodeId = text.upToFirstOccurrenceOf (".", false, false);
        sourceParameter = text.fromFirstOccurrenceOf (".", false, false);
    }

    juce::ValueTree listHolder;

    if (auto* source = network->getNodeWithId (sourceNodeId))
    {
        auto st = source->getValueTree();

        // For a switch target sourceParameter holds the slot index; otherwise it is the ID of a
        // parameter of the source node.
        if (switchTarget)
            listHolder = st.getChildWithName (ConnectionIds::SwitchTargets).getChild (sourceParameter.getIntValue());
        else
            listHolder = st.getChildWithName (GraphIds::Parameters).getChildWithProperty (GraphIds::ID, sourceParameter);
    }

    auto* um = getUndoManager();

    if (listHolder.isValid())
    {
        // The entry is filled without the undo manager because it is not part of the tree yet.
        // Only adding it is recorded, so undo removes the complete entry.
        juce::ValueTree c (ConnectionIds::Connection);
        c.setProperty (ConnectionIds::NodeId, getId(), nullptr);
        c.setProperty (ConnectionIds::ParameterId, ConnectionIds::Bypassed.toString(), nullptr);
        listHolder.getOrCreateChildWithName (ConnectionIds::Connections, um).addChild (c, -1, um);
        return;
    }

    // Reached when d names no existing source, for example an empty string: the bypass connection
    // in place is looked up and dropped.
    const auto current = getDynamicBypassSource (true);

    if (current.contains ("."))
    {
        if (auto* sn = network->getNodeWithId (current.upToFirstOccurrenceOf (".", false, false)))
            if (auto* p = sn->getParameterFromName (current.fromFirstOccurrenceOf (".", false, false)))
                removeBypassEntry (p->getTreeWithValue().getChildWithName (ConnectionIds::Connections), getId(), um);
    }
    else if (current.contains ("["))
    {
        // A slot source is read as "node[index]". For "sw[1]" the text before the bracket finds
        // the node, and "1]" parses as 1 because parsing stops at the bracket.
        if (auto* sn = network->getNodeWithId (current.upToFirstOccurrenceOf ("[", false, false)))
        {
            const int slot = current.fromFirstOccurrenceOf ("[", false, false).getIntValue();
            auto st = sn->getValueTree().getChildWithName (ConnectionIds::SwitchTargets).getChild (slot);
            removeBypassEntry (st.getChildWithName (ConnectionIds::Connections), getId(), um);
        }
    }
}

//==============================================================================
bool Parameter::matchesConnectionTree (const juce::ValueTree& tree) const
{
    // Accepts two kinds of tree. A node tree matches when it is the parameter's own node or
    // encloses it, so one call can tell whether a whole container affects this parameter; any
    // other tree is read as a connection entry and compared by node and parameter ID.
    if (parent == nullptr)
        return false;

    auto nodeTree = parent->getValueTree();

    if (tree.hasType (GraphIds::Node))
        return tree == nodeTree || nodeTree.isAChildOf (tree);

    return tree[ConnectionIds::NodeId].toString() == nodeTree[GraphIds::ID].toString()
        && tree[ConnectionIds::ParameterId].toString() == getId();
}

// Searches the signal path for the entry that points at this parameter and returns the first one,
// or an invalid tree. A hit is also stored in connectionTree; a miss leaves the stored tree alone,
// which is why addConnectionFrom() clears it itself.
juce::ValueTree Parameter::findIncomingConnection()
{
    auto* network = parent != nullptr ? parent->getRootNetwork() : nullptr;

    if (network == nullptr)
        return {};

    const auto nodeId = parent->getId();
    const auto parameterId = getId();
    juce::ValueTree found;

    // Container parameters are searched first and win over modulation sources. The node loop
    // cannot be left early, so once an entry is found the remaining nodes are skipped by the check
    // on found.
    forEachNodeInSignalPath (*network, [&] (NodeBase* n)
    {
        if (found.isValid() || dynamic_cast<NodeContainer*> (n) == nullptr)
            return;

        for (auto p : n->getParameterTree())
            for (auto c : p.getChildWithName (ConnectionIds::Connections))
                if (! found.isValid() && entryMatches (c, nodeId, parameterId))
                    found = c;
    });

    if (! found.isValid())
    {
        // The second pass covers the direct target list as well as the connections of each switch
        // slot, since a wrapper node may hold either.
        forEachNodeInSignalPath (*network, [&] (NodeBase* n)
        {
            if (found.isValid() || dynamic_cast<WrapperNode*> (n) == nullptr)
                return;

            auto t = n->getValueTree();

            for (auto c : t.getChildWithName (ConnectionIds::ModulationTargets))
                if (! found.isValid() && entryMatches (c, nodeId, parameterId))
                    found = c;

            for (auto s : t.getChildWithName (ConnectionIds::SwitchTargets))
                for (auto c : s.getChildWithName (ConnectionIds::Connections))
                    if (! found.isValid() && entryMatches (c, nodeId, parameterId))
                        found = c;
        });
    }

    if (found.isValid())
        connectionTree = found;

    return found;
}

// An object describes a source to connect; anything else, such as an empty var, disconnects the
// parameter from its present source.
juce::var Parameter::addConnectionFrom (const juce::var& d)
{
    auto* network = parent != nullptr ? parent->getRootNetwork() : nullptr;

    if (network == nullptr)
        return {};

    auto* um = network->getUndoManager();

    if (auto* obj = d.getDynamicObject())
    {
        // A parameter takes one source at a time. While it is automated a new source is refused,
        // so the old one has to be disconnected first.
        if ((bool) data[ConnectionIds::Automated])
            return {};

        data.setProperty (ConnectionIds::Automated, true, um);

        const auto sourceId = obj->getProperty (GraphIds::ID).toString();
        const auto sourceParameter = obj->getProperty (ConnectionIds::ParameterId).toString();

        // In the description this property marks a modulation output rather than a parameter as
        // the source. If no modulation node with that ID is in the signal path, the general lookup
        // by ID below is used.
        if ((bool) obj->getProperty (ConnectionIds::Automated))
        {
            ModulationSourceNode* modSource = nullptr;

            forEachNodeInSignalPath (*network, [&] (NodeBase* n)
            {
                if (modSource == nullptr && n->getId() == sourceId)
                    modSource = dynamic_cast<ModulationSourceNode*> (n);
            });

            // The 0 selects the first slot on a node with "SwitchTargets"; a node with a plain
            // target list ignores it.
            if (modSource != nullptr)
                return modSource->addModulationConnection (0, this);
        }

        if (sourceId == parent->getId() && sourceParameter == getId())
            return {};

        if (auto* source = network->getNodeWithId (sourceId))
            return source->addModulationConnection (sourceParameter, this);

        return {};
    }

    auto entry = findIncomingConnection();

    if (entry.isValid())
    {
        data.setProperty (ConnectionIds::Automated, false, um);
        entry.getParent().removeChild (entry, um);
    }

    // Cleared last, because findIncomingConnection() above has just stored the removed entry here.
    connectionTree = {};
    return {};
}

// Climbs from the container around the node to the root and collects each parameter connected to
// this one, nearest container first. Parameters of the node itself are not looked at.
juce::Array<Parameter*> Parameter::findSourceMacroParameters() const
{
    juce::Array<Parameter*> list;

    if (parent == nullptr)
        return list;

    for (auto* n = parent->getParentNode(); n != nullptr; n = n->getParentNode())
    {
        for (int i = 0; i < n->getNumParameters(); ++i)
        {
            auto* p = n->getParameterFromIndex (i);

            // Only parameters that are connection sources themselves can match. The cast removes
            // const merely because the query takes a non-const pointer.
            if (auto* source = dynamic_cast<ConnectionSourceManager*> (p))
                if (source->isConnectedToParameter (const_cast<Parameter*> (this)))
                    list.add (p);
        }
    }

    return list;
}
// Builds the object that addConnectionFrom() and connectToBypass() read. It sets no
// "SwitchTarget", so connectToBypass() treats the parameter ID as a name and not as a slot index.
// The returned var keeps the object alive by reference count.
juce::var createDragDescription (const juce::String& sourceNodeId, const juce::String& parameterId, bool automated)
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty (ConnectionIds::Automated, automated);
    obj->setProperty (GraphIds::ID, sourceNodeId);
    obj->setProperty (ConnectionIds::ParameterId, parameterId);
    return juce::var (obj);
}
} // namespace scriptnode
