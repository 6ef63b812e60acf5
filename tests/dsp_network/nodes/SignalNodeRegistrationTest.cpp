/*
 * Builds small networks from value trees and checks that the listed signal nodes can be created,
 * describe themselves as expected and render finite audio in both mono and polyphonic networks.
 * The table drives the main test: its two flags decide whether a node must report itself as
 * polyphonic and whether a polyphonic network must refuse it. Errors are read from the network's
 * exception handler, which the tests consult only after prepare. The last test sets parameters
 * through the network's nodes and follows an impulse through two nodes in series.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/network/NetworkTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
// Expected behaviour of one node path. With both flags false, as for jdsp.jdelay, the node still
// runs in a polyphonic network but must not report itself as polyphonic.
struct Entry
{
    const char* path;
    const char* description;
    bool polyInstance;  // a 256-voice instance exists
    bool monoOnly;      // the polyphonic network gets the placeholder that refuses to prepare
};

// Descriptions are compared exactly, so an empty one here means the node must return an empty
// text.
const std::vector<Entry> signalNodes {
    { "filters.svf", "A filter node", true, false },
    { "filters.svf_eq", "A filter node", true, false },
    { "filters.biquad", "A filter node", true, false },
    { "filters.one_pole", "A filter node", true, false },
    { "filters.ring_mod", "A filter node", true, false },
    { "filters.allpass", "A filter node", true, false },
    { "filters.ladder", "A filter node", true, false },
    { "filters.moog", "A filter node", true, false },
    { "filters.linkwitzriley", "A filter node", true, false },
    { "fx.reverb", "The default JUCE reverb implementation", false, true },
    { "fx.haas", "A Haas effect (simulate stereo position using delay)", true, false },
    { "fx.phase_delay", "A phase delay for comb filtering", true, false },
    { "fx.sampleandhold", "A sample and hold effect node", true, false },
    { "fx.bitcrush", "A bitcrusher effect node", true, false },
    { "core.fix_delay", "a non-interpolating delay line", false, false },
    { "core.oscillator", "A tone generator with multiple waveforms", true, false },
    { "jdsp.jdelay", "", false, false },
    { "jdsp.jchorus", "", false, false },
    { "jdsp.jlinkwitzriley", "", false, false },
    { "jdsp.jcompressor", "", false, true },
    { "dynamics.comp", "A compressor with the ducking amount as modulation signal", false, true },
    { "dynamics.gate", "A gate effect with the ducking amount as modulation signal", false, true },
    { "dynamics.limiter", "A limiter with the ducking amount as modulation signal", false, true },
};

// Takes the part after the first dot and appends 1: "fx.haas" gives "haas1". The refusal message
// contains this id, so the test builds its expected text from it.
juce::String nodeId(const juce::String& path) { return path.fromFirstOccurrenceOf(".", false, false) + "1"; }
} // namespace

TEST(SignalNodeRegistration, EveryNodeIsCreatedInMonoAndPolyNetworksAndRuns)
{
    for (bool poly : { false, true })
    {
        for (const auto& e : signalNodes)
        {
            // Names the node and network kind in a failure message, since all the table rows share
            // the same assertions.
            SCOPED_TRACE(juce::String(e.path) + (poly ? " poly" : " mono"));
            const auto id = nodeId(e.path);
            // Each combination gets its own network, so an error left by one node cannot show up
            // in the check of the next.
            NetworkRig rig(networkTree("net", node("container.chain", "net", { node(e.path, id) })), poly);
            auto* n = rig.network->getNodeWithId(id);
            // Has to stop the test, because n is dereferenced below; the creation error tells why
            // the node is null.
            ASSERT_NE(n, nullptr) << rig.network->getLastCreationError();

            rig.prepare(44100.0, 512, 2);
            const bool refused = poly && e.monoOnly;

            if (refused)
            {
                // A refused node still exists in the network: creation succeeds with a
                // placeholder, and the error appears once the network is prepared.
                EXPECT_EQ(n->getNodeDescription(), "(not available in a poly network)");
                EXPECT_EQ(rig.network->getExceptionHandler().getErrorMessage(n), id + " - Can't use this node in a polyphonic network");
                // The placeholder is not processed, and its description differs from the one in
                // the table.
                continue;
            }

            EXPECT_EQ(n->getNodeDescription(), e.description);
            EXPECT_EQ(n->isPolyphonic(), poly && e.polyInstance);
            EXPECT_TRUE(rig.network->getExceptionHandler().isEmpty()) << rig.network->getExceptionHandler().getErrorMessage(nullptr);

            // Allocated before the guard starts, so that only the processing is measured.
            auto b = rampBuffer(2, 512);
            mivo::test::RealtimeGuard guard;
            rig.network->process(b);
            EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});

            // The nodes do very different things to the ramp, so only NaN and infinity are ruled
            // out here.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE(std::isfinite(b.getSample(c, i)));
        }
    }
}

TEST(SignalNodeRegistration, FaultyOrUnavailableCoreNodesReportWhenPrepared)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net", { node("core.faust", "f1") })));
    rig.prepare();
    EXPECT_FALSE(rig.network->getExceptionHandler().isEmpty());

    // "fm" exists in the single-voice list only, with its per-voice state.
    NetworkRig fm(networkTree("net", node("container.chain", "net", { node("core.fm", "fm1") })), true);
    auto* n = fm.network->getNodeWithId("fm1");
    ASSERT_NE(n, nullptr);
    // The node's own description shows that the polyphonic network got the real node and not the
    // placeholder text.
    EXPECT_EQ(n->getNodeDescription(), "A FM oscillator that uses the signal input as FM source");
}

TEST(SignalNodeRegistration, NetworkParametersReachTheNodes)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net", { node("fx.haas", "h"), node("core.fix_delay", "d") })));
    rig.prepare(44100.0, 512, 2);
    rig.network->getNodeWithId("h")->getParameterFromName("Position")->setValueSync(-1.0);
    rig.network->getNodeWithId("d")->getParameterFromName("FadeTime")->setValueSync(0.0);
    // With no delay here, the offset between the channels can only come from the haas node before
    // it in the chain.
    rig.network->getNodeWithId("d")->getParameterFromName("DelayTime")->setValueSync(0.0);

    juce::AudioBuffer<float> b(2, 1024);
    b.clear();
    b.setSample(0, 0, 1.0f);
    b.setSample(1, 0, 1.0f);
    // 1024 samples are twice the prepared block size, and the delayed impulse falls in the second
    // half.
    rig.network->process(b);

    EXPECT_EQ(b.getSample(0, 0), 1.0f);
    // At position -1 the left channel stays in place and the right one comes 20 ms late: 0.02 *
    // 44100 = 882 samples.
    EXPECT_EQ(b.getSample(1, 882), 1.0f);
    EXPECT_EQ(b.getSample(1, 0), 0.0f);
}
