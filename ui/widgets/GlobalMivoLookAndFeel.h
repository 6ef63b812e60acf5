#pragma once

#include "ui/widgets/DarkBackground.h"
#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
/** The engine's own colour ids, set on any component and looked up on the component first. */
struct ComponentColourIds
{
    enum Id
    {
        componentBackgroundColourId = (int) 0xff123532,
        componentFillTopColourId = (int) 0xff123533,
        componentFillBottomColourId = (int) 0xff123534,
        componentOutlineColourId = (int) 0xff123535,
        componentTextColourId = (int) 0xff123536
    };
};

/** The component's own colour for the id, else its look-and-feel's when that defines one, else
    the fallback (JUCE would assert and answer black). */
juce::Colour findColourOr(const juce::Component& c, int colourId, juce::Colour fallback);

/** The engine's default look: knobs, bars, toggle boxes and slider text boxes on top of the
    dialog look. The scripted look-and-feel falls back on it. */
class GlobalMivoLookAndFeel : public AlertWindowLookAndFeel
{
public:
    GlobalMivoLookAndFeel();
    ~GlobalMivoLookAndFeel() override;

    /** Sets the five engine colours of a component to their defaults. */
    static void setDefaultColours(juce::Component& c);

    /** The knob: value and modValue are proportions 0..1. It needs no instance, so editors
        that keep another look-and-feel draw the same knob. */
    static void drawKnob(juce::Graphics& g, juce::Rectangle<float> area, double value, bool bipolar, bool hover,
                         bool down, bool enabled, float modValue);

    /** The node editors' name for drawKnob. */
    static void drawVectorRotaryKnob(juce::Graphics& g, juce::Rectangle<float> area, double value, bool bipolar,
                                     bool hover, bool down, bool enabled, float modValue)
    {
        drawKnob(g, area, value, bipolar, hover, down, enabled, modValue);
    }

    /** A patch cable between two plug areas, hanging 100 pixels below the lower one. Below full
        alpha the plugs take the cable colour. Returns the point halfway along the cable when
        asked for, else (0, 0). */
    static juce::Point<float> drawCable(juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                        juce::Colour colour, float alpha = 1.0f,
                                        juce::Colour holeColour = juce::Colour(0xff3a3a3a), bool returnMidPoint = false);

    /** The node graph's name for drawCable. */
    static juce::Point<float> paintCable(juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                         juce::Colour colour, float alpha = 1.0f,
                                         juce::Colour holeColour = juce::Colour(0xff3a3a3a), bool returnMidPoint = false)
    {
        return drawCable(g, start, end, colour, alpha, holeColour, returnMidPoint);
    }

    /** The dark panel of drawDarkBackground, under the name the node editors use. */
    static void drawDarkBox(juce::Graphics& g, juce::Rectangle<float> area, bool rounded)
    {
        drawDarkBackground(g, area, rounded);
    }

    /** The styled curve fill of table, envelope and filter displays. */
    static void fillPathWithGlow(juce::Graphics& g, const juce::Path& path);

    /** The slider's value as a proportion 0..1 of its range, raised to its skew factor. */
    static double getSkewedProportion(const juce::Slider& s, double value);

    /** The embedded image of an index (5: the toggle box), an empty image otherwise. */
    static juce::Image getEmbeddedImage(int index);

    // juce::Button::LookAndFeelMethods
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown) override;

    // juce::Slider::LookAndFeelMethods
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    int getSliderThumbRadius(juce::Slider&) override { return 0; }
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox(juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;

    juce::Image toggleBoxImage;
    juce::Path pointerPath;
    juce::Path ringPath;
};
} // namespace mivo
