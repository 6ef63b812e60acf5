/*
 * Loads hand-built value trees into a ContainerRig and checks how a container's macro parameters
 * drive parameters of other nodes. The helpers nest: connection entries go into a macro, macros
 * into the container "box", and the finished tree into the rig. A test then writes a property on
 * the macro's tree and reads the target back with valueOf. No call sits between write and read, so
 * forwarding has to happen synchronously inside the property change.
 */
#include "ContainerTestRig.h"
#include "dsp_network/containers/MacroParameter.h"
#include "dsp_network/containers/SerialContainers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
juce::ValueTree connection (const juce::String& nodeId, const juce::String& parameterId)
{
    juce::ValueTree c (GraphIds::Connection);
    c.setProperty (GraphIds::NodeId, nodeId, nullptr);
    c.setProperty (GraphIds::ParameterId, parameterId, nullptr);
    return c;
}

/** A macro parameter tree with a range and a list of connections. */
juce::ValueTree macro (const juce::String& id, double min, double max, double value, std::initializer_list<juce::ValueTree> targets)
{
    // Each entry in targets must be a fresh tree, because a juce::ValueTree can have just one
    // parent and addChild makes this list the parent.
    juce::ValueTree p (GraphIds::Parameter);
    p.setProperty (GraphIds::ID, id, nullptr);
    p.setProperty (GraphIds::MinValue, min, nullptr);
    p.setProperty (GraphIds::MaxValue, max, nullptr);
    p.setProperty (GraphIds::Value, value, nullptr);
    juce::ValueTree list (GraphIds::Connections);

    for (auto& t : targets)
        list.addChild (t, -1, nullptr);

    p.addChild (list, -1, nullptr);
    return p;
}

/** A chain "box" with macro parameters, holding two math nodes and a soft-bypass container. */
juce::ValueTree macroTree (std::initializer_list<juce::ValueTree> macros)
{
    // Both multipliers start at 1.0, so a later reading of 1.0 on an otherwise undriven node shows
    // that no macro value reached it.
    auto box = node ("container.chain", "box", { mathNode ("mul", "g1", 1.0), mathNode ("mul", "g2", 1.0),
                                                 node ("container.soft_bypass", "soft"), node ("container.chain", "plain") });
    juce::ValueTree parameters (GraphIds::Parameters);

    for (auto& m : macros)
        parameters.addChild (m, -1, nullptr);

    // The parameters are in place before the rig sees the tree, which exercises loading;
    // AddedAndRemovedWithTheirTrees covers adding them to a live container.
    box.addChild (parameters, -1, nullptr);
    return node ("container.chain", "net", { box });
}

// Reads parameter 0, which for the math nodes is the "Value" that the connections address. The
// node is looked up by id on each call, so the result stays right after the node has moved.
double valueOf (ContainerRig& rig, const juce::String& id)
{
    return rig.network->getNodeWithId (id)->getParameterFromIndex (0)->getValue();
}
} // namespace

TEST (MacroParameter, LoadedParametersForwardTheirScaledValuesAtOnce)
{
    // The value is normalised through the macro's range before it is forwarded: 5 of 0..10 arrives
    // as 0.5, and 0.3 of 0..1 arrives as 0.3.
    ContainerRig rig (macroTree ({ macro ("A", 0.0, 10.0, 5.0, { connection ("g1", "Value") }),
                                   macro ("B", 0.0, 1.0, 0.3, { connection ("g2", "Value") }) }));

    ASSERT_EQ (rig.box()->getNumParameters(), 2);
    EXPECT_EQ (rig.box()->getParameterFromIndex (0)->getId(), "A");
    EXPECT_NE (dynamic_cast<NodeContainer::MacroParameter*> (rig.box()->getParameterFromIndex (1)), nullptr);

    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 0.5);
    EXPECT_DOUBLE_EQ (valueOf (rig, "g2"), 0.3);

    rig.box()->getParameterFromIndex (0)->getTreeWithValue().setProperty (GraphIds::Value, 2.0, nullptr);
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 0.2);

    // A new source range rescales the targets.
    rig.box()->getParameterFromIndex (0)->getTreeWithValue().setProperty (GraphIds::MaxValue, 4.0, nullptr);
    // The macro still holds 2.0 from the step above, so 2 of 0..4 gives 0.5 although its value was
    // not written again.
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 0.5);

    // The audio follows: g1 multiplies by 0.5, g2 by 0.3.
    rig.prepare (48000.0, 64, 2);
    auto buffer = constantBuffer (2, 64, 1.0f);
    rig.processChecked (buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.15f);
}

TEST (MacroParameter, OneMacroDrivesSeveralTargetsAndFollowsItsList)
{
    ContainerRig rig (macroTree ({ macro ("A", 0.0, 2.0, 1.0, { connection ("g1", "Value"), connection ("g2", "Value") }) }));
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 0.5);
    EXPECT_DOUBLE_EQ (valueOf (rig, "g2"), 0.5);

    auto list = rig.box()->getParameterFromIndex (0)->getTreeWithValue().getChildWithName (GraphIds::Connections);
    // Index 1 is the entry for g2. Removing it cuts the link but does not reset g2, which keeps
    // the 0.5 it last received while g1 goes on to 1.0.
    list.removeChild (1, nullptr);
    rig.box()->getParameterFromIndex (0)->getTreeWithValue().setProperty (GraphIds::Value, 2.0, nullptr);
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 1.0);
    EXPECT_DOUBLE_EQ (valueOf (rig, "g2"), 0.5);

    // A removed list is made again at the next rebuild, empty: nothing is forwarded, no error.
    auto tree = rig.box()->getParameterFromIndex (0)->getTreeWithValue();
    tree.removeChild (list, nullptr);
    tree.setProperty (GraphIds::MinValue, 0.5, nullptr);
    EXPECT_TRUE (tree.getChildWithName (GraphIds::Connections).isValid());
    // 0.5 is now the bottom of 0.5..2.0 and would send 0.0 through a live connection, so g1
    // staying at 1.0 proves that nothing was forwarded.
    tree.setProperty (GraphIds::Value, 0.5, nullptr);
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 1.0);
    EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty());
}

TEST (MacroParameter, AMissingTargetForwardsNothing)
{
    // One unresolved entry silences the whole macro: g1 exists, yet it keeps its 1.0 instead of
    // receiving 0.25. This counts as a normal state, so no error is stored.
    ContainerRig rig (macroTree ({ macro ("A", 0.0, 1.0, 0.25, { connection ("g1", "Value"), connection ("nowhere", "Value") }) }));
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 1.0);
    EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty());
}

TEST (MacroParameter, DrivesTheBypassOfASoftBypassContainerOnly)
{
    // The scaled value acts as an "on" switch: 0.5 leaves the container active, 0.4 bypasses it
    // and 1.0 activates it again. A high value therefore means not bypassed, despite the name of
    // the target.
    ContainerRig rig (macroTree ({ macro ("A", 0.0, 10.0, 5.0, { connection ("soft", "Bypassed") }) }));
    auto* soft = rig.network->getNodeWithId ("soft");
    EXPECT_FALSE (soft->isBypassed());

    auto tree = rig.box()->getParameterFromIndex (0)->getTreeWithValue();
    tree.setProperty (GraphIds::Value, 4.0, nullptr);
    EXPECT_TRUE (soft->isBypassed());
    tree.setProperty (GraphIds::Value, 10.0, nullptr);
    EXPECT_FALSE (soft->isBypassed());

    ContainerRig plain (macroTree ({ macro ("A", 0.0, 10.0, 5.0, { connection ("plain", "Bypassed") }) }));
    auto list = plain.box()->getParameterFromIndex (0)->getTreeWithValue().getChildWithName (GraphIds::Connections);
    // Calling the builder directly shows both results of a refused target: a null callback, and an
    // error stored under the target node "plain" rather than under the container that owns the
    // macro.
    EXPECT_EQ (ConnectionSourceManager::buildTargetCallback (plain.box(), list, true), nullptr);
    EXPECT_EQ (plain.errorText ("plain"), "plain - Can't add a bypass here");
    EXPECT_FALSE (plain.network->getNodeWithId ("plain")->isBypassed());
}

TEST (MacroParameter, AddedAndRemovedWithTheirTrees)
{
    ContainerRig rig ("chain");
    rig.addProbe ("p");
    EXPECT_EQ (rig.box()->getNumParameters(), 0);

    auto parameters = rig.box()->getParameterTree();
    // An empty target list is valid. The parameter object follows the child being added or
    // removed, so the count changes without a rebuild call.
    parameters.addChild (macro ("X", 0.0, 1.0, 0.0, {}), -1, nullptr);
    ASSERT_EQ (rig.box()->getNumParameters(), 1);
    EXPECT_TRUE (parameters.getChild (0).getChildWithName (GraphIds::Connections).isValid());

    parameters.removeChild (0, nullptr);
    EXPECT_EQ (rig.box()->getNumParameters(), 0);
}

TEST (MacroParameter, AContainerInsideACloneMustNotHaveParameters)
{
    auto clone = node ("container.clone", "cl", { node ("container.chain", "box") });
    ContainerRig rig (node ("container.chain", "net", { clone }));

    rig.box()->getParameterTree().addChild (macro ("X", 0.0, 1.0, 0.0, {}), -1, nullptr);
    EXPECT_EQ (rig.errorText(), "box - A cloned container must not have any parameters of its own");
    // The error does not undo the change: the parameter is still created, and the count matches
    // the tree.
    EXPECT_EQ (rig.box()->getNumParameters(), 1);
}

TEST (MacroParameter, EachConnectionWatchesItsTarget)
{
    ContainerRig rig (macroTree ({ macro ("A", 0.0, 10.0, 5.0, { connection ("g1", "Value"), connection ("g2", "Value") }) }));
    auto* a = dynamic_cast<NodeContainer::MacroParameter*> (rig.box()->getParameterFromIndex (0));
    ASSERT_NE (a, nullptr);
    auto list = a->getConnectionTree();
    auto targetTree = [&rig] (const juce::String& id) { return rig.network->getNodeWithId (id)->getParameterFromIndex (0)->getTreeWithValue(); };
    // A property that was never set reads as a void var, which converts to false, so an unmarked
    // target needs no special case.
    auto automated = [&] (const juce::String& id) { return (bool) targetTree (id)[ConnectionIds::Automated]; };

    // Loaded: one watcher per entry, the targets are marked and know their source.
    EXPECT_EQ (a->getNumWatchers(), 2);
    EXPECT_TRUE (automated ("g1"));
    EXPECT_TRUE (automated ("g2"));
    EXPECT_EQ (rig.network->getNodeWithId ("g1")->getParameterFromIndex (0)->findSourceMacroParameters(),
               juce::Array<Parameter*> ({ a }));

    // A target's range change is followed: 5 of 0..10 is half of 0..2.
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 0.5);
    // g1's range grows from 0..1 to 0..2 and the macro is still at half, so g1 moves to 1.0
    // without a write to the macro. g2 keeps its own range and stays at 0.5.
    targetTree ("g1").setProperty (GraphIds::MaxValue, 2.0, nullptr);
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 1.0);
    EXPECT_DOUBLE_EQ (valueOf (rig, "g2"), 0.5);

    // Moving a target keeps its entry and its mark, and the value still arrives.
    rig.prepare (48000.0, 64, 2);
    // A move must not be taken for a deletion, which would drop the entry as it does for g2 below.
    EXPECT_TRUE (rig.network->getNodeWithId ("g1")->setParent (juce::var ("plain"), -1).wasOk());
    EXPECT_EQ (list.getNumChildren(), 2);
    EXPECT_TRUE (automated ("g1"));
    a->getTreeWithValue().setProperty (GraphIds::Value, 2.5, nullptr);
    // 2.5 of 0..10 is a quarter, and a quarter of g1's 0..2 is 0.5.
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 0.5);

    // Deleting a target node deletes its entry; the other target goes on.
    auto g2 = rig.network->getNodeWithId ("g2")->getValueTree();
    g2.getParent().removeChild (g2, nullptr);
    // Asserted rather than expected, because the next line reads child 0 of the list.
    ASSERT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ (list.getChild (0)[ConnectionIds::NodeId].toString(), "g1");
    EXPECT_EQ (a->getNumWatchers(), 1);
    a->getTreeWithValue().setProperty (GraphIds::Value, 10.0, nullptr);
    EXPECT_DOUBLE_EQ (valueOf (rig, "g1"), 2.0);

    // Removing the entry clears the mark.
    list.removeChild (0, nullptr);
    EXPECT_FALSE (automated ("g1"));
}
