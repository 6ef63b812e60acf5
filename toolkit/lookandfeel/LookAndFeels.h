#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The base look of buttons drawn as tick boxes: an 18 × 18 white box, with or without a tick. */
class BlackTextButtonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    static constexpr int tickImageSize = 18;

    BlackTextButtonLookAndFeel();

    void drawTickBox(juce::Graphics& g, juce::Component& c, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

    /** The shared images (every instance gets the same pixel data from JUCE's image cache). */
    static juce::Image getTickedImage();
    static juce::Image getUntickedImage();

    juce::Font f;
    juce::Image ticked;
    juce::Image unticked;
    juce::Colour textColour { 0xFFFFFFFF };
};
} // namespace mivo
