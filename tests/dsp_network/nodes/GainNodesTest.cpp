/*
 * Checks the gain and panner nodes by running small blocks and frames through them and comparing
 * samples with hand-computed levels. Most gain tests start from a shared helper that leaves a
 * short fade-in pending, so each output sample shows how far the ramp has moved. Further tests
 * read the ramp state directly, for the step count and for the separation of voices. The last test
 * creates both nodes by their factory path in a mono and a poly network.
 */
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/core/GainNode.h"
#include "dsp_network/nodes/core/PannerNode.h"
#include "ControlNodeTestHelpers.h"

#include <cmath>

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
/** A gain node whose ramp has 4 steps at 4 kHz (1 ms smoothing) and is at 0. */
template <int NV>
void prepareFourStepRamp(NodeRig<core::gain_impl<NV>>& rig, int numChannels, snex::Types::PolyHandler* h = nullptr)
{
    rig.set("Smoothing", 1.0);
    rig.set("ResetValue", -100.0);
    rig.set("Gain", -100.0);
    rig.prepare(4000.0, 16, numChannels, h);
    // Set after prepare, so the change is still pending as a ramp: from gain 0 to 0 dB (gain 1) in
    // 4 steps of 0.25.
    rig.set("Gain", 0.0);
}
} // namespace

TEST(GainNodes, ARampOfFourStepsMultipliesByQuartersInBlocksAndFrames)
{
    // Sample i gets min(i / 4, 1). The first sample still has the old gain 0, and the target is
    // reached at index 4.
    const std::vector<float> expected { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f };

    {
        NodeRig<core::gain_impl<1>> rig;
        prepareFourStepRamp(rig, 2);
        Block b(2, 7, 1.0f);

        // Starts after the rig and the block are built, so the report covers just the processing
        // call.
        RealtimeGuard guard;
        b.processWith(rig.node);
        EXPECT_EQ(guard.report(), RealtimeReport {});

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 7; ++i)
                EXPECT_FLOAT_EQ(b.at(c, i), expected[(size_t) i]) << c << " " << i;
    }

    {
        NodeRig<core::gain_impl<1>> rig;
        // A new rig is needed because the block above has used up its ramp.
        prepareFourStepRamp(rig, 2);

        RealtimeGuard guard;

        for (int i = 0; i < 7; ++i)
        {
            // Opposite signs show that both channels of a frame get the same gain and that the
            // ramp moves one step per frame, not per channel.
            float frame[2] = { 1.0f, -1.0f };
            rig.node.processFrame(frame, 2);
            EXPECT_FLOAT_EQ(frame[0], expected[(size_t) i]);
            EXPECT_FLOAT_EQ(frame[1], -expected[(size_t) i]);
        }

        EXPECT_EQ(guard.report(), RealtimeReport {});
    }
}

TEST(GainNodes, ABlockWithMoreThanTwoChannelsRampsToo)
{
    // A wide block must not pass at full level while the gain still fades in.
    NodeRig<core::gain_impl<1>> rig;
    prepareFourStepRamp(rig, 4);
    Block b(4, 6, 1.0f);
    b.processWith(rig.node);

    for (int c = 0; c < 4; ++c)
    {
        // Indices 0, 2 and 5 are the start (0 / 4), the middle (2 / 4) and a point after the end
        // of the ramp.
        EXPECT_FLOAT_EQ(b.at(c, 0), 0.0f);
        EXPECT_FLOAT_EQ(b.at(c, 2), 0.5f);
        EXPECT_FLOAT_EQ(b.at(c, 5), 1.0f);
    }

    // The ramp advanced once for the block, not once per channel.
    Block next(4, 1, 1.0f);
    next.processWith(rig.node);
    EXPECT_FLOAT_EQ(next.at(3, 0), 1.0f);
}

TEST(GainNodes, SmoothingStepsFollowTheRateAndZeroMakesChangesImmediate)
{
    NodeRig<core::gain_impl<1>> rig;
    rig.prepare(44100.0, 512, 2);
    rig.set("Smoothing", 10.0);
    // 10 ms at 44100 Hz: 44100 * 0.01 = 441 steps.
    EXPECT_EQ(rig.obj().ramps.get().steps, 441);

    rig.set("Smoothing", 0.0);
    rig.set("Gain", -6.0);
    Block b(2, 4, 1.0f);
    b.processWith(rig.node);
    // With no smoothing the first sample is already at the target, 10^(-6 / 20), about 0.501.
    EXPECT_NEAR(b.at(0, 0), std::pow(10.0, -6.0 / 20.0), 1e-6);

    rig.set("Gain", -100.0);
    Block silent(2, 4, 1.0f);
    silent.processWith(rig.node);
    // An exact comparison: -100 dB must give true silence, not the 0.00001 that the decibel
    // formula yields.
    EXPECT_EQ(silent.at(1, 3), 0.0f);
}

TEST(GainNodes, APolyphonicGainRampsOnlyTheRenderingVoice)
{
    snex::Types::PolyHandler handler(true);
    NodeRig<core::gain_impl<256>> rig;
    // The helper sets Gain outside any voice scope, so the ramp is started in the voices checked
    // below, not in a single one.
    prepareFourStepRamp(rig, 1, &handler);

    {
        snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, 3);
        Block b(1, 2, 1.0f);
        b.processWith(rig.node);
        EXPECT_FLOAT_EQ(b.at(0, 1), 0.25f);
    }

    // Two samples used two of voice 3's four steps. Voice 4 was not rendered and keeps all of its
    // steps.
    EXPECT_EQ(rig.obj().ramps.getVoice(3).stepsLeft, 2);
    EXPECT_EQ(rig.obj().ramps.getVoice(4).stepsLeft, 4);
}

TEST(GainNodes, ThePannerBalancesAStereoBlockAndLeavesOtherWidthsAlone)
{
    NodeRig<jdsp::jpanner<1>> rig;
    rig.prepare(48000.0, 64, 2);
    rig.set("Pan", 1.0);
    rig.obj().reset(); // skip the 50 ms glide

    Block b(2, 64, 1.0f);
    RealtimeGuard guard;
    b.processWith(rig.node);
    EXPECT_EQ(guard.report(), RealtimeReport {});

    // Balanced rule: the side panned to keeps unity, the other side is silent.
    EXPECT_NEAR(b.at(0, 63), 0.0f, 1e-6f);
    EXPECT_NEAR(b.at(1, 63), 1.0f, 1e-6f);

    // Pan is still fully to one side here, yet a single channel must come out unchanged.
    Block mono(1, 8, 0.5f);
    mono.processWith(rig.node);
    EXPECT_EQ(mono.at(0, 7), 0.5f);

    EXPECT_EQ(rig.node.getParameterList()[1].defaultValue, 1.0f);
    EXPECT_EQ(rig.node.getParameterList()[1].valueNames[6], "Sqrt4p5dB");
}

TEST(GainNodes, TheFactoriesCreateGainAndPannerInMonoAndPolyNetworks)
{
    for (bool poly : { false, true })
    {
        NetworkRig rig(networkTree("net", node("container.chain", "net")), poly);
        auto* g = rig.network->create("core.gain", "g");
        auto* p = rig.network->create("jdsp.jpanner", "p");
        // Stops the test here on a failed creation, since the pointers are dereferenced next.
        ASSERT_NE(g, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(g->isPolyphonic(), poly);
        EXPECT_EQ(p->isPolyphonic(), poly);
        EXPECT_EQ(g->getNodeDescription(), "A gain module with decibel range and parameter smoothing");
    }
}
