// The level meter: decibel styles fall by 3 dB per call, linear styles repaint on change only,
// and the bars it paints follow the levels.

#include "ui/widgets/VuMeter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mivo;

TEST(VuMeterWidget, StereoStylesFallByThreeDecibelsPerCallDownToMinusOneHundred)
{
    for (int style : { VuMeter::stereoHorizontal, VuMeter::stereoVertical })
    {
        VuMeter m(0.0f, 0.0f, style);
        m.setPeak(1.0, 0.5);
        EXPECT_FLOAT_EQ(m.getLeftPeak(), 0.0f) << style;
        EXPECT_NEAR(m.getRightPeak(), 20.0f * std::log10(0.5f), 1e-4f) << style;

        m.setPeak(0.0, 0.0);
        EXPECT_FLOAT_EQ(m.getLeftPeak(), -3.0f) << style;
        m.setPeak(0.5, 0.0); // -6.02 dB stays below the lowered -6 dB
        EXPECT_FLOAT_EQ(m.getLeftPeak(), -6.0f) << style;
        m.setPeak(0.9, 0.0); // -0.92 dB replaces the lowered level
        EXPECT_NEAR(m.getLeftPeak(), 20.0f * std::log10(0.9f), 1e-4f) << style;

        for (int i = 0; i < 40; ++i)
            m.setPeak(0.0, -1.0);
        EXPECT_FLOAT_EQ(m.getLeftPeak(), VuMeter::minDecibels) << style;
        EXPECT_FLOAT_EQ(m.getRightPeak(), VuMeter::minDecibels) << style;

        m.setLinearMode(true);
        m.setPeak(0.25, 2.0);
        EXPECT_FLOAT_EQ(m.getLeftPeak(), -75.0f) << style;
        EXPECT_FLOAT_EQ(m.getRightPeak(), 0.0f) << style;
    }
}

TEST(VuMeterWidget, MonoStylesStoreTheLeftValueAndRepaintOnlyOnChange)
{
    for (int style : { VuMeter::monoHorizontal, VuMeter::monoVertical })
    {
        VuMeter m(0.0f, 0.0f, style);
        m.setPeak(0.5);
        m.setPeak(0.5);
        EXPECT_EQ(m.getNumRepaintRequests(), 1) << style;
        m.setPeak(-0.3);
        EXPECT_FLOAT_EQ(m.getLeftPeak(), 0.0f) << style;
        EXPECT_EQ(m.getNumRepaintRequests(), 2) << style;
    }

    VuMeter m(0.0f, 0.0f, VuMeter::monoHorizontal);
    m.setType(VuMeter::stereoVertical);
    EXPECT_FLOAT_EQ(m.getLeftPeak(), VuMeter::minDecibels) << "switching to decibels resets the levels";
}

TEST(VuMeterWidget, TheBarsFollowTheLevels)
{
    const auto lit = [](const juce::Image& img, int x, int y) { return img.getPixelAt(x, y).getBrightness() > 0.2f; };
    const auto led = juce::Colour(0xff90bbb8);

    // A horizontal mono bar half across, from the left or, flipped, from the right.
    for (bool flipped : { false, true })
    {
        VuMeter m(0.0f, 0.0f, VuMeter::monoHorizontal);
        m.setColour(VuMeter::ledColour, led);
        m.setFlipped(flipped);
        m.setSize(104, 20);
        m.setPeak(0.5);
        const auto img = m.createComponentSnapshot(m.getLocalBounds(), true, 1.0f);
        EXPECT_EQ(lit(img, 20, 3), ! flipped) << flipped;
        EXPECT_EQ(lit(img, 84, 3), flipped) << flipped;
    }

    // Stereo columns: the left full, the right at -50 dB (half way).
    VuMeter m(0.0f, 0.0f, VuMeter::stereoVertical);
    m.setColour(VuMeter::ledColour, led);
    m.setSize(40, 104);
    m.setPeak(1.0, std::pow(10.0, -50.0 / 20.0));
    const auto img = m.createComponentSnapshot(m.getLocalBounds(), true, 1.0f);
    int leftLines = 0, rightLines = 0;
    for (int y = 0; y < 104; ++y)
    {
        leftLines += lit(img, 10, y) ? 1 : 0;
        rightLines += lit(img, 30, y) ? 1 : 0;
    }
    EXPECT_GT(leftLines, 28);
    EXPECT_NEAR(rightLines, leftLines / 2, 3);
}
