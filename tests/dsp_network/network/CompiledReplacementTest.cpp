/*
 * Checks how a network swaps its interpreted nodes for a compiled object kept in the project node
 * holder, and back. The fixture builds an empty root chain, gives it twenty macro parameters and
 * registers an object that halves the signal, so halved output shows that the object ran. Enabling
 * copies parameter values to the object, and disabling copies the cached ones back. Later tests
 * use an object that silences the signal, drive the switch through a host node's Frozen property
 * or setUseFrozenNode, and follow where modulation values come from.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/network/NetworkTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// Four more than the 16 values the holder caches, so indices 16 to 19 exercise the uncached range.
constexpr int numTestParameters = 20;

/** A compiled stand-in with twenty parameters that scales the signal by parameter 0. */
struct TwentyParameterNode
{
    static juce::Identifier getStaticId() { return "twenty"; }

    void prepare (PrepareSpecs ps) { ++numPrepares; prepared = ps; }
    void reset() { ++numResets; }

    void process (ProcessDataDyn& d)
    {
        const auto gain = (float) values[0].load();
        d.forEachChannel ([gain] (float* c, int n) { juce::FloatVectorOperations::multiply (c, gain, n); });
    }

    // P is fixed at compile time, so the callback needs just the object pointer and the value. obj
    // must be the TwentyParameterNode that addOne passed to setCallback.
    template <int P>
    static void set (void* obj, double v) { static_cast<TwentyParameterNode*> (obj)->values[(size_t) P] = v; }

    template <int... P>
    void addAll (ParameterDataList& list, std::integer_sequence<int, P...>)
    {
        (addOne<P> (list), ...);
    }

    template <int P>
    void addOne (ParameterDataList& list)
    {
        parameter::description d ("P" + juce::String (P));
        d.index = P;
        d.setCallback (this, &set<P>);
        list.add (d);
    }

    void createParameters (ParameterDataList& list) { addAll (list, std::make_integer_sequence<int, numTestParameters>()); }

    // Parameters arrive from the switching thread while another thread processes.
    std::array<std::atomic<double>, numTestParameters> values {};
    std::atomic<int> numPrepares { 0 }, numResets { 0 };
    PrepareSpecs prepared;
};

struct ReplacementRig : public NetworkRig
{
    // The base class builds the network first; the macros are then added to the live tree, and the
    // compiled object is registered last, once there are twenty parameters to match it.
    ReplacementRig() : NetworkRig (networkTree ("net", node ("container.chain", "net")))
    {
        auto* root = network->getRootNode();
        auto tree = root->getParameterTree();

        for (int i = 0; i < numTestParameters; ++i)
        {
            juce::ValueTree p (GraphIds::Parameter);
            p.setProperty (GraphIds::ID, "P" + juce::String (i), nullptr);
            // A different value for each index makes a swapped parameter visible: P3 is 3.5, P18
            // is 18.5. P0 is 0.5, which is the gain the compiled object applies.
            p.setProperty (GraphIds::Value, 0.5 + i, nullptr);
            tree.addChild (p, -1, nullptr); // the root container makes it a macro parameter
        }

        EXPECT_TRUE (network->getProjectNodeHolder().init ([] (OpaqueNode& o) { o.create<TwentyParameterNode>(); return true; }));
    }

    TwentyParameterNode& compiled()
    {
        return *static_cast<TwentyParameterNode*> (network->getProjectNodeHolder().getOpaqueNode().getObjectPtr());
    }
};
} // namespace

TEST (CompiledReplacement, SwitchingOnPreparesFirstAndCopiesTheInterpretedValues)
{
    ReplacementRig rig;
    rig.prepare (48000.0, 256, 2);
    auto& holder = rig.network->getProjectNodeHolder();

    holder.setEnabled (true);
    EXPECT_TRUE (holder.isEnabled());
    EXPECT_EQ (rig.compiled().prepared.blockSize, 256);
    EXPECT_GE (rig.compiled().numPrepares, 1);

    for (int i = 0; i < numTestParameters; ++i)
        EXPECT_DOUBLE_EQ (rig.compiled().values[(size_t) i].load(), 0.5 + i) << i;

    // Index 20 is one past the last parameter and reads as 0.
    EXPECT_EQ (holder.getParameter (20), 0.0f);
    EXPECT_EQ (holder.getParameter (3), 3.5f);

    auto b = rampBuffer (2, 256);
    auto copy = b;

    {
        mivo::test::RealtimeGuard guard;
        rig.network->process (b);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    EXPECT_EQ (b.getSample (0, 9), copy.getSample (0, 9) * 0.5f);
}

TEST (CompiledReplacement, SwitchingBackLeavesParametersAboveTheCacheAlone)
{
    ReplacementRig rig;
    rig.prepare();
    auto& holder = rig.network->getProjectNodeHolder();
    auto* root = rig.network->getRootNode();

    holder.setEnabled (true);
    holder.setParameter (2, 9.0f);
    holder.setParameter (18, 7.0f); // beyond the 16 cached values
    EXPECT_EQ (rig.compiled().values[18].load(), 7.0);

    // Disabling writes cached values back to the interpreted parameters. Index 2 is inside the
    // cache and becomes 9; index 18 is outside, so the 7 given to the compiled object is dropped.
    holder.setEnabled (false);
    EXPECT_DOUBLE_EQ (root->getParameterFromIndex (2)->getValue(), 9.0);
    // Not zeroed: the interpreted network keeps its own value.
    EXPECT_DOUBLE_EQ (root->getParameterFromIndex (18)->getValue(), 18.5);
    EXPECT_DOUBLE_EQ (root->getParameterFromIndex (19)->getValue(), 19.5);
}

TEST (CompiledReplacement, TheCompiledPathSkipsBlocksWhileAnotherThreadWrites)
{
    ReplacementRig rig;
    rig.prepare();
    rig.network->getProjectNodeHolder().setEnabled (true);

    auto writer = std::make_unique<WriterThread> (rig.holder.networkLock);

    auto b = rampBuffer (2, 64);
    auto copy = b;
    rig.network->process (b);
    // A skipped block passes its input through; it is neither halved nor silenced.
    EXPECT_EQ (b.getSample (1, 40), copy.getSample (1, 40));

    writer.reset();

    rig.network->process (b);
    EXPECT_EQ (b.getSample (1, 40), copy.getSample (1, 40) * 0.5f);
}

TEST (CompiledReplacement, TheSwitchWaitsForABlockInProgress)
{
    ReplacementRig rig;
    rig.prepare();

    // An audio thread keeps processing while the message thread switches back and forth: every
    // block runs entirely on one side, and the compiled side is prepared before it first runs.
    std::atomic<bool> stop { false };
    std::atomic<int> badBlocks { 0 };

    std::thread audio ([&]
    {
        while (! stop)
        {
            auto b = rampBuffer (2, 64);
            const float in = b.getSample (0, 50);
            rig.network->process (b);
            const float out = b.getSample (0, 50);

            // The empty interpreted chain gives out == in and the compiled object exactly half.
            // Running the object before its values were copied would apply the initial gain of 0
            // and be counted for a nonzero input.
            if (out != in && out != in * 0.5f)
                ++badBlocks;
        }
    });

    // Even i switches the object on and odd i off, so the loop ends with it off after i = 199. The
    // object itself stays registered, which is why its prepare count can still be read.
    for (int i = 0; i < 200; ++i)
        rig.network->setUseFrozenNode (i % 2 == 0);

    stop = true;
    audio.join();
    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_GE (rig.compiled().numPrepares, 1);
}

TEST (CompiledReplacement, NothingHappensWhenNotLoaded)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    auto& holder = rig.network->getProjectNodeHolder();
    // Returning false from the callback reports that no object was created, so the later
    // setEnabled has nothing to switch to.
    EXPECT_FALSE (holder.init ([] (OpaqueNode&) { return false; }));
    holder.setEnabled (true);
    EXPECT_FALSE (holder.isEnabled());
}

namespace
{
/** A compiled stand-in that silences its input and reports a modulation value of 0.75. */
struct SilencingNode
{
    // True tells the caller that v was written. 0.75 differs from the pending 0.5 used below, so
    // the two sources can be told apart.
    bool handleModulation (double& v)
    {
        v = 0.75;
        return true;
    }

    static juce::Identifier getStaticId() { return "silencer"; }

    void prepare (PrepareSpecs) {}
    void reset() {}
    void process (ProcessDataDyn& d) { d.forEachChannel ([] (float* c, int n) { juce::FloatVectorOperations::clear (c, n); }); }
    void createParameters (ParameterDataList&) {}
};

// Sends a single 1 through a mono block and returns that same sample: 1.25 when the interpreted
// add of 0.25 runs, 0 when the silencing object does.
float processOnes (DspNetwork& n)
{
    juce::AudioBuffer<float> b (1, 64);
    b.clear();
    b.setSample (0, 10, 1.0f);
    n.process (b);
    return b.getSample (0, 10);
}
} // namespace

TEST (DspNetworkFrozen, TheHostNodesFrozenPropertySwitchesTheEmbeddedNetworksReplacement)
{
    NetworkRig outer (networkTree ("outer", node ("container.chain", "outer", { node ("container.chain", "host"), node ("container.chain", "kept") })));
    NetworkRig inner (networkTree ("inner", node ("container.chain", "inner", { mathNode ("add", "shift", 0.25) })));
    inner.prepare (48000.0, 64, 1);

    auto* host = outer.network->getNodeWithId ("host");
    auto hostTree = host->getValueTree();

    // Without a compiled replacement there is nothing to freeze.
    host->setEmbeddedNetwork (inner.network.get());
    EXPECT_EQ (host->getEmbeddedNetwork(), inner.network.get());
    EXPECT_FALSE (hostTree.hasProperty (GraphIds::Frozen));
    EXPECT_EQ (processOnes (*inner.network), 1.25f);

    ASSERT_TRUE (inner.network->getProjectNodeHolder().init ([] (OpaqueNode& o) { o.create<SilencingNode>(); return true; }));

    // Binding again, now that a replacement is loaded, writes Frozen as true and switches it on.
    host->setEmbeddedNetwork (inner.network.get());
    EXPECT_TRUE ((bool) hostTree[GraphIds::Frozen]);
    EXPECT_TRUE (inner.network->getProjectNodeHolder().isEnabled());
    EXPECT_EQ (processOnes (*inner.network), 0.0f);

    hostTree.setProperty (GraphIds::Frozen, false, nullptr);
    EXPECT_FALSE (inner.network->getProjectNodeHolder().isEnabled());
    EXPECT_EQ (processOnes (*inner.network), 1.25f);

    hostTree.setProperty (GraphIds::Frozen, true, nullptr);
    EXPECT_EQ (processOnes (*inner.network), 0.0f);

    // A stored value is kept: a host saved unfrozen binds without switching the replacement on.
    auto* kept = outer.network->getNodeWithId ("kept");
    kept->getValueTree().setProperty (GraphIds::Frozen, false, nullptr);
    // The replacement is still on from the host's Frozen above, so the check that follows shows
    // the stored false being applied, not just left alone.
    kept->setEmbeddedNetwork (inner.network.get());
    EXPECT_FALSE ((bool) kept->getValueTree()[GraphIds::Frozen]);
    EXPECT_FALSE (inner.network->getProjectNodeHolder().isEnabled());

    // Once the embedded network is gone, the property changes nothing.
    inner.network = nullptr;
    // The host does not keep the network alive; releasing the rig's reference is enough to make
    // this null.
    EXPECT_EQ (host->getEmbeddedNetwork(), nullptr);
    hostTree.setProperty (GraphIds::Frozen, false, nullptr);
    EXPECT_FALSE ((bool) hostTree[GraphIds::Frozen]);
}

TEST (DspNetworkFrozen, ModulationComesFromTheReplacementWhileItRunsElseFromThePendingValueOnce)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    auto& n = *rig.network;
    rig.prepare (48000.0, 64, 1);

    double value = -1.0;
    EXPECT_FALSE (n.handleModulation (value));
    EXPECT_EQ (value, -1.0);

    n.setPendingModulationValue (0.5f);
    EXPECT_TRUE (n.handleModulation (value));
    EXPECT_EQ (value, 0.5);
    value = -1.0;
    EXPECT_FALSE (n.handleModulation (value));
    EXPECT_EQ (value, -1.0);

    ASSERT_TRUE (n.getProjectNodeHolder().init ([] (OpaqueNode& o) { o.create<SilencingNode>(); return true; }));
    n.setUseFrozenNode (true);
    // Set while the replacement runs, this value is not consumed by the call below, which answers
    // 0.75.
    n.setPendingModulationValue (0.5f);
    EXPECT_TRUE (n.handleModulation (value));
    EXPECT_EQ (value, 0.75);

    // Switched back, the value still pending is handed out.
    n.setUseFrozenNode (false);
    EXPECT_TRUE (n.handleModulation (value));
    EXPECT_EQ (value, 0.5);
}
