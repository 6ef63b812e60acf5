// The tooltip bar inside a real window that is a modal base window, polled by hand after mouse
// moves sent through the window's peer.

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/widgets/TooltipBar.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

using namespace mivo;
using mivo::test::pumpMessages;
using mivo::test::pumpUntil;

// Outside the anonymous namespace: the fixture holds them and derives into a unity batch.
struct TipComponent : public juce::Component,
                      public juce::SettableTooltipClient
{
};

/** A top-level window that can host quasi-modal components, with a bar and three components. */
struct ModalRoot : public juce::Component,
                   public ModalBaseWindow
{
    ModalRoot()
    {
        a.setTooltip("Gain of the first slot");
        b.setTooltip("Release time");
        for (auto* c : { (juce::Component*) &a, (juce::Component*) &b, (juce::Component*) &empty, &plain })
            addAndMakeVisible(c);

        addAndMakeVisible(bar);
        a.setBounds(0, 0, 100, 50);
        b.setBounds(100, 0, 100, 50);
        empty.setBounds(200, 0, 100, 50);
        plain.setBounds(300, 0, 100, 50);
        bar.setBounds(0, 100, 400, 24);
    }

    TipComponent a, b, empty;
    juce::Component plain;
    TooltipBar bar;
};

class TooltipWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MIVO_SKIP_WITHOUT_DISPLAY();
        root.setBounds(60, 60, 400, 200);
        root.addToDesktop(0);
        root.setVisible(true);
        pumpUntil([this] { return root.isShowing(); }, 2000);
        // The timer is left alone: the tests poll by hand.
        root.bar.stopTimer();
    }

    void TearDown() override { root.removeFromDesktop(); }

    void moveTo(juce::Point<float> p)
    {
        time += 20;
        root.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, {},
                                         juce::MouseInputSource::defaultPressure,
                                         juce::MouseInputSource::defaultOrientation, time);
    }

    /** Polls until the text is gone; the number of polls it took. */
    int pollsUntilEmpty(int& pollsWithFullAlpha)
    {
        pollsWithFullAlpha = 0;

        for (int n = 1; n < 200; ++n)
        {
            root.bar.timerCallback();

            if (root.bar.getAlpha() >= 1.0f)
                ++pollsWithFullAlpha;

            if (root.bar.getCurrentText().isEmpty())
                return n;
        }

        return -1;
    }

    ModalRoot root;
    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST_F(TooltipWindow, PollsEvery30MsWithItsColours)
{
    TooltipBar bar;
    EXPECT_EQ(bar.getTimerInterval(), 30);
    EXPECT_EQ(bar.findColour(TooltipBar::backgroundColour).getARGB(), 0xff383838u);
    EXPECT_EQ(bar.findColour(TooltipBar::iconColour).getARGB(), 0x33ffffffu);
    EXPECT_EQ(bar.findColour(TooltipBar::textColour).getARGB(), 0xccffffffu);
    EXPECT_EQ(bar.getFont().getHeight(), 14.0f);
    EXPECT_EQ(bar.getFont().getTypefaceName(), BuiltInTypefaces::sansBold->getName());
}

TEST_F(TooltipWindow, ANewTextShowsAtOnce)
{
    moveTo({ 50, 25 });
    root.bar.timerCallback();
    EXPECT_EQ(root.bar.getCurrentText(), "Gain of the first slot");
    EXPECT_EQ(root.bar.getAlpha(), 3.0f);

    moveTo({ 150, 25 });
    root.bar.timerCallback();
    EXPECT_EQ(root.bar.getCurrentText(), "Release time");
    EXPECT_FALSE(root.bar.isFadingOut());
}

TEST_F(TooltipWindow, TheTextIsHeldAndThenFadesOut)
{
    for (auto p : { juce::Point<float>(250, 25), juce::Point<float>(350, 25) })
    {
        moveTo({ 50, 25 });
        root.bar.timerCallback();
        ASSERT_EQ(root.bar.getCurrentText(), "Gain of the first slot");

        // An empty tooltip and a component without one both fade.
        moveTo(p);
        int held = 0;
        const auto polls = pollsUntilEmpty(held);

        // At 30 ms a poll: about 600 ms held, then about 300 ms of fading.
        EXPECT_NEAR(held * 30, 600, 40) << p.toString();
        EXPECT_NEAR((polls - held) * 30, 300, 40) << p.toString();
        EXPECT_EQ(root.bar.getAlpha(), 0.0f);
        EXPECT_FALSE(root.bar.isFadingOut());
    }
}

TEST_F(TooltipWindow, TheWindowItselfChangesNothing)
{
    moveTo({ 50, 25 });
    root.bar.timerCallback();
    moveTo({ 200, 150 });

    for (int i = 0; i < 40; ++i)
        root.bar.timerCallback();

    EXPECT_EQ(root.bar.getCurrentText(), "Gain of the first slot");
    EXPECT_FALSE(root.bar.isFadingOut());
}

TEST_F(TooltipWindow, ANewTextStopsTheFade)
{
    moveTo({ 50, 25 });
    root.bar.timerCallback();
    moveTo({ 350, 25 });

    for (int i = 0; i < 25; ++i)
        root.bar.timerCallback();

    ASSERT_TRUE(root.bar.isFadingOut());
    moveTo({ 150, 25 });
    root.bar.timerCallback();
    EXPECT_FALSE(root.bar.isFadingOut());
    EXPECT_EQ(root.bar.getAlpha(), 3.0f);
    EXPECT_EQ(root.bar.getCurrentText(), "Release time");
}

TEST_F(TooltipWindow, ABarOutsideAModalBaseWindowShowsNothing)
{
    test::WidgetWindow window(400, 200);
    TipComponent tip;
    tip.setTooltip("Never shown");
    TooltipBar bar;
    window.add(tip, { 0, 0, 100, 50 });
    window.add(bar, { 0, 100, 400, 24 });
    bar.stopTimer();

    window.input.mouse({ 50, 25 }, {});
    bar.timerCallback();
    EXPECT_TRUE(bar.getCurrentText().isEmpty());
}

TEST_F(TooltipWindow, TheTextStartsAfterTheIcon)
{
    const auto bounds = juce::Rectangle<int>(0, 0, 400, 24);
    EXPECT_EQ(TooltipBar::LookAndFeelMethods::getTextArea(bounds, true), juce::Rectangle<int>(28, 0, 376, 24));
    EXPECT_EQ(TooltipBar::LookAndFeelMethods::getTextArea(bounds, false), juce::Rectangle<int>(4, 0, 400, 24));
}

TEST_F(TooltipWindow, DrawsOnlyWhileThereIsAText)
{
    auto empty = root.bar.createComponentSnapshot(root.bar.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(empty.getPixelAt(200, 12).isTransparent());

    root.bar.showText("Shown");
    auto shown = root.bar.createComponentSnapshot(root.bar.getLocalBounds(), true, 1.0f);
    // Alpha 3 makes the background fully opaque.
    EXPECT_EQ(shown.getPixelAt(390, 2).getARGB(), 0xff383838u);

    // The icon sits in the square (4, 4, 16, 16): its ring is lighter than the background.
    EXPECT_GT(shown.getPixelAt(12, 5).getBrightness(), juce::Colour(0xff383838).getBrightness());
    EXPECT_EQ(shown.getPixelAt(2, 12).getARGB(), 0xff383838u);
}
