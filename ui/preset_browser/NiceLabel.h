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

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
};
} // namespace mivo
