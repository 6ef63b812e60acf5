#pragma once

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace scriptnode
{
/** The look of every parameter knob: the engine's vector knob with its value from the
    parameter's live value, and a value label that shows the name until the mouse comes. */
class ParameterKnobLookAndFeel : public mivo::GlobalMivoLookAndFeel
{
public:
    /** The label under a knob: the knob's name, or its value text while hovered or dragged. */
    class SliderLabel : public juce::Label
    {
    public:
        explicit SliderLabel (juce::Slider& knob);

        void updateText();
        void mouseEnter (const juce::MouseEvent&) override { updateText(); }
        void mouseExit (const juce::MouseEvent&) override { updateText(); }
        void resized() override;
        void editorShown (juce::TextEditor* editor) override;
        void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

        bool autoUpdate = true;

    private:
        juce::Component::SafePointer<juce::Slider> knob;
        JUCE_DECLARE_WEAK_REFERENCEABLE (SliderLabel)
    };

    /** The knob's 48 x 48 face for its size. */
    static juce::Rectangle<float> getKnobArea (int width, int height);
    /** The drawn position: the displayed value over the range with the skew, 0 when not finite. */
    static double getNormalisedValue (double value, double minimum, double maximum, double skew);
    static bool isBipolar (double minimum, double maximum) { return juce::approximatelyEqual (minimum, -maximum) && maximum != 0.0; }

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider& s) override;
    juce::Label* createSliderTextBox (juce::Slider& s) override;
    juce::Font getLabelFont (juce::Label&) override;
};
} // namespace scriptnode
