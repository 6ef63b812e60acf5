#pragma once

#include "codec/MlacArchiver.h"
#include "ui/dialogs/DialogWindowWithBackgroundThread.h"

namespace mivo
{
class MainController;

/** Installs the downloaded sample archive (".mr1", maybe split): the user picks the archive and
    a target folder, the worker extracts it there, and only a clean extraction makes the folder
    the instrument's sample location and marks the samples as present.
*/
class SampleDataImporter : public DialogWindowWithBackgroundThread,
                           public mlac::MlacArchiver::Listener
{
public:
    /** Builds the dialog, then asks for the archive and the folder (asynchronous choosers). */
    explicit SampleDataImporter(MainController& mc);
    ~SampleDataImporter() override;

    /** Opens the dialog over the editor that holds anchor (on the desktop without one). */
    static SampleDataImporter* show(MainController& mc, juce::Component& anchor);

    /** "Please select the Orvandel Lumivex Resources 1.0.0.mr1 file that you've downloaded". */
    static juce::String getArchiveNameText();

    /** Documents / "Orvandel" / "Orvandel Lumivex" / "Samples", never a system folder. */
    static juce::File getDefaultSampleFolder();

    bool checkConditionsBeforeStartingThread() override;
    void run() override;
    void threadFinished() override;

    void logStatusMessage(const juce::String& message) override;
    void logVerboseMessage(const juce::String&) override {}
    void criticalErrorOccurred(const juce::String& message) override;

    juce::File getSourceFile() const;
    juce::File getTargetDirectory() const;

    juce::FilenameComponent& getArchiveField() noexcept { return *archiveField; }
    juce::FilenameComponent& getFolderField() noexcept { return *folderField; }

    const juce::String& getResultMessage() const noexcept { return resultMessage; }
    const juce::String& getCriticalError() const noexcept { return criticalError; }

private:
    void updateFirstStatus();

    MainController& mc;
    juce::String resultMessage, criticalError;

    // What the job works on, taken from the rows on the message thread when OK is pressed.
    juce::File jobArchive, jobTarget;
    int jobOverwriteMode = 0;

    bool extractionSucceeded = false;
    std::unique_ptr<juce::FilenameComponent> archiveField, folderField;
    double partProgress = 0.0, totalProgress = 0.0;
    std::unique_ptr<juce::ProgressBar> partBar, totalBar;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SampleDataImporter)
};
} // namespace mivo
