/*
 * Checks how connection entries in a value tree become callbacks that move parameters. A source
 * node owns a list of entries; buildTargetCallback turns such a list into the target's own
 * parameter object, a chain or a bypass parameter, or into null when a target cannot be used.
 * Watchers keep the list, the Automated flag of the target and the callback in step while the tree
 * is edited. Values set on a source reach the targets when the network processes a block, and for
 * that it must have been prepared. The tests therefore edit the tree, run a block and read the
 * target's value.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/holder/HolderTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A network "net": a chain with a modulation source, two math targets and a soft-bypass
    container, all built from the tree. */
struct ConnectionRig
{
    // The entries go into the tree before the network is built, so the source meets them during
    // construction and not as later edits. Some of them name nodes that come after the source in
    // the chain.
    explicit ConnectionRig (std::initializer_list<juce::ValueTree> sourceEntries = {},
                            const juce::String& sourcePath = "project.value_source")
        : rig (networkTree ("net", node ("container.chain", "net",
                                         { sourceNode (sourcePath, "mod", sourceEntries),
                                           mathNode ("add", "a", 0.0),
                                           mathNode ("add", "b", 0.0),
                                           node ("container.soft_bypass", "sb", { mathNode ("mul", "inner", 1.0) }),
                                           node ("container.chain", "plain") })))
    {
    }

    NodeBase* get (const juce::String& id) const { return rig.network->getNodeWithId (id); }
    // Dereferences the node without a check, so the id must be one from the tree above.
    Parameter* value (const juce::String& id) const { return get (id)->getParameterFromName ("Value"); }
    // Gives null when the node under this id is no modulation source; targets() relies on it being
    // one.
    ModulationSourceNode* mod() const { return dynamic_cast<ModulationSourceNode*> (get ("mod")); }
    juce::ValueTree targets() const { return mod()->getTargetsTree(); }

    // Writes to the tree and not to the parameter object, so a test that uses it also depends on
    // the change being picked up from there.
    void setRange (const juce::String& id, double minValue, double maxValue)
    {
        auto t = value (id)->getTreeWithValue();
        t.setProperty (GraphIds::MinValue, minValue, nullptr);
        t.setProperty (GraphIds::MaxValue, maxValue, nullptr);
    }

    /** Sets the source's value and runs one block so that it sends it. */
    void send (double v)
    {
        // The value is only queued here and goes out while the block is processed. On a network
        // that has not been prepared, the call has no effect on the targets.
        get ("mod")->getParameterFromName ("Value")->setValueAsync (v);
        auto b = rampBuffer (2, 64);
        rig.network->process (b);
    }

    // Must stay above rig: members are constructed in this order and destroyed in reverse, so the
    // scope is alive for the whole life of the network that uses project nodes.
    ProjectFactoryScope scope;
    NetworkRig rig;
};
} // namespace

TEST (ConnectionList, FindOrAddKeepsOneEntryPerTarget)
{
    // The list belongs to no network, and no node "a" exists: finding and adding work on the
    // entries alone.
    juce::ValueTree list (ConnectionIds::ModulationTargets);
    auto first = ConnectionSourceManager::findOrAddConnection (list, "a", "Value", nullptr);
    auto second = ConnectionSourceManager::findOrAddConnection (list, "a", "Value", nullptr);

    // Two value trees are equal when they refer to the same underlying node, so this shows that
    // the existing entry was returned and not a second one with the same content.
    EXPECT_EQ (first, second);
    EXPECT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ (first.getType(), ConnectionIds::Connection);
    EXPECT_EQ (first[ConnectionIds::NodeId].toString(), "a");

    // The same node with another parameter counts as a different target.
    ConnectionSourceManager::findOrAddConnection (list, "a", "Other", nullptr);
    EXPECT_EQ (list.getNumChildren(), 2);
}

TEST (ConnectionList, RangeEqualityToleratesSmallDifferencesButNotInversion)
{
    struct Case
    {
        ParameterRange source, target;
        bool equal;
    };

    // The tolerance lies somewhere between 0.0005 and 0.002. The fifth value is the inversion,
    // which has to agree even when the limits are identical.
    const Case cases[] = {
        { { 0.0, 1.0 }, { 0.0, 1.0 }, true },
        { { 0.0, 1.0 }, { 0.0005, 1.0 }, true },
        { { 0.0, 1.0 }, { 0.002, 1.0 }, false },
        { { 0.0, 1.0 }, { 0.0, 1.0, 0.0, 1.0, true }, false },
        { { 0.0, 1.0, 0.0, 1.0, true }, { 0.0, 1.0, 0.0, 1.0, true }, true },
        { { 0.0, 1.0 }, { 20.0, 20000.0 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ConnectionSourceManager::rangesAreEqual (c.source, c.target), c.equal)
            << c.target.getStart() << " inverted " << c.target.inverted;
}

TEST (ConnectionList, OneMatchingTargetIsCalledDirectly)
{
    ConnectionRig r ({ connection ("a", "Value") });

    auto cb = ConnectionSourceManager::buildTargetCallback (r.get ("mod"), r.targets(), true);
    ASSERT_NE (cb, nullptr);
    // Source and target share one range, so nothing has to be converted and the callback is the
    // parameter's own object with no chain around it.
    EXPECT_EQ (cb.get(), r.value ("a")->getDynamicParameter());

    cb->call (0.3);
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.3);
}

TEST (ConnectionList, ScaledSourcesConvertIntoTheTargetRangeAndUnscaledPassRawValues)
{
    ConnectionRig r ({ connection ("a", "Value") });
    // The target range now differs from the source's 0..1, which rules out the direct call for a
    // scaled source.
    r.setRange ("a", 20.0, 20000.0);

    auto scaled = ConnectionSourceManager::buildTargetCallback (r.get ("mod"), r.targets(), true);
    ASSERT_NE (dynamic_cast<parameter::dynamic_chain<true>*> (scaled.get()), nullptr);
    scaled->call (0.5);
    // With a linear range, this is the midpoint 20 + 0.5 · 19980 = 10010.
    EXPECT_NEAR (r.value ("a")->getValue(), ParameterRange (20.0, 20000.0).convertFrom0to1 (0.5, true), 1e-9);

    auto unscaled = ConnectionSourceManager::buildTargetCallback (r.get ("mod"), r.targets(), false);
    EXPECT_EQ (unscaled.get(), r.value ("a")->getDynamicParameter());
    // 0.5 lies below the target's minimum of 20 and still arrives unchanged: the unscaled path
    // neither converts nor limits.
    unscaled->call (0.5);
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.5);
}

TEST (ConnectionList, TwoEntriesAlwaysMakeAChainAndAMissingTargetMakesNothing)
{
    // Both targets have the default range, so a direct call would do for either one alone. The
    // number of entries is what calls for the chain.
    ConnectionRig r ({ connection ("a", "Value"), connection ("b", "Value") });

    auto cb = ConnectionSourceManager::buildTargetCallback (r.get ("mod"), r.targets(), true);
    auto* chain = dynamic_cast<parameter::dynamic_chain<true>*> (cb.get());
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getNumTargets(), 2);

    cb->call (0.25);
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.25);
    EXPECT_DOUBLE_EQ (r.value ("b")->getValue(), 0.25);

    // One entry that cannot be resolved drops the whole callback. "a" would work alone, yet the
    // result is null and not a chain with one target.
    juce::ValueTree list (ConnectionIds::ModulationTargets);
    list.addChild (connection ("a", "Value"), -1, nullptr);
    list.addChild (connection ("missing", "Value"), -1, nullptr);
    r.get ("mod")->getValueTree().addChild (list, -1, nullptr);
    EXPECT_EQ (ConnectionSourceManager::buildTargetCallback (r.get ("mod"), list, true), nullptr);

    // The node exists but has no parameter of this name, which ends in the same null result.
    juce::ValueTree wrongParameter (ConnectionIds::ModulationTargets);
    wrongParameter.addChild (connection ("a", "Nope"), -1, nullptr);
    r.get ("mod")->getValueTree().addChild (wrongParameter, -1, nullptr);
    EXPECT_EQ (ConnectionSourceManager::buildTargetCallback (r.get ("mod"), wrongParameter, true), nullptr);
}

TEST (ConnectionList, BypassTargetsWorkOnlyOnSoftBypassContainers)
{
    ConnectionRig r;
    auto& errors = r.rig.network->getExceptionHandler();

    juce::ValueTree onPlain (ConnectionIds::ModulationTargets);
    onPlain.addChild (connection ("plain", "Bypassed"), -1, nullptr);
    r.get ("mod")->getValueTree().addChild (onPlain, -1, nullptr);

    EXPECT_EQ (ConnectionSourceManager::buildTargetCallback (r.get ("mod"), onPlain, false), nullptr);
    // The error is stored under the target node, not under the source that holds the entry.
    EXPECT_TRUE (errors.getErrorMessage (r.get ("plain")).contains ("Can't add a bypass here"));

    juce::ValueTree onSoft (ConnectionIds::ModulationTargets);
    onSoft.addChild (connection ("sb", "Bypassed"), -1, nullptr);
    r.get ("mod")->getValueTree().addChild (onSoft, -1, nullptr);

    auto cb = ConnectionSourceManager::buildTargetCallback (r.get ("mod"), onSoft, false);
    ASSERT_NE (dynamic_cast<NodeBase::DynamicBypassParameter*> (cb.get()), nullptr);

    struct Case
    {
        double value;
        bool bypassed;
    };

    // The container is active from 0.5 to 1.0, both included, and bypassed on either side. A value
    // above 1.0 therefore switches it off again.
    for (auto c : { Case { 0.4, true }, Case { 0.5, false }, Case { 1.0, false }, Case { 1.2, true } })
    {
        cb->call (c.value);
        EXPECT_EQ (r.get ("sb")->isBypassed(), c.bypassed) << c.value;
    }
}

TEST (ConnectionList, AScaledMacroRangeReachesABypassTargetNormalised)
{
    // The source range comes from the tree above the list, here 0..10, and not from the node
    // passed in.
    ConnectionRig r;
    // A source list below a tree with the range 0..10, like a macro parameter's "Connections".
    juce::ValueTree macro (GraphIds::Parameter);
    macro.setProperty (GraphIds::MinValue, 0.0, nullptr);
    macro.setProperty (GraphIds::MaxValue, 10.0, nullptr);
    juce::ValueTree list (ConnectionIds::Connections);
    list.addChild (connection ("sb", "Bypassed"), -1, nullptr);
    macro.addChild (list, -1, nullptr);

    auto cb = ConnectionSourceManager::buildTargetCallback (r.get ("mod"), list, true);
    ASSERT_NE (dynamic_cast<parameter::dynamic_chain<true>*> (cb.get()), nullptr);

    // 5.0 of 10 becomes 0.5, which is active, and 4.0 becomes 0.4, which is bypassed. Passed on
    // raw, 5.0 would lie above 1.0 and bypass the container.
    cb->call (5.0);
    EXPECT_FALSE (r.get ("sb")->isBypassed());
    cb->call (4.0);
    EXPECT_TRUE (r.get ("sb")->isBypassed());
}

//==============================================================================
TEST (ConnectionSource, WatchersFollowTheListAndKeepAutomated)
{
    ConnectionRig r ({ connection ("a", "Value"), connection ("b", "Value") });
    auto* m = r.mod();

    // There is one watcher for each entry, and building the network has already set the flag on
    // the targets.
    EXPECT_EQ (m->getNumWatchers(), 2);
    EXPECT_TRUE ((bool) r.value ("a")->getTreeWithValue()[ConnectionIds::Automated]);

    // A second source on the same target: removing either entry clears the flag.
    auto list = r.targets();
    // Copies of a value tree share their data, so this edits the source's own list and its
    // listeners hear of it.
    list.removeChild (0, nullptr);
    EXPECT_EQ (m->getNumWatchers(), 1);
    EXPECT_FALSE ((bool) r.value ("a")->getTreeWithValue()[ConnectionIds::Automated]);
    EXPECT_TRUE ((bool) r.value ("b")->getTreeWithValue()[ConnectionIds::Automated]);

    // The answer follows the present list, so the removed target no longer counts as connected.
    EXPECT_TRUE (m->isConnectedToParameter (r.value ("b")));
    EXPECT_FALSE (m->isConnectedToParameter (r.value ("a")));
}

TEST (ConnectionSource, StaleRangePropertiesAreStrippedFromEntries)
{
    auto entry = connection ("a", "Value");
    entry.setProperty (GraphIds::MinValue, 3.0, nullptr);
    entry.setProperty (ConnectionIds::Enabled, true, nullptr);

    // Building the network cleans the entries: range and enabled values go, while the properties
    // that identify the target stay.
    ConnectionRig r ({ entry });
    auto stored = r.targets().getChild (0);
    EXPECT_FALSE (stored.hasProperty (GraphIds::MinValue));
    EXPECT_FALSE (stored.hasProperty (ConnectionIds::Enabled));
    EXPECT_EQ (stored[ConnectionIds::NodeId].toString(), "a");
}

TEST (ConnectionSource, RemovingTheTargetNodeRemovesTheEntryButMovingItDoesNot)
{
    ConnectionRig r ({ connection ("a", "Value"), connection ("b", "Value") });
    r.rig.prepare();

    // Moving "a" into the soft-bypass container keeps its connection.
    auto* a = r.get ("a");
    // An index of −1 appends. A move takes the node's tree out of one parent and puts it into
    // another, and that short absence must not be taken for a deletion.
    EXPECT_TRUE (a->setParent (juce::var ("sb"), -1).wasOk());
    EXPECT_TRUE (a->getValueTree().isAChildOf (r.get ("sb")->getValueTree()));
    EXPECT_EQ (r.targets().getNumChildren(), 2);

    // Deleting "b" from the graph deletes its entry (and its watcher).
    auto bTree = r.get ("b")->getValueTree();
    // Edits the tree directly, with no call on the node. The local bTree keeps the removed tree
    // valid during the call.
    bTree.getParent().removeChild (bTree, nullptr);
    EXPECT_EQ (r.targets().getNumChildren(), 1);
    EXPECT_EQ (r.targets().getChild (0)[ConnectionIds::NodeId].toString(), "a");
    EXPECT_EQ (r.mod()->getNumWatchers(), 1);
}

TEST (ConnectionSource, EntriesForNodesMadeLaterAttachAfterThePostInitCallbacks)
{
    ProjectFactoryScope scope;
    // The target comes after the source in the tree: when the source's watcher is made, the
    // node tree exists but the target node's parameter tree lacks "Value" until it is built.
    auto target = node ("math.add", "late");
    NetworkRig rig (networkTree ("net", node ("container.chain", "net",
                                             { sourceNode ("project.value_source", "mod", { connection ("late", "Value") }),
                                               target })));
    rig.prepare();

    // The shared rig gives its targets a "Value" parameter in the tree from the start, so this
    // test builds its own network.
    auto* mod = dynamic_cast<ModulationSourceNode*> (rig.network->getNodeWithId ("mod"));
    ASSERT_NE (mod, nullptr);
    EXPECT_EQ (mod->getNumWatchers(), 1);
    auto* p = rig.network->getNodeWithId ("late")->getParameterFromName ("Value");
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE ((bool) p->getTreeWithValue()[ConnectionIds::Automated]);

    // It drives the target once prepared.
    mod->getParameterFromName ("Value")->setValueAsync (0.75);
    auto b = rampBuffer (2, 64);
    rig.network->process (b);
    EXPECT_DOUBLE_EQ (p->getValue(), 0.75);
}

TEST (ConnectionSource, ARangeChangeOfATargetRebuildsTheCallback)
{
    ConnectionRig r ({ connection ("a", "Value") });
    r.rig.prepare();

    // With equal ranges the value goes straight to the parameter.
    r.send (0.5);
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.5);

    // The source now needs a chain into the new range.
    r.setRange ("a", 0.0, 100.0);
    // No prepare call in between: the range change alone must replace the callback. The old direct
    // call would deliver 0.25 and not 25.
    r.send (0.25);
    EXPECT_NEAR (r.value ("a")->getValue(), 25.0, 1e-9);
}

//==============================================================================
TEST (ModulationSourceNode, DrivesNothingBeforeItIsPreparedAndEveryTargetAfter)
{
    ConnectionRig r ({ connection ("a", "Value"), connection ("b", "Value") });
    EXPECT_FALSE (r.mod()->isPrepared());

    // Setting the value is allowed this early, but the block below must leave the target at its
    // initial 0.0.
    r.get ("mod")->getParameterFromName ("Value")->setValueAsync (0.6);
    auto b = rampBuffer (2, 64);
    r.rig.network->process (b); // not initialised yet: nothing runs
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.0);

    r.rig.prepare();
    EXPECT_TRUE (r.mod()->isPrepared());
    r.send (0.6);
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.6);
    EXPECT_DOUBLE_EQ (r.value ("b")->getValue(), 0.6);
}

TEST (ModulationSourceNode, AnUnscaledSourcePassesRawValues)
{
    ConnectionRig r ({ connection ("a", "Value") }, "project.value_source_raw");
    r.setRange ("a", 0.0, 100.0);
    r.rig.prepare();

    // A scaled source would turn 0.5 into 50 for the range 0..100.
    EXPECT_FALSE (r.mod()->usesScaledModulation());
    r.send (0.5);
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.5);
}

TEST (ModulationSourceNode, ThePeakNodeSendsEachBlocksPeakToItsTargets)
{
    // The peak node takes the place of the value source but keeps the id "mod", so the helpers of
    // the rig still find it.
    ConnectionRig r ({ connection ("a", "Value") }, "core.peak");
    r.rig.prepare();
    ASSERT_NE (dynamic_cast<InterpretedModNode*> (r.get ("mod")), nullptr);

    auto block = rampBuffer (2, 64);
    block.applyGain (0.5f);
    // Measured before the call, because the network works on the block in place and the samples
    // may differ afterwards.
    const auto expected = (double) block.getMagnitude (0, 64);
    // The target starts at 0.0, so with a silent block the test would pass without anything being
    // sent.
    ASSERT_GT (expected, 0.0);

    // Created after the buffer and the expected value, so their allocations are not counted. The
    // report is compared with an empty one, which means that nothing was recorded.
    mivo::test::RealtimeGuard guard;
    r.rig.network->process (block);
    EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    EXPECT_NEAR (r.value ("a")->getValue(), expected, 1e-6);
}

TEST (ModulationSourceNode, ConnectingAddsOneEntryAndRemovingTheLastDisconnects)
{
    ConnectionRig r;
    r.rig.prepare();

    // The second call finds the first entry and returns it. The result is still not void, so a
    // caller cannot tell from it whether an entry was added.
    auto first = r.mod()->addModulationConnection (0, r.value ("a"));
    auto second = r.mod()->addModulationConnection (0, r.value ("a"));
    EXPECT_FALSE (first.isVoid());
    EXPECT_FALSE (second.isVoid());
    EXPECT_EQ (r.targets().getNumChildren(), 1);
    // The parameter keeps a reference to the entry that drives it, the same tree node and not a
    // copy.
    EXPECT_EQ (r.value ("a")->connectionTree, r.targets().getChild (0));

    r.send (0.4);
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.4);

    // With the last entry gone the receiver has no target at all. The next block must cope with
    // that, and "a" keeps the 0.4 it received last.
    r.targets().removeAllChildren (nullptr);
    EXPECT_EQ (r.mod()->getCallbackReceiver()->getTarget(), nullptr);
    r.send (0.9);
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.4);
}

TEST (ModulationSourceNode, ANodeWithoutTargetsGetsAnEmptyList)
{
    ProjectFactoryScope scope;
    // Uses node() and not sourceNode(), so the tree comes without a target list and the network
    // has to add one.
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { node ("project.value_source", "mod") })));
    auto t = rig.network->getNodeWithId ("mod")->getValueTree().getChildWithName (ConnectionIds::ModulationTargets);
    EXPECT_TRUE (t.isValid());
    EXPECT_EQ (t.getNumChildren(), 0);
}

TEST (ModulationSourceNode, SendingAndRewiringNeverAllocateOnTheAudioThread)
{
    ConnectionRig r ({ connection ("a", "Value"), connection ("b", "Value") });
    r.rig.prepare();

    auto sendBlock = [&r] (double v)
    {
        // Setting the value and building the buffer happen before the guard exists, so the report
        // covers the processing alone.
        r.get ("mod")->getParameterFromName ("Value")->setValueAsync (v);
        auto b = rampBuffer (2, 64);

        mivo::test::RealtimeGuard guard;
        r.rig.network->process (b);
        return guard.report();
    };

    EXPECT_EQ (sendBlock (0.2), mivo::test::RealtimeReport {});

    // Connection changes happen on this (message) thread; the blocks after them stay clean.
    r.targets().removeChild (1, nullptr);
    EXPECT_EQ (sendBlock (0.3), mivo::test::RealtimeReport {});
    r.mod()->addModulationConnection (0, r.value ("b"));
    EXPECT_EQ (sendBlock (0.4), mivo::test::RealtimeReport {});
    // "b" was off the list while 0.3 was sent, so 0.4 proves that the new connection is live and
    // not just free of allocations.
    EXPECT_DOUBLE_EQ (r.value ("b")->getValue(), 0.4);
}

TEST (ModulationSourceNode, TwoSourcesDrivingEachOtherSendEachValueOnce)
{
    // A preset or a drag in the graph editor can make this circle.
    NetworkRig rig (networkTree ("net", node ("container.chain", "net",
                                              { sourceNode ("control.pma", "p1", { connection ("p2", "Value") }),
                                                sourceNode ("control.pma", "p2", { connection ("p1", "Value") }) })));
    rig.prepare();
    // A circle is a permitted wiring, so building and preparing it must not leave an error behind.
    EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty()) << rig.network->getExceptionHandler().getErrorMessage (nullptr);

    auto* v1 = rig.network->getNodeWithId ("p1")->getParameterFromName ("Value");
    auto* v2 = rig.network->getNodeWithId ("p2")->getParameterFromName ("Value");

    // The value goes once round: the source it started from drops it when it comes back.
    auto sendBlock = [&] (Parameter* p, double v)
    {
        // At their initial settings both nodes pass the value on unchanged, so the same number
        // must appear on either side. A value that kept circling would never let process return.
        p->setValueAsync (v);
        auto b = rampBuffer (2, 64);
        mivo::test::RealtimeGuard guard;
        rig.network->process (b);
        return guard.report();
    };

    EXPECT_EQ (sendBlock (v1, 0.75), mivo::test::RealtimeReport {});
    EXPECT_DOUBLE_EQ (v1->getValue(), 0.75);
    EXPECT_DOUBLE_EQ (v2->getValue(), 0.75);

    // Starts from the other node, to show that stopping the circle does not depend on which source
    // is first in the chain.
    EXPECT_EQ (sendBlock (v2, 0.125), mivo::test::RealtimeReport {});
    EXPECT_DOUBLE_EQ (v2->getValue(), 0.125);
    EXPECT_DOUBLE_EQ (v1->getValue(), 0.125);

    // Preparing again rebuilds both callbacks, and each sends its value round once more.
    rig.prepare (44100.0, 256);
    EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty());
}

//==============================================================================
TEST (TargetConnections, AddConnectionFromConnectsOnceAndDisconnectsOnNonObjects)
{
    ConnectionRig r;
    r.rig.prepare();

    // Describes the source as an object with an id. It names no parameter, so the connection goes
    // to the modulation output of "mod".
    juce::DynamicObject::Ptr d = new juce::DynamicObject();
    d->setProperty (GraphIds::ID, "mod");
    d->setProperty (ConnectionIds::Automated, true);

    auto c = r.value ("a")->addConnectionFrom (juce::var (d.get()));
    EXPECT_FALSE (c.isVoid());
    EXPECT_EQ (r.targets().getNumChildren(), 1);
    EXPECT_TRUE (r.value ("a")->addConnectionFrom (juce::var (d.get())).isVoid()); // already automated

    // The same entry can be found from the target's side, though it is stored in the source's
    // list.
    EXPECT_EQ (r.value ("a")->findIncomingConnection(), r.targets().getChild (0));

    // A text description disconnects.
    EXPECT_TRUE (r.value ("a")->addConnectionFrom ("mod.Value").isVoid());
    // Disconnecting has to undo three things together: the entry in the source, the flag on the
    // target and the target's reference to the entry. One left behind would make the parameter
    // look connected.
    EXPECT_EQ (r.targets().getNumChildren(), 0);
    EXPECT_FALSE ((bool) r.value ("a")->getTreeWithValue()[ConnectionIds::Automated]);
    EXPECT_FALSE (r.value ("a")->connectionTree.isValid());

    // Unconnected: nothing changes.
    EXPECT_TRUE (r.value ("b")->addConnectionFrom ({}).isVoid());
}

TEST (TargetConnections, AParameterIsNeverConnectedToItselfOrToAMissingSource)
{
    ConnectionRig r;

    // With a parameter id the source is a parameter and not a modulation output. Here it names the
    // very parameter that is asked to connect.
    juce::DynamicObject::Ptr self = new juce::DynamicObject();
    self->setProperty (GraphIds::ID, "a");
    self->setProperty (ConnectionIds::ParameterId, "Value");
    EXPECT_TRUE (r.value ("a")->addConnectionFrom (juce::var (self.get())).isVoid());

    juce::DynamicObject::Ptr missing = new juce::DynamicObject();
    missing->setProperty (GraphIds::ID, "nothing");
    EXPECT_TRUE (r.value ("b")->addConnectionFrom (juce::var (missing.get())).isVoid());
    // The flag stays set even though nothing was found.
    EXPECT_TRUE ((bool) r.value ("b")->getTreeWithValue()[ConnectionIds::Automated]);
}

TEST (TargetConnections, MatchesConnectionTreeByEntryAndByEnclosingNode)
{
    ConnectionRig r;
    auto* inner = r.get ("inner")->getParameterFromName ("Value");

    // An entry matches by node and parameter id. A node's tree matches when the parameter lies
    // anywhere below it, so "inner" matches "sb" directly and "net" one level higher, but not its
    // neighbour "plain".
    EXPECT_TRUE (inner->matchesConnectionTree (connection ("inner", "Value")));
    EXPECT_FALSE (inner->matchesConnectionTree (connection ("a", "Value")));
    EXPECT_TRUE (inner->matchesConnectionTree (r.get ("sb")->getValueTree()));
    EXPECT_TRUE (inner->matchesConnectionTree (r.get ("net")->getValueTree()));
    EXPECT_FALSE (inner->matchesConnectionTree (r.get ("plain")->getValueTree()));
}

TEST (TargetConnections, ConnectToBypassAddsEntriesAndDisconnectsFromOutputSlots)
{
    ConnectionRig r;
    // A parameter of a container as the source list holder.
    withParameter (r.get ("plain")->getValueTree(), "Macro", 0.0, 1.0, 0.0);

    // The source is written as node id, dot, parameter id. Calling twice gives two entries: unlike
    // addModulationConnection, this does not look for an existing one.
    r.get ("sb")->connectToBypass ("plain.Macro");
    r.get ("sb")->connectToBypass ("plain.Macro");
    auto list = r.get ("plain")->getValueTree().getChildWithName (GraphIds::Parameters)
                    .getChildWithProperty (GraphIds::ID, "Macro").getChildWithName (ConnectionIds::Connections);
    ASSERT_EQ (list.getNumChildren(), 2);
    // A bypass target is an ordinary entry whose parameter id is "Bypassed", as in the lists given
    // to buildTargetCallback above.
    EXPECT_EQ (list.getChild (0)[ConnectionIds::ParameterId].toString(), "Bypassed");

    // Output slot 2 of "a" drives the bypass: undefined removes that entry.
    auto targets = r.get ("a")->getValueTree().getOrCreateChildWithName (ConnectionIds::SwitchTargets, nullptr);

    // Three slots are needed for index 2 to exist. The index counts from zero, so "a[2]" below is
    // the third slot.
    for (int i = 0; i < 3; ++i)
        targets.addChild (juce::ValueTree (ConnectionIds::SwitchTarget), -1, nullptr);

    auto slotList = targets.getChild (2).getOrCreateChildWithName (ConnectionIds::Connections, nullptr);
    slotList.addChild (connection ("inner", "Bypassed"), -1, nullptr);

    EXPECT_EQ (r.get ("inner")->getDynamicBypassSource (true), "a[2]");
    // The empty value means undefined. The source is looked up from the entry itself, so the
    // caller need not know which slot it is in.
    r.get ("inner")->connectToBypass ({});
    EXPECT_EQ (slotList.getNumChildren(), 0);
}

TEST (TargetConnections, SetParentNeverLosesTheNode)
{
    ConnectionRig r;
    auto* a = r.get ("a");
    // Parent and index are noted first, so that a refused move can be shown to leave the node
    // exactly where it was.
    auto before = a->getValueTree().getParent();
    const int index = a->getIndexInParent();

    struct Case
    {
        juce::var parent;
        juce::String error;
    };

    // Not a container, the node itself, a missing node: refused before anything moves.
    for (const auto& c : { Case { "b", "parent node b not found." },
                           Case { "a", "parent node a not found." },
                           Case { "nothing", "parent node nothing not found." } })
    {
        // "b" exists but cannot hold children, and it gets the same message as an id that is not
        // there.
        auto result = a->setParent (c.parent, 0);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.error);
        EXPECT_EQ (a->getValueTree().getParent(), before);
        EXPECT_EQ (a->getIndexInParent(), index);
    }

    // A container cannot go into itself or below itself.
    auto* sb = r.get ("sb");
    auto* plain = r.get ("plain");
    // Puts "plain" inside "sb", so that moving "sb" into "plain" afterwards would close a loop and
    // cut both off from the root.
    EXPECT_TRUE (plain->setParent ("sb", -1).wasOk());
    EXPECT_TRUE (sb->setParent ("sb", 0).failed());
    EXPECT_TRUE (sb->setParent ("plain", 0).failed());
    // Being in the signal path shows that the refused moves did not detach either container.
    EXPECT_TRUE (r.rig.network->isInSignalPath (sb));
    EXPECT_TRUE (r.rig.network->isInSignalPath (plain));

    // A container that is itself nested still accepts nodes.
    EXPECT_TRUE (a->setParent ("plain", -1).wasOk());
    EXPECT_TRUE (a->getValueTree().isAChildOf (plain->getValueTree()));
}

TEST (ModulationSourceNode, FactoriesCreateModulationAndCableNodes)
{
    // The least a cable node needs here: a static id and a process function. The id becomes the
    // part after the dot in "test.cable_source".
    struct CableSource : public control::pimpl::parameter_node_base
    {
        static juce::Identifier getStaticId() { return "cable_source"; }
        void process (ProcessDataDyn&) {}
    };

    struct TestFactory : public NodeFactory
    {
        explicit TestFactory (DspNetwork* n) : NodeFactory (n)
        {
            // The registration function decides the wrapper: addModNode leads to an
            // InterpretedModNode and addCableNode to an InterpretedCableNode, as the casts below
            // check.
            addModNode<ValueSource<true>>();
            addCableNode<CableSource>();
        }

        juce::Identifier getId() const override { return "test"; }
    };

    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("add", "a", 0.0) })));
    // The factory is called directly, so the nodes it creates are not part of the chain built
    // above. They can still reach "a", because they are given the same network.
    TestFactory f (rig.network.get());

    NodeBase::Ptr mod = f.createNode (node ("test.value_source", "mod"), false);
    EXPECT_NE (dynamic_cast<InterpretedModNode*> (mod.get()), nullptr);

    NodeBase::Ptr cable = f.createNode (node ("test.cable_source", "cable"), false);
    auto* c = dynamic_cast<InterpretedCableNode*> (cable.get());
    ASSERT_NE (c, nullptr);
    ASSERT_NE (c->getCallbackReceiver(), nullptr);

    // The cable node's own holder drives the connection once the node is prepared.
    auto targets = c->getTargetsTree();
    // The entry is added after the node was created, so the connection must also come about from a
    // later edit of the list.
    targets.addChild (connection ("a", "Value"), -1, nullptr);
    PrepareSpecs ps;
    ps.sampleRate = 48000.0;
    ps.blockSize = 64;
    ps.numChannels = 2;
    // The node is outside the chain, so preparing it is left to the test.
    c->prepare (ps);
    // Calls the receiver directly, without processing a block, which tests the way from the holder
    // to the target on its own.
    c->getCallbackReceiver()->call (0.7);
    EXPECT_DOUBLE_EQ (rig.network->getNodeWithId ("a")->getParameterFromName ("Value")->getValue(), 0.7);
}
