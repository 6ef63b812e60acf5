/*
 * Checks where message boxes go: a controller's request becomes a box over an open editor or a
 * console line without one, and the dialogs of scripts and of the overlay pass through the same
 * boxes. The fixture makes a bare processor, and tests open an editor on it when they need one. A
 * hook in the log struct answers each request at once, so nothing waits for a user. The log must
 * exist before the call that asks for a box.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/files/FrontendHandler.h"
#include "ui/dialogs/DeactiveOverlay.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/editor/FrontendProcessorEditor.h"
#include "scripting/api/EngineDialogs.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/MessageBoxes.h"

#include <memory>
#include <thread>
#include <vector>

using namespace mivo;

namespace
{
// Records the box requests made while it lives and gives them one prepared answer, where false is
// Cancel and true is OK. The hook captures this, so an instance must stay where it was made. It is
// declared last so that the list and the answer exist before it is installed and until it is
// removed.
struct BoxLog
{
    std::vector<MessageBoxRequest> boxes;
    bool answer = false;
    ScopedMessageBoxHook hook { [this](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return juce::var(answer);
    } };
};

struct EditorBoxes : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
        processor = std::make_unique<FrontendProcessor>();
    }

    std::unique_ptr<FrontendProcessorEditor> open()
    {
        // createEditor() hands over a raw pointer, which the returned unique_ptr takes at the end.
        // The short pump lets messages posted by the opening arrive before a test looks at the
        // editor.
        auto* e = dynamic_cast<FrontendProcessorEditor*>(processor->createEditor());
        EXPECT_NE(e, nullptr);
        e->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        e->setVisible(true);
        test::pumpMessages(50);
        return std::unique_ptr<FrontendProcessorEditor>(e);
    }

    bool consoleHasLineEndingWith(const juce::String& line)
    {
        for (const auto& l : processor->getConsoleHandler().getConsoleLines())
            if (l.endsWith(line))
                return true;

        return false;
    }

    bool consoleHas(const juce::String& line)
    {
        return test::pumpUntil([&] { return consoleHasLineEndingWith(line); }, 3000);
    }

    std::unique_ptr<FrontendProcessor> processor;
};
} // namespace

TEST_F(EditorBoxes, TheControllersBoxShowsOverAnOpenEditorAndOtherwiseGoesToTheConsole)
{
    BoxLog log;
    auto& console = processor->getConsoleHandler();

    // No editor: a console line (delivered once the engine's timers run again).
    const int queued = console.getNumQueuedMessages();
    processor->showMessageBox("No valid container", "This preset is not a container file", 3);
    EXPECT_TRUE(log.boxes.empty());
    EXPECT_EQ(console.getNumQueuedMessages(), queued + 1);

    auto editor = open();
    EXPECT_TRUE(consoleHas("No valid container: This preset is not a container file"));

    processor->showMessageBox("Open", "with an editor", 1);
    ASSERT_EQ(log.boxes.size(), 1u);
    EXPECT_EQ(log.boxes[0].title, "Open");
    EXPECT_EQ(log.boxes[0].text, "with an editor");
    EXPECT_EQ(log.boxes[0].iconType, 1);
    // The absence of a line can only be tested after giving a misrouted one time to arrive, hence
    // the full half second.
    test::pumpMessages(500);
    EXPECT_FALSE(consoleHasLineEndingWith("Open: with an editor")) << "the box instead of a line";

    // From a worker the box comes later, on the message thread.
    std::thread worker([this] { processor->showMessageBox("Worker", "asked off the message thread", 0); });
    // join() blocks the message thread without pumping it, so the worker's call has to return
    // without waiting for the box. The count is still 1 here and reaches 2 only once the loop is
    // pumped.
    worker.join();
    EXPECT_EQ(log.boxes.size(), 1u);
    ASSERT_TRUE(test::pumpUntil([&] { return log.boxes.size() == 2; }));
    EXPECT_EQ(log.boxes[1].title, "Worker");

    editor.reset();
    test::pumpMessages(20);
    const int queuedAfter = console.getNumQueuedMessages();
    processor->showMessageBox("Closed", "again", 0);
    EXPECT_EQ(log.boxes.size(), 2u);
    EXPECT_EQ(console.getNumQueuedMessages(), queuedAfter + 1);
}

TEST_F(EditorBoxes, TheScriptEnginesDialogsAreTheEnginesBoxes)
{
    BoxLog log;
    log.answer = true;
    auto& dialogs = ScriptingApi::EngineDialogs::get();

    dialogs.showMessage("Title", "Some **text**", 3);
    ASSERT_EQ(log.boxes.size(), 1u);
    EXPECT_EQ(log.boxes[0].kind, MessageBoxRequest::Notice);
    EXPECT_EQ(log.boxes[0].iconType, 3);

    int answers = 0;
    bool lastAnswer = false;
    // The hook answers within the call, so the callback has already run once when askOkCancel()
    // returns and no pumping is needed.
    dialogs.askOkCancel("Sure?", "Really", [&](bool ok) {
        ++answers;
        lastAnswer = ok;
    });
    ASSERT_EQ(log.boxes.size(), 2u);
    EXPECT_EQ(log.boxes[1].kind, MessageBoxRequest::OkCancel);
    EXPECT_EQ(log.boxes[1].title, "Sure?");
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(lastAnswer);
}

TEST_F(EditorBoxes, TheEditorsOverlayAsksThroughTheBoxesBeforeAFolderForUninstalledSamples)
{
    BoxLog log;
    // Without this the editor has no overlay and getDeactiveOverlay() returns null, so it comes
    // before open().
    processor->setUseDefaultOverlay(true);
    auto editor = open();
    auto* overlay = editor->getDeactiveOverlay();
    ASSERT_NE(overlay, nullptr);

    overlay->setState(DeactiveOverlayState::SampleArchiveNotInstalled, true);
    EXPECT_TRUE(overlay->isVisible());

    // Cancel: the installer instead of the folder chooser, which first asks for the archive (and whose file
    // choosers are answered with nothing).
    ScopedFileChooserHook noFiles([](const FileChooserRequest&) { return juce::File(); });
    // The log's answer is left at false, which is the Cancel here. The second box comes later than
    // the click, since the installer first runs its file choosers, so the test waits for at least
    // two.
    overlay->getChooseSampleFolderButton().triggerClick();
    ASSERT_TRUE(test::pumpUntil([&] { return log.boxes.size() >= 2; }));
    EXPECT_EQ(log.boxes[0].kind, MessageBoxRequest::OkCancel);
    EXPECT_EQ(log.boxes[0].title, "Have you installed the samples yet");
    EXPECT_TRUE(log.boxes[0].text.startsWith("Use this only if you have previously installed and extracted all samples"));
    EXPECT_EQ(log.boxes[0].iconType, 2);
    EXPECT_EQ(log.boxes[1].title, "Choose the Sample Archive");
    EXPECT_TRUE(overlay->getState().isActive(DeactiveOverlayState::SampleArchiveNotInstalled));
}

TEST_F(EditorBoxes, AChosenSampleFolderIsCheckedAndReportedThroughTheBoxes)
{
    BoxLog log;
    processor->setUseDefaultOverlay(true);
    auto editor = open();
    auto* overlay = editor->getDeactiveOverlay();
    ASSERT_NE(overlay, nullptr);
    overlay->setState(DeactiveOverlayState::SampleFolderMissing, true);

    // An instrument without samplers misses no sample: the folder is taken and the box says so.
    test::ScopedTempFolder folder;
    overlay->sampleFolderChosen(folder.folder);
    EXPECT_EQ(FrontendHandler::getSampleLocation(), folder.folder);
    ASSERT_EQ(log.boxes.size(), 1u);
    EXPECT_EQ(log.boxes[0].title, "Sample Folder changed");
    EXPECT_EQ(log.boxes[0].iconType, 0);
    EXPECT_FALSE(overlay->getState().isActive(DeactiveOverlayState::SampleFolderMissing));
}
