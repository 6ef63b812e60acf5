#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** Text buttons and tick-box toggle buttons on dark panels: faint white fills, white text and an
    18 × 18 white tick box. */
class BlackTextButtonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    static constexpr int tickImageSize = 18;

    BlackTextButtonLookAndFeel();

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton,
                          bool isButtonDown) override;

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
