#pragma once

#include "markdown/browser/MarkdownPreview.h"
#include "ui/dialogs/MarkdownEditorPanel.h"

namespace mivo
{
class MainController;

/** The engine's documentation browser: the preview with editing. It switches editing on against
    a local clone of the documentation repository (asking for its folder the first time) and
    off again, and opens pages in markdown editor tabs, creating missing pages on request. */
class MivoMarkdownPreview : public MarkdownPreview
{
public:
    MivoMarkdownPreview(MainController* mc, MarkdownDatabaseHolder& holder);
    ~MivoMarkdownPreview() override;

    void editCurrentPage(const MarkdownLinkRecord& link, bool editShownText) override;
    void enableEditing(bool shouldBeEnabled) override;

    /** A folder is a repository root when it holds "mivo-modules". */
    static bool isRepositoryFolder(const juce::File& folder);

    /** The controller's current documentation preview, which editors connect to. */
    static MarkdownPreview* getCurrentPreview(MainController* mc);
    static void setCurrentPreview(MainController* mc, MarkdownPreview* p);

    /** Runs the documentation update after editing was switched: interactive after a Yes to
        rebuilding the cache, else fast. The documentation updater by default. */
    using UpdaterFunction = std::function<void(MivoMarkdownPreview&, bool interactive, bool editing)>;
    static UpdaterFunction& updaterHook();

    /** The default update: a documentation updater for the holder (fast unless interactive)
        with the new editing state, shown over the preview's base window. */
    static void runDocUpdater(MivoMarkdownPreview& p, bool interactive, bool editing);

    /** Where the documentation settings are written. */
    static juce::File getDocSettingsFile();

    MainController* getMainController() const noexcept { return mc; }

private:
    /** Stores the repository folder; false when it could not be written. */
    bool storeRepositoryFolder(const juce::File& folder);

    void finishSwitch(bool shouldBeEnabled);
    void setEditToggle(bool on);
    void openEditor(const juce::File& file, bool editShownText);

    MainController* mc;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MivoMarkdownPreview)
};
} // namespace mivo
