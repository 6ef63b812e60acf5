#pragma once

#include "codec/MlacArchiver.h"
#include "ui/dialogs/DialogWindowWithBackgroundThread.h"

namespace mivo
{
class MainController;
class FileHandlerBase;

/** Packs the monolith sample files of the product (or of one installed expansion) into archive
    parts for an installer: the engine's own sample archive (".mr1") through the archive writer,
    or the split zip format (".qjx") written here. Either way a part appears only complete, and a
    stopped or failed export leaves no part behind.
*/
class SampleArchiveExporter : public DialogWindowWithBackgroundThread,
                              public mlac::MlacArchiver::Listener
{
public:
    explicit SampleArchiveExporter(MainController& mc);
    ~SampleArchiveExporter() override;

    juce::File getArchiveFile() const;
    juce::String getExpansionName() const;
    juce::String getMetadata();

    /** The "Name" of the "ExpansionInfo" an info file (".mxi", XML or a binary tree) holds; empty
        for a missing, oversized or broken file. */
    static juce::String readInfoFileName(const juce::File& infoFile);

    /** Larger info files are no expansion's info. */
    static constexpr juce::int64 maxInfoFileSize = 256 * 1024 * 1024;

    /** The existing monolith files of the monolith sample maps in the export's pool, sorted by path. */
    virtual juce::Array<juce::File> collectSampleFiles();

    /** The "*.mwm" files directly inside the export's samples folder. */
    juce::Array<juce::File> collectWavetableFiles() const;

    /** The largest part size that "split" selects (1 MiB without a selection). */
    juce::int64 getPartSize() const;

    /** Takes what the job works on from the rows (message thread). */
    bool checkConditionsBeforeStartingThread() override;
    void run() override;
    void threadFinished() override;

    void logStatusMessage(const juce::String& message) override;
    void logVerboseMessage(const juce::String&) override {}
    void criticalErrorOccurred(const juce::String& message) override;

    juce::FilenameComponent& getInfoFileField() noexcept { return *infoField; }
    juce::FilenameComponent& getTargetField() noexcept { return *targetField; }

    /** Where the log of a failed export goes: the desktop, or the app-data folder without one. */
    static juce::File getLogFile();

    const juce::Array<juce::File>& getWrittenParts() const noexcept { return writtenParts; }

private:
    FileHandlerBase* getExportHandler(const juce::String& expansionName) const;
    bool writeOwnArchive(const juce::Array<juce::File>& samples);
    bool writeZipParts(const juce::Array<juce::File>& samples);
    bool writePart(juce::ZipFile::Builder& builder, const juce::File& part);

    MainController& mc;
    juce::String exportLog, criticalError;

    // The rows as they were when OK was pressed: the job never reads the interface.
    juce::File jobArchive;
    juce::int64 jobPartSize = 0;
    int jobFormat = 1;
    juce::String jobExpansionName, jobMetadata;
    juce::File jobInfoFile;
    int numSampleFiles = 0;
    juce::Array<juce::File> writtenParts;
    std::unique_ptr<juce::FilenameComponent> infoField, targetField;
};
} // namespace mivo
