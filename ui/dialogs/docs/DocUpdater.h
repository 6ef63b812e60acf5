#pragma once

#include "markdown/database/DatabaseCrawler.h"
#include "ui/dialogs/DialogWindowWithBackgroundThread.h"
#include "ui/dialogs/MarkdownHelpButton.h"

#include <optional>

namespace mivo
{
class MarkdownDatabaseHolder;

/** Keeps the cache files of a documentation database up to date: rebuilt from the markdown
    repository, downloaded from the documentation server when its hashes changed, or exported
    as offline HTML. A fast mode runs the server update at once and shows nothing.

    What comes from the server is checked before it counts: the hash answer must be a 200 with
    integer hashes, and a downloaded file must expand into a value tree before it replaces the
    local one; the local hash of a file that failed its check stays, so the next update fetches
    it again. Every network read has a finite time-out and stops when the dialog is cancelled.
*/
class DocUpdater : public DialogWindowWithBackgroundThread,
                   public DatabaseCrawler::Logger,
                   public juce::ComboBox::Listener
{
public:
    enum ResultBits
    {
        imageUpdated = 1,
        contentUpdated = 2,
        serverReached = 4,
        failed = 8,
        aborted = 16
    };

    static constexpr int networkTimeoutMs = 10000;

    /** The server's answer to the hash request and the cache folder's copy of it: one file name
        and two keys. */
    static constexpr const char* hashFileName = "hash.json";
    static constexpr const char* contentHashKey = "content-hash";
    static constexpr const char* imageHashKey = "image-hash";

    /** The hashes of the two cache files. */
    struct CacheHashes
    {
        juce::int64 content = 0, images = 0;
    };

    /** The hashes of the server's answer to the hash request: only a 200 whose text is a JSON
        object with integer hashes counts, anything else is no answer. */
    static std::optional<CacheHashes> readServerHashes(const juce::String& answer, int status);

    /** The hashes of the cache folder's "hash.json": 0 for each that it does not hold as an integer. */
    static CacheHashes readLocalHashes(const juce::File& localHashFile);

    /** The text of "hash.json" that holds these hashes. */
    static juce::String writeHashes(const CacheHashes& hashes);

    DocUpdater(MarkdownDatabaseHolder& holder, bool fastMode, bool editingEnabled, MainController* mc = nullptr);
    ~DocUpdater() override;

    /** The message of a result code ("Everything is up to date" ...); empty for other codes. */
    static juce::String getResultText(int code);

    juce::URL serverBaseUrl() const;
    juce::URL serverHashUrl() const;

    /** Opens the configured server's hash file; the only address that is ever probed. */
    bool probeInternetConnection() const;

    bool checkConditionsBeforeStartingThread() override;
    void run() override;
    void threadFinished() override;
    void logMessage(const juce::String& message) override { showStatusMessage(message); }
    void comboBoxChanged(juce::ComboBox* box) override;

    int getResultCode() const noexcept { return resultCode; }
    juce::FilenameComponent* getTargetDirectoryChooser() noexcept { return targetDirectoryChooser.get(); }

    /** The help on the action choice and on the base URL; null in fast mode. */
    MarkdownHelpButton* getActionHelp() noexcept { return actionHelp.get(); }
    MarkdownHelpButton* getBaseUrlHelp() noexcept { return baseUrlHelp.get(); }

    static juce::String getActionHelpText();
    static juce::String getBaseUrlHelpText();

    /** One step of an update: fetches one cache file from the server, checks it and moves it over
        the old one. False (and the old file kept) for a failed, damaged or cut-short download. */
    bool downloadCacheFile(const juce::String& fileName);

private:
    void fetchServerCache();
    void rebuildLocalCache();
    void exportHtmlDocs();
    void abortExport(const juce::String& message);
    juce::String readText(const juce::URL& url, int& status) const;

    // Deleted before the dialog's own fields go, while the fields they sit on still exist.
    std::unique_ptr<MarkdownHelpButton> actionHelp, baseUrlHelp;
    bool fastMode, editingEnabled;
    MarkdownDatabaseHolder& holder;
    MainController* mc;
    std::unique_ptr<juce::FilenameComponent> markdownRepositoryChooser, targetDirectoryChooser;
    std::unique_ptr<DatabaseCrawler> crawler;
    int resultCode = 0;
    int actionIndex = 1;
    juce::File exportTarget;
    juce::String exportBaseUrl;

    JUCE_DECLARE_NON_COPYABLE(DocUpdater)
};
} // namespace mivo
