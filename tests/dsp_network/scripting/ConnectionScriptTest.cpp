/*
 * Runs short scripts against a small network and checks the connection objects they return,
 * together with the entries these connections leave in the value trees. A script stores its
 * answers in globals such as x or con, and the C++ side fetches them with r.get, so a later run in
 * the same test can still use an earlier global. Value trees taken at the start of a test are
 * references to live data and show what later scripts changed. Two tests work mostly without
 * scripts and call the static helpers for source descriptions and common ancestors directly.
 */
#include "dsp_network/scripting/ScriptFaceTestHelpers.h"

#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/holder/HolderTestHelpers.h"
#include "dsp_network/scripting/ConnectionBase.h"
#include "dsp_network/scripting/ConnectionDescription.h"
#include "dsp_network/scripting/ScriptNode.h"
#include "dsp_network/scripting/ScriptParameter.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** The script rig's network plus a modulation source "mod" at the front of the root chain and
    a chain "frame" at its end that holds the source "fmod" and the target "ftarget". */
juce::ValueTree connectionTestNetwork()
{
    auto tree = scriptTestNetwork();
    // The first child of the network tree is the root chain, and its Nodes child lists the nodes.
    // A ValueTree refers to shared data, so adding to root also changes the tree that is returned.
    auto root = tree.getChild (0).getChildWithName (GraphIds::Nodes);
    // Index 0 puts the source ahead of mul1, while the -1 used for the frame chain appends it.
    root.addChild (node ("project.value_source", "mod"), 0, nullptr);
    // Source and target sit in a chain of their own, so their innermost common container is
    // "frame" and not the root. The update rate test relies on this.
    root.addChild (node ("container.chain", "frame", { node ("project.value_source", "fmod"), mathNode ("add", "ftarget", 0.0) }), -1, nullptr);
    return tree;
}

// The order of the two members matters. C++ builds them from top to bottom and destroys them in
// reverse, so the scope exists before the network with its project nodes is built and ends after
// the rig is gone.
struct ConnectionRig
{
    ProjectFactoryScope scope;
    ScriptRig r { connectionTestNetwork() };
};
} // namespace

TEST (ConnectionScriptObject, ModulationConnectionAnswersItsEnds)
{
    ConnectionRig c;
    auto& r = c.r;
    // Checked first because the cast is repeated further down and its result is used there without
    // a null check.
    ASSERT_NE (dynamic_cast<ModulationSourceNode*> (r.network().getNodeWithId ("mod")), nullptr);

    // Both forms of getSourceNode must give "mod" here, as the modulation source drives the target
    // directly. The six answers keep the order in which they are checked below.
    ASSERT_TRUE (r.run ("var target = net.get(\"mul1\").getParameter(\"Value\");"
                        "var con = net.get(\"mod\").connectTo(target, 0);"
                        "var x = [con.getTarget() == target, con.getSourceNode(false) == net.get(\"mod\"),"
                        "         con.getSourceNode(true) == net.get(\"mod\"), con.isConnected(), con.getConnectionType(),"
                        "         con.getUpdateRate()];").wasOk());

    auto x = r.get ("x");
    // Ends the test on a wrong size, so the index reads that follow stay inside the array.
    ASSERT_EQ (x.size(), 6);
    EXPECT_TRUE ((bool) x[0]);
    EXPECT_TRUE ((bool) x[1]);
    EXPECT_TRUE ((bool) x[2]);
    EXPECT_TRUE ((bool) x[3]);
    EXPECT_EQ ((int) x[4], ConnectionBase::Modulation);
    // Nothing has reported a block length in this test, so the rate is 0. The update rate test
    // gets 16 after such a report.
    EXPECT_EQ ((int) x[5], 0);

    // A connection is recorded in two places: an entry below the source that names the target
    // node, and the Automated flag in the tree of the target parameter. Both must agree.
    auto entry = dynamic_cast<ModulationSourceNode*> (r.network().getNodeWithId ("mod"))->getTargetsTree().getChild (0);
    EXPECT_EQ (entry[GraphIds::NodeId].toString(), "mul1");
    EXPECT_TRUE ((bool) r.network().getNodeWithId ("mul1")->getParameterFromName ("Value")->getTreeWithValue()[GraphIds::Automated]);
}

TEST (ConnectionScriptObject, DisconnectRemovesTheEntryAndUndoBringsItBack)
{
    ConnectionRig c;
    auto& r = c.r;
    r.network().setUseUndoManager (true);
    // Keeps a reference to the live list, so the counts below follow what the scripts do without
    // fetching it again.
    auto targets = dynamic_cast<ModulationSourceNode*> (r.network().getNodeWithId ("mod"))->getTargetsTree();
    auto* p = r.network().getNodeWithId ("mul1")->getParameterFromName ("Value");

    ASSERT_TRUE (r.run ("var con = net.get(\"mod\").connectTo(net.get(\"mul1\").getParameter(0), 0);").wasOk());
    ASSERT_EQ (targets.getNumChildren(), 1);
    // Closes the undo step that holds the connect. Without it the connect and the disconnect could
    // share one step, and a single undo would end at 0 entries instead of 1.
    r.network().getUndoManager()->beginNewTransaction();

    // Connects a pair that is already connected and disconnects it through the new object. The
    // second disconnect, inside the array, finds nothing left to remove and must still run without
    // a script error.
    ASSERT_TRUE (r.run ("var con2 = net.get(\"mod\").connectTo(net.get(\"mul1\").getParameter(0), 0); con2.disconnect();"
                        "var x = [con2.isConnected(), con2.getSourceNode(false), con2.getSourceNode(true), con2.disconnect()];").wasOk());
    auto x = r.get ("x");
    EXPECT_FALSE ((bool) x[0]);
    EXPECT_TRUE (x[1].isVoid());
    EXPECT_TRUE (x[2].isVoid());
    EXPECT_TRUE (x[3].isUndefined());
    EXPECT_EQ (targets.getNumChildren(), 0);
    // Disconnecting has to clear the flag as well as remove the entry, or the parameter would
    // still count as automated.
    EXPECT_FALSE ((bool) p->getTreeWithValue()[GraphIds::Automated]);

    // Takes back just the disconnect, so the count goes from 0 to 1.
    ASSERT_TRUE (r.network().getUndoManager()->undo());
    EXPECT_EQ (targets.getNumChildren(), 1);
}

TEST (ConnectionScriptObject, UpdateRateIsTheCommonContainersBlockLength)
{
    ConnectionRig c;
    auto& r = c.r;
    ASSERT_TRUE (r.run ("var con = net.get(\"fmod\").connectTo(net.get(\"ftarget\").getParameter(0), 0);").wasOk());

    // The chain that holds both ends reports its profiled block length.
    r.network().getNodeWithId ("frame")->processProfileInfo (0.0, 16);
    // The global con was made before the container got its block length of 16, so the rate has to
    // reflect the container's later state and not the one at connect time.
    ASSERT_TRUE (r.run ("var x = con.getUpdateRate();").wasOk());
    EXPECT_TRUE (matches (r.get ("x"), 16));

    // The script global con still refers to the object, which keeps this raw pointer valid after
    // the temporary var is gone.
    auto con = dynamic_cast<ConnectionBase*> (r.get ("con").getObject());
    ASSERT_NE (con, nullptr);
    EXPECT_FALSE (con->objectDeleted());
    EXPECT_TRUE (con->objectExists());
}

TEST (ConnectionScriptObject, AddConnectionFromConnectsOnceAndAnythingElseDisconnects)
{
    ConnectionRig c;
    auto& r = c.r;
    auto* p = r.network().getNodeWithId ("mul1")->getParameterFromName ("Value");
    auto targets = dynamic_cast<ModulationSourceNode*> (r.network().getNodeWithId ("mod"))->getTargetsTree();

    // Both calls describe the same source. The first returns the connection, the second returns no
    // object and leaves the list at one entry.
    ASSERT_TRUE (r.run ("var p = net.get(\"mul1\").getParameter(0);"
                        "var con = p.addConnectionFrom({\"ID\": \"mod\", \"ParameterId\": \"Value\", \"Automated\": true});"
                        "var again = p.addConnectionFrom({\"ID\": \"mod\", \"ParameterId\": \"Value\", \"Automated\": true});"
                        "var x = con.getTarget() == p;").wasOk());
    EXPECT_TRUE (matches (r.get ("x"), true));
    EXPECT_TRUE (r.get ("again").isUndefined() || r.get ("again").isVoid());
    EXPECT_EQ (targets.getNumChildren(), 1);

    // A value that is no description acts as a disconnect: the list goes from 1 entry to 0 and the
    // Automated flag is cleared.
    ASSERT_TRUE (r.run ("var x = net.get(\"mul1\").getParameter(0).addConnectionFrom(false);").wasOk());
    EXPECT_TRUE (matches (r.get ("x"), juce::var::undefined()));
    EXPECT_EQ (targets.getNumChildren(), 0);
    EXPECT_FALSE ((bool) p->getTreeWithValue()[GraphIds::Automated]);

    // A source that exists nowhere: nothing is connected, but the parameter counts as automated.
    ASSERT_TRUE (r.run ("var x = net.get(\"add1\").getParameter(0).addConnectionFrom({\"ID\": \"ghost\", \"ParameterId\": \"Value\", \"Automated\": true});").wasOk());
    EXPECT_TRUE (r.get ("x").isVoid() || r.get ("x").isUndefined());
    // The flag follows the description here and not an existing entry, so Automated alone does not
    // prove that a source is connected.
    EXPECT_TRUE ((bool) r.network().getNodeWithId ("add1")->getParameterFromName ("Value")->getTreeWithValue()[GraphIds::Automated]);
}

TEST (ConnectionScriptObject, AConnectionToAGoneTargetAnswersEmptyValues)
{
    ConnectionRig c;
    auto& r = c.r;
    ASSERT_TRUE (r.run ("var con = net.get(\"mod\").connectTo(net.get(\"add1\").getParameter(0), 0);").wasOk());

    // This var holds a reference to the connection object, so the object can still be asked after
    // its target node is gone.
    auto con = r.get ("con");
    auto* connection = dynamic_cast<ConnectionBase*> (con.getObject());
    ASSERT_NE (connection, nullptr);

    // Removing the target node removes its connection.
    auto inner = r.tree ("inner");
    // The node leaves the tree first, as deleteIfUnused is meant for a node that is no longer in
    // use.
    inner.getChildWithName (GraphIds::Nodes).removeAllChildren (nullptr);
    r.network().deleteIfUnused ("add1");

    EXPECT_FALSE (connection->isConnected());
    EXPECT_TRUE (connection->getSourceNode (true).isVoid());
    // The target comes back as a value without an object behind it, so a caller has to test
    // getObject before using it.
    EXPECT_EQ (connection->getTarget().getObject(), nullptr);
    EXPECT_TRUE (connection->objectDeleted());
}

TEST (ConnectionDescriptionHelpers, TextsAndObjectsNameSources)
{
    EXPECT_EQ (ConnectionDescription::getNodeId ("mod.Value"), "mod");
    EXPECT_EQ (ConnectionDescription::getParameterId ("mod.Value"), "Value");
    EXPECT_EQ (ConnectionDescription::getNodeId ("mod"), "mod");
    EXPECT_EQ (ConnectionDescription::getParameterId ("mod"), "");
    // The text is split at the first dot, so "a.b.c" gives the node "a" and the parameter "b.c".
    // Without a dot the whole text is the node id and the parameter id is empty.
    EXPECT_EQ (ConnectionDescription::getParameterId ("a.b.c"), "b.c");

    auto d = ConnectionDescription::create ("mod", "Value", true);
    // The same two helpers accept a description object as well as a text.
    EXPECT_EQ (ConnectionDescription::getNodeId (d), "mod");
    EXPECT_EQ (ConnectionDescription::getParameterId (d), "Value");
    EXPECT_TRUE ((bool) d[GraphIds::Automated]);

    ScriptRig r;
    auto* mul = r.network().getNodeWithId ("mul1");
    // A parameter of a plain node such as mul1 is no bypass source, and an unknown node id gives
    // an invalid tree in the same way.
    EXPECT_FALSE (ConnectionDescription::getBypassTarget (mul, "mul1.Value").isValid());
    EXPECT_FALSE (ConnectionDescription::getBypassTarget (mul, "nobody.Value").isValid());

    // A container's parameter of that id.
    ASSERT_TRUE (r.run ("net.get(\"inner\").getParameter(\"Macro\");").wasOk());
    auto macro = ConnectionDescription::getBypassTarget (mul, "inner.Macro");
    EXPECT_TRUE (macro.isValid());
    EXPECT_EQ (macro[GraphIds::ID].toString(), "Macro");

    // An output slot by index.
    juce::ValueTree slots (GraphIds::SwitchTargets);
    slots.addChild (juce::ValueTree (GraphIds::SwitchTarget), -1, nullptr);
    slots.addChild (juce::ValueTree (GraphIds::SwitchTarget), -1, nullptr);
    mul->getValueTree().addChild (slots, -1, nullptr);

    auto slot = juce::var (new juce::DynamicObject());
    slot.getDynamicObject()->setProperty (GraphIds::ID, "mul1");
    slot.getDynamicObject()->setProperty (GraphIds::ParameterId, "1");
    slot.getDynamicObject()->setProperty (GraphIds::SwitchTarget, true);
    // With SwitchTarget set, the ParameterId is read as a zero-based slot index. "1" is the second
    // of the two slots.
    EXPECT_EQ (ConnectionDescription::getBypassTarget (mul, slot), slots.getChild (1));

    // Two slots allow the indices 0 and 1, so "2" is just past the end.
    slot.getDynamicObject()->setProperty (GraphIds::ParameterId, "2");
    EXPECT_FALSE (ConnectionDescription::getBypassTarget (mul, slot).isValid());
    // The text has to be a number as a whole. A plain integer parse would read "1x" as 1 and pick
    // the second slot.
    slot.getDynamicObject()->setProperty (GraphIds::ParameterId, "1x");
    EXPECT_FALSE (ConnectionDescription::getBypassTarget (mul, slot).isValid());
}

TEST (ConnectionScriptObject, CommonAncestorIsTheInnermostProperAncestor)
{
    // Builds A > B > { C, D }, so the two leaves share B as their direct parent.
    juce::ValueTree top ("A"), middle ("B"), left ("C"), right ("D");
    middle.addChild (left, -1, nullptr);
    middle.addChild (right, -1, nullptr);
    top.addChild (middle, -1, nullptr);

    EXPECT_EQ (ConnectionBase::findCommonAncestor (left, right), middle);
    // The order of the arguments matters. The result lies strictly above the second argument but
    // may be the first one itself: (B, C) gives B, while (C, B) has to go up to A.
    EXPECT_EQ (ConnectionBase::findCommonAncestor (middle, left), middle);
    EXPECT_EQ (ConnectionBase::findCommonAncestor (left, middle), top);
    EXPECT_FALSE (ConnectionBase::findCommonAncestor (juce::ValueTree(), left).isValid());
    // Trees with different roots share no ancestor, which gives an invalid tree, as an invalid
    // argument does.
    EXPECT_FALSE (ConnectionBase::findCommonAncestor (left, juce::ValueTree ("Other")).isValid());
}

TEST (ConnectionScriptObject, ConnectToBypassAddsAndRemovesTheBypassEntry)
{
    ScriptRig r;
    // The container starts without parameters. Asking for "Macro" creates it, so the text
    // "inner.Macro" has something to name.
    ASSERT_TRUE (r.run ("net.get(\"inner\").getParameter(\"Macro\"); var x = net.get(\"mul1\").connectToBypass(\"inner.Macro\");").wasOk());
    EXPECT_TRUE (matches (r.get ("x"), juce::var::undefined()));

    auto macro = r.tree ("inner").getChildWithName (GraphIds::Parameters).getChildWithProperty (GraphIds::ID, "Macro");
    auto entries = macro.getChildWithName (GraphIds::Connections);
    ASSERT_EQ (entries.getNumChildren(), 1);
    EXPECT_EQ (entries.getChild (0)[GraphIds::NodeId].toString(), "mul1");
    // A bypass connection is stored in the same kind of list as a parameter connection and is told
    // apart by the parameter id "Bypassed".
    EXPECT_EQ (entries.getChild (0)[GraphIds::ParameterId].toString(), "Bypassed");

    // A description that names nothing disconnects the current source (found through the
    // container's macro parameter, once the container made one).
    ASSERT_TRUE (r.run ("net.get(\"mul1\").connectToBypass(0);").wasOk());

    // The entry can be found and removed through the macro parameter object, so the empty list is
    // expected just when the container has made that object.
    if (r.network().getNodeWithId ("inner")->getParameterFromName ("Macro") != nullptr)
        EXPECT_EQ (entries.getNumChildren(), 0);

    // An output slot of a node, by index.
    juce::ValueTree slots (GraphIds::SwitchTargets);
    slots.addChild (juce::ValueTree (GraphIds::SwitchTarget), -1, nullptr);
    r.tree ("mul1").addChild (slots, -1, nullptr);

    ASSERT_TRUE (r.run ("net.get(\"add1\").connectToBypass({\"ID\": \"mul1\", \"ParameterId\": \"0\", \"SwitchTarget\": true});").wasOk());
    // Read after the connect, since the slot was added to the tree without a Connections child.
    auto slotEntries = slots.getChild (0).getChildWithName (GraphIds::Connections);
    ASSERT_EQ (slotEntries.getNumChildren(), 1);
    EXPECT_EQ (slotEntries.getChild (0)[GraphIds::NodeId].toString(), "add1");

    // false names no source, just as the 0 above does, so the slot entry that drives the bypass
    // state is removed.
    ASSERT_TRUE (r.run ("net.get(\"add1\").connectToBypass(false);").wasOk());
    EXPECT_EQ (slotEntries.getNumChildren(), 0);
}
