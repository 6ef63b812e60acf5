/*
 * Tests the smoothed parameter nodes, which turn jumps of a value into a glide and report each new
 * value as modulation. `SmoothedRig` sets sample rate and block size so that one processing call
 * is one step of the smoother. A test can then move the glide through the node with `step()`,
 * which shows what is reported, or directly at the smoother with `advance()`, which shows the
 * value of each step. The later tests cover the node's mode property, its scaling flags and
 * separate glides for polyphonic voices.
 */
#include "ControlNodeTestHelpers.h"
#include "common/RealtimeGuard.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/modulation/SmoothedParameterNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
/** A smoothed parameter node stepping at `controlRate` calls per second (one block per call). */
struct SmoothedRig : public NodeRig<control::smoothed_parameter<1>>
{
    explicit SmoothedRig(double controlRate = 1000.0, double timeMs = 100.0)
    {
        set("SmoothingTime", timeMs);
        // The smoother steps once per block, so its rate is the sample rate over the block size:
        // 1000 * 64 / 64 = 1000 steps per second, or 1 ms per step.
        prepare(controlRate * 64.0, 64, 1);
    }

    /** One processing call; the value reported after it, or NaN when nothing was reported. */
    double step()
    {
        block.processWith(node);
        double v = 0.0;
        // NaN marks "nothing reported", because any ordinary number, 0 included, can be a real
        // value. Test it with `std::isnan`, as NaN compares unequal even to itself.
        return node.handleModulation(v) ? v : std::nan("");
    }

    // Moves the smoother by one step without processing a block; it returns the value of that
    // step, whether or not it changed.
    float advance() { return obj().smoother.advance(); }

    Block block { 1, 64 };
};
} // namespace

// 100 ms at 1 ms per step are 100 steps of 0.01. Call i + 1 returns 0.01 * i, so call 100 gives
// 0.99.
TEST(SmoothedParameter, TheLinearRampGlidesInOneHundredStepsAndThenHoldsTheTarget)
{
    SmoothedRig rig(1000.0, 100.0);
    rig.set("Value", 1.0);

    // The first call still returns the old value; the target arrives with call 101.
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(rig.advance(), 0.01 * i, 1e-6) << "call " << i + 1;

    // Compared exactly: the ramp has to end on the target itself, not on a sum of rounded steps
    // close to it.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rig.advance(), 1.0f);
}

// Without at least one whole step there is nothing to glide over, so the first call already
// returns the target.
TEST(SmoothedParameter, TimesShorterThanOneStepOrUnpreparedRampsJump)
{
    {
        SmoothedRig rig(1000.0, 0.1); // round(0.1 / 1) = 0 steps
        rig.set("Value", 0.6);
        EXPECT_FLOAT_EQ(rig.advance(), 0.6f);
    }
    {
        NodeRig<control::smoothed_parameter<1>> unprepared; // no control rate yet
        unprepared.set("Value", 0.4);
        EXPECT_FLOAT_EQ(unprepared.obj().smoother.advance(), 0.4f);
    }
}

TEST(SmoothedParameter, EachNewValueIsReportedOnceAndAConstantValueNotAgain)
{
    SmoothedRig rig(1000.0, 10.0);
    double v = 0.0;
    EXPECT_TRUE(rig.node.handleModulation(v)); // reset reports the start value
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(rig.node.handleModulation(v));

    EXPECT_TRUE(std::isnan(rig.step())); // nothing changed
    rig.set("Value", 1.0);
    // The new target has started a glide, but this step still yields 0, which was reported before,
    // so nothing is sent.
    EXPECT_TRUE(std::isnan(rig.step())); // the first step returns the old value

    std::vector<double> reported;

    for (int i = 0; i < 20; ++i)
        if (auto r = rig.step(); ! std::isnan(r))
            reported.push_back(r);

    // 10 ms are ten steps: 0.1, 0.2 and so on up to 1.0. The other ten of the 20 calls repeat the
    // target and report nothing.
    ASSERT_EQ(reported.size(), 10u);
    EXPECT_NEAR(reported.front(), 0.1, 1e-6);
    EXPECT_EQ(reported.back(), 1.0);
}

// A low pass only approaches its target and would report tiny changes for a long time, so it jumps
// to the target once it is close enough.
TEST(SmoothedParameter, TheLowPassStopsWithinAThousandthAndThenReportsTheTarget)
{
    SmoothedRig rig(1000.0, 20.0);
    // The mode is chosen before the value is set, since a mode change during a glide would end it
    // at the target.
    rig.obj().smoother.modeChanged(smoothers::dynamic<1>::LowPass);
    rig.set("Value", 1.0);

    std::vector<double> reported;

    for (int i = 0; i < 2000; ++i)
        if (auto r = rig.step(); ! std::isnan(r))
            reported.push_back(r);

    // Secures the accesses below, which reach back to the element before the last.
    ASSERT_GE(reported.size(), 3u);
    EXPECT_EQ(reported.back(), 1.0);

    // Every value before the target glides upwards; the one before the jump is within 0.001.
    for (size_t i = 1; i < reported.size(); ++i)
        EXPECT_GT(reported[i], reported[i - 1]);

    EXPECT_GT(reported[reported.size() - 2], 0.999);
    // 20 ms stand for a cutoff of 1000 / 20 = 50 Hz, at 1000 steps per second. That makes `a`
    // about 0.73, so the first step covers about 0.27 of the way and the rest falls below 0.001
    // after some 22 steps.
    const auto a = std::exp(-2.0 * juce::MathConstants<double>::pi * (1000.0 / 20.0) / 1000.0);
    EXPECT_NEAR(reported.front(), 1.0 - a, 1e-5);
}

// The two smoothers keep no common glide state, so a switch halfway does not carry on the old
// glide but settles on the target.
TEST(SmoothedParameter, AModeChangeDuringAGlideJumpsToTheTarget)
{
    SmoothedRig rig(1000.0, 100.0);
    rig.set("Value", 1.0);

    for (int i = 0; i < 10; ++i)
        rig.advance();

    // The eleventh call returns about 0.1, which shows that the glide is still under way when the
    // mode changes.
    EXPECT_LT(rig.advance(), 0.2f);
    rig.obj().smoother.modeChanged(smoothers::dynamic<1>::LowPass);
    EXPECT_EQ(rig.advance(), 1.0f);

    // A mode index outside the list is the linear ramp.
    rig.obj().smoother.modeChanged(-1);
    EXPECT_EQ(rig.obj().smoother.getSelectedKind(), smoothers::dynamic<1>::Linear);
    EXPECT_EQ(rig.advance(), 1.0f);
}

// While disabled, the node takes new values but keeps its output. Enabling it goes straight to the
// latest value without a glide from the held one.
TEST(SmoothedParameter, DisablingHoldsTheOutputAndEnablingJumps)
{
    SmoothedRig rig(1000.0, 100.0);
    rig.set("Value", 1.0);

    for (int i = 0; i < 21; ++i)
        rig.advance();

    // The 22nd call, a value of about 0.21 in the middle of the glide, so holding can be told from
    // both the start and the target.
    const auto held = rig.advance();
    rig.set("Enabled", 0.0);
    rig.set("Value", 0.0);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rig.advance(), held);

    rig.set("Enabled", 1.0);
    EXPECT_EQ(rig.advance(), 0.0f);
}

// Each pass creates the scaled and the unscaled node in a single-voice and a polyphonic network,
// then changes "Mode" in the property tree and expects the smoother to follow at once.
TEST(SmoothedParameter, NodesFollowTheirModePropertyAndDeclareTheirScaling)
{
    for (bool poly : { false, true })
    {
        NetworkRig rig(networkTree("net", node("container.chain", "net")), poly);

        for (auto [path, scaled] : { std::pair { "control.smoothed_parameter", true }, std::pair { "control.smoothed_parameter_unscaled", false } })
        {
            auto* n = rig.network->create(path, scaled ? "s" : "u");
            ASSERT_NE(n, nullptr) << path;
            EXPECT_EQ(n->getNodeDescription(), "Smoothes an incoming modulation signal");
            EXPECT_EQ(n->isPolyphonic(), poly);

            auto* mod = dynamic_cast<InterpretedModNode*>(n);
            ASSERT_NE(mod, nullptr);
            EXPECT_EQ(mod->usesScaledModulation(), scaled);

            // The voice count is part of the type, so each kind of network needs its own cast.
            // Going through `void*` gives the branches a common type but adjusts no address:
            // `dynamic_base` has to lie at the start of the smoother.
            auto* base = static_cast<smoothers::dynamic_base*>(
                poly ? (void*) &static_cast<control::smoothed_parameter_pimpl<256, true>*>(mod->obj.getObjectPtr())->smoother
                     : (void*) &static_cast<control::smoothed_parameter_pimpl<1, true>*>(mod->obj.getObjectPtr())->smoother);

            EXPECT_EQ(base->getModeIndex(), 1); // "Linear Ramp" when the tree has no mode

            for (auto p : n->getPropertyTree())
                if (p[GraphIds::ID].toString() == "Mode")
                    p.setProperty(GraphIds::Value, "Low Pass", nullptr);

            EXPECT_EQ(base->getModeIndex(), 2);
        }
    }

    const auto id = control::smoothed_parameter_unscaled<1>::getStaticId();
    EXPECT_TRUE(NodeFlagRegistry::hasFlag(id, NodeFlagRegistry::Flags::UseUnnormalisedModulation));
    EXPECT_FALSE(NodeFlagRegistry::hasFlag(control::smoothed_parameter<1>::getStaticId(),
                                           NodeFlagRegistry::Flags::UseUnnormalisedModulation));
    EXPECT_TRUE(NodeFlagRegistry::hasFlag(id, NodeFlagRegistry::Flags::HasModeTemplateArgument));
}

// Sets a value from outside a voice and one from inside, then renders two voices in turn to show
// that each has its own target and position.
TEST(SmoothedParameter, PolyphonicVoicesGlideOnTheirOwnWithoutAllocating)
{
    snex::Types::PolyHandler handler(true);
    NodeRig<control::smoothed_parameter<256>> rig;
    rig.set("SmoothingTime", 10.0);
    // 64000 / 64 = 1000 steps per second, so the 10 ms set above make a glide of ten steps.
    rig.prepare(64000.0, 64, 1, &handler);

    // From outside a voice every voice gets the target; voice 3 then starts a new glide alone.
    rig.set("Value", 1.0);
    Block b(1, 64);

    {
        snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, 3);
        // Voice 3 hasn't moved yet and still stands at 0, so its new target is where it already
        // is.
        rig.set("Value", 0.0);
    }

    RealtimeGuard guard;

    float voice0 = 0.0f, voice3 = 0.0f;

    for (int i = 0; i < 5; ++i)
    {
        {
            snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, 0);
            b.processWith(rig.node);
            // Read inside the scope, because the last value is that of the current voice.
            voice0 = rig.obj().smoother.getLastValue();
        }
        {
            snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, 3);
            b.processWith(rig.node);
            voice3 = rig.obj().smoother.getLastValue();
        }
    }

    EXPECT_EQ(guard.report(), RealtimeReport {});
    // The first of the five calls returns the old 0, so the fifth is four steps of 0.1 into the
    // glide.
    EXPECT_NEAR(voice0, 0.4f, 1e-5f);
    EXPECT_NEAR(voice3, 0.0f, 1e-5f); // from 0 to 0: no glide
}
