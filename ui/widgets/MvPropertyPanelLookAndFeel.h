#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The look of the engine's property panels (settings windows, tile and node property editors):
    dark flat rows, names right-aligned in a column on the left, bar sliders and compact buttons. */
class MvPropertyPanelLookAndFeel : public juce::LookAndFeel_V3
{
public:
    MvPropertyPanelLookAndFeel();

    /** Replaces all four fonts. */
    void setFontForAll(const juce::Font& font);

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int) override { return textButtonFont; }
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override { return popupMenuFont; }

    // juce::ComboBox::LookAndFeelMethods
    juce::Font getComboBoxFont(juce::ComboBox&) override { return comboBoxFont; }

    // juce::Label::LookAndFeelMethods
    juce::Font getLabelFont(juce::Label&) override { return labelFont; }

    // juce::Slider::LookAndFeelMethods
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    // juce::PropertyComponent::LookAndFeelMethods
    void drawPropertyPanelSectionHeader(juce::Graphics& g, const juce::String& name, bool isOpen, int width,
                                        int height) override;
    void drawPropertyComponentBackground(juce::Graphics& g, int width, int height,
                                         juce::PropertyComponent& component) override;
    void drawPropertyComponentLabel(juce::Graphics& g, int width, int height,
                                    juce::PropertyComponent& component) override;
    juce::Rectangle<int> getPropertyComponentContentPosition(juce::PropertyComponent& component) override;

    /** The content area of a row of that size: right of a name column of at most labelWidth. */
    juce::Rectangle<int> getContentPosition(int width, int height) const;

    /** Widest name column. */
    int labelWidth = 110;

    juce::Font comboBoxFont, textButtonFont, labelFont, popupMenuFont;
    juce::Colour propertyBackgroundColour { 0xff3d3d3d };
};
} // namespace mivo
