#pragma once

#include "code_editor/document/TextDocument.h"
#include "ui/widgets/MivoShapeButton.h"

namespace mcl
{
/** The editor's find bar: a match counter, case / regex / whole-word toggles, the search text and
    buttons for the previous and next hit, selecting every hit and closing. Hits go to the
    document's search results. */
class SearchBoxComponent : public juce::Component,
                           public juce::KeyListener,
                           public juce::TextEditor::Listener,
                           public juce::Button::Listener,
                           public mivo::PathFactory
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void searchItemsChanged() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    SearchBoxComponent(TextDocument& doc, float fontScale);
    ~SearchBoxComponent() override;

    void addSearchListener(Listener* l);
    void sendSearchChange();
    void search(const juce::String& text);
    void gotoMatch(bool backwards);
    void selectAllOccurrences();
    void close();
    juce::Font getLabelFont() const;
    /** The counter's text, or why a regular expression could not run. */
    juce::String getStatusText() const;

    juce::Path createPath(const juce::String& id) const override;
    juce::StringArray getIdList() const override { return ids; }

    void textEditorTextChanged(juce::TextEditor& e) override { search(e.getText()); }
    bool keyPressed(const juce::KeyPress& k, juce::Component*) override;
    using juce::Component::keyPressed;
    void buttonClicked(juce::Button* b) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Shown instead of the counter when a pattern is malformed or needs more work than allowed. */
    static constexpr const char* badPatternMessage = "invalid or too complex pattern";

    TextDocument& document;
    juce::TextEditor searchField;
    mivo::MivoShapeButton caseButton;
    mivo::MivoShapeButton regexButton;
    mivo::MivoShapeButton wholeButton;
    mivo::MivoShapeButton nextButton;
    mivo::MivoShapeButton prevButton;
    mivo::MivoShapeButton selectAllButton;
    mivo::MivoShapeButton closeButton;

private:
    void postEscapeToParent(const juce::KeyPress& k);
    juce::Array<Selection> searchPlain(const juce::String& text) const;
    /** The plain search on the UTF-8 bytes; handled is false where it cannot give the same hits. */
    juce::Array<Selection> searchPlainBytes(const juce::String& text, const juce::String& content, bool& handled) const;

    juce::Array<juce::WeakReference<Listener>> listeners;
    bool patternFailed = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SearchBoxComponent)
};
} // namespace mcl
