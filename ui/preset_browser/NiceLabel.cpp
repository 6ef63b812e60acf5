/*
 * Extends the JUCE label so that Return and Escape also reach owner callbacks, and typing can be
 * reported live. The base label uses its Return handler for commits without a key press as well,
 * so a flag is raised around the base calls that can lead there. Listeners may delete the label,
 * which is why a safe pointer is tested before members are used after such calls.
 */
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

void NiceLabel::textEditorTextChanged(juce::TextEditor& editor)
{
    juce::Component::SafePointer<NiceLabel> self(this);
    // The base commits from here when the keyboard focus has gone, which runs
    // textEditorReturnKeyPressed; the flag keeps onReturnKey silent then.
    committingWithoutReturn = true;
    juce::Label::textEditorTextChanged(editor);

    if (self == nullptr)
        return;

    committingWithoutReturn = false;

    // If the base call closed the editor, the commit has already told the listeners.
    if (notifyWhileTyping && getCurrentTextEditor() != nullptr)
        callChangeListeners();
}

void NiceLabel::inputAttemptWhenModal()
{
    juce::Component::SafePointer<NiceLabel> self(this);
    committingWithoutReturn = true;
    juce::Label::inputAttemptWhenModal();

    if (self != nullptr)
        committingWithoutReturn = false;
}

void NiceLabel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    juce::Component::SafePointer<NiceLabel> self(this);

    // Unchanged text is reported as well, so that pressing Return on a suggested name counts as an
    // answer.
    if (editor.getText() == getText())
    {
        hideEditor(true);
        textWasEdited();
        callChangeListeners();
    }
    else
    {
        if (getCurrentTextEditor() == nullptr)
            return;

        // The text is copied out first because hideEditor deletes the editor. Listeners are called
        // only after that, so they see the final text and a closed editor.
        const auto newText = editor.getText();
        setText(newText, juce::dontSendNotification);
        hideEditor(true);

        if (self != nullptr)
        {
            textWasEdited();

            if (self != nullptr)
                callChangeListeners();
        }
    }

    if (self != nullptr && onReturnKey && !committingWithoutReturn)
        onReturnKey();
}

void NiceLabel::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    juce::Component::SafePointer<NiceLabel> self(this);
    juce::Label::textEditorEscapeKeyPressed(editor);

    if (self != nullptr && notifyWhileTyping)
        callChangeListeners();

    if (self != nullptr && onEscapeKey)
        onEscapeKey();
}
} // namespace mivo
