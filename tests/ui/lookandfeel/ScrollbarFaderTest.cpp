/*
 * Moves scroll bars synchronously and calls the fader's timer callback by hand, so that hold, fade
 * and final alpha can be checked tick by tick without waiting; one test lets the message loop run
 * in real time instead. A move sets the bars to full alpha and starts the hold, and each tick
 * after that lowers them until the timer stops. Most tests declare the bars before the fader, so
 * the fader goes first; two tests vary these lifetimes on purpose. The drawing tests need no fader
 * object: they paint with its look and feel into images and read pixels back.
 */
#include "ui/lookandfeel/ScrollbarFader.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using mivo::ScrollbarFader;

struct Bars
{
    Bars()
    {
        // A range of 10 inside 0 to 100 leaves room to move. A scroll bar notifies its listeners
        // only if its range really changes, so the starts used later must differ from 0.
        for (auto* b : { &a, &b })
        {
            b->setRangeLimits(0.0, 100.0);
            b->setCurrentRange(0.0, 10.0);
        }
    }

    juce::ScrollBar a { true }, b { false };
};

TEST(ScrollbarFader, AddingGivesTheLookAndListensOnce)
{
    Bars bars;
    ScrollbarFader fader;
    fader.addScrollBar(bars.a);
    // The same bar again, through the other method: a bar that is already known must be accepted a
    // second time.
    fader.addScrollBarToAnimate(bars.a);
    fader.addScrollBar(bars.b);

    EXPECT_EQ(&bars.a.getLookAndFeel(), &fader.getLookAndFeel());
    EXPECT_EQ(&bars.b.getLookAndFeel(), &fader.getLookAndFeel());

    // Lowered by hand first, otherwise the return to full alpha after the move could not be seen.
    bars.a.setAlpha(0.5f);
    bars.b.setAlpha(0.5f);
    bars.a.setCurrentRangeStart(20.0, juce::sendNotificationSync);

    // Moving one bar shows every bar and starts the 500 ms hold.
    EXPECT_FLOAT_EQ(bars.a.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(bars.b.getAlpha(), 1.0f);
    EXPECT_TRUE(fader.isTimerRunning());
    EXPECT_EQ(fader.getTimerInterval(), 500);
    EXPECT_FALSE(fader.isFading());
}

// The expected count follows from the step: 1.0 - 18 * 0.05 = 0.1. The first tick ends the 500 ms
// hold and already takes one step, to 0.95, and the eighteenth reaches 0.1 and stops the timer.
TEST(ScrollbarFader, FadesInStepsAndStopsAtATenthOnTheEighteenthTick)
{
    Bars bars;
    ScrollbarFader fader;
    fader.addScrollBar(bars.a);
    fader.addScrollBar(bars.b);
    bars.a.setCurrentRangeStart(30.0, juce::sendNotificationSync);

    int ticks = 0;
    float previous = 1.0f;

    // The limit of 100 ends the loop even if the timer never stops; the exact count is checked
    // afterwards.
    while (fader.isTimerRunning() && ticks < 100)
    {
        // Called directly: the message loop does not run in this test, so no real timer tick can
        // come in between and change the count.
        fader.timerCallback();
        ++ticks;

        if (fader.isTimerRunning())
        {
            EXPECT_TRUE(fader.isFading());
            EXPECT_EQ(fader.getTimerInterval(), 30);
            // A component keeps its alpha in 8 bits, so a value read back can be off by up to one
            // step of 1/255.
            EXPECT_NEAR(bars.a.getAlpha(), previous - 0.05f, 1.0f / 255.0f);
        }

        EXPECT_FLOAT_EQ(bars.a.getAlpha(), bars.b.getAlpha());
        previous = bars.a.getAlpha();
    }

    EXPECT_EQ(ticks, 18);
    EXPECT_NEAR(bars.a.getAlpha(), 0.1f, 1.0f / 255.0f);
    EXPECT_FALSE(fader.isFading());

    // A move during the fade shows the bars again and restarts the hold.
    bars.b.setCurrentRangeStart(5.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(bars.a.getAlpha(), 1.0f);
    EXPECT_EQ(fader.getTimerInterval(), 500);
}

TEST(ScrollbarFader, RealTimeHoldAndFade)
{
    Bars bars;
    ScrollbarFader fader;
    fader.addScrollBar(bars.a);

    // Moved every 100 ms, the bar never starts to fade.
    for (int i = 0; i < 8; ++i)
    {
        const auto moved = juce::Time::getMillisecondCounterHiRes();
        bars.a.setCurrentRangeStart(i * 2.0, juce::sendNotificationSync);
        mivo::test::pumpMessages(100);

        // A loaded machine may stall the loop past the hold time; only judge timely rounds.
        if (juce::Time::getMillisecondCounterHiRes() - moved < 450.0)
            EXPECT_FLOAT_EQ(bars.a.getAlpha(), 1.0f) << i;
    }

    // Taken before the move, so the measured time includes the whole hold.
    const auto lastMove = juce::Time::getMillisecondCounterHiRes();
    bars.a.setCurrentRangeStart(40.0, juce::sendNotificationSync);

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return bars.a.getAlpha() < 1.0f; }, 3000));
    const auto fadeStart = juce::Time::getMillisecondCounterHiRes();
    // JUCE's timer thread may fire a fresh timer somewhat early after being idle, so the bound
    // only separates "held" from "faded at once"; the tick-driven tests check the exact counts.
    EXPECT_GE(fadeStart - lastMove, 250.0);

    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! fader.isTimerRunning(); }, 5000));
    const auto fadeEnd = juce::Time::getMillisecondCounterHiRes();
    EXPECT_NEAR(bars.a.getAlpha(), 0.1f, 1.0f / 255.0f);
    // 17 more ticks of 30 ms: about half a second (timers may run late, never early).
    EXPECT_GE(fadeEnd - fadeStart, 17 * 30 * 0.5);
}

TEST(ScrollbarFader, BarsOutlivingTheFaderGetTheirLookBack)
{
    // Declared outside the inner block, so the bars are still alive when the fader is destroyed
    // and has to let go of them.
    Bars bars;
    {
        ScrollbarFader fader;
        fader.addScrollBar(bars.a);
    }

    EXPECT_EQ(&bars.a.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    bars.a.setAlpha(0.5f);
    bars.a.setCurrentRangeStart(50.0, juce::sendNotificationSync); // no listener left
    EXPECT_NEAR(bars.a.getAlpha(), 0.5f, 1.0f / 255.0f);
}

TEST(ScrollbarFader, DeadBarsAreSkipped)
{
    ScrollbarFader fader;
    juce::ScrollBar survivor(true);
    {
        // This bar is added first and dies first, so a move of the survivor and a timer tick both
        // have to get past its entry.
        juce::ScrollBar first(true);
        fader.addScrollBar(first);
        fader.addScrollBar(survivor);
    }

    survivor.setRangeLimits(0.0, 100.0);
    survivor.setCurrentRange(10.0, 10.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(survivor.getAlpha(), 1.0f);
    fader.timerCallback();
    EXPECT_NEAR(survivor.getAlpha(), 0.95f, 1.0f / 255.0f);
}

// Paints one bar into a transparent image. A vertical bar covers 20 of the 40 columns, so drawing
// outside the bar's own area would show as well.
juce::Image paintBar(bool vertical, int thumbStart, int thumbSize, bool over, bool down)
{
    ScrollbarFader::Laf laf;
    juce::ScrollBar bar(vertical);
    juce::Image image(juce::Image::ARGB, 40, 100, true);
    juce::Graphics g(image);
    laf.drawScrollbar(g, bar, 0, 0, vertical ? 20 : 100, vertical ? 100 : 20, vertical, thumbStart, thumbSize,
                      over, down);
    return image;
}

TEST(ScrollbarFader, ThumbIsWhiteWithStateAlphaAndShrunkByFour)
{
    struct Case
    {
        bool over, down;
        int expectedAlpha;
    };

    // The alphas are 0.3, 0.4 and 0.5 of 255, for an idle, a hovered and a pressed thumb.
    for (auto c : { Case { false, false, 77 }, Case { true, false, 102 }, Case { true, true, 128 } })
    {
        auto image = paintBar(true, 10, 60, c.over, c.down);
        const auto centre = image.getPixelAt(10, 40);
        EXPECT_NEAR(centre.getAlpha(), c.expectedAlpha, 2);
        EXPECT_NEAR(centre.getRed(), 255, 3); // unpremultiplied

        // The track is transparent; the thumb spans (4, 14) to (16, 66).
        EXPECT_EQ(image.getPixelAt(1, 40).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(10, 12).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(10, 68).getAlpha(), 0);
        EXPECT_GT(image.getPixelAt(10, 20).getAlpha(), 0);
    }

    // A start of 150 lies beyond the 100-pixel track and is held at 100, with the size unchanged.
    // In the horizontal case the bar's own offset is added: 5 + 30 = 35.
    EXPECT_EQ(ScrollbarFader::Laf::getThumbArea(0, 0, 20, 100, true, 150, 10), juce::Rectangle<int>(0, 100, 20, 10));
    EXPECT_EQ(ScrollbarFader::Laf::getThumbArea(5, 0, 100, 20, false, 30, 10), juce::Rectangle<int>(35, 0, 10, 20));
}

TEST(ScrollbarFader, ThumbSmallerThanEightPixelsIsNotDrawn)
{
    // Shrinking by 4 at both ends would leave 7 - 8 = -1 pixels. Both flags are set, which gives
    // the strongest thumb alpha, so an empty image can't be mistaken for a faint one.
    auto image = paintBar(true, 10, 7, true, true);

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
}

TEST(ScrollbarFader, ResizerBarAlphaFollowsMouseAndDrag)
{
    struct Case
    {
        bool over, dragging;
        int expectedAlpha;
    };

    // Mouse over and dragging each give 0.3 of 255, about 77, and together 0.6, which is 153.
    for (auto c : { Case { false, false, 0 }, Case { true, false, 77 }, Case { false, true, 77 },
                    Case { true, true, 153 } })
    {
        ScrollbarFader::Laf laf;
        juce::Image image(juce::Image::ARGB, 10, 60, true);
        juce::Graphics g(image);
        laf.drawStretchableLayoutResizerBar(g, 10, 60, true, c.over, c.dragging);

        const auto p = image.getPixelAt(5, 30);
        EXPECT_NEAR(p.getAlpha(), c.expectedAlpha, 2);

        if (c.expectedAlpha > 0)
        {
            // Read back unpremultiplied: off by the rounding of the stored premultiplied values.
            EXPECT_NEAR(p.getRed(), 0x90, 3);
            EXPECT_NEAR(p.getGreen(), 0xFF, 3);
            EXPECT_NEAR(p.getBlue(), 0xB1, 3);
        }

        EXPECT_EQ(image.getPixelAt(0, 30).getAlpha(), 0); // the 1-pixel margin
    }
}
} // namespace
