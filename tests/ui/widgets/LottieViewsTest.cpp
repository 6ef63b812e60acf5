/*
 * Follows a Lottie animation from its stored text through RLottieAnimation and RLottieComponent up
 * to the developer panel with its editor, play button and timeline. The tests build on
 * redSquareLottie(), which has 60 frames at 30 per second and a red square that stands further
 * right at the end than at the start. Panel tests put the panel in a WidgetWindow and pump
 * messages after a simulated click before checking, while synchronous notifications and direct
 * calls are checked at once. The loading test overwrites the system clipboard.
 */
#include "ui/widgets/WidgetWindow.h"

#include "scripting/graphics/CompressedText.h"
#include "tests/scripting/components/LottieTestData.h"
#include "ui/widgets/RLottieDevComponent.h"
#include "scripting/graphics/RLottieAnimation.h"
#include "ui/widgets/RLottieComponent.h"

#include <gtest/gtest.h>

using namespace mivo;
using mivo::test::WidgetWindow;

namespace
{
struct TestManager : public RLottieManager
{
    explicit TestManager(bool initialise)
    {
        // init() runs in this constructor, not the base one, so virtual calls it makes reach the
        // override below. Passing false leaves the manager uninitialised, which is how the last
        // test gets its failed state.
        if (initialise)
            init();
    }

    juce::File getLibraryFolder() const override { return {}; }
};

/** The shown frame's red square: x of the first red pixel in the middle row of a 200 x 100 view. */
int firstRedColumn(juce::Component& c)
{
    // Scale 1.0 makes image columns equal component columns, and the row is half the component's
    // own height, 186 for a view 372 high. The match is exact, so blended edge pixels are skipped;
    // -1 means no pure red in that row.
    const auto image = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);

    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt(x, image.getHeight() / 2) == juce::Colours::red)
            return x;

    return -1;
}
} // namespace

TEST(LottieViews, BothStoredFormsGiveTheSameAnimationAndBrokenTextGivesNone)
{
    const auto json = test::redSquareLottie();

    struct Case
    {
        const char* name;
        juce::String text;
        bool valid;
        int frames;
        double rate;
    };

    const Case cases[] = {
        { "JSON", json, true, 60, 30.0 },
        { "base-64 of zstd", CompressedText::encode(json), true, 60, 30.0 },
        { "broken JSON", "{not json", false, 0, 0.0 },
        { "base-64 of no zstd frame", juce::MemoryBlock("abcdefgh", 8).toBase64Encoding(), false, 0, 0.0 },
        { "empty", {}, false, 0, 0.0 },
    };

    TestManager manager(true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RLottieAnimation a(&manager, c.text);
        EXPECT_EQ(a.isValid(), c.valid);
        EXPECT_EQ(a.getNumFrames(), c.frames);
        EXPECT_DOUBLE_EQ(a.getFrameRate(), c.rate);

        RLottieComponent view(&manager);
        view.setSize(100, 50);
        view.loadAnimation(c.text);
        view.play();
        EXPECT_EQ(view.isTimerRunning(), c.valid);

        // The guard keeps 1000 / rate away from the 0.0 of invalid text. At 30 frames per second
        // the interval is 33.3, cut to 33 ms; the image is 200 x 100, twice the view in each
        // direction.
        if (c.valid)
        {
            EXPECT_EQ(view.getTimerInterval(), (int) (1000.0 / c.rate));
            EXPECT_EQ(view.getAnimation()->getImage().getBounds(), juce::Rectangle<int>(0, 0, 200, 100));
        }

        view.stop();
    }
}

TEST(LottieViews, TheFrameStaysBelowTheFrameCount)
{
    // A null manager is enough to load and step through an animation. Requests are held to 0..59,
    // so 60 and 1000 both become 59 and -1 becomes 0.
    RLottieAnimation a(nullptr, test::redSquareLottie());

    struct Case
    {
        int requested, kept;
    };

    for (const auto& c : { Case { 0, 0 }, Case { 59, 59 }, Case { 60, 59 }, Case { 1000, 59 }, Case { -1, 0 } })
    {
        a.setFrame(c.requested);
        EXPECT_EQ(a.getCurrentFrame(), c.kept) << c.requested;
    }

    RLottieComponent view(nullptr);
    view.setSize(100, 50);
    view.loadAnimation(test::redSquareLottie());

    // The end of the timeline is the last frame; it renders like frame 59 itself.
    view.setFrameNormalised(1.0);
    EXPECT_EQ(view.getCurrentFrame(), 59);

    juce::Image canvas(juce::Image::ARGB, 100, 50, true);
    {
        juce::Graphics g(canvas);
        view.paint(g);
    }
    EXPECT_EQ(view.getAnimation()->getCurrentFrame(), 59);
    EXPECT_EQ(canvas.getPixelAt(90, 25), juce::Colours::red);
    EXPECT_NE(canvas.getPixelAt(30, 25), juce::Colours::red);

    // Without frames the only frame is 0.
    RLottieAnimation none(nullptr, "{not json");
    none.setFrame(5);
    EXPECT_EQ(none.getCurrentFrame(), 0);
}

TEST(LottieViews, AnAnimationOutlivingItsManagerIsStillReleased)
{
    auto manager = std::make_unique<TestManager>(true);
    auto a = std::make_unique<RLottieAnimation>(manager.get(), test::redSquareLottie());
    juce::WeakReference<RLottieAnimation> weak(a.get());
    // The order matters: with the manager gone first, sizing, rendering and destroying the
    // animation must work without it. The weak reference turning null shows the object was really
    // deleted.
    manager.reset();

    a->setSize(10, 10);
    juce::Image canvas(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(canvas);
    a->render(g, {});
    a.reset();
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(LottieDevPanel, LoadShowsTheJsonAndCompressWritesTheStoredForm)
{
    TestManager manager(true);
    WidgetWindow window(800, 600);
    RLottieDevComponent panel(&manager);
    window.add(panel, { 0, 0, 800, 600 });

    // The clipboard holds the stored form: the editor shows the JSON pretty-printed.
    const auto json = test::redSquareLottie();
    juce::SystemClipboard::copyTextToClipboard(CompressedText::encode(json));
    window.input.click(window.input.centreOf(panel.getLoadButton()));
    test::pumpMessages(20);

    const auto shown = panel.getEditorText();
    EXPECT_TRUE(shown.startsWith("{"));
    EXPECT_GT(juce::StringArray::fromLines(shown).size(), 10);
    EXPECT_EQ(juce::JSON::toString(juce::JSON::parse(shown), true), juce::JSON::toString(juce::JSON::parse(json), true));
    ASSERT_NE(panel.getAnimationView().getAnimation(), nullptr);
    EXPECT_EQ(panel.getAnimationView().getAnimation()->getNumFrames(), 60);

    // "Compress" replaces the JSON by the one-line stored form, which loads as the same animation.
    window.input.click(window.input.centreOf(panel.getCompressButton()));
    test::pumpMessages(20);
    const auto stored = panel.getEditorText();
    EXPECT_FALSE(stored.startsWith("{"));
    EXPECT_EQ(CompressedText::decode(stored), juce::JSON::toString(juce::JSON::parse(shown), true, 15));

    juce::SystemClipboard::copyTextToClipboard(stored);
    panel.loadFromClipboard();
    EXPECT_EQ(panel.getEditorText(), shown);
    EXPECT_EQ(panel.getAnimationView().getAnimation()->getNumFrames(), 60);

    // Text that is no document is shown as it is and compresses to nothing.
    panel.loadText("{not json");
    EXPECT_EQ(panel.getEditorText(), "{not json");
    EXPECT_FALSE(panel.getAnimationView().getAnimation()->isValid());
    // compress() leaves the editor alone when there is no stored form to write, so unfinished text
    // is not lost. A bare number such as 42 is no object or array and gives none either.
    panel.compress();
    EXPECT_EQ(panel.getEditorText(), "{not json");
    EXPECT_TRUE(RLottieDevComponent::toStoredText("42").isEmpty());

    // A compressed text that would expand past the limit shows nothing.
    const auto bomb = CompressedText::encode(juce::String::repeatedString(" ", (int) RLottieAnimation::maxJsonBytes + 1));
    EXPECT_TRUE(RLottieDevComponent::toEditorText(bomb).isEmpty());
}

TEST(LottieDevPanel, PlayAndTheTimelineDriveTheAnimation)
{
    TestManager manager(true);
    WidgetWindow window(800, 600);
    RLottieDevComponent panel(&manager);
    window.add(panel, { 0, 0, 800, 600 });
    panel.loadText(test::redSquareLottie());

    auto& play = panel.getPlayButton();
    auto& timeline = panel.getTimeline();
    auto& view = panel.getAnimationView();

    // The layout of an 800 x 600 panel.
    EXPECT_EQ(panel.getLoadButton().getBounds(), juce::Rectangle<int>(0, 372, 100, 28));
    // The controls sit in the row from y = 372 to 400: play spans 640 to 720, compress 720 to 800,
    // and the timeline ends at 635, 5 pixels before play.
    EXPECT_EQ(panel.getCompressButton().getBounds(), juce::Rectangle<int>(720, 372, 80, 28));
    EXPECT_EQ(play.getBounds(), juce::Rectangle<int>(640, 372, 80, 28));
    EXPECT_EQ(timeline.getBounds(), juce::Rectangle<int>(205, 374, 430, 24));
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(5, 0, 795, 372));

    window.input.click(window.input.centreOf(play));
    test::pumpMessages(5);
    EXPECT_TRUE(play.getToggleState());
    EXPECT_EQ(play.getButtonText(), "Stop");
    EXPECT_FALSE(timeline.isEnabled());
    // The panel and the view each run a timer of their own, so stopping has to end both. The
    // view's 33 ms put frame 3 about 100 ms after the start, far inside the 3000 ms wait below.
    EXPECT_EQ(panel.getTimerInterval(), RLottieDevComponent::repaintIntervalMs);
    EXPECT_EQ(view.getTimerInterval(), 33);

    // While playing, the timeline follows the frame.
    EXPECT_TRUE(test::pumpUntil([&] { return view.getCurrentFrame() >= 3; }, 3000));
    EXPECT_TRUE(test::pumpUntil([&] { return timeline.getValue() > 0.0; }, 1000));

    // Without this wait the second click on the same button could count as part of a double-click.
    window.input.waitOutDoubleClick();
    window.input.click(window.input.centreOf(play));
    test::pumpMessages(5);
    EXPECT_EQ(play.getButtonText(), "Play");
    EXPECT_TRUE(timeline.isEnabled());
    EXPECT_FALSE(panel.isTimerRunning());
    EXPECT_FALSE(view.isTimerRunning());

    // Moving the timeline stops playback and shows its frame; its end is the last frame.
    play.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(view.isTimerRunning());

    struct Case
    {
        double position;
        int frame;
    };

    // Just the first position has playback to stop; the later two check that it stays stopped.
    // Half of 60 frames is 30 and a quarter is 15, but 1.0 gives 59, since frame 60 does not
    // exist.
    for (const auto& c : { Case { 0.5, 30 }, Case { 0.25, 15 }, Case { 1.0, 59 } })
    {
        timeline.setValue(c.position, juce::sendNotificationSync);
        EXPECT_FALSE(play.getToggleState());
        EXPECT_FALSE(view.isTimerRunning());
        EXPECT_EQ(view.getCurrentFrame(), c.frame) << c.position;
    }

    const int squareAtEnd = firstRedColumn(view);
    timeline.setValue(0.0, juce::sendNotificationSync);
    EXPECT_LT(firstRedColumn(view), squareAtEnd);
}

TEST(LottieDevPanel, ApplyChangesShowsTheEditedTextFromTheFirstFrame)
{
    TestManager manager(true);
    WidgetWindow window(800, 600);
    RLottieDevComponent panel(&manager);
    window.add(panel, { 0, 0, 800, 600 });
    panel.loadText(test::redSquareLottie());
    auto& view = panel.getAnimationView();
    panel.getTimeline().setValue(0.5, juce::sendNotificationSync);
    ASSERT_EQ(view.getCurrentFrame(), 30);
    ASSERT_GE(firstRedColumn(view), 0);

    // The square's fill edited from red to blue in the editor, then applied.
    const auto edited = test::redSquareLottie().replace("\"c\":{\"a\":0,\"k\":[1,0,0,1]}", "\"c\":{\"a\":0,\"k\":[0,0,1,1]}");
    ASSERT_NE(edited, test::redSquareLottie());
    panel.getDocument().replaceAllContent(edited);
    EXPECT_GE(firstRedColumn(view), 0) << "editing alone changes nothing shown";

    panel.getPlayButton().setToggleState(true, juce::sendNotificationSync);
    window.input.click(window.input.centreOf(panel.getApplyButton()));
    test::pumpMessages(5);
    EXPECT_EQ(view.getAnimation()->getNumFrames(), 60);
    EXPECT_EQ(firstRedColumn(view), -1);
    EXPECT_TRUE(view.isTimerRunning()) << "playing goes on with the new animation";

    const auto image = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    int blue = 0;

    for (int x = 0; x < image.getWidth(); ++x)
        blue += image.getPixelAt(x, image.getHeight() / 2) == juce::Colours::blue ? 1 : 0;

    // A blank view would also have no red, so blue pixels are counted to show that the edited
    // square is drawn.
    EXPECT_GT(blue, 20);

    // Text that is no animation empties the view.
    panel.getDocument().replaceAllContent("{not json");
    panel.applyChanges();
    EXPECT_FALSE(view.getAnimation()->isValid());
    EXPECT_EQ(panel.getTimeline().getValue(), 0.0);
}

TEST(LottieDevPanel, AManagerThatFailedShowsItsMessageInsteadOfTheControls)
{
    TestManager manager(false);
    WidgetWindow window(400, 300);
    RLottieDevComponent panel(&manager);
    window.add(panel, { 0, 0, 400, 300 });

    for (auto* c : panel.getChildren())
        EXPECT_FALSE(c->isVisible());

    const auto image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(image.getPixelAt(2, 2), juce::Colour(0xff555555));

    int bright = 0;

    // Rows 140 to 159 surround the middle of the 300-high panel. The background's 0x55 is a
    // brightness of about 0.33, below 0.9, so it adds nothing and just the bright text is counted.
    for (int x = 0; x < 400; ++x)
        for (int y = 140; y < 160; ++y)
            bright += image.getPixelAt(x, y).getBrightness() > 0.9f ? 1 : 0;

    EXPECT_GT(bright, 20) << "the message is drawn in white across the middle";
}
