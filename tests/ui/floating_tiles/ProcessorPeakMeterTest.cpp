/*
 * Checks that a peak meter takes its orientation from its shape and its levels from a module's
 * output values. The test writes linear levels into the module, the meter's timer picks them up
 * while messages are pumped, and the expectations compare decibels. The module may disappear
 * before the meter does.
 */
#include "modules/ModuleTestHelpers.h"
#include "common/TestHelpers.h"
#include "ui/floating_tiles/panels/ProcessorPeakMeter.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mivo::test
{
namespace
{
/** A gain whose output levels the test sets, as a rendered block would. */
struct LevelGain : public TestGain
{
    using TestGain::TestGain;

    // Linear gains, not decibels. No audio is rendered, so the values stay until the next call.
    void setLevels(float left, float right)
    {
        currentValues.outL = left;
        currentValues.outR = right;
    }
};

struct PeakMeterRig
{
    PeakMeterRig()
    {
        gain = new LevelGain(&mc, "Gain");
        mc.root.chains.fxChain.getHandler()->add(gain, nullptr);
    }

    // 0.5 gives about -6.02 dB, 0.25 about -12.04 dB and 1.0 exactly 0. Zero would give minus
    // infinity, so silence is compared with the meter's floor instead.
    static float decibels(float gain) { return 20.0f * std::log10(gain); }

    ModuleTestController mc;
    LevelGain* gain = nullptr;
    WidgetWindow window { 400, 300 };
};

TEST(ProcessorPeakMeter, TheShapeChoosesTheStereoTypeAndStartsAtTheFloor)
{
    PeakMeterRig rig;
    ProcessorPeakMeter meter(rig.gain);

    // Wider than tall means horizontal; the square 50 x 50 case counts as vertical. One meter
    // passes through the three shapes, so the type has to change with the bounds.
    const struct
    {
        juce::Rectangle<int> bounds;
        int type;
    } cases[] = { { { 0, 0, 200, 20 }, VuMeter::stereoHorizontal }, { { 0, 0, 20, 200 }, VuMeter::stereoVertical },
                  { { 0, 0, 50, 50 }, VuMeter::stereoVertical } };

    for (const auto& c : cases)
    {
        rig.window.add(meter, c.bounds);
        EXPECT_EQ(meter.getMeter().getType(), c.type) << c.bounds.toString();
        EXPECT_EQ(meter.getMeter().getBounds(), meter.getLocalBounds());
        EXPECT_EQ(meter.getMeter().getLeftPeak(), VuMeter::minDecibels);
        EXPECT_EQ(meter.getMeter().getRightPeak(), VuMeter::minDecibels);
    }
}

TEST(ProcessorPeakMeter, TheTimerShowsTheOutputLevelsAndTheyFallWhenTheSignalStops)
{
    PeakMeterRig rig;
    ProcessorPeakMeter meter(rig.gain);
    rig.window.add(meter, { 10, 10, 200, 20 });
    EXPECT_TRUE(meter.isTimerRunning());
    EXPECT_EQ(meter.getTimerInterval(), ProcessorPeakMeter::refreshIntervalMilliseconds);

    auto& vu = meter.getMeter();
    rig.gain->setLevels(0.5f, 0.25f);
    // The meter changes only in its timer callback, which needs the message loop to run.
    ASSERT_TRUE(pumpUntil([&] { return std::abs(vu.getLeftPeak() - PeakMeterRig::decibels(0.5f)) < 0.01f; }, 2000));
    EXPECT_NEAR(vu.getRightPeak(), PeakMeterRig::decibels(0.25f), 0.01f);

    // Silence: 3 dB less per refresh down to the floor.
    rig.gain->setLevels(0.0f, 0.0f);
    // From -6.02 dB at 3 dB per refresh, the second step reaches -12.02 and passes the limit of
    // -11.02.
    ASSERT_TRUE(pumpUntil([&] { return vu.getLeftPeak() < PeakMeterRig::decibels(0.5f) - 5.0f; }, 2000));
    EXPECT_TRUE(pumpUntil([&] { return vu.getLeftPeak() == VuMeter::minDecibels && vu.getRightPeak() == VuMeter::minDecibels; }, 5000));
}

TEST(ProcessorPeakMeter, ADeletedModuleLeavesTheMeterWhereItWas)
{
    PeakMeterRig rig;
    auto meter = std::make_unique<ProcessorPeakMeter>(rig.gain);
    rig.window.add(*meter, { 10, 10, 200, 20 });
    rig.gain->setLevels(1.0f, 1.0f);
    ASSERT_TRUE(pumpUntil([&] { return meter->getMeter().getLeftPeak() == 0.0f; }, 2000));

    rig.mc.root.chains.fxChain.getHandler()->remove(rig.gain);
    rig.gain = nullptr;
    // Gives the timer time to fire without its module. The peaks must stay at 0 dB instead of
    // falling as they do in silence.
    pumpMessages(200);
    EXPECT_EQ(meter->getMeter().getLeftPeak(), 0.0f);
    EXPECT_EQ(meter->getMeter().getRightPeak(), 0.0f);
    meter = nullptr;
}
} // namespace
} // namespace mivo::test
