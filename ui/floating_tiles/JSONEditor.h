#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace mivo
{
class FloatingTileContent;

/** A small code editor for JSON and script-like text, shown in tile popups. "Apply" or F5 runs
    the text through the compile function (JSON parsing by default) and hands the value to the
    callback; an editor built on a panel without a callback imports the value into the panel. */
class JSONEditor : public juce::Component,
                   public juce::Button::Listener,
                   public juce::CodeDocument::Listener
{
public:
    using CompileFunction = std::function<juce::Result(const juce::String& text, juce::var& result)>;
    using Callback = std::function<void(const juce::var&)>;

    static constexpr int hintDelayMs = 1000;

    /** Edits the text with the tokeniser (owned). */
    JSONEditor(const juce::String& text, std::unique_ptr<juce::CodeTokeniser> tokeniser);

    /** Edits the value as JSON text. */
    explicit JSONEditor(const juce::var& data);

    /** Edits the export of a panel and applies into it (the editor keeps only a weak link). */
    explicit JSONEditor(FloatingTileContent& panel);

    ~JSONEditor() override;

    void setCompileFunction(CompileFunction f) { compileFunction = std::move(f); }
    void setCallback(Callback f) { callback = std::move(f); }
    void setCloseAfterApply(bool shouldClose) noexcept { closeAfterApply = shouldClose; }
    void hideLineNumbers();

    /** Applies the text (through the callback, else into the panel). Answers whether it did. */
    bool apply();

    /** Imports the document parsed as JSON into the edited panel; false when there is none or
        the text is no JSON (a box says why). */
    bool applyToPanel();

    juce::CodeDocument& getDocument() noexcept { return document; }
    juce::CodeEditorComponent& getEditor() noexcept { return *editor; }
    juce::Label& getHint() noexcept { return hint; }
    juce::TextButton& getApplyButton() noexcept { return applyButton; }
    juce::ResizableCornerComponent& getResizer() noexcept { return *resizer; }
    const juce::ComponentBoundsConstrainer& getConstrainer() const noexcept { return constrainer; }

    /** Lets a test pretend the editor opened that long ago. */
    void setCreationTime(juce::uint32 msCounter) noexcept { createdAt = msCounter; }

    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void buttonClicked(juce::Button* b) override;
    void codeDocumentTextInserted(const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted(int startIndex, int endIndex) override;

    /** The value as JSON text, not on one line, with at most 8 decimal places. */
    static juce::String toJSONText(const juce::var& data);

private:
    void setup(const juce::String& text);
    void textChanged();

    juce::uint32 createdAt;
    CompileFunction compileFunction;
    Callback callback;
    juce::CodeDocument document;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    juce::Label hint;
    juce::TextButton applyButton { "Apply" };
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;

    juce::Component::SafePointer<juce::Component> editedPanel;
    FloatingTileContent* editedContent = nullptr; // valid while editedPanel is
    bool closeAfterApply = false;

    JUCE_DECLARE_NON_COPYABLE(JSONEditor)
};
} // namespace mivo
