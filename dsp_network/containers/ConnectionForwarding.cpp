/*
 * Builds the callback through which a source node drives its connected targets, and reports edits
 * that make a rebuild necessary. buildTargetCallback() resolves the list entries in order and
 * returns either the single target itself or a chain that forwards to several targets or converts
 * between ranges. ConnectionListWatcher listens to the source's tree and filters its changes down
 * to the list, its entries and the source range. It calls its function directly from the tree
 * notification, on the thread that made the change.
 */
#include "dsp_network/containers/ConnectionForwarding.h"

#include "dsp_network/containers/SerialContainers.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
namespace
{
// A node type that takes raw modulation values registers its id under that flag.
bool takesUnnormalisedModulation (const juce::ValueTree& parameterTree)
{
    // Two levels above the parameter tree lies the node's tree, which holds the factory path. The
    // part after the first dot is the registered id, so "a.b" is looked up as "b".
    const auto path = parameterTree.getParent().getParent()[GraphIds::FactoryPath].toString();

    if (! path.contains ("."))
        return false;

    return NodeFlagRegistry::hasFlag (juce::Identifier (path.fromFirstOccurrenceOf (".", false, false)),
                                      juce::Identifier (NodeFlagRegistry::Flags::UseUnnormalisedModulation));
}
} // namespace

bool ConnectionForwarding::rangesAreEqual (const ParameterRange& s, const ParameterRange& t)
{
    if (s.getStart() == t.getStart() && s.getEnd() == t.getEnd() && s.getSkew() == t.getSkew()
        && s.getInterval() == t.getInterval())
        return s.inverted == t.inverted;

    if (s.inverted != t.inverted)
        return false;

    // The largest of the four differences decides, as an absolute amount: ends of 1 and 1.0005
    // count as equal, ends of 20000 and 20000.01 do not.
    const double d = juce::jmax (std::abs (t.getStart() - s.getStart()),
                                 std::abs (juce::jmax (t.getStart(), t.getEnd()) - juce::jmax (s.getStart(), s.getEnd())),
                                 std::abs (t.getSkew() - s.getSkew()),
                                 std::abs (t.getInterval() - s.getInterval()));
    return d < 0.001;
}

parameter::dynamic_base::Ptr ConnectionForwarding::buildTargetCallback (NodeBase* sourceNode, const juce::ValueTree& listTree, bool scaled)
{
    if (sourceNode == nullptr || ! listTree.isValid() || listTree.getNumChildren() == 0)
        return nullptr;

    auto* network = sourceNode->getRootNetwork();

    if (network == nullptr)
        return nullptr;

    auto sourceRange = ParameterRange::fromValueTree (listTree.getParent(), ParameterRange::ValueTreeScheme);
    sourceRange.updateIdentityFlag();

    parameter::dynamic_base::Ptr chain;

    for (auto entry : listTree)
    {
        const auto nodeId = entry[GraphIds::NodeId].toString();
        const auto parameterId = entry[GraphIds::ParameterId].toString();

        auto* target = dynamic_cast<NodeBase*> (network->getNodeFromVar (nodeId).getObject());

        if (target == nullptr)
            return nullptr;

        network->getExceptionHandler().removeError (target, Error::UnscaledModRangeMismatch);

        parameter::dynamic_base::Ptr t;
        bool raw = false;

        if (parameterId != GraphIds::Bypassed.toString())
        {
            auto* p = target->getParameterFromName (parameterId);

            if (p == nullptr)
                return nullptr;

            t = p->getDynamicParameter();
            raw = takesUnnormalisedModulation (p->getTreeWithValue());

            // A parameter without a callback object is skipped and the other entries still
            // connect, unlike a missing parameter, which ends the whole build. If every entry is
            // skipped, the result is null.
            if (t == nullptr)
                continue;
        }
        else
        {
            if (dynamic_cast<SoftBypassNode*> (target) == nullptr)
            {
                network->getExceptionHandler().addError (target, Error { Error::IllegalBypassConnection, 0, 0 }, "Can't add a bypass here");
                return nullptr;
            }

            t = new NodeBase::DynamicBypassParameter (target, { 0.5, 1.0 });
        }

        // A lone target is called directly when no conversion is needed. A scaled source of 0..1
        // driving a linear, unstepped target of 20..20000 still needs a chain, even for one
        // target, to turn 0.5 into 10010.
        if (listTree.getNumChildren() == 1 && (! scaled || raw || rangesAreEqual (sourceRange, t->getRange())))
            return t;

        if (chain == nullptr)
        {
            if (scaled)
                chain = new parameter::dynamic_chain<true>();
            else
                chain = new parameter::dynamic_chain<false>();

            // The chain takes the source's range, from which its scaled form normalises incoming
            // values.
            chain->updateRange (listTree.getParent());
        }

        // The casts rely on scaled staying the same for the whole call, since it also chose the
        // chain's type above.
        if (scaled)
            static_cast<parameter::dynamic_chain<true>*> (chain.get())->addTarget (t, raw);
        else
            static_cast<parameter::dynamic_chain<false>*> (chain.get())->addTarget (t, raw);
    }

    return chain;
}

ConnectionListWatcher::ConnectionListWatcher (juce::ValueTree p, juce::Identifier type, std::function<void()> f)
    : parent (std::move (p)), listType (std::move (type)), callback (std::move (f))
{
    // A ValueTree listener also hears changes in all subtrees, so the callbacks below must check
    // where a change happened.
    parent.addListener (this);
}

ConnectionListWatcher::~ConnectionListWatcher()
{
    parent.removeListener (this);
}

void ConnectionListWatcher::valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree& c)
{
    // Accepts the list arriving as a whole or an entry arriving in it. The parent check keeps out
    // lists of the same type that belong to nested trees.
    if ((p == parent && c.hasType (listType)) || (p.hasType (listType) && p.getParent() == parent))
        callback();
}

void ConnectionListWatcher::valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& c, int)
{
    if ((p == parent && c.hasType (listType)) || (p.hasType (listType) && p.getParent() == parent))
        callback();
}

void ConnectionListWatcher::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    // Of the parent's own properties just these four range values count, so other changes to it
    // cause no rebuild. For a connection entry, a change to any property does.
    if (t == parent && (id == GraphIds::MinValue || id == GraphIds::MaxValue || id == GraphIds::StepSize || id == GraphIds::SkewFactor))
        callback();
    else if (t.hasType (GraphIds::Connection) && t.getParent().hasType (listType) && t.getParent().getParent() == parent)
        callback();
}
} // namespace scriptnode
