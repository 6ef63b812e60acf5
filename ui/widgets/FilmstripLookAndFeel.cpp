/*
 * Draws knobs and toggle buttons by picking one frame of a strip image. setFilmstripImage works
 * out the frame size, the two draw methods turn a value or button state into a frame index, and
 * drawFrame paints the sub-image that getFrame cuts out. When the image or strip count doesn't
 * suit the control, drawing falls back to the base class.
 */
#include "ui/widgets/FilmstripLookAndFeel.h"

namespace mivo
{
void FilmstripLookAndFeel::setFilmstripImage(const juce::Image& image, int numberOfStrips, bool vertical)
{
    filmstripImage = image;
    numStrips = numberOfStrips;
    isVertical = vertical;

    // A zero count returns before the divisions below and leaves the earlier frame size in place.
    if (numStrips == 0)
        return;

    if (isVertical)
    {
        // Integer division drops leftover pixels: a height of 6450 with 100 strips gives frames 64
        // high, and frame 3 then starts at y 192.
        heightOfEach = filmstripImage.getHeight() / numStrips;
        widthOfEach = filmstripImage.getWidth();
    }
    else
    {
        heightOfEach = filmstripImage.getHeight();
        widthOfEach = filmstripImage.getWidth() / numStrips;
    }
}

juce::Image FilmstripLookAndFeel::getFrame(int index) const
{
    if (!filmstripImage.isValid() || widthOfEach <= 0 || heightOfEach <= 0)
        return {};

    const auto area = isVertical ? juce::Rectangle<int>(0, index * heightOfEach, widthOfEach, heightOfEach)
                                 : juce::Rectangle<int>(index * widthOfEach, 0, widthOfEach, heightOfEach);

    // A negative strip count or an image that shrank must not cut outside the image.
    const auto clipped = area.getIntersection(filmstripImage.getBounds());
    return clipped.isEmpty() ? juce::Image() : filmstripImage.getClippedImage(clipped);
}

void FilmstripLookAndFeel::drawFrame(juce::Graphics& g, int index, bool enabled) const
{
    const auto frame = getFrame(index);

    if (!frame.isValid())
        return;

    g.setOpacity(enabled ? 1.0f : 0.5f);
    g.drawImage(frame, 0, 0, (int) ((float) widthOfEach * scaleFactor), (int) ((float) heightOfEach * scaleFactor), 0, 0,
                frame.getWidth(), frame.getHeight());
}

void FilmstripLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                            juce::Slider& slider)
{
    if (!filmstripImage.isValid() || numStrips == 0)
    {
        GlobalMivoLookAndFeel::drawRotarySlider(g, x, y, width, height, sliderPosProportional, rotaryStartAngle,
                                                rotaryEndAngle, slider);
        return;
    }

    const auto proportion = getSkewedProportion(slider, slider.getValue());
    // The cast rounds down, so with 100 strips a proportion of 0.5 gives frame 49 and only 1.0
    // reaches frame 99.
    drawFrame(g, (int) ((double) (numStrips - 1) * proportion), slider.isEnabled());
}

void FilmstripLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted,
                                            bool isDown)
{
    if (!filmstripImage.isValid() || (numStrips != 2 && numStrips != 6))
    {
        GlobalMivoLookAndFeel::drawToggleButton(g, button, isHighlighted, isDown);
        return;
    }

    int index = 0;

    // With six strips the frames come in off/on pairs: 0 and 1 normal, 2 and 3 pressed, 4 and 5
    // hovered. Pressed wins over hovered.
    if (numStrips == 6)
        index = isDown ? 2 : (isHighlighted ? 4 : 0);

    index += button.getToggleState() ? 1 : 0;
    drawFrame(g, index, button.isEnabled());
}
} // namespace mivo
