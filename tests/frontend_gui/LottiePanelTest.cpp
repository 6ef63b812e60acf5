#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "frontend/EmbeddedData.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/InterfaceProduct.h"
#include "frontend/editor/FrontendProcessorEditor.h"
#include "scripting/graphics/CompressedText.h"
#include "tests/scripting/components/LottieTestData.h"
#include "toolkit/LibraryStubs.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/floating_tiles/panels/RLottieFloatingTile.h"
#include "ui/widgets/RLottieDevComponent.h"

#include <cstdlib>
#include <functional>
#include <memory>

using namespace mivo;

// Named: the folder's sources share unity units, whose anonymous namespaces would clash.
namespace lottie_panel_test
{
constexpr const char* probeVariable = "MIVO_LOTTIE_PANEL_PROBE";
constexpr const char* missingProbeVariable = "MIVO_LOTTIE_MISSING_PROBE";

/** The product's own plug-in with a Lottie tile of 600 x 400 in its interface. */
test::InterfaceProduct lottieProduct()
{
    return test::InterfaceProduct(
        "Content.makeFrontInterface(620, 420);\n"
        "const var Lottie = Content.addFloatingTile(\"Lottie\", 10, 10);\n"
        "Lottie.set(\"width\", 600);\nLottie.set(\"height\", 400);\n"
        "Lottie.set(\"ContentType\", \"RLottieDevPanel\");\n"
        "Lottie.setContentData({\"Type\": \"RLottieDevPanel\"});\n");
}

std::unique_ptr<FrontendProcessorEditor> openLottieEditor(FrontendProcessor& processor)
{
    processor.getGlobalSettingManager()->setGlobalScaleFactor(1.0, juce::dontSendNotification);
    std::unique_ptr<FrontendProcessorEditor> editor(dynamic_cast<FrontendProcessorEditor*>(processor.createEditor()));
    EXPECT_NE(editor, nullptr);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    test::pumpMessages(50);
    return editor;
}

RLottieFloatingTile* findLottieTile(juce::Component& root)
{
    if (auto* tile = dynamic_cast<RLottieFloatingTile*>(&root))
        return tile;

    for (auto* child : root.getChildren())
        if (auto* found = findLottieTile(*child))
            return found;

    return nullptr;
}

/** Whether rlottie's shared object is mapped into this process. */
bool lottieIsMapped()
{
    juce::StringArray maps;
    maps.addLines(juce::File("/proc/self/maps").loadFileAsString());

    for (const auto& line : maps)
        if (line.contains("/librlottie.so"))
            return true;

    return false;
}

/** Pixels of the view's middle row that are the animation's red. */
int redPixelsInMiddleRow(juce::Component& view, int* firstColumn = nullptr)
{
    const auto image = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    int count = 0;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        if (image.getPixelAt(x, image.getHeight() / 2) == juce::Colours::red)
        {
            if (count++ == 0 && firstColumn != nullptr)
                *firstColumn = x;
        }
    }

    return count;
}

/** Runs this test alone in a fresh process of this program with the variable set (no other test there has
    loaded rlottie yet), and expects it to pass. */
void runInFreshProcess(const char* variable, const char* filter)
{
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    setenv(variable, "1", 1);
    juce::ChildProcess child;
    // Once: a repeated run (GTEST_REPEAT) would otherwise run the test again in the same child.
    const bool started = child.start(juce::StringArray { self, juce::String("--gtest_filter=") + filter, "--gtest_repeat=1", "--gtest_color=no" });
    unsetenv(variable);
    ASSERT_TRUE(started);

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(120000));
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
}
} // namespace lottie_panel_test

using namespace lottie_panel_test;

TEST(ProductLottiePanel, DrawsTheAnimationAndItsControlsPlayScrubAndCompress)
{
    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";

    auto processor = lottieProduct().create();
    auto editor = openLottieEditor(*processor);
    auto* tile = findLottieTile(*editor);
    ASSERT_NE(tile, nullptr);
    auto* panel = tile->getPreview();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->getFailureText(), juce::String());
    EXPECT_EQ(panel->getBounds(), tile->getLocalBounds());
    EXPECT_EQ(panel->getWidth(), 600);

    auto& view = panel->getAnimationView();
    ASSERT_TRUE(view.isShowing());
    EXPECT_EQ(redPixelsInMiddleRow(view), 0) << "nothing is drawn before an animation is loaded";

    // "Load" takes the stored form from the clipboard and draws its first frame.
    test::PeerEvents input(*editor);
    juce::SystemClipboard::copyTextToClipboard(CompressedText::encode(test::redSquareLottie()));
    input.click(input.centreOf(panel->getLoadButton()));
    test::pumpMessages(20);
    ASSERT_NE(view.getAnimation(), nullptr);
    EXPECT_EQ(view.getAnimation()->getNumFrames(), 60);
    EXPECT_TRUE(panel->getEditorText().startsWith("{"));

    int startColumn = -1;
    EXPECT_GT(redPixelsInMiddleRow(view, &startColumn), 20) << "the red square is drawn";

    if (const auto dir = juce::SystemStats::getEnvironmentVariable("MIVO_SCREENSHOT_DIR", {}); dir.isNotEmpty())
    {
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        juce::FileOutputStream stream(juce::File(dir).getChildFile("product-lottie-panel.png"));
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }

    // "Play" runs the frames; a second click stops them.
    auto& play = panel->getPlayButton();
    input.waitOutDoubleClick();
    input.click(input.centreOf(play));
    EXPECT_EQ(play.getButtonText(), "Stop");
    EXPECT_FALSE(panel->getTimeline().isEnabled());
    EXPECT_TRUE(test::pumpUntil([&] { return view.getCurrentFrame() >= 3; }, 3000));
    EXPECT_TRUE(test::pumpUntil([&] { return panel->getTimeline().getValue() > 0.0; }, 1000));
    input.waitOutDoubleClick();
    input.click(input.centreOf(play));
    EXPECT_EQ(play.getButtonText(), "Play");
    EXPECT_FALSE(view.isTimerRunning());

    // Dragging the timeline to its right end shows the last frame: the square has moved right.
    auto& timeline = panel->getTimeline();
    timeline.setValue(0.0, juce::sendNotificationSync);
    const auto from = input.centreOf(timeline);
    const auto to = from.withX(from.x + (float) timeline.getWidth());
    input.waitOutDoubleClick();
    input.press(from);
    input.drag(from.withX(from.x + 10.0f));
    input.drag(to);
    input.release(to);
    EXPECT_GT(timeline.getValue(), 0.4);
    EXPECT_FALSE(play.getToggleState());
    EXPECT_NEAR(view.getCurrentFrame(), juce::jmin(59.0, 60.0 * timeline.getValue()), 1.0);

    int endColumn = -1;
    EXPECT_GT(redPixelsInMiddleRow(view, &endColumn), 0);
    EXPECT_GT(endColumn, startColumn) << "the later frame is drawn";

    // "Compress" writes the one-line stored form, which loads back as the same animation.
    input.waitOutDoubleClick();
    input.click(input.centreOf(panel->getCompressButton()));
    const auto stored = panel->getEditorText();
    EXPECT_FALSE(stored.startsWith("{"));
    EXPECT_EQ(CompressedText::decode(stored), juce::JSON::toString(juce::JSON::parse(test::redSquareLottie()), true, 15));

    editor.reset();
    test::pumpMessages(20);
}

// The plug-in's creation and an editor without the panel leave rlottie unloaded; the first panel loads it.
TEST(ProductLottiePanel, RlottieIsLoadedByTheFirstPanelNotByThePlugIn)
{
    if (std::getenv(probeVariable) == nullptr)
        return runInFreshProcess(probeVariable, "ProductLottiePanel.RlottieIsLoadedByTheFirstPanelNotByThePlugIn");

    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
    ASSERT_FALSE(lottieIsMapped());

    {
        std::unique_ptr<FrontendProcessor> product(createFrontendProcessorFromEmbeddedData());
        product->prepareToPlay(48000.0, 512);
        auto editor = openLottieEditor(*product);
        EXPECT_FALSE(lottieIsMapped()) << "the product's own editor has no Lottie panel";
        editor.reset();
        test::pumpMessages(20);
    }

    auto processor = lottieProduct().create();
    processor->prepareToPlay(48000.0, 512);
    EXPECT_FALSE(lottieIsMapped()) << "creating a plug-in whose interface holds the panel";
    EXPECT_FALSE(LibraryStubs::isLoaded(mivo_stubs_rlottie));

    auto editor = openLottieEditor(*processor);
    auto* tile = findLottieTile(*editor);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(lottieIsMapped()) << "the panel loads rlottie";
    EXPECT_EQ(tile->getPreview()->getFailureText(), juce::String());

    editor.reset();
    test::pumpMessages(20);
}

// Without rlottie the panel says why in place of its controls, and the plug-in goes on.
TEST(ProductLottiePanel, WithoutTheLibraryThePanelShowsWhyInsteadOfItsControls)
{
    if (std::getenv(missingProbeVariable) == nullptr)
        return runInFreshProcess(missingProbeVariable, "ProductLottiePanel.WithoutTheLibraryThePanelShowsWhyInsteadOfItsControls");

    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
    ASSERT_FALSE(LibraryStubs::isLoaded(mivo_stubs_rlottie));
    mivo_stubs_rlottie.fileName = "libmivo_absent_lottie.so.0";

    auto processor = lottieProduct().create();
    auto editor = openLottieEditor(*processor);
    auto* tile = findLottieTile(*editor);
    ASSERT_NE(tile, nullptr);
    auto* panel = tile->getPreview();
    ASSERT_NE(panel, nullptr);

    EXPECT_TRUE(panel->getFailureText().startsWith("Lottie animation is not available: ")) << panel->getFailureText();
    EXPECT_TRUE(panel->getFailureText().contains("libmivo_absent_lottie.so.0")) << panel->getFailureText();

    for (auto* c : panel->getChildren())
        EXPECT_FALSE(c->isVisible());

    // The message is drawn in white across the middle of the grey panel.
    const auto image = panel->createComponentSnapshot(panel->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(image.getPixelAt(2, 2), juce::Colour(0xff555555));
    int bright = 0;

    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = image.getHeight() / 2 - 10; y < image.getHeight() / 2 + 10; ++y)
            bright += image.getPixelAt(x, y).getBrightness() > 0.9f ? 1 : 0;

    EXPECT_GT(bright, 20);

    // Loading anyway gives an empty animation, never a call into the missing library.
    panel->loadText(test::redSquareLottie());
    ASSERT_NE(panel->getAnimationView().getAnimation(), nullptr);
    EXPECT_FALSE(panel->getAnimationView().getAnimation()->isValid());

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor->prepareToPlay(48000.0, 256);
    processor->processBlock(buffer, midi);

    editor.reset();
    test::pumpMessages(20);
}
