/*
 * Puts a small text editor over a slider so that a value can be typed after a shift-click.
 * openTextBoxOnShiftClick creates the editor and listens to it; its return, escape and focus-loss
 * callbacks lead to closeTextBox, which converts the text, hands a usable value to
 * applyTextBoxValue and then drops the editor.
 */
#include "ui/widgets/SliderWithShiftTextBox.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
SliderWithShiftTextBox::~SliderWithShiftTextBox()
{
    deleteTextBox();
}

juce::Slider* SliderWithShiftTextBox::asSlider()
{
    return dynamic_cast<juce::Slider*>(this);
}

void SliderWithShiftTextBox::deleteTextBox()
{
    if (textBox != nullptr)
    {
        // With the listener gone first, nothing the editor does while it is destroyed can come
        // back into closeTextBox.
        textBox->removeListener(this);
        textBox.reset();
    }
}

bool SliderWithShiftTextBox::openTextBoxOnShiftClick(const juce::MouseEvent& e)
{
    if (!e.mods.isShiftDown())
        return false;

    auto* s = asSlider();

    if (s == nullptr || s->getWidth() <= 25 || !textBoxEnabled)
        return true;

    // An editor left over from an earlier shift-click goes without applying its text.
    deleteTextBox();
    textBox = std::make_unique<juce::TextEditor>();
    s->addAndMakeVisible(*textBox);
    textBox->setBounds(0, (s->getHeight() - 20) / 2, s->getWidth(), 20);
    textBox->addListener(this);

    textBox->setColour(juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha((juce::uint8) 0x99));
    textBox->setColour(juce::TextEditor::textColourId, juce::Colours::white.withAlpha((juce::uint8) 0xcc));
    textBox->setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    textBox->setColour(juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha((juce::uint8) 0x80));
    textBox->setColour(juce::CaretComponent::caretColourId, juce::Colours::white);
    textBox->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textBox->setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    textBox->setBorder(juce::BorderSize<int>());
    textBox->setJustification(juce::Justification::centred);

    // The slider's own formatting fills the box, and closeTextBox reads it back through the
    // matching getValueFromText.
    textBox->setText(s->getTextFromValue(s->getValue()), juce::dontSendNotification);
    textBox->selectAll();
    textBox->grabKeyboardFocus();
    return true;
}

void SliderWithShiftTextBox::closeTextBox(bool apply)
{
    if (textBox == nullptr)
        return;

    auto* s = asSlider();

    // A text without any digit converts to nothing (the standard conversion would read it as 0).
    if (apply && s != nullptr && textBox->getText().containsAnyOf("0123456789"))
    {
        const auto value = s->getValueFromText(textBox->getText());

        // A value outside the range is dropped, not clamped: with a range of 0 to 1, typing 1.5
        // leaves the slider as it was.
        if (value >= s->getMinimum() && value <= s->getMaximum())
            applyTextBoxValue(value);
    }

    // The editor calls its listeners through a bail-out checker, so it may go right here.
    deleteTextBox();
}

void SliderWithShiftTextBox::applyTextBoxValue(double newValue)
{
    if (auto* s = asSlider())
        s->setValue(newValue, juce::sendNotificationAsync);
}
} // namespace mivo
