/*
 * Takes the sample import dialog from its two file choosers to the end of an installation and
 * checks the boxes shown, the link file, the sample location and what is left of the archive. The
 * chooser and box hooks must be in place before the dialog is built, because its constructor
 * already asks for both paths. After OK the tests pump messages until the dialog has deleted
 * itself and only then look at the results. Failed and cancelled runs compare the link file with
 * its text from before.
 */
#include <gtest/gtest.h>

#include "common/ArchiveTestBuilder.h"
#include "common/SettingsTestController.h"
#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/SampleDataImporter.h"

#include <cmath>

using namespace mivo;
using mivo::test::SettingsTestController;

namespace
{
/** Answers the two choosers in turn and records every box. */
struct Answers
{
    // The hooks capture this and read archive and folder only when a chooser opens, so the object
    // must be complete before an importer is created and must not be moved.
    Answers(juce::File archiveToPick, juce::File folderToPick)
        : chooser([this](const FileChooserRequest& r) {
              requests.add(r);
              return r.chooseFolder ? folder : archive;
          }),
          boxHook([this](const MessageBoxRequest& r) {
              boxes.add(r);
              return juce::var(true);
          }),
          archive(archiveToPick), folder(folderToPick)
    {
    }

    juce::StringArray boxTitles() const
    {
        juce::StringArray t;

        for (const auto& b : boxes)
            t.add(b.title);

        return t;
    }

    ScopedFileChooserHook chooser;
    ScopedMessageBoxHook boxHook;
    juce::File archive, folder;
    juce::Array<FileChooserRequest> requests;
    juce::Array<MessageBoxRequest> boxes;
};

// The marker for a missing file differs from an empty one, so a before and after comparison also
// notices a link file that was created in between.
juce::String linkText()
{
    const auto link = FrontendHandler::getLinkFile(FrontendHandler::getAppDataDirectory());
    return link.existsAsFile() ? link.loadFileAsString() : juce::String("<none>");
}

juce::File makeValidArchive(const juce::File& folder)
{
    juce::AudioBuffer<float> audio(1, 20000);

    // Each value is rounded to a whole 16-bit step: the peak is 12000 / 32768, about 0.37, and
    // nothing falls between two steps.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample(0, i, (float) std::round(12000.0 * std::sin(i * 0.01)) / 32768.0f);

    // Split into two part files, as large downloads are.
    test::ArchiveBuilder b(folder, "Orvandel Lumivex Resources 1.0.0");
    b.metadata("{\"Name\": \"Orvandel Lumivex\", \"Version\": \"1.0.0\"}");
    // The final 2 asks for two part files. The tests get the path of the second by changing the
    // returned file's extension to .mr2.
    b.monolith("Piano.ch1", juce::Time(2024, 1, 1, 12, 0), test::makeFlac(audio, 44100), 2);
    return b.finish();
}

/** The importer, deleted at the end unless it closed itself. */
struct Importer
{
    explicit Importer(SettingsTestController& mc) : dialog(new SampleDataImporter(mc)), safe(dialog) {}
    // The SafePointer is null once the dialog has deleted itself, and deleting null does nothing,
    // so both endings are covered. The plain dialog pointer is not reset, so after OK the tests
    // check safe instead.
    ~Importer() { delete safe.getComponent(); }

    void pressOk() { dialog->buttonClicked(dialog->findButton("OK")); }
    juce::String status() { return dialog->getTextEditor("state")->getText(); }

    SampleDataImporter* dialog;
    juce::Component::SafePointer<juce::Component> safe;
};
} // namespace

TEST(SampleArchiveInstaller, CancelledChoosersAskForTheArchive)
{
    SettingsTestController mc;
    // Empty files stand for choosers that were cancelled.
    Answers answers({}, {});
    Importer imp(mc);

    ASSERT_EQ(answers.requests.size(), 2);
    EXPECT_EQ(answers.requests[0].title, "Choose the Sample Archive");
    EXPECT_EQ(answers.requests[0].patterns, "*.mr1");
    EXPECT_EQ(answers.requests[1].title, "Choose the Sample location folder");
    EXPECT_TRUE(answers.requests[1].chooseFolder);
    // One box goes with each chooser, the archive first and the folder second.
    EXPECT_EQ(answers.boxTitles(), juce::StringArray({ "Choose the Sample Archive", "Choose the Sample location folder" }));
    EXPECT_EQ(answers.boxes[0].text, "Please select the Orvandel Lumivex Resources 1.0.0.mr1 file that you've downloaded");

    EXPECT_EQ(imp.status(), "Please choose the Sample Archive file");
    // Cancelling the folder chooser does not leave the target empty; the default takes its place.
    EXPECT_EQ(imp.dialog->getTargetDirectory(), SampleDataImporter::getDefaultSampleFolder());
    EXPECT_TRUE(SampleDataImporter::getDefaultSampleFolder().isAChildOf(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)));

    imp.pressOk();
    // Two boxes came from opening the dialog, so the third is the answer to OK. No thread may have
    // been started by then.
    ASSERT_EQ(answers.boxes.size(), 3);
    EXPECT_EQ(answers.boxes[2].title, "No Sample Archive selected");
    EXPECT_EQ(answers.boxes[2].iconType, 1);
    EXPECT_EQ(imp.dialog->getCurrentThread(), nullptr);
}

TEST(SampleArchiveInstaller, AFolderIsNoArchiveAndAMissingFolderNoTarget)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    const auto archive = temp.folder.getChildFile("x.mr1");
    ASSERT_TRUE(archive.replaceWithText("x"));
    Answers answers(temp.folder, temp.folder.getChildFile("missing"));
    Importer imp(mc);

    EXPECT_EQ(imp.status(), "Please choose the Sample Archive file") << "a folder counts as no archive";

    // A real file replaces the rejected folder, so the missing target is the only thing left to
    // complain about. Its content does not matter, as the installation never starts.
    imp.dialog->getArchiveField().setCurrentFile(archive, false, juce::dontSendNotification);
    imp.dialog->getFolderField().setCurrentFile(temp.folder.getChildFile("missing"), false, juce::dontSendNotification);
    imp.pressOk();
    // The boxes from opening the dialog are still in the list, so only the last one is looked at.
    EXPECT_EQ(answers.boxes.getLast().title, "No Sample Location selected");
    EXPECT_EQ(answers.boxes.getLast().iconType, 1);
}

TEST(SampleArchiveInstaller, DamagedArchiveLeavesTheLocationAndTheFile)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile("Samples");
    ASSERT_TRUE(target.createDirectory());

    // A fixed seed gives the same noise in every run.
    juce::Random r(44);
    juce::MemoryBlock noise(1024);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) r.nextInt(256);

    const auto bad = temp.folder.getChildFile("bad.mr1");
    ASSERT_TRUE(bad.replaceWithData(noise.getData(), noise.getSize()));
    const auto linkBefore = linkText();

    Answers answers(bad, target);
    Importer imp(mc);
    // The status only shows that a file was chosen; that its content is noise comes out during
    // extraction.
    EXPECT_EQ(imp.status(), "Press OK to extract the samples");
    // Deletion is switched on deliberately: otherwise the file's survival at the end would prove
    // nothing.
    imp.dialog->getComboBoxComponent("deleteArchive")->setSelectedItemIndex(1);
    answers.boxes.clear();

    imp.pressOk();
    ASSERT_TRUE(test::pumpUntil([&] { return imp.safe == nullptr; }, 10000));
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].title, "Error during sample installation");
    EXPECT_EQ(linkText(), linkBefore);
    EXPECT_TRUE(bad.existsAsFile()) << "a failed installation never deletes the archive";
}

TEST(SampleArchiveInstaller, EntriesNeverLeaveTheTargetFolder)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile("Samples");
    ASSERT_TRUE(target.createDirectory());

    juce::AudioBuffer<float> audio(1, 1000);
    audio.clear();
    test::ArchiveBuilder b(temp.folder, "evil");
    b.metadata("{}");
    // From the target folder this name leads to its parent, the temporary folder, which is where
    // the checks below look for a stray file. The audio itself is valid, so the name is the only
    // reason to fail.
    b.monolith("../escaped.ch1", juce::Time(2024, 1, 1, 0, 0), test::makeFlac(audio, 44100));
    const auto archive = b.finish();
    const auto linkBefore = linkText();

    Answers answers(archive, target);
    Importer imp(mc);
    answers.boxes.clear();
    imp.pressOk();
    ASSERT_TRUE(test::pumpUntil([&] { return imp.safe == nullptr; }, 10000));

    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].title, "Error during sample installation");
    EXPECT_TRUE(answers.boxes[0].text.startsWith("Invalid file name in archive")) << answers.boxes[0].text;
    EXPECT_FALSE(temp.folder.getChildFile("escaped.ch1").exists());
    EXPECT_FALSE(temp.folder.getChildFile("escaped.mlac").exists());
    EXPECT_EQ(linkText(), linkBefore) << "the location changes only after a clean extraction";
}

TEST(SampleArchiveInstaller, ValidArchiveInstallsAndMovesTheSampleLocation)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile("Samples");
    ASSERT_TRUE(target.createDirectory());
    const auto archive = makeValidArchive(temp.folder);

    auto* handler = dynamic_cast<FrontendHandler*>(&mc.getProjectHandler());
    ASSERT_NE(handler, nullptr);
    // Starts from false, so the true checked at the end can only come from the installation.
    handler->setSamplesFound(false);

    Answers answers(archive, target);
    Importer imp(mc);
    EXPECT_EQ(imp.status(), "Press OK to extract the samples");
    imp.dialog->getComboBoxComponent("deleteArchive")->setSelectedItemIndex(1);
    answers.boxes.clear();

    imp.pressOk();
    ASSERT_TRUE(test::pumpUntil([&] { return imp.safe == nullptr; }, 20000));

    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].title, "Samples imported");
    EXPECT_EQ(answers.boxes[0].text, "All samples were imported successfully. Please relaunch the instrument.");
    // The link file holds the target's full path; trim() ignores white space around it, such as a
    // line break.
    EXPECT_EQ(linkText().trim(), target.getFullPathName());
    EXPECT_EQ(FrontendHandler::getSampleLocation(), target);
    EXPECT_TRUE(handler->areSamplesFound());
    EXPECT_TRUE(mc.allSamplesFound);
    EXPECT_GT(target.getNumberOfChildFiles(juce::File::findFiles), 0);
    EXPECT_FALSE(archive.existsAsFile()) << "deleteArchive was Yes";
    EXPECT_FALSE(archive.withFileExtension(".mr2").existsAsFile()) << "with every part";
}

TEST(SampleArchiveInstaller, CancelAfterOkNeverMovesTheLocation)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile("Samples");
    ASSERT_TRUE(target.createDirectory());
    const auto archive = makeValidArchive(temp.folder);
    // Taken before the dialog exists, so any change made by the cancelled run would show.
    const auto linkBefore = linkText();

    Answers answers(archive, target);
    Importer imp(mc);
    answers.boxes.clear();

    // Whether or not the job got to its end first, a cancelled installation completes nothing.
    imp.pressOk();
    // No messages are pumped between the two clicks, so whatever the job posts to the message
    // thread can arrive only after the cancellation.
    imp.dialog->buttonClicked(imp.dialog->findButton("Cancel"));
    ASSERT_TRUE(test::pumpUntil([&] { return imp.safe == nullptr; }, 10000));
    // The dialog is gone by now, but a late message could still bring up a box or move the
    // location; this gives it time to arrive before the checks.
    test::pumpMessages(50);

    EXPECT_TRUE(answers.boxes.isEmpty());
    EXPECT_EQ(linkText(), linkBefore);
    EXPECT_TRUE(archive.existsAsFile());
    // A cancelled run deletes neither of the two parts.
    EXPECT_TRUE(archive.withFileExtension(".mr2").existsAsFile());
}
