/*
 * Exercises the calls that build and find nodes from script values: nested objects, single nodes
 * with a parent, and lookups by id, index or var. The helpers make the script objects and turn
 * results back into node pointers or id lists, which the tests compare with the value tree and the
 * network's node list. The kind of var returned tells failures apart. createFromJSON gives false
 * for a number or text and void for a tree it could not complete, while createAndAdd and the index
 * operator answer with a null object.
 */
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/NetworkTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// The network and its root chain share the id "net", which is why the tests can pass "net" as the
// parent.
NetworkRig emptyChain()
{
    return NetworkRig (networkTree ("net", node ("container.chain", "net")));
}

/** A script-style object {"FactoryPath": path, "ID": id, "Nodes": [children]}. */
juce::var jsonNode (const juce::String& path, const juce::String& id, juce::Array<juce::var> children = {}, bool withNodes = false)
{
    // The raw object has no owner until the juce::var at the end takes a counted reference to it.
    auto* o = new juce::DynamicObject();
    o->setProperty (GraphIds::FactoryPath, path);
    o->setProperty (GraphIds::ID, id);

    // A leaf gets no "Nodes" property at all. withNodes forces an empty list, so that case can be
    // tested apart from a missing one.
    if (withNodes || ! children.isEmpty())
        o->setProperty (GraphIds::Nodes, children);

    return juce::var (o);
}

// Gives null for a var without an object, for a null object and for an object of another type, so
// one null check covers all failures.
NodeBase* asNode (const juce::var& v)
{
    return dynamic_cast<NodeBase*> (v.getObject());
}

// A void var is no object, whereas an object var holding a null pointer still counts as one. This
// keeps the two kinds of failure apart.
bool isNullObject (const juce::var& v)
{
    return v.isObject() && v.getObject() == nullptr;
}

// Reads the value tree, not the node objects, so the order is the stored one. Without a "Nodes"
// child the list is empty.
juce::StringArray childIds (NodeBase* container)
{
    juce::StringArray ids;

    for (auto c : container->getValueTree().getChildWithName (GraphIds::Nodes))
        ids.add (c[GraphIds::ID].toString());

    return ids;
}
} // namespace

TEST (DspNetworkScriptForms, CreateFromJSONBuildsTheTreeBelowTheParentAndItProcesses)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    auto& n = *rig.network;

    auto json = jsonNode ("container.chain", "inner", { jsonNode ("math.mul", "scale"), jsonNode ("math.add", "shift") });
    auto result = n.createFromJSON (json, "net");

    auto* inner = asNode (result);
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getId(), "inner");
    EXPECT_EQ (childIds (n.getRootNode()).joinIntoString (","), "inner");
    EXPECT_EQ (childIds (inner).joinIntoString (","), "scale,shift");
    // "shift" sits two levels below the root, so this also shows that nested children count as
    // part of the signal path.
    EXPECT_TRUE (n.isInSignalPath (n.getNodeWithId ("shift")));
    EXPECT_EQ (dynamic_cast<NodeContainer*> (inner)->getNumChildNodes(), 2);

    n.getNodeWithId ("scale")->getParameterFromName ("Value")->setValueSync (0.5);
    n.getNodeWithId ("shift")->getParameterFromName ("Value")->setValueSync (0.25);
    rig.prepare (48000.0, 64, 2);

    auto input = rampBuffer (2, 64);
    auto b = input;
    n.process (b);

    // The values reveal the order of the children: an input of 0.5 gives 0.5 * 0.5 + 0.25 = 0.5,
    // while adding first would give (0.5 + 0.25) * 0.5 = 0.375.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (b.getSample (c, i), input.getSample (c, i) * 0.5f + 0.25f) << c << " " << i;
}

TEST (DspNetworkScriptForms, CreateFromJSONReportsFailuresOnlyThroughItsResult)
{
    auto rig = emptyChain();
    auto& n = *rig.network;
    const int before = n.nodes.size();

    struct Case
    {
        const char* name;
        juce::var json;
        bool expectFalse;
    };

    const Case cases[] = {
        { "number", 12, true },
        { "text", "math.mul", true },
        // An array is an object var without "FactoryPath": nothing is made.
        { "array", juce::Array<juce::var> { jsonNode ("math.mul", "x") }, false },
        { "unknown path", jsonNode ("nothing.here", "u"), false },
    };

    for (const auto& c : cases)
    {
        auto r = n.createFromJSON (c.json, "net");

        if (c.expectFalse)
        {
            // A void var converts to false as well, so the type is checked before the value.
            EXPECT_TRUE (r.isBool() && ! (bool) r) << c.name;
        }
        else
        {
            EXPECT_TRUE (r.isVoid()) << c.name;
        }
    }

    // Checked once after all four cases: no failure may leave a node in the list or a child below
    // the root.
    EXPECT_EQ (n.nodes.size(), before);
    EXPECT_EQ (n.getRootNode()->getValueTree().getChildWithName (GraphIds::Nodes).getNumChildren(), 0);
}

TEST (DspNetworkScriptForms, AFailingChildStopsTheRestButKeepsWhatWasMade)
{
    auto rig = emptyChain();
    auto& n = *rig.network;

    // The bad child sits between two good ones, so the test sees both what was made before the
    // failure and what was not tried after it.
    auto json = jsonNode ("container.chain", "outer",
                          { jsonNode ("math.mul", "first"), jsonNode ("nothing.here", "bad"), jsonNode ("math.add", "never") });
    auto r = n.createFromJSON (json, "net");

    // Void does not mean that nothing changed: "outer" and "first" stay in the network, and a
    // caller has to expect them.
    EXPECT_TRUE (r.isVoid());
    auto* outer = n.getNodeWithId ("outer");
    ASSERT_NE (outer, nullptr);
    EXPECT_EQ (childIds (outer).joinIntoString (","), "first");
    EXPECT_EQ (n.getNodeWithId ("never"), nullptr);
    EXPECT_EQ (n.getNodeWithId ("bad"), nullptr);

    // A non-object child is a failure as well; an empty "Nodes" list is none.
    EXPECT_TRUE (n.createFromJSON (jsonNode ("container.chain", "c2", { juce::var (5) }), "net").isVoid());
    EXPECT_NE (asNode (n.createFromJSON (jsonNode ("container.chain", "c3", {}, true), "net")), nullptr);
}

TEST (DspNetworkScriptForms, EndlesslyNestedObjectsAreRefusedWithoutRecursingForever)
{
    auto rig = emptyChain();
    auto& n = *rig.network;

    auto json = jsonNode ("math.mul", "leaf");

    // Each pass wraps the previous object, so "c199" ends up outermost with the leaf 200
    // containers down. The checks below want a void result and no leaf; they do not fix how many
    // outer containers remain.
    for (int i = 0; i < 200; ++i)
        json = jsonNode ("container.chain", "c" + juce::String (i), { json });

    EXPECT_TRUE (n.createFromJSON (json, "net").isVoid());
    EXPECT_EQ (n.getNodeWithId ("leaf"), nullptr);
}

TEST (DspNetworkScriptForms, CreateAndAddDerivesIdsAndAppendsToTheParent)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "mul", 1.0) })));
    auto& n = *rig.network;
    // The parent can be given as a var holding the node or as an id. Both forms are used below and
    // must append to the same container.
    auto rootVar = DspNetwork::toVar (n.getRootNode());

    auto a = n.createAndAdd ("math.mul", "", rootVar);
    auto b = n.createAndAdd ("math.mul", "", "net");
    ASSERT_NE (asNode (a), nullptr);
    ASSERT_NE (asNode (b), nullptr);
    // "mul" is taken by the existing child, so the new ids count on from it.
    EXPECT_EQ (asNode (a)->getId(), "mul1");
    EXPECT_EQ (asNode (b)->getId(), "mul2");
    EXPECT_EQ (childIds (n.getRootNode()).joinIntoString (","), "mul,mul1,mul2");

    // No parent (or a parent that is no container): created, but outside the signal path.
    auto loose = n.createAndAdd ("math.add", "loose", juce::var());
    auto underLeaf = n.createAndAdd ("math.add", "underLeaf", "mul");
    EXPECT_FALSE (n.isInSignalPath (asNode (loose)));
    EXPECT_FALSE (n.isInSignalPath (asNode (underLeaf)));
    EXPECT_EQ (n.getListOfUnconnectedNodes().size(), 2);

    // An unknown path gives a null object var and no node.
    const int before = n.nodes.size();
    EXPECT_TRUE (isNullObject (n.createAndAdd ("nothing.here", "x", "net")));
    EXPECT_EQ (n.nodes.size(), before);

    // An existing id gives the existing node, moved to the end of the given parent.
    auto inner = n.createAndAdd ("container.chain", "inner", "net");
    // The id wins over the path: a chain is asked for, but the existing multiplier comes back and
    // leaves the root's list for that of "inner".
    auto again = n.createAndAdd ("container.chain", "mul", inner);
    EXPECT_EQ (asNode (again), n.getNodeWithId ("mul"));
    EXPECT_EQ (childIds (n.getRootNode()).joinIntoString (","), "mul1,mul2,inner");
    EXPECT_EQ (childIds (asNode (inner)).joinIntoString (","), "mul");

    // A container never goes inside itself.
    n.createAndAdd ("container.chain", "inner", inner);
    // Placed below itself, "inner" would drop out of the root's list. The unchanged order shows
    // that the move is not carried out.
    EXPECT_EQ (childIds (n.getRootNode()).joinIntoString (","), "mul1,mul2,inner");

    // The network id names the root, which stays below the network tree.
    EXPECT_EQ (asNode (n.createAndAdd ("container.chain", "net", inner)), n.getRootNode());
    EXPECT_EQ (n.getRootNode()->getValueTree().getParent(), n.getValueTree());
}

TEST (DspNetworkScriptForms, GetAndTheIndexOperatorFindNodesAsTheScriptsSeeThem)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "a", 1.0), mathNode ("add", "b", 0.0) })));
    auto& n = *rig.network;

    EXPECT_EQ (asNode (n.getNodeFromVar ("net")), n.getRootNode());
    auto aVar = n.getNodeFromVar ("a");
    EXPECT_EQ (asNode (aVar), n.getNodeWithId ("a"));
    // A var that already holds a node passes through and gives the same object.
    EXPECT_EQ (n.getNodeFromVar (aVar).getObject(), aVar.getObject());
    EXPECT_TRUE (n.getNodeFromVar ("nobody").isVoid());
    EXPECT_TRUE (n.getNodeFromVar (juce::var()).isVoid());
    EXPECT_TRUE (n.getNodeFromVar ("").isVoid());

    ASSERT_EQ (n.nodes.size(), 3);

    // getCachedIndex turns an id into the position that getAssignedValue reads, so both must agree
    // with the order of the node list.
    for (int i = 0; i < n.nodes.size(); ++i)
    {
        EXPECT_EQ (asNode (n.getAssignedValue (i)), n.nodes[i].get());
        EXPECT_EQ (n.getCachedIndex (n.nodes[i]->getId()), i);
    }

    EXPECT_TRUE (isNullObject (n.getAssignedValue (3)));
    EXPECT_TRUE (isNullObject (n.getAssignedValue (-1)));
    // No node is called "2", so the text is read as a number.
    EXPECT_EQ (n.getCachedIndex ("2"), 2);
    // Unknown text gives 0, which is also a valid index, so the result alone does not show that
    // the lookup failed.
    EXPECT_EQ (n.getCachedIndex ("nothing"), 0);
    EXPECT_EQ (n.getCachedIndex (1), 1);

    n.assign (0, 5);
    EXPECT_EQ (n.nodes.size(), 3);
}

TEST (DspNetworkScriptForms, NodesWithAPathAreListedInOrOutsideTheSignalPath)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "a", 1.0), mathNode ("add", "b", 0.0) })));
    auto& n = *rig.network;
    // create() takes no parent, so "spare" belongs to the network but lies outside the signal
    // path.
    n.create ("math.mul", "spare");

    EXPECT_EQ (n.getListOfNodesWithPath ("math.mul", false).size(), 1);
    ASSERT_EQ (n.getListOfNodesWithPath ("math.mul", true).size(), 2);
    // The node in the signal path comes first and the unconnected one after it.
    EXPECT_EQ (n.getListOfNodesWithPath ("math.mul", true)[1]->getId(), "spare");
    EXPECT_EQ (n.getListOfNodesWithPath ("math.sub", true).size(), 0);
    ASSERT_EQ (n.getListOfUnconnectedNodes().size(), 1);
    EXPECT_EQ (n.getListOfUnconnectedNodes()[0]->getId(), "spare");
}
