/*
 * Drives a DeactiveOverlay through its broadcaster, its state setter and direct button calls, then
 * checks what is visible and which hooks ran. The fixture ties the hooks to its own fields, so a
 * test sets an input such as samplesFound before it acts and reads accepted, boxes or
 * sampleLocation afterwards. Messages and fades need the message loop, so visibility is polled
 * with pumpUntil, while state changes made by a direct call are checked straight after it.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "ui/dialogs/DeactiveOverlay.h"

using namespace mivo;

namespace
{
struct OverlayFixture : public ::testing::Test
{
    OverlayFixture()
    {
        // The hooks are filled in before the overlay is built, because it receives them through
        // its constructor.
        hooks.getSampleLocation = [this] { return sampleLocation; };
        hooks.setSampleLocation = [this](const juce::File& f) { sampleLocation = f; };
        hooks.checkAllSampleReferences = [this] { return samplesFound; };
        hooks.acceptMissingSamples = [this] { ++accepted; };
        hooks.showMessageBox = [this](const juce::String& title, const juce::String&) { boxes.add(title); };

        overlay = std::make_unique<DeactiveOverlay>(broadcaster, hooks);
        parent.setSize(400, 300);
        // addChildComponent leaves the overlay hidden, so a test can see it turn visible.
        parent.addChildComponent(*overlay);
        overlay->setBounds(parent.getLocalBounds());
    }

    // The overlay goes before the members are destroyed. In plain reverse order sampleLocation and
    // boxes would go first, while the overlay still had hooks that refer to them.
    ~OverlayFixture() override { overlay.reset(); }

    OverlayMessageBroadcaster broadcaster;
    DeactiveOverlay::Hooks hooks;
    juce::Component parent;
    std::unique_ptr<DeactiveOverlay> overlay;
    juce::File sampleLocation;
    bool samplesFound = false;
    int accepted = 0;
    juce::StringArray boxes;
};
} // namespace

TEST_F(OverlayFixture, MessageShowsTheOverlayAndOkHidesItAfterTheFade)
{
    EXPECT_FALSE(overlay->isVisible());
    // State 13 shows the text sent with it, unlike state 10 below, which has a fixed text.
    broadcaster.sendOverlayMessage(13, "Preset saved");
    ASSERT_TRUE(test::pumpUntil([&] { return overlay->isVisible(); }));
    EXPECT_EQ(overlay->getDescriptionLabel().getText(), "Preset saved");
    EXPECT_EQ(overlay->getFadeCounter(), DeactiveOverlay::fadeSteps);
    EXPECT_TRUE(overlay->getIgnoreButton().isVisible());
    EXPECT_EQ(overlay->getIgnoreButton().getButtonText(), "OK");
    EXPECT_FALSE(overlay->getChooseSampleFolderButton().isVisible());

    overlay->buttonClicked(&overlay->getIgnoreButton());
    // State and text are checked without pumping, since the click itself clears them; the hiding
    // has to wait for the message loop.
    EXPECT_FALSE(overlay->getState().hasAnyState());
    EXPECT_TRUE(overlay->getDescriptionLabel().getText().isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return ! overlay->isVisible(); }));
    // The same button accepts missing samples in other states; confirming a plain message must not
    // count as that.
    EXPECT_EQ(accepted, 0);
}

TEST_F(OverlayFixture, SampleFolderStateShowsItsFixedTextAndTheFolderChoiceResolvesIt)
{
    // The text sent along is dropped for state 10; the label shows the fixed text instead.
    broadcaster.sendOverlayMessage(10, "The sample a.wav was not found.");
    ASSERT_TRUE(test::pumpUntil([&] { return overlay->isVisible(); }));
    EXPECT_EQ(overlay->getDescriptionLabel().getText(), DeactiveOverlayState::getOverlayTextForState(10));
    EXPECT_TRUE(overlay->getChooseSampleFolderButton().isVisible());
    EXPECT_EQ(overlay->getIgnoreButton().getY(), overlay->getChooseSampleFolderButton().getY() + 40);

    // A folder that does not exist keeps the state.
    overlay->sampleFolderChosen(juce::File("/nonexistent/folder/for/samples"));
    EXPECT_TRUE(overlay->getState().isActive(10));
    // The refused folder is passed over without a message box.
    EXPECT_TRUE(boxes.isEmpty());

    test::ScopedTempFolder folder;
    // Set before the choice, because the reference check hook returns this value at the moment it
    // is called.
    samplesFound = true;
    overlay->sampleFolderChosen(folder.folder);
    EXPECT_EQ(sampleLocation, folder.folder);
    EXPECT_EQ(boxes, juce::StringArray("Sample Folder changed"));
    EXPECT_FALSE(overlay->getState().hasAnyState());
    ASSERT_TRUE(test::pumpUntil([&] { return ! overlay->isVisible(); }));
}

TEST(DeactiveOverlay, UninstalledSamplesAskBeforeTheFolderChoiceAndCancelOpensTheInstaller)
{
    OverlayMessageBroadcaster broadcaster;
    DeactiveOverlay::Hooks hooks;
    juce::StringArray asked;
    int installers = 0;
    // The answer is given inside the hook call, so the whole chain from button to installer ends
    // within buttonClicked and nothing has to be pumped.
    hooks.askOkCancel = [&asked](const juce::String& title, const juce::String& text, std::function<void(bool)> answer) {
        asked.add(title);
        asked.add(text);
        answer(false);
    };
    hooks.showSampleInstaller = [&installers](juce::Component&) { ++installers; };

    DeactiveOverlay overlay(broadcaster, hooks);
    overlay.setState(DeactiveOverlayState::SampleArchiveNotInstalled, true);
    overlay.buttonClicked(&overlay.getChooseSampleFolderButton());

    // One question adds a title and a text, so two entries mean it was asked once.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], "Have you installed the samples yet");
    EXPECT_EQ(asked[1], "Use this only if you have previously installed and extracted all samples from the .mr1 file.\n"
                        "If you don't have installed them yet, press cancel to open the sample install dialogue instead");
    EXPECT_EQ(installers, 1);
    // Cancelling leaves the state active, as no folder has been chosen yet.
    EXPECT_TRUE(overlay.getState().isActive(DeactiveOverlayState::SampleArchiveNotInstalled));
}

TEST_F(OverlayFixture, IgnoreAcceptsMissingSamples)
{
    // Two states are active together; a single press clears both and accepts once, not once per
    // state.
    overlay->setState(12, true);
    overlay->setState(10, true);
    overlay->buttonClicked(&overlay->getIgnoreButton());
    EXPECT_EQ(accepted, 1);
    EXPECT_FALSE(overlay->getState().hasAnyState());
}

TEST_F(OverlayFixture, BackgroundIsASnapshotOfTheParent)
{
    struct Painted : public juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::red); }
    } content;
    // Index 0 puts the red content behind the overlay, where the snapshot has to pick it up.
    parent.addAndMakeVisible(content, 0);
    content.setBounds(parent.getLocalBounds());

    overlay->setState(8, true);
    test::pumpMessages(50);
    const auto image = overlay->createComponentSnapshot(overlay->getLocalBounds(), true, 1.0f);
    // The point (200, 150) is the centre of the 400 by 300 parent.
    const auto c = image.getPixelAt(200, 150);
    // Red, darkened by the overlay (about two thirds black).
    EXPECT_GT(c.getRed(), 40);
    // Full red is 255, and a third of it is about 85, well inside the range 40 to 140. Undimmed
    // red would break the upper bound and plain black the lower one.
    EXPECT_LT(c.getRed(), 140);
    EXPECT_LT(c.getGreen(), 20);
}
