/*
 * Checks the script face of a whole network: looking up, creating and clearing nodes, undo,
 * parameter presets and block processing. A table of one-line scripts covers the plain answers,
 * and separate tests look at effects that show up in the value tree, in audio buffers or in the
 * undo history. The face refers to a network that it does not keep alive, so one test destroys the
 * network and goes on calling the face. Where undo is involved, the undo manager is switched on
 * before the edits.
 */
#include "dsp_network/scripting/ScriptFaceTestHelpers.h"

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/scripting/ScriptNode.h"
#include "toolkit/buffers/VariantBuffer.h"

using namespace scriptnode;
using namespace scriptnode::test;

TEST (NetworkScriptObject, MethodsAnswerWithTheirResultsAndErrors)
{
    // A case is a script that leaves its answer in x, followed by the value expected there.
    // juce::var() stands for a lookup that finds nothing, such as an unknown id, while undefined
    // stands for a call that has nothing to answer, such as clear. The child counts build on the
    // starting network: the root holds two nodes, so adding one gives 3, and "inner" holds one, so
    // adding one gives 2.
    runCases ({
        // get: a node face, the network id (the root), an unknown id
        { "var n = net.get(\"mul1\"); var x = net.get(n) == n;", true },
        { "var x = net.get(\"net\").getChildNodes(false).length;", 2 },
        { "var x = net.get(net) == net.get(\"net\");", true },
        { "var x = net.get(\"nothing\");", juce::var() },
        { "var x = net.get(\"mul1\") == net.get(\"mul1\");", true },
        // create: the same id twice gives the same node; an unknown path gives no node
        { "var a = net.create(\"math.mul\", \"m2\"); var x = a == net.create(\"math.mul\", \"m2\");", true },
        { "var a = net.create(\"math.mul\", \"m2\"); var x = a.getNumParameters();", 1 },
        // createAndAdd: appended below a parent named by face or id
        { "var p = net.get(\"inner\"); net.createAndAdd(\"math.add\", \"a2\", p); var x = p.getChildNodes(false).length;", 2 },
        { "net.createAndAdd(\"math.add\", \"a2\", \"net\"); var x = net.get(\"net\").getChildNodes(false).length;", 3 },
        // createFromJSON: a number is refused with false
        { "var x = net.createFromJSON(5, \"net\");", false },
        { "var top = net.createFromJSON({\"FactoryPath\": \"container.chain\", \"ID\": \"c2\", \"Nodes\": [{\"FactoryPath\": \"math.mul\", \"ID\": \"m3\"}]}, net);"
          "var x = top.getChildNodes(true).length;", 1 },
        // setParameterDataFromJSON: true whatever matched
        { "var x = net.setParameterDataFromJSON({\"noDot\": 0.5});", true },
        { "var x = net.setParameterDataFromJSON({\".Value\": 0.5, \"mul1.\": 0.5});", true },
        { "net.setParameterDataFromJSON({\"mul1.Value\": 0.25}); var x = net.get(\"mul1\").getParameter(\"Value\").getValue();", 0.25 },
        // the rest
        { "var x = net.createTest(12);", juce::var() },
        { "var x = net.undo();", false },
        { "var x = net.setForwardControlsToParameters(false);", juce::var::undefined() },
        { "var x = net.clear(false, true);", juce::var::undefined() },
        { "var x = net.prepareToPlay(44100.0, 512);", juce::var::undefined() },
        // index operator
        { "var x = net[\"mul1\"] == net.get(\"mul1\");", true },
        { "var x = net[\"3\"] == net[3];", true },
        // processBlock with something that is not an array does nothing
        { "var x = net.processBlock(12);", juce::var::undefined() },
    });
}

TEST (NetworkScriptObject, ClearAndUndoWorkThroughTheTree)
{
    ScriptRig r;
    // Has to come before the clear, or there would be no step for undo to take back.
    r.network().setUseUndoManager (true);

    ASSERT_TRUE (r.run ("net.clear(true, false);").wasOk());
    // The root chain itself survives the clear and can still be found by its id. Just its two
    // children are gone.
    EXPECT_EQ (r.tree ("net").getChildWithName (GraphIds::Nodes).getNumChildren(), 0);

    ASSERT_TRUE (r.run ("var x = net.undo();").wasOk());
    EXPECT_TRUE (matches (r.get ("x"), true));
    // One undo brings both children back, so the clear counts as a single step.
    EXPECT_EQ (r.tree ("net").getChildWithName (GraphIds::Nodes).getNumChildren(), 2);
}

TEST (NetworkScriptObject, FailedCreationGivesANullObject)
{
    ScriptRig r;
    auto made = r.face->create ("nowhere.nothing", "n");
    // A null object is not the same as void: isObject answers true although there is nothing
    // behind it. Callers have to check getObject, whereas a failed get in the script table gives a
    // void value.
    EXPECT_TRUE (made.isObject());
    EXPECT_EQ (made.getObject(), nullptr);
    // The failed creation must not leave a node registered under the requested id.
    EXPECT_EQ (r.network().getNodeWithId ("n"), nullptr);

    auto added = r.face->createAndAdd ("nowhere.nothing", "n", "net");
    EXPECT_TRUE (added.isObject());
    EXPECT_EQ (added.getObject(), nullptr);

    // Out of the node list: a null object as well.
    auto outside = r.face->getAssignedValue (100);
    EXPECT_TRUE (outside.isObject());
    EXPECT_EQ (outside.getObject(), nullptr);
}

TEST (NetworkScriptObject, ProcessBlockRunsTheBuffersAsChannels)
{
    ScriptRig r;
    r.network().getNodeWithId ("mul1")->getParameterFromName ("Value")->setValueSync (0.5);
    r.network().getNodeWithId ("add1")->getParameterFromName ("Value")->setValueSync (0.25);
    // The block of 512 samples and the two channels match the buffers passed in below.
    r.rig.prepare (48000.0, 512, 2);

    juce::VariantBuffer::Ptr left (new juce::VariantBuffer (512)), right (new juce::VariantBuffer (512));

    for (int i = 0; i < 512; ++i)
    {
        // Opposite signs on the two sides make swapped or mixed channels visible in the result.
        left->setSampleChecked (i, 1.0f);
        right->setSampleChecked (i, -1.0f);
    }

    // The script global and the local pointer share one buffer, so the samples processed in place
    // can be read back from C++.
    r.engine.setRootProperty ("l", juce::var (left.get()));
    r.engine.setRootProperty ("r", juce::var (right.get()));

    // The 12 between the buffers is skipped, so l and r become channels 0 and 1.
    ASSERT_TRUE (r.run ("net.processBlock([l, 12, r]);").wasOk());

    for (int i = 0; i < 512; ++i)
    {
        // The nodes run in chain order: 1.0 * 0.5 + 0.25 = 0.75 on the left and -1.0 * 0.5 + 0.25
        // = -0.25 on the right. These values are exact in binary, so no tolerance is needed.
        ASSERT_EQ (left->getSampleChecked (i), 0.75f) << i;
        ASSERT_EQ (right->getSampleChecked (i), -0.25f) << i;
    }
}

TEST (NetworkScriptObject, ProcessBlockRefusesMismatchedOrTooManyBuffersAndProcessesNothing)
{
    ScriptRig r;
    r.network().getNodeWithId ("mul1")->getParameterFromName ("Value")->setValueSync (0.5);
    r.rig.prepare (48000.0, 512, 2);

    // The second buffer is half as long as the first, which is the mismatch the call has to
    // report.
    juce::VariantBuffer::Ptr a (new juce::VariantBuffer (512)), b (new juce::VariantBuffer (256));
    a->setSampleChecked (0, 1.0f);
    b->setSampleChecked (0, 1.0f);
    r.engine.setRootProperty ("a", juce::var (a.get()));
    r.engine.setRootProperty ("b", juce::var (b.get()));

    auto mismatch = r.run ("net.processBlock([a, b]);");
    EXPECT_TRUE (mismatch.getErrorMessage().contains ("Buffer mismatch")) << mismatch.getErrorMessage();
    // The gain of 0.5 would have turned the first sample into 0.5, so an unchanged 1.0 shows that
    // the check comes before any processing.
    EXPECT_EQ (a->getSampleChecked (0), 1.0f);
    EXPECT_EQ (b->getSampleChecked (0), 1.0f);

    // Seventeen channels: one more than the network's scratch of channel pointers holds.
    auto tooMany = r.run ("var list = []; for (i = 0; i < 17; i++) list.push(a); net.processBlock(list);");
    // The list repeats one buffer, so the lengths agree and just the number of channels can be the
    // reason for the refusal.
    EXPECT_TRUE (tooMany.getErrorMessage().contains ("Too many channels")) << tooMany.getErrorMessage();
    EXPECT_EQ (a->getSampleChecked (0), 1.0f);
}

TEST (NetworkScriptObject, ForwardFlagAndProbedParametersAreKept)
{
    ScriptRig r;
    // Forwarding is on by default, and the script below switches it off.
    EXPECT_TRUE (r.face->isForwardingControlsToParameters());
    ASSERT_TRUE (r.run ("net.setForwardControlsToParameters(false); net.setParameterDataFromJSON({\"add1.Value\": 0.5, \"mul1.Nothing\": 1});").wasOk());
    EXPECT_FALSE (r.face->isForwardingControlsToParameters());

    // "mul1.Nothing" has the right form but names no parameter, so it is passed over without an
    // error and the list holds the one parameter that was found.
    auto probed = r.face->getListOfProbedParameters();
    ASSERT_EQ (probed.size(), 1);
    EXPECT_EQ (probed[0], r.network().getNodeWithId ("add1")->getParameterFromName ("Value"));
    EXPECT_EQ ((double) probed[0]->getTreeWithValue()[GraphIds::Value], 0.5);
}

TEST (NetworkScriptObject, OneFacePerNetworkThatOutlivesItsNetworkSafely)
{
    // Held by pointer so that the network can be destroyed in the middle of the test.
    auto rig = std::make_unique<ScriptRig>();
    EXPECT_EQ (ScriptNetwork::getFace (rig->rig.network.get()), rig->face);
    EXPECT_EQ (rig->face->getValueText(), "net");
    EXPECT_EQ (rig->face->getDataTypeText(), "DspNetwork");
    EXPECT_EQ (rig->face->getObjectName(), juce::Identifier ("DspNetwork"));

    // The node face and the network face are both taken before the reset, so the references held
    // here are what keeps them alive afterwards.
    auto node = ScriptNetwork::toScriptValue (DspNetwork::toVar (rig->network().getNodeWithId ("add1")));
    auto face = rig->face;
    rig.reset();

    // The network is gone: lookups fail, nothing throws.
    EXPECT_TRUE (face->objectDeleted());
    EXPECT_TRUE (face->get ("add1").isVoid());
    EXPECT_FALSE (face->undo());
    // A node face without its node answers with neutral values, a count of 0 and an empty array,
    // so old script variables stay usable.
    EXPECT_EQ (static_cast<ScriptNode*> (node.getObject())->getNumParameters(), 0);
    EXPECT_TRUE (static_cast<ScriptNode*> (node.getObject())->getChildNodes (true).getArray()->isEmpty());
}

TEST (NetworkScriptObject, TimerClosesTheOpenUndoStep)
{
    ScriptRig r;
    r.network().setUseUndoManager (true);
    auto* um = r.network().getUndoManager();
    auto p = r.tree ("mul1").getChildWithName (GraphIds::Parameters).getChild (0);

    p.setProperty (GraphIds::Value, 0.1, um);
    p.setProperty (GraphIds::Value, 0.2, um);
    // Called directly, so the test does not depend on a running message loop or on the timer's
    // interval.
    r.face->timerCallback();
    p.setProperty (GraphIds::Value, 0.3, um);

    // Two steps: the first holds both early edits, the second the one after the tick.
    ASSERT_TRUE (um->undo());
    EXPECT_EQ ((double) p[GraphIds::Value], 0.2);
    ASSERT_TRUE (um->undo());
    // The second undo goes from 0.2 straight to the starting value 1.0. It does not stop at 0.1,
    // because both early edits belong to one step.
    EXPECT_EQ ((double) p[GraphIds::Value], 1.0);
}
