/*
 * Tests a list of outputs that sends values to the parameters of other nodes. The source node's
 * NumParameters property sets the number of SwitchTarget trees, each of these holds the
 * connections of one output, and the list rebuilds its outputs from them. The last value sent to
 * an output is recorded, so a rebuilt or late connected output can pass it on. The list has to be
 * initialised with its source node before values are sent, and sending has to work while another
 * thread changes the count.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/holder/HolderTestHelpers.h"
#include "dsp_network/network/NodeProperty.h"

#include <gtest/gtest.h>

#include <thread>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// The network holds the source and two math.add nodes, "a" and "b", as targets. A test calls
// init() itself, after any checks or changes it needs on the source.
struct ListRig
{
    explicit ListRig (juce::ValueTree sourceTree = node ("container.chain", "source"))
        : rig (networkTree ("net", node ("container.chain", "net",
                                         { sourceTree, mathNode ("add", "a", 0.0), mathNode ("add", "b", 0.0) })))
    {
        rig.network->setUseUndoManager (true);
        source = rig.network->getNodeWithId ("source");
    }

    void init() { list.initialise (source); }

    juce::ValueTree switchTargets() const { return source->getValueTree().getChildWithName (ConnectionIds::SwitchTargets); }
    Parameter* value (const juce::String& id) const { return rig.network->getNodeWithId (id)->getParameterFromName ("Value"); }

    // Sets the count the way an edit of the node property would, so the list has to react to the
    // tree. Passing the undo manager makes the change part of the current transaction.
    void setNumParameters (int n)
    {
        auto props = source->getPropertyTree();
        props.getChildWithProperty (GraphIds::ID, "NumParameters").setProperty (GraphIds::Value, n, rig.network->getUndoManager());
    }

    // The output must exist already, so setNumParameters has to come first with a count above the
    // index. The connection itself is added without the undo manager.
    void connectOutput (int output, const juce::String& nodeId)
    {
        auto list = switchTargets().getChild (output).getChildWithName (ConnectionIds::Connections);
        list.addChild (connection (nodeId, "Value"), -1, nullptr);
    }

    NetworkRig rig;
    NodeBase* source = nullptr;
    // Declared last so that it is destroyed first, while the network and the source node still
    // exist.
    parameter::dynamic_list list;
};
} // namespace

TEST (DynamicList, NumParametersCreatesSwitchTargetsAndOutputs)
{
    ListRig r;
    r.init();

    EXPECT_TRUE (r.switchTargets().isValid());
    EXPECT_EQ (r.switchTargets().getNumChildren(), 0);
    EXPECT_EQ (r.list.countOutputs(), 0);

    r.setNumParameters (3);
    ASSERT_EQ (r.switchTargets().getNumChildren(), 3);
    EXPECT_EQ (r.list.countOutputs(), 3);

    for (auto st : r.switchTargets())
    {
        EXPECT_EQ (st.getType(), ConnectionIds::SwitchTarget);
        // A new output gets an empty Connections child at once, which connectOutput depends on.
        EXPECT_TRUE (st.getChildWithName (ConnectionIds::Connections).isValid());
        EXPECT_EQ (st.getChildWithName (ConnectionIds::Connections).getNumChildren(), 0);
    }
}

TEST (DynamicList, EachOutputDrivesItsTargetsAndLoweringTheCountCanBeUndone)
{
    ListRig r;
    r.init();
    r.setNumParameters (3);
    r.connectOutput (0, "a");
    r.connectOutput (2, "b");

    r.list.call<0> (0.25);
    r.list.call<2> (0.75);
    EXPECT_DOUBLE_EQ (r.value ("a")->getValue(), 0.25);
    EXPECT_DOUBLE_EQ (r.value ("b")->getValue(), 0.75);

    // Separates the lowering from the raise to 3 above, so one undo returns from 1 output to 3 and
    // not to 0.
    r.rig.network->getUndoManager()->beginNewTransaction();
    r.setNumParameters (1);
    EXPECT_EQ (r.switchTargets().getNumChildren(), 1);
    EXPECT_EQ (r.list.countOutputs(), 1);
    // Removing output 2 also has to release its target, or "b" would stay marked as automated with
    // nothing driving it.
    EXPECT_FALSE ((bool) r.value ("b")->getTreeWithValue()[ConnectionIds::Automated]);

    r.rig.network->getUndoManager()->undo();
    ASSERT_EQ (r.switchTargets().getNumChildren(), 3);
    EXPECT_EQ (r.list.countOutputs(), 3);
    // The connection returns along with the removed output tree, although adding it was not an
    // undoable step.
    EXPECT_EQ (r.switchTargets().getChild (2).getChildWithName (ConnectionIds::Connections).getNumChildren(), 1);

    // The rebuilt output hands its target the value last sent to it.
    EXPECT_DOUBLE_EQ (r.value ("b")->getValue(), 0.75);
    r.list.call<2> (0.5);
    EXPECT_DOUBLE_EQ (r.value ("b")->getValue(), 0.5);
}

TEST (DynamicList, ValuesForMissingOutputsAreOnlyRecordedAndNeverWrittenPastTheEnd)
{
    ListRig r;
    r.init();
    r.setNumParameters (2);

    // Output 1 exists but has no target, and its value is recorded all the same.
    r.list.call (1, 0.4);
    EXPECT_DOUBLE_EQ (r.list.getLastValue (1), 0.4);

    // Past the outputs and past the recorded size: nothing is stored, nothing breaks.
    r.list.call (5, 0.9);
    EXPECT_DOUBLE_EQ (r.list.getLastValue (5), 0.0);
    // Indices beyond maxOutputs and below zero must be ignored too, before they are used to reach
    // into the record.
    r.list.call (parameter::dynamic_list::maxOutputs + 3, 1.0);
    r.list.call (-1, 1.0);

    // Raising the count sizes the record on this thread; the value then sticks.
    r.setNumParameters (6);
    r.list.call (5, 0.9);
    EXPECT_DOUBLE_EQ (r.list.getLastValue (5), 0.9);

    // A negative count removes every output.
    r.setNumParameters (-1);
    EXPECT_EQ (r.switchTargets().getNumChildren(), 0);
    EXPECT_EQ (r.list.countOutputs(), 0);
}

TEST (DynamicList, AnOldModulationTargetsListIsDropped)
{
    // The source starts with a ModulationTargets list, which initialise() has to remove, as
    // outputs are described by SwitchTargets here.
    auto t = sourceNode ("container.chain", "source", { connection ("a", "Value") });
    ListRig r (t);
    r.init();
    EXPECT_FALSE (r.source->getValueTree().getChildWithName (ConnectionIds::ModulationTargets).isValid());
}

TEST (DynamicList, OutputsWhoseTargetsComeLaterConnectAfterThePostInitCallbacks)
{
    // The output list names "late", which is created after the source.
    auto sourceTree = node ("container.chain", "source");
    // Builds by hand what a saved network contains: SwitchTargets, one SwitchTarget, its
    // Connections, and a connection to a node that does not exist yet.
    juce::ValueTree st (ConnectionIds::SwitchTargets);
    juce::ValueTree one (ConnectionIds::SwitchTarget);
    juce::ValueTree list (ConnectionIds::Connections);
    list.addChild (connection ("late", "Value"), -1, nullptr);
    one.addChild (list, -1, nullptr);
    st.addChild (one, -1, nullptr);
    sourceTree.addChild (st, -1, nullptr);

    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { sourceTree })));
    parameter::dynamic_list l;
    l.initialise (rig.network->getNodeWithId ("source"));
    EXPECT_EQ (l.countOutputs(), 1);

    // Nothing can receive this value yet. It is kept as the last value of output 0 and reaches
    // "late" once the post-init callbacks connect it.
    l.call<0> (0.3);
    auto lateNode = rig.network->createAndAdd ("math.add", "late", "net");
    ASSERT_NE (lateNode.getObject(), nullptr);

    rig.network->runPostInitFunctions();
    EXPECT_DOUBLE_EQ (rig.network->getNodeWithId ("late")->getParameterFromName ("Value")->getValue(), 0.3);
}

TEST (DynamicList, SendingNeverAllocatesAndARebuildNeverPullsTheListFromUnderTheAudioThread)
{
    ListRig r;
    r.init();
    r.setNumParameters (4);
    r.connectOutput (0, "a");
    r.connectOutput (1, "b");

    {
        // Raising the count and connecting are done before the guard starts, so it watches the
        // sends alone.
        mivo::test::RealtimeGuard guard;

        for (int i = 0; i < 4; ++i)
            r.list.call (i, 0.1 * i);

        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };

    std::thread audio ([&]
    {
        while (! stop)
        {
            // Sends to indices 0 to 7 while at most 6 outputs exist, so each pass also hits
            // missing outputs during a rebuild.
            for (int i = 0; i < 8; ++i)
                r.list.call (i, 0.5);

            ++calls;
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        // The count runs through 1 to 6 again and again, so the list both grows and shrinks under
        // the sending thread. The explicit rebuild adds one that does not depend on a changed
        // count.
        r.setNumParameters (1 + i % 6);
        r.list.rebuildOutputs();
    }

    // The flag has to be set before join(), since the thread loops until it sees it.
    stop = true;
    audio.join();
    EXPECT_GT (calls.load(), 0);
}
