#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A label whose editor can take several lines (return inserts a new line) and that can show
    its text masked, as a password field does. */
class MultilineLabel : public juce::Label
{
public:
    static constexpr juce::juce_wchar maskCharacter = '*';

    explicit MultilineLabel(const juce::String& name);

    void setMultiline(bool shouldBeMultiline) noexcept { multiline = shouldBeMultiline; }
    bool isMultiline() const noexcept { return multiline; }

    /** Masks the shown text and the editor's text; repaints. */
    void setUsePasswordCharacter(bool shouldMask);
    bool isUsingPasswordCharacter() const noexcept { return password; }

    /** The text as painted: the label's text, or as many mask characters. */
    juce::String getDisplayedText() const;

    void paint(juce::Graphics& g) override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    bool multiline = false;
    bool password = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultilineLabel)
};
} // namespace mivo
