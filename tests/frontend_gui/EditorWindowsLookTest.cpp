// Everything the editor opens outside its interface's own widgets wears one dark look: the
// overlay's buttons, the sample folder chooser, and a menu and a dialog window opened with the
// default look, as the Standalone's wrapper opens its Options menu and its Audio/MIDI settings.

#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/editor/FrontendProcessorEditor.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/DeactiveOverlay.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

using namespace mivo;

namespace
{
/** The share of the pixels brighter than a dark grey: JUCE's light look is mostly such pixels,
    its window grey too; the dark look only its text. */
float lightShare(const juce::Image& image)
{
    int light = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            light += (c.getRed() + c.getGreen() + c.getBlue()) / 3 > 110 ? 1 : 0;
        }

    return image.getWidth() * image.getHeight() > 0 ? (float) light / (float) (image.getWidth() * image.getHeight()) : 1.0f;
}

/** The newest showing window on the desktop that is (or holds) a T. */
template <typename T>
juce::Component* findWindowWith()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->isShowing())
        {
            if (dynamic_cast<T*>(c) != nullptr)
                return c;

            for (auto* child : c->getChildren())
                if (dynamic_cast<T*>(child) != nullptr)
                    return c;
        }

    return nullptr;
}

juce::Image snapshotOf(juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f); }

/** The image as a PNG in the folder the run asks for (MIVO_SCREENSHOT_DIR), to look at. */
void keep(const juce::Image& image, const juce::String& name)
{
    if (const auto dir = juce::SystemStats::getEnvironmentVariable("MIVO_SCREENSHOT_DIR", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream stream(juce::File(dir).getChildFile(name));
        stream.setPosition(0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
}

struct EditorWindowsLook : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
        processor.reset(createFrontendProcessorFromEmbeddedData());
        ASSERT_NE(processor, nullptr);
        processor->getProjectHandler().setSamplesFound(false);
        editor.reset(dynamic_cast<FrontendProcessorEditor*>(processor->createEditor()));
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        test::pumpUntil([this] { return editor->isShowing(); });
        test::pumpMessages(100);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();

        if (auto* modal = juce::ModalComponentManager::getInstance())
            modal->cancelAllModalComponents();

        dialog.reset();
        test::pumpMessages(100);
        editor.reset();
        processor.reset();
    }

    test::ScopedTempFolder scratch;
    std::unique_ptr<FrontendProcessor> processor;
    std::unique_ptr<FrontendProcessorEditor> editor;
    juce::AudioDeviceManager devices; // outlives the dialog that shows it
    std::unique_ptr<juce::Component> dialog;
};
} // namespace

TEST_F(EditorWindowsLook, TheOverlaysButtonsTheChooserAMenuAndADialogWindowAreDark)
{
    std::vector<std::pair<juce::String, juce::Image>> shown;

    // The overlay that tells that samples are missing, with its two buttons.
    auto* overlay = editor->getDeactiveOverlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return overlay->isVisible() && overlay->getIgnoreButton().isShowing(); }, 3000));
    ASSERT_TRUE(overlay->getChooseSampleFolderButton().isShowing());
    keep(snapshotOf(*editor), "overlay.png");
    shown.emplace_back("the overlay's Ignore", snapshotOf(overlay->getIgnoreButton()));
    shown.emplace_back("the overlay's Choose Sample Folder", snapshotOf(overlay->getChooseSampleFolderButton()));

    // The folder chooser of the settings, JUCE's own window on this system.
    FileChooserRequest request;
    request.title = "Select new Sample folder";
    request.start = scratch.folder;
    request.chooseFolder = true;
    chooseFileAsync(request, {});
    ASSERT_TRUE(test::pumpUntil([] { return findWindowWith<juce::FileChooserDialogBox>() != nullptr; }, 3000));
    test::pumpMessages(200);
    const auto chooser = snapshotOf(*findWindowWith<juce::FileChooserDialogBox>());
    keep(chooser, "chooser.png");
    shown.emplace_back("the folder chooser", chooser);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    test::pumpMessages(100);

    // A menu of the default look, as the wrapper's Options menu.
    juce::PopupMenu menu;
    menu.setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
    menu.addItem(1, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem(2, "Save current state...");
    menu.addItem(3, "Load a saved state...");
    menu.addSeparator();
    menu.addItem(4, "Reset to default state");
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({ 100, 100, 1, 1 }));
    ASSERT_TRUE(test::pumpUntil([] { return test::findShowingPopupMenu() != nullptr; }, 3000));
    test::pumpMessages(100);
    const auto menuImage = snapshotOf(*test::findShowingPopupMenu());
    keep(menuImage, "menu.png");
    shown.emplace_back("a menu", menuImage);
    juce::PopupMenu::dismissAllActiveMenus();

    // A dialog window of the default look, as the wrapper's Audio/MIDI settings.
    juce::DialogWindow::LaunchOptions o;
    o.content.setOwned(new juce::AudioDeviceSelectorComponent(devices, 0, 0, 0, 2, true, false, true, false));
    o.content->setSize(500, 450);
    o.dialogTitle = "Audio/MIDI Settings";
    o.dialogBackgroundColour = o.content->getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    o.useNativeTitleBar = false;
    dialog.reset(o.create());
    dialog->setVisible(true);
    test::pumpMessages(200);
    const auto dialogImage = snapshotOf(*dialog);
    keep(dialogImage, "dialog.png");
    shown.emplace_back("a dialog window", dialogImage);

    for (const auto& [what, image] : shown)
        EXPECT_LT(lightShare(image), 0.25f) << what << " is light: " << lightShare(image) * 100.0f << " % of its pixels";
}
