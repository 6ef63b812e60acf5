#pragma once

#include "markdown/browser/MarkdownPreview.h"
#include "ui/widgets/MivoShapeButton.h"

namespace mivo
{
/** The bar across the top of the browser: icon buttons for the tree, rebuild, back, forward,
    colour scheme, text selection and editing, and a search field. Typing opens the search
    results popup; a text that starts with "/" is a link into the documentation. */
class MarkdownPreview::Topbar : public juce::Component,
                                public juce::Button::Listener,
                                public juce::Label::Listener,
                                public juce::TextEditor::Listener,
                                public MarkdownDatabaseHolder::DatabaseListener,
                                public juce::KeyListener
{
public:
    class SearchResults;

    /** The browser's icon set, stored as JUCE path data. */
    class TopbarPaths : public PathFactory
    {
    public:
        juce::String getId() const override { return "Markdown Preview"; }
        juce::Path createPath(const juce::String& name) const override;
        juce::StringArray getIdList() const override;
    };

    explicit Topbar(MarkdownPreview& preview);
    ~Topbar() override;

    /** Opens the search results popup below the search field (once). */
    void showPopup();

    void buttonClicked(juce::Button* b) override;
    void labelTextChanged(juce::Label* label) override;
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden(juce::Label* label, juce::TextEditor& editor) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;
    void databaseWasRebuilt() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    /** The open popup of the preview, if any. */
    SearchResults* getSearchResults() const;

    MarkdownDataBase* database = nullptr;
    MarkdownPreview& preview;
    TopbarPaths factory;
    MivoShapeButton tocButton;
    MivoShapeButton homeButton;
    MivoShapeButton backButton;
    MivoShapeButton forwardButton;
    MivoShapeButton lightSchemeButton;
    MivoShapeButton selectButton;
    MivoShapeButton refreshButton;
    MivoShapeButton editButton;
    juce::Label searchBar;
    juce::Path searchPath;

private:
    /** The text of the search field as it is being edited. */
    juce::String getSearchText() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Topbar)
};
} // namespace mivo
