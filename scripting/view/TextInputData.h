#pragma once

#include "scripting/content/ContentServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
class MainController;

/** The modal text input a script asks for with "showModalTextInput": a one-line editor placed
    over the host widget, styled from the request's properties, with the text selected. Return
    ends it with ok = true, Escape or a loss of focus with ok = false; the editor goes and the
    script's callback gets (ok, text) once, on the scripting thread.

    The editor belongs to the message thread: a request that dies elsewhere posts its editor's
    deletion there instead of waiting for the message manager's lock.
*/
class TextInputData : public ScriptingApi::ContentServices::TextInputData,
                      public juce::TextEditor::Listener
{
public:
    static constexpr int defaultJustification = 36;

    TextInputData(ScriptEngineOwner* owner, MainController* mc, const juce::var& properties, const juce::var& callback);
    ~TextInputData() override;

    void show(juce::Component* host) override;

    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override { finishInput(true); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { finishInput(false); }
    void textEditorFocusLost(juce::TextEditor&) override { finishInput(false); }

    /** Ends the input with the editor's text; nothing once done or before it was shown. */
    void finishInput(bool ok);

    juce::TextEditor* getEditor() const noexcept { return editor.get(); }
    int getJustification() const noexcept { return justification; }
    const juce::Font& getFont() const noexcept { return font; }

    /** A missing property gives the fallback; otherwise the script colour rule (integers ARGB,
        texts hexadecimal with or without "0x", anything else 0). */
    static juce::Colour colourFromProperty(const juce::var& value, juce::uint32 fallback);

    /** Makes the views' text inputs of this kind; called once at start. */
    static void registerAsTextInput();

private:
    /** Deletes the editor on the message thread: now when called there, else posted. */
    static void disposeEditor(std::unique_ptr<juce::TextEditor> e);

    MainController* controller;
    std::unique_ptr<juce::TextEditor> editor;
    int justification = defaultJustification;
    juce::Font font;
};
} // namespace mivo
