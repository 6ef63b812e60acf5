#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo
{
class MultilineLabel;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script label: shows the component's value as text with its font,
    alignment, colours and editability, and sends edited text to the script when the edit ends,
    or every 300 ms while typing with "updateEachKey". */
class LabelWrapper : public ScriptCreatedComponentWrapper,
                     public juce::Label::Listener,
                     public juce::TextEditor::Listener
{
public:
    static constexpr int valueCheckIntervalMs = 300;

    /** Sends the editor's text while the user types, when it changed since the last time. */
    class ValueChecker : public juce::Timer
    {
    public:
        ValueChecker(LabelWrapper& owner, juce::TextEditor& editor);
        void timerCallback() override;

    private:
        LabelWrapper& parent;
        juce::Component::SafePointer<juce::TextEditor> editor;
        juce::String lastText;
    };

    LabelWrapper(ScriptContentComponent& content, int index);
    ~LabelWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    bool isAppliedInInitialPass(int propertyIndex) const override;
    void updateValue(const juce::var& newValue) override;

    void labelTextChanged(juce::Label* label) override;
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden(juce::Label* label, juce::TextEditor& editor) override;

    void onFocusRequest() override;

    MultilineLabel* getLabel() const;

private:
    void updateColours();
    void updateFont();
    void updateEditable();

    /** Sets the component's value to the text and runs its control callback. */
    void sendText(const juce::String& text);

    std::unique_ptr<ValueChecker> valueChecker;
    MultilineLabel* labelWidget = nullptr; // the widget, found once
    bool updateEachKey = false;
};
} // namespace mivo::ScriptCreatedComponentWrappers
