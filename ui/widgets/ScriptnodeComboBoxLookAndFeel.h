#pragma once

#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
/** The combo boxes of the node-network editor and the node editors: a dark pill with a small
    arrow in its rightmost square. */
class ScriptnodeComboBoxLookAndFeel : public PopupLookAndFeel
{
public:
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;

    /** Where the arrow goes in a box of that size: the rightmost square reduced by a third of
        the height. */
    static juce::Rectangle<float> getArrowArea(int width, int height);
};
} // namespace mivo
