#include "ui/preset_browser/NiceLabel.h"

namespace mivo
{
juce::TextEditor* NiceLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setIndents(4, 7);
    editor->resized();
    editor->repaint();
    return editor;
}

void NiceLabel::setWhiteTextColours()
{
    setColour(juce::Label::textColourId, juce::Colours::white);
    setColour(juce::Label::textWhenEditingColourId, juce::Colours::white);
    setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    setColour(juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
}

void NiceLabel::textWasEdited()
{
    if (editNotification)
        textWasChanged();
}

void NiceLabel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (editor.getText() == getText())
    {
        hideEditor(true);
        textWasEdited();
        callChangeListeners();
        return;
    }

    if (getCurrentTextEditor() == nullptr)
        return;

    const auto newText = editor.getText();
    const bool changed = newText != getText();
    juce::Component::SafePointer<NiceLabel> self(this);
    setText(newText, juce::dontSendNotification);
    hideEditor(true);

    if (changed && self != nullptr)
    {
        textWasEdited();

        if (self != nullptr)
            callChangeListeners();
    }
}
} // namespace mivo
