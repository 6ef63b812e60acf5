/*
 * Draws a combo box as a dark background with a downward arrow at the right, and supplies the font
 * and the label for its text.
 */
#include "ui/widgets/ScriptnodeComboBoxLookAndFeel.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/DarkBackground.h"

namespace mivo
{
juce::Rectangle<float> ScriptnodeComboBoxLookAndFeel::getArrowArea(int width, int height)
{
    // In a box 128 wide and 28 high the strip spans x 100 to 128, and the arrow gets its middle
    // third, about 9.33 square.
    auto strip = juce::Rectangle<float>(0.0f, 0.0f, (float) width, (float) height)
                     .removeFromRight((float) juce::jmin(width, height));
    return strip.reduced((float) height / 3.0f);
}

void ScriptnodeComboBoxLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                 juce::ComboBox& box)
{
    drawDarkBackground(g, { 0.0f, 0.0f, (float) width, (float) height }, true);

    juce::Path arrow;
    arrow.addTriangle(0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f);
    // The triangle is built in a unit square, so one transform both places and scales it; true
    // keeps its proportions.
    arrow.applyTransform(arrow.getTransformToScaleToFit(getArrowArea(width, height), true));

    g.setColour(box.findColour(juce::ComboBox::textColourId));
    g.fillPath(arrow);
}

juce::Font ScriptnodeComboBoxLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return BuiltInTypefaces::sansBold.withHeight(14.0f);
}

juce::Label* ScriptnodeComboBoxLookAndFeel::createComboBoxTextBox(juce::ComboBox&)
{
    // The combo box takes ownership of the returned label.
    auto* label = new juce::Label();
    label->setColour(juce::Label::textColourId, juce::Colour(0xffaaaaaa));
    return label;
}
} // namespace mivo
