/*
 * Builds small networks and checks who answers for their parameters: the root node, or a compiled
 * replacement for as long as that is enabled. The rig adds its parameters by editing the root's
 * live parameter tree, so the tests rely on the node following tree edits. The remaining tests run
 * blocks together with an event buffer and compare how monophonic and polyphonic networks take a
 * voice resetter. Each test owns its rig, so no state passes between them.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/network/NodeParameter.h"
#include "toolkit/events/MivoEventBuffer.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A network whose root chain has the parameters Gain and Mix, each with a run-time target. */
struct TwoParameterRig : public NetworkRig
{
    // The base class has built the network before this body runs, so the loop edits a live tree.
    // Both values start at 0.5, which lets a test tell an untouched parameter from one it has set.
    explicit TwoParameterRig (bool poly = false) : NetworkRig (networkTree ("net", node ("container.chain", "net")), poly)
    {
        auto* root = network->getRootNode();
        auto tree = root->getParameterTree();

        for (auto id : { "Gain", "Mix" })
        {
            juce::ValueTree p (GraphIds::Parameter);
            // Id and value are set before the child is added, so whatever reacts to the new child
            // sees a complete parameter.
            p.setProperty (GraphIds::ID, id, nullptr);
            p.setProperty (GraphIds::Value, 0.5, nullptr);
            tree.addChild (p, -1, nullptr); // the root container makes it a macro parameter
        }
    }
};

// Serves as an address to compare. Resets do nothing and no voice is ever reported active.
struct IdleResetter : public snex::Types::VoiceResetter
{
    void resetVoice (bool, int) override {}
    int getNumActiveVoices() const override { return 0; }
};

/** Halves its input; three parameters, so the handler that is current can be told apart. */
struct CompiledHalf
{
    static juce::Identifier getStaticId() { return "half"; }

    void prepare (PrepareSpecs) {}
    void reset() {}

    void process (ProcessDataDyn& d)
    {
        d.forEachChannel ([] (float* c, int n) { juce::FloatVectorOperations::multiply (c, 0.5f, n); });
    }

    // Drops its value, so one instance can serve all three parameters below.
    template <int P>
    static void set (void*, double) {}

    void createParameters (ParameterDataList& list)
    {
        // Gain and Mix keep the indexes 0 and 1 they have in TwoParameterRig. Pan at index 2
        // exists only here, so a count of 3 identifies this handler.
        for (int i = 0; i < 3; ++i)
        {
            parameter::description d (i == 0 ? juce::String ("Gain") : i == 1 ? juce::String ("Mix") : juce::String ("Pan"));
            d.index = i;
            d.setCallback (this, &set<0>);
            list.add (d);
        }
    }
};
} // namespace

TEST (NetworkParameterHandler, AnswersWithTheRootNodesParameters)
{
    TwoParameterRig rig;
    auto* handler = rig.network->getCurrentParameterHandler();
    ASSERT_NE (handler, nullptr);

    EXPECT_EQ (handler->getNumParameters(), 2);
    EXPECT_EQ (handler->getParameterId (1), juce::Identifier ("Mix"));
    EXPECT_EQ (handler->getParameterIndexForIdentifier ("Mix"), 1);
    EXPECT_EQ (handler->getParameterIndexForIdentifier ("Pan"), -1);

    // 0.25 and 0.5 are exact in float, so plain equality is enough here.
    handler->setParameter (1, 0.25f);
    EXPECT_EQ (handler->getParameter (1), 0.25f);
    EXPECT_EQ (handler->getParameter (0), 0.5f);

    // Out of range, negative included: get answers 0, set changes nothing.
    EXPECT_EQ (handler->getParameter (2), 0.0f);
    EXPECT_EQ (handler->getParameter (-1), 0.0f);
    // 0.9 matches neither stored value, so a write that landed on a clamped index would show up in
    // the two checks below.
    handler->setParameter (2, 0.9f);
    handler->setParameter (-1, 0.9f);
    EXPECT_EQ (handler->getParameter (0), 0.5f);
    EXPECT_EQ (handler->getParameter (1), 0.25f);

    // The set goes to the target, not through the tree.
    EXPECT_DOUBLE_EQ ((double) rig.network->getRootNode()->getParameterFromIndex (1)->getTreeWithValue()[GraphIds::Value], 0.5);
}

TEST (NetworkParameterHandler, TheCompiledReplacementAnswersWhileItRuns)
{
    TwoParameterRig rig;
    rig.prepare();
    auto& holder = rig.network->getProjectNodeHolder();
    ASSERT_TRUE (holder.init ([] (OpaqueNode& o) { o.create<CompiledHalf>(); return true; }));

    // Kept so that the last check can show that disabling the holder brings back the same object,
    // not just an equal one.
    auto* interpreted = rig.network->getCurrentParameterHandler();
    EXPECT_EQ (interpreted->getNumParameters(), 2);

    holder.setEnabled (true);
    auto* compiled = rig.network->getCurrentParameterHandler();
    EXPECT_EQ (compiled, &holder);
    EXPECT_EQ (compiled->getNumParameters(), 3);
    EXPECT_EQ (compiled->getParameterId (2), juce::Identifier ("Pan"));
    EXPECT_EQ (compiled->getParameterIndexForIdentifier ("Mix"), 1);
    EXPECT_EQ (compiled->getParameterIndexForIdentifier ("Width"), -1);
    EXPECT_EQ (compiled->getParameterId (3), juce::Identifier());

    holder.setEnabled (false);
    EXPECT_EQ (rig.network->getCurrentParameterHandler(), interpreted);
}

TEST (DspNetworkEvents, ProcessWithEventsRunsTheNetworkAndMarksTheBufferAsSignal)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "mul", 0.5) })));
    rig.prepare (48000.0, 64, 2);

    mivo::MivoEventBuffer events;
    auto b = rampBuffer (2, 64);
    // Processing works in place on b, so the input is kept here for the comparison.
    const auto copy = b;

    {
        mivo::test::RealtimeGuard guard;
        rig.network->processWithEvents (b, events);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    for (int i = 0; i < 64; i += 9)
        EXPECT_EQ (b.getSample (1, i), copy.getSample (1, i) * 0.5f) << i;

    // clear() also sets JUCE's flag that marks the buffer as silent. The flag must be set before
    // processing, or the final check would pass without proving anything.
    juce::AudioBuffer<float> cleared (2, 64);
    cleared.clear();
    ASSERT_TRUE (cleared.hasBeenCleared());
    rig.network->processWithEvents (cleared, events);
    EXPECT_FALSE (cleared.hasBeenCleared());
}

TEST (DspNetworkEvents, AVoiceResetterReachesOnlyPolyphonicNetworks)
{
    // Declared before the rigs and so destroyed after them, because the polyphonic network keeps
    // its address.
    IdleResetter resetter;

    TwoParameterRig mono (false);
    mono.network->setVoiceResetter (&resetter);
    EXPECT_EQ (mono.network->getPolyHandler().getVoiceResetter(), nullptr);

    TwoParameterRig poly (true);
    poly.network->setVoiceResetter (&resetter);
    EXPECT_EQ (poly.network->getPolyHandler().getVoiceResetter(), &resetter);

    poly.network->setVoiceResetter (nullptr);
    EXPECT_EQ (poly.network->getPolyHandler().getVoiceResetter(), nullptr);
}
