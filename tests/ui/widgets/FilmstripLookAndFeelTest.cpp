// Filmstrip knobs and buttons: the frame size, which frame each state draws (read back from
// snapshots of real widgets) and the fall-back to the engine's default drawing.

#include "ui/widgets/FilmstripLookAndFeel.h"
#include "ui/widgets/MvSlider.h"
#include "ui/widgets/MvToggleButton.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
/** A strip of frames of 20 x 20 pixels, frame i filled with grey level 10 * (i + 1). */
juce::Image makeStrip(int numFrames, bool vertical)
{
    juce::Image image(juce::Image::ARGB, vertical ? 20 : 20 * numFrames, vertical ? 20 * numFrames : 20, true);
    juce::Graphics g(image);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto level = (juce::uint8) (10 * (i + 1));
        g.setColour(juce::Colour(level, level, level));
        g.fillRect(vertical ? juce::Rectangle<int>(0, 20 * i, 20, 20) : juce::Rectangle<int>(20 * i, 0, 20, 20));
    }

    return image;
}

/** A 40 x 40 knob over 0..1 drawn from a strip of ten frames. */
std::unique_ptr<MvSlider> makeFilmstripKnob(bool vertical = true, double scale = 1.0)
{
    auto slider = std::make_unique<MvSlider>("Knob");
    slider->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider->setRange(0.0, 1.0, 0.0);
    slider->setBounds(0, 0, 40, 40);

    auto laf = std::make_unique<FilmstripLookAndFeel>();
    laf->setFilmstripImage(makeStrip(10, vertical), 10, vertical);
    laf->setScaleFactor(scale);
    slider->setFilmstripLookAndFeel(std::move(laf));
    return slider;
}

/** The frame index a snapshot shows at (x, y); -1 for anything that is not a frame colour. */
int frameAt(const juce::Image& snapshot, int x, int y)
{
    const auto c = snapshot.getPixelAt(x, y);

    if (c.getAlpha() != 255 || c.getRed() != c.getGreen() || c.getRed() % 10 != 0 || c.getRed() == 0)
        return -1;

    return c.getRed() / 10 - 1;
}
} // namespace

TEST(FilmstripLookAndFeel, TheStripCountFixesTheFrameSize)
{
    struct Case
    {
        int width, height, strips;
        bool vertical;
        int frameWidth, frameHeight;
    };

    const Case cases[] = {
        { 20, 200, 10, true, 20, 20 },
        { 200, 20, 10, false, 20, 20 },
        { 30, 100, 3, true, 30, 33 }, // integer division
        { 0, 0, 4, true, 0, 0 },      // an empty image
    };

    for (const auto& c : cases)
    {
        FilmstripLookAndFeel laf;
        laf.setFilmstripImage(c.width > 0 ? juce::Image(juce::Image::ARGB, c.width, c.height, true) : juce::Image(),
                              c.strips, c.vertical);
        EXPECT_EQ(laf.widthOfEach, c.frameWidth);
        EXPECT_EQ(laf.heightOfEach, c.frameHeight);
    }

    // Zero strips leave the frame size as it was.
    FilmstripLookAndFeel laf;
    laf.setFilmstripImage(makeStrip(4, true), 0, true);
    EXPECT_EQ(laf.widthOfEach, 0);
    EXPECT_FALSE(laf.getFrame(0).isValid());
}

TEST(FilmstripLookAndFeel, AKnobDrawsTheFrameOfItsSkewedPosition)
{
    struct Case
    {
        double value;
        bool vertical;
        int frame;
    };

    // Ten frames over 0..1: index = truncate(9 * proportion).
    const Case cases[] = {
        { 0.0, true, 0 }, { 1.0, true, 9 },   { 0.5, true, 4 }, { 0.56, true, 5 },
        { 0.0, false, 0 }, { 1.0, false, 9 }, { 0.34, false, 3 },
    };

    for (const auto& c : cases)
    {
        auto slider = makeFilmstripKnob(c.vertical);
        slider->setValue(c.value, juce::dontSendNotification);

        const auto snapshot = slider->createComponentSnapshot(slider->getLocalBounds(), true, 1.0f);
        EXPECT_EQ(frameAt(snapshot, 10, 10), c.frame) << c.value;
        EXPECT_EQ(snapshot.getPixelAt(30, 30).getAlpha(), 0) << "scale 1 draws the 20 pixel frame only";
    }
}

TEST(FilmstripLookAndFeel, TheScaleFactorSizesTheFrameAndASkewMovesTheIndex)
{
    auto slider = makeFilmstripKnob(true, 2.0);

    // Skew 2: the middle value sits at a quarter of the travel, frame truncate(9 * 0.25) = 2.
    slider->setSkewFactor(2.0);
    slider->setValue(0.5, juce::dontSendNotification);

    const auto snapshot = slider->createComponentSnapshot(slider->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(frameAt(snapshot, 35, 35), 2);
}

TEST(FilmstripLookAndFeel, ButtonsUseTwoOrSixFramesAndFallBackOtherwise)
{
    struct Case
    {
        int strips;
        bool on, over, down;
        int frame; // -1: the default drawing
    };

    const Case cases[] = {
        { 2, false, false, false, 0 }, { 2, true, false, false, 1 },  { 2, true, true, true, 1 },
        { 6, false, false, false, 0 }, { 6, true, false, false, 1 },  { 6, false, false, true, 2 },
        { 6, true, true, true, 3 },    { 6, false, true, false, 4 },  { 6, true, true, false, 5 },
        { 4, true, false, false, -1 }, { 0, true, false, false, -1 },
    };

    for (const auto& c : cases)
    {
        MvToggleButton button("B");
        button.setBounds(0, 0, 40, 40);
        auto laf = std::make_unique<FilmstripLookAndFeel>();
        laf->setFilmstripImage(makeStrip(juce::jmax(1, c.strips), true), c.strips, true);
        auto* lafPtr = laf.get();
        button.setFilmstripLookAndFeel(std::move(laf));
        button.setToggleState(c.on, juce::dontSendNotification);

        juce::Image image(juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g(image);
            lafPtr->drawToggleButton(g, button, c.over, c.down);
        }

        if (c.frame >= 0)
            EXPECT_EQ(frameAt(image, 10, 10), c.frame) << c.strips << c.on << c.over << c.down;
        else
        {
            // The engine's toggle box: a shaded box, no frame colour at its centre.
            EXPECT_EQ(frameAt(image, 10, 10), -1) << c.strips;
            EXPECT_GT(image.getPixelAt(20, 20).getAlpha(), 0) << c.strips;
        }
    }
}

TEST(FilmstripLookAndFeel, DisabledWidgetsDrawTheirFrameAtHalfOpacity)
{
    auto slider = makeFilmstripKnob();
    slider->setEnabled(false);

    const auto snapshot = slider->createComponentSnapshot(slider->getLocalBounds(), true, 1.0f);
    EXPECT_NEAR(snapshot.getPixelAt(10, 10).getAlpha(), 128, 2);
}
