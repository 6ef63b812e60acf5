#pragma once

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
/** Draws knobs and toggle buttons from the frames of one filmstrip image (set by the script
    component wrappers); without a usable image it draws as the engine's default look. */
class FilmstripLookAndFeel : public GlobalMivoLookAndFeel
{
public:
    FilmstripLookAndFeel() = default;

    /** Stores the image; a non-zero count also fixes the frame size (frames stacked top to
        bottom when vertical, left to right otherwise). */
    void setFilmstripImage(const juce::Image& image, int numberOfStrips, bool vertical);
    void setScaleFactor(double newScaleFactor) { scaleFactor = (float) newScaleFactor; }

    /** The frame at an index: a sub-image of the strip (empty without an image or a frame size). */
    juce::Image getFrame(int index) const;

    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Image filmstripImage;
    int numStrips = 0;
    bool isVertical = true;
    int heightOfEach = 0;
    int widthOfEach = 0;
    float scaleFactor = 1.0f;

private:
    void drawFrame(juce::Graphics& g, int index, bool enabled) const;
};
} // namespace mivo
