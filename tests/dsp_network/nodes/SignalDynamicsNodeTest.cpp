/*
 * Runs the compressor, limiter and gate nodes on constant signals and impulses, then compares
 * settled levels, delays or whole channels with expected numbers. A rig owns the node, sets its
 * parameters by name, prepares it and processes the buffer in place, so each expectation reads the
 * same buffer that went in. Sample values are linear and thresholds are in dB.
 */
#include "SignalNodeRig.h"
#include "common/RealtimeGuard.h"
#include "dsp_network/nodes/dynamics/DynamicsNodes.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
std::vector<std::vector<float>> constant(int channels, int length, float value)
{
    return std::vector<std::vector<float>>((size_t) channels, std::vector<float>((size_t) length, value));
}

double toDb(double g) { return 20.0 * std::log10(g); }
} // namespace

TEST(SignalDynamicsNodes, CompressorSettlesAtNineDecibelsForRatioFourTwelveOver)
{
    for (bool frames : { false, true })
    {
        auto rig = SignalNodeRig::make<dynamics::comp>();
        rig.set("Threshhold", -24.0);
        rig.set("Ratio", 4.0);
        rig.set("Attack", 1.0);
        rig.set("Release", 10.0);
        rig.prepare(44100.0, 2);

        const float level = (float) std::pow(10.0, -12.0 / 20.0); // 12 dB over the threshold
        auto d = constant(2, 44100, level);
        rig.run(d, frames);
        // 12 dB over at ratio 4 leaves 12 / 4 = 3 dB over, so the gain is -9 dB. The last sample
        // of a full second is read, long after the 1 ms attack.
        EXPECT_NEAR(toDb(d[0].back() / level), -9.0, 0.01);
        EXPECT_EQ(d[1].back(), d[0].back());

        double mod = 0.0;
        EXPECT_TRUE(rig.node->handleModulation(mod));
        // The modulation value is one minus the gain: -9 dB is a gain of about 0.355, which gives
        // about 0.645.
        EXPECT_NEAR(mod, 1.0 - std::pow(10.0, -9.0 / 20.0), 1.0e-3);
        EXPECT_FALSE(rig.node->handleModulation(mod)) << "sent once per change";
    }
}

TEST(SignalDynamicsNodes, LimiterDelaysByItsHold)
{
    auto rig = SignalNodeRig::make<dynamics::limiter>();
    rig.prepare(44100.0, 2);
    rig.set("Attack", 1.0);
    rig.set("Threshhold", -6.0);

    auto d = impulse(2, 256);
    // 0.1 is -20 dB, under the -6 dB threshold, so only the delay matters here. The attack of 1 ms
    // is 44.1 samples, which becomes 44.
    d[0][0] = d[1][0] = 0.1f;
    rig.processBlocks(d);
    EXPECT_EQ(firstNonZero(d[0]), 44);
    EXPECT_EQ(rig.object<dynamics::limiter>().obj.getLatencySamples(), 44u);

    // At its lowest threshold the limiter is silent, never NaN.
    rig.set("Threshhold", -100.0);
    rig.reset();
    auto z = constant(2, 512, 0.0f);
    // Delayed by 44 samples, this would come out at index 47, inside the 512 samples checked
    // below.
    z[0][3] = 0.5f;
    rig.processBlocks(z);

    for (float s : z[0])
        ASSERT_EQ(s, 0.0f);
}

TEST(SignalDynamicsNodes, SidechainKeysByMagnitudeAndLeavesTheKeyChannel)
{
    auto rig = SignalNodeRig::make<dynamics::gate>();
    rig.set("Threshhold", -20.0);
    rig.set("Attack", 0.0);
    rig.set("Release", 0.0);
    // 2 selects "Sidechain": the right channel is the key, the left one the signal.
    rig.set("Sidechain", 2.0);
    rig.prepare(44100.0, 2);

    // A negative key above the threshold opens the gate as a positive one would.
    auto open = constant(2, 1000, 0.5f);

    for (auto& s : open[1])
        s = -0.5f;

    rig.processBlocks(open);
    EXPECT_NEAR(open[0].back(), 0.5f, 1.0e-4f);
    EXPECT_EQ(open[1], std::vector<float>(1000, -0.5f));

    // A silent key closes it; the key channel is still never written.
    auto closed = constant(2, 1000, 0.5f);

    for (auto& s : closed[1])
        s = 0.0f;

    rig.processBlocks(closed);
    EXPECT_NEAR(closed[0].back(), 0.0f, 1.0e-4f);
    EXPECT_EQ(closed[1], std::vector<float>(1000, 0.0f));

    // A compressor in "Sidechain" mode with a silent right channel leaves the left alone.
    auto comp = SignalNodeRig::make<dynamics::comp>();
    comp.set("Threshhold", -20.0);
    comp.set("Ratio", 8.0);
    comp.set("Sidechain", 2.0);
    comp.prepare(44100.0, 2);
    auto d = constant(2, 1000, 0.5f);

    for (auto& s : d[1])
        s = 0.0f;

    comp.processBlocks(d);
    // Keyed by its own level, the left channel would lose about 12 dB, as 0.5 is 14 dB over the
    // threshold. Exact equality asks for a gain of exactly 1.
    EXPECT_EQ(d[0], std::vector<float>(1000, 0.5f));
}

TEST(SignalDynamicsNodes, ChannelLayoutsFollowTheSidechainMode)
{
    auto rig = SignalNodeRig::make<dynamics::comp>();
    rig.set("Threshhold", -40.0);
    rig.set("Ratio", 10.0);
    rig.set("Attack", 0.0);
    rig.prepare(44100.0, 4);

    // Four channels, "Original": 0 and 1 compressed, 2 and 3 pass.
    rig.set("Sidechain", 1.0);
    auto four = constant(4, 2000, 0.5f);
    rig.processBlocks(four);
    // 0.5 is about 34 dB over the threshold and a tenth of that remains, so the output settles
    // near -36.6 dB, or 0.015.
    EXPECT_LT(four[0].back(), 0.1f);
    EXPECT_LT(four[1].back(), 0.1f);
    EXPECT_EQ(four[2].back(), 0.5f);
    EXPECT_EQ(four[3].back(), 0.5f);

    // Three channels pass unchanged.
    auto three = constant(3, 64, 0.5f);
    rig.processBlocks(three);
    EXPECT_EQ(three, constant(3, 64, 0.5f));

    // "Ratio" does nothing on a gate.
    auto gate = SignalNodeRig::make<dynamics::gate>();
    gate.set("Ratio", 32.0);
    gate.set("Threshhold", -100.0);
    gate.prepare(44100.0, 1);
    // The attack keeps its default here, so a full second gives the gate time to open.
    auto g = constant(1, 44100, 0.25f);
    gate.processBlocks(g);
    EXPECT_NEAR(g[0].back(), 0.25f, 1.0e-4f);
}

TEST(SignalDynamicsNodes, ParametersKeepTheirStoredSpellings)
{
    auto rig = SignalNodeRig::make<dynamics::limiter>();
    const auto& list = rig.node->getParameterList();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0].getId(), "Threshhold");
    EXPECT_NEAR(list[0].skew, 5.42227f, 1.0e-3f);
    EXPECT_NEAR(list[1].skew, 0.431f, 1.0e-3f);
    EXPECT_NEAR(list[3].skew, 0.297f, 1.0e-3f);
    // A name's position is the parameter's value: 1 is "Original" and 2 is "Sidechain" in the
    // tests above.
    EXPECT_EQ(list[4].valueNames, juce::StringArray({ "Disabled", "Original", "Sidechain" }));
    EXPECT_EQ(rig.node->description, "A limiter with the ducking amount as modulation signal");
}
