/*
 * Checks the script faces of nodes and of their parameters, mainly by running scripts and
 * comparing the answers with the value trees. Two tables cover the plain answers and the script
 * errors, while the separate tests cover moves, bypassing, range changes and undo. A recurring
 * question is whether a call writes the tree, which undo and saved state depend on, or changes
 * just the running object. Several tests accept that a container may not have made a parameter
 * object yet, even though the parameter's tree exists.
 */
#include "dsp_network/scripting/ScriptFaceTestHelpers.h"

#include "dsp_network/scripting/ScriptNode.h"
#include "dsp_network/scripting/ScriptParameter.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
juce::StringArray childIds (const juce::ValueTree& nodeTree)
{
    // Lists the direct children in processing order. Without a Nodes child the loop runs over an
    // invalid tree, which has no children, and the result is empty.
    juce::StringArray ids;

    for (auto c : nodeTree.getChildWithName (GraphIds::Nodes))
        ids.add (c[GraphIds::ID].toString());

    return ids;
}
} // namespace

TEST (NodeScriptObject, MethodsAnswerWithTheirResults)
{
    // A case with a third text expects the script to fail with that message, and its value is left
    // empty. The refused moves share one wording: "parent node ... not found." also covers a
    // parent that exists but is no container, and a node that would end up inside itself. An index
    // past the last child, or the id of a node further down, finds nothing, so the comparison in x
    // is false.
    runCases ({
        { "var x = net.get(\"mul1\").getNumParameters();", 1 },
        { "var x = net.get(\"inner\").getNumParameters();", 0 },
        { "var x = net.get(\"mul1\").reset();", juce::var::undefined() },
        { "var x = net.get(\"mul1\").isBypassed();", false },
        { "var n = net.get(\"mul1\"); n.setBypassed(true); var x = n.isBypassed();", true },
        // node properties: by id text or by the node's constant
        { "var x = net.get(\"mul1\").get(\"Mode\");", "Ping" },
        { "var n = net.get(\"mul1\"); var x = n.get(n.Mode);", "Ping" },
        { "var n = net.get(\"mul1\"); n.set(\"Mode\", \"Toggle\"); var x = n.get(\"Mode\");", "Toggle" },
        { "var x = net.get(\"mul1\").get(\"Missing\");", juce::var() },
        // parameters by index or id; a node that is no container makes none
        { "var x = net.get(\"mul1\").getParameter(0).getId();", "Value" },
        { "var x = net.get(\"mul1\").getParameter(\"Value\") == net.get(\"mul1\").getParameter(0);", true },
        { "var x = net.get(\"mul1\").getParameter(99);", juce::var() },
        { "var x = net.get(\"mul1\").getParameter(\"Gain\");", juce::var() },
        { "var x = net.get(\"mul1\").getParameter(-1);", juce::var() },
        // connectTo needs a parameter as its target
        { "var x = net.get(\"mul1\").connectTo(12, 0);", juce::var() },
        { "var x = net.get(\"mul1\").connectTo(net.get(\"add1\"), 0);", juce::var() },
        // complex data slots
        { "var x = net.get(\"mul1\").setComplexDataIndex(\"Table\", 0, 2);", true },
        { "var x = net.get(\"mul1\").setComplexDataIndex(\"Table\", 1, 2);", false },
        { "var x = net.get(\"mul1\").setComplexDataIndex(\"SliderPack\", 0, 2);", false },
        { "var x = net.get(\"add1\").setComplexDataIndex(\"Table\", 0, 2);", false },
        { "var x = net.get(\"mul1\").setComplexDataIndex(\"\", 0, 2);", false },
        // children in processing order, descendants right after their parent
        { "var x = net.get(\"net\").getChildNodes(false).length;", 2 },
        { "var l = net.get(\"net\").getChildNodes(true); var x = l.length == 3 && l[0] == net.get(\"mul1\") && l[1] == net.get(\"inner\") && l[2] == net.get(\"add1\");", true },
        { "var x = net.get(\"mul1\").getChildNodes(true).length;", 0 },
        // index operator of containers
        { "var x = net.get(\"net\")[0] == net.get(\"mul1\");", true },
        { "var x = net.get(\"net\")[\"inner\"] == net.get(\"inner\");", true },
        { "var x = net.get(\"net\")[1][0] == net.get(\"add1\");", true },
        { "var x = net.get(\"net\")[\"inner\"][\"add1\"].getParameter(0).getId();", "Value" },
        { "var x = net.get(\"net\")[2] == net.get(\"mul1\");", false },
        { "var x = net.get(\"net\")[\"add1\"] == net.get(\"add1\");", false },
        { "var x = net.get(\"mul1\")[0] == net.get(\"mul1\");", false },
        { "var n = net.get(\"net\"); n[0] = 5; var x = n[0] == net.get(\"mul1\");", true },
        // moves that are refused keep the node where it was
        { "net.get(\"inner\").setParent(\"inner\", 0);", {}, "parent node inner not found." },
        { "net.get(\"inner\").setParent(\"mul1\", 0);", {}, "parent node mul1 not found." },
        { "net.get(\"inner\").setParent(\"nowhere\", 0);", {}, "parent node nowhere not found." },
        { "net.get(\"net\").setParent(\"inner\", 0);", {}, "parent node inner not found." },
        { "var x = net.get(\"add1\").setParent(net, 0);", juce::var::undefined() },
    });
}

TEST (NodeScriptObject, SetBypassedLeavesTheTreeWhileSetWritesIt)
{
    ScriptRig r;
    ASSERT_TRUE (r.run ("net.get(\"mul1\").setBypassed(true);").wasOk());
    EXPECT_TRUE (r.network().getNodeWithId ("mul1")->isBypassed());
    // setBypassed acts on the running node and leaves the stored property alone, so the two can
    // differ after this call.
    EXPECT_FALSE ((bool) r.tree ("mul1")[GraphIds::Bypassed]);

    // A second rig keeps the bypass state set above out of the checks on add1.
    ScriptRig s;
    s.network().setUseUndoManager (true);
    ASSERT_TRUE (s.run ("net.get(\"add1\").set(\"Bypassed\", true);").wasOk());
    EXPECT_TRUE ((bool) s.tree ("add1")[GraphIds::Bypassed]);
    // Here the node follows its tree, so writing the property is enough to bypass it.
    EXPECT_TRUE (s.network().getNodeWithId ("add1")->isBypassed());

    // Through the undo manager: one undo gives the enabled node back.
    s.network().getUndoManager()->undo();
    EXPECT_FALSE ((bool) s.tree ("add1")[GraphIds::Bypassed]);

    // Neither a node property nor a property of the node tree: nothing is written.
    const auto before = s.tree ("add1").createCopy();
    // A deep copy is needed for the comparison, since a plain ValueTree would refer to the same
    // data and be equal whatever happened. The script itself succeeds, so an unknown id is ignored
    // without an error.
    ASSERT_TRUE (s.run ("net.get(\"add1\").set(\"Whatever\", 3);").wasOk());
    EXPECT_TRUE (s.tree ("add1").isEquivalentTo (before));
}

TEST (NodeScriptObject, SetComplexDataIndexWritesTheSlotIndex)
{
    ScriptRig r;
    ASSERT_TRUE (r.run ("net.get(\"mul1\").setComplexDataIndex(\"Table\", 0, 2);").wasOk());
    // The type "Table" selects the child list "Tables", the second argument picks the slot in it,
    // and the third is what gets stored as its Index.
    EXPECT_EQ ((int) r.tree ("mul1").getChildWithName (GraphIds::ComplexData).getChildWithName ("Tables").getChild (0)[GraphIds::Index], 2);
}

TEST (NodeScriptObject, SetParentMovesNodesAndRefusedMovesLeaveThemInPlace)
{
    ScriptRig r;
    // The parent may be the network itself, which means the root chain. Index 0 moves add1 from
    // "inner" to the front, so the order is add1, mul1, inner.
    ASSERT_TRUE (r.run ("net.get(\"add1\").setParent(net, 0);").wasOk());
    EXPECT_EQ (childIds (r.tree ("net")).joinIntoString (","), "add1,mul1,inner");
    // The parent pointer of the node has to follow the move in the tree.
    EXPECT_EQ (r.network().getNodeWithId ("add1")->getParentNode(), r.network().getRootNode());

    // The parent is given as a node face here. "inner" was emptied by the first move, so it now
    // holds just mul1, and the root keeps add1, inner.
    ASSERT_TRUE (r.run ("net.get(\"mul1\").setParent(net.get(\"inner\"), -1);").wasOk());
    EXPECT_EQ (childIds (r.tree ("inner")).joinIntoString (","), "mul1");

    // An empty text moves the node to the end of its container.
    ASSERT_TRUE (r.run ("net.get(\"add1\").setParent(\"\", -1);").wasOk());
    // The move stays within the root chain and turns add1, inner into inner, add1.
    EXPECT_EQ (childIds (r.tree ("net")).joinIntoString (","), "inner,add1");

    // A container into its own child: refused, nothing lost.
    ASSERT_TRUE (r.run ("net.createAndAdd(\"container.chain\", \"deep\", \"inner\");").wasOk());
    // "deep" lies inside "inner", so the move would make the container its own descendant. It is
    // reported with the same message as an unknown parent.
    auto refused = r.run ("net.get(\"inner\").setParent(\"deep\", 0);");
    EXPECT_EQ (refused.getErrorMessage().contains ("parent node deep not found."), true) << refused.getErrorMessage();
    EXPECT_EQ (childIds (r.tree ("net")).joinIntoString (","), "inner,add1");
    EXPECT_EQ (childIds (r.tree ("inner")).joinIntoString (","), "mul1,deep");
    // The check has to come before the node is detached. Otherwise a refused move would leave
    // "inner" outside the signal path.
    EXPECT_TRUE (r.network().isInSignalPath (r.network().getNodeWithId ("inner")));
}

TEST (NodeScriptObject, MovedNodesKeepTheirParameterConnections)
{
    ScriptRig r;
    auto* p = r.network().getNodeWithId ("add1")->getParameterFromName ("Value");

    // A connection entry that drives the parameter (as the connection lists store it).
    juce::ValueTree connections (GraphIds::Connections);
    juce::ValueTree entry (GraphIds::Connection);
    entry.setProperty (GraphIds::NodeId, "add1", nullptr);
    entry.setProperty (GraphIds::ParameterId, "Value", nullptr);
    connections.addChild (entry, -1, nullptr);
    // Sets the link by hand, so the test needs no modulation source. The entry has a Connections
    // parent, and that parent is what the check below looks at.
    p->connectionTree = entry;

    // Moving add1 from "inner" to the root takes it out of one child list and puts it into
    // another. Removing a node for good drops its connections, and a move must not be mistaken for
    // that.
    ASSERT_TRUE (r.run ("net.get(\"add1\").setParent(\"net\", -1);").wasOk());
    // A dropped connection would have been taken out of its list, which would leave the entry
    // without a parent.
    EXPECT_TRUE (entry.getParent().isValid());
    EXPECT_EQ (childIds (r.tree ("net")).joinIntoString (","), "mul1,inner,add1");
}

TEST (NodeScriptObject, ContainersCreateAMissingNamedParameter)
{
    ScriptRig r;
    // Switched on before the parameter is made, so that its creation is recorded as an undo step.
    r.network().setUseUndoManager (true);
    ASSERT_TRUE (r.run ("var p = net.get(\"inner\").getParameter(\"Gain\");").wasOk());

    auto t = r.tree ("inner").getChildWithName (GraphIds::Parameters).getChildWithProperty (GraphIds::ID, "Gain");
    ASSERT_TRUE (t.isValid());
    // A new parameter starts with the linear range 0 to 1, no steps and the value 1.0.
    EXPECT_EQ ((double) t[GraphIds::MinValue], 0.0);
    EXPECT_EQ ((double) t[GraphIds::MaxValue], 1.0);
    EXPECT_EQ ((double) t[GraphIds::StepSize], 0.0);
    EXPECT_EQ ((double) t[GraphIds::SkewFactor], 1.0);
    EXPECT_EQ ((double) t[GraphIds::Value], 1.0);

    // The result is the container's new macro parameter, when the container made one.
    auto* made = r.network().getNodeWithId ("inner")->getParameterFromName ("Gain");
    // The tree above exists in either case, but the script gets a face just when there is a
    // parameter object to wrap. Otherwise p is void, so both outcomes are accepted.
    auto result = r.get ("p");

    if (made != nullptr)
        EXPECT_EQ (result.getObject(), ScriptParameter::getFace (made).get());
    else
        EXPECT_TRUE (result.isVoid());

    // Undoable as one step.
    r.network().getUndoManager()->undo();
    // A single undo removes the whole parameter, so its properties are not left behind as separate
    // steps.
    EXPECT_FALSE (r.tree ("inner").getChildWithName (GraphIds::Parameters).getChildWithProperty (GraphIds::ID, "Gain").isValid());
}

TEST (NodeScriptObject, ConstantsAreThePropertyIdsAndFacesAreShared)
{
    ScriptRig r;
    auto* mul = r.network().getNodeWithId ("mul1");
    auto face = ScriptNode::getFace (mul);

    // Asking twice gives the same face, and comparisons in scripts such as net.get("mul1") ==
    // net.get("mul1") rely on that.
    EXPECT_EQ (face, ScriptNode::getFace (mul));
    // The constant holds the property id as text, so n.get(n.Mode) and n.get("Mode") ask for the
    // same property.
    EXPECT_EQ (face->getConstantIndex ("Mode"), 0);
    EXPECT_EQ (face->getConstantByIndex (0).toString(), "Mode");
    EXPECT_EQ (face->getValueText(), "mul1");
    EXPECT_EQ (face->getObjectName(), juce::Identifier ("Node"));
}

//==============================================================================
TEST (ParameterScriptObject, MethodsAnswerWithTheirResults)
{
    // The cases only fit together when they start from a fresh network: one sets MinValue to 0.5
    // and the next still reads 0.0. The range constants are texts, so adding them joins their
    // names. MidPoint is accepted but leaves MinValue alone. The sum of 7.0 is 2 + 4 plus the
    // default skew of 1 and step of 0. An inverted range keeps its MinValue of -1 and reports the
    // inversion as a separate flag.
    runCases ({
        { "var x = net.get(\"mul1\").getParameter(0).getValue();", 1.0 },
        { "var p = net.get(\"mul1\").getParameter(0); p.setValueSync(0.3); var x = p.getValue();", 0.3 },
        { "var p = net.get(\"mul1\").getParameter(0); p.setValueAsync(0.75); var x = p.getValue();", 0.75 },
        { "var p = net.get(\"mul1\").getParameter(0); var x = p.MinValue + p.MaxValue + p.MidPoint + p.StepSize;", "MinValueMaxValueMidPointStepSize" },
        { "var p = net.get(\"mul1\").getParameter(0); p.setRangeProperty(p.MinValue, 0.5); var x = p.getRangeObject().MinValue;", 0.5 },
        { "var p = net.get(\"mul1\").getParameter(0); p.setRangeProperty(p.MidPoint, 0.5); var x = p.getRangeObject().MinValue;", 0.0 },
        { "var p = net.get(\"mul1\").getParameter(0); p.setRangeFromObject({\"MinValue\": 2, \"MaxValue\": 4}); var r = p.getRangeObject(); var x = r.MinValue + r.MaxValue + r.SkewFactor + r.StepSize;", 7.0 },
        { "var p = net.get(\"mul1\").getParameter(0); p.setRangeFromObject({\"MinValue\": -1, \"MaxValue\": 1, \"Inverted\": true}); var x = p.getRangeObject().Inverted;", true },
        { "var p = net.get(\"mul1\").getParameter(0); p.setRangeFromObject({\"MinValue\": -1, \"MaxValue\": 1, \"Inverted\": true}); var x = p.getRangeObject().MinValue;", -1.0 },
        { "var x = net.get(\"mul1\").getParameter(0).getRangeObject().Inverted;", false },
        { "var x = net.get(\"mul1\").getParameter(0).setValueSync(0.2);", juce::var::undefined() },
    });
}

TEST (ParameterScriptObject, SyncWritesTheTreeAndAsyncOnlyTheTarget)
{
    ScriptRig r;
    auto* p = r.network().getNodeWithId ("mul1")->getParameterFromName ("Value");

    ASSERT_TRUE (r.run ("var p = net.get(\"mul1\").getParameter(0); p.setValueAsync(0.75);").wasOk());
    // The async call reaches the running parameter, which now answers 0.75, while the tree keeps
    // 1.0. A value set this way is therefore not part of the stored network.
    EXPECT_EQ ((double) p->getTreeWithValue()[GraphIds::Value], 1.0);
    EXPECT_EQ (p->getValue(), 0.75);

    ASSERT_TRUE (r.run ("net.get(\"mul1\").getParameter(0).setValueSync(0.25);").wasOk());
    // The sync call brings both sides together again, as tree and parameter now read 0.25.
    EXPECT_EQ ((double) p->getTreeWithValue()[GraphIds::Value], 0.25);
    EXPECT_EQ (p->getValue(), 0.25);

    // Range properties: the four ids, without undo; others are ignored.
    r.network().setUseUndoManager (true);
    // "Value" is no range property, so the third call has no effect and the value stays at 0.25
    // instead of dropping to 0.
    ASSERT_TRUE (r.run ("var q = net.get(\"mul1\").getParameter(0); q.setRangeProperty(\"MaxValue\", 2.0); q.setRangeProperty(\"SkewFactor\", 0.5); q.setRangeProperty(\"Value\", 0.0);").wasOk());
    EXPECT_EQ ((double) p->getTreeWithValue()[GraphIds::MaxValue], 2.0);
    EXPECT_EQ ((double) p->getTreeWithValue()[GraphIds::SkewFactor], 0.5);
    EXPECT_EQ ((double) p->getTreeWithValue()[GraphIds::Value], 0.25);
    // The undo manager was on during the range edits, yet there is nothing to undo, because these
    // properties are written past it.
    EXPECT_FALSE (r.network().getUndoManager()->canUndo());
}

TEST (ParameterScriptObject, OrderAndAutomatedFlagComeFromTheTree)
{
    ScriptRig r;
    auto* inner = r.network().getNodeWithId ("inner");
    // A null parameter gives a null face instead of one that wraps nothing.
    auto* a = ScriptParameter::getFace (nullptr).get();
    EXPECT_EQ (a, nullptr);

    ASSERT_TRUE (r.run ("net.get(\"inner\").getParameter(\"A\"); net.get(\"inner\").getParameter(\"B\");").wasOk());
    auto params = inner->getValueTree().getChildWithName (GraphIds::Parameters);
    // Both requests must have added a tree, in the order A, B, whether or not the container made
    // parameter objects for them.
    ASSERT_EQ (params.getNumChildren(), 2);

    // Parameters made by the container (when it makes them) order as their trees do.
    if (auto* pa = inner->getParameterFromName ("A"))
    {
        auto* pb = inner->getParameterFromName ("B");
        ASSERT_NE (pb, nullptr);
        // The sign follows the position in the Parameters tree: A at index 0 sorts before B at
        // index 1, and a parameter compared with itself gives 0.
        EXPECT_EQ (ScriptParameter::compareByTreeIndex (pa, pb), -1);
        EXPECT_EQ (ScriptParameter::compareByTreeIndex (pb, pa), 1);
        EXPECT_EQ (ScriptParameter::compareByTreeIndex (pa, pa), 0);
    }

    auto* value = r.network().getNodeWithId ("mul1")->getParameterFromName ("Value");
    EXPECT_FALSE (ScriptParameter::isAutomated (*value));
    // The flag is written straight into the tree without a connection, and isAutomated has to see
    // it at once.
    value->getTreeWithValue().setProperty (GraphIds::Automated, true, nullptr);
    EXPECT_TRUE (ScriptParameter::isAutomated (*value));
}
