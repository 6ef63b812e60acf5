#pragma once

#include "toolkit/identifiers/IdentifierTable.h"
#include "code_editor/document/CoallescatedCodeDocumentListener.h"
#include "code_editor/document/TextDocument.h"
#include "code_editor/editor/FullEditor.h"
#include "code_editor/editor/MarkdownPreviewSyncer.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/MivoShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
class MarkdownPreview;

/** The tile panel that edits the markdown documentation: a code editor over one document, a
    toolbar that creates, opens and saves pages and inserts links, images and tables, and a
    connection to a documentation preview that shows the edited text. */
class MarkdownEditorPanel : public FloatingTileContent,
                            public juce::Component,
                            public juce::Button::Listener
{
public:
    static inline const juce::Identifier panelTypeId = ::mivo::IdentifierTable::get("Markdown Editor");

    /** The toolbar icons by id; other names are normalised to link anchors first. */
    struct Factory : public PathFactory
    {
        juce::Path createPath(const juce::String& name) const override;
        juce::StringArray getIdList() const override;
    };

    enum ButtonIndex
    {
        livePreview = 0,
        newFile,
        openFile,
        saveFile,
        createLink,
        createImage,
        createTable,
        settings,
        numButtons
    };

    /** What a file chooser is asked for. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File start;
        juce::String patterns;
        bool saving = false;
        bool warnAboutOverwriting = false;
        bool directories = false;
    };

    /** Opens a chooser and calls back with the picked file (a null file when cancelled). The
        native asynchronous chooser by default; tests answer it themselves. */
    using ChooserFunction = std::function<void(const ChooserRequest&, std::function<void(juce::File)>)>;
    static ChooserFunction& chooserHook();

    /** Makes the settings window the toolbar's last button shows over the editor's base window. */
    static std::function<std::unique_ptr<juce::Component>(MarkdownEditorPanel&)> settingsWindowFactory;

    /** The default: the settings window over every category of the controller's settings, or
        none when the controller has no settings. */
    static std::unique_ptr<juce::Component> createSettingsWindow(MarkdownEditorPanel& panel);

    explicit MarkdownEditorPanel(FloatingTile* parent);
    ~MarkdownEditorPanel() override;

    juce::Identifier getPanelTypeId() const override { return panelTypeId; }

    void loadFile(const juce::File& file);
    void loadText(const juce::String& text);

    /** Connects a preview that shows the edited text and scrolls along with the editor; null is
        ignored. */
    void setPreview(MarkdownPreview* newPreview);

    /** True with a live connected preview, else connects the controller's current one. */
    bool ensurePreviewConnection();

    MarkdownPreview* getPreview() const { return preview.getComponent(); }

    /** The root folder of the controller's documentation pages. */
    juce::File getDocumentationRoot() const;

    const juce::File& getCurrentFile() const noexcept { return currentFile; }
    juce::CodeDocument& getDocument() noexcept { return document; }
    mcl::FullEditor& getFullEditor() noexcept { return *editor; }
    mcl::TextEditor& getEditor() noexcept { return editor->editor; }
    /** The coupling with the connected preview, or null while none is connected. */
    mcl::MarkdownPreviewSyncer* getSyncer() const noexcept { return syncer.get(); }
    MivoShapeButton& getButton(int index) { return *buttons[index]; }

    /** The text goes to the connected preview this long after the last edit, or after F5. */
    static constexpr int previewDelayMilliseconds = 500;
    bool isPreviewUpdatePending() const { return syncer != nullptr && syncer->isTimerRunning(); }

    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void buttonClicked(juce::Button* b) override;
    void paint(juce::Graphics& g) override;

    /** Writes the document's text with line-feed line ends. */
    bool writeTo(const juce::File& file) const;

private:
    struct DocumentWatcher : public mcl::CoallescatedCodeDocumentListener
    {
        DocumentWatcher(MarkdownEditorPanel& p);
        void codeChanged(bool wasInserted, int startIndex, int endIndex) override;
        MarkdownEditorPanel& panel;
    };

    /** The preview belongs to another tile: the coupling goes before the preview does. */
    struct PreviewWatcher : public juce::ComponentListener
    {
        explicit PreviewWatcher(MarkdownEditorPanel& p) : panel(p) {}
        void componentBeingDeleted(juce::Component& c) override;
        MarkdownEditorPanel& panel;
    };

    void disconnectPreview();

    void replaceText(const juce::String& text, const juce::String& newTitle);
    void createNewFile(const juce::File& chosen);
    void showCreator(int buttonIndex);
    void showSettings();
    void save();

    Factory icons;
    juce::OwnedArray<MivoShapeButton> buttons;
    juce::File currentFile;
    GlobalMivoLookAndFeel laf;
    juce::CodeDocument document;
    mcl::TextDocument textDocument { document };
    juce::Component::SafePointer<MarkdownPreview> preview;
    std::unique_ptr<DocumentWatcher> documentWatcher;
    std::unique_ptr<mcl::FullEditor> editor;
    std::unique_ptr<mcl::MarkdownPreviewSyncer> syncer;
    PreviewWatcher previewWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MarkdownEditorPanel)
};
} // namespace mivo
