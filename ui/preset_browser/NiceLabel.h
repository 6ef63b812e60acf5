#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The engine's text label: a roomier editor, and a Return key that always reaches the
    listeners, also when the text did not change. */
class NiceLabel : public juce::Label
{
public:
    NiceLabel() : juce::Label({}, {}) {}

    /** White text and caret, no outline while editing: the fields of the preset browser. */
    void setWhiteTextColours();

    /** Off: an edit does not call textWasChanged (a name field that only its owner reads). */
    bool editNotification = true;

    /** On: the listeners hear every keystroke while the editor is open, and read the text
        with getText (true); an Escape tells them the text went back. */
    bool notifyWhileTyping = false;

    /** Called after a Return has reached the listeners (a dialog confirms with it). */
    std::function<void()> onReturnKey;

    /** Called after an Escape has put the text back (a dialog cancels with it). */
    std::function<void()> onEscapeKey;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void inputAttemptWhenModal() override;

private:
    /** The label commits through its Return handler also on a focus loss or a click
        elsewhere: only a real Return calls onReturnKey. */
    bool committingWithoutReturn = false;
};
} // namespace mivo
