/*
 * Checks the smoothing node's response to a step, its restart value and the ramp state it keeps
 * for a changed default. Blocks and single frames share one smoothing state, so a frame sent after
 * a block continues from the block's last value. The tests use this to look at the state right
 * after a reset or a note-on.
 */
#include "dsp_network/nodes/core/SmootherNode.h"
#include "ControlNodeTestHelpers.h"

#include <cmath>

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

TEST(SmootherNodes, TheFirstOutputOfAStepIsOneMinusThePole)
{
    NodeRig<core::smoother<1>> rig;
    rig.prepare(44100.0, 64, 2);

    Block b(2, 64, 1.0f);
    RealtimeGuard guard;
    b.processWith(rig.node);
    EXPECT_EQ(guard.report(), RealtimeReport {});

    // The smoother starts at 0, so the first output for an input of 1 is 1 - pole. At 10 Hz that
    // is 1 - exp(-0.0014248) = 0.0014237, which the next check repeats as a plain number.
    const auto expected = 1.0 - std::exp(-2.0 * juce::MathConstants<double>::pi * 10.0 / 44100.0);
    EXPECT_NEAR(b.at(0, 0), expected, 1e-6);
    EXPECT_NEAR(b.at(0, 0), 0.0014237, 1e-6);
    EXPECT_GT(b.at(0, 63), b.at(0, 0));

    // The right channel passes unsmoothed.
    EXPECT_EQ(b.at(1, 0), 1.0f);

    // Frames smooth their first sample only.
    float frame[2] = { 1.0f, 1.0f };
    rig.node.processFrame(frame, 2);
    // The frame continues rising from the block's last sample.
    EXPECT_GT(frame[0], b.at(0, 63));
    EXPECT_EQ(frame[1], 1.0f);
}

TEST(SmootherNodes, ZeroTimePassesAndResetAndNoteOnRestartFromTheDefault)
{
    NodeRig<core::smoother<1>> rig;
    rig.set("SmoothingTime", 0.0);
    rig.prepare(44100.0, 16, 1);
    Block b(1, 16, 0.7f);
    b.processWith(rig.node);
    EXPECT_EQ(b.at(0, 0), 0.7f);

    rig.set("SmoothingTime", 100.0);
    rig.set("DefaultValue", 0.5);
    rig.node.reset();
    // The input equals the default, so the output is 0.5 only if the smoother restarted there.
    float frame[1] = { 0.5f };
    rig.node.processFrame(frame, 1);
    EXPECT_FLOAT_EQ(frame[0], 0.5f);

    // Pulls the state up towards 1 first, so that the note-on has something to undo.
    Block up(1, 256, 1.0f);
    up.processWith(rig.node);
    auto on = mivo::MivoEvent(mivo::MivoEvent::Type::NoteOn, 60, 100);
    rig.node.handleMivoEvent(on);
    frame[0] = 0.5f;
    rig.node.processFrame(frame, 1);
    EXPECT_FLOAT_EQ(frame[0], 0.5f);
}

TEST(SmootherNodes, ADefaultValueBeforeAnyRateIsKnownJumpsInsteadOfDividingByZero)
{
    NodeRig<core::smoother<1>> rig;
    rig.set("SmoothingTime", 100.0);
    rig.set("DefaultValue", 0.25); // no sample rate yet: a ramp would have 0 steps

    const auto& s = rig.obj().states.get();
    EXPECT_FALSE(s.ramping);
    EXPECT_EQ(s.rampValue, 0.25f);
    EXPECT_TRUE(std::isfinite(s.rampStep));

    // A time far shorter than a sample at a known rate jumps as well.
    rig.prepare(44100.0, 16, 1);
    // 0.001 / 1000 * 44100 = 0.044 steps, which rounds to 0.
    rig.set("SmoothingTime", 0.001);
    rig.set("DefaultValue", 0.75);
    EXPECT_FALSE(rig.obj().states.get().ramping);
    EXPECT_EQ(rig.obj().states.get().rampValue, 0.75f);

    // With a real time the voice ramps over round(t / 1000 * sr) steps.
    rig.set("SmoothingTime", 10.0);
    rig.set("DefaultValue", 0.0);
    EXPECT_TRUE(rig.obj().states.get().ramping);
    // 10 / 1000 * 44100 = 441 steps, leading from the current 0.75 down to 0.
    EXPECT_EQ(rig.obj().states.get().rampStepsLeft, 441);
    EXPECT_FLOAT_EQ(rig.obj().states.get().rampStep, -0.75f / 441.0f);

    Block b(1, 16, 0.75f);
    b.processWith(rig.node);

    // A step divided by zero earlier would reach the output as NaN or infinity.
    for (auto v : b.data)
        EXPECT_TRUE(std::isfinite(v));
}
