/*
 * Renders the panel and animation widgets in a test window and compares single pixels with the
 * expected colours. The panel tests cover its ways of drawing: the default box from its colour
 * fields, the actions recorded by a script's paint routine, and an animation that replaces both.
 * The popup's close button is checked by its bounds and by a click. The last test drives the
 * animation widget's frame counter by hand, without waiting for its timer. Where no display is
 * available the tests are skipped.
 */
#include "scripting_gui/WidgetWindow.h"

#include "scripting/graphics/CompressedText.h"
#include "tests/scripting/components/LottieTestData.h"
#include "tests/scripting/content/ContentTestHarness.h"
#include "ui/widgets/BorderPanel.h"
#include "scripting/graphics/RLottieAnimation.h"
#include "ui/widgets/RLottieComponent.h"

#include "scripting/components/ScriptPanel.h"

using mivo::BorderPanel;
using mivo::test::WidgetWindow;

TEST(BorderPanelGui, TheDefaultBoxIsAGradientWithARoundedBorder)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    const juce::Colour top(0xffff0000), bottom(0xff0000ff), border(0xff00ff00), clear(0x00000000);

    // A pixel and the colour it should have; alpha 0 means that nothing was painted there.
    struct Probe
    {
        juce::Point<int> at;
        juce::Colour colour;
    };

    struct Case
    {
        const char* name;
        float borderSize, radius;
        bool popup, equalColours;
        std::vector<Probe> probes;
    };

    // In the gradient row the last pixel line, 49, is still one fiftieth short of the bottom
    // colour, hence the interpolation by 1/50. In the rounded row (1, 1) lies outside the curve of
    // the corner and stays clear. A negative border size draws no box at all.
    const Case cases[] = {
        // 100 x 50, border 2, radius 0: fill (1, 1, 98, 48) with an outline of 2 around it.
        { "flat", 2.0f, 0.0f, false, true, { { { 50, 25 }, top }, { { 0, 25 }, border }, { { 1, 25 }, border }, { { 99, 49 }, border } } },
        // No border, no radius: the whole component with the vertical gradient.
        { "gradient", 0.0f, 0.0f, false, false, { { { 50, 0 }, top }, { { 50, 49 }, bottom.interpolatedWith(top, 1.0f / 50.0f) } } },
        // A popup panel's box is 12 pixels in from each side.
        { "popup", 1.0f, 0.0f, true, true, { { { 5, 25 }, clear }, { { 12, 25 }, border }, { { 50, 25 }, top } } },
        { "rounded", 2.0f, 10.0f, false, true, { { { 1, 1 }, clear }, { { 50, 25 }, top } } },
        { "negative border", -1.0f, 0.0f, false, true, { { { 50, 25 }, clear } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BorderPanel panel(nullptr);
        panel.colour1 = top;
        panel.colour2 = c.equalColours ? top : bottom;
        panel.borderColour = border;
        panel.borderSize = c.borderSize;
        panel.borderRadius = c.radius;
        panel.isPopupPanel = c.popup;
        WidgetWindow window(panel);

        const auto image = window.snapshot();

        for (const auto& p : c.probes)
        {
            SCOPED_TRACE(p.at.toString());
            const auto seen = image.getPixelAt(p.at.x, p.at.y);

            // A clear pixel has no meaningful colour, so just its alpha is compared.
            if (p.colour.getAlpha() == 0)
                EXPECT_EQ(seen.getAlpha(), 0);
            else
            {
                // The margin of 8 per channel leaves room for rounding in the gradient and at
                // blended edges.
                EXPECT_NEAR(seen.getRed(), p.colour.getRed(), 8);
                EXPECT_NEAR(seen.getGreen(), p.colour.getGreen(), 8);
                EXPECT_NEAR(seen.getBlue(), p.colour.getBlue(), 8);
            }
        }

        // The close button is there for popup panels only; the others never make one.
        int buttons = 0;

        // Counts the children before asking for the button, since getCloseButton() returns one
        // even for a panel that shows none.
        for (auto* child : panel.getChildren())
            buttons += dynamic_cast<juce::Button*>(child) != nullptr ? 1 : 0;

        EXPECT_EQ(buttons, c.popup ? 1 : 0);
        EXPECT_EQ(panel.getCloseButton().isVisible(), c.popup);

        // The button is 24 pixels square in the top right corner: 100 - 24 = 76.
        if (c.popup)
            EXPECT_EQ(panel.getCloseButton().getBounds(), juce::Rectangle<int>(76, 0, 24, 24));
    }
}

TEST(BorderPanelGui, TheCloseButtonAsksForTheClose)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    BorderPanel panel(nullptr);
    panel.isPopupPanel = true;
    int closes = 0;
    panel.onClose = [&closes] { ++closes; };
    WidgetWindow window(panel, { 50, 50, 100, 100 });
    panel.resized();

    window.leave();
    // The panel is 100 wide, so the button spans x 76 to 100 and y 0 to 24, and this is its
    // centre. The second click, in the middle of the panel, must not add to the count.
    window.click({ 88.0f, 12.0f });
    EXPECT_EQ(closes, 1);
    window.click({ 50.0f, 50.0f });
    EXPECT_EQ(closes, 1);
}

TEST(BorderPanelGui, APanelReplaysWhatItsPaintRoutineRecorded)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    mivo::test::InterfaceController mc;
    mivo::test::TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                           "p.setPaintRoutine(function(g) { g.fillAll(0xff204060); g.setColour(0xffffffff); g.fillRect([10, 10, 20, 20]); });\n")
                    .wasOk());

    auto* scriptPanel = ui.component<mivo::ScriptingApi::Content::ScriptPanel>("P");
    // The panel gets the address of the script panel's handler, so the interface is declared first
    // and outlives it.
    BorderPanel panel(&scriptPanel->getDrawActionHandler());
    panel.isUsingCustomPaintRoutine = true;
    WidgetWindow window(panel);

    // The order matters: the script asks for a repaint, the jobs run the paint routine, and the
    // message loop then brings the recorded actions to the panel.
    ui.run("p.repaint()");
    ui.runJobs();
    mivo::test::pumpMessages(50);

    const auto image = window.snapshot();
    // (50, 40) lies outside the white square, which covers 10 to 30 both ways, and shows the fill;
    // (15, 15) lies inside it.
    EXPECT_EQ(image.getPixelAt(50, 40), juce::Colour(0xff204060));
    EXPECT_EQ(image.getPixelAt(15, 15), juce::Colours::white);

    // An opaque panel whose routine draws nothing shows black.
    ui.run("p.setPaintRoutine(function(g) {})");
    ui.runJobs();
    panel.setOpaque(true);
    mivo::test::pumpMessages(50);
    EXPECT_EQ(window.snapshot().getPixelAt(50, 25), juce::Colours::black);
}

TEST(BorderPanelGui, AnAnimationIsDrawnInPlaceOfAnythingElse)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    mivo::RLottieAnimation animation(nullptr, mivo::CompressedText::encode(mivo::test::redSquareLottie()));
    animation.setScaleFactor(2.0f);
    animation.setSize(100, 50);

    BorderPanel panel(nullptr);
    // Green appears nowhere in the animation, so a green pixel would mean that the box was painted
    // as well.
    panel.colour1 = panel.colour2 = juce::Colour(0xff00ff00);
    // The panel holds a plain pointer; the animation is declared before it and so is destroyed
    // after it.
    panel.animation = &animation;
    WidgetWindow window(panel);

    struct Case
    {
        int frame;
        juce::Point<int> at;
        bool red;
    };

    // The 100 x 100 document fits the 100 x 50 panel as 50 x 50, centred (x 25 to 75); its
    // square moves right by half the document over the animation.
    for (const auto& c : { Case { 0, { 50, 25 }, true }, Case { 0, { 10, 25 }, false }, Case { 59, { 40, 25 }, false },
                           Case { 59, { 70, 25 }, true } })
    {
        SCOPED_TRACE(juce::String(c.frame) + " " + c.at.toString());
        animation.setFrame(c.frame);
        const auto seen = window.snapshot().getPixelAt(c.at.x, c.at.y);
        // Comparing the two truth values checks in one line both where the square is and where it
        // is not.
        EXPECT_EQ(seen == juce::Colours::red, c.red) << seen.toString();
        EXPECT_NE(seen, juce::Colour(0xff00ff00));
    }
}

TEST(RLottieComponentGui, PlaysAtTheFrameRateAndLoops)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    mivo::RLottieComponent view(nullptr);
    WidgetWindow window(view);
    view.loadAnimation(mivo::CompressedText::encode(mivo::test::redSquareLottie()));

    ASSERT_NE(view.getAnimation(), nullptr);
    // The image is twice the widget's 100 x 50 in each direction.
    EXPECT_EQ(view.getAnimation()->getImage().getBounds(), juce::Rectangle<int>(0, 0, 200, 100));
    EXPECT_EQ(window.snapshot().getPixelAt(50, 25), juce::Colours::red);
    // x = 5 is left of the centred document, which starts at 25, so the widget's black background
    // shows.
    EXPECT_EQ(window.snapshot().getPixelAt(5, 25), juce::Colours::black);

    view.play();
    // 33 ms a step is about 30 frames a second.
    EXPECT_EQ(view.getTimerInterval(), 33);

    // Frame 59 steps to 0.
    view.setFrameNormalised(59.0 / 60.0);
    EXPECT_EQ(view.getCurrentFrame(), 59);
    // With the timer stopped, the direct call below is the one step taken.
    view.stop();
    view.timerCallback();
    EXPECT_EQ(view.getCurrentFrame(), 0);
    EXPECT_DOUBLE_EQ(view.getCurrentFrameNormalised(), 0.0);

    view.setFrameNormalised(0.5);
    // Half of 60 frames is frame 30.
    EXPECT_EQ(view.getCurrentFrame(), 30);

    // Without a frame rate nothing plays.
    view.loadAnimation("{}");
    // The timer was stopped above, so a running one could only come from this call.
    view.play();
    EXPECT_FALSE(view.isTimerRunning());
    EXPECT_DOUBLE_EQ(view.getCurrentFrameNormalised(), 0.0);
}
