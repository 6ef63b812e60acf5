#pragma once

#include "code_editor/gutter_search/GutterComponent.h"

namespace mcl
{
/** Edits one breakpoint's condition, log expression and switches inside a call-out box. An
    expression that would break the injected line is refused with a message. */
class BreakpointPopup : public juce::Component,
                        public juce::TextEditor::Listener,
                        public juce::Value::Listener
{
public:
    explicit BreakpointPopup(GutterComponent::Breakpoint::Ptr bp);
    ~BreakpointPopup() override;

    /** The read-only view of a breakpoint's injected code, sized to its text. */
    static std::unique_ptr<juce::TextEditor> createCodeView(const juce::String& code);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void textEditorReturnKeyPressed(juce::TextEditor& e) override;
    void valueChanged(juce::Value&) override;

    juce::TextEditor& getConditionEditor() { return conditionEditor; }
    juce::TextEditor& getLogEditor() { return logEditor; }
    juce::ToggleButton& getUseConditionButton() { return useConditionButton; }
    /** Why the last Return was refused; empty after an accepted one. */
    const juce::String& getMessage() const { return message; }

private:
    static void setUpField(juce::TextEditor& e);

    juce::LookAndFeel_V4 laf;
    GutterComponent::Breakpoint::Ptr breakpoint;
    juce::TextEditor conditionEditor;
    juce::ToggleButton useConditionButton { "Use Condition" };
    juce::TextEditor logEditor;
    juce::ToggleButton breakButton { "Break when hit" };
    juce::ToggleButton blinkButton { "Blink when hit" };
    juce::String message;
};
} // namespace mcl
