/*
 * Installs a sample archive into a folder the user picks. The constructor builds the rows and
 * starts a chain of questions; the check before the start copies the answers into the job members,
 * run() extracts from those copies, and threadFinished() reports. criticalError, resultMessage and
 * extractionSucceeded carry the outcome from the worker to that last step, which changes the
 * sample location only if all three agree on success.
 */
#include "ui/dialogs/SampleDataImporter.h"

#include "controller/MainController.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/MessageBoxes.h"

namespace mivo
{
SampleDataImporter::SampleDataImporter(MainController& controller)
    : DialogWindowWithBackgroundThread("Install Sample Archive", &controller), mc(controller)
{
    // This also creates the folder if needed, so the field normally starts with a valid target and
    // the user can skip choosing one.
    const auto defaultFolder = getDefaultSampleFolder();

    archiveField = std::make_unique<juce::FilenameComponent>("Sample Archive Location", juce::File(), true, false, false,
                                                             "*.mr1", juce::String(), "Choose the Sample Archive");
    archiveField->setSize(300, 24);
    addCustomComponent(archiveField.get());

    folderField = std::make_unique<juce::FilenameComponent>("Sample Folder", defaultFolder, true, true, true, juce::String(),
                                                            juce::String(), "Choose the Sample location folder");
    folderField->setSize(300, 24);
    addCustomComponent(folderField.get());

    // The row index is cast straight to OverwriteMode in run(), so the entries must stay in the
    // order of that enum's values.
    addComboBox("overwrite", { "Overwrite if newer", "Leave existing files", "Force overwrite" }, "Overwrite existing samples");
    getComboBoxComponent("overwrite")->setSelectedItemIndex(0, juce::dontSendNotification);

    addComboBox("deleteArchive", { "No", "Yes" }, "Delete Sample Archive after extraction");
    getComboBoxComponent("deleteArchive")->setSelectedItemIndex(0, juce::dontSendNotification);

    // A ProgressBar keeps a reference to the double it is given, so partProgress and totalProgress
    // must outlive the bars.
    partBar = std::make_unique<juce::ProgressBar>(partProgress);
    partBar->setName("Part Progress");
    partBar->setSize(300, 24);
    addCustomComponent(partBar.get());

    totalBar = std::make_unique<juce::ProgressBar>(totalProgress);
    totalBar->setName("Total Progress");
    totalBar->setSize(300, 24);
    addCustomComponent(totalBar.get());

    addBasicComponents(true);
    updateFirstStatus();

    // Boxes and choosers never block: each answer leads to the next question.
    juce::WeakReference<SampleDataImporter> safeThis(this);
    showMessageBox("Choose the Sample Archive", getArchiveNameText(), 0, &mc);

    FileChooserRequest archiveRequest { "Choose the Sample Archive",
                                        juce::File::getSpecialLocation(juce::File::userHomeDirectory), "*.mr1", false, false };

    // The dialog can be closed while a chooser is open. The callbacks therefore hold a weak
    // reference and leave if it is null before touching any member.
    chooseFileAsync(archiveRequest, [safeThis, defaultFolder](juce::File archive) {
        if (safeThis == nullptr)
            return;

        safeThis->archiveField->setCurrentFile(archive, false, juce::dontSendNotification);
        showMessageBox("Choose the Sample location folder", "Please select the location where you want to install the samples",
                       0, &safeThis->mc);

        FileChooserRequest folderRequest { "Choose the Sample location folder", defaultFolder, "*", true, false };

        chooseFileAsync(folderRequest, [safeThis](juce::File folder) {
            if (safeThis == nullptr)
                return;

            // An empty answer leaves the folder that is already in the field.
            if (folder != juce::File())
                safeThis->folderField->setCurrentFile(folder, false, juce::dontSendNotification);

            safeThis->updateFirstStatus();
        });
    });
}

SampleDataImporter::~SampleDataImporter()
{
    // The worker may still read the fields: it is stopped before they go.
    stopThreadAndWait();

    // The alert window lays out its custom rows again when its look changes: they leave it first.
    while (getNumCustomComponents() > 0)
        removeCustomComponent(0);

    // From here on weak references to this dialog read null, which is what the chooser callbacks
    // test for.
    masterReference.clear();
}

SampleDataImporter* SampleDataImporter::show(MainController& controller, juce::Component& anchor)
{
    auto* d = new SampleDataImporter(controller);
    d->setModalBaseWindowComponent(&anchor);

    // Without a base window above the anchor the hand-over does nothing and the flag stays false,
    // so the dialog gets a desktop window of its own. In both cases the returned pointer is no
    // ownership: the dialog ends through destroy().
    if (! d->isQuasiModal())
    {
        d->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        d->setVisible(true);
    }

    return d;
}

juce::String SampleDataImporter::getArchiveNameText()
{
    return juce::String("Please select the ") + FrontendHandler::productName + " Resources " + FrontendHandler::productVersion
           + ".mr1 file that you've downloaded";
}

juce::File SampleDataImporter::getDefaultSampleFolder()
{
    // The path is the documents folder, then company, product and "Samples". If creating it fails,
    // the path is returned all the same and the check before the start refuses it.
    const auto folder = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                            .getChildFile(FrontendHandler::companyName)
                            .getChildFile(FrontendHandler::productName)
                            .getChildFile("Samples");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File SampleDataImporter::getSourceFile() const
{
    return archiveField->getCurrentFile();
}

juce::File SampleDataImporter::getTargetDirectory() const
{
    return folderField->getCurrentFile();
}

void SampleDataImporter::updateFirstStatus()
{
    const auto archive = getSourceFile();

    // When both choices are missing, the archive is asked for first.
    if (archive.existsAsFile() && getTargetDirectory().isDirectory())
        showStatusMessage("Press OK to extract the samples");
    else if (! archive.existsAsFile())
        showStatusMessage("Please choose the Sample Archive file");
    else
        showStatusMessage("Please choose the target directory");
}

bool SampleDataImporter::checkConditionsBeforeStartingThread()
{
    // Returning false keeps the job from starting, and the dialog stays open for another choice.
    if (! getSourceFile().existsAsFile())
    {
        showMessageBox("No Sample Archive selected", getArchiveNameText(), 1, &mc);
        return false;
    }

    if (! getTargetDirectory().isDirectory())
    {
        showMessageBox("No Sample Location selected", "Please select the location where you want to install the samples", 1, &mc);
        return false;
    }

    // The worker uses these copies, so it does not touch the fields while the user can still edit
    // them.
    jobArchive = getSourceFile();
    jobTarget = getTargetDirectory();
    // A box without a selection gives -1, which is limited to 0, the "Overwrite if newer" row.
    jobOverwriteMode = juce::jlimit(0, 2, getComboBoxComponent("overwrite")->getSelectedItemIndex());
    return true;
}

void SampleDataImporter::run()
{
    extractionSucceeded = false;
    criticalError = {};
    const auto target = jobTarget;

    // The folder was checked when OK was pressed but can have vanished since, so it is tested
    // again before anything is extracted.
    if (! target.isDirectory())
    {
        resultMessage = "You haven't specified a valid target directory";
        return;
    }

    // Set in advance as the answer for a stopped job: when a stop was requested, neither branch at
    // the end replaces it.
    resultMessage = "User pressed cancel";
    showStatusMessage("Reading metadata");
    showStatusMessage("Importing Samples");

    mlac::MlacArchiver::DecompressData data;
    data.overwriteMode = (mlac::MlacArchiver::OverwriteMode) jobOverwriteMode;
    data.sourceFile = jobArchive;
    data.targetDirectory = target;
    data.sharedProgress = &getProgressCounter();

    mlac::MlacArchiver archiver(getCurrentThread());
    archiver.setListener(this);

    // An extraction that finishes after a stop request still counts as cancelled, so the sample
    // location stays as it was.
    if (archiver.extractSampleData(data) && ! threadShouldExit())
    {
        extractionSucceeded = true;
        resultMessage = {};
    }
    else if (! threadShouldExit())
        resultMessage = "Something went wrong during extraction";
}

void SampleDataImporter::threadFinished()
{
    // The sample location moves only after a clean extraction: a half-written folder never
    // becomes the place the instrument reads from.
    if (criticalError.isNotEmpty())
    {
        showMessageBox("Error during sample installation", criticalError, 0, &mc);
        return;
    }

    if (resultMessage.isNotEmpty() || ! extractionSucceeded)
    {
        showMessageBox("Error during sample installation", resultMessage, 0, &mc);
        return;
    }

    // The folder of the finished job is stored, not the one the field may show by now.
    FrontendHandler::setSampleLocation(jobTarget);
    showMessageBox("Samples imported", "All samples were imported successfully. Please relaunch the instrument.", 0, &mc);

    if (auto* gsm = mc.getGlobalSettingManager())
        gsm->setAllSamplesFound(true);

    // The project handler need not be a FrontendHandler; for another kind the cast gives null and
    // the step is skipped.
    if (auto* handler = dynamic_cast<FrontendHandler*>(&mc.getProjectHandler()))
        handler->setSamplesFound(true);

    // A split archive goes as a whole: ".mr1", ".mr2", ... up to the first missing part.
    const auto archive = getSourceFile();

    // Both failure cases have returned above, so a failed install keeps its archive. For "Lib.mr1"
    // the loop tries "Lib.mr1", "Lib.mr2" and onward; the number grows even if a deletion fails,
    // so one locked part does not hold it up.
    if (getComboBoxComponent("deleteArchive")->getSelectedItemIndex() != 0 && archive.existsAsFile())
        for (int part = 1; archive.withFileExtension(".mr" + juce::String(part)).existsAsFile(); ++part)
            archive.withFileExtension(".mr" + juce::String(part)).deleteFile();
}

void SampleDataImporter::logStatusMessage(const juce::String& message)
{
    showStatusMessage(message);
}

void SampleDataImporter::criticalErrorOccurred(const juce::String& message)
{
    showStatusMessage(message);
    // Only the latest error is kept. It does not end run() by itself; threadFinished() acts on it.
    criticalError = message;
}
} // namespace mivo
