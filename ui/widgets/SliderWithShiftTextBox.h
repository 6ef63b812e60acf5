#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** The mix-in of sliders that let the user type a value after a shift-click: a small text
    editor over the slider that applies on return or focus loss and is dropped on escape. */
class SliderWithShiftTextBox : public juce::TextEditor::Listener
{
public:
    ~SliderWithShiftTextBox() override;

    /** True when the click was taken (shift held): opens the editor when the slider is wider
        than 25 pixels and text entry is enabled. */
    bool openTextBoxOnShiftClick(const juce::MouseEvent& e);

    /** Converts the typed text and, when asked and inside the range (ends included), applies it. */
    void closeTextBox(bool apply);

    void setTextBoxEnabled(bool shouldBeEnabled) noexcept { textBoxEnabled = shouldBeEnabled; }
    bool isTextBoxEnabled() const noexcept { return textBoxEnabled; }

    /** The open editor, or null. */
    juce::TextEditor* getTextBox() const noexcept { return textBox.get(); }

    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override { closeTextBox(true); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { closeTextBox(false); }
    void textEditorFocusLost(juce::TextEditor&) override { closeTextBox(true); }

    /** A typed value inside the range; by default set with an asynchronous change message. */
    virtual void applyTextBoxValue(double newValue);

protected:
    juce::Slider* asSlider();

    /** Called by the owning slider's destructor, before the mix-ins go. */
    void deleteTextBox();

private:
    bool textBoxEnabled = true;
    std::unique_ptr<juce::TextEditor> textBox;
};
} // namespace mivo
